// What the picture benchmarks share: an offscreen world of a format and
// size, and a JPEG frame from libavcodec's encoder with ramps and edges
// (the benchmarks that include this link FFmpeg's libraries).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <vector>

#include "quicktime/toolbox/gworld.h"

namespace benchframes {

// Owns an offscreen world of the given pixel format; the destructor disposes it, and copying is
// deleted so it is disposed only once.
struct World {
    World(OSType format, int width, int height) {
        // QuickDraw's Rect order is top, left, bottom, right, so height comes before width.
        const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        QTNewGWorld(&world, format, &bounds);
    }
    ~World() { DisposeGWorld(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    GWorldPtr world = nullptr;
};

// Encodes one Photo JPEG frame of full-range 4:2:2 YUV, and returns an empty vector on any
// failure.
inline std::vector<char> Jpeg(int width, int height) {
    std::vector<char> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    if (c && f && p) {
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUVJ422P;
        c->time_base = {1001, 30000};
        f->format = c->pix_fmt;
        f->width = width;
        f->height = height;
        if (avcodec_open2(c, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0) {
            for (int y = 0; y < height; ++y) {
                // Diagonal stripes 16 pixels wide: odd ones ramp with x (40 at x=0, 231 at
                // x=1919), even ones stay 200.
                for (int x = 0; x < width; ++x) f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>((x + y) / 16 % 2 ? 40 + x / 10 : 200);
                // In 4:2:2 chroma rows are half as wide; Cb rises from 100 at the top to 207 at
                // y=1079.
                std::memset(f->data[1] + y * f->linesize[1], 100 + y / 10, static_cast<size_t>(width / 2));
                std::memset(f->data[2] + y * f->linesize[2], 150, static_cast<size_t>(width / 2));
            }
            if (avcodec_send_frame(c, f) >= 0 && avcodec_receive_packet(c, p) >= 0) out.assign(p->data, p->data + p->size);
        }
    }
    // Reached on every path; these FFmpeg frees accept null.
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

}  // namespace benchframes
