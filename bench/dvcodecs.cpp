// DV through the media framework layer's sequences: one frame of 'dvc ',
// 'dvh6' and 'dvhp' encoded from '2vuy' and decoded back, each beside the
// same libavcodec call made directly on the same frame (the layer adds only
// the '2vuy' repacking and the sequence calls) and beside memcpy of the
// '2vuy' frame. The HD types code on the profile's slice threads: run on
// that many cores (taskset -c 4-7) for their figure against the period. A second benchmark hands a 1080 '2vuy' frame through
// DecompressSequenceFrameWhen to a codec that only copies it, beside calling
// that codec's band decompress directly.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <vector>

#include "framebench.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/dv/dvpacking.h"
#include "quicktime/dv/dvprofiles.h"
#include "quicktime/dv/ffmpegobjects.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"

namespace {

using quicktime::dv::Profile;

struct World {
    World(int width, int height) {
        // Rect fields run top, left, bottom, right, so the height comes before the width. The
        // int16_t casts hold only sizes up to 32767.
        const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        QTNewGWorld(&world, '2vuy', &bounds);
    }
    ~World() { DisposeGWorld(world); }
    PixMapHandle pixMap() const { return GetGWorldPixMap(world); }
    GWorldPtr world = nullptr;
};

// A picture as video has them: smooth ramps with the hard edges of a
// checkerboard of 32-pixel squares over them.
void FillPicture(World& w, int width, int height) {
    // The PixMap is read through the handle once, so the row addresses below come from its
    // baseAddr and rowBytes, and rows may be padded past 2 * width bytes.
    const PixMap& pm = **w.pixMap();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(pm.baseAddr) + y * pm.rowBytes;
        for (int x = 0; x < width; ++x) {
            // The square is light when its column plus its row of 32-pixel squares is odd: x=40,
            // y=10 gives 1 + 0, so light.
            const bool light = (x / 32 + y / 32) % 2;
            // In '2vuy' each pixel's even byte is chroma, alternating between two components with
            // x. Odd x ramps down the picture and even x across it, each between 64 and 191.
            row[2 * x] = static_cast<uint8_t>(x % 2 ? 64 + y * 128 / height : 64 + x * 128 / width);
            // Luma ramps across from 16 and adds 100 on light squares: x=1919 of 1920 on a light
            // square gives 16 + 99 + 100 = 215.
            row[2 * x + 1] = static_cast<uint8_t>(16 + x * 100 / width + (light ? 100 : 0));
        }
    }
}

// A zeroed description with only its size and type set. The encode benchmarks pass it to
// CompressSequenceBegin as the description to fill. Each caller disposes of it with DisposeHandle.
ImageDescriptionHandle NewDescription(OSType type) {
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (*desc)->idSize = sizeof(ImageDescription);
    (*desc)->cType = type;
    return desc;
}

