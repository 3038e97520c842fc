// Whole-frame translations of a 1920 × 1080 frame by the 10-bit translators,
// beside memcpy of the same frame in '2vuy' (3840 × 1080 bytes) measured
// alternately in the same loop. "vs_memcpy" is one translation's time over
// memcpy's; "quarter_period" the time over a quarter of a 29.97 frame
// period (8.34 ms), the goal for every entry. Entries with a vector body run
// on aligned buffers (vector) and on buffers offset by 4 bytes (scalar).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framebench.h"
#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "componentsupport/translators/translatorvector.h"

namespace {

using framebench::AlignedBuffer;

// Every entry runs on this one frame size, and all row bytes come from it through the entry's row
// functions, so changing it resizes every buffer and every memcpy reference.
constexpr int kWidth = 1920, kHeight = 1080;

using framebench::TwoVuyRow;
using framebench::V210Row;
using framebench::FourByteRow;
using framebench::B64ARow;
using framebench::R4flRow;

using Translate = std::function<void(const char*, char*, int, int, int, int)>;

// One translation to register: srcRow and dstRow turn a width into row bytes and serve both to
// size the buffers and as the row bytes handed to the translator; vectorBody adds a second
// registration with both buffers offset by 4 bytes; r4flSource makes Run fill the source with
// floats written by TranslateRGB10ToR4fl.
struct Entry {
    const char* name;
    int (*srcRow)(int);
    int (*dstRow)(int);
    Translate translate;
    bool vectorBody;
    bool r4flSource = false;
};

// The lambdas below have empty capture lists, so the matrices and tables they use must have static
// storage; each call to Entries refills these same objects before building the list.
std::vector<Entry> Entries() {
    static ColorMatrix decode, encode;
    static LookUpTable identity, gamma;
    MakeRec601DecodeColorMatrix(decode);
    MakeRec601EncodeColorMatrix(encode);
    MakeLinearLUT(identity);
    // One power table serves both the decoders and the encoders here, built with the same two
    // arguments, in the same order, that translators8.cpp's encode tables take.
    MakePowerLUT10_1023(gamma, 0x0001CCCC, 0x00023333);
    return {
        {"Translatev210ToARGB", V210Row, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             Translatev210ToARGB(s, d, w, h, sr, dr, decode, gamma, 1, 1);
         },
         false},
        {"TranslateARGBTov210", FourByteRow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateARGBTov210(s, d, w, h, sr, dr, encode, gamma, 1, 1);
         },
         false},
        {"Translatev210ToB64A", V210Row, B64ARow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             Translatev210ToB64A(s, d, w, h, sr, dr, decode, gamma, 1, 1);
         },
         false},
        {"TranslateB64ATov210", B64ARow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateB64ATov210(s, d, w, h, sr, dr, encode, gamma, 1, 1);
         },
         false},
        // The encoders' lanes at SSE2 too, on processors that would take AVX2.
        {"TranslateARGBTov210/sse2", FourByteRow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             // The forced level lives only for the lambda's body, so it covers just this call, and
             // its setup and teardown fall inside the timed work of every iteration.
             const ScopedVectorLevel sse2(VectorLevel::kSSE2);
             TranslateARGBTov210(s, d, w, h, sr, dr, encode, gamma, 1, 1);
         },
         false},
        {"TranslateB64ATov210/sse2", B64ARow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             const ScopedVectorLevel sse2(VectorLevel::kSSE2);
             TranslateB64ATov210(s, d, w, h, sr, dr, encode, gamma, 1, 1);
         },
         false},
        {"TranslateAlphaTov210", FourByteRow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) { TranslateAlphaTov210(s, d, w, h, sr, dr, 1); },
         true},
        {"Translatev210ToR408", V210Row, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) { Translatev210ToR408(s, d, w, h, sr, dr, 1); },
         false},
        {"TranslateR408Tov210", FourByteRow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) { TranslateR408Tov210(s, d, w, h, sr, dr, 1); },
         false},
        // The 'r408' lanes at SSE2 too, on processors that would take AVX2.
        {"Translatev210ToR408/sse2", V210Row, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             const ScopedVectorLevel sse2(VectorLevel::kSSE2);
             Translatev210ToR408(s, d, w, h, sr, dr, 1);
         },
         false},
        {"TranslateR408Tov210/sse2", FourByteRow, V210Row,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             const ScopedVectorLevel sse2(VectorLevel::kSSE2);
             TranslateR408Tov210(s, d, w, h, sr, dr, 1);
         },
         false},
        {"Scalev210/double", V210Row, V210Row,
         [](const char* s, char* d, int w, int h, int, int dr) {
             // The source is half the frame each way, with its own row bytes from V210Row(w / 2),
             // and the passed source row bytes are ignored; at 1920 × 1080 that is a 960 × 540
             // source read from the full-size buffer.
             Scalev210(s, w / 2, h / 2, V210Row(w / 2), d, w, h, dr, 1);
         },
         false},
        {"Scalev210To2vuy/double", V210Row, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int, int dr) {
             Scalev210To2vuy(s, w / 2, h / 2, V210Row(w / 2), d, w, h, dr, 1);
         },
         false},
        {"TranslateARGBToRGB10", FourByteRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateARGBToRGB10(s, d, w, h, sr, dr, 0, 255, 0, 1023, 1, 1);
         },
         true},
        {"TranslateRGB10ToB64A", FourByteRow, B64ARow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateRGB10ToB64A(s, d, w, h, sr, dr, 0, 1023, 0, 65535, 1, 1);
         },
         true},
        {"TranslateB64AToRGB10", B64ARow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateB64AToRGB10(s, d, w, h, sr, dr, 0, 65535, 0, 1023, 1, 1);
         },
         false},
        {"TranslateRGB10To2vuy", FourByteRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             // This entry and the "/gamma" one below differ only in the table, identity here and
             // the power table there, so their two times compare the two tables; only this one is
             // registered at both offsets.
             TranslateRGB10To2vuy(s, d, w, h, sr, dr, encode, identity, 0, 1023, 1, 1, 1);
         },
         true},
        {"TranslateRGB10To2vuy/gamma", FourByteRow, TwoVuyRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateRGB10To2vuy(s, d, w, h, sr, dr, encode, gamma, 0, 1023, 1, 1, 1);
         },
         false},
        {"Translate2vuyToRGB10", TwoVuyRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             Translate2vuyToRGB10(s, d, w, h, sr, dr, decode, gamma, 0, 1023, 1, 1, 1);
         },
         false},
        {"TranslateRGB10ToR4fl", FourByteRow, R4flRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             TranslateRGB10ToR4fl(s, d, w, h, sr, dr, encode, identity, 0, 1023, 1, 1);
         },
         true},
        {"TranslateR4flToRGB10", R4flRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             // r4flSource makes Run write valid floats into the source first, so this translator
             // reads samples a real frame would hold.
             TranslateR4flToRGB10(s, d, w, h, sr, dr, decode, identity, 0, 1023, 1, 1);
         },
         true, true},
        {"ConvertRGB10ToARGB", FourByteRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             ConvertRGB10ToARGB(s, w, h, sr, d, w, h, dr, nullptr, 0, 1023, 0, 255, 1, 1);
         },
         true},
        {"ConvertRGB10ToARGB/half", FourByteRow, FourByteRow,
         [](const char* s, char* d, int w, int h, int sr, int dr) {
             // The destination is half the frame each way, but the destination buffer and its row
             // bytes stay full-frame, so the smaller picture lands inside it.
             ConvertRGB10ToARGB(s, w, h, sr, d, w / 2, h / 2, dr, nullptr, 0, 1023, 0, 255, 1, 1);
         },
         false},
    };
}

