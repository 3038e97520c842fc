/*
 * Exercises the v210 translators one call at a time: decoding v210 to ARGB, 'b64a' and 'r408',
 * encoding ARGB, 'b64a', 'r408' and alpha keys into v210, doubling v210 frames, and writing single
 * samples. Most tests fill a buffer with the pixel helpers, run a translator, and read back
 * samples or compare bytes against a second call on an equivalent input. GuardedFrame gives rows
 * with canaries and optional read-only source pages, so a translator that reads or writes past its
 * width fails the test. SameBytes runs a model and a body on the same random source for every
 * geometry and compares their outputs. LastTranslatorBody reports the body chosen by the most
 * recent call, so it is checked straight after each call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators10bitrows.h"
#include "componentsupport/translators/v210groups.h"
#include "standardtables.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

TEST(V210Translators, BlackAndWhiteThroughRec601BothWays) {
    const LookUpTable table = Linear();
    // Every chroma sample is neutral, so both filter settings must give the same codes.
    for (unsigned char filter : {0, 1}) {
        std::vector<uint8_t> v210(16), argb(24);
        // One group is 16 bytes holding six pixels. Even sample 2n carries chroma and odd sample
        // 2n+1 carries luma, so pixels 0 to 2 are black (64) and pixels 3 to 5 are white (940).
        for (int n = 0; n < 6; ++n) {
            PutV210Sample(v210.data(), 2 * n, 512);
            PutV210Sample(v210.data(), 2 * n + 1, n < 3 ? 64 : 940);
        }
        Translatev210ToARGB(reinterpret_cast<char*>(v210.data()), reinterpret_cast<char*>(argb.data()), 6, 1, 16, 24,
                            Decode601(), table, filter, 0);
        for (int n = 0; n < 6; ++n) {
            // Through the linear table, luma 64 decodes to 0 and luma 940 decodes to 255.
            const uint8_t v = n < 3 ? 0 : 255;
            EXPECT_EQ(GetARGB(argb.data(), n), (Argb8{255, v, v, v})) << n;
        }
        std::vector<uint8_t> back(16);
        // The ARGB just decoded is encoded back into a fresh group, so the luma and chroma checks
        // below test the round trip.
        TranslateARGBTov210(reinterpret_cast<char*>(argb.data()), reinterpret_cast<char*>(back.data()), 6, 1, 24, 16,
                            Encode601(), table, filter, 0);
        for (int n = 0; n < 6; ++n) EXPECT_EQ(GetV210Luma(back.data(), n), n < 3 ? 64 : 940) << n;
        for (int n : {0, 2, 4}) {
            // The chroma filter mixes black and white, both neutral.
            EXPECT_EQ(GetV210Sample(back.data(), 2 * n), 512);
            EXPECT_EQ(GetV210Sample(back.data(), 2 * n + 2), 512);
        }
    }
}

// Decoding a width that ends inside a group reads only that group's words
// (the guard page follows them), writes exactly the width and gives the
// pixels a wider decode gives, except the last odd pixel's chroma, which is
// its left neighbour's.
TEST(V210Translators, PartialLastGroupDecodedInsideTheWidth) {
    const LookUpTable table = Linear();
    // The widths cover every remainder modulo six: 1280 and 2048 leave 2, and 7, 9, 10 and 11
    // leave 1, 3, 4 and 5.
    for (int width : {1280, 2048, 7, 9, 10, 11}) {
        for (unsigned char filter : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << width << " filter " << int{filter});
            // Rounds up to whole groups, so width 7 becomes 12 and width 1280 becomes 1284.
            const int wider = (width + 5) / 6 * 6;
            GuardedFrame src(2, V210Line(width), V210WordsLine(width));
            src.FillRandom(static_cast<uint32_t>(width));
            GuardedFrame whole(2, V210Line(width), V210Line(width));
            // Only the words of the width's pixels are copied. Any other bytes in the full line
            // can only affect pixels past the width, and those are never compared.
            for (int y = 0; y < 2; ++y) std::memcpy(whole.row(y), src.row(y), V210WordsLine(width));
            // Any write into the source now faults.
            src.SetReadOnly(true);
            // The extra 8 bytes leave room past the widest group for canaries.
            const int dstRowBytes = wider * 4 + 8;
            GuardedFrame dst(2, dstRowBytes, dstRowBytes), reference(2, dstRowBytes, dstRowBytes);
            Translatev210ToARGB(src.base(), dst.base(), width, 2, static_cast<int>(V210Line(width)), dstRowBytes,
                                Decode601(), table, filter, 0);
            // The reference is decoded unfiltered. Unfiltered pixels depend on no neighbour, so
            // with the filter off the first width pixels must match byte for byte.
            Translatev210ToARGB(whole.base(), reference.base(), wider, 2, static_cast<int>(V210Line(width)),
                                dstRowBytes, Decode601(), table, 0, 0);
            // Only the first width × 4 bytes of each of the two rows may change.
            EXPECT_TRUE(dst.CanaryOutside(0, 2, 0, width * 4));
            if (!filter) {
                for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(dst.row(y), reference.row(y), width * 4));
            } else if (width % 2 == 0) {
                for (int y = 0; y < 2; ++y) {
                    EXPECT_EQ(GetARGB(dst.row(y), width - 1), GetARGB(reference.row(y), width - 1));
                }
            }
        }
    }
}

TEST(V210Translators, PartialLastGroupOfR408InsideTheWidth) {
    // Width 1279 leaves one pixel in its last group, so the last pixel (1278) is even and starts
    // its pair.
    for (int width : {1280, 2048, 1279}) {
        GuardedFrame src(1, V210Line(width), V210WordsLine(width));
        src.FillRandom(3);
        src.SetReadOnly(true);
        GuardedFrame dst(1, width * 4 + 16, width * 4 + 16);
        Translatev210ToR408(src.base(), dst.base(), width, 1, static_cast<int>(V210Line(width)), width * 4 + 16, 0);
        EXPECT_TRUE(dst.CanaryOutside(0, 1, 0, width * 4)) << width;
        const Ayuv8 last = GetR408(dst.data(), width - 1);
        // Traced for width 1279: 1278 & ~1 is 1278, so Cb is sample 2556 and Cr is sample 2558.
        const int chroma = 2 * ((width - 1) & ~1);  // the last pair's Cb sample
        EXPECT_EQ(last.cb, TenToEight(GetV210Sample(src.data(), chroma))) << width;
        EXPECT_EQ(last.cr, TenToEight(GetV210Sample(src.data(), chroma + 2))) << width;
    }
}

// Width 7 writes two groups; pixels 7 to 11 are those of zero ARGB pixels.
TEST(V210Translators, EncodingFillsTheLastGroupFromZeroPixels) {
    const LookUpTable table = Linear();
    // The twelve-pixel buffer copies the seven pixels and leaves pixels 7 to 11 zero.
    std::vector<uint8_t> seven(7 * 4), twelve(12 * 4, 0);
    for (size_t i = 0; i < seven.size(); ++i) seven[i] = static_cast<uint8_t>(37 * i + 11);
    std::memcpy(twelve.data(), seven.data(), seven.size());
    for (unsigned char filter : {0, 1}) {
        GuardedFrame dst(1, 48, 48), expected(1, 48, 48);
        TranslateARGBTov210(reinterpret_cast<char*>(seven.data()), dst.base(), 7, 1, 28, 48, Encode601(), table, filter,
                            0);
        TranslateARGBTov210(reinterpret_cast<char*>(twelve.data()), expected.base(), 12, 1, 48, 48, Encode601(), table,
                            filter, 0);
        // Two groups of 16 bytes cover pixels 0 to 11.
        EXPECT_EQ(0, std::memcmp(dst.data(), expected.data(), 32));
        // Nothing past the two groups changes, though the 48-byte row has room.
        EXPECT_TRUE(dst.CanaryOutside(0, 1, 0, 32));
    }
}

// Each row's first chroma is filtered against 512, never the previous row.
TEST(V210Translators, RowStartChromaFilteredAgainstNeutral) {
    const LookUpTable table = Linear();
    std::vector<uint8_t> argb(2 * 6 * 4), alone(6 * 4);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<uint8_t>(i * 53 + 7);
    // This is the second row on its own.
    std::memcpy(alone.data(), argb.data() + 24, 24);
    std::vector<uint8_t> both(32), single(16);
    TranslateARGBTov210(reinterpret_cast<char*>(argb.data()), reinterpret_cast<char*>(both.data()), 6, 2, 24, 16,
                        Encode601(), table, 1, 0);
    TranslateARGBTov210(reinterpret_cast<char*>(alone.data()), reinterpret_cast<char*>(single.data()), 6, 1, 24, 16,
                        Encode601(), table, 1, 0);
    // The second row of the two-row encode must equal the same row encoded alone, so no chroma
    // filter state carries over from the first row.
    EXPECT_EQ(0, std::memcmp(both.data() + 16, single.data(), 16));

    // The same for 'b64a', whose first row's last pixel is bright.
    std::vector<uint8_t> b64a(2 * 6 * 8, 0xFF), b64aAlone(6 * 8);
    for (int x = 0; x < 6; ++x) PutB64A(b64a.data() + 48, x, {65535, 100, 20000, 50000});
    std::memcpy(b64aAlone.data(), b64a.data() + 48, 48);
    TranslateB64ATov210(reinterpret_cast<char*>(b64a.data()), reinterpret_cast<char*>(both.data()), 6, 2, 48, 16,
                        Encode601(), table, 1, 0);
    TranslateB64ATov210(reinterpret_cast<char*>(b64aAlone.data()), reinterpret_cast<char*>(single.data()), 6, 1, 48, 16,
                        Encode601(), table, 1, 0);
    EXPECT_EQ(0, std::memcmp(both.data() + 16, single.data(), 16));
}

TEST(V210Translators, B64AAndARGBAgreeOnEightBitValues) {
    // A 'b64a' sample c × 257 reads the table at c × 4 + c / 64, so with an
    // identity table and grey levels the two encoders meet within one code.
    const LookUpTable table = Linear();
    std::vector<uint8_t> argb(6 * 4), b64a(6 * 8), fromArgb(16), fromB64a(16);
    for (int x = 0; x < 6; ++x) {
        const uint8_t v = static_cast<uint8_t>(x * 40);
        PutARGB(argb.data(), x, {255, v, v, v});
        PutB64A(
            b64a.data(), x,
            {65535, static_cast<uint16_t>(v * 256), static_cast<uint16_t>(v * 256), static_cast<uint16_t>(v * 256)});
    }
    TranslateARGBTov210(reinterpret_cast<char*>(argb.data()), reinterpret_cast<char*>(fromArgb.data()), 6, 1, 24, 16,
                        Encode601(), table, 0, 0);
    TranslateB64ATov210(reinterpret_cast<char*>(b64a.data()), reinterpret_cast<char*>(fromB64a.data()), 6, 1, 48, 16,
                        Encode601(), table, 0, 0);
    EXPECT_EQ(fromArgb, fromB64a);
}

TEST(V210Translators, DecodeToB64A) {
    const LookUpTable table = Linear();
    std::vector<uint8_t> v210(16), b64a(48);
    // Luma alternates black and white per pixel, and every chroma sample is neutral.
    for (int n = 0; n < 6; ++n) {
        PutV210Sample(v210.data(), 2 * n, 512);
        PutV210Sample(v210.data(), 2 * n + 1, n % 2 ? 940 : 64);
    }
    Translatev210ToB64A(reinterpret_cast<char*>(v210.data()), reinterpret_cast<char*>(b64a.data()), 6, 1, 16, 48,
                        Decode601(), table, 1, 0);
    // White luma 940 decodes to 255 × 4 = 1020 on the table's scale.
    EXPECT_EQ(GetB64A(b64a.data(), 0), (Argb16{65535, 0, 0, 0}));
    // 65280 is 255 × 256, the full eight-bit white widened.
    EXPECT_EQ(GetB64A(b64a.data(), 1), (Argb16{65535, 65280, 65280, 65280}));
}

TEST(V210Translators, R408Values) {
    std::vector<uint8_t> v210(16, 0), r408(24);
    // Reading by position: even indices are chroma (Cb at 4p, Cr at 4p + 2) and odd indices are
    // the six lumas. The values include out-of-range extremes 0, 40 and 1023.
    const int samples[12] = {1023, 1023, 1023, 40, 0, 64, 1023, 940, 512, 1023, 512, 1023};
    for (int i = 0; i < 12; ++i) PutV210Sample(v210.data(), i, static_cast<uint16_t>(samples[i]));
    Translatev210ToR408(reinterpret_cast<char*>(v210.data()), reinterpret_cast<char*>(r408.data()), 6, 1, 16, 24, 0);
    // From the expectations, r408 luma sits 16 below: luma 1023 gives 239, luma 64 gives 0, and
    // luma 40 (below the offset) also gives 0.
    EXPECT_EQ(GetR408(r408.data(), 0), (Ayuv8{255, 239, 255, 255}));
    EXPECT_EQ(GetR408(r408.data(), 1), (Ayuv8{255, 0, 128, 255}));  // (255 + 0 + 1) >> 1, (255 + 255 + 1) >> 1
    EXPECT_EQ(GetR408(r408.data(), 2), (Ayuv8{255, 0, 0, 255}));
    EXPECT_EQ(GetR408(r408.data(), 5), (Ayuv8{255, 239, 128, 128}));  // the row's last: pixel 4's chroma

    std::vector<uint8_t> back(16);
    // Luma 239 or 240 with neutral chroma. Traced from the expectation, 239 returns as 1020 and
    // 240 as 1023, the top ten-bit code, and chroma 128 returns as 512.
    for (int x = 0; x < 6; ++x) PutR408(r408.data(), x, {0, static_cast<uint8_t>(x % 2 ? 240 : 239), 128, 128});
    TranslateR408Tov210(reinterpret_cast<char*>(r408.data()), reinterpret_cast<char*>(back.data()), 6, 1, 24, 16, 0);
    EXPECT_EQ(GetV210Pair(back.data(), 0), (Pair10{512, 1020, 512, 1023}));
}

TEST(V210Translators, R408ChromaFilterAndMissingPixels) {
    // Width 3: pixel 3 is missing (Cb 128), the row's first pixel is its own left.
    std::vector<uint8_t> r408(12), v210(16);
    PutR408(r408.data(), 0, {0, 0, 10, 20});
    PutR408(r408.data(), 1, {0, 0, 30, 40});
    PutR408(r408.data(), 2, {0, 0, 50, 60});
    TranslateR408Tov210(reinterpret_cast<char*>(r408.data()), reinterpret_cast<char*>(v210.data()), 3, 1, 12, 16, 0);
    // With Cb 10, 30, 50 and Cr 20, 40, 60, the expectations follow a 1, 2, 1 sum of left, self
    // and right, where pixel 0 stands as its own left: Cb is 10 + 2·10 + 30 = 60. Luma 0 encodes
    // to 64.
    EXPECT_EQ(GetV210Pair(v210.data(), 0), (Pair10{10 + 20 + 30, 64, 20 + 40 + 40, 64}));
    // Pixel 2's right neighbour (pixel 3) lies past the width and counts as 128: Cb is 30 + 2·50 +
    // 128.
    EXPECT_EQ(GetV210Pair(v210.data(), 1), (Pair10{30 + 100 + 128, 64, 40 + 120 + 128, 64}));
    // Pixels 4 and 5 lie wholly past the width, so both chroma samples come out neutral (512) and
    // both lumas 64.
    EXPECT_EQ(GetV210Pair(v210.data(), 2), (Pair10{128 * 4, 64, 128 * 4, 64}));
}

// ---- the key picture ----

TEST(V210Translators, AlphaKeyEveryAlphaOnBothBodies) {
    int higher = 0;
    for (int a = 0; a < 256; ++a) {
        const auto alpha = static_cast<uint8_t>(a);
        // Traced for alpha 1: 1 × 4 × 0.8588… + 64.5 is about 67.9, which truncates to 67. For
        // alpha 255 the product is 876, giving 940.
        EXPECT_EQ(AlphaLumaScalar(alpha), static_cast<int>(a * 4 * 0.8588235294117647 + 64 + 0.5));
        const int vector = AlphaLuma10ByVectorRule(alpha);
        EXPECT_GE(vector, AlphaLumaScalar(alpha));
        EXPECT_LE(vector, AlphaLumaScalar(alpha) + 1);
        // Counts the alphas where the vector rule lands one code above the scalar rule. The bounds
        // above allow no other difference.
        higher += vector != AlphaLumaScalar(alpha);
    }
    EXPECT_EQ(higher, 28);
    EXPECT_EQ(AlphaLumaScalar(1), 67);
    EXPECT_EQ(AlphaLuma10ByVectorRule(1), 68);
    EXPECT_EQ(AlphaLuma10ByVectorRule(255), 940);
    EXPECT_EQ(AlphaLumaScalar(0), 64);

    // The bodies themselves, every alpha in one row.
    alignas(16) uint8_t argb[264 * 4];
    for (int x = 0; x < 264; ++x) argb[4 * x] = static_cast<uint8_t>(x);
    alignas(16) uint8_t scalar[44 * 16], vector[44 * 16];
    // The last argument 0 gives the scalar body and 1 gives the vector body, as the
    // LastTranslatorBody check after each call confirms.
    TranslateAlphaTov210(reinterpret_cast<char*>(argb), reinterpret_cast<char*>(scalar), 264, 1, 264 * 4, 44 * 16, 0);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    TranslateAlphaTov210(reinterpret_cast<char*>(argb), reinterpret_cast<char*>(vector), 264, 1, 264 * 4, 44 * 16, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(GetV210Luma(scalar, x), AlphaLumaScalar(static_cast<uint8_t>(x)));
        EXPECT_EQ(GetV210Luma(vector, x), AlphaLuma10ByVectorRule(static_cast<uint8_t>(x)));
        // The key picture keeps every Cb sample neutral.
        EXPECT_EQ(GetV210Sample(vector, 2 * x), 512);
    }
}

// A model of the vector body: whole twelve-pixel steps by its rule, the
// rest of the row by the scalar rule.
void AlphaKeyModel(const char* src, char* dst, const Geometry& g) {
    // Rounds down to whole twelve-pixel steps, so width 29 gives 24 and its last five pixels
    // follow the scalar rule.
    const int whole = g.width / 12 * 12;
    for (int y = 0; y < g.height; ++y) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + y * RowAdvance(g.srcRowBytes, 16);
        auto* d = reinterpret_cast<uint8_t*>(dst) + y * RowAdvance(g.dstRowBytes, 16);
        // The whole row is first written by the scalar rule, then the lumas of the whole steps are
        // overwritten by the vector rule.
        AlphaRowToV210(s, d, g.width);
        for (int x = 0; x < whole; ++x) {
            PutV210Sample(d, 2 * x + 1, static_cast<uint16_t>(AlphaLuma10ByVectorRule(s[4 * x])));
        }
    }
}

TEST(V210Translators, AlphaKeyVectorBodyMatchesItsRuleAndStaysInsideTheWidth) {
    // Rows of multiples of 16 bytes, as the body's rule rounds them.
    const FrameLayout layout{FourBytePixelLine, V210Line, 16, 16};
    const TranslatorBodyCall vector = [](const char* s, char* d, const Geometry& g) {
        TranslateAlphaTov210_Altivec(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes);
    };
    uint32_t seed = 1;
    for (const Geometry& g : DifferentialGeometries(layout, 12)) {
        EXPECT_TRUE(SameBytes(layout, g, seed++, AlphaKeyModel, vector)) << Describe(g);
    }
}

// ---- doubling ----

TEST(V210Scalers, Scalev210DoublesEverySample) {
    // 720 pixels make 120 groups, or 1920 bytes. Doubled, 1440 pixels make 3840 bytes.
    const int width = 720, height = 243;
    const int srcRowBytes = 1920, dstRowBytes = 3840;
    GuardedFrame src(height, srcRowBytes, srcRowBytes);
    src.FillRandom(5);
    for (int y = 0; y < height; ++y) {
        // Clears the two bits above the three ten-bit samples of each source word.
        for (int i = 0; i < srcRowBytes / 4; ++i)
            store_le32(src.row(y) + 4 * i, load_le32(src.row(y) + 4 * i) & 0x3FFFFFFF);
    }
    src.SetReadOnly(true);
    GuardedFrame dst(2 * height, dstRowBytes, dstRowBytes);
    EXPECT_EQ(0, Scalev210(src.base(), width, height, srcRowBytes, dst.base(), 2 * width, 2 * height, dstRowBytes, 1));
    for (int y = 0; y < height; ++y) {
        // Vertical doubling: each output row pair must be identical.
        ASSERT_EQ(0, std::memcmp(dst.row(2 * y), dst.row(2 * y + 1), dstRowBytes)) << y;
        for (int x = 0; x < 2 * width; ++x) {
            // Output pixel x takes source pixel x / 2's luma. Each even output pixel takes the
            // chroma of source pair from / 2: for x = 6, source pixel 3 is in pair 1, so Cb and Cr
            // come from samples 4 and 6.
            const int from = x / 2;
            ASSERT_EQ(GetV210Luma(dst.row(2 * y), x), GetV210Luma(src.row(y), from)) << x;
            if (x % 2 == 0) {
                const int pair = from / 2;
                ASSERT_EQ(GetV210Sample(dst.row(2 * y), 2 * x), GetV210Sample(src.row(y), 4 * pair)) << x;
                ASSERT_EQ(GetV210Sample(dst.row(2 * y), 2 * x + 2), GetV210Sample(src.row(y), 4 * pair + 2)) << x;
            }
        }
    }
}

TEST(V210Scalers, Scalev210To2vuyRoundsAndDoubles) {
    // A nine-pixel row needs two groups, hence 32-byte source rows.
    const int width = 9, height = 2;  // one whole group and three pixels
    std::vector<uint8_t> src(2 * 32, 0);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < 18; ++i) PutV210Sample(src.data() + 32 * y, i, static_cast<uint16_t>(i * 57 + y * 100 + 1));
    }
    // 'Two vuy' takes two bytes per pixel at the doubled width: 2 × 9 × 2 = 36.
    const int dstRowBytes = 2 * width * 2;
    GuardedFrame dst(2 * height, dstRowBytes, dstRowBytes);
    Scalev210To2vuy(reinterpret_cast<char*>(src.data()), width, height, 32, dst.base(), 2 * width, 2 * height,
                    dstRowBytes, 0);
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(0, std::memcmp(dst.row(2 * y), dst.row(2 * y + 1), dstRowBytes));
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = src.data() + 32 * y;
            const int pair = x / 2;
            const uint8_t luma = TenToEight(GetV210Luma(s, x));
            // Output pair x spans output pixels 2x and 2x + 1, which both come from source pixel
            // x, so both lumas match. The chroma comes from source pair x / 2, narrowed by
            // TenToEight.
            EXPECT_EQ(Get2vuyPair(dst.row(2 * y), x), (Pair8{TenToEight(GetV210Sample(s, 4 * pair)), luma,
                                                             TenToEight(GetV210Sample(s, 4 * pair + 2)), luma}))
                << x;
        }
    }
}

TEST(V210Scalers, EmptyOrNegativeWidthsScaleNothing) {
    GuardedFrame src(2, 64, 64), dst(4, 128, 128);
    for (int width : {0, -12}) {
        // Both scalers return 0 for a zero or negative width and must leave every canary
        // untouched.
        EXPECT_EQ(0, Scalev210(src.base(), width / 2, 2, 64, dst.base(), width, 4, 128, 0));
        EXPECT_EQ(0, Scalev210To2vuy(src.base(), width / 2, 2, 64, dst.base(), width, 4, 128, 0));
        EXPECT_TRUE(dst.CanaryIntact()) << width;
    }
}

// ---- single samples ----

TEST(V210SampleWriters, PixelByPixelFillsABlackGroup) {
    // The four bytes past the group stay 0xFF to reveal any write beyond it.
    uint8_t group[20];
    std::memset(group, 0xFF, sizeof group);
    unsigned char* cursor = group;
    // Each call writes pixel n's samples and advances the cursor. After pixel 5 the cursor rests
    // at the end of the 16-byte group.
    for (int n = 0; n < 6; ++n) writeV210Pixel(&cursor, n, 512, 64);
    const uint8_t black[16] = {0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04,
                               0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04};
    EXPECT_EQ(0, std::memcmp(group, black, 16));
    EXPECT_EQ(cursor, group + 16);
    EXPECT_EQ(group[16], 0xFF);
    // A negative pixel index writes nothing and leaves the cursor where it is.
    writeV210Pixel(&cursor, -1, 0, 0);
    EXPECT_EQ(cursor, group + 16);
    EXPECT_EQ(load_le32(group + 16), 0xFFFFFFFFu);
}

TEST(V210SampleWriters, PairsChangeOnlyTheirSamples) {
    for (int n = 0; n < 6; n += 2) {
        uint8_t group[16];
        for (int i = 0; i < 16; ++i) group[i] = static_cast<uint8_t>(i * 31 + 5);
        uint8_t before[16];
        std::memcpy(before, group, 16);
        unsigned char* cursor = group + 4 * (n / 2);
        writeV210PixelPair(&cursor, n, 0x7FF, 2, 3, 4);  // 0x7FF: only ten bits are written
        // Traced from the starts: pairs 0 and 2 advance the cursor by 4 bytes, while pair 4 ends
        // the group and advances it by 8, to byte 16.
        EXPECT_EQ(cursor, group + 4 * (n / 2) + (n == 4 ? 8 : 4)) << n;
        for (int s = 0; s < 12; ++s) {
            // Only the pair's four samples may change: Cb becomes 0x3FF, then 2, 3 and 4. Every
            // other sample keeps its earlier value.
            const int expected = s == 2 * n       ? 0x3FF
                                 : s == 2 * n + 1 ? 2
                                 : s == 2 * n + 2 ? 3
                                 : s == 2 * n + 3 ? 4
                                                  : GetV210Sample(before, s);
            EXPECT_EQ(GetV210Sample(group, s), expected) << n << " sample " << s;
        }
    }
    uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char* cursor = untouched;
    // A negative pair index moves neither the cursor nor any byte.
    writeV210PixelPair(&cursor, -2, 1, 1, 1, 1);
    EXPECT_EQ(cursor, untouched);
    EXPECT_EQ(untouched[0], 1);
}

}  // namespace