// libavcodec's DV coder set up as the platform's codec sets it up.
struct DirectCoder {
    // The context gets the profile's coded size, pixel format, frame period and interlace flag
    // before avcodec_open2, since libavcodec reads these settings when it opens.
    DirectCoder(const Profile& p, bool encoder) {
        const AVCodec* codec =
            encoder ? avcodec_find_encoder(AV_CODEC_ID_DVVIDEO) : avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
        context = avcodec_alloc_context3(codec);
        context->width = p.codedWidth;
        context->height = p.codedHeight;
        context->pix_fmt = quicktime::dv::PixelFormatOf(p.sampling);
        // The time base is the profile's frame period: a period of 1001/30000 gives a time base of
        // 1001/30000.
        context->time_base = {p.periodNumerator, p.periodDenominator};
        if (p.interlaced) context->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
        // Slice threads are set here, before the open, so the direct road codes on the same
        // threads as the HD profiles.
        quicktime::dv::UseSliceThreads(*context, p);
        avcodec_open2(context, codec, nullptr);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~DirectCoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
    // The context, frame and packet are owned here and freed in the destructor.
    AVCodecContext* context;
    AVFrame* frame;
    AVPacket* packet;
};

// The benchmark argument indexes kProfiles, so Arg(5) runs the sixth profile.
const Profile& ProfileOf(benchmark::State& state) {
    return quicktime::dv::kProfiles[state.range(0)];
}

// "own_period": the frame's time over the profile's own frame period
// ("frame_period" is over 29.97's).
void SetOwnPeriod(benchmark::State& state, const Profile& p) {
    // frame_period is seconds per frame over kFramePeriodSeconds, so multiplying back gives
    // seconds per frame. At 0.5 that is about 16.7 ms, which over a 0.04 s period gives 0.417.
    // This must run after the timing loop has set frame_period; otherwise the counter reads 0.
    const double period = static_cast<double>(p.periodNumerator) / p.periodDenominator;
    state.counters["own_period"] = state.counters["frame_period"] * framebench::kFramePeriodSeconds / period;
}

void BM_DVEncode(benchmark::State& state) {
    // The registry is reset first so that only the DV codecs registered next can serve the
    // sequence.
    quicktime::ResetComponentsForTests();
    quicktime::RegisterDVCodecs();
    const Profile& p = ProfileOf(state);
    state.SetLabel(p.name);
    World src(p.codedWidth, p.codedHeight);
    FillPicture(src, p.codedWidth, p.codedHeight);
    ImageDescriptionHandle desc = NewDescription(p.type);
    ImageSequence seq = 0;
    CompressSequenceBegin(&seq, src.pixMap(), nullptr, nullptr, nullptr, 0, p.type, anyCodec, codecNormalQuality, 0,
                          0, nullptr, 0, desc);
    // Sized to one encoded frame of the profile.
    std::vector<char> out(static_cast<size_t>(p.frameSize));

    // The direct road starts from the planes the layer would make.
    DirectCoder direct(p, true);
    direct.frame->width = p.codedWidth;
    direct.frame->height = p.codedHeight;
    direct.frame->format = direct.context->pix_fmt;
    av_frame_get_buffer(direct.frame, 0);
    const quicktime::dv::Planes planes{direct.frame->data[0], direct.frame->data[1], direct.frame->data[2],
                                       direct.frame->linesize[0], direct.frame->linesize[1], p.codedWidth,
                                       p.codedHeight, p.sampling};
    quicktime::dv::PackedToPlanes(reinterpret_cast<const uint8_t*>((*src.pixMap())->baseAddr),
                                  (*src.pixMap())->rowBytes, planes);
    framebench::RunBesideMemcpyAndReference(
        state, static_cast<size_t>(p.codedWidth) * 2 * static_cast<size_t>(p.codedHeight),
        [&] {
            int32_t size = 0;
            CompressSequenceFrame(seq, src.pixMap(), nullptr, 0, out.data(), &size, nullptr, nullptr);
        },
        [&] {
            // One frame in and one packet out per iteration. The packet's bytes are copied to out,
            // as the layer delivers into its caller's buffer, then unreferenced so the packet can
            // be filled again.
            avcodec_send_frame(direct.context, direct.frame);
            avcodec_receive_packet(direct.context, direct.packet);
            std::memcpy(out.data(), direct.packet->data, static_cast<size_t>(direct.packet->size));
            av_packet_unref(direct.packet);
        });
    SetOwnPeriod(state, p);
    CDSequenceEnd(seq);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

void BM_DVDecode(benchmark::State& state) {
    quicktime::ResetComponentsForTests();
    quicktime::RegisterDVCodecs();
    const Profile& p = ProfileOf(state);
    state.SetLabel(p.name);
    World picture(p.codedWidth, p.codedHeight);
    FillPicture(picture, p.codedWidth, p.codedHeight);
    ImageDescriptionHandle desc = NewDescription(p.type);
    // libavcodec reads input packets up to AV_INPUT_BUFFER_PADDING_SIZE bytes past their end, so
    // the buffer is padded beyond frameSize.
    std::vector<char> frame(static_cast<size_t>(p.frameSize) + AV_INPUT_BUFFER_PADDING_SIZE);
    ImageSequence seq = 0;
    CompressSequenceBegin(&seq, picture.pixMap(), nullptr, nullptr, nullptr, 0, p.type, anyCodec,
                          codecNormalQuality, 0, 0, nullptr, 0, desc);
    int32_t size = 0;
    // The frame is encoded once through the layer, which also fills desc. The sequence is then
    // ended so seq can be reused for decompression.
    CompressSequenceFrame(seq, picture.pixMap(), nullptr, 0, frame.data(), &size, nullptr, nullptr);
    CDSequenceEnd(seq);

    World dst(p.codedWidth, p.codedHeight);
    DecompressSequenceBeginS(&seq, desc, frame.data(), p.frameSize, dst.world, nullptr, nullptr, nullptr, 0, nullptr,
                             0, codecNormalQuality, bestSpeedCodec);
    DirectCoder direct(p, false);
    framebench::RunBesideMemcpyAndReference(
        state, static_cast<size_t>(p.codedWidth) * 2 * static_cast<size_t>(p.codedHeight),
        [&] { DecompressSequenceFrameS(seq, frame.data(), p.frameSize, 0, nullptr, nullptr); },
        [&] {
            // The packet points at the same encoded bytes each iteration without owning them.
            direct.packet->data = reinterpret_cast<uint8_t*>(frame.data());
            direct.packet->size = p.frameSize;
            avcodec_send_packet(direct.context, direct.packet);
            // avcodec_receive_frame unreferences the frame before filling it, so reusing
            // direct.frame each iteration does not pile up buffers. The decoded planes stay
            // unpacked.
            avcodec_receive_frame(direct.context, direct.frame);
        });
    SetOwnPeriod(state, p);
    CDSequenceEnd(seq);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

// A decompressor that copies '2vuy' rows into its destination.
ComponentResult PassThroughBand(void*, CodecDecompressParams* p) {
    // The source rows are packed tight at width * 2 bytes, while the destination uses its own
    // rowBytes: 1920 wide copies 3840 bytes per row.
    const PixMap& pm = p->dstPixMap;
    const int width = pm.bounds.right - pm.bounds.left;
    for (int y = 0; y < pm.bounds.bottom - pm.bounds.top; ++y) {
        std::memcpy(pm.baseAddr + y * pm.rowBytes, p->data + y * width * 2, static_cast<size_t>(width) * 2);
    }
    return noErr;
}

// Open, close and pre-decompress succeed without work so the sequence can be set up. Band
// decompress goes to PassThroughBand, and any other selector is refused.
ComponentResult PassThroughEntry(ComponentParameters* params, void* storage) {
    switch (params->what) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kImageCodecPreDecompressSelect:
        return noErr;
    case kImageCodecBandDecompressSelect:
        return CallComponentFunctionWithStorage(storage, params, ComponentFunction<PassThroughBand>);
    default:
        return badComponentSelector;
    }
}

void BM_SequenceOverhead(benchmark::State& state) {
    // After the reset, the 'pass' codec is the only one registered, and desc's cType selects it.
    quicktime::ResetComponentsForTests();
    ComponentDescription description;
    description.componentType = decompressorComponentType;
    description.componentSubType = 'pass';
    RegisterComponent(description, PassThroughEntry, "Pass-through");
    constexpr int kWidth = 1920, kHeight = 1080;
    World dst(kWidth, kHeight);
    // 1920 * 2 * 1080 = 4,147,200 bytes, each 0x40.
    std::vector<char> frame(static_cast<size_t>(kWidth) * 2 * kHeight, 0x40);
    ImageDescriptionHandle desc = NewDescription('pass');
    ImageSequence seq = 0;
    DecompressSequenceBeginS(&seq, desc, frame.data(), static_cast<int32_t>(frame.size()), dst.world, nullptr,
                             nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec);
    CodecDecompressParams direct;
    direct.data = frame.data();
    direct.bufferSize = static_cast<int32_t>(frame.size());
    // The PixMap is copied, so the direct call writes to the same baseAddr as the sequence's
    // destination.
    direct.dstPixMap = **dst.pixMap();
    framebench::RunBesideMemcpyAndReference(
        state, frame.size(),
        [&] {
            DecompressSequenceFrameWhen(seq, frame.data(), static_cast<int32_t>(frame.size()), 0, nullptr, nullptr,
                                        nullptr);
        },
        [&] { PassThroughBand(nullptr, &direct); });
    CDSequenceEnd(seq);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Rows of kProfiles: 'dvc ', 'dvh6' and 'dvhp'.
BENCHMARK(BM_DVEncode)->Arg(0)->Arg(5)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DVDecode)->Arg(0)->Arg(5)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceOverhead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
