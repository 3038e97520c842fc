/*
 * Tests the 8-bit translators in two ways. Differential runs hold each vector body to its scalar
 * body, or to a model of its own rule, byte for byte over many geometries at every vector level.
 * Stated-value tests fix results for the alpha key, v210, r408, r4fl, the copy, gamma and the
 * quick scaler. GuardedFrame supplies canary bytes and read-only or guard-page limits, so a test
 * also catches writes outside the converted bytes and reads past the source line. The public
 * translators take a permission flag of 0 or 1, and LastTranslatorBody confirms which body
 * actually ran.
 */
#include "componentsupport/translators/translators8bit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "componentsupport/translators/translatorconvention.h"
#include "referencemodels.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

// ---- differential runs of the bodies that must agree byte for byte ----

using PlainBody = int (*)(const char*, char*, int, int, int, int);
using FilteredBody = int (*)(const char*, char*, int, int, int, int, unsigned char);

// Adapts a raw body to the harness call shape. The body's return value is dropped.
TranslatorBodyCall Call(PlainBody body) {
    return [body](const char* s, char* d, const Geometry& g) {
        body(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes);
    };
}
// The bool reaches the body as unsigned char 0 or 1.
TranslatorBodyCall Call(FilteredBody body, bool filter) {
    return [body, filter](const char* s, char* d, const Geometry& g) {
        body(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, filter);
    };
}

// An ASSERT failure returns only from the lambda, so it ends that vector level's geometry loop
// while the other levels still run.
void ExpectSameOnEveryGeometry(const FrameLayout& layout, int block, const TranslatorBodyCall& reference,
                               const TranslatorBodyCall& candidate, const SourceFill& fill = FillRandomBytes) {
    ForEachVectorLevel([&] {
        // The seed restarts at 1 for each level, so every level converts the same sequence of
        // sources.
        uint32_t seed = 1;
        for (const Geometry& g : DifferentialGeometries(layout, block)) {
            ASSERT_TRUE(SameBytes(layout, g, seed++, reference, candidate, fill)) << Describe(g);
        }
    });
}

// 'r4fl' sources: mostly values in and around the sample range, with exact
// halves, NaN and the infinities among them.
void FillR4fl(GuardedFrame& src, uint32_t seed) {
    // Picks 0–9 of the 16 choose one of the ten special values, and the rest draw from the range
    // -0.3 to 1.3. About 10 of 16 floats are therefore specials.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> around(-0.3f, 1.3f);
    constexpr float specials[] = {0.5f,
                                  -0.0f,
                                  1.0f,
                                  16.0f / 255,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  1e30f,
                                  -1e30f,
                                  127.5f / 255};
    for (size_t y = 0; y < src.rows(); ++y) {
        // Writes whole 4-byte floats only. Any line tail shorter than 4 bytes keeps what the frame
        // held.
        for (size_t at = 0; at + 4 <= src.lineBytes(); at += 4) {
            const uint32_t pick = random() % 16;
            PutBigFloat(src.row(y) + at, pick < std::size(specials) ? specials[pick] : around(random));
        }
    }
}

// The bytes up to the last 'v210' word that holds a converted pixel.
size_t V210WordsInWidth(int width) {
    // Counts 16 bytes per full group of six pixels, then enough whole words for the tail's pixel
    // pairs; an odd last pixel adds nothing. For example, 1280 leaves 2 pixels, or 4 samples, so 2
    // words: 213 × 16 + 8 = 3416 bytes. 1283 leaves 5 pixels, of which 2 pairs make 8 samples in 3
    // words: 3408 + 12 = 3420.
    const int tailSamples = width % 6 / 2 * 4;
    return static_cast<size_t>(width / 6) * 16 + static_cast<size_t>((tailSamples + 2) / 3) * 4;
}

}  // namespace

// The 'v210' pair's scalar and vector bodies share their SSE2 steps, so
// each is held to the literal one-sample rule rather than to the other.
void ModelV210To2vuy(const char* src, char* dst, const Geometry& g) {
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* s = models::SourceRow(src, g, y);
        uint8_t* d = models::DestinationRow(dst, g, y);
        // A width/2 pairs carry 4 samples each. Sample n sits in word n/3 at bit 10 × (n % 3) and
        // keeps its top 8 bits. For example, n = 4 is bits 10–19 of word 1.
        for (int n = 0; n < g.width / 2 * 4; ++n) {
            d[n] = static_cast<uint8_t>((load_le32(s + n / 3 * 4) >> (n % 3 * 10) & 0x3FF) >> 2);
        }
    }
}

