// CFormatConverter on 1920 × 1080 frames for the pairs the video output
// uses most, each beside the translator or converter its pair table picks,
// called directly on the same frames with the same tables in the same
// iteration, then memcpy of a 1080 '2vuy' frame. "vs_translator" is what the
// converter adds to the work, "vs_translator_median" the same within each
// iteration, the measure a busy machine's bursts do not move; each pair runs
// two seconds' worth of frames. "quarter_period" and "vs_memcpy" are its
// time over a quarter of a 29.97 frame period and over memcpy's. The two-stage
// ARGB to 'Qrez' is timed beside its two stages into a middle frame
// allocated once.
//
// RenderTestPattern draws 100 % bars at 1080 in '2vuy', 'v210' and ARGB
// beside memcpy of the frame it draws.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "componentsupport/media/pixelformats.h"
#include "formatconverter/formatconverter.h"
#include "framebench.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

using framebench::AlignedBuffer;

constexpr int kWidth = 1920, kHeight = 1080;

int RowBytes(uint32_t format) {
    switch (format) {
        case k2vuyPixelFormat:
            return framebench::TwoVuyRow(kWidth);
        case kV210PixelFormat:
            return framebench::V210Row(kWidth);
        case kQrezPixelFormat:
            return kWidth;
        default:
            return framebench::FourByteRow(kWidth);
    }
}

size_t FrameBytes(uint32_t format) {
    const size_t rows = format == kQrezPixelFormat ? kHeight / 2 : kHeight;
    return static_cast<size_t>(RowBytes(format)) * rows;
}

const size_t kTwoVuyFrameBytes = FrameBytes(k2vuyPixelFormat);

// The routine the pair table picks, called as the converter calls it.
using Direct = std::function<void(const CFormatConverter& c, char* src, char* dst, int srb, int drb)>;

struct PairCase {
    const char* name;
    uint32_t src, dst;
    const char* translatorName;
    Direct direct;
};

const PairCase kPairs[] = {
    {"2vuy_to_v210", k2vuyPixelFormat, kV210PixelFormat, "Translate2vuyTov210",
     [](const CFormatConverter&, char* s, char* d, int srb, int drb) {
         Translate2vuyTov210(s, d, kWidth, kHeight, srb, drb, 1);
     }},
    {"ARGB_to_2vuy", k32ARGBPixelFormat, k2vuyPixelFormat, "TranslateARGBTo2vuy",
     [](const CFormatConverter& c, char* s, char* d, int srb, int drb) {
         TranslateARGBTo2vuy(s, d, kWidth, kHeight, srb, drb, c.GetColorMatrix(), c.GetTransferTable(), 1, 1);
     }},
    {"ARGB_to_v210", k32ARGBPixelFormat, kV210PixelFormat, "TranslateARGBTov210",
     [](const CFormatConverter& c, char* s, char* d, int srb, int drb) {
         TranslateARGBTov210(s, d, kWidth, kHeight, srb, drb, c.GetColorMatrix(), c.GetTransferTable(), 1, 1);
     }},
    {"v210_to_2vuy", kV210PixelFormat, k2vuyPixelFormat, "Translatev210To2vuy",
     [](const CFormatConverter&, char* s, char* d, int srb, int drb) {
         Translatev210To2vuy(s, d, kWidth, kHeight, srb, drb, 1);
     }},
    {"R10k_to_ARGB", kR10kPixelFormat, k32ARGBPixelFormat, "ConvertRGB10ToARGB",
     [](const CFormatConverter&, char* s, char* d, int srb, int drb) {
         ConvertRGB10ToARGB(s, kWidth, kHeight, srb, d, kWidth, kHeight, drb, nullptr, 64, 940, 0, 255, 1, 1);
     }},
    {"ARGB_to_Qrez", k32ARGBPixelFormat, kQrezPixelFormat, "two_stages",
     [](const CFormatConverter& c, char* s, char* d, int srb, int drb) {
         static AlignedBuffer middle(kTwoVuyFrameBytes);
         const int mrb = framebench::TwoVuyRow(kWidth);
         TranslateARGBTo2vuy(s, middle.data(0), kWidth, kHeight, srb, mrb, c.GetColorMatrix(), c.GetTransferTable(),
                             1, 1);
         Translate2vuyToQrez(middle.data(0), d, kWidth, kHeight, mrb, drb, 1, 1);
     }},
};

void RunPair(benchmark::State& state, const PairCase& pair) {
    CFormatConverter converter;
    converter.SetSourceType(pair.src);
    converter.SetDestinationType(pair.dst);
    converter.LoadTables();
    AlignedBuffer src(FrameBytes(pair.src)), dst(FrameBytes(pair.dst));
    const int srb = RowBytes(pair.src), drb = RowBytes(pair.dst);
    framebench::RunBesideReference(
        state, kTwoVuyFrameBytes, "translator",
        [&] { converter.CConvertFrame(src.data(0), kWidth, kHeight, srb, dst.data(0), kWidth, kHeight, drb); },
        [&] { pair.direct(converter, src.data(0), dst.data(0), srb, drb); });
}

void RunBars(benchmark::State& state, uint32_t format) {
    CFormatConverter converter;
    converter.SetDestinationType(format);
    AlignedBuffer frame(FrameBytes(format));
    framebench::RunBesideMemcpy(state, FrameBytes(format), [&] {
        converter.RenderTestPattern(kTestPatternColorBars100, frame.data(), kWidth, kHeight, RowBytes(format));
    });
}

void Register() {
    for (const PairCase& pair : kPairs) {
        const std::string name = std::string("CConvertFrame/") + pair.name + "/beside_" + pair.translatorName;
        benchmark::RegisterBenchmark(name.c_str(), [&pair](benchmark::State& state) { RunPair(state, pair); })
            ->MinTime(2.0)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    const std::pair<const char*, uint32_t> bars[] = {
        {"2vuy", k2vuyPixelFormat}, {"v210", kV210PixelFormat}, {"ARGB", k32ARGBPixelFormat}};
    for (const auto& [name, format] : bars) {
        const std::string title = std::string("RenderTestPattern/bars100/") + name;
        benchmark::RegisterBenchmark(title.c_str(), [format](benchmark::State& state) { RunBars(state, format); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

const int kRegistered = (Register(), 0);

}  // namespace
