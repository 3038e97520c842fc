// 'v210' → ARGB runs the matrix in single precision and reads each byte
// from cells of the table (tenbitbytecells.h), sending values near a
// rounding edge to the double rule. The cells must give the rule's byte
// for every x within their error of a position they do not send on, for
// any finite table; the decoder must give the rule's bytes for the inputs
// nearest the edges, at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "componentsupport/translators/tenbitbytecells.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translators10bit.h"
#include "standardtables.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

int RuleByte(const LookUpTable& table, double x) { return ClampTruncate(LookUp10Interpolated(table, x) + 2.0, 1023) >> 2; }

LookUpTable Gamma() {
    LookUpTable table;
    MakePowerLUT10_1023(table, 0x0001CCCC, 0x00023333);
    return table;
}

// Random entries: rising steeply, and anywhere (several edges a cell).
LookUpTable RandomTable(bool rising, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(0.0, 6.0), any(-50.0, 1100.0);
    LookUpTable table;
    double v = -10;
    for (int i = 0; i <= 1024; ++i) table[i] = rising ? (v += step(random)) : any(random);
    return table;
}

// Flat stretches lying on edges and just off them.
LookUpTable FlatTable() {
    LookUpTable table = Gamma();
    for (int i = 100; i < 110; ++i) table[i] = 202.0;
    for (int i = 500; i < 505; ++i) table[i] = 598.0 + 1e-12;
    table[0] = 2.0;
    return table;
}