// Row bytes and buffer sizes all come from kWidth, while copyBytes is always a '2vuy' frame
// whatever the entry's formats, so every entry's "vs_memcpy" is measured against the same copy.
void Run(benchmark::State& state, const Entry& entry, int offset) {
    const int srcRowBytes = entry.srcRow(kWidth), dstRowBytes = entry.dstRow(kWidth);
    const size_t copyBytes = static_cast<size_t>(TwoVuyRow(kWidth)) * kHeight;
    AlignedBuffer src(static_cast<size_t>(srcRowBytes) * kHeight), dst(static_cast<size_t>(dstRowBytes) * kHeight);
    if (entry.r4flSource) {
        // Sample values as a real 'r4fl' frame holds them.
        AlignedBuffer picture(static_cast<size_t>(FourByteRow(kWidth)) * kHeight);
        // Function-local statics again, refilled on every Run of an 'r4fl' entry;
        // TranslateRGB10ToR4fl below writes its output into src, so the source holds that
        // translator's floats.
        static ColorMatrix encode;
        static LookUpTable identity;
        MakeRec601EncodeColorMatrix(encode);
        MakeLinearLUT(identity);
        TranslateRGB10ToR4fl(reinterpret_cast<char*>(picture.data()), reinterpret_cast<char*>(src.data()), kWidth,
                             kHeight, FourByteRow(kWidth), srcRowBytes, encode, identity, 0, 1023, 1, 1);
    }
    // The same offset, 0 or 4 bytes, shifts both source and destination; the row bytes are
    // unchanged.
    const auto* from = reinterpret_cast<const char*>(src.data() + offset);
    auto* to = reinterpret_cast<char*>(dst.data() + offset);
    framebench::RunBesideMemcpy(state, copyBytes, [&] {
        entry.translate(from, to, kWidth, kHeight, srcRowBytes, dstRowBytes);
        // Keeps the writes through the destination from being treated as unused by the optimizer.
        benchmark::DoNotOptimize(to);
    });
}

// Names end "/aligned_vector" or "/offset4_scalar" only for vector-body entries, e.g.
// "TranslateAlphaTov210/1920x1080/offset4_scalar"; every other entry gets a single name ending in
// the size.
void Register() {
    for (const Entry& entry : Entries()) {
        const std::vector<int> offsets = entry.vectorBody ? std::vector<int>{0, 4} : std::vector<int>{0};
        for (int offset : offsets) {
            const std::string name = std::string(entry.name) + "/1920x1080" +
                                     (entry.vectorBody ? (offset ? "/offset4_scalar" : "/aligned_vector") : "");
            // The entry is captured by value, so the registered benchmark keeps its own copy of
            // the name pointer and std::function after the vector from Entries() is gone; with
            // UseManualTime the reported time is whatever the framebench runner sets.
            benchmark::RegisterBenchmark(name.c_str(),
                                         [entry, offset](benchmark::State& state) { Run(state, entry, offset); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// The namespace-scope initializer runs Register during static initialization, before the benchmark
// library's main lists or runs anything.
const int kRegistered = (Register(), 0);

}  // namespace
