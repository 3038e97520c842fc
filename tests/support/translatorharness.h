// Differential tests of pixel translators: two bodies (scalar and vector, or
// a body and a model of its rule) run on the same seeded random source and
// must leave byte-for-byte the same destination, canaries included. Sources
// are read-only and every buffer ends against a guard page, so a body that
// writes into its source or reads or writes past a frame faults at once;
// the canaries show any write outside the rows' pixels.
//
//   const FrameLayout layout{TwoVuyLine, R408Line};
//   ForEachVectorLevel([&] {
//       for (const Geometry& g : DifferentialGeometries(layout, 8)) {
//           EXPECT_TRUE(SameBytes(layout, g, seed, scalarBody, vectorBody)) << Describe(g);
//       }
//   });
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorvector.h"
#include "componentsupport/translators/v210groups.h"
#include "quicktime/toolbox/gestalt.h"
#include "support/guardedframe.h"

namespace testsupport {

// Bytes one row of `width` pixels takes in each layout the translators meet.
inline size_t TwoVuyLine(int width) { return static_cast<size_t>(width / 2) * 4; }
inline size_t FourBytePixelLine(int width) { return static_cast<size_t>(width) * 4; }  // ARGB, 'r408'
inline size_t B64ALine(int width) { return static_cast<size_t>(width) * 8; }
inline size_t R4flLine(int width) { return static_cast<size_t>(width) * 16; }
inline size_t V210Line(int width) { return static_cast<size_t>((width + 5) / 6) * 16; }
// Only the 'v210' words holding the pixels of `width` (a last partial
// group's words up to its last pixel's chroma): with the guard page after
// them, a body reading one word more faults.
inline size_t V210WordsLine(int width) {
    const int partial = width % kV210GroupPixels;
    return static_cast<size_t>(width / kV210GroupPixels) * kV210GroupBytes + (partial ? V210WordsFor(partial) * 4 : 0);
}

// Both sides of a translator: their line bytes and the multiple their row
// bytes are rounded down to (kRowMultiple, or 8 for 'b64a', 16 for 'r4fl').
struct FrameLayout {
    std::function<size_t(int)> srcLine;
    std::function<size_t(int)> dstLine;
    int srcMultiple = kRowMultiple;
    int dstMultiple = kRowMultiple;
};

// One call's sizes; the row bytes are what the translator is handed.
struct Geometry {
    int width = 0;
    int height = 0;
    int srcRowBytes = 0;
    int dstRowBytes = 0;
};

inline std::string Describe(const Geometry& g) {
    std::ostringstream text;
    text << g.width << "x" << g.height << " rows " << g.srcRowBytes << "/" << g.dstRowBytes;
    return text.str();
}

// The frame widths that occur, and the widths around a vector body's block.
constexpr int kFrameWidths[] = {720, 1280, 1920, 2048};

inline std::vector<int> DifferentialWidths(int block) {
    std::vector<int> widths;
    for (int k = -7; k <= 7; ++k) {
        if (block + k > 0) widths.push_back(block + k);
    }
    for (int multiple : {2, 3}) {
        for (int k : {-1, 0, 1}) widths.push_back(multiple * block + k);
    }
    widths.insert(widths.end(), std::begin(kFrameWidths), std::end(kFrameWidths));
    return widths;
}

inline int RoundUp(size_t bytes, int multiple) {
    return static_cast<int>((bytes + multiple - 1) / multiple * multiple);
}

// Every width of DifferentialWidths(block), heights 1 to 3, with tight rows
// (the line rounded up to the side's multiple), padded rows, and row bytes
// that are not a multiple of it (the translator rounds them down).
inline std::vector<Geometry> DifferentialGeometries(const FrameLayout& layout, int block) {
    std::vector<Geometry> geometries;
    for (int width : DifferentialWidths(block)) {
        const int srcTight = RoundUp(layout.srcLine(width), layout.srcMultiple);
        const int dstTight = RoundUp(layout.dstLine(width), layout.dstMultiple);
        for (int height = 1; height <= 3; ++height) {
            geometries.push_back({width, height, srcTight, dstTight});
            geometries.push_back({width, height, srcTight + 2 * layout.srcMultiple + 64, dstTight + 96});
            geometries.push_back({width, height, srcTight + layout.srcMultiple - 1, dstTight + layout.dstMultiple - 1});
        }
    }
    return geometries;
}

// A frame as a translator walks it: rows its rounded row bytes apart, the
// last one only as long as its pixels.
inline GuardedFrame FrameFor(int rows, int rowBytes, int multiple, size_t line) {
    return GuardedFrame(rows, static_cast<size_t>(RowAdvance(rowBytes, multiple)), line);
}

using TranslatorBodyCall = std::function<void(const char* src, char* dst, const Geometry& g)>;
using SourceFill = std::function<void(GuardedFrame& src, uint32_t seed)>;

inline void FillRandomBytes(GuardedFrame& src, uint32_t seed) { src.FillRandom(seed); }

// Runs both bodies on one source and compares the two destinations whole.
inline ::testing::AssertionResult SameBytes(const FrameLayout& layout, const Geometry& g, uint32_t seed,
                                            const TranslatorBodyCall& reference, const TranslatorBodyCall& candidate,
                                            const SourceFill& fill = FillRandomBytes) {
    const size_t srcLine = layout.srcLine(g.width), dstLine = layout.dstLine(g.width);
    GuardedFrame src = FrameFor(g.height, g.srcRowBytes, layout.srcMultiple, srcLine);
    GuardedFrame expected = FrameFor(g.height, g.dstRowBytes, layout.dstMultiple, dstLine);
    GuardedFrame actual = FrameFor(g.height, g.dstRowBytes, layout.dstMultiple, dstLine);
    fill(src, seed);
    src.SetReadOnly(true);
    reference(src.base(), expected.base(), g);
    candidate(src.base(), actual.base(), g);
    if (auto outside = expected.CanaryOutside(0, g.height, 0, dstLine); !outside) {
        return ::testing::AssertionFailure() << "reference: " << outside.message();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual.data()[i] != expected.data()[i]) {
            const size_t rowBytes = actual.rowBytes();
            return ::testing::AssertionFailure() << "byte " << i % rowBytes << " of row " << i / rowBytes << ": "
                                                 << int{actual.data()[i]} << ", expected " << int{expected.data()[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs `body` once at every vector level this processor has (so the SSE2
// forms run on AVX2 processors too), and once more with the platform's
// vector-unit query failing.
inline void ForEachVectorLevel(const std::function<void()>& body) {
    for (VectorLevel level : SupportedVectorLevels()) {
        SCOPED_TRACE(VectorLevelName(level));
        ScopedVectorLevel forced(level);
        body();
    }
    SCOPED_TRACE("vector-unit query failing");
    quicktime::ScopedGestaltFailure failing('ppcf');
    body();
}

}  // namespace testsupport
