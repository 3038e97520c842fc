// The half-size filters and the converters around 'Qrez' on 1080-line
// frames, beside memcpy of the same 1920 × 1080 '2vuy' frame measured
// alternately in the same loop. "vs_memcpy" is the time over memcpy's and
// "quarter_period" the time over a quarter of a 29.97 frame period
// (8.34 ms). QuickTranslateQrezTo2vuy runs on aligned buffers (replication)
// and on buffers offset by 4 bytes (interpolation).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "framebench.h"
#include "componentsupport/translators/halfsizefilters.h"

namespace {

using framebench::AlignedBuffer;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kFrameBytes = size_t{kWidth} * 2 * kHeight;


using Convert = std::function<void(char* src, char* dst)>;

void Run(benchmark::State& state, const Convert& convert, int offset) {
    AlignedBuffer src(kFrameBytes * 2), dst(kFrameBytes * 2);
    framebench::RunBesideMemcpy(state, kFrameBytes, [&] { convert(src.data(offset), dst.data(offset)); });
}

void Register(const std::string& name, Convert convert, int offset = 0) {
    benchmark::RegisterBenchmark(name.c_str(), [convert, offset](benchmark::State& state) { Run(state, convert, offset); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

const int kRegistered = [] {
    for (unsigned char interlaced : {0, 1}) {
        const std::string field = interlaced ? "/interlaced" : "/progressive";
        Register("Translate2vuyToQrez/1920x1080" + field, [interlaced](char* s, char* d) {
            Translate2vuyToQrez(s, d, kWidth, kHeight, kWidth * 2, kWidth, interlaced, 1);
        });
        Register("TranslateQrezTo2vuy/1920x1080" + field, [interlaced](char* s, char* d) {
            TranslateQrezTo2vuy(s, d, kWidth, kHeight, kWidth, kWidth * 2, interlaced, 1);
        });
    }
    for (int offset : {0, 4}) {
        Register(std::string("QuickTranslateQrezTo2vuy/1920x1080") + (offset ? "/offset4_interpolating" : "/aligned_replicating"),
                 [](char* s, char* d) { QuickTranslateQrezTo2vuy(s, d, kWidth, kHeight, kWidth, kWidth * 2, 0, 1); },
                 offset);
    }
    Register("ConvertQrezTo2vuy/1920x1080", [](char* s, char* d) {
        ConvertQrezTo2vuy(s, kWidth, kHeight, kWidth, d, kWidth, kHeight, kWidth * 2, 0, nullptr);
    });
    Register("ConvertR408ToQrez/1920x1080", [](char* s, char* d) {
        ConvertR408ToQrez(s, kWidth, kHeight, kWidth * 4, d, kWidth, kHeight, kWidth, 0, nullptr);
    });
    Register("ConvertQrezToR408/1920x1080", [](char* s, char* d) {
        ConvertQrezToR408(s, kWidth, kHeight, kWidth, d, kWidth, kHeight, kWidth * 4, 0, nullptr);
    });
    return 0;
}();

}  // namespace
