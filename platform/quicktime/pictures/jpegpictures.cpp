// Photo JPEG and Motion JPEG A through libavcodec's MJPEG decoder. The
// decoder is told the description's size, so a Motion JPEG A frame whose
// two fields are each half that height is put together as one interlaced
// picture.
#include <cstring>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/pictures/picturedecoder.h"
#include "quicktime/pictures/ycbcrmatrix.h"

namespace quicktime::pictures {

namespace {

class JpegDecoder : public PictureDecoder {
public:
    OSErr Draw(ImageDescriptionHandle desc, const uint8_t* data, int32_t size,
               const DecompressDestination& to) override {
        const ImageDescription& d = **desc;
        if (!data || size <= 0 || d.width <= 0 || d.height <= 0) return codecErr;
        if (const OSErr err = OpenFor(d.width, d.height)) return err;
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
