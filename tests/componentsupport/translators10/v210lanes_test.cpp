// The 'v210' decoders run their one-pixel rule in double lanes; at every
// vector level they must give the bytes of a literal one-pixel transcription.
#include <gtest/gtest.h>

#include <limits>

#include "componentsupport/translatorlookup.h"
#include "componentsupport/translators10bit.h"
#include "standardtables.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

// The decoding rule, one pixel at a time: offsets removed, an odd pixel's
// chroma the mean with its right neighbour's under the filter (its left
// neighbour's alone at the row's end), the matrix, the table, the rounding.
template <class Write>
void DecodeModel(const char* src, char* dst, const Geometry& g, int dstMultiple, const ColorMatrix& m,
                 const LookUpTable& table, bool filter, Write write) {
    // Source rows step by srcRowBytes alone, while destination rows also take the layout's row
    // multiple the caller passes: kRowMultiple for ARGB, kB64aRowMultiple for b64a.
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes, dstMultiple);
        for (int x = 0; x < g.width; ++x) {
            // Both pixels of a pair read the pair's chroma: for x = 5, even = 4, so Cb is sample
            // 8, Cr sample 10 and Y' sample 11.
            const int even = x & ~1;
            double cb = GetV210Sample(s, 2 * even) - 512.0, cr = GetV210Sample(s, 2 * even + 2) - 512.0;
            // Only an odd pixel with a right neighbour is averaged, with the next pair's Cb and Cr
            // at samples 2x + 2 and 2x + 4 (12 and 14 for x = 5). A final odd pixel keeps its own
            // pair's chroma.
            if (x % 2 && filter && x + 1 < g.width) {
                cb = 0.5 * cb + 0.5 * (GetV210Sample(s, 2 * x + 2) - 512.0);
                cr = 0.5 * cr + 0.5 * (GetV210Sample(s, 2 * x + 4) - 512.0);
            }
            // Luma loses 64 and chroma 512, so all three enter the matrix centred.
            const double y = GetV210Sample(s, 2 * x + 1) - 64.0;
            // The matrix rows run blue, green, red, but the write callback receives them red,
            // green, blue.
            const double blue = m[0] * cb + m[1] * y + m[2] * cr;
            const double green = m[3] * cb + m[4] * y + m[5] * cr;
            const double red = m[6] * cb + m[7] * y + m[8] * cr;
            write(d, x, LookUp10Interpolated(table, red), LookUp10Interpolated(table, green),
                  LookUp10Interpolated(table, blue));
        }
    }
}

// The tables with the filter settings they run with.
std::vector<std::pair<LookUpTable, bool>> Cases() {
    // broken starts as a copy of gamma and takes -inf, NaN and +inf at its first entry, entry 300
    // and entry 1024, so look-ups meet them both whole and interpolated.
    LookUpTable gamma, broken;
    MakePowerLUT10_1023(gamma, 0x0001CCCC, 0x00023333);
    broken = gamma;
    broken[0] = -std::numeric_limits<double>::infinity();
    broken[300] = std::numeric_limits<double>::quiet_NaN();
    broken[1024] = std::numeric_limits<double>::infinity();
    // The linear and broken tables run only with the filter; the gamma table runs both with and
    // without it.
    return {{Linear(), true}, {gamma, false}, {gamma, true}, {broken, true}};
}

TEST(V210Lanes, DecodersGiveTheOnePixelRuleAtEveryLevel) {
    const ColorMatrix m = Decode601();
    const FrameLayout toArgb{V210Line, FourBytePixelLine};
    const FrameLayout toB64a{V210Line, B64ALine, kRowMultiple, kB64aRowMultiple};
    for (const auto& [table, filter] : Cases()) {
        ForEachVectorLevel([&] {
            // The seed restarts at 1 at each level and rises through both layouts' geometries, so
            // every level decodes the same sources.
            uint32_t seed = 1;
            for (const Geometry& g : DifferentialGeometries(toArgb, 48)) {
                const auto model = [&](const char* s, char* d, const Geometry& geometry) {
                    DecodeModel(s, d, geometry, kRowMultiple, m, table, filter,
                                [](uint8_t* row, int x, double r, double gr, double b) {
                                    const auto eight = [](double v) {
                                        // Adding 2 before the shift by 2 makes dropping the low
                                        // bits round to the nearest 8-bit value: 513.7 + 2 =
                                        // 515.7, kept as 515, gives 128.
                                        return static_cast<uint8_t>(ClampTruncate(v + 2.0, 1023) >> 2);
                                    };
                                    // Alpha is always opaque, 255 here and 65535 in the b64a
                                    // model.
                                    PutARGB(row, x, {255, eight(r), eight(gr), eight(b)});
                                });
                };
                const auto body = [&](const char* s, char* d, const Geometry& geometry) {
                    Translatev210ToARGB(s, d, geometry.width, geometry.height, geometry.srcRowBytes,
                                        geometry.dstRowBytes, m, table, filter, 1);
                };
                // The first differing geometry stops this level and is named through Describe.
                ASSERT_TRUE(SameBytes(toArgb, g, seed++, model, body)) << Describe(g);
            }
            for (const Geometry& g : DifferentialGeometries(toB64a, 48)) {
                const auto model = [&](const char* s, char* d, const Geometry& geometry) {
                    DecodeModel(s, d, geometry, kB64aRowMultiple, m, table, filter,
                                [](uint8_t* row, int x, double r, double gr, double b) {
                                    // A 16-bit channel takes the rounded table value itself, with
                                    // no shift.
                                    const auto wide = [](double v) { return static_cast<uint16_t>(Round16(v)); };
                                    PutB64A(row, x, {65535, wide(r), wide(gr), wide(b)});
                                });
                };
                const auto body = [&](const char* s, char* d, const Geometry& geometry) {
                    Translatev210ToB64A(s, d, geometry.width, geometry.height, geometry.srcRowBytes,
                                        geometry.dstRowBytes, m, table, filter, 1);
                };
                ASSERT_TRUE(SameBytes(toB64a, g, seed++, model, body)) << Describe(g);
            }
        });
    }
}

}  // namespace