void Model2vuyToV210(const char* src, char* dst, const Geometry& g) {
    // Each group of six pixels fills 4 words of three samples. For width 7 there are 12 converted
    // samples and 8 words with 24 slots, so slots 12–23 get black.
    const int samples = g.width / 2 * 4, words = (g.width + 5) / 6 * 4;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* s = models::SourceRow(src, g, y);
        uint8_t* d = models::DestinationRow(dst, g, y);
        for (int w = 0; w < words; ++w) {
            uint32_t word = 0;
            for (int k = 0; k < 3; ++k) {
                const int n = 3 * w + k;
                // Slots past the converted samples take black: 64 at odd (luma) positions and 512
                // at even (chroma) positions. Bits 30–31 of each word stay zero.
                word |= (n < samples ? uint32_t{s[n]} << 2 : n % 2 ? 64u : 512u) << (10 * k);
            }
            store_le32(d + 4 * w, word);
        }
    }
}

TEST(Translators8Model, V210PairFollowsTheSampleRule) {
    for (const PlainBody body : {Translatev210To2vuy_CPU, Translatev210To2vuy_Altivec}) {
        ExpectSameOnEveryGeometry({V210WordsLine, TwoVuyLine}, 24, ModelV210To2vuy, Call(body));
    }
    for (const PlainBody body : {Translate2vuyTov210_CPU, Translate2vuyTov210_Altivec}) {
        ExpectSameOnEveryGeometry({TwoVuyLine, V210Line}, 24, Model2vuyToV210, Call(body));
    }
}

TEST(Translators8Differential, TwoVuyToR408) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filter" : "no filter");
        ExpectSameOnEveryGeometry({TwoVuyLine, FourBytePixelLine}, 8, Call(Translate2vuyToR408_CPU, filter),
                                  Call(Translate2vuyToR408_Altivec, filter));
    }
}

TEST(Translators8Differential, R408To2vuy) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filter" : "no filter");
        ExpectSameOnEveryGeometry({FourBytePixelLine, TwoVuyLine}, 16, Call(TranslateR408To2vuy_CPU, filter),
                                  Call(TranslateR408To2vuy_Altivec, filter));
    }
}

TEST(Translators8Differential, TwoVuyToR4fl) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filter" : "no filter");
        ExpectSameOnEveryGeometry({TwoVuyLine, R4flLine, kRowMultiple, kR4flRowMultiple}, 8,
                                  Call(Translate2vuyToR4fl_CPU, filter), Call(Translate2vuyToR4fl_Altivec, filter));
    }
}

TEST(Translators8Differential, AlphaToRGB) {
    ExpectSameOnEveryGeometry({FourBytePixelLine, FourBytePixelLine}, 8, Call(TranslateAlphaToRGB_CPU),
                              Call(TranslateAlphaToRGB_Altivec));
}

// The two formula bodies follow their own rules, checked against models of
// those rules.
TEST(Translators8Differential, R4flTo2vuyVectorRule) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filter" : "no filter");
        // The model is called with the same filter as the body under test.
        const TranslatorBodyCall model = [filter](const char* s, char* d, const Geometry& g) {
            models::ModelR4flTo2vuyVector(s, d, g, filter);
        };
        // FillR4fl is used so the vector rule also meets NaN, the infinities, exact halves and
        // values outside 0–1.
        ExpectSameOnEveryGeometry({R4flLine, TwoVuyLine, kR4flRowMultiple, kRowMultiple}, 8, model,
                                  Call(TranslateR4flTo2vuy_Altivec, filter), FillR4fl);
    }
}

TEST(Translators8Differential, AlphaTo2vuyVectorRule) {
    const TranslatorBodyCall model = [](const char* s, char* d, const Geometry& g) {
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* row = models::SourceRow(s, g, y);
            // ARGB pixels are 4 bytes with alpha first, so the pair's two alphas are at bytes 8j
            // and 8j + 4. Chroma is always 128.
            for (int j = 0; j < g.width / 2; ++j) {
                Put2vuyPair(models::DestinationRow(d, g, y), j,
                            {128, models::AlphaLumaRule(row[8 * j]), 128, models::AlphaLumaRule(row[8 * j + 4])});
            }
        }
    };
    ExpectSameOnEveryGeometry({FourBytePixelLine, TwoVuyLine}, 16, model, Call(TranslateAlphaTo2vuy_Altivec));
}

// ---- the alpha key, every alpha on both bodies ----

