// Photo JPEG and Motion JPEG A through libavcodec's MJPEG decoder. The
// decoder is told the size of the picture the JPEG holds, or the
// description's where the JPEG holds one field of it: libavcodec then puts
// a Motion JPEG A frame's two fields, each half that height, together as
// one interlaced picture. A picture of another size than the description's
// is scaled to it.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/pictures/picturedecoder.h"
#include "quicktime/pictures/ycbcrmatrix.h"

namespace quicktime::pictures {

namespace {

struct HeldSize {
    int width, height;
};

bool IsFrameMarker(uint8_t marker) {
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The size in the JPEG's first frame header; none where the bytes end
// before it or it leaves the height to a later marker.
std::optional<HeldSize> JpegPictureSize(const uint8_t* data, int32_t size) {
    int32_t at = 2;  // past the start of image
    if (size < at || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const int32_t length = data[at + 2] << 8 | data[at + 3];
        if (IsFrameMarker(marker)) {
            if (length < 7 || at + 9 > size) return std::nullopt;
            const HeldSize held{data[at + 7] << 8 | data[at + 8], data[at + 5] << 8 | data[at + 6]};
            if (held.width == 0 || held.height == 0) return std::nullopt;
            return held;
        }
        if (marker == 0xDA || length < 2) return std::nullopt;  // scan data before any frame header
        at += 2 + length;
    }
    return std::nullopt;
}

// One field of a picture of the description's size, half its height.
bool IsField(const HeldSize& held, const ImageDescription& d) {
    return held.width == d.width && std::abs(2 * held.height - d.height) <= 2;
}

class JpegDecoder : public PictureDecoder {
public:
    OSErr Draw(ImageDescriptionHandle desc, const uint8_t* data, int32_t size,
               const DecompressDestination& to) override {
        const ImageDescription& d = **desc;
        if (!data || size <= 0 || d.width <= 0 || d.height <= 0) return codecErr;
        HeldSize open{d.width, d.height};
        if (const std::optional<HeldSize> held = JpegPictureSize(data, size); held && !IsField(*held, d)) open = *held;
        if (const OSErr err = OpenFor(open.width, open.height)) return err;
        // The decoder reads in words past the end: it gets a padded copy.
        if (av_new_packet(packet_.get(), size) < 0) return memFullErr;
        std::memcpy(packet_->data, data, static_cast<size_t>(size));
        const bool decoded = avcodec_send_packet(context_.get(), packet_.get()) >= 0 &&
                             avcodec_receive_frame(context_.get(), frame_.get()) >= 0;
        av_packet_unref(packet_.get());
        if (!decoded) {
            avcodec_flush_buffers(context_.get());
            return codecErr;
        }
        const AVFrame& f = *frame_;
        if (f.width <= 0 || f.height <= 0) return codecErr;
        Planes planes;
        for (int i = 0; i < 4; ++i) {
            planes.data[i] = f.data[i];
            planes.strides[i] = f.linesize[i];
        }
        planes.format = static_cast<AVPixelFormat>(f.format);
        planes.width = f.width;
        planes.height = f.height;
        // JPEG's own colours are full range, Rec. 601. Drawn as '2vuy' they
        // take the matrix a '2vuy' picture of their size is read in: moved to
        // Rec. 709 after the scaler, whose own way there costs as much again
        // as the decoding.
        OSErr err = scaler_.Scale(planes, Colours{SWS_CS_ITU601, true}, to);
        if (err == noErr && to.format == k2vuyPixelFormat && YCbCrMatrixOf(desc) == kNclcMatrix709)
            Rec601To709(to);
        av_frame_unref(frame_.get());
        return err;
    }

private:
    OSErr OpenFor(int width, int height) {
        if (context_ && width == width_ && height == height_) return noErr;
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (!codec) return codecErr;
        CodecContextPtr context(avcodec_alloc_context3(codec));
        if (!frame_) frame_.reset(av_frame_alloc());
        if (!packet_) packet_.reset(av_packet_alloc());
        if (!context || !frame_ || !packet_) return memFullErr;
        context->coded_width = context->width = width;
        context->coded_height = context->height = height;
        if (avcodec_open2(context.get(), codec, nullptr) < 0) return codecErr;
        context_ = std::move(context);
        width_ = width;
        height_ = height;
        return noErr;
    }

    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    int width_ = 0;
    int height_ = 0;
    PictureScaler scaler_;
};

}  // namespace

std::unique_ptr<PictureDecoder> MakeJpegDecoder() { return std::make_unique<JpegDecoder>(); }

}  // namespace quicktime::pictures
