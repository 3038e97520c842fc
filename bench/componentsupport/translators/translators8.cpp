// Whole-frame translations of 1080-, 720- and 486-line frames by the 8-bit
// and colour-converting translators, beside memcpy of the same frame in
// '2vuy' (width × height × 2 bytes). The reported time is one frame's
// translation; "vs_memcpy" is that time over memcpy's, measured alternately
// in the same loop, and "quarter_period" the time over a quarter of a
// 29.97 frame period (8.34 ms). The 'v210' pair, which reads or writes a
// frame larger than the '2vuy' one, also reports "vs_larger_copy": its
// time over a copy of that larger frame, its floor, in the same loop.
// Entries with a vector body run on aligned
// buffers (vector) and on buffers offset by 4 bytes (the scalar fall-back);
// the matrix translators run at each vector level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framebench.h"
#include "classes/mavklut.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorvector.h"

namespace {

using framebench::AlignedBuffer;

// A frame size; each entry is registered once per element of kSizes, times its offsets or vector
// levels.
struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{1920, 1080}, {1280, 720}, {720, 486}};

using framebench::TwoVuyRow;
using framebench::V210Row;
using framebench::FourByteRow;
using framebench::B64ARow;
using framebench::R4flRow;

using Translate =
    std::function<void(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes)>;

// How an entry is run: with a vector body, on aligned and on offset
// buffers; in double lanes, at each vector level; otherwise once.
enum class Runs { kAlignedAndOffset, kEachLevel, kOnce };

// runs chooses how many registrations an entry gets; r4flSource makes Run build a float source
// from a random '2vuy' picture; besideLargerCopy switches Run to the runner that also times a copy
// of the larger of the two frames.
struct Entry {
    const char* name;
    int (*srcRow)(int);
    int (*dstRow)(int);
    Translate translate;
    Runs runs;
    bool r4flSource = false;
    bool besideLargerCopy = false;
};

// Builds a matrix by value from one of the make functions, so it can initialize a const static.
ColorMatrix Matrix(void (*make)(ColorMatrix&)) {
    ColorMatrix m;
    make(m);
    return m;
}

// tenBit picks the 10-bit maker over the 8-bit one; the two gamma arguments pass through unchanged
// and in order.
LookUpTable PowerTable(bool tenBit, int32_t gammaA, int32_t gammaB) {
    LookUpTable table;
    if (tenBit) {
        MakePowerLUT10_1023(table, gammaA, gammaB);
    } else {
        MakePowerLUT8_255(table, gammaA, gammaB);
    }
    return table;
}

// The decode tables take these as (kGamma22, kGamma18) and the encode tables as (kGamma18,
// kGamma22).
constexpr int32_t kGamma22 = 0x00023333, kGamma18 = 0x0001CCCC;

// The const statics are initialized once, on the first call, and the capture-less lambdas reach
// them through static storage.
std::vector<Entry> Entries() {
    // The frame converters' matrices and tables.
    static const ColorMatrix decode = Matrix(MakeRec601DecodeColorMatrix), encode = Matrix(MakeRec601EncodeColorMatrix);
    static const LookUpTable decode8 = PowerTable(false, kGamma22, kGamma18),
                             encode8 = PowerTable(false, kGamma18, kGamma22);
    static const LookUpTable decode10 = PowerTable(true, kGamma22, kGamma18),
                             encode10 = PowerTable(true, kGamma18, kGamma22);
    return {
        {"Translate2vuyTo2vuy", TwoVuyRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { Translate2vuyTo2vuy(s, d, w, h, sr, dr, 1); },
         Runs::kOnce},
        {"Translate2vuyGamma", TwoVuyRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             Translate2vuyGamma(s, d, w, h, sr, dr, decode8, 1);
         },
         Runs::kOnce},
        {"Translatev210To2vuy", V210Row, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { Translatev210To2vuy(s, d, w, h, sr, dr, 1); },
         Runs::kAlignedAndOffset, false, true},
        {"Translate2vuyTov210", TwoVuyRow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) { Translate2vuyTov210(s, d, w, h, sr, dr, 1); },
         Runs::kAlignedAndOffset, false, true},
        {"Translate2vuyToR408", TwoVuyRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { Translate2vuyToR408(s, d, w, h, sr, dr, 1, 1); },
         Runs::kAlignedAndOffset},
        {"TranslateR408To2vuy", FourByteRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { TranslateR408To2vuy(s, d, w, h, sr, dr, 1, 1); },
         Runs::kAlignedAndOffset},
        {"Translate2vuyToR4fl", TwoVuyRow, R4flRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { Translate2vuyToR4fl(s, d, w, h, sr, dr, 1, 1); },
         Runs::kAlignedAndOffset},
        {"TranslateR4flTo2vuy", R4flRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { TranslateR4flTo2vuy(s, d, w, h, sr, dr, 1, 1); },
         Runs::kAlignedAndOffset, true},
        {"TranslateAlphaTo2vuy", FourByteRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { TranslateAlphaTo2vuy(s, d, w, h, sr, dr, 1); },
         Runs::kAlignedAndOffset},
        {"TranslateAlphaToRGB", FourByteRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { TranslateAlphaToRGB(s, d, w, h, sr, dr, 1); },
         Runs::kAlignedAndOffset},
        {"TranslateB64AToARGB", B64ARow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateB64AToARGB(s, d, w, h, sr, dr, 0, 65535, 0, 255, 1);
         },
         Runs::kAlignedAndOffset},
        {"Translate2vuyToARGB", TwoVuyRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             // The matrix translators force no level themselves; for kEachLevel entries Register
             // holds the level around the whole Run.
             Translate2vuyToARGB(s, d, w, h, sr, dr, decode, decode8, 1, 1);
         },
         Runs::kEachLevel},
        {"TranslateARGBTo2vuy", FourByteRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateARGBTo2vuy(s, d, w, h, sr, dr, encode, encode8, 1, 1);
         },
         Runs::kEachLevel},
        {"Translate2vuyToB64A", TwoVuyRow, B64ARow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             Translate2vuyToB64A(s, d, w, h, sr, dr, decode, decode10, 1, 1);
         },
         Runs::kEachLevel},
        {"TranslateB64ATo2vuy", B64ARow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateB64ATo2vuy(s, d, w, h, sr, dr, encode, encode10, 1, 1);
         },
         Runs::kEachLevel},
        {"QuickScale2vuy/half", TwoVuyRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             // The destination is half the frame each way, but its buffer and row bytes stay
             // full-size, so the result fits inside it.
             QuickScale2vuy(s, w, h, sr, d, w / 2, h / 2, dr, 1);
         },
         Runs::kOnce},
    };
}