TEST(TranslateAlphaTo2vuy, EveryAlphaOnBothBodies) {
    // One row of 1024 bytes holds 256 ARGB pixels, one for each alpha value.
    GuardedFrame src(1, 1024, 1024, 0);
    for (int a = 0; a < 256; ++a) PutARGB(src.row(0), a, {static_cast<uint8_t>(a), 1, 2, 3});
    // The source is read-only, so a body writing into it faults.
    src.SetReadOnly(true);
    std::set<int> higher;
    for (int a = 0; a < 256; ++a) {
        // The two rules, independently of the bodies.
        const bool listed = a == 25 || a == 32 || a == 39 || a == 117 || a == 124 || a == 202 || a == 209;
        const int scalarRule = static_cast<int>(a * 0.8588235294117647 + 16.5);
        ASSERT_EQ(models::AlphaLumaRule(static_cast<uint8_t>(a)) - scalarRule, listed ? 1 : 0) << "alpha " << a;
    }
    for (unsigned char permission : {0, 1}) {
        // 512 bytes of 2vuy hold the 256 converted pixels as 128 pairs.
        GuardedFrame dst(1, 512, 512, 0);
        TranslateAlphaTo2vuy(src.base(), dst.base(), 256, 1, 1024, 512, permission);
        ASSERT_EQ(LastTranslatorBody(), permission ? TranslatorBody::kVector : TranslatorBody::kScalar);
        for (int a = 0; a < 256; ++a) {
            const Pair8 pair = Get2vuyPair(dst.row(0), a / 2);
            EXPECT_EQ(a % 2 ? pair.cr : pair.cb, 128);
            const int luma = a % 2 ? pair.y1 : pair.y0;
            const int scalarRule = static_cast<int>(a * 0.8588235294117647 + 16.5);
            EXPECT_EQ(luma, permission ? models::AlphaLumaRule(static_cast<uint8_t>(a)) : scalarRule) << a;
            // Collected across both permissions; only the vector run can add to it. The final
            // check also proves the vector body applied its rule at every listed alpha.
            if (luma != scalarRule) higher.insert(a);
        }
    }
    EXPECT_EQ(higher, (std::set<int>{25, 32, 39, 117, 124, 202, 209}));
}

TEST(TranslateAlphaTo2vuy, StatedValues) {
    struct Case {
        uint8_t alpha, scalar, vector;
    };
    // Alpha 255 gives 219 + 16.5 = 235.5, which truncates to 235; alpha 0 gives 16. Alpha 25 is
    // where the two bodies differ by one.
    constexpr Case cases[] = {{255, 235, 235}, {0, 16, 16}, {25, 37, 38}};
    for (const auto& c : cases) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(1, 64, 64, 0);
            GuardedFrame dst(1, 32, 32, 0);
            for (int x = 0; x < 16; ++x) PutARGB(src.row(0), x, {c.alpha, 0, 0, 0});
            TranslateAlphaTo2vuy(src.base(), dst.base(), 16, 1, 64, 32, permission);
            // Pair 7 holds pixels 14 and 15, the last pair of the 16-pixel row.
            EXPECT_EQ(Get2vuyPair(dst.row(0), 7),
                      (Pair8{128, permission ? c.vector : c.scalar, 128, permission ? c.vector : c.scalar}))
                << int{c.alpha};
        }
    }
}

// 1001 pixels × 4 bytes = 4004 bytes, which is 125 blocks of eight pixels plus one. The rows are
// 4016 bytes, so each has 12 bytes of padding that must stay unwritten.
TEST(TranslateAlphaToRGB, AlphaFourTimesUpToAnOddWidth) {
    // 1001 pixels: whole blocks of eight and a remainder, nothing beyond.
    for (unsigned char permission : {0, 1}) {
        GuardedFrame src(2, 4016, 4004, 0);
        GuardedFrame dst(2, 4016, 4004, 0);
        src.FillRandom(11);
        src.SetReadOnly(true);
        TranslateAlphaToRGB(src.base(), dst.base(), 1001, 2, 4016, 4016, permission);
        EXPECT_EQ(LastTranslatorBody(), permission ? TranslatorBody::kVector : TranslatorBody::kScalar);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 1001; ++x) {
                const uint8_t a = GetARGB(src.row(y), x).a;
                ASSERT_EQ(GetARGB(dst.row(y), x), (Argb8{a, a, a, a})) << x;
            }
        }
        // The canary must survive everywhere outside the first 4004 bytes of both rows.
        EXPECT_TRUE(dst.CanaryOutside(0, 2, 0, 4004));
    }
}

// ---- 'v210' ----

TEST(Translatev210To2vuy, SamplesKeepTheirTopEightBits) {
    struct Case {
        uint16_t luma, chroma;
        uint8_t outLuma, outChroma;
    };
    // Each 10-bit sample is shifted right by 2: 940 → 235, 512 → 128, 64 → 16, 960 → 240, 1023 →
    // 255. Values 0–3 become 0.
    constexpr Case cases[] = {{940, 512, 235, 128}, {1023, 1023, 255, 255}, {3, 3, 0, 0}, {64, 960, 16, 240}};
    for (const auto& c : cases) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(1, 128, 128, 0);
            GuardedFrame dst(1, 96, 96, 0);
            // 24 pairs are 48 pixels, which is eight 16-byte v210 groups, filling the 128-byte row
            // exactly.
            for (int p = 0; p < 24; ++p) PutV210Pair(src.row(0), p, {c.chroma, c.luma, c.chroma, c.luma});
            Translatev210To2vuy(src.base(), dst.base(), 48, 1, 128, 96, permission);
            for (int p = 0; p < 24; ++p) {
                ASSERT_EQ(Get2vuyPair(dst.row(0), p), (Pair8{c.outChroma, c.outLuma, c.outChroma, c.outLuma}))
                    << c.luma << " pair " << p;
            }
        }
    }
}

