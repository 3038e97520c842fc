#include "quicktime/pictures/picturedecoder.h"

#include <cstring>

#include "base/byteorder.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/pictures/picturecodecs.h"

namespace quicktime::pictures {

namespace {

// Exact rounding with chroma taken at full width: libswscale's faster paths
// miss grey levels by two.
constexpr int kScaleFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

// What libswscale may reach past a row, and the alignment its vectors want.
constexpr size_t kSpare = kScalerSpareBytes;
constexpr size_t kAlign = 64;

size_t Aligned(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// `bytes` with kSpare after them, starting at an aligned address.
uint8_t* Room(FrameMemory& buffer, size_t bytes) {
    buffer.resize(bytes + kSpare + kAlign);
    const auto address = reinterpret_cast<uintptr_t>(buffer.data());
    return reinterpret_cast<uint8_t*>(buffer.data()) + (Aligned(address) - address);
}

}  // namespace

OSErr PictureScaler::Scale(const Planes& from, const Colours& colours, const DecompressDestination& to) {
    const bool toYCbCr = to.format == k2vuyPixelFormat;
    scaler_.reset(sws_getCachedContext(scaler_.release(), from.width, from.height, from.format, to.width, to.height,
                                       toYCbCr ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_ARGB, kScaleFlags, nullptr,
                                       nullptr, nullptr));
    if (!scaler_) return codecErr;
    // '2vuy' is video range, ARGB full range.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(colours.matrix), colours.fullRange ? 1 : 0,
                             sws_getCoefficients(colours.matrix), toYCbCr ? 0 : 1, 0, 1 << 16, 1 << 16);
    // A packed picture's rows are copied; planes decoded by libavcodec or
    // unpacked here already have room after them.
    Planes source = from;
    if (from.data[1] == nullptr) {
        const auto stride = static_cast<size_t>(from.strides[0]);
        uint8_t* copy = Room(source_, stride * static_cast<size_t>(from.height));
        std::memcpy(copy, from.data[0], stride * static_cast<size_t>(from.height));
        source.data[0] = copy;
    }
    const size_t pixelBytes = toYCbCr ? 2 : 4;
    const size_t lineBytes = static_cast<size_t>(to.width) * pixelBytes;
    const size_t drawnRowBytes = Aligned(lineBytes + kSpare);
    uint8_t* drawn = Room(drawn_, drawnRowBytes * static_cast<size_t>(to.height));
    uint8_t* out[] = {drawn, nullptr, nullptr, nullptr};
    const int outStrides[] = {static_cast<int>(drawnRowBytes), 0, 0, 0};
    if (sws_scale(scaler_.get(), source.data, source.strides, 0, source.height, out, outStrides) != to.height) {
        return codecErr;
    }
    for (int y = 0; y < to.height; ++y) {
        std::memcpy(to.base + static_cast<size_t>(y) * static_cast<size_t>(to.rowBytes), drawn + static_cast<size_t>(y) * drawnRowBytes,
                    lineBytes);
    }
    return noErr;
}

Colours VideoColoursOf(ImageDescriptionHandle desc) {
    Colours colours;
    colours.matrix = YCbCrMatrixOf(desc) == kNclcMatrix709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    return colours;
}

}  // namespace quicktime::pictures

namespace quicktime {

int16_t YCbCrMatrixOf(ImageDescriptionHandle desc) {
    int16_t matrix = (*desc)->height > 576 ? kNclcMatrix709 : kNclcMatrix601;
    Handle colr = nullptr;
    // 'nclc', primaries, transfer function, matrix.
    if (GetImageDescriptionExtension(desc, &colr, 'colr', 1) == noErr && GetHandleSize(colr) >= 10 &&
        load_be32(reinterpret_cast<const uint8_t*>(*colr)) == 'nclc') {
        matrix = load_be16(reinterpret_cast<const uint8_t*>(*colr) + 8) == kNclcMatrix709 ? kNclcMatrix709
                                                                                           : kNclcMatrix601;
    }
    DisposeHandle(colr);
    return matrix;
}

}  // namespace quicktime
