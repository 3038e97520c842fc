// Packing and unpacking of 1920-pixel lines in each 8- and 10-bit frame-buffer
// layout, beside memcpy of the frame line's bytes. The reported time is the
// conversion's; "vs_memcpy" is that time over memcpy's, measured alternately
// in the same loop.
#include "classes/mavklineutilities.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kPixels = 1920;
constexpr int kBatch = 32;  // conversions per timed sample, to keep clock reads out of the figure

// Working lines, with a pack group of slack, and a frame line large enough for any layout.
struct Lines {
    // samples holds 2 * kPixels values, the two a pixel that the 10-bit YCbCr packers read, plus
    // one pack group of slack; frame and copy are 2 * kPixels words (15360 bytes), above the
    // largest layout's 7680, so every memcpy of frameBytes fits.
    Lines() : samples(2 * kPixels + kSamplesPerPackGroup), rgb(kPixels), rgb10(kPixels),
              frame(2 * kPixels), copy(2 * kPixels) {
        // Each sample is masked to 10 bits (0 to 1023), e.g. i = 28 gives 1036 & 0x3FF = 12.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>((i * 37) & 0x3FF);
        for (uint32_t i = 0; i < kPixels; ++i) {
            // The uint8_t casts wrap, e.g. i = 100 gives 100, 300 & 0xFF = 44 and 700 & 0xFF =
            // 188.
            rgb[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0xFF};
            rgb10[i] = {uint16_t(i & 0x3FF), uint16_t((i * 3) & 0x3FF), uint16_t((i * 7) & 0x3FF), 0x3FF};
        }
        // Filled once, so the unpack entries read a line packed from the samples from their first
        // call onwards.
        PackLineData(samples.data(), frame.data(), kPixels);
    }
    std::vector<uint16_t> samples;
    std::vector<RGBAlphaPixel> rgb;
    std::vector<RGBAlpha10BitPixel> rgb10;
    std::vector<uint32_t> frame;
    std::vector<uint32_t> copy;
};

// Each iteration times kBatch conversions, then kBatch memcpys of the same frame bytes, so both
// halves meet the same cache state and each iteration yields one pair of figures.
void Run(benchmark::State& state, size_t frameBytes, const std::function<void(Lines&)>& convert) {
    using Clock = std::chrono::steady_clock;
    Lines lines;
    double convertSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            convert(lines);
            // Without these the compiler could drop the writes to a frame that nothing reads.
            benchmark::DoNotOptimize(lines.frame.data());
            benchmark::ClobberMemory();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(lines.copy.data(), lines.frame.data(), frameBytes);
            benchmark::DoNotOptimize(lines.copy.data());
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        const double convertTime = std::chrono::duration<double>(t1 - t0).count();
        convertSeconds += convertTime;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        // Manual time is one conversion's: 32 conversions in 64 µs report 2 µs.
        state.SetIterationTime(convertTime / kBatch);
    }
    // Summed over all iterations; a zero copy total reports 0 rather than dividing by zero, e.g. 2
    // µs against 0.5 µs gives 4.
    state.counters["vs_memcpy"] = copySeconds > 0 ? convertSeconds / copySeconds : 0;
    // One frame line per iteration, matching the per-conversion iteration time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

// 1920 pixels are 3840 samples, three to a 32-bit word: 3840 / 3 = 1280 words, 5120 bytes, exact
// because 3840 divides by 3.
constexpr size_t kPacked10Bytes = kPixels * 2 / 3 * 4;  // 1280 words
// Two bytes a pixel: 3840 bytes.
constexpr size_t kEightBitBytes = kPixels * 2;
constexpr size_t kWordPerPixelBytes = kPixels * 4;

auto* Frame8(Lines& l) { return reinterpret_cast<uint8_t*>(l.frame.data()); }

void Register() {
    struct Entry {
        const char* name;
        size_t frameBytes;
        std::function<void(Lines&)> convert;
    };
    const Entry entries[] = {
        {"pack/10BIT_YCBCR", kPacked10Bytes,
         [](Lines& l) { PackLineData(l.samples.data(), l.frame.data(), kPixels); }},
        {"unpack/10BIT_YCBCR", kPacked10Bytes,
         [](Lines& l) { UnPackLineData(l.frame.data(), l.samples.data(), kPixels); }},
        {"pack/10BIT_YCBCR_DPX", kPacked10Bytes,
         [](Lines& l) {
             PackLineData(l.samples.data(), l.frame.data(), kPixels);
             // Works in place over the 1280 packed words just written.
             RePackLineDataForYCbCrDPX(l.frame.data(), kPixels * 2 / 3);
         }},
        {"pack/8BIT_YCBCR", kEightBitBytes,
         [](Lines& l) { ConvertLineto8BitYCbCr(l.samples.data(), Frame8(l), kPixels); }},
        {"pack/8BIT_YCBCR_YUY2", kEightBitBytes,
         [](Lines& l) {
             ConvertLineto8BitYCbCr(l.samples.data(), Frame8(l), kPixels);
             // Rewrites the 8-bit line in place.
             Convert8BitYCbCrToYUY2(Frame8(l), kPixels);
         }},
        {"pack/10BIT_RGB", kWordPerPixelBytes,
         [](Lines& l) { ConvertLineto10BitRGB(l.rgb.data(), l.frame.data(), kPixels); }},
        {"pack/10BIT_YCBCRA", kWordPerPixelBytes,
         [](Lines& l) { ConvertLineto10BitYCbCrA(l.samples.data(), l.frame.data(), kPixels); }},
        // The DPX packers work in place; the timing does not depend on the values.
        {"pack/10BIT_DPX", kWordPerPixelBytes,
         [](Lines& l) { PackRGB10BitFor10BitDPX(l.rgb10.data(), kPixels, true); }},
        {"unpack/10BIT_DPX", kWordPerPixelBytes,
         [](Lines& l) { UnPack10BitDPXtoRGBAlpha10BitPixel(l.rgb10.data(), l.frame.data(), kPixels, true); }},
        {"pack/10BIT_DPX_LITTLEENDIAN", kWordPerPixelBytes,
         [](Lines& l) { PackRGB10BitFor10BitDPX(l.rgb10.data(), kPixels, false); }},
        {"unpack/10BIT_DPX_LITTLEENDIAN", kWordPerPixelBytes,
         [](Lines& l) { UnPack10BitDPXtoRGBAlpha10BitPixel(l.rgb10.data(), l.frame.data(), kPixels, false); }},
    };
    for (const auto& entry : entries) {
        // entry is captured by value because entries is destroyed when Register returns, long
        // before the benchmark runs.
        benchmark::RegisterBenchmark(entry.name, [entry](benchmark::State& state) {
            Run(state, entry.frameBytes, entry.convert);
        })->UseManualTime();
    }
}

// Runs Register during static initialisation, before main reaches the benchmark runner.
const int kRegistered = (Register(), 0);

}  // namespace