TEST(Translatev210To2vuy, LastPartialGroupIsDecoded) {
    // 1280 and 2048 pixels end two pixels into a group; 1283 with an odd
    // pixel that stays unwritten.
    for (int width : {1280, 2048, 1283}) {
        // Source rows are whole 128-byte blocks of 48 pixels. For 1280 that is (1327 / 48) × 128 =
        // 27 × 128 = 3456 bytes.
        const int srcRowBytes = (width + 47) / 48 * 128;
        for (unsigned char permission : {0, 1}) {
            // The source line ends at the last word holding a converted pixel. A body that reads a
            // whole group past the width would run off the line.
            GuardedFrame src(2, srcRowBytes, V210WordsInWidth(width), 0);
            // Destination rows get at least 64 spare bytes, so canaries follow every line.
            const int dstRowBytes = RoundUp(2 * width, 16) + 64;
            GuardedFrame dst(2, dstRowBytes, TwoVuyLine(width), 0);
            src.FillRandom(width);
            src.SetReadOnly(true);
            Translatev210To2vuy(src.base(), dst.base(), width, 2, srcRowBytes, dstRowBytes, permission);
            for (int y = 0; y < 2; ++y) {
                for (int p = 0; p < width / 2; ++p) {
                    const Pair10 in = GetV210Pair(src.row(y), p);
                    ASSERT_EQ(Get2vuyPair(dst.row(y), p), (Pair8{uint8_t(in.cb >> 2), uint8_t(in.y0 >> 2),
                                                                 uint8_t(in.cr >> 2), uint8_t(in.y1 >> 2)}))
                        << width << " pair " << p;
                }
            }
            EXPECT_TRUE(dst.CanaryOutside(0, 2, 0, TwoVuyLine(width))) << width;
        }
    }
}

TEST(Translate2vuyTov210, SamplesTimesFour) {
    struct Case {
        uint8_t luma, chroma;
        uint16_t outLuma, outChroma;
    };
    // Each 8-bit sample is multiplied by 4: 235 → 940, 128 → 512, 16 → 64, 240 → 960, 255 → 1020.
    constexpr Case cases[] = {{235, 128, 940, 512}, {16, 240, 64, 960}, {255, 0, 1020, 0}};
    for (const auto& c : cases) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(1, 96, 96, 0);
            GuardedFrame dst(1, 128, 128, 0);
            for (int p = 0; p < 24; ++p) Put2vuyPair(src.row(0), p, {c.chroma, c.luma, c.chroma, c.luma});
            Translate2vuyTov210(src.base(), dst.base(), 48, 1, 96, 128, permission);
            for (int p = 0; p < 24; ++p) {
                ASSERT_EQ(GetV210Pair(dst.row(0), p), (Pair10{c.outChroma, c.outLuma, c.outChroma, c.outLuma}));
            }
            // Bits 30–31 of all 32 words must be zero.
            for (int w = 0; w < 32; ++w) EXPECT_EQ(load_le32(dst.row(0) + 4 * w) >> 30, 0u);
        }
    }
}

TEST(Translate2vuyTov210, LastPartialGroupIsFilledWithBlack) {
    // The group holding the last pixels is written whole: converted pairs,
    // then 'v210' black; nothing past it, and the source is never read past
    // its width (its last row ends at a guard page).
    for (int width : {1280, 2048, 1283, 7}) {
        const size_t line = V210Line(width);
        // Source rows are 2 × width rounded up to 16. For 1283 that gives 2566 → 2576 bytes.
        const int srcRowBytes = RoundUp(2 * width, 16);
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(2, srcRowBytes, TwoVuyLine(width), 0);
            GuardedFrame dst(2, line + 128, line, 0);
            src.FillRandom(width);
            src.SetReadOnly(true);
            Translate2vuyTov210(src.base(), dst.base(), width, 2, srcRowBytes, static_cast<int>(line + 128),
                                permission);
            for (int y = 0; y < 2; ++y) {
                for (int p = 0; p < width / 2; ++p) {
                    const Pair8 in = Get2vuyPair(src.row(y), p);
                    ASSERT_EQ(GetV210Pair(dst.row(y), p), (Pair10{uint16_t(in.cb * 4), uint16_t(in.y0 * 4),
                                                                  uint16_t(in.cr * 4), uint16_t(in.y1 * 4)}))
                        << width << " pair " << p;
                }
                // Twelve samples fit in each 16-byte group. Every slot from the first unconverted
                // sample to the end of the written line must be black: 64 at odd positions, 512 at
                // even ones.
                for (size_t n = width / 2 * 4; n < line / 16 * 12; ++n) {
                    ASSERT_EQ(GetV210Sample(dst.row(y), n), n % 2 ? 64 : 512) << width << " sample " << n;
                }
            }
            EXPECT_TRUE(dst.CanaryOutside(0, 2, 0, line)) << width;
        }
    }
}

