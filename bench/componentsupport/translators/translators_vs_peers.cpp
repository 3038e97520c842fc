// The translators beside the libraries a video engineer would otherwise
// reach for, on the same 1920×1080 frames in one run: for each conversion
// our translator, the peer chain (libswscale, with libavcodec's 'v210'
// coder where the peer has no 'v210' of its own, single-threaded) and
// memcpy of the '2vuy' frame, taking turns in every iteration.
// "vs_peer" is our time over the peer's, "vs_memcpy" over memcpy's. Forced
// to a lower vector level, ours runs there beside the peer at its best, and
// (".../peer_at_level") beside the peer held to the same instructions, as
// on a processor whose best level that is.
//
// The peers are not exact to the translators' double-precision rule and
// need not give the same bytes; they are the speed to beat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "componentsupport/translators/translatorvector.h"
#include "framebench.h"
#include "quicktime/dv/ffmpegobjects.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace {

using framebench::AlignedBuffer;

constexpr int kWidth = 1920, kHeight = 1080;

// ---- the peers, each handle owned ----

using quicktime::dv::FramePtr;
using quicktime::dv::PacketPtr;
using CodecPtr = quicktime::dv::CodecContextPtr;
using SwsPtr = quicktime::dv::ScalerPtr;

// A packed frame of ours seen as the peer's one-plane picture.
struct Packed {
    uint8_t* data;
    int rowBytes;
};

SwsPtr Scaler(AVPixelFormat from, AVPixelFormat to) {
    SwsPtr sws(sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) throw std::runtime_error("swscale refuses the conversion");
    return sws;
}

CodecPtr V210Codec(bool encoder) {
    const AVCodec* codec =
        encoder ? avcodec_find_encoder(AV_CODEC_ID_V210) : avcodec_find_decoder(AV_CODEC_ID_V210);
    if (!codec) throw std::runtime_error("libavcodec has no v210 coder");
    CodecPtr context(avcodec_alloc_context3(codec));
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    context->time_base = {1001, 30000};
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) throw std::runtime_error("v210 coder does not open");
    return context;
}

FramePtr PlanarFrame() {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV422P10LE;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 64) < 0) throw std::runtime_error("no frame memory");
    return frame;
}

// swscale from one packed picture to another.
class ScalePeer {
public:
    ScalePeer(AVPixelFormat from, AVPixelFormat to) : sws_(Scaler(from, to)) {}
    void operator()(Packed src, Packed dst) const {
        const uint8_t* const in[4] = {src.data};
        const int inStride[4] = {src.rowBytes};
        uint8_t* const out[4] = {dst.data};
        const int outStride[4] = {dst.rowBytes};
        sws_scale(sws_.get(), in, inStride, 0, kHeight, out, outStride);
    }

private:
    SwsPtr sws_;
};

// swscale to 10-bit planes, then libavcodec's 'v210' encoder; the packet is
// the peer's destination.
class EncodeV210Peer {
public:
    explicit EncodeV210Peer(AVPixelFormat from)
        : sws_(Scaler(from, AV_PIX_FMT_YUV422P10LE)), codec_(V210Codec(true)), planes_(PlanarFrame()),
          packet_(av_packet_alloc()) {}
    void operator()(Packed src, Packed) const {
        const uint8_t* const in[4] = {src.data};
        const int inStride[4] = {src.rowBytes};
        sws_scale(sws_.get(), in, inStride, 0, kHeight, planes_->data, planes_->linesize);
        avcodec_send_frame(codec_.get(), planes_.get());
        avcodec_receive_packet(codec_.get(), packet_.get());
        benchmark::DoNotOptimize(packet_->data);
        av_packet_unref(packet_.get());
    }

private:
    SwsPtr sws_;
    CodecPtr codec_;
    FramePtr planes_;
    PacketPtr packet_;
};

