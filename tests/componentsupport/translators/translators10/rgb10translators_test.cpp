/*
 * Checks the 10-bit RGB translators' level scaling, word packing and colour-matrix paths, running
 * entries once with the scalar body and once with the vector body and reading LastTranslatorBody
 * to see which ran. Vector outputs are held exactly to small integer models of the vector
 * arithmetic: a 12-bit fixed-point scale, or an integer part with a 15-bit fraction for 'b64a'.
 * Scalar outputs are pinned at chosen codes and must stay within one code of the vector ones.
 * AlignedBytes gives the 16-byte starts the vector bodies may run on, and GuardedFrame canaries
 * show that refused or empty calls write nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/rgb10vectorlevels.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "quicktime/toolbox/types.h"
#include "standardtables.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using namespace testsupport;

namespace {

// A buffer whose start is a multiple of 16, so the vector bodies may run.
class AlignedBytes {
public:
    // Holds 16 spare bytes and starts data_ at the first 16-byte boundary inside the storage. An
    // address 4 past a boundary skips 12 bytes and one on a boundary skips none, so size bytes
    // always remain after data_.
    explicit AlignedBytes(size_t size, uint8_t fill = 0) : storage_(size + 16, fill) {
        const auto address = reinterpret_cast<uintptr_t>(storage_.data());
        data_ = storage_.data() + ((16 - address % 16) % 16);
    }
    uint8_t* data() { return data_; }
    char* chars() { return reinterpret_cast<char*>(data_); }

private:
    std::vector<uint8_t> storage_;
    uint8_t* data_;
};

// Each rule below divides by srcWhite − srcBlack, so the tests never give them equal source
// levels.
struct Levels {
    int srcBlack, srcWhite, dstBlack, dstWhite;
};

// Clamps into 0…top, then narrows to int.
int Clamp(int64_t v, int64_t top) { return static_cast<int>(std::clamp<int64_t>(v, 0, top)); }

// The 12-bit vector rule of TranslateARGBToRGB10 and ConvertRGB10ToARGB.
int TwelveBitRule(int c, Levels l, int top) {
    // The scale in 4096ths: integer division truncates toward zero, and the int16_t cast wraps any
    // scale past 32767. For 0…255 to 0…1023 it is 1023 × 4096 / 255 = 16432.
    const int64_t s12 = static_cast<int16_t>(((l.dstWhite - l.dstBlack) * 4096) / (l.srcWhite - l.srcBlack));
    const int64_t x = std::clamp<int64_t>(c - l.srcBlack, INT16_MIN, INT16_MAX);
    // The level offset and a 2048 half are added, the sum is clamped to 0…top × 4096 and then
    // shifted down. Code 213 of 0…255 gives 213 × 16432 + 2048 = 3502064, which shifts to 854.
    return Clamp(x * s12 + l.dstBlack * 4096 + 2048, top * 4096) >> 12;
}

// TranslateRGB10ToB64A's vector rule.
int B64AVectorRule(int c, Levels l) {
    // Splits the scale into an integer part and a rounded 15-bit fraction. For 0…1023 to 0…65535,
    // k ≈ 64.0616, so w = 64 and q = 2018. Code 203 then gives 203 × 64 + ((203 × 2018 + 16384) >>
    // 15) = 12992 + 13 = 13005.
    const double k = static_cast<double>(l.dstWhite - l.dstBlack) / (l.srcWhite - l.srcBlack);
    const double w = std::floor(k);
    const auto q = static_cast<int64_t>((k - w) * 32768 + 0.5);
    const int64_t x = std::clamp<int64_t>(c - l.srcBlack, INT16_MIN, INT16_MAX);
    return Clamp(l.dstBlack + x * static_cast<int64_t>(w) + ((x * q + 16384) >> 15), 65535);
}

// Channel k of pixel i holds value (i + 85 k) mod count, so every value
// passes every channel and a mix-up of channels shows.
uint16_t Spread(int i, int k, int count) { return static_cast<uint16_t>((i + 85 * k) % count); }

TEST(RGB10Levels, ARGBToRGB10PinnedValuesAndEveryByteOnBothBodies) {
    struct Case {
        Levels levels;
        std::vector<std::pair<int, int>> pinned;
    };
    // Pinned values are the scalar body's. For 16…235 to 64…940 the scale is 876 / 219 = 4, so 255
    // gives (255 − 16) × 4 + 64 = 1020 and 0 clamps to 0. The inverted 255…0 maps 0 to 1023.
    const Case cases[] = {
        {{0, 255, 0, 1023}, {{0, 0}, {1, 4}, {128, 514}, {254, 1019}, {255, 1023}, {213, 855}}},
        {{16, 235, 64, 940}, {{0, 0}, {16, 64}, {128, 512}, {235, 940}, {255, 1020}}},
        {{255, 0, 0, 1023}, {{0, 1023}, {255, 0}}},
    };
    for (const Case& c : cases) {
        const Levels l = c.levels;
        // 256 pixels of 4 bytes fill the 1024-byte row used for both row bytes.
        AlignedBytes src(256 * 4), scalar(256 * 4), vector(256 * 4);
        for (int i = 0; i < 256; ++i) {
            PutARGB(src.data(), i,
                    {0, static_cast<uint8_t>(Spread(i, 0, 256)), static_cast<uint8_t>(Spread(i, 1, 256)),
                     static_cast<uint8_t>(Spread(i, 2, 256))});
        }
        // The second-last argument picks the body, 0 the scalar one and 1 the vector one, as the
        // LastTranslatorBody checks confirm.
        ASSERT_EQ(0, TranslateARGBToRGB10(src.chars(), scalar.chars(), 256, 1, 1024, 1024, l.srcBlack, l.srcWhite,
                                          l.dstBlack, l.dstWhite, 0, 1));
        EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
        ASSERT_EQ(0, TranslateARGBToRGB10(src.chars(), vector.chars(), 256, 1, 1024, 1024, l.srcBlack, l.srcWhite,
                                          l.dstBlack, l.dstWhite, 1, 1));
        EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
        // Red carries Spread(i, 0) = i, so pixel in of the scalar output holds input value in.
        for (auto [in, out] : c.pinned) EXPECT_EQ(GetRGB10(scalar.data(), in, true).r, out) << in;
        for (int i = 0; i < 256; ++i) {
            const Rgb10 s = GetRGB10(scalar.data(), i, true), v = GetRGB10(vector.data(), i, true);
            const uint16_t got[3] = {v.r, v.g, v.b}, reference[3] = {s.r, s.g, s.b};
            for (int k = 0; k < 3; ++k) {
                // The vector body must equal the 12-bit rule exactly and stay within one code of
                // the scalar body.
                ASSERT_EQ(got[k], TwelveBitRule(Spread(i, k, 256), l, 1023)) << i << " channel " << k;
                ASSERT_LE(std::abs(got[k] - reference[k]), 1) << i;
            }
        }
    }
    // Against the scalar pin of 855 for 213, the rule gives one code less.
    EXPECT_EQ(TwelveBitRule(213, {0, 255, 0, 1023}, 1023), 854);
}

TEST(RGB10Levels, RGB10ToB64AEveryCodeOnBothBodies) {
    // Full levels, 64…940 to 4096…60160, and inverted levels.
    const Levels cases[] = {{0, 1023, 0, 65535}, {64, 940, 4096, 60160}, {1023, 0, 0, 65535}};
    for (const Levels& l : cases) {
        AlignedBytes src(1024 * 4), scalar(1024 * 8), vector(1024 * 8);
        for (int i = 0; i < 1024; ++i) {
            PutRGB10(src.data(), i, {Spread(i, 0, 1024), Spread(i, 1, 1024), Spread(i, 2, 1024)}, true);
        }
        TranslateRGB10ToB64A(src.chars(), scalar.chars(), 1024, 1, 4096, 8192, l.srcBlack, l.srcWhite, l.dstBlack,
                             l.dstWhite, 0, 1);
        TranslateRGB10ToB64A(src.chars(), vector.chars(), 1024, 1, 4096, 8192, l.srcBlack, l.srcWhite, l.dstBlack,
                             l.dstWhite, 1, 1);
        EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
        for (int i = 0; i < 1024; ++i) {
            const Argb16 s = GetB64A(scalar.data(), i), v = GetB64A(vector.data(), i);
            // Both bodies write opaque alpha.
            ASSERT_EQ(s.a, 65535);
            ASSERT_EQ(v.a, 65535);
            const uint16_t got[3] = {v.r, v.g, v.b}, reference[3] = {s.r, s.g, s.b};
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(got[k], B64AVectorRule(Spread(i, k, 1024), l)) << i << " channel " << k;
                ASSERT_LE(std::abs(got[k] - reference[k]), 1) << i;
            }
        }
    }
    // Each pixel takes red from pinned[i][0], green 203 and blue 0. At a width of 5 the scalar
    // body gives green 13004, one below the vector rule's 13005.
    AlignedBytes src(16 * 4), dst(16 * 8);
    const int pinned[][3] = {{0, 0, 13004}, {1, 64, 13004}, {512, 32800, 13004}, {1023, 65535, 13004}, {203, 13004, 0}};
    for (int i = 0; i < 5; ++i) PutRGB10(src.data(), i, {static_cast<uint16_t>(pinned[i][0]), 203, 0}, true);
    TranslateRGB10ToB64A(src.chars(), dst.chars(), 5, 1, 64, 128, 0, 1023, 0, 65535, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);  // width not a multiple of 16
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetB64A(dst.data(), i).r, pinned[i][1]) << pinned[i][0];
        EXPECT_EQ(GetB64A(dst.data(), i).g, 13004);
    }
    EXPECT_EQ(B64AVectorRule(203, {0, 1023, 0, 65535}), 13005);
}

TEST(RGB10Levels, B64AToRGB10PinnedValues) {
    std::vector<uint8_t> src(5 * 8), dst(5 * 4);
    // At 0…65535 to 0…1023, 32768 gives 512 while 7 and 8 both give 0. The last argument 0 goes
    // with reading the words in GetRGB10's false order.
    const int pinned[][2] = {{0, 0}, {7, 0}, {8, 0}, {32768, 512}, {65535, 1023}};
    for (int i = 0; i < 5; ++i) {
        const auto c = static_cast<uint16_t>(pinned[i][0]);
        PutB64A(src.data(), i, {0, c, c, c});
    }
    TranslateB64AToRGB10(reinterpret_cast<char*>(src.data()), reinterpret_cast<char*>(dst.data()), 5, 1, 40, 20, 0,
                         65535, 0, 1023, 1, 0);
    for (int i = 0; i < 5; ++i) {
        const auto v = static_cast<uint16_t>(pinned[i][1]);
        EXPECT_EQ(GetRGB10(dst.data(), i, false), (Rgb10{v, v, v})) << pinned[i][0];
    }
}

TEST(RGB10Levels, NarrowSourceRangesDoNotOverflow) {
    AlignedBytes src(16 * 4), dst(16 * 4);
    // Red runs 90…105 against levels 100…101, so 100 and below clamp to 0 and 101 up clamp to
    // 1023. Green 255 and blue 0 clamp to 1023 and 0.
    for (int i = 0; i < 16; ++i) PutARGB(src.data(), i, {0, static_cast<uint8_t>(90 + i), 255, 0});
    TranslateARGBToRGB10(src.chars(), dst.chars(), 16, 1, 64, 64, 100, 101, 0, 1023, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);  // the 12-bit scale does not fit
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(GetRGB10(dst.data(), i, true), (Rgb10{static_cast<uint16_t>(90 + i <= 100 ? 0 : 1023), 1023, 0}));
    }
    // A fraction that rounds to 32768 keeps 'b64a' off the vector body.
    AlignedBytes ten(16 * 4), wide(16 * 8), reference(16 * 8);
    for (int i = 0; i < 16; ++i) PutRGB10(ten.data(), i, {static_cast<uint16_t>(i * 60), 1, 1023}, true);
    // 0…100000 to 0…99999 has k = 0.99999, so w = 0 and 0.99999 × 32768 + 0.5 ≈ 32768.2 rounds to
    // 32768, past 15 bits. The entry must take the scalar body and match _CPU byte for byte.
    TranslateRGB10ToB64A(ten.chars(), wide.chars(), 16, 1, 64, 128, 0, 100000, 0, 99999, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    TranslateRGB10ToB64A_CPU(ten.chars(), reference.chars(), 16, 1, 64, 128, 0, 100000, 0, 99999, 1);
    EXPECT_EQ(0, std::memcmp(wide.data(), reference.data(), 16 * 8));
}

// Every call has equal source levels (5 and 5, 7 and 7, 9 and 9) except B64AToRGB10, whose span of
// 15 is refused too. Each must return paramErr and leave the destination canary intact.
TEST(RGB10Levels, EqualLevelsRefusedWithoutWriting) {
    const LookUpTable table = Linear();
    const ColorMatrix m = Encode601();
    GuardedFrame src(1, 256, 256);
    src.FillRandom(1);
    using Call = std::function<int(char*)>;
    const char* s = src.base();
    const std::pair<const char*, Call> calls[] = {
        {"ARGBToRGB10", [&](char* d) { return TranslateARGBToRGB10(s, d, 16, 1, 64, 64, 5, 5, 0, 1023, 1, 1); }},
        {"RGB10ToB64A", [&](char* d) { return TranslateRGB10ToB64A(s, d, 16, 1, 64, 128, 5, 5, 0, 65535, 1, 1); }},
        {"B64AToRGB10", [&](char* d) { return TranslateB64AToRGB10(s, d, 16, 1, 128, 64, 100, 115, 0, 1023, 1, 1); }},
        {"RGB10To2vuy", [&](char* d) { return TranslateRGB10To2vuy(s, d, 16, 1, 64, 32, m, table, 7, 7, 1, 1, 1); }},
        {"RGB10ToR4fl", [&](char* d) { return TranslateRGB10ToR4fl(s, d, 16, 1, 64, 256, m, table, 7, 7, 1, 1); }},
        {"ConvertRGB10ToARGB",
         [&](char* d) { return ConvertRGB10ToARGB(s, 16, 1, 64, d, 16, 1, 64, nullptr, 9, 9, 0, 255, 1, 1); }},
    };
    for (const auto& [name, call] : calls) {
        GuardedFrame dst(1, 256, 256);
        EXPECT_EQ(call(dst.base()), paramErr) << name;
        EXPECT_TRUE(dst.CanaryIntact()) << name;
    }
    // Sixteen apart is enough for 'b64a'.
    GuardedFrame dst(1, 256, 256);
    // A span of 16, one more, is accepted.
    EXPECT_EQ(0, TranslateB64AToRGB10(s, dst.base(), 16, 1, 128, 64, 100, 116, 0, 1023, 1, 1));
}

TEST(RGB10Words, ByteOrderAndPacking) {
    uint8_t bytes[4];
    AlignedBytes argb(16 * 4), words(16 * 4);
    // Only red is full, so each word is 1023 << 22 = 0xFFC00000, written FF C0 00 00 big-endian
    // and 00 00 C0 FF little-endian.
    for (int i = 0; i < 16; ++i) PutARGB(argb.data(), i, {0, 255, 0, 0});
    for (int order : {0, 1}) {
        for (unsigned char vector : {0, 1}) {
            TranslateARGBToRGB10(argb.chars(), words.chars(), 16, 1, 64, 64, 0, 255, 0, 1023, vector, order);
            const uint8_t expected[4] = {
                static_cast<uint8_t>(order ? 0xFF : 0x00), static_cast<uint8_t>(order ? 0xC0 : 0x00),
                static_cast<uint8_t>(order ? 0x00 : 0xC0), static_cast<uint8_t>(order ? 0x00 : 0xFF)};
            // Offset 60 is pixel 15, the row's last, checked for each order on both bodies.
            EXPECT_EQ(0, std::memcmp(words.data() + 60, expected, 4)) << order;
        }
    }
    writeR10KPixel(bytes, 1023, 0, 0);
    EXPECT_EQ(load_be32(bytes), 0xFFC00000u);
    // Green and blue are masked; red is not, so its high bits leave the word.
    writeR10KPixel(bytes, 1024 | 1, 0x400 | 3, 0x400 | 7);
    // 1025 shifted by 22 loses its bit 10 past the word and leaves 1, while the masks take 0x400
    // off green and blue.
    EXPECT_EQ(load_be32(bytes), (1u << 22) | (3u << 12) | (7u << 2));
}

// ---- RGB10 to ARGB with scaling ----

int LevelByte(int c, Levels l) {
    // Scaled and offset in double, clamped to 0…1023, rounded by adding a half, then capped at
    // 255.
    double v = static_cast<double>(c - l.srcBlack) * (l.dstWhite - l.dstBlack) / (l.srcWhite - l.srcBlack) + l.dstBlack;
    v = std::clamp(v, 0.0, 1023.0);
    return std::min(static_cast<int>(v + 0.5), 255);
}

TEST(RGB10ToARGB, EveryCodeOnBothBodies) {
    const Levels l{0, 1023, 0, 255};
    AlignedBytes src(1024 * 4), scalar(1024 * 4), vector(1024 * 4);
    for (int i = 0; i < 1024; ++i) {
        PutRGB10(src.data(), i, {Spread(i, 0, 1024), Spread(i, 1, 1024), Spread(i, 2, 1024)}, true);
    }
    const LookUpTable table = Linear();
    ConvertRGB10ToARGB(src.chars(), 1024, 1, 4096, scalar.chars(), 1024, 1, 4096, &table, 0, 1023, 0, 255, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);  // a table keeps it off the vector body
    // Without a table the same call takes the vector body.
    ConvertRGB10ToARGB(src.chars(), 1024, 1, 4096, vector.chars(), 1024, 1, 4096, nullptr, 0, 1023, 0, 255, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
    for (int i = 0; i < 1024; ++i) {
        const Argb8 s = GetARGB(scalar.data(), i), v = GetARGB(vector.data(), i);
        ASSERT_EQ(s.a, 255);
        ASSERT_EQ(v.a, 255);
        const uint8_t got[3] = {v.r, v.g, v.b}, reference[3] = {s.r, s.g, s.b};
        for (int k = 0; k < 3; ++k) {
            // The scalar body must match LevelByte exactly and the vector body the 12-bit rule.
            ASSERT_EQ(reference[k], LevelByte(Spread(i, k, 1024), l)) << i;
            ASSERT_EQ(got[k], TwelveBitRule(Spread(i, k, 1024), l, 255)) << i;
            ASSERT_LE(std::abs(got[k] - reference[k]), 1) << i;
        }
    }
    // At 0…1023 to 0…255, code 3 gives 0.748 and rounds to 1, code 2 gives 0.499 and rounds to 0,
    // and 259 gives 64.56, so 65. The 12-bit rule gives 64 for 259: 255 × 4096 / 1023 truncates to
    // 1020, and 259 × 1020 + 2048 = 266228 shifts to 64.
    EXPECT_EQ(LevelByte(1023, l), 255);
    EXPECT_EQ(LevelByte(3, l), 1);
    EXPECT_EQ(LevelByte(2, l), 0);
    EXPECT_EQ(LevelByte(259, l), 65);
    EXPECT_EQ(TwelveBitRule(259, l, 255), 64);
}

TEST(RGB10ToARGB, HalvingTakesEverySecondPixelOfEverySecondRow) {
    const int width = 1920, height = 1080;
    // The source is read-only, and the destination halves both sizes. Each output pixel must be
    // source pixel 2x of row 2y, checked on every seventh output row.
    GuardedFrame src(height, width * 4, width * 4);
    src.FillRandom(9);
    src.SetReadOnly(true);
    GuardedFrame dst(height / 2, width * 2, width * 2);
    const Levels l{0, 1023, 0, 255};
    EXPECT_EQ(0, ConvertRGB10ToARGB(src.base(), width, height, width * 4, dst.base(), width / 2, height / 2, width * 2,
                                    nullptr, 0, 1023, 0, 255, 0, 1));
    for (int y = 0; y < height / 2; y += 7) {
        for (int x = 0; x < width / 2; ++x) {
            const Rgb10 s = GetRGB10(src.row(2 * y), 2 * x, false);
            ASSERT_EQ(GetARGB(dst.row(y), x),
                      (Argb8{255, static_cast<uint8_t>(LevelByte(s.r, l)), static_cast<uint8_t>(LevelByte(s.g, l)),
                             static_cast<uint8_t>(LevelByte(s.b, l))}))
                << x << "," << y;
        }
    }
}

TEST(RGB10ToARGB, EmptySizesConvertNothing) {
    const LookUpTable table = Linear();
    GuardedFrame src(2, 64, 64), dst(2, 64, 64);
    // Each row zeroes one of source width, source height, destination width and destination
    // height.
    const int sizes[][4] = {{16, 2, 0, 2}, {16, 2, 16, 0}, {0, 2, 16, 2}, {16, 0, 16, 2}};
    for (const auto& s : sizes) {
        EXPECT_EQ(0, TranslateRGB10ToARGB_CPU(src.base(), s[0], s[1], 64, 1, dst.base(), s[2], s[3], 64, &table));
        EXPECT_EQ(0, TranslateRGB10ToARGBMultiLUT_CPU(src.base(), s[0], s[1], 64, dst.base(), s[2], s[3], 64, &table,
                                                      &table, &table, 1));
        // Each empty size returns 0 and leaves the destination canary untouched.
        EXPECT_TRUE(dst.CanaryIntact());
    }
}

TEST(RGB10ToARGB, MultiLUTTakesEachChannelThroughItsTable) {
    LookUpTable red{}, green{}, blue{};
    // Red ramps up in quarters and green ramps down from 255. Blue is 300 on even codes and NaN on
    // odd ones.
    for (int i = 0; i < 1025; ++i) {
        red[i] = i / 4.0;
        green[i] = 255 - i / 4.0;
        blue[i] = i % 2 ? std::numeric_limits<double>::quiet_NaN() : 300;
    }
    std::vector<uint8_t> src(8), dst(8);
    PutRGB10(src.data(), 0, {1022, 1022, 1022}, true);
    // Code 1022 gives red 255.5, green −0.5 and blue 300, written 255, 0, 255. Code 5 gives red
    // 1.25, green 253.75 and blue NaN, written 1, 254, 0.
    PutRGB10(src.data(), 1, {5, 5, 5}, true);
    TranslateRGB10ToARGBMultiLUT_CPU(reinterpret_cast<char*>(src.data()), 2, 1, 8, reinterpret_cast<char*>(dst.data()),
                                     2, 1, 8, &red, &green, &blue, 1);
    EXPECT_EQ(GetARGB(dst.data(), 0), (Argb8{255, 255, 0, 255}));  // 255.5 and 300 clamp to 255
    EXPECT_EQ(GetARGB(dst.data(), 1), (Argb8{255, 1, 254, 0}));    // NaN gives 0
}

// ---- through the colour matrix ----

void FillRgb10(AlignedBytes& frame, int pixels, uint32_t seed) {
    std::mt19937 random(seed);
    for (int i = 0; i < pixels; ++i) {
        PutRGB10(frame.data(), i,
                 {static_cast<uint16_t>(random() % 1024), static_cast<uint16_t>(random() % 1024),
                  static_cast<uint16_t>(random() % 1024)},
                 true);
    }
}

TEST(RGB10Matrix, GreyRowKeepsOneChromaAndBothBodiesAgreeWithinOne) {
    const LookUpTable table = Linear();
    const ColorMatrix m = Encode601();
    AlignedBytes grey(64 * 4), out(64 * 2);
    // With equal RGB of 600 everywhere, every pair's filtered chroma must equal the first pair's.
    for (int i = 0; i < 64; ++i) PutRGB10(grey.data(), i, {600, 600, 600}, false);
    TranslateRGB10To2vuy(grey.chars(), out.chars(), 64, 1, 256, 128, m, table, 0, 1023, 1, 1, 0);
    for (int p = 1; p < 32; ++p) {
        EXPECT_EQ(Get2vuyPair(out.data(), p).cb, Get2vuyPair(out.data(), 0).cb);
        EXPECT_EQ(Get2vuyPair(out.data(), p).cr, Get2vuyPair(out.data(), 0).cr);
    }
    // Only the source levels are read here, and the destination fields stay 0.
    for (const Levels& l : {Levels{0, 1023, 0, 0}, Levels{64, 940, 0, 0}, Levels{900, 100, 0, 0}}) {
        for (int width : {8, 16, 1920}) {
            const int height = 3;
            AlignedBytes src(width * 4 * height), scalar(width * 2 * height), vector(width * 2 * height);
            // Each width seeds its own random source.
            FillRgb10(src, width * height, static_cast<uint32_t>(width));
            TranslateRGB10To2vuy_CPU(src.chars(), scalar.chars(), width, height, width * 4, width * 2, m, table,
                                     l.srcBlack, l.srcWhite, 1, 1);
            TranslateRGB10To2vuy(src.chars(), vector.chars(), width, height, width * 4, width * 2, m, table, l.srcBlack,
                                 l.srcWhite, 1, 1, 1);
            ASSERT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
            for (int i = 0; i < width * 2 * height; ++i) {
                // Bytes are compared one by one, each within one code.
                ASSERT_LE(std::abs(scalar.data()[i] - vector.data()[i]), 1) << width << " byte " << i;
            }
        }
    }
}

TEST(RGB10Matrix, TableOrUnfilteredChromaKeepsTheScalarBody) {
    LookUpTable gamma;
    MakePowerLUT10_1023(gamma, 18, 22);
    const ColorMatrix m = Encode601();
    AlignedBytes src(16 * 4), out(16 * 16);
    FillRgb10(src, 16, 4);
    // A non-linear table, or the filter off (the 0 in the next call), keeps each entry on the
    // scalar body even with the vector argument set.
    TranslateRGB10To2vuy(src.chars(), out.chars(), 16, 1, 64, 32, m, gamma, 0, 1023, 1, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    TranslateRGB10To2vuy(src.chars(), out.chars(), 16, 1, 64, 32, m, Linear(), 0, 1023, 0, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    TranslateRGB10ToR4fl(src.chars(), out.chars(), 16, 1, 64, 256, m, gamma, 0, 1023, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    TranslateR4flToRGB10(out.chars(), src.chars(), 16, 1, 256, 64, Decode601(), gamma, 0, 1023, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
}

TEST(RGB10Matrix, R4flBlackRoundTrip) {
    const LookUpTable table = Linear();
    for (unsigned char vector : {0, 1}) {
        // rgb is all zero, so every pixel is black. back starts at 0xAA, so any byte left
        // unwritten fails the comparison.
        AlignedBytes rgb(8 * 4), r4fl(8 * 16), back(8 * 4, 0xAA);
        TranslateRGB10ToR4fl(rgb.chars(), r4fl.chars(), 8, 1, 32, 128, Encode601(), table, 0, 1023, vector, 1);
        const AyuvF p = GetR4fl(r4fl.data(), 7);
        EXPECT_EQ(p.a, 1.0f);
        // Black encodes to Y' 64 / 1023 ≈ 0.0626 and to Cb and Cr 512 / 1023 ≈ 0.5005.
        EXPECT_NEAR(p.y, 0.0626, 1e-4);
        EXPECT_NEAR(p.cb, 0.5005, 1e-4);
        EXPECT_NEAR(p.cr, 0.5005, 1e-4);
        TranslateR4flToRGB10(r4fl.chars(), back.chars(), 8, 1, 128, 32, Decode601(), table, 0, 1023, vector, 1);
        EXPECT_EQ(LastTranslatorBody(), vector ? TranslatorBody::kVector : TranslatorBody::kScalar);
        // Decoding back must give black on both bodies.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(GetRGB10(back.data(), i, true), (Rgb10{0, 0, 0}));
    }
}

TEST(RGB10Matrix, R4flBodiesAgreeWithinOneCode) {
    const LookUpTable table = Linear();
    const int width = 64, height = 2;
    for (const Levels& l : {Levels{0, 1023, 0, 1023}, Levels{64, 940, 64, 940}}) {
        AlignedBytes rgb(width * height * 4), scalar(width * height * 16), vector(width * height * 16);
        FillRgb10(rgb, width * height, 11);
        TranslateRGB10ToR4fl_CPU(rgb.chars(), scalar.chars(), width, height, width * 4, width * 16, Encode601(), table,
                                 l.srcBlack, l.srcWhite, 1);
        // The Altivec body takes no table, so the scalar side uses the linear one. Its float
        // samples must stay within 0…1 and within one 10-bit step of the scalar ones.
        TranslateRGB10ToR4fl_Altivec(rgb.chars(), vector.chars(), width, height, width * 4, width * 16, Encode601(),
                                     l.srcBlack, l.srcWhite);
        for (int i = 0; i < width * height * 4; ++i) {
            const float s = GetBigFloat(scalar.data() + 4 * i), v = GetBigFloat(vector.data() + 4 * i);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            ASSERT_NEAR(s, v, 1.0 / 1023 + 1e-6) << i;
        }
        // Back again from random samples around the unit range.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> around(-0.2f, 1.2f);
        // The scalar output is overwritten with random samples in −0.2…1.2, which become the
        // common source of both decodes.
        for (int i = 0; i < width * height * 4; ++i) PutBigFloat(scalar.data() + 4 * i, around(random));
        AlignedBytes fromScalar(width * height * 4), fromVector(width * height * 4);
        TranslateR4flToRGB10_CPU(scalar.chars(), fromScalar.chars(), width, height, width * 16, width * 4, Decode601(),
                                 table, l.dstBlack, l.dstWhite, 1);
        TranslateR4flToRGB10_Altivec(scalar.chars(), fromVector.chars(), width, height, width * 16, width * 4,
                                     Decode601(), l.dstBlack, l.dstWhite);
        for (int i = 0; i < width * height; ++i) {
            const Rgb10 s = GetRGB10(fromScalar.data(), i, true), v = GetRGB10(fromVector.data(), i, true);
            ASSERT_LE(std::abs(s.r - v.r), 1) << i;
            ASSERT_LE(std::abs(s.g - v.g), 1) << i;
            ASSERT_LE(std::abs(s.b - v.b), 1) << i;
        }
    }
}

TEST(RGB10Matrix, R4flNaNCountsAsZero) {
    const LookUpTable table = Linear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AlignedBytes r4fl(8 * 16), nanLuma(8 * 16);
    for (int i = 0; i < 8; ++i) {
        // One frame has alpha 1 and luma 0, the other NaN alpha and luma, both with neutral
        // 512/1023 chroma. The NaN frame must decode the same as the zero one.
        PutR4fl(r4fl.data(), i, {1.0f, 0.0f, 512.0f / 1023, 512.0f / 1023});
        PutR4fl(nanLuma.data(), i, {nan, nan, 512.0f / 1023, 512.0f / 1023});
    }
    for (unsigned char vector : {0, 1}) {
        AlignedBytes expected(8 * 4), got(8 * 4);
        TranslateR4flToRGB10(r4fl.chars(), expected.chars(), 8, 1, 128, 32, Decode601(), table, 0, 1023, vector, 1);
        TranslateR4flToRGB10(nanLuma.chars(), got.chars(), 8, 1, 128, 32, Decode601(), table, 0, 1023, vector, 1);
        EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), 32)) << int{vector};
    }
}

TEST(RGB10Matrix, TwoVuyBlackAndWhiteToRGB10) {
    const LookUpTable table = Linear();
    std::vector<uint8_t> yuv(8), rgb(16);
    // Pair 0 is black then white and pair 1 white then black, all with neutral chroma. Destination
    // levels 64…940 put luma 16 at 64 and 235 at 940 in both word orders, and pixel 3 is pair 1's
    // second.
    Put2vuyPair(yuv.data(), 0, {128, 16, 128, 235});
    Put2vuyPair(yuv.data(), 1, {128, 235, 128, 16});
    for (int order : {0, 1}) {
        Translate2vuyToRGB10(reinterpret_cast<char*>(yuv.data()), reinterpret_cast<char*>(rgb.data()), 4, 1, 8, 16,
                             Decode601(), table, 64, 940, 1, 1, order);
        EXPECT_EQ(GetRGB10(rgb.data(), 0, order), (Rgb10{64, 64, 64}));
        EXPECT_EQ(GetRGB10(rgb.data(), 1, order), (Rgb10{940, 940, 940}));
        EXPECT_EQ(GetRGB10(rgb.data(), 3, order), (Rgb10{64, 64, 64}));
    }
}

}  // namespace