// Sizes from outside may be empty or negative: nothing is written.
TEST(Translators8, EmptyAndNegativeSizesWriteNothing) {
    struct Size {
        int width, height;
    };
    // Covers zero and negative widths, including a whole-group negative (-48), plus zero and
    // negative heights.
    constexpr Size sizes[] = {{0, 2}, {-5, 2}, {-48, 2}, {48, 0}, {48, -3}};
    for (const Size& size : sizes) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(2, 256, 256, 0);
            GuardedFrame dst(2, 256, 256, 0);
            src.FillRandom(43);
            // All four calls write into the same destination, so an intact canary afterwards shows
            // that none of them wrote anything.
            Translate2vuyTov210(src.base(), dst.base(), size.width, size.height, 256, 256, permission);
            Translatev210To2vuy(src.base(), dst.base(), size.width, size.height, 256, 256, permission);
            Translate2vuyToR408(src.base(), dst.base(), size.width, size.height, 256, 256, 1, permission);
            TranslateAlphaToRGB(src.base(), dst.base(), size.width, size.height, 256, 256, permission);
            EXPECT_TRUE(dst.CanaryIntact()) << size.width << "x" << size.height;
        }
    }
}

// ---- 'r408' ----

TEST(Translate2vuyToR408, LumaLosesItsOffset) {
    struct Case {
        uint8_t luma, out;
    };
    // 16 is taken off the luma and the result is held at 0: 10 → 0, 17 → 1, 235 → 219, 255 → 239.
    // Alpha becomes 255.
    constexpr Case cases[] = {{10, 0}, {16, 0}, {17, 1}, {235, 219}, {255, 239}};
    for (const auto& c : cases) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(1, 32, 32, 0);
            GuardedFrame dst(1, 64, 64, 0);
            for (int p = 0; p < 8; ++p) Put2vuyPair(src.row(0), p, {100, c.luma, 200, c.luma});
            // With the filter off, both pixels of a pair take the pair's own chroma.
            Translate2vuyToR408(src.base(), dst.base(), 16, 1, 32, 64, 0, permission);
            for (int x = 0; x < 16; ++x) ASSERT_EQ(GetR408(dst.row(0), x), (Ayuv8{255, c.out, 100, 200}));
        }
    }
}

TEST(Translate2vuyToR408, FilterMixesTheNextPairExceptAtTheRowEnd) {
    for (unsigned char permission : {0, 1}) {
        GuardedFrame src(1, 32, 32, 0);
        GuardedFrame dst(1, 64, 64, 0);
        for (int p = 0; p < 8; ++p) Put2vuyPair(src.row(0), p, {uint8_t(10 * p), 50, uint8_t(255 - 11 * p), 60});
        Translate2vuyToR408(src.base(), dst.base(), 16, 1, 32, 64, 1, permission);
        for (int p = 0; p < 8; ++p) {
            const Ayuv8 first = GetR408(dst.row(0), 2 * p), second = GetR408(dst.row(0), 2 * p + 1);
            EXPECT_EQ(first.cb, 10 * p);
            // The last pair has no next pair and mixes with itself, so its second pixel keeps its
            // own chroma. For p = 0: cb is (0 + 10 + 1) / 2 = 5, and cr is (255 + 244 + 1) / 2 =
            // 250.
            const int nextCb = p < 7 ? 10 * (p + 1) : 10 * p, nextCr = p < 7 ? 255 - 11 * (p + 1) : 255 - 11 * p;
            EXPECT_EQ(second.cb, (10 * p + nextCb + 1) / 2) << p;
            EXPECT_EQ(second.cr, (255 - 11 * p + nextCr + 1) / 2) << p;
        }
    }
}

TEST(TranslateR408To2vuy, LumaRegainsItsOffset) {
    struct Case {
        uint8_t luma, out;
    };
    // 16 is added and the result is held at 255: 219 → 235, 239 → 255, 0 → 16.
    constexpr Case cases[] = {{219, 235}, {250, 255}, {240, 255}, {239, 255}, {0, 16}};
    for (const auto& c : cases) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(1, 64, 64, 0);
            GuardedFrame dst(1, 32, 32, 0);
            // Chroma alternates by pixel: cb is 90 on even pixels and 101 on odd ones, and cr
            // stays 30. With the filter on, pair 3 gets (90 + 101 + 1) / 2 = 96 as its cb.
            for (int x = 0; x < 16; ++x) PutR408(src.row(0), x, {7, c.luma, uint8_t(x % 2 ? 101 : 90), 30});
            for (unsigned char filter : {0, 1}) {
                TranslateR408To2vuy(src.base(), dst.base(), 16, 1, 64, 32, filter, permission);
                // Alpha is ignored; the filter rounds the pair's chroma mean up.
                EXPECT_EQ(Get2vuyPair(dst.row(0), 3), (Pair8{uint8_t(filter ? 96 : 90), c.out, 30, c.out}));
            }
        }
    }
}