// libavcodec's 'v210' decoder, then swscale from its 10-bit planes.
class DecodeV210Peer {
public:
    DecodeV210Peer(AVPixelFormat to, Packed v210, size_t v210Bytes)
        : sws_(Scaler(AV_PIX_FMT_YUV422P10LE, to)), codec_(V210Codec(false)), planes_(av_frame_alloc()),
          packet_(av_packet_alloc()) {
        // A reference-counted packet, so sending it does not copy the frame.
        if (av_new_packet(packet_.get(), static_cast<int>(v210Bytes)) < 0) throw std::runtime_error("no packet");
        std::memcpy(packet_->data, v210.data, v210Bytes);
    }
    void operator()(Packed, Packed dst) const {
        avcodec_send_packet(codec_.get(), packet_.get());
        avcodec_receive_frame(codec_.get(), planes_.get());
        uint8_t* const out[4] = {dst.data};
        const int outStride[4] = {dst.rowBytes};
        sws_scale(sws_.get(), planes_->data, planes_->linesize, 0, kHeight, out, outStride);
        av_frame_unref(planes_.get());
    }

private:
    SwsPtr sws_;
    CodecPtr codec_;
    FramePtr planes_;
    PacketPtr packet_;
};

// ---- the conversions ----

struct Tables {
    ColorMatrix decode, encode;
    LookUpTable linear, gamma10;
    Tables() {
        MakeRec601DecodeColorMatrix(decode);
        MakeRec601EncodeColorMatrix(encode);
        MakeLinearLUT(linear);
        MakePowerLUT10_1023(gamma10, 0x0001CCCC, 0x00023333);
    }
};
const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

using Ours = std::function<void(const char*, char*, int srcRowBytes, int dstRowBytes)>;
using Peer = std::function<void(Packed, Packed)>;
enum class Source { kTwoVuy, kV210, kArgb, kB64A, kRgb10 };

struct Conversion {
    const char* name;
    Source source;
    int (*srcRow)(int);
    int (*dstRow)(int);
    Ours ours;
    // Makes the peer once the source frame exists (the 'v210' decoders
    // take it into their packet).
    std::function<Peer(Packed src, size_t srcBytes)> peer;
};

Peer Scale(AVPixelFormat from, AVPixelFormat to) {
    auto peer = std::make_shared<ScalePeer>(from, to);
    return [peer](Packed s, Packed d) { (*peer)(s, d); };
}
Peer EncodeV210(AVPixelFormat from) {
    auto peer = std::make_shared<EncodeV210Peer>(from);
    return [peer](Packed s, Packed d) { (*peer)(s, d); };
}
Peer DecodeV210(AVPixelFormat to, Packed v210, size_t bytes) {
    auto peer = std::make_shared<DecodeV210Peer>(to, v210, bytes);
    return [peer](Packed s, Packed d) { (*peer)(s, d); };
}

using framebench::B64ARow;
using framebench::FourByteRow;
using framebench::TwoVuyRow;
using framebench::V210Row;

