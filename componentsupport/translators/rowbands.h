// Large frames are translated in bands of rows on the process's band pool
// (componentsupport/runtime/bandpool.h). Every row is translated by the same
// body as in one pass, so the bytes are the same however the frame is cut;
// tables a translator builds for the frame are built once, before the split,
// and only read by the bands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "componentsupport/runtime/bandpool.h"
#include "componentsupport/translators/translatorconvention.h"

// Frames smaller than this are not worth waking the workers for.
constexpr int64_t kBandedFramePixels = int64_t{1280} * 720;

// Each thread's share of a frame comes in several bands, taken one at a
// time: a thread the scheduler holds back leaves its later bands to the
// others instead of holding up the frame.
constexpr int kBandsPerThread = 4;

// The bands a frame of `width` × `height` pixels is cut into: one below
// kBandedFramePixels, else kBandsPerThread for each thread of the pool
// (never more than its rows); or what a ScopedRowBands forces.
int RowBandCount(int width, int height);

// Cuts every frame into `bands` bands (at most one a row), whatever its
// size, while it exists; 1 translates in one pass. For tests and
// benchmarks.
class ScopedRowBands {
public:
    explicit ScopedRowBands(int bands);
    ~ScopedRowBands();
    ScopedRowBands(const ScopedRowBands&) = delete;
    ScopedRowBands& operator=(const ScopedRowBands&) = delete;

private:
    int previous_;
};

// Calls body(src, dst, rows) for each band of the frame, the addresses at
// the band's first row as the row walk would reach them (row bytes rounded
// down to `srcMultiple` and `dstMultiple`).
template <class Body>
void ForEachRowBand(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                    int srcMultiple, int dstMultiple, const Body& body) {
    const int bands = RowBandCount(width, height);
    if (bands <= 1) {
        body(src, dst, height);
        return;
    }
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes, srcMultiple);
    const ptrdiff_t dstStep = RowAdvance(dstRowBytes, dstMultiple);
    BandPool::Shared().Run(bands, [&](int band) {
        const int first = static_cast<int>(int64_t{height} * band / bands);
        const int end = static_cast<int>(int64_t{height} * (band + 1) / bands);
        body(src + first * srcStep, dst + first * dstStep, end - first);
    });
}

// ForEachRow (translatorconvention.h) over the bands of the frame.
template <typename RowFunction>
void ForEachRowInBands(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       int srcMultiple, int dstMultiple, const RowFunction& row) {
    ForEachRowBand(src, dst, width, height, srcRowBytes, dstRowBytes, srcMultiple, dstMultiple,
                   [&](const char* s, char* d, int rows) {
                       ForEachRow(s, d, rows, srcRowBytes, dstRowBytes, srcMultiple, dstMultiple, row);
                   });
}