// ---- 'r4fl' ----

TEST(Translate2vuyToR4fl, StatedValues) {
    for (unsigned char permission : {0, 1}) {
        GuardedFrame src(1, 32, 32, 0);
        GuardedFrame dst(1, 256, 256, 0);
        // Pixel 4 is the first of pair 2 (luma 16), and pixel 5 its second (luma 235).
        for (int p = 0; p < 8; ++p) Put2vuyPair(src.row(0), p, {128, 16, 128, 235});
        Translate2vuyToR4fl(src.base(), dst.base(), 16, 1, 32, 256, 0, permission);
        const AyuvF black = GetR4fl(dst.row(0), 4), white = GetR4fl(dst.row(0), 5);
        EXPECT_EQ(black.a, 1.0f);
        EXPECT_EQ(black.y, 0.0f);
        EXPECT_NEAR(black.cb, 0.50196, 1e-5);
        // Exact equality pins cb to 128 multiplied by the float reciprocal of 255, not 128 divided
        // by 255.
        EXPECT_EQ(black.cb, 128 * (1.0f / 255.0f));
        // Luma 235 less the offset is 219, and 219 / 255 ≈ 0.8588.
        EXPECT_NEAR(white.y, 0.8588, 1e-4);
    }
}

TEST(TranslateR4flTo2vuy, StatedValuesOnBothBodies) {
    struct Case {
        const char* what;
        float luma;
        uint8_t scalar, vector;
    };
    // The scalar body rounds half up: 0.5 gives 127.5 + 16 = 143.5, so 144, and 0.49 gives 140.95,
    // so 141. The vector body gives 143 and 140 for these two. NaN and -inf map to 0, +inf to 255.
    const Case cases[] = {
        {"1.2", 1.2f, 255, 255},
        {"-0.1", -0.1f, 0, 0},
        {"0.5", 0.5f, 144, 143},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {"+inf", std::numeric_limits<float>::infinity(), 255, 255},
        {"-inf", -std::numeric_limits<float>::infinity(), 0, 0},
        {"white", 219.0f / 255, 235, 235},
        {"just under a half", 0.49f, 141, 140},
    };
    for (const auto& c : cases) {
        for (unsigned char permission : {0, 1}) {
            GuardedFrame src(1, 256, 256, 0);
            GuardedFrame dst(1, 32, 32, 0);
            // Cb takes the same test value as luma, and cr is 128/255. Only luma and cr are
            // checked, so a NaN cb has no bearing on the expectation.
            for (int x = 0; x < 16; ++x) PutR4fl(src.row(0), x, {1.0f, c.luma, c.luma, 128.0f / 255});
            TranslateR4flTo2vuy(src.base(), dst.base(), 16, 1, 256, 32, 0, permission);
            const uint8_t expected = permission ? c.vector : c.scalar;
            const Pair8 pair = Get2vuyPair(dst.row(0), 5);
            EXPECT_EQ(pair.y0, expected) << c.what << (permission ? " vector" : " scalar");
            EXPECT_EQ(pair.y1, expected) << c.what;
            EXPECT_EQ(pair.cr, 128) << c.what;
        }
    }
}

TEST(TranslateR4flTo2vuy, ScalarChromaFilterTakesThePairsMean) {
    GuardedFrame src(1, 64, 64, 0);
    GuardedFrame dst(1, 4, 4, 0);
    PutR4fl(src.row(0), 0, {1.0f, 0.25f, 0.2f, 0.6f});
    PutR4fl(src.row(0), 1, {1.0f, 0.75f, 0.4f, 0.8f});
    for (unsigned char filter : {0, 1}) {
        // Permission 0 keeps this on the scalar body. The 4-byte destination holds exactly one
        // pair.
        TranslateR4flTo2vuy(src.base(), dst.base(), 2, 1, 64, 4, filter, 0);
        const float cb = filter ? (0.4f * 255.0f + 0.2f * 255.0f) * 0.5f : 0.2f * 255.0f;
        const float cr = filter ? (0.8f * 255.0f + 0.6f * 255.0f) * 0.5f : 0.6f * 255.0f;
        // Luma is value × 255 + 16, rounded by truncating after adding 0.5. For y0: 63.75 + 16 +
        // 0.5 = 80.25, giving 80.
        EXPECT_EQ(Get2vuyPair(dst.row(0), 0), (Pair8{uint8_t(cb + 0.5), uint8_t(0.25f * 255.0f + 16.0f + 0.5),
                                                     uint8_t(cr + 0.5), uint8_t(0.75f * 255.0f + 16.0f + 0.5)}));
    }
}

