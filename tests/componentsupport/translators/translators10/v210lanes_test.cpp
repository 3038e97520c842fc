// The 'v210', '2vuy' and 'r4fl' decoders run their one-pixel rule in double
// lanes; at every vector level they must give the bytes of a literal
// one-pixel transcription.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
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
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes, dstMultiple);
        for (int x = 0; x < g.width; ++x) {
            const int even = x & ~1;
            double cb = GetV210Sample(s, 2 * even) - 512.0, cr = GetV210Sample(s, 2 * even + 2) - 512.0;
            if (x % 2 && filter && x + 1 < g.width) {
                cb = 0.5 * cb + 0.5 * (GetV210Sample(s, 2 * x + 2) - 512.0);
                cr = 0.5 * cr + 0.5 * (GetV210Sample(s, 2 * x + 4) - 512.0);
            }
            const double y = GetV210Sample(s, 2 * x + 1) - 64.0;
            const double blue = m[0] * cb + m[1] * y + m[2] * cr;
            const double green = m[3] * cb + m[4] * y + m[5] * cr;
            const double red = m[6] * cb + m[7] * y + m[8] * cr;
            write(d, x, LookUp10Interpolated(table, red), LookUp10Interpolated(table, green),
                  LookUp10Interpolated(table, blue));
        }
    }
}

const FrameLayout kToArgb{V210WordsLine, FourBytePixelLine};

// The ARGB decoder against the model on one geometry.
bool ArgbFollowsTheRule(const Geometry& g, uint32_t seed, const ColorMatrix& m, const LookUpTable& table, bool filter,
                        const SourceFill& fill) {
    const auto model = [&](const char* s, char* d, const Geometry& geometry) {
        DecodeModel(s, d, geometry, kRowMultiple, m, table, filter,
                    [](uint8_t* row, int x, double r, double gr, double b) {
                        const auto eight = [](double v) {
                            return static_cast<uint8_t>(ClampTruncate(v + 2.0, 1023) >> 2);
                        };
                        PutARGB(row, x, {255, eight(r), eight(gr), eight(b)});
                    });
    };
    const auto body = [&](const char* s, char* d, const Geometry& geometry) {
        Translatev210ToARGB(s, d, geometry.width, geometry.height, geometry.srcRowBytes, geometry.dstRowBytes, m,
                            table, filter, 1);
    };
    return SameBytes(kToArgb, g, seed, model, body, fill);
}

// Both decoders against the model at every level, on sources holding only
// the words of each width's pixels (so a body reading one word more, or a
// neighbour's chroma from past the row, fails).
void ExpectDecodersFollowTheRule(const ColorMatrix& m, const LookUpTable& table, bool filter, int block,
                                 const SourceFill& fill) {
    const FrameLayout toB64a{V210WordsLine, B64ALine, kRowMultiple, kB64aRowMultiple};
    ForEachVectorLevel([&] {
        uint32_t seed = 1;
        for (const Geometry& g : DifferentialGeometries(kToArgb, block)) {
            ASSERT_TRUE(ArgbFollowsTheRule(g, seed++, m, table, filter, fill)) << Describe(g);
        }
        for (const Geometry& g : DifferentialGeometries(toB64a, block)) {
            const auto model = [&](const char* s, char* d, const Geometry& geometry) {
                DecodeModel(s, d, geometry, kB64aRowMultiple, m, table, filter,
                            [](uint8_t* row, int x, double r, double gr, double b) {
                                const auto wide = [](double v) { return static_cast<uint16_t>(Round16(v)); };
                                PutB64A(row, x, {65535, wide(r), wide(gr), wide(b)});
                            });
            };
            const auto body = [&](const char* s, char* d, const Geometry& geometry) {
                Translatev210ToB64A(s, d, geometry.width, geometry.height, geometry.srcRowBytes, geometry.dstRowBytes,
                                    m, table, filter, 1);
            };
            ASSERT_TRUE(SameBytes(toB64a, g, seed++, model, body, fill)) << Describe(g);
        }
    });
}

