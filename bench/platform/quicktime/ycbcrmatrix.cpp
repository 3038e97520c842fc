// The pass that moves a tall JPEG picture's colours from Rec. 601 to
// Rec. 709, on a 1080 '2vuy' picture in place, beside memcpy of the same
// picture ("vs_memcpy"): the pass reads and writes each byte once, so a
// copy's time is its floor. Goal: at most a few copies' worth, a small share
// of the decoding it follows.
#include <benchmark/benchmark.h>

#include "framebench.h"
#include "quicktime/pictures/ycbcrmatrix.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void Rec601To709_2vuy_1080(benchmark::State& state) {
    const int rowBytes = framebench::TwoVuyRow(kWidth);
    const size_t bytes = static_cast<size_t>(rowBytes) * kHeight;
    framebench::AlignedBuffer picture(bytes);
    framebench::RunBesideMemcpy(state, bytes, [&] {
        quicktime::pictures::Rec601To709({picture.data(), rowBytes, kWidth, kHeight, '2vuy'});
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(Rec601To709_2vuy_1080)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