// ---- copy, gamma and the odd last pixel ----

TEST(Translate2vuyTo2vuy, ContiguousAndPaddedFrames) {
    struct Case {
        int srcRowBytes, dstRowBytes;
    };
    // 720 pixels × 2 = 1440 bytes. The cases cover both rows tight, a padded source and a padded
    // destination.
    constexpr Case cases[] = {{1440, 1440}, {1536, 1440}, {1440, 1536}};
    for (const auto& c : cases) {
        GuardedFrame src(486, c.srcRowBytes, 1440);
        GuardedFrame dst(486, c.dstRowBytes, 1440);
        src.FillRandom(17);
        src.SetReadOnly(true);
        EXPECT_EQ(Translate2vuyTo2vuy(src.base(), dst.base(), 720, 486, c.srcRowBytes, c.dstRowBytes, 1), 0);
        for (int y = 0; y < 486; ++y) ASSERT_EQ(std::memcmp(src.row(y), dst.row(y), 1440), 0) << y;
        // With a 1536-byte destination stride, the 96 padding bytes of each row must stay
        // untouched.
        EXPECT_TRUE(dst.CanaryOutside(0, 486, 0, 1440)) << c.srcRowBytes << "/" << c.dstRowBytes;
    }
}

TEST(Translate2vuyGamma, LumaThroughTheTableChromaUntouched) {
    LookUpTable table{};
    // Values run from 300 down in steps of 1.5: entries 0–30 are above 255 and entries 201 and up
    // are below 0. This exercises the clamp at both ends.
    for (int i = 0; i < kLookUpTableSize; ++i) table[i] = 300.0 - 1.5 * i;  // clamps at both ends
    // Different source and destination strides catch a body that steps one row by the other's
    // stride.
    GuardedFrame src(2, 520, 512);
    GuardedFrame dst(2, 516, 512);
    for (int y = 0; y < 2; ++y) {
        for (int p = 0; p < 128; ++p)
            Put2vuyPair(src.row(y), p, {uint8_t(p), uint8_t(2 * p), uint8_t(3 * p), uint8_t(2 * p + 1)});
    }
    src.SetReadOnly(true);
    // Pairs are taken two at a time: an odd count of pairs ends on one.
    for (const int width : {256, 254, 2}) {
        // Refilling the canary lets each width's check see only that width's writes.
        dst.FillCanary();
        Translate2vuyGamma(src.base(), dst.base(), width, 2, 520, 516, table, 1);
        for (int y = 0; y < 2; ++y) {
            for (int p = 0; p < width / 2; ++p) {
                auto expected = [&](int luma) {
                    // Rounds by adding 0.5, clamps to 0–255, then truncates.
                    return static_cast<uint8_t>(std::clamp(table[luma] + 0.5, 0.0, 255.0));
                };
                ASSERT_EQ(Get2vuyPair(dst.row(y), p),
                          (Pair8{uint8_t(p), expected(2 * p), uint8_t(3 * p), expected(2 * p + 1)}))
                    << "width " << width;
            }
        }
        EXPECT_TRUE(dst.CanaryOutside(0, 2, 0, static_cast<size_t>(width) * 2)) << "width " << width;
    }
}

// An odd width converts its pixel pairs only: the last destination pixel of
// each row keeps what it held.
TEST(Translators8, OddWidthLeavesTheLastPixelUnwritten) {
    // 33 pixels make 16 pairs, or 64 bytes of 2vuy. Bytes 64–67 of each 68-byte destination row
    // are the unpaired pixel and must keep the canary.
    constexpr int kWidth = 33;
    struct Case {
        const char* name;
        std::function<void(const char*, char*)> call;
        size_t srcLine;
    };
    const Case cases[] = {
        {"R408To2vuy", [](const char* s, char* d) { TranslateR408To2vuy(s, d, kWidth, 2, 132, 68, 1, 1); }, 132},
        {"R4flTo2vuy", [](const char* s, char* d) { TranslateR4flTo2vuy(s, d, kWidth, 2, 528, 68, 1, 1); }, 528},
        {"AlphaTo2vuy", [](const char* s, char* d) { TranslateAlphaTo2vuy(s, d, kWidth, 2, 132, 68, 1); }, 132},
        {"Gamma",
         [](const char* s, char* d) {
             LookUpTable table;
             MakeLinearLUT(table);
             Translate2vuyGamma(s, d, kWidth, 2, 68, 68, table, 1);
         },
         68},
    };
    for (const auto& c : cases) {
        GuardedFrame src(2, c.srcLine, c.srcLine);
        GuardedFrame dst(2, 68, 68);
        src.FillRandom(19);
        c.call(src.base(), dst.base());
        EXPECT_TRUE(dst.CanaryOutside(0, 2, 0, 64)) << c.name;
    }
}

