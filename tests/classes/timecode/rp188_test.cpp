/*
 * Tests for CRP188, which turns one timecode into a frame count, four separate values, text and a
 * register image (the words Low, High and DBB), and back again. The helpers TextOf, CountOf and
 * ImageOf wrap the getters that use out parameters. Each test builds an object from a count, from
 * values, from text or from an image, and checks the other forms against worked numbers. The cases
 * cover 29.97 drop-frame counting, wrapping at midnight, values that are too large, BCD digit
 * fields and flag bits, user bits, Varicam rate codes and format 0, which stands for the object's
 * own format.
 */
#include "classes/rp188.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Drops the getter's boolean result. The Validity test shows that an invalid object leaves the
// text empty.
std::string TextOf(const CRP188& tc) {
    std::string text;
    tc.GetRP188Str(text);
    return text;
}

// Starts at 0 and ignores the getter's result, so callers compare only the count.
uint32_t CountOf(const CRP188& tc) {
    uint32_t count = 0;
    tc.GetFrameCount(count);
    return count;
}

// Zero-initialised, so any field the getter does not write compares as 0.
RP188_STRUCT ImageOf(const CRP188& tc) {
    RP188_STRUCT image{};
    tc.GetRP188Reg(image);
    return image;
}

// Lists the six concrete formats. kTimecodeFormatCurrent is left out because it means whatever
// format the object already has.
constexpr TimecodeFormat kAllFormats[] = {kTimecodeFormat24, kTimecodeFormat25,
                                          kTimecodeFormat30, kTimecodeFormat2997Drop,
                                          kTimecodeFormat50, kTimecodeFormat60};

// At 24 fps, count 89356 is 86400 for the hour, plus 2880 for two minutes, plus 72 for three
// seconds, plus 4, which gives 01:02:03:04. A count of a full day, such as 25 * 86400, wraps to
// midnight.
TEST(RP188, TextOfFrameCountsAtEveryRate) {
    struct Case { TimecodeFormat format; uint32_t count; const char* text; };
    // In drop-frame, 17982 is ten minutes: 18000 labels minus 2 for each of the nine minutes that
    // skip frames. One hour, 107892, is six of these blocks.
    constexpr Case cases[] = {
        {kTimecodeFormat24, 89356, "01:02:03:04"},
        {kTimecodeFormat24, 24 * 86400 - 1, "23:59:59:23"},
        {kTimecodeFormat25, 90000, "01:00:00:00"},
        {kTimecodeFormat25, 25 * 86400, "00:00:00:00"},
        {kTimecodeFormat30, 1800, "00:01:00:00"},
        {kTimecodeFormat30, 2591999, "23:59:59:29"},
        {kTimecodeFormat50, 186154, "01:02:03:04"},
        {kTimecodeFormat60, 223384, "01:02:03:04"},
        // Drop-frame: frames 0 and 1 are skipped at each minute but every tenth.
        {kTimecodeFormat2997Drop, 1799, "00:00:59;29"},
        {kTimecodeFormat2997Drop, 1800, "00:01:00;02"},
        {kTimecodeFormat2997Drop, 3597, "00:01:59;29"},
        {kTimecodeFormat2997Drop, 3598, "00:02:00;02"},
        {kTimecodeFormat2997Drop, 17981, "00:09:59;29"},
        {kTimecodeFormat2997Drop, 17982, "00:10:00;00"},
        {kTimecodeFormat2997Drop, 17983, "00:10:00;01"},
        {kTimecodeFormat2997Drop, 19782, "00:11:00;02"},
        {kTimecodeFormat2997Drop, 107892, "01:00:00;00"},
        {kTimecodeFormat2997Drop, 2589407, "23:59:59;29"},
        {kTimecodeFormat2997Drop, 2589408, "00:00:00;00"},
    };
    for (const auto& c : cases) {
        CRP188 tc(c.count, c.format);
        EXPECT_EQ(TextOf(tc), c.text) << "format " << c.format << " count " << c.count;
    }
}

// The text as printf gives it from the object's own values, and the BCD
// digit fields of its register image read back as text the same way.
std::string PrintedText(const CRP188& tc) {
    // Rebuilds the expected text from the four stored values. Drop-frame formats use ';' before
    // the frames, so a match shows GetRP188Str pads with zeros and picks its separator from the
    // format.
    uint32_t h = 0, m = 0, s = 0, f = 0;
    tc.GetRP188Hrs(h);
    tc.GetRP188Mins(m);
    tc.GetRP188Secs(s);
    tc.GetRP188Frms(f);
    char text[32];
    std::snprintf(text, sizeof text, tc.FormatIsDropFrame() ? "%02u:%02u:%02u;%02u" : "%02u:%02u:%02u:%02u", h, m,
                  s, f);
    return text;
}