std::vector<Conversion> Conversions() {
    const Tables& t = TheTables();
    return {
        {"2vuy_to_v210", Source::kTwoVuy, TwoVuyRow, V210Row,
         [](const char* s, char* d, int sr, int dr) { Translate2vuyTov210(s, d, kWidth, kHeight, sr, dr, 1); },
         [](Packed, size_t) { return EncodeV210(AV_PIX_FMT_UYVY422); }},
        {"v210_to_2vuy", Source::kV210, V210Row, TwoVuyRow,
         [](const char* s, char* d, int sr, int dr) { Translatev210To2vuy(s, d, kWidth, kHeight, sr, dr, 1); },
         [](Packed s, size_t bytes) { return DecodeV210(AV_PIX_FMT_UYVY422, s, bytes); }},
        {"2vuy_to_ARGB", Source::kTwoVuy, TwoVuyRow, FourByteRow,
         [&t](const char* s, char* d, int sr, int dr) {
             Translate2vuyToARGB(s, d, kWidth, kHeight, sr, dr, t.decode, t.linear, 1, 1);
         },
         [](Packed, size_t) { return Scale(AV_PIX_FMT_UYVY422, AV_PIX_FMT_ARGB); }},
        {"v210_to_ARGB", Source::kV210, V210Row, FourByteRow,
         [&t](const char* s, char* d, int sr, int dr) {
             Translatev210ToARGB(s, d, kWidth, kHeight, sr, dr, t.decode, t.gamma10, 1, 1);
         },
         [](Packed s, size_t bytes) { return DecodeV210(AV_PIX_FMT_ARGB, s, bytes); }},
        {"ARGB_to_2vuy", Source::kArgb, FourByteRow, TwoVuyRow,
         [&t](const char* s, char* d, int sr, int dr) {
             TranslateARGBTo2vuy(s, d, kWidth, kHeight, sr, dr, t.encode, t.linear, 1, 1);
         },
         [](Packed, size_t) { return Scale(AV_PIX_FMT_ARGB, AV_PIX_FMT_UYVY422); }},
        {"ARGB_to_v210", Source::kArgb, FourByteRow, V210Row,
         [&t](const char* s, char* d, int sr, int dr) {
             TranslateARGBTov210(s, d, kWidth, kHeight, sr, dr, t.encode, t.gamma10, 1, 1);
         },
         [](Packed, size_t) { return EncodeV210(AV_PIX_FMT_ARGB); }},
        {"2vuy_to_b64a", Source::kTwoVuy, TwoVuyRow, B64ARow,
         [&t](const char* s, char* d, int sr, int dr) {
             Translate2vuyToB64A(s, d, kWidth, kHeight, sr, dr, t.decode, t.gamma10, 1, 1);
         },
         [](Packed, size_t) { return Scale(AV_PIX_FMT_UYVY422, AV_PIX_FMT_RGBA64BE); }},
        {"b64a_to_2vuy", Source::kB64A, B64ARow, TwoVuyRow,
         [&t](const char* s, char* d, int sr, int dr) {
             TranslateB64ATo2vuy(s, d, kWidth, kHeight, sr, dr, t.encode, t.gamma10, 1, 1);
         },
         [](Packed, size_t) { return Scale(AV_PIX_FMT_RGBA64BE, AV_PIX_FMT_UYVY422); }},
        {"v210_to_b64a", Source::kV210, V210Row, B64ARow,
         [&t](const char* s, char* d, int sr, int dr) {
             Translatev210ToB64A(s, d, kWidth, kHeight, sr, dr, t.decode, t.gamma10, 1, 1);
         },
         [](Packed s, size_t bytes) { return DecodeV210(AV_PIX_FMT_RGBA64BE, s, bytes); }},
        {"b64a_to_v210", Source::kB64A, B64ARow, V210Row,
         [&t](const char* s, char* d, int sr, int dr) {
             TranslateB64ATov210(s, d, kWidth, kHeight, sr, dr, t.encode, t.gamma10, 1, 1);
         },
         [](Packed, size_t) { return EncodeV210(AV_PIX_FMT_RGBA64BE); }},
        {"2vuy_to_RGB10", Source::kTwoVuy, TwoVuyRow, FourByteRow,
         [&t](const char* s, char* d, int sr, int dr) {
             Translate2vuyToRGB10(s, d, kWidth, kHeight, sr, dr, t.decode, t.gamma10, 0, 1023, 1, 1, 1);
         },
         [](Packed, size_t) { return Scale(AV_PIX_FMT_UYVY422, AV_PIX_FMT_X2RGB10LE); }},
        {"RGB10_to_2vuy", Source::kRgb10, FourByteRow, TwoVuyRow,
         [&t](const char* s, char* d, int sr, int dr) {
             TranslateRGB10To2vuy(s, d, kWidth, kHeight, sr, dr, t.encode, t.gamma10, 0, 1023, 1, 1, 1);
         },
         [](Packed, size_t) { return Scale(AV_PIX_FMT_X2RGB10LE, AV_PIX_FMT_UYVY422); }},
    };
}

