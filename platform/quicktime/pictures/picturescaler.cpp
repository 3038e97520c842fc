#include "quicktime/pictures/picturedecoder.h"

#include "base/byteorder.h"
#include "quicktime/imagecodec.h"
#include "quicktime/memory.h"
#include "quicktime/pictures/picturecodecs.h"

namespace quicktime::pictures {

namespace {

// Exact rounding with chroma taken at full width: libswscale's faster paths
// miss grey levels by two.
constexpr int kScaleFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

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
    uint8_t* out[] = {to.base, nullptr, nullptr, nullptr};
    const int outStrides[] = {to.rowBytes, 0, 0, 0};
    return sws_scale(scaler_.get(), from.data, from.strides, 0, from.height, out, outStrides) == to.height ? noErr
                                                                                                      : codecErr;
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