// Reads the BCD digits out of the image. High bits 24–25 and 16–19 hold the hour digits, bits 8–10
// and 0–3 the minute digits. Low bits 24–26 and 16–19 hold the second digits, bits 8–9 and 0–3 the
// frame digits. Example: Low 0x20530004 reads as seconds 03 and frames 04.
std::string DigitFieldsOf(const CRP188& tc, bool drop) {
    const RP188_STRUCT image = ImageOf(tc);
    char text[32];
    // The frame-tens field is two bits wide: its digit's third bit is the
    // drop-frame flag, set from the format.
    std::snprintf(text, sizeof text, drop ? "%X%X:%X%X:%X%X;%X%X" : "%X%X:%X%X:%X%X:%X%X", (image.High >> 24) & 0x3,
                  (image.High >> 16) & 0xF, (image.High >> 8) & 0x7, image.High & 0xF, (image.Low >> 24) & 0x7,
                  (image.Low >> 16) & 0xF, (image.Low >> 8) & 0x3, image.Low & 0xF);
    return text;
}

// Builds objects from out-of-range values and from counts across the day, in every format.
// GetRP188Str must always match printf of the stored values, and the image digits must match too,
// but only while the frame tens fits in two bits.
TEST(RP188, DigitsAsPrintfWouldFormatThem) {
    struct Case { uint32_t hours, minutes, seconds, frames; };
    constexpr Case times[] = {
        {0, 0, 0, 0},         {23, 59, 59, 59},      {25, 61, 61, 31},  {0, 0, 0, UINT32_MAX},
        {0, 0, UINT32_MAX, 30}, {UINT32_MAX, 0, 0, 0}, {9, 9, 9, 9},      {10, 10, 10, 10},
        {0, 1, 0, 0},         {0, 1, 0, 1},          {0, 10, 0, 1},     {19, 39, 0, 49},
    };
    for (TimecodeFormat format : kAllFormats) {
        const bool drop = format == kTimecodeFormat2997Drop;
        // Used below to check that splitting a count never gives a frame number at or above the
        // rate.
        const uint32_t fps = CRP188().FramesPerSecond(format);
        for (const Case& c : times) {
            const CRP188 tc(c.frames, c.seconds, c.minutes, c.hours, format);
            ASSERT_EQ(TextOf(tc), PrintedText(tc)) << "format " << format << " " << c.hours << ":" << c.minutes;
            uint32_t f = 0;
            tc.GetRP188Frms(f);
            // From 40 frames up, the two-bit tens field cannot hold the digit, so the image check
            // is skipped.
            if (f < 40) {
                EXPECT_EQ(DigitFieldsOf(tc, drop), TextOf(tc)) << "format " << format;
            }
        }
        const uint32_t perDay = CRP188().MaxFramesPerDay(format);
        // Steps by 1 through the first two minutes (3600 counts), where drop-frame skips labels,
        // then by 331. The test includes perDay itself, which must wrap to midnight.
        for (uint32_t count = 0; count <= perDay; count += count < 2 * 1800 ? 1 : 331) {
            const CRP188 tc(count, format);
            ASSERT_EQ(TextOf(tc), PrintedText(tc)) << "format " << format << " count " << count;
            uint32_t f = 0;
            tc.GetRP188Frms(f);
            ASSERT_LT(f, fps);
            if (f < 40) {
                ASSERT_EQ(DigitFieldsOf(tc, drop), TextOf(tc)) << "format " << format << " count " << count;
            }
        }
    }
}

TEST(RP188, FrameCountsSurviveTextAndBack) {
    // Every count of the first twenty drop-frame minutes, and a stride through
    // the day for every format.
    for (uint32_t count = 0; count < 36000; ++count) {
        const CRP188 tc(count, kTimecodeFormat2997Drop);
        ASSERT_EQ(CountOf(tc), count) << TextOf(tc);
        // Reading the printed text back in the same format must give the same count, so text and
        // count are exact inverses for every label that exists.
        ASSERT_EQ(CountOf(CRP188(TextOf(tc), kTimecodeFormat2997Drop)), count) << TextOf(tc);
    }
    for (TimecodeFormat format : kAllFormats) {
        const uint32_t perDay = CRP188().MaxFramesPerDay(format);
        // The stride of 997 stays below perDay, so this loop never reaches the wrap at midnight.
        for (uint32_t count = 0; count < perDay; count += 997) {
            const CRP188 tc(count, format);
            ASSERT_EQ(CountOf(tc), count) << "format " << format << " " << TextOf(tc);
            ASSERT_EQ(CountOf(CRP188(TextOf(tc), format)), count) << TextOf(tc);
        }
    }
}