// The tables with the filter settings they run with.
std::vector<std::pair<LookUpTable, bool>> LookUpCases() {
    LookUpTable gamma, broken;
    MakePowerLUT10_1023(gamma, 0x0001CCCC, 0x00023333);
    broken = gamma;
    broken[0] = -std::numeric_limits<double>::infinity();
    broken[300] = std::numeric_limits<double>::quiet_NaN();
    broken[1024] = std::numeric_limits<double>::infinity();
    return {{Linear(), true}, {gamma, false}, {gamma, true}, {broken, true}};
}

TEST(V210Lanes, DecodersGiveTheOnePixelRuleAtEveryLevel) {
    for (const auto& [table, filter] : LookUpCases()) {
        SCOPED_TRACE(filter ? "filtered" : "unfiltered");
        // Widths around the chunk of 96 pixels and every width modulo a
        // group pair.
        ExpectDecodersFollowTheRule(Decode601(), table, filter, 48, FillRandomBytes);
    }
}

// What the decoder works out from a table and keeps for the next frame must
// follow the table when it changes between frames, even in place.
TEST(V210Lanes, DecoderFollowsATableChangedBetweenFrames) {
    LookUpTable original;
    MakePowerLUT10_1023(original, 0x0001CCCC, 0x00023333);
    LookUpTable table = original;
    ForEachVectorLevel([&] {
        const Geometry g = DifferentialGeometries(kToArgb, 48).back();
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            table = original;
            // Half the entries moved, then one entry by a step.
            if (frame == 1) {
                for (int i = 256; i < 768; ++i) table[i] += 40;
            } else if (frame == 3) {
                table[600] += 1;
            }
            ASSERT_TRUE(ArgbFollowsTheRule(g, 1, Decode601(), table, true, FillRandomBytes)) << Describe(g);
        }
    });
}

// Samples at and next to their offsets, so the matrix gives +0, −0 and
// values just either side of them.
void FillNearOffsets(GuardedFrame& src, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t y = 0; y < src.rows(); ++y) {
        for (size_t n = 0; n < src.lineBytes() / 4 * 3; ++n) {
            PutV210Sample(src.row(y), n, static_cast<uint16_t>((n % 2 ? 64 : 512) + random() % 3 - 1));
        }
    }
}

// The lanes find the look-up's fraction by rounding in place, which can
// give a zero of the other sign than the one-pixel rule's; the codes must
// not change for it, whatever the table holds at its first entries.
TEST(V210Lanes, DecodersAroundZeroGiveTheOnePixelRule) {
    // Rows whose terms are all negative, all positive, and mixed.
    const ColorMatrix m = {-0.5, -1.0, -0.25, 0.75, 1.0, 0.5, 0.25, -1.0, 0.0};
    LookUpTable negativeZero = Linear(), infinite = Linear(), undefined = Linear();
    negativeZero[0] = -0.0;
    infinite[0] = -0.0;
    infinite[1] = -std::numeric_limits<double>::infinity();
    undefined[1] = std::numeric_limits<double>::quiet_NaN();
    for (const LookUpTable& table : {negativeZero, infinite, undefined}) {
        for (bool filter : {false, true}) ExpectDecodersFollowTheRule(m, table, filter, 12, FillNearOffsets);
    }
}

// The 10-bit RGB decoding of one pixel: matrix, levels, table, rounding.
uint32_t TenBitModel(const ColorMatrix& m, const LookUpTable& table, double cb, double y, double cr, int black,
                     int white, double sourceRange) {
    const double bgr[3] = {m[0] * cb + m[1] * y + m[2] * cr, m[3] * cb + m[4] * y + m[5] * cr,
                           m[6] * cb + m[7] * y + m[8] * cr};
    uint16_t out[3];
    for (int c = 0; c < 3; ++c) {
        const double v = LookUp10Interpolated(table, bgr[c] * (white - black) / sourceRange + black) + 0.5;
        out[c] = static_cast<uint16_t>(ClampTruncate(v, 1023));
    }
    return RGB10Word({out[2], out[1], out[0]});
}

