// Uncompressed pictures. Y'CbCr drawn at its own size goes through our own
// rows, and so does Y'CbCr drawn only taller (a codec's picture at a fraction
// of the height), whose rows are then stretched; everything else scaled, and
// 'raw ', goes to libswscale: '2vuy' and 'raw ' rows as they are, 'v210'
// words unpacked into 10-bit planes first, since libswscale does not read
// them. Rows are the sample's size divided by the height, and must hold the
// width.
#include <vector>

#include "base/byteorder.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/pictures/picturedecoder.h"
#include "quicktime/pictures/rowstretch.h"
#include "quicktime/pictures/ycbcrrows.h"

namespace quicktime::pictures {

namespace {

class UncompressedDecoder : public PictureDecoder {
public:
    OSErr Draw(ImageDescriptionHandle desc, const uint8_t* data, int32_t size,
               const DecompressDestination& to) override {
        const ImageDescription& d = **desc;
        const int width = d.width;
        const int height = d.height;
        if (!data || width <= 0 || height <= 0 || size <= 0) return codecErr;
        const int64_t rowBytes = size / height;
        Planes planes;
        planes.width = width;
        planes.height = height;
        Colours colours;
        switch (d.cType) {
        case '2vuy':
            // Whole pairs only.
            planes.width = width & ~1;
            if (planes.width == 0 || rowBytes < int64_t{planes.width} * 2) return codecErr;
            planes.format = AV_PIX_FMT_UYVY422;
            colours = VideoColoursOf(desc);
            if (DrawnByRows(planes.width, height, colours, to, [&](const DecompressDestination& rows) {
                    rows_.Draw2vuy(data, static_cast<int>(rowBytes), colours, rows);
                })) {
                return noErr;
            }
            break;
        case 'v210':
            if (rowBytes < int64_t{(width + kV210GroupPixels - 1) / kV210GroupPixels} * kV210GroupBytes) return codecErr;
            colours = VideoColoursOf(desc);
            if (DrawnByRows(width, height, colours, to, [&](const DecompressDestination& rows) {
                    rows_.DrawV210(data, static_cast<int>(rowBytes), colours, rows);
                })) {
                return noErr;
            }
            Unpackv210(data, static_cast<int>(rowBytes), width, height, &planes);
            return scaler_.Scale(planes, colours, to);
        case 'raw ':
            if (d.depth != 24 && d.depth != 32) return codecErr;
            if (rowBytes < int64_t{width} * (d.depth / 8)) return codecErr;
            planes.format = d.depth == 24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_ARGB;
            break;
        default:
            return codecErr;
        }
        planes.data[0] = data;
        planes.strides[0] = static_cast<int>(rowBytes);
        return scaler_.Scale(planes, colours, to);
    }

private:
    // Draws through the rows into the destination, or at the picture's own
    // size and then stretched down a destination only taller; false, with
    // nothing drawn, for what the rows do not draw.
    template <typename DrawRows>
    bool DrawnByRows(int width, int height, const Colours& colours, const DecompressDestination& to, DrawRows draw) {
        if (YCbCrRows::Draws(width, height, colours, to)) {
            draw(to);
            return true;
        }
        DecompressDestination own{nullptr, width * 4, width, height, k32ARGBPixelFormat};
        if (to.format != k32ARGBPixelFormat || to.height <= height || !YCbCrRows::Draws(width, height, colours, own) ||
            to.width != width)
            return false;
        unstretched_.resize(static_cast<size_t>(own.rowBytes) * static_cast<size_t>(height));
        own.base = unstretched_.data();
        draw(own);
        StretchRowsDown(own.base, own.rowBytes, height, to);
        return true;
    }

    void Unpackv210(const uint8_t* data, int rowBytes, int width, int height, Planes* planes) {
        const int groups = (width + kV210GroupPixels - 1) / kV210GroupPixels;
        // Room for whole groups, so the last one needs no test of its own.
        const size_t lumaStride = static_cast<size_t>(groups) * kV210GroupPixels;
        const size_t chromaStride = lumaStride / 2;
        luma_.resize(lumaStride * height + kScalerSpareBytes / 2);
        cb_.resize(chromaStride * height + kScalerSpareBytes / 2);
        cr_.resize(chromaStride * height + kScalerSpareBytes / 2);
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = data + static_cast<size_t>(y) * rowBytes;
            uint16_t* l = &luma_[y * lumaStride];
            uint16_t* b = &cb_[y * chromaStride];
            uint16_t* r = &cr_[y * chromaStride];
            for (int g = 0; g < groups; ++g, in += kV210GroupBytes, l += 6, b += 3, r += 3) {
                uint32_t w[4];
                for (int i = 0; i < 4; ++i) w[i] = load_le32(in + 4 * i);
                const auto sample = [](uint32_t word, int n) { return static_cast<uint16_t>((word >> (10 * n)) & 0x3FF); };
                b[0] = sample(w[0], 0), l[0] = sample(w[0], 1), r[0] = sample(w[0], 2);
                l[1] = sample(w[1], 0), b[1] = sample(w[1], 1), l[2] = sample(w[1], 2);
                r[1] = sample(w[2], 0), l[3] = sample(w[2], 1), b[2] = sample(w[2], 2);
                l[4] = sample(w[3], 0), r[2] = sample(w[3], 1), l[5] = sample(w[3], 2);
            }
        }
        planes->format = AV_PIX_FMT_YUV422P10;
        planes->data[0] = reinterpret_cast<const uint8_t*>(luma_.data());
        planes->data[1] = reinterpret_cast<const uint8_t*>(cb_.data());
        planes->data[2] = reinterpret_cast<const uint8_t*>(cr_.data());
        planes->strides[0] = static_cast<int>(lumaStride * 2);
        planes->strides[1] = planes->strides[2] = static_cast<int>(chromaStride * 2);
    }

    YCbCrRows rows_;
    std::vector<uint8_t> unstretched_;  // the picture at its own size, before stretching
    PictureScaler scaler_;
    std::vector<uint16_t> luma_, cb_, cr_;
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeUncompressedDecoder() { return std::make_unique<UncompressedDecoder>(); }

}  // namespace quicktime::pictures