// ---- the quick scaler ----

TEST(QuickScale2vuy, HalfSizeTakesEveryOtherPixelAndRow) {
    // Halves 720 × 486 to 360 × 243, taking source rows 2y.
    GuardedFrame src(486, 1440, 1440);
    GuardedFrame dst(243, 720, 720);
    src.FillRandom(23);
    src.SetReadOnly(true);
    EXPECT_EQ(QuickScale2vuy(src.base(), 720, 486, 1440, dst.base(), 360, 243, 720, 1), 0);
    for (int y = 0; y < 243; ++y) {
        for (int p = 0; p < 180; ++p) {
            // Destination pair p: source pixels 4p and 4p + 2, the chroma of pair 2p.
            const Pair8 a = Get2vuyPair(src.row(2 * y), 2 * p), b = Get2vuyPair(src.row(2 * y), 2 * p + 1);
            // Destination pair p takes cb, cr and the first luma of source pair 2p, plus the first
            // luma of pair 2p + 1.
            ASSERT_EQ(Get2vuyPair(dst.row(y), p), (Pair8{a.cb, a.y0, a.cr, b.y0})) << y << " " << p;
        }
    }
}

TEST(QuickScale2vuy, OddSourcePositionsTakeTheSecondLuma) {
    // Three source pixels per destination pixel: positions 0, 3, 6, 9 …
    GuardedFrame src(1, 72, 72);
    GuardedFrame dst(1, 24, 24);
    src.FillRandom(29);
    // 36 → 12 steps three source pixels per destination pixel.
    QuickScale2vuy(src.base(), 36, 1, 72, dst.base(), 12, 1, 24, 0);
    for (int p = 0; p < 6; ++p) {
        // The second pixel, 6p + 3, is odd, so it is the second luma of its pair. Chroma comes
        // from the pair holding 6p. For p = 1: pixels 6 and 9, with chroma from pair 3.
        const int first = 6 * p, second = 6 * p + 3;
        const Pair8 group = Get2vuyPair(src.row(0), first / 2);
        EXPECT_EQ(Get2vuyPair(dst.row(0), p),
                  (Pair8{group.cb, Get2vuyLuma(src.row(0), first), group.cr, Get2vuyLuma(src.row(0), second)}));
    }
}

TEST(QuickScale2vuy, EqualSizesCopy) {
    GuardedFrame src(10, 1600, 1440);
    GuardedFrame dst(10, 1440, 1440);
    src.FillRandom(31);
    // Equal sizes copy the rows exactly, even though the source stride (1600) differs from the
    // destination's (1440).
    QuickScale2vuy(src.base(), 720, 10, 1600, dst.base(), 720, 10, 1440, 1);
    for (int y = 0; y < 10; ++y) ASSERT_EQ(std::memcmp(src.row(y), dst.row(y), 1440), 0);
}

TEST(QuickScale2vuy, TallDestinationsStopAtTheLastSourceRow) {
    // 240 rows into 486: the nearest row of the last destination rows would
    // be 240, one past the source (whose last row ends at a guard page).
    GuardedFrame src(240, 2880, 2880);
    GuardedFrame dst(486, 1440, 1440);
    src.FillRandom(37);
    src.SetReadOnly(true);
    QuickScale2vuy(src.base(), 1440, 240, 2880, dst.base(), 720, 486, 1440, 1);
    for (int y = 0; y < 486; ++y) {
        // For y = 485: 485 × 240 / 486 ≈ 239.506, and + 0.5 truncates to 240, one past the source,
        // so the expected row is held at 239. The width halves, so destination pair 10 (pixel 20)
        // reads source pixel 40.
        const int expectedRow = std::min(static_cast<int>(static_cast<float>(y) * (240.0f / 486.0f) + 0.5), 239);
        ASSERT_EQ(Get2vuyPair(dst.row(y), 10).y0, Get2vuyLuma(src.row(expectedRow), 40)) << y;
    }
    EXPECT_EQ(Get2vuyPair(dst.row(485), 0).y0, Get2vuyLuma(src.row(239), 0));
}

TEST(QuickScale2vuy, EmptyFramesAreLeftAlone) {
    struct Case {
        uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
    };
    // Each case has exactly one zero dimension. The call must still return 0 and write nothing.
    constexpr Case cases[] = {{720, 486, 0, 243}, {720, 486, 360, 0}, {0, 486, 360, 243}, {720, 0, 360, 243}};
    for (const auto& c : cases) {
        GuardedFrame src(1, 1440, 1440);
        GuardedFrame dst(1, 720, 720);
        EXPECT_EQ(
            QuickScale2vuy(src.base(), c.srcWidth, c.srcHeight, 1440, dst.base(), c.dstWidth, c.dstHeight, 720, 1), 0);
        EXPECT_TRUE(dst.CanaryIntact());
    }
}