TEST(V210Lanes, TwoVuyAndR4flToRGB10GiveTheOnePixelRuleAtEveryLevel) {
    const ColorMatrix m = Decode601();
    const FrameLayout from2vuy{TwoVuyLine, FourBytePixelLine};
    const FrameLayout fromR4fl{R4flLine, FourBytePixelLine, kR4flRowMultiple, kRowMultiple};
    for (const auto& entry : LookUpCases()) {
        // Named references, not bindings: Clang 14 lets no lambda capture a binding.
        const LookUpTable& table = entry.first;
        const bool filter = entry.second;
        ForEachVectorLevel([&] {
            uint32_t seed = 1;
            for (const Geometry& g : DifferentialGeometries(from2vuy, 48)) {
                const auto model = [&](const char* src, char* dst, const Geometry& geometry) {
                    for (int row = 0; row < geometry.height; ++row) {
                        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(geometry.srcRowBytes);
                        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(geometry.dstRowBytes);
                        const int pairs = geometry.width / 2;
                        for (int p = 0; p < pairs; ++p) {
                            const double cb = s[4 * p] - 128, cr = s[4 * p + 2] - 128;
                            const bool mix = filter && p + 1 < pairs;
                            const double cb1 = mix ? 0.5 * cb + 0.5 * (s[4 * p + 4] - 128) : cb;
                            const double cr1 = mix ? 0.5 * cr + 0.5 * (s[4 * p + 6] - 128) : cr;
                            store_le32(d + 8 * p, TenBitModel(m, table, cb, s[4 * p + 1] - 16, cr, 64, 940, 255));
                            store_le32(d + 8 * p + 4, TenBitModel(m, table, cb1, s[4 * p + 3] - 16, cr1, 64, 940, 255));
                        }
                    }
                };
                const auto body = [&](const char* s, char* d, const Geometry& geometry) {
                    Translate2vuyToRGB10(s, d, geometry.width, geometry.height, geometry.srcRowBytes,
                                         geometry.dstRowBytes, m, table, 64, 940, filter, 1, 0);
                };
                ASSERT_TRUE(SameBytes(from2vuy, g, seed++, model, body)) << Describe(g);
            }
            for (const Geometry& g : DifferentialGeometries(fromR4fl, 48)) {
                const auto model = [&](const char* src, char* dst, const Geometry& geometry) {
                    for (int row = 0; row < geometry.height; ++row) {
                        const auto* s = reinterpret_cast<const uint8_t*>(src) +
                                        row * RowAdvance(geometry.srcRowBytes, kR4flRowMultiple);
                        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(geometry.dstRowBytes);
                        for (int x = 0; x < geometry.width; ++x) {
                            const auto sample = [&](int k) {
                                const float v = GetBigFloat(s + 16 * x + 4 * k);
                                return std::isnan(v) ? 0.0 : static_cast<double>(v);
                            };
                            store_be32(d + 4 * x, TenBitModel(m, table, sample(2) * 1023 - 512, sample(1) * 1023 - 64,
                                                              sample(3) * 1023 - 512, 0, 1023, 1023));
                        }
                    }
                };
                const auto body = [&](const char* s, char* d, const Geometry& geometry) {
                    TranslateR4flToRGB10_CPU(s, d, geometry.width, geometry.height, geometry.srcRowBytes,
                                             geometry.dstRowBytes, m, table, 0, 1023, 1);
                };
                ASSERT_TRUE(SameBytes(fromR4fl, g, seed++, model, body)) << Describe(g);
            }
        });
    }
}

}  // namespace