// In drop-frame, minute 1 starts at count 1800 with label ;02. So 00:01:00;29 is 1827 and
// 00:01:01;00 is 1828. The last label of the day is one less than the 2589408 frames in a day.
TEST(RP188, FrameCountsOfKnownTimes) {
    struct Case { uint32_t hours, minutes, seconds, frames; TimecodeFormat format; uint32_t count; };
    constexpr Case cases[] = {
        {1, 2, 3, 4, kTimecodeFormat24, 89356},
        {0, 1, 0, 2, kTimecodeFormat2997Drop, 1800},
        {0, 1, 0, 3, kTimecodeFormat2997Drop, 1801},
        {0, 1, 1, 0, kTimecodeFormat2997Drop, 1828},
        {0, 10, 0, 0, kTimecodeFormat2997Drop, 17982},
        {1, 0, 0, 0, kTimecodeFormat2997Drop, 107892},
        {23, 59, 59, 29, kTimecodeFormat2997Drop, 2589407},
    };
    for (const auto& c : cases) {
        const CRP188 tc(c.frames, c.seconds, c.minutes, c.hours, c.format);
        EXPECT_EQ(CountOf(tc), c.count) << TextOf(tc);
    }
}

// Labels ;00 and ;01 do not exist at minutes that are not a multiple of ten, and become ;02.
// Minutes 10 and 20 keep them.
TEST(RP188, DropFrameLabelsThatDoNotExistMoveToFrameTwo) {
    struct Case { uint32_t minutes, seconds, frames; const char* text; };
    constexpr Case cases[] = {
        {1, 0, 0, "00:01:00;02"},
        {1, 0, 1, "00:01:00;02"},
        {1, 0, 2, "00:01:00;02"},
        {1, 1, 0, "00:01:01;00"},
        {10, 0, 0, "00:10:00;00"},
        {20, 0, 1, "00:20:00;01"},
        {59, 0, 0, "00:59:00;02"},
    };
    for (const auto& c : cases) {
        const CRP188 tc(c.frames, c.seconds, c.minutes, 0, kTimecodeFormat2997Drop);
        EXPECT_EQ(TextOf(tc), c.text);
    }
    // The same labels exist without drop-frame counting.
    EXPECT_EQ(TextOf(CRP188(0, 0, 1, 0, kTimecodeFormat30)), "00:01:00:00");
}

// ConvertFrameCount returns true only for the drop-frame format. It reduces the count modulo the
// day first, so 25 * 86400 + 26 at 25 fps gives 00:00:01:01.
TEST(RP188, ConvertFrameCountSplitsKnownCounts) {
    struct Case { TimecodeFormat format; uint32_t count; uint32_t h, m, s, f; bool drop; };
    constexpr Case cases[] = {
        {kTimecodeFormat2997Drop, 1800, 0, 1, 0, 2, true},
        {kTimecodeFormat2997Drop, 2589408, 0, 0, 0, 0, true},
        {kTimecodeFormat2997Drop, 17981, 0, 9, 59, 29, true},
        {kTimecodeFormat60, 223384, 1, 2, 3, 4, false},
        {kTimecodeFormat25, 25 * 86400 + 26, 0, 0, 1, 1, false},
    };
    // The object is at 24 fps. It matters only for the kTimecodeFormatCurrent call below.
    const CRP188 tc(0, kTimecodeFormat24);
    for (const auto& c : cases) {
        // The value 99 shows whether each output was overwritten.
        uint32_t h = 99, m = 99, s = 99, f = 99;
        EXPECT_EQ(tc.ConvertFrameCount(c.count, c.format, h, m, s, f), c.drop);
        EXPECT_EQ((std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s) + ":" +
                   std::to_string(f)),
                  (std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s) +
                   ":" + std::to_string(c.f)))
            << "count " << c.count;
    }
    // Splitting changes nothing; format 0 splits in the object's own format.
    EXPECT_EQ(TextOf(tc), "00:00:00:00");
    uint32_t h, m, s, f;
    // At this object's 24 fps, 86400 frames is exactly one hour. At 30 fps the same count would
    // give 00:48.
    tc.ConvertFrameCount(24 * 3600, kTimecodeFormatCurrent, h, m, s, f);
    EXPECT_EQ(h, 1u);
}