void Run(benchmark::State& state, const Conversion& c) {
    const int srcRowBytes = c.srcRow(kWidth), dstRowBytes = c.dstRow(kWidth);
    const size_t srcBytes = static_cast<size_t>(srcRowBytes) * kHeight;
    const size_t twoVuyBytes = static_cast<size_t>(TwoVuyRow(kWidth)) * kHeight;
    AlignedBuffer src(srcBytes), ourDst(static_cast<size_t>(dstRowBytes) * kHeight),
        peerDst(static_cast<size_t>(dstRowBytes) * kHeight);
    if (c.source == Source::kV210) {
        // A 'v210' frame whose samples a card could hold.
        AlignedBuffer picture(twoVuyBytes);
        Translate2vuyTov210(picture.data(0), src.data(0), kWidth, kHeight, TwoVuyRow(kWidth), srcRowBytes, 1);
    }
    const Packed from{src.data(), srcRowBytes};
    Peer peer;
    try {
        peer = c.peer(from, srcBytes);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    framebench::RunBesideReference(
        state, twoVuyBytes, "peer",
        [&] {
            c.ours(src.data(0), ourDst.data(0), srcRowBytes, dstRowBytes);
            benchmark::DoNotOptimize(ourDst.data());
        },
        [&] {
            peer(from, Packed{peerDst.data(), dstRowBytes});
            benchmark::DoNotOptimize(peerDst.data());
        });
}

// Holds FFmpeg's code to the instructions of one of our vector levels, for
// the peers made while it exists.
class ScopedPeerLevel {
public:
    explicit ScopedPeerLevel(VectorLevel level) {
        int allowed = AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_CMOV | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2;
        if (level >= VectorLevel::kAVX2) {
            allowed |= AV_CPU_FLAG_SSE3 | AV_CPU_FLAG_SSSE3 | AV_CPU_FLAG_SSE4 | AV_CPU_FLAG_SSE42 | AV_CPU_FLAG_AVX |
                       AV_CPU_FLAG_AVX2 | AV_CPU_FLAG_FMA3 | AV_CPU_FLAG_BMI1 | AV_CPU_FLAG_BMI2;
        }
        av_force_cpu_flags(av_get_cpu_flags() & allowed);
    }
    ~ScopedPeerLevel() { av_force_cpu_flags(-1); }
    ScopedPeerLevel(const ScopedPeerLevel&) = delete;
    ScopedPeerLevel& operator=(const ScopedPeerLevel&) = delete;
};

// Each conversion as the translators run it (large frames in bands on the
// band pool), and in one band on the calling thread, as single-threaded as
// the peers, at the processor's best vector level and forced to each lower
// one.
void Register() {
    auto add = [](const std::string& name, std::function<void(benchmark::State&)> run) {
        benchmark::RegisterBenchmark(name.c_str(), std::move(run))->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    const std::vector<VectorLevel> levels = SupportedVectorLevels();
    for (const Conversion& c : Conversions()) {
        const std::string name = std::string(c.name) + "/1920x1080";
        add(name, [c](benchmark::State& state) { Run(state, c); });
        add(name + "/one_band", [c](benchmark::State& state) {
            const ScopedRowBands oneThread(1);
            Run(state, c);
        });
        for (auto level = levels.begin(); level + 1 < levels.end(); ++level) {
            add(name + "/one_band/" + VectorLevelName(*level), [c, level = *level](benchmark::State& state) {
                const ScopedRowBands oneThread(1);
                const ScopedVectorLevel forced(level);
                Run(state, c);
            });
            add(name + "/one_band/" + VectorLevelName(*level) + "/peer_at_level",
                [c, level = *level](benchmark::State& state) {
                    const ScopedRowBands oneThread(1);
                    const ScopedVectorLevel forced(level);
                    const ScopedPeerLevel peerForced(level);
                    Run(state, c);
                });
        }
    }
}

const int kRegistered = (Register(), 0);

}  // namespace