TEST(TenBitByteCells, EveryPositionNotSentOnGivesTheRuleAcrossItsError) {
    constexpr double kError = 7e-4;
    constexpr int kUnit = 1 << TenBitByteCells::kFractionBits;
    for (const LookUpTable& table : {Gamma(), Linear(), RandomTable(true, 5), RandomTable(false, 6), FlatTable()}) {
        const auto cells = TenBitByteCells::Make(&table[0], kError);
        ASSERT_TRUE(cells);
        int checked = 0;
        for (int c = 0; c < TenBitByteCells::kCells; ++c) {
            const int32_t word = cells->words()[c];
            if (word < 0) continue;  // the whole cell goes to the rule
            const int centre = TenBitByteCells::Centre(word);
            for (int f = 0; f < kUnit; ++f) {
                const bool inZone = std::abs(f - centre) <= cells->window();
                const bool nearZone = std::abs(f - centre) <= cells->window() + 16;
                if (inZone || (!nearZone && f % 256 != 0)) continue;
                const int byte = f > centre ? TenBitByteCells::Above(word) : TenBitByteCells::Below(word);
                const double q = static_cast<double>(c) * kUnit + f;
                for (double x : {q / kUnit - 2 - kError, (q + 0.5) / kUnit - 2, (q + 1) / kUnit - 2 + kError}) {
                    ASSERT_EQ(RuleByte(table, x), byte) << "cell " << c << " fraction " << f << " x " << x;
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);  // the random table leaves few cells unsent
    }
}

// Each key's byte holds for every x within the error of its positions: the
// look-up is linear but for bends at whole x, which only a key's ends (and
// the error beyond them) can meet, so its byte at those four points is its
// byte throughout.
TEST(TenBitByteCells, EveryKeyNotSentOnGivesTheRuleAcrossItsError) {
    constexpr double kError = 7e-4;
    constexpr double kUnit = 1 << TenBitByteCells::kFractionBits;
    constexpr int kKeyPositions = 1 << TenBitByteCells::kKeyShift;
    for (const LookUpTable& table : {Gamma(), Linear(), RandomTable(true, 5), RandomTable(false, 6), FlatTable()}) {
        auto cells = TenBitByteCells::Make(&table[0], kError);
        ASSERT_TRUE(cells);
        EXPECT_EQ(cells->bytes(), nullptr);
        cells->MakeBytes();
        int doubtful = 0;
        for (int key = 0; key < TenBitByteCells::kKeys; ++key) {
            const int byte = cells->bytes()[key];
            if (byte == TenBitByteCells::kDoubtful) {
                ++doubtful;
                continue;
            }
            const double from = key * kKeyPositions / kUnit - 2, to = (key + 1) * kKeyPositions / kUnit - 2;
            for (double x : {from - kError, from, to, to + kError}) {
                ASSERT_EQ(RuleByte(table, x), byte) << "key " << key << " x " << x;
            }
        }
        EXPECT_LT(doubtful, table == Gamma() ? TenBitByteCells::kKeys / 400 : TenBitByteCells::kKeys);
    }
}

TEST(TenBitByteCells, TablesWithValuesNotFiniteHaveNone) {
    LookUpTable table = Gamma();
    table[300] = std::nan("");
    EXPECT_FALSE(TenBitByteCells::Make(&table[0], 1e-3));
    table[300] = INFINITY;
    EXPECT_FALSE(TenBitByteCells::Make(&table[0], 1e-3));
}

// An input as the decoder meets it: Y' − 64 and the chroma sums less 1024.
struct V210Input {
    int luma, cbSum, crSum;
};

constexpr int kLumaLow = -64, kLumaHigh = 959, kSumLow = -1024, kSumHigh = 1022;

// The x where the rule's byte changes, to within 1e-9.
std::vector<double> ByteEdges(const LookUpTable& table) {
    std::vector<double> edges;
    constexpr double kStep = 1.0 / 256;
    for (double x = -2.5; x < 1025; x += kStep) {
        if (RuleByte(table, x) == RuleByte(table, x + kStep)) continue;
        double low = x, high = x + kStep;
        while (high - low > 1e-9) {
            const double mid = 0.5 * (low + high);
            (RuleByte(table, mid) == RuleByte(table, low) ? low : high) = mid;
        }
        edges.push_back(low);
    }
    return edges;
}

bool NearAnEdge(const LookUpTable& table, double x, double window) {
    return RuleByte(table, x - window) != RuleByte(table, x + window);
}

// The inputs whose component (row r of the matrix) lies within `window` of
// an edge, for the given chroma sums: each value is linear in Y' with a
// slope (m[r + 1], above 1) far wider than the window, so for each edge
// only the Y' nearest it can be within the window.
void AddLumasNearEdges(const ColorMatrix& m, int r, int cbSum, int crSum, const LookUpTable& table,
                       const std::vector<double>& edges, double window, std::vector<V210Input>& inputs) {
    const double cb = 0.5 * cbSum, cr = 0.5 * crSum;
    const double rest = m[r] * cb + m[r + 2] * cr;
    for (double edge : edges) {
        const double luma = std::round((edge - rest) / m[r + 1]);
        if (luma < kLumaLow || luma > kLumaHigh || std::abs(rest + m[r + 1] * luma - edge) > 2 * window) continue;
        if (NearAnEdge(table, m[r] * cb + m[r + 1] * luma + m[r + 2] * cr, window)) {
            inputs.push_back({static_cast<int>(luma), cbSum, crSum});
        }
    }
}

// Every input whose red or blue lies within `window` of an edge (these take
// Y' and one chroma sum), and those whose green does for every 127th Cr sum.
std::vector<V210Input> InputsNearByteEdges(const ColorMatrix& m, const LookUpTable& table,
                                           const std::vector<double>& edges, double window) {
    std::vector<V210Input> inputs;
    for (int sum = kSumLow; sum <= kSumHigh; ++sum) {
        const int other = (sum * 37) % 1000;
        AddLumasNearEdges(m, 6, other, sum, table, edges, window, inputs);
        AddLumasNearEdges(m, 0, sum, other, table, edges, window, inputs);
    }
    for (int crSum = kSumLow; crSum <= kSumHigh; crSum += 127) {
        for (int cbSum = kSumLow; cbSum <= kSumHigh; ++cbSum) {
            AddLumasNearEdges(m, 3, cbSum, crSum, table, edges, window, inputs);
        }
    }
    return inputs;
}

// Each input as the odd pixel of an even pair whose chroma is half its sums
// (rounded down), the next pair's the rest; rows end in filler pairs.
constexpr int kV210InputsPerRow = 120;
constexpr int kV210Width = 4 * kV210InputsPerRow + 12;

void PutV210Inputs(GuardedFrame& src, const std::vector<V210Input>& inputs) {
    for (size_t n = 0; n < inputs.size(); ++n) {
        uint8_t* row = src.row(n / kV210InputsPerRow);
        const size_t sample = 8 * (n % kV210InputsPerRow);
        const V210Input& in = inputs[n];
        const int cb = in.cbSum + 1024, cr = in.crSum + 1024;
        const int samples[8] = {cb / 2, 512, cr / 2, in.luma + 64, cb - cb / 2, 512, cr - cr / 2, 512};
        for (int k = 0; k < 8; ++k) PutV210Sample(row, sample + k, static_cast<uint16_t>(samples[k]));
    }
}

// The rule, one pixel at a time.
void V210ArgbRule(const GuardedFrame& src, GuardedFrame& dst, int width, const ColorMatrix& m, const LookUpTable& table,
                  bool filter) {
    for (size_t row = 0; row < src.rows(); ++row) {
        const uint8_t* s = src.row(row);
        for (int x = 0; x < width; ++x) {
            const int even = x & ~1;
            double cb = GetV210Sample(s, 2 * even) - 512.0, cr = GetV210Sample(s, 2 * even + 2) - 512.0;
            if (x % 2 && filter && x + 1 < width) {
                cb = 0.5 * cb + 0.5 * (GetV210Sample(s, 2 * x + 2) - 512.0);
                cr = 0.5 * cr + 0.5 * (GetV210Sample(s, 2 * x + 4) - 512.0);
            }
            const double y = GetV210Sample(s, 2 * x + 1) - 64.0;
            const auto byte = [&](int r) {
                return static_cast<uint8_t>(RuleByte(table, m[r] * cb + m[r + 1] * y + m[r + 2] * cr));
            };
            PutARGB(dst.row(row), x, {255, byte(6), byte(3), byte(0)});
        }
    }
}

// Within 1e-3 of an edge: above the bound (at most 8e-4, Rec. 709's blue).
TEST(V210DecodeInSingles, InputsNearestTheByteEdgesDecodeAsTheRule) {
    ColorMatrix rec709;
    MakeRec709DecodeColorMatrix(rec709);
    const LookUpTable gamma = Gamma();
    const std::vector<double> edges = ByteEdges(gamma);
    // A graded matrix too: each row its own luma term and both chroma
    // terms, which the decoders take by their longer rows.
    const ColorMatrix graded = {2.0, 1.1, 0.05, -0.4, 1.16, -0.8, 0.03, 1.2, 1.6};
    for (const ColorMatrix& m : {Decode601(), rec709, graded}) {
        const std::vector<V210Input> inputs = InputsNearByteEdges(m, gamma, edges, 1e-3);
        ASSERT_GT(inputs.size(), 1000u);
        const int rows = static_cast<int>((inputs.size() + kV210InputsPerRow - 1) / kV210InputsPerRow);
        const int srcRowBytes = static_cast<int>(V210Line(kV210Width)), dstRowBytes = 4 * kV210Width;
        GuardedFrame src = FrameFor(rows, srcRowBytes, kRowMultiple, V210Line(kV210Width));
        PutV210Inputs(src, inputs);
        src.SetReadOnly(true);
        for (bool filter : {false, true}) {
            GuardedFrame expected = FrameFor(rows, dstRowBytes, kRowMultiple, FourBytePixelLine(kV210Width));
            V210ArgbRule(src, expected, kV210Width, m, gamma, filter);
            for (VectorLevel level : SupportedVectorLevels()) {
                const ScopedVectorLevel forced(level);
                GuardedFrame decoded = FrameFor(rows, dstRowBytes, kRowMultiple, FourBytePixelLine(kV210Width));
                Translatev210ToARGB(src.base(), decoded.base(), kV210Width, rows, srcRowBytes, dstRowBytes, m, gamma,
                                    filter, 1);
                EXPECT_TRUE(decoded.Bytes() == expected.Bytes()) << VectorLevelName(level) << (filter ? ", filter" : "");
            }
        }
    }
}

}  // namespace
