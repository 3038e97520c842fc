// Owners for the FFmpeg objects the DV codecs hold, and the planes of a
// decoded or to-be-coded frame. Only the DV codecs' own files and the
// benchmarks that time FFmpeg beside our code include this.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

#include "quicktime/dv/dvpacking.h"

namespace quicktime::dv {

struct FreeCodecContext {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeScaler {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using ScalerPtr = std::unique_ptr<SwsContext, FreeScaler>;

inline AVPixelFormat PixelFormatOf(Sampling sampling) {
    switch (sampling) {
    case Sampling::k411:
        return AV_PIX_FMT_YUV411P;
    case Sampling::k420:
        return AV_PIX_FMT_YUV420P;
    case Sampling::k422:
        break;
    }
    return AV_PIX_FMT_YUV422P;
}

// The profile's slice threads, set before the coder opens. Slices are
// coded independently, so the bytes do not depend on the count.
inline void UseSliceThreads(AVCodecContext& context, const Profile& profile) {
    context.thread_count = profile.sliceThreads;
    context.thread_type = FF_THREAD_SLICE;
}

// The frame's planes; false for a layout the DV profiles do not use.
inline bool PlanesOf(const AVFrame& frame, Planes* planes) {
    Sampling sampling;
    switch (frame.format) {
    case AV_PIX_FMT_YUV411P:
        sampling = Sampling::k411;
        break;
    case AV_PIX_FMT_YUV420P:
        sampling = Sampling::k420;
        break;
    case AV_PIX_FMT_YUV422P:
        sampling = Sampling::k422;
        break;
    default:
        return false;
    }
    if (frame.width <= 0 || frame.height <= 0 || frame.width % 4 || frame.height % 4) return false;
    *planes = {frame.data[0], frame.data[1], frame.data[2], frame.linesize[0], frame.linesize[1],
               frame.width, frame.height, sampling};
    return true;
}

}  // namespace quicktime::dv
