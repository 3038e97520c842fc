/*
 * Pins the conventions every translator shares. These are how far a row pointer advances for given
 * row bytes, which vector level is active and how it can be forced, and which body is picked. The
 * pick between vector and scalar depends on the permission flag, the buffer addresses, the row
 * bytes and the width. A table of translator entries is run through every combination of width,
 * address offset and row-byte shift, and LastTranslatorBody is compared with the expected choice.
 * Further tests cover translators with no vector body and permission drawn from the platform's
 * vector-unit query.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/cpufeatures.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/media/processorsupport.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorvector.h"
#include "quicktime/toolbox/gestalt.h"
#include "support/guardedframe.h"
#include "support/translatorharness.h"

using testsupport::GuardedFrame;

TEST(TranslatorConvention, RowsAdvanceByRowBytesRoundedDown) {
    struct Case {
        int rowBytes, multiple;
        ptrdiff_t advance;
    };
    // Row bytes round down to the row multiple, toward negative infinity for negative values:
    // -1442 steps back to -1444 rather than to -1440, and 3 bytes advance nothing.
    constexpr Case cases[] = {
        {1440, kRowMultiple, 1440},
        {1443, kRowMultiple, 1440},
        {1442, kRowMultiple, 1440},
        {30725, kR4flRowMultiple, 30720},
        {15366, kB64aRowMultiple, 15360},
        {-1442, kRowMultiple, -1444},
        {3, kRowMultiple, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RowAdvance(c.rowBytes, c.multiple), c.advance) << c.rowBytes;
}

TEST(TranslatorVectorLevel, BestLevelUnlessForced) {
    const std::vector<VectorLevel> levels = SupportedVectorLevels();
    ASSERT_FALSE(levels.empty());
    // Levels are listed lowest first, and by default the active level is the last one, the best
    // the processor has.
    EXPECT_EQ(levels.front(), VectorLevel::kSSE2);
    EXPECT_EQ(ActiveVectorLevel(), levels.back());
    EXPECT_EQ(VectorLevelSupported(VectorLevel::kAVX2), ProcessorFeatures().avx2);
    EXPECT_EQ(VectorLevelSupported(VectorLevel::kAVX512), ProcessorFeatures().avx512);
    {
        // The forced level lasts only for this block; the check after it shows the previous level
        // is restored when the object is destroyed.
        ScopedVectorLevel forced(VectorLevel::kSSE2);
        EXPECT_EQ(ActiveVectorLevel(), VectorLevel::kSSE2);
    }
    EXPECT_EQ(ActiveVectorLevel(), levels.back());
}

TEST(TranslatorVectorLevel, RefusesALevelTheProcessorLacks) {
    // The test only means something on a processor lacking AVX-512, since a level the processor
    // has would not be refused.
    if (VectorLevelSupported(VectorLevel::kAVX512)) GTEST_SKIP() << "this processor has every level";
    const VectorLevel best = ActiveVectorLevel();
    // The constructor throws, and the active level must stay as it was.
    EXPECT_THROW(ScopedVectorLevel forced(VectorLevel::kAVX512), std::invalid_argument);
    EXPECT_EQ(ActiveVectorLevel(), best);
}

namespace {

// One entry of the selection table: how to call it, the bytes a row of
// each side takes, and its rule beyond "aligned".
struct SelectionEntry {
    const char* name;
    // Adapts each translator to one signature, with height fixed at 2 and any extra arguments
    // fixed, so the test can loop over all entries the same way.
    std::function<void(const char*, char*, int width, int srcRowBytes, int dstRowBytes, unsigned char permission)> call;
    size_t (*srcLine)(int);
    size_t (*dstLine)(int);
    int widthMultiple;        // 1 for no width rule
    int srcRowBytesMultiple;  // 16, or 64 for 'v210' sources
    bool dstRowBytesRule;     // whether the destination row bytes must be aligned
    bool srcAddressRule;
};

const SelectionEntry kSelectionEntries[] = {
    {"Translatev210To2vuy",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) { Translatev210To2vuy(s, d, w, 2, sr, dr, p); },
     testsupport::V210Line, testsupport::TwoVuyLine, 1, 64, true, true},
    {"Translate2vuyTov210",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) { Translate2vuyTov210(s, d, w, 2, sr, dr, p); },
     testsupport::TwoVuyLine, testsupport::V210Line, 8, 16, true, true},
    {"Translate2vuyToR408",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) {
         Translate2vuyToR408(s, d, w, 2, sr, dr, 1, p);
     },
     testsupport::TwoVuyLine, testsupport::FourBytePixelLine, 8, 16, true, true},
    {"TranslateR408To2vuy",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) {
         TranslateR408To2vuy(s, d, w, 2, sr, dr, 1, p);
     },
     testsupport::FourBytePixelLine, testsupport::TwoVuyLine, 16, 16, true, true},
    {"Translate2vuyToR4fl",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) {
         Translate2vuyToR4fl(s, d, w, 2, sr, dr, 0, p);
     },
     testsupport::TwoVuyLine, testsupport::R4flLine, 8, 16, true, true},
    {"TranslateR4flTo2vuy",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) {
         TranslateR4flTo2vuy(s, d, w, 2, sr, dr, 0, p);
     },
     testsupport::R4flLine, testsupport::TwoVuyLine, 8, 16, true, true},
    {"TranslateAlphaTo2vuy",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) {
         TranslateAlphaTo2vuy(s, d, w, 2, sr, dr, p);
     },
     testsupport::FourBytePixelLine, testsupport::TwoVuyLine, 16, 16, true, true},
    {"TranslateAlphaToRGB",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) { TranslateAlphaToRGB(s, d, w, 2, sr, dr, p); },
     testsupport::FourBytePixelLine, testsupport::FourBytePixelLine, 1, 16, true, true},
    {"TranslateB64AToARGB",
     [](const char* s, char* d, int w, int sr, int dr, unsigned char p) {
         TranslateB64AToARGB(s, d, w, 2, sr, dr, 0, 65535, 0, 255, p);
     },
     testsupport::B64ALine, testsupport::FourBytePixelLine, 16, 16, true, true},
};

// Rounds up to a multiple of 64 so the base row bytes meet every entry's row rule; for example,
// 180 becomes 192.
int RoundUp64(size_t bytes) { return static_cast<int>((bytes + 63) / 64 * 64); }

}  // namespace

// Permission × address offsets × row bytes × width rule, against the body
// each entry must take.
TEST(TranslatorSelection, VectorBodyOnlyWhenPermittedAndTheEntrysRuleHolds) {
    constexpr int kWidthMet = 96, kWidthMissed = 90;  // 96 = 6 × 16; 90 misses 8 and 16
    struct Shift {
        const char* what;
        int srcOffset, dstOffset, srcExtra, dstExtra;
    };
    constexpr Shift shifts[] = {
        {"aligned", 0, 0, 0, 0},          {"source +4", 4, 0, 0, 0},           {"source +8", 8, 0, 0, 0},
        {"destination +4", 0, 4, 0, 0},   {"destination +8", 0, 8, 0, 0},      {"source rows +4", 0, 0, 4, 0},
        {"source rows +16", 0, 0, 16, 0}, {"destination rows +4", 0, 0, 0, 4},
    };
    for (const SelectionEntry& e : kSelectionEntries) {
        for (int width : {kWidthMet, kWidthMissed}) {
            for (const Shift& shift : shifts) {
                for (unsigned char permission : {0, 1}) {
                    // Row bytes start 64-aligned and a shift adds 4 or 16, so 'source rows +16'
                    // breaks only the entry that needs a multiple of 64.
                    const int srcRowBytes = RoundUp64(e.srcLine(width)) + shift.srcExtra;
                    const int dstRowBytes = RoundUp64(e.dstLine(width)) + shift.dstExtra;
                    GuardedFrame src(2, srcRowBytes, e.srcLine(width), shift.srcOffset);
                    GuardedFrame dst(2, dstRowBytes, e.dstLine(width), shift.dstOffset);
                    src.FillRandom(7);
                    e.call(src.base(), dst.base(), width, srcRowBytes, dstRowBytes, permission);
                    // The vector body is expected only when all of these hold: permission is
                    // given, both base addresses are unshifted, source row bytes are a multiple of
                    // the entry's multiple, destination row bytes are a multiple of 16, and the
                    // width meets the entry's width rule. Width 90 sends an entry needing a
                    // multiple of 8 to the scalar body even when aligned, but TranslateAlphaToRGB,
                    // with multiple 1, still goes vector.
                    const bool expected = permission && shift.srcOffset == 0 && shift.dstOffset == 0 &&
                                          srcRowBytes % e.srcRowBytesMultiple == 0 && dstRowBytes % 16 == 0 &&
                                          width % e.widthMultiple == 0;
                    EXPECT_EQ(LastTranslatorBody(), expected ? TranslatorBody::kVector : TranslatorBody::kScalar)
                        << e.name << " width " << width << ", " << shift.what << ", permission " << int{permission};
                }
            }
        }
    }
}

TEST(TranslatorSelection, EntriesWithoutAVectorBodyAlwaysTakeTheScalarOne) {
    GuardedFrame src(2, 1536, 1536, 0);
    GuardedFrame dst(2, 3072, 3072, 0);
    src.FillRandom(3);
    LookUpTable table;
    MakeLinearLUT(table);
    ColorMatrix matrix;
    MakeRec601DecodeColorMatrix(matrix);
    // Every call passes permission 1, width 96 and row bytes of 1536 or 3072, all multiples of 64,
    // so a scalar result comes from the entry itself and not from a failed alignment rule.
    const std::function<void()> calls[] = {
        [&] { Translate2vuyTo2vuy(src.base(), dst.base(), 96, 2, 1536, 1536, 1); },
        [&] { Translate2vuyGamma(src.base(), dst.base(), 96, 2, 1536, 1536, table, 1); },
        [&] { Translate2vuyToARGB(src.base(), dst.base(), 96, 2, 1536, 3072, matrix, table, 1, 1); },
        [&] { QuickScale2vuy(src.base(), 96, 2, 1536, dst.base(), 48, 2, 1536, 1); },
    };
    for (const auto& call : calls) {
        TakeVectorBody(true);
        call();
        EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    }
}

// Callers that pass HasAltivec get the scalar body while the platform's
// vector-unit query fails; a constant permission still gets the vector body.
TEST(TranslatorSelection, PermissionFromTheVectorUnitQuery) {
    GuardedFrame src(1, 256, 256, 0);
    GuardedFrame dst(1, 256, 256, 0);
    src.FillRandom(5);
    // While the query answers, HasAltivec() gives a permission that takes the vector body for this
    // 64-pixel call with 256-byte rows.
    Translate2vuyToR408(src.base(), dst.base(), 64, 1, 256, 256, 0, HasAltivec());
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
    // While this object lives, the platform query fails, and the HasAltivec() permission then
    // leads to the scalar body.
    quicktime::ScopedGestaltFailure failing('ppcf');
    Translate2vuyToR408(src.base(), dst.base(), 64, 1, 256, 256, 0, HasAltivec());
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    // A literal 1 does not consult the query, so the vector body returns even though the failure
    // is still in force.
    Translate2vuyToR408(src.base(), dst.base(), 64, 1, 256, 256, 0, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
}