// Each value carries into the next, and hours reduce modulo 24. Example at 30 fps: 31 frames
// become 1 s 1 f, 62 s become 1 m 2 s, 62 m become 1 h 2 m, and 26 h become 2, which gives
// 02:02:02:01. UINT32_MAX hours gives 15, because 2^32 − 1 mod 24 is 15.
TEST(RP188, ValuesAreNormalisedWithoutWrapping) {
    struct Case { uint32_t hours, minutes, seconds, frames; const char* text; };
    constexpr Case cases[] = {
        {25, 61, 61, 31, "02:02:02:01"},
        {0, 0, 0, UINT32_MAX, "00:12:56:15"},
        {0, 0, UINT32_MAX, 30, "06:28:16:00"},  // a 32-bit carry would wrap to 00:00:00:00
        {UINT32_MAX, 0, 0, 0, "15:00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOf(CRP188(c.frames, c.seconds, c.minutes, c.hours, kTimecodeFormat30)), c.text);
}

// In the rate code, group 4 (Low bits 28–31) holds the tens of the rate and group 3 (bits 20–23)
// its units. So 0x2…5… reads as 25. For the drop case, Low byte 0x06 is frame tens 2 plus bit 10,
// the drop-frame flag.
TEST(RP188, RegisterImagesOfKnownTimes) {
    struct Case { uint32_t hours, minutes, seconds, frames; TimecodeFormat format; uint32_t low, high; };
    constexpr Case cases[] = {
        // Digits in BCD, plus the format's Varicam rate code in binary groups 3 and 4.
        {1, 2, 3, 4, kTimecodeFormat25, 0x20530004, 0x00010002},
        {23, 59, 59, 29, kTimecodeFormat2997Drop, 0x35090609, 0x02030509},
        {12, 34, 56, 23, kTimecodeFormat24, 0x25460203, 0x01020304},
        {0, 0, 0, 0, kTimecodeFormat30, 0x30000000, 0x00000000},
        {0, 0, 0, 49, kTimecodeFormat50, 0x50000009, 0x00000000},
    };
    for (const auto& c : cases) {
        const RP188_STRUCT image = ImageOf(CRP188(c.frames, c.seconds, c.minutes, c.hours, c.format));
        // An image built from values has no DBB bits set.
        EXPECT_EQ(image.DBB, 0u);
        EXPECT_EQ(image.Low, c.low) << std::hex << "low " << image.Low << " high " << image.High;
        EXPECT_EQ(image.High, c.high) << std::hex << "low " << image.Low << " high " << image.High;
    }
}

// For 59, the tens digit 5 is 0b101. Only its low bit 1 survives, followed by the units 9.
TEST(RP188, FrameTensAboveThreeKeepOnlyTwoBits) {
    // The frame-tens field is two bits wide and bit 10 is the drop-frame flag,
    // so frames 40 to 59 come back from the register image as 0 to 19.
    struct Case { uint32_t frames; TimecodeFormat format; const char* read; };
    constexpr Case cases[] = {
        {39, kTimecodeFormat60, "00:00:00:39"},
        {40, kTimecodeFormat60, "00:00:00:00"},
        {59, kTimecodeFormat60, "00:00:00:19"},
        {49, kTimecodeFormat50, "00:00:00:09"},
    };
    for (const auto& c : cases) {
        const CRP188 tc(c.frames, 0, 0, 0, c.format);
        uint32_t frames = 0;
        tc.GetRP188Frms(frames);
        EXPECT_EQ(frames, c.frames) << "the values themselves are kept";
        EXPECT_EQ(TextOf(CRP188(ImageOf(tc), c.format)), c.read) << "frames " << c.frames;
    }
}

// Low: seconds tens 5 and units 6, frame tens 1 and units 7, Varicam active bits 4 and 5, drop
// flag bit 10, colour flag bit 11, bit 27, and groups 4 and 3 set to 2 and 4. High: hours 12,
// minutes 34 and bit 26. DBB bit 17 marks the image fresh.
TEST(RP188, TakingAnImageDecodesDigitsAndFlags) {
    // 12:34:56:17 with every flag bit set.
    RP188_STRUCT words{};
    words.DBB = 1u << 17;
    words.Low = (5u << 24) | (6u << 16) | (1u << 8) | 7u | (1u << 4) | (1u << 5) | (1u << 10) |
                (1u << 11) | (1u << 27) | (0x2u << 28) | (0x4u << 20);
    words.High = (1u << 24) | (2u << 16) | (3u << 8) | 4u | (1u << 26);

    CRP188 tc(words, kTimecodeFormat30);
    EXPECT_EQ(TextOf(tc), "12:34:56:17") << "':' before the frames whatever the drop flag says";
    uint32_t h, m, s, f;
    ASSERT_TRUE(tc.GetRP188Hrs(h) && tc.GetRP188Mins(m) && tc.GetRP188Secs(s) && tc.GetRP188Frms(f));
    // Packs the four values into one number, so a single comparison checks 12:34:56:17.
    EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + f, 12345617u);
    EXPECT_TRUE(tc.IsFresh());
    EXPECT_TRUE(tc.IsVaricamActiveF0());
    EXPECT_TRUE(tc.IsVaricamActiveF1());
    EXPECT_TRUE(tc.HasDropFrameFlag());
    EXPECT_TRUE(tc.HasColorFrameFlag());
    // The rate is taken from groups 4 and 3 as tens and units: 2 * 10 + 4 = 24.
    EXPECT_EQ(tc.GetTakenVaricamRate(), 24u);
    EXPECT_EQ(tc.GetFieldID(), 1u) << "low bit 27 is the field ID at 30 frames";
    EXPECT_FALSE(tc.GetBFGFlag(0));
    // At 30 frames, High bit 26 is flag 1.
    EXPECT_TRUE(tc.GetBFGFlag(1));
    EXPECT_FALSE(tc.GetBFGFlag(2));
    EXPECT_EQ(ImageOf(tc).Low, words.Low);
    EXPECT_EQ(ImageOf(tc).High, words.High);

    // In the 25 and 50 frame formats low bit 27 is flag 0 and high bit 27 the field ID.
    const CRP188 at25(words, kTimecodeFormat25);
    EXPECT_EQ(at25.GetFieldID(), 0u);
    EXPECT_TRUE(at25.GetBFGFlag(0));
    // At 50 frames, High bit 27 becomes the field ID and High bit 11 becomes flag 2.
    words.High |= 1u << 27 | 1u << 11;
    const CRP188 at50(words, kTimecodeFormat50);
    EXPECT_EQ(at50.GetFieldID(), 1u);
    EXPECT_TRUE(at50.GetBFGFlag(2));
    // At 24 frames, Low bit 27 is the field ID, as at 30, so the flags checked here come from High
    // bits 27 and 11.
    const CRP188 at24(words, kTimecodeFormat24);
    EXPECT_TRUE(at24.GetBFGFlag(0));
    EXPECT_TRUE(at24.GetBFGFlag(2));

    // Freshness depends only on DBB bit 17. With it cleared, the image reads as not fresh.
    words.DBB = 0;
    EXPECT_FALSE(CRP188(words, kTimecodeFormat30).IsFresh());
}

// Nibbles 0xB and 0xC in Low and 0xF and 0xA in High are not BCD digits. Each reads as 0, so the
// count is 0 too.
TEST(RP188, DigitNibblesAboveNineReadAsZero) {
    RP188_STRUCT words{};
    words.Low = 0xB | (0xC << 16);
    words.High = 0xF | (0xA << 16);
    const CRP188 tc(words, kTimecodeFormat30);
    EXPECT_EQ(TextOf(tc), "00:00:00:00");
    EXPECT_EQ(CountOf(tc), 0u);
}

// Each field keeps only its leading decimal digits: "1a" reads 1, while "ab", "-1", "+3" and "x4"
// read 0. Fields not given are 0. A ';' separator is accepted, but the 30-frame format prints ':'.
TEST(RP188, TextParsingReadsOnlyWhatIsThere) {
    struct Case { const char* text; const char* result; };
    constexpr Case cases[] = {
        {"01:02:03:04", "01:02:03:04"},
        {"01:02:03;04", "01:02:03:04"},
        {"", "00:00:00:00"},
        {"1", "01:00:00:00"},
        {"01:02", "01:02:00:00"},
        {"01:02:03:4", "01:02:03:04"},
        {"ab:12:cd:05", "00:12:00:05"},
        {"-1:-2:+3:x4", "00:00:00:00"},
        {"1a:02:03:04", "01:02:03:04"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(CRP188(std::string(c.text), kTimecodeFormat30)), c.result) << '"' << c.text << '"';
    // A drop-frame text is normalised like any set from values.
    EXPECT_EQ(TextOf(CRP188(std::string("00:01:00:00"), kTimecodeFormat2997Drop)), "00:01:00;02");
}

// The text shows groups 8 down to 1 as hex digits in pairs. Groups 0 and 9 are outside the eight
// groups and read 0. VaricamFrameRate combines groups 4 and 3 without limiting them to decimal
// digits, so 0xA and 0xB give 111.
TEST(RP188, UserBits) {
    RP188_STRUCT words{};
    words.Low = 0xA0B0C0D0;   // groups 1 to 4: D, C, B, A
    words.High = 0x10203040;  // groups 5 to 8: 4, 3, 2, 1
    CRP188 tc(words, kTimecodeFormat30);
    std::string text;
    EXPECT_TRUE(tc.GetRP188UserBitsStr(text));
    EXPECT_EQ(text, "12 34 AB CD");
    EXPECT_STREQ(tc.GetRP188UserBitsCString(), "12 34 AB CD");
    constexpr uint32_t groups[] = {0, 0xD, 0xC, 0xB, 0xA, 4, 3, 2, 1, 0};
    for (uint32_t n = 0; n <= 9; ++n) EXPECT_EQ(tc.BinaryGroup(n), groups[n]) << "group " << n;
    EXPECT_EQ(tc.VaricamFrameRate(), 0xAu * 10 + 0xB);

    CRP188 zero(RP188_STRUCT{}, kTimecodeFormat30);
    EXPECT_STREQ(zero.GetRP188UserBitsCString(), "00 00 00 00");
}

// UDW(1) to UDW(8) are the nibbles of Low and UDW(9) to UDW(16) those of High, each from the least
// significant nibble up. 0 and 17 give 0.
TEST(RP188, UDWAnswersNibblesOfTheTwoWords) {
    RP188_STRUCT words{};
    words.Low = 0x87654321;
    words.High = 0xFEDCBA98;
    const CRP188 tc(words, kTimecodeFormat30);
    constexpr uint32_t nibbles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0};
    for (uint32_t n = 0; n <= 17; ++n) EXPECT_EQ(tc.UDW(n), nibbles[n]) << "nibble " << n;
}

// SetVaricamRate writes the whole frames per second into groups 4 and 3 and clears Low bit 31.
// Rates of 59.94, 29.97, 23.98 and 14.98 round up. Unknown and out-of-range rates write 0.
TEST(RP188, VaricamRateCodes) {
    struct Case { MAVKFrameRate rate; uint32_t fps; };
    constexpr Case cases[] = {
        {MAVK_FRAMERATE_6000, 60}, {MAVK_FRAMERATE_5994, 60}, {MAVK_FRAMERATE_3000, 30},
        {MAVK_FRAMERATE_2997, 30}, {MAVK_FRAMERATE_2500, 25}, {MAVK_FRAMERATE_2400, 24},
        {MAVK_FRAMERATE_2398, 24}, {MAVK_FRAMERATE_5000, 50}, {MAVK_FRAMERATE_1500, 15},
        {MAVK_FRAMERATE_1498, 15}, {MAVK_FRAMERATE_UNKNOWN, 0}, {static_cast<MAVKFrameRate>(9), 0},
    };
    RP188_STRUCT words{};
    words.Low = 0xFFFFFFFF;
    for (const auto& c : cases) {
        // Every image starts with Low all ones, so the mask check below shows which bits the
        // setter changed.
        CRP188 tc(words, kTimecodeFormat30);
        tc.SetVaricamRate(c.rate);
        EXPECT_EQ(tc.VaricamFrameRate(), c.fps) << "rate " << c.rate;
        const uint32_t low = ImageOf(tc).Low;
        EXPECT_EQ(low >> 31, 0u) << "bit 31 cleared";
        EXPECT_EQ(low & 0x0F0FFFFF, 0x0F0FFFFFu) << "nothing else touched";
        // GetTakenVaricamRate keeps the rate read when the image was taken: 0xF * 10 + 0xF = 165.
        EXPECT_EQ(tc.GetTakenVaricamRate(), 0xFu * 10 + 0xF) << "the taken rate stays";
    }
    CRP188 tc(0, kTimecodeFormat30);
    tc.SetVaricamRate(MAVK_FRAMERATE_2500);
    // For 25, the units 5 go to group 3 and the tens 2 to Low bits 28–30.
    EXPECT_EQ(tc.BinaryGroup(3), 5u);
    EXPECT_EQ((ImageOf(tc).Low >> 28) & 7, 2u);
    EXPECT_EQ(tc.VaricamFrameRate(), 25u);
}

// The XOR against the image before the change isolates each setter's bits. At 25 and 50 frames,
// the field ID is High bit 27 and flag 0 is Low bit 27. At 30 and 24 frames, these swap, and all
// three flags sit in High.
TEST(RP188, FlagSettersWriteTheirBits) {
    struct Case { TimecodeFormat format; uint32_t fieldIDLow, fieldIDHigh; uint32_t bfgLow, bfgHigh; };
    // Field ID 1 and the three binary-group flags set, each on its own.
    constexpr Case cases[] = {
        {kTimecodeFormat25, 0, 1u << 27, 1u << 27, (1u << 26) | (1u << 11)},
        {kTimecodeFormat50, 0, 1u << 27, 1u << 27, (1u << 26) | (1u << 11)},
        {kTimecodeFormat30, 1u << 27, 0, 0, (1u << 26) | (1u << 11) | (1u << 27)},
        {kTimecodeFormat24, 1u << 27, 0, 0, (1u << 26) | (1u << 11) | (1u << 27)},
    };
    for (const auto& c : cases) {
        CRP188 tc(0, c.format);
        const RP188_STRUCT before = ImageOf(tc);
        tc.SetFieldID(7);
        EXPECT_EQ(ImageOf(tc).Low ^ before.Low, c.fieldIDLow) << "format " << c.format;
        EXPECT_EQ(ImageOf(tc).High ^ before.High, c.fieldIDHigh) << "format " << c.format;
        // The image holds a single field-ID bit, yet the getter returns the 7 that was given.
        EXPECT_EQ(tc.GetFieldID(), 7u);
        tc.SetFieldID(0);
        tc.SetBFGBits(true, true, true);
        EXPECT_EQ(ImageOf(tc).Low ^ before.Low, c.bfgLow) << "format " << c.format;
        EXPECT_EQ(ImageOf(tc).High ^ before.High, c.bfgHigh) << "format " << c.format;
        EXPECT_FALSE(tc.GetBFGFlag(1)) << "the members are not changed";
        tc.SetBFGBits(false, false, false);
        EXPECT_EQ(ImageOf(tc).Low, before.Low);
        EXPECT_EQ(ImageOf(tc).High, before.High);
    }

    // Each entry sets one Low bit and clears it again. Varicam frames 1 and 2 share bit 4.
    struct Bit { void (*set)(CRP188&, bool); uint32_t low; };
    const Bit bits[] = {
        {[](CRP188& t, bool on) { t.SetDropFrame(on); }, 1u << 10},
        {[](CRP188& t, bool on) { t.SetColorFrame(on); }, 1u << 11},
        {[](CRP188& t, bool on) { t.SetVaricamFrameActive(on, 0); }, 1u << 5},
        {[](CRP188& t, bool on) { t.SetVaricamFrameActive(on, 1); }, 1u << 4},
        {[](CRP188& t, bool on) { t.SetVaricamFrameActive(on, 2); }, 1u << 4},
    };
    for (const auto& bit : bits) {
        CRP188 tc(0, kTimecodeFormat30);
        const uint32_t low = ImageOf(tc).Low;
        bit.set(tc, true);
        EXPECT_EQ(ImageOf(tc).Low, low | bit.low);
        bit.set(tc, false);
        EXPECT_EQ(ImageOf(tc).Low, low);
    }
}

// The card rate chooses the format. 60 and 30 frames follow the drop flag, 25 and 50 frames give
// 25, and 24 and 23.98 give 24. Minute 1 is used because ;00 moves to ;02 only when counting
// drop-frame.
TEST(RP188, FormatFromCardFrameRate) {
    struct Case { MAVKFrameRate rate; bool drop; TimecodeFormat format; };
    constexpr Case cases[] = {
        {MAVK_FRAMERATE_6000, false, kTimecodeFormat30},
        {MAVK_FRAMERATE_6000, true, kTimecodeFormat2997Drop},
        {MAVK_FRAMERATE_3000, false, kTimecodeFormat30},
        {MAVK_FRAMERATE_2997, true, kTimecodeFormat2997Drop},
        {MAVK_FRAMERATE_2500, true, kTimecodeFormat25},
        {MAVK_FRAMERATE_5000, false, kTimecodeFormat25},
        {MAVK_FRAMERATE_2400, true, kTimecodeFormat24},
        {MAVK_FRAMERATE_2398, false, kTimecodeFormat24},
        // Every other rate counts drop-frame, whatever the flag says.
        {MAVK_FRAMERATE_5994, false, kTimecodeFormat2997Drop},
        {MAVK_FRAMERATE_1500, false, kTimecodeFormat2997Drop},
        {MAVK_FRAMERATE_UNKNOWN, false, kTimecodeFormat2997Drop},
    };
    for (const auto& c : cases) {
        CRP188 tc;
        tc.SetRP188(0, 0, 1, 0, c.rate, c.drop);
        const CRP188 expected(0, 0, 1, 0, c.format);
        EXPECT_EQ(TextOf(tc), TextOf(expected)) << "rate " << c.rate;
        EXPECT_EQ(tc.FramesPerSecond(), expected.FramesPerSecond()) << "rate " << c.rate;
        EXPECT_EQ(tc.FormatIsDropFrame(), expected.FormatIsDropFrame()) << "rate " << c.rate;
    }
}

// Drop-frame gives 144 ten-minute blocks of 17982, which is 2589408 frames a day. Format values 7
// and -1 answer like 30 frames without drop, with an unknown rate.
TEST(RP188, FormatQueries) {
    struct Case { int32_t format; uint32_t fps; bool drop; uint32_t perDay; MAVKFrameRate rate; };
    constexpr Case cases[] = {
        {1, 24, false, 2073600, MAVK_FRAMERATE_2400},
        {2, 25, false, 2160000, MAVK_FRAMERATE_2500},
        {3, 30, false, 2592000, MAVK_FRAMERATE_3000},
        {4, 30, true, 2589408, MAVK_FRAMERATE_3000},
        {5, 50, false, 4320000, MAVK_FRAMERATE_5000},
        {6, 60, false, 5184000, MAVK_FRAMERATE_6000},
        {7, 30, false, 2592000, MAVK_FRAMERATE_UNKNOWN},
        {-1, 30, false, 2592000, MAVK_FRAMERATE_UNKNOWN},
    };
    const CRP188 tc(0, kTimecodeFormat50);
    for (const auto& c : cases) {
        const auto format = static_cast<TimecodeFormat>(c.format);
        EXPECT_EQ(tc.FramesPerSecond(format), c.fps) << "format " << c.format;
        EXPECT_EQ(tc.FormatIsDropFrame(format), c.drop) << "format " << c.format;
        EXPECT_EQ(tc.MaxFramesPerDay(format), c.perDay) << "format " << c.format;
        EXPECT_EQ(tc.DefaultFrameRateForTimecodeFormat(format), c.rate) << "format " << c.format;
    }
    // Format 0 asks about the object's own format.
    EXPECT_EQ(tc.FramesPerSecond(kTimecodeFormatCurrent), 50u);
    EXPECT_EQ(tc.DefaultFrameRateForTimecodeFormat(), MAVK_FRAMERATE_5000);
}

// The object stays drop-frame, so 1800 gives ;02, and 00:00:01:24 gives 30 + 24 = 54. Switching to
// 24 fps turns 1800 into 75 seconds.
TEST(RP188, FormatZeroKeepsTheCurrentFormat) {
    CRP188 tc(0, kTimecodeFormat2997Drop);
    tc.SetRP188(1800, kTimecodeFormatCurrent);
    EXPECT_EQ(TextOf(tc), "00:01:00;02");
    tc.SetRP188(std::string("00:00:01:24"), kTimecodeFormatCurrent);
    EXPECT_EQ(CountOf(tc), 54u);
    tc.SetRP188(1800, kTimecodeFormat24);
    EXPECT_EQ(TextOf(tc), "00:01:15:00");
}

// Both operations return the new count, modulo the day. In drop-frame, 2589407 + 3 is 2589410,
// which wraps to 2. Taking away a day plus 5 from 2 gives 2589405.
TEST(RP188, AddAndSubtractWrapAtMidnight) {
    CRP188 tc(0, kTimecodeFormat30);
    EXPECT_EQ(tc.SubtractFrames(1), 2591999u);
    EXPECT_EQ(TextOf(tc), "23:59:59:29");
    EXPECT_EQ(tc.AddFrames(1), 0u);
    EXPECT_EQ(TextOf(tc), "00:00:00:00");

    CRP188 drop(2589407, kTimecodeFormat2997Drop);
    EXPECT_EQ(drop.AddFrames(3), 2u);
    EXPECT_EQ(TextOf(drop), "00:00:00;02");
    EXPECT_EQ(drop.SubtractFrames(2589408 + 5), 2589405u);
    EXPECT_EQ(TextOf(drop), "23:59:59;27");

    // A large step is reduced to the day before it is added, so the 32-bit
    // sum cannot wrap and land on the wrong frame.
    CRP188 far(100, kTimecodeFormat30);
    // UINT32_MAX mod 2592000 is 23295, and 100 + 23295 = 23395.
    EXPECT_EQ(far.AddFrames(UINT32_MAX), 23395u);
    EXPECT_EQ(CountOf(far), 23395u);
    CRP188 back(5, kTimecodeFormat30);
    // 5 − 23295 wraps to 2592000 − 23290 = 2568710.
    EXPECT_EQ(back.SubtractFrames(UINT32_MAX), 2568710u);
}

TEST(RP188, Validity) {
    // A default-built object holds no timecode yet. Every getter returns false, and the text is
    // emptied.
    CRP188 empty;
    std::string text = "x";
    RP188_STRUCT image{};
    uint32_t value = 0;
    EXPECT_FALSE(empty.GetRP188Str(text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(empty.GetRP188Reg(image));
    EXPECT_FALSE(empty.GetRP188Frms(value));
    EXPECT_FALSE(empty.GetFrameCount(value));
    EXPECT_FALSE(empty.GetRP188UserBitsStr(text));

    const CRP188 a(4, 3, 2, 1, kTimecodeFormat30);
    EXPECT_TRUE(a == CRP188(4, 3, 2, 1, kTimecodeFormat24)) << "only the four values count";
    EXPECT_FALSE(a == CRP188(5, 3, 2, 1, kTimecodeFormat30));
    EXPECT_FALSE(a == empty);
    EXPECT_TRUE(empty == CRP188(0, kTimecodeFormat30)) << "only the other object's validity counts";
}

}  // namespace