// The fixed seed gives the same bytes on every run of every entry, and each mt19937 output is
// truncated to its low 8 bits.
void FillRandom(uint8_t* p, size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(random());
}

// copyBytes is always a '2vuy' frame of the entry's size: for 1280 × 720 that is 1280 × 2 × 720 =
// 1,843,200 bytes, whatever the entry's own formats.
void Run(benchmark::State& state, const Entry& entry, Size size, int offset) {
    const int srcRowBytes = entry.srcRow(size.width), dstRowBytes = entry.dstRow(size.width);
    const size_t srcBytes = static_cast<size_t>(srcRowBytes) * size.height;
    const size_t dstBytes = static_cast<size_t>(dstRowBytes) * size.height;
    const size_t copyBytes = static_cast<size_t>(TwoVuyRow(size.width)) * size.height;
    AlignedBuffer src(srcBytes), dst(dstBytes);
    // Random bytes read as floats would be NaNs and denormals, so an 'r4fl' source is instead
    // translated from a random '2vuy' picture; every other source is filled with random bytes
    // directly.
    if (entry.r4flSource) {
        // Sample values as a real 'r4fl' frame holds them.
        AlignedBuffer picture(copyBytes);
        FillRandom(picture.data(), copyBytes, 1);
        Translate2vuyToR4fl(reinterpret_cast<char*>(picture.data()), reinterpret_cast<char*>(src.data()), size.width,
                            size.height, TwoVuyRow(size.width), srcRowBytes, 1, 1);
    } else {
        FillRandom(src.data(), srcBytes, 1);
    }
    const auto* from = reinterpret_cast<const char*>(src.data() + offset);
    auto* to = reinterpret_cast<char*>(dst.data() + offset);

    // This captures Run's locals by reference, which is valid because the runner calls it only
    // while Run is still on the stack.
    const auto translate = [&] {
        entry.translate(from, to, size.width, size.height, srcRowBytes, dstRowBytes);
        benchmark::DoNotOptimize(to);
    };
    // The larger copy is the bigger of the two frames: for the 'v210' pair at 1920 × 1080, 5120 ×
    // 1080 = 5,529,600 bytes against the '2vuy' frame's 3840 × 1080 = 4,147,200.
    if (entry.besideLargerCopy) {
        framebench::RunBesideMemcpyAndLargerCopy(state, copyBytes, std::max(srcBytes, dstBytes), translate);
    } else {
        framebench::RunBesideMemcpy(state, copyBytes, translate);
    }
}

void Register() {
    for (const Entry& entry : Entries()) {
        for (const Size size : kSizes) {
            const std::string base =
                std::string(entry.name) + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
            if (entry.runs == Runs::kAlignedAndOffset) {
                for (int offset : {0, 4}) {
                    const std::string name = base + (offset ? "/offset4_scalar" : "/aligned_vector");
                    benchmark::RegisterBenchmark(
                        name.c_str(),
                        [entry, size, offset](benchmark::State& state) { Run(state, entry, size, offset); })
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                }
            } else if (entry.runs == Runs::kEachLevel) {
                // The forced level is constructed before Run and ends when the lambda returns, so
                // buffer allocation, filling and the memcpy reference all run under it as well.
                for (VectorLevel level : SupportedVectorLevels()) {
                    const std::string name = base + "/" + VectorLevelName(level);
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 [entry, size, level](benchmark::State& state) {
                                                     ScopedVectorLevel forced(level);
                                                     Run(state, entry, size, 0);
                                                 })
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                }
            } else {
                // kOnce entries get just the base name, at offset 0 and the default vector level.
                benchmark::RegisterBenchmark(base.c_str(),
                                             [entry, size](benchmark::State& state) { Run(state, entry, size, 0); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

// The initializer runs Register during static initialization, before the benchmark library's main
// runs.
const int kRegistered = (Register(), 0);

}  // namespace
