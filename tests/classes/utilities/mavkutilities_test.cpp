/*
 * Checks the free helpers for frame-rate timing, format-to-standard and format-to-rate mapping,
 * buffer descriptors and sizes, audio sample cadence, Varicam repeat counts, rate guessing from a
 * time scale, audio channel copying, and tone and test-pattern generation. Most tests are tables
 * of raw integers cast to the enums, so values outside the named ones are run too. Several tests
 * check one function against another: frame time times fps equals 1, five frames of audio sum to
 * five frame durations, and ten Varicam frames sum to their share. Output buffers carry a sentinel
 * past the end to catch overruns.
 */
#include "classes/mavkutilities.h"

#include "base/byteorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The ten rate numbers that have a listed rate in SecondsAndFramesPerSecond; the cadence test runs
// every one of them.
constexpr uint32_t kAllFrameRates[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 14};

TEST(FrameRates, SecondsAndFramesPerSecond) {
    struct Case {
        uint32_t rate;
        double fps;
        double seconds;
    };
    // Rates ending in .97, .94 and so on are the round rate times 1000/1001. For rate 1 this gives
    // 60000/1001 = 59.94 fps and 1001/60000 = 0.016683 seconds per frame.
    constexpr Case cases[] = {
        {1, 60, 0.016666666666666666},
        {2, 59.940059940059946, 0.01668333333333333},
        {3, 30, 0.03333333333333333},
        {4, 29.970029970029973, 0.03336666666666666},
        {5, 25, 0.04},
        {6, 24, 0.041666666666666664},
        {7, 23.976023976023978, 0.041708333333333326},
        {8, 50, 0.02},
        {13, 15, 0.06666666666666667},
        {14, 14.985014985014987, 0.06673333333333333},
        // Unlisted rates time as 29.97.
        {0, 29.970029970029973, 0.03336666666666666},
        {9, 29.970029970029973, 0.03336666666666666},
        {0xFFFFFFFF, 29.970029970029973, 0.03336666666666666},
    };
    for (const auto& c : cases) {
        const auto rate = static_cast<MAVKFrameRate>(c.rate);
        EXPECT_DOUBLE_EQ(GetFramesPerSecond(rate), c.fps) << "rate " << c.rate;
        EXPECT_DOUBLE_EQ(GetFrameTime(rate), c.seconds) << "rate " << c.rate;
        // Frame time and fps must be reciprocals to within 1e-12 for listed and unlisted rates
        // alike.
        EXPECT_NEAR(GetFrameTime(rate) * GetFramesPerSecond(rate), 1.0, 1e-12) << "rate " << c.rate;
    }
}

// Each listed format must map to its standard and rate. Every other value from 0 to 255 must give
// the unknown standard and 29.97.
TEST(VideoFormats, StandardAndRateOfEveryFormat) {
    struct Case {
        uint32_t format;
        uint32_t standard;
        uint32_t rate;
    };
    constexpr Case cases[] = {
        {1, 0, 5},   {2, 0, 4},   {3, 0, 3},   {4, 1, 2},   {5, 1, 1},   {6, 0, 7},
        {7, 0, 6},   {8, 4, 4},   {9, 4, 3},   {10, 4, 5},  {11, 4, 7},  {12, 4, 6},
        {13, 4, 7},  {14, 4, 6},  {15, 0, 7},  {16, 0, 6},  {17, 1, 8},  {18, 0, 8},
        {19, 0, 2},  {20, 0, 1},  {21, 1, 7},  {32, 2, 4},  {33, 3, 5},  {34, 2, 7},
        {35, 2, 6},  {64, 5, 14}, {65, 5, 13}, {66, 5, 7},  {67, 5, 6},
    };
    // Marks the tabled formats so the second loop can check every other value below 256.
    std::vector<bool> listed(256, false);
    for (const auto& c : cases) {
        const auto format = static_cast<MAVKVideoFormat>(c.format);
        EXPECT_EQ(GetMAVKStandardFromVideoFormat(format), c.standard) << "format " << c.format;
        EXPECT_EQ(GetMAVKFrameRateFromVideoFormat(format), c.rate) << "format " << c.format;
        listed[c.format] = true;
    }
    for (uint32_t f = 0; f < listed.size(); ++f) {
        if (listed[f]) continue;
        const auto format = static_cast<MAVKVideoFormat>(f);
        EXPECT_EQ(GetMAVKStandardFromVideoFormat(format), MAVK_STANDARD_UNKNOWN) << "format " << f;
        EXPECT_EQ(GetMAVKFrameRateFromVideoFormat(format), MAVK_FRAMERATE_2997) << "format " << f;
    }
}

TEST(FormatDescriptors, PlainRasters) {
    struct Case {
        uint32_t standard;
        uint32_t format;
        FormatDescriptor expected;
    };
    // linePitch counts 32-bit words. 720 pixels of 8-bit take 1440 bytes, which is 360 words.
    // Packed 10-bit pitch is rounded up to 128 bytes: 1280 pixels need 3413 bytes, so the pitch is
    // 3456 bytes or 864 words, and 2048 pixels give 1376 words. Pairs with no layout give all
    // zeros.
    constexpr Case cases[] = {
        {MAVK_STANDARD_1080, MAVK_FBF_10BIT_YCBCR, {1080, 1920, 1280}},
        {MAVK_STANDARD_1080p, MAVK_FBF_10BIT_YCBCR, {1080, 1920, 1280}},
        {MAVK_STANDARD_720, MAVK_FBF_10BIT_YCBCR, {720, 1280, 864}},
        {MAVK_STANDARD_525, MAVK_FBF_8BIT_YCBCR, {486, 720, 360}},
        {MAVK_STANDARD_625, MAVK_FBF_8BIT_YCBCR_YUY2, {576, 720, 360}},
        {MAVK_STANDARD_2K, MAVK_FBF_10BIT_YCBCR, {1556, 2048, 1376}},
        {MAVK_STANDARD_2K, MAVK_FBF_10BIT_YCBCR_DPX, {1556, 2048, 2048}},
        {MAVK_STANDARD_720, MAVK_FBF_10BIT_YCBCR_DPX, {720, 1280, 864}},
        {MAVK_STANDARD_525, MAVK_FBF_ARGB, {486, 720, 720}},
        {MAVK_STANDARD_1080, MAVK_FBF_10BIT_DPX_LITTLEENDIAN, {1080, 1920, 1920}},
        {MAVK_STANDARD_1080, MAVK_FBF_8BIT_DVCPRO, {1080, 1280, 640}},
        {MAVK_STANDARD_720, MAVK_FBF_8BIT_DVCPRO, {720, 960, 480}},
        {MAVK_STANDARD_1080, MAVK_FBF_8BIT_QREZ, {540, 960, 480}},
        {MAVK_STANDARD_720, MAVK_FBF_8BIT_QREZ, {360, 640, 320}},
        {MAVK_STANDARD_1080p, MAVK_FBF_8BIT_HDV, {1080, 1440, 720}},
        {MAVK_STANDARD_625, MAVK_FBF_8BIT_HDV, {0, 0, 0}},
        {MAVK_STANDARD_525, MAVK_FBF_8BIT_DVCPRO, {0, 0, 0}},
        {MAVK_STANDARD_625, MAVK_FBF_24BIT_BGR, {576, 720, 540}},
        {MAVK_STANDARD_2K, MAVK_FBF_24BIT_RGB, {1556, 2048, 1536}},
        // Outside the table.
        {MAVK_STANDARD_UNKNOWN, MAVK_FBF_10BIT_YCBCR, {0, 0, 0}},
        {7, MAVK_FBF_10BIT_YCBCR, {0, 0, 0}},
        {MAVK_STANDARD_1080, 16, {0, 0, 0}},
        {MAVK_STANDARD_1080, 0xFFFFFFFF, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto d = GetFormatDescriptor(static_cast<MAVKStandard>(c.standard),
                                           static_cast<MAVKFrameBufferFormat>(c.format), false, false);
        EXPECT_EQ(d.numLines, c.expected.numLines) << "standard " << c.standard << " format " << c.format;
        EXPECT_EQ(d.numPixels, c.expected.numPixels) << "standard " << c.standard << " format " << c.format;
        EXPECT_EQ(d.linePitch, c.expected.linePitch) << "standard " << c.standard << " format " << c.format;
    }
}

// With the ancillary flag set, only numLines changes. 1080 becomes 1112 for the YCbCr layouts in
// the table and 1092 for the ARGB and DPX layouts. 525 becomes 508, 625 becomes 598, and 2K
// becomes 1588.
TEST(FormatDescriptors, AncillaryLinesReplaceTheLineCountOnly) {
    struct Case {
        uint32_t standard;
        uint32_t format;
        FormatDescriptor expected;
    };
    constexpr Case cases[] = {
        {MAVK_STANDARD_1080, MAVK_FBF_10BIT_YCBCR, {1112, 1920, 1280}},
        {MAVK_STANDARD_1080p, MAVK_FBF_8BIT_YCBCR, {1112, 1920, 960}},
        {MAVK_STANDARD_1080, MAVK_FBF_8BIT_YCBCR_YUY2, {1112, 1920, 960}},
        {MAVK_STANDARD_1080, MAVK_FBF_8BIT_QREZ, {1112, 960, 480}},
        {MAVK_STANDARD_1080, MAVK_FBF_8BIT_HDV, {1112, 1440, 720}},
        {MAVK_STANDARD_1080, MAVK_FBF_ARGB, {1092, 1920, 1920}},
        {MAVK_STANDARD_1080p, MAVK_FBF_10BIT_YCBCR_DPX, {1092, 1920, 1280}},
        {MAVK_STANDARD_720, MAVK_FBF_10BIT_RGB, {740, 1280, 1280}},
        {MAVK_STANDARD_525, MAVK_FBF_10BIT_YCBCR, {508, 720, 480}},
        {MAVK_STANDARD_625, MAVK_FBF_10BIT_YCBCR, {598, 720, 480}},
        {MAVK_STANDARD_2K, MAVK_FBF_10BIT_YCBCR, {1588, 2048, 1376}},
        // A layout that does not exist still takes the taller line count.
        {MAVK_STANDARD_525, MAVK_FBF_8BIT_DVCPRO, {508, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto d = GetFormatDescriptor(static_cast<MAVKStandard>(c.standard),
                                           static_cast<MAVKFrameBufferFormat>(c.format), true, false);
        EXPECT_EQ(d.numLines, c.expected.numLines) << "standard " << c.standard << " format " << c.format;
        EXPECT_EQ(d.numPixels, c.expected.numPixels) << "standard " << c.standard << " format " << c.format;
        EXPECT_EQ(d.linePitch, c.expected.linePitch) << "standard " << c.standard << " format " << c.format;
    }
}

// With the wide flag on 1080p, only the 2048-pixel layouts listed here exist. Pitch follows the
// same rules as narrow rows, so 8-bit gives 1024 words and packed 10-bit 1376. The ancillary flag
// still raises the line count.
TEST(FormatDescriptors, WideRastersReplacePixelsAndPitch) {
    struct Case {
        uint32_t format;
        bool vanc;
        FormatDescriptor expected;
    };
    constexpr Case cases[] = {
        {MAVK_FBF_10BIT_YCBCR, false, {1080, 2048, 1376}},
        {MAVK_FBF_8BIT_YCBCR, false, {1080, 2048, 1024}},
        {MAVK_FBF_8BIT_YCBCR_YUY2, false, {1080, 2048, 1024}},
        {MAVK_FBF_ARGB, false, {1080, 2048, 2048}},
        {MAVK_FBF_10BIT_DPX, false, {1080, 2048, 2048}},
        {MAVK_FBF_10BIT_YCBCRA, false, {1080, 2048, 2048}},
        {MAVK_FBF_10BIT_YCBCR, true, {1112, 2048, 1376}},
        {MAVK_FBF_10BIT_YCBCR_DPX, false, {0, 0, 0}},
        {MAVK_FBF_8BIT_DVCPRO, false, {0, 0, 0}},
        {MAVK_FBF_8BIT_QREZ, true, {0, 0, 0}},
        {MAVK_FBF_8BIT_HDV, false, {0, 0, 0}},
        {MAVK_FBF_24BIT_RGB, false, {0, 0, 0}},
        {MAVK_FBF_24BIT_BGR, false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto d = GetFormatDescriptor(MAVK_STANDARD_1080p, static_cast<MAVKFrameBufferFormat>(c.format),
                                           c.vanc, true);
        EXPECT_EQ(d.numLines, c.expected.numLines) << "format " << c.format;
        EXPECT_EQ(d.numPixels, c.expected.numPixels) << "format " << c.format;
        EXPECT_EQ(d.linePitch, c.expected.linePitch) << "format " << c.format;
    }
}

// The active size is linePitch times lines times 4 bytes. The write size rounds that up to 4096
// bytes: for 720p, 2488320 bytes is 607.5 pages, so 608. For 1080i 10-bit, 5529600 bytes is
// exactly 1350 pages, so both sizes match.
TEST(FrameSizes, ActiveAndWriteSizes) {
    struct Case {
        uint32_t format;
        uint32_t fbFormat;
        bool vanc;
        uint32_t active;
        uint32_t write;
    };
    constexpr Case cases[] = {
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR, false, 5529600, 5529600},
        {MAVK_FORMAT_720p_5994, MAVK_FBF_10BIT_YCBCR, false, 864 * 720 * 4, 608 * 4096},
        {MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR, true, 360 * 508 * 4, 179 * 4096},
        // The 2K-wide 1080 formats take the 2048-pixel lines.
        {MAVK_FORMAT_1080p_2K_2398, MAVK_FBF_10BIT_YCBCR, false, 1376 * 1080 * 4, 1452 * 4096},
        {MAVK_FORMAT_1080psf_2K_2400, MAVK_FBF_ARGB, false, 2048 * 1080 * 4, 2160 * 4096},
        {MAVK_FORMAT_1080psf_2K_2400, MAVK_FBF_24BIT_RGB, false, 0, 0},
        {MAVK_FORMAT_2K_2398, MAVK_FBF_10BIT_YCBCR, true, 1376 * 1588 * 4, 2134 * 4096},
        {MAVK_FORMAT_UNKNOWN, MAVK_FBF_10BIT_YCBCR, false, 0, 0},
        {22, MAVK_FBF_10BIT_YCBCR, false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto format = static_cast<MAVKVideoFormat>(c.format);
        const auto fb = static_cast<MAVKFrameBufferFormat>(c.fbFormat);
        EXPECT_EQ(GetVideoActiveSize(format, fb, c.vanc), c.active) << "format " << c.format;
        EXPECT_EQ(GetVideoWriteSize(format, fb, c.vanc), c.write) << "format " << c.format;
        EXPECT_EQ(GetVideoWriteSize(format, fb, c.vanc) % 4096, 0u) << "format " << c.format;
    }
}

// Every tabled rate must carry a whole number of samples over five frames. The per-frame counts
// must repeat with period five, checked at frame n + 61725.
TEST(AudioCadence, FiveFramesHoldExactlyFiveFrameDurations) {
    for (const uint32_t r : kAllFrameRates) {
        const auto rate = static_cast<MAVKFrameRate>(r);
        for (const auto& [audioRate, hertz] : {std::pair{MAVK_AUDIO_48K, 48000.0}, std::pair{MAVK_AUDIO_96K, 96000.0}}) {
            uint32_t sum = 0;
            // The five counts must sum to 5 times the sample rate times the frame time, within
            // 1e-6.
            for (uint32_t n = 0; n < 5; ++n) sum += GetAudioSamplesPerFrame(rate, audioRate, n);
            EXPECT_NEAR(sum, 5 * hertz * GetFrameTime(rate), 1e-6) << "rate " << r << " audio " << audioRate;
            // The cadence repeats every five frames.
            for (uint32_t n = 0; n < 5; ++n) {
                EXPECT_EQ(GetAudioSamplesPerFrame(rate, audioRate, n + 5 * 12345),
                          GetAudioSamplesPerFrame(rate, audioRate, n));
            }
        }
    }
}

TEST(AudioCadence, PublishedSequences) {
    struct Case {
        uint32_t rate;
        uint32_t audioRate;
        uint32_t samples[5];
    };
    constexpr Case cases[] = {
        {MAVK_FRAMERATE_2997, MAVK_AUDIO_48K, {1602, 1601, 1602, 1601, 1602}},
        {MAVK_FRAMERATE_2997, MAVK_AUDIO_96K, {3204, 3203, 3203, 3203, 3203}},
        {MAVK_FRAMERATE_5994, MAVK_AUDIO_48K, {800, 801, 801, 801, 801}},
        {MAVK_FRAMERATE_5994, MAVK_AUDIO_96K, {1602, 1601, 1602, 1601, 1602}},
        {MAVK_FRAMERATE_1498, MAVK_AUDIO_96K, {6408, 6406, 6406, 6406, 6406}},
        {MAVK_FRAMERATE_2398, MAVK_AUDIO_48K, {2002, 2002, 2002, 2002, 2002}},
        // Unknown frame and audio rates carry no samples.
        {MAVK_FRAMERATE_UNKNOWN, MAVK_AUDIO_48K, {0, 0, 0, 0, 0}},
        {9, MAVK_AUDIO_48K, {0, 0, 0, 0, 0}},
        {MAVK_FRAMERATE_2500, 2, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        for (uint32_t n = 0; n < 5; ++n) {
            EXPECT_EQ(GetAudioSamplesPerFrame(static_cast<MAVKFrameRate>(c.rate),
                                              static_cast<MAVKAudioRate>(c.audioRate), n),
                      c.samples[n])
                << "rate " << c.rate << " audio " << c.audioRate << " frame " << n;
        }
    }
}

// Each Varicam frame repeats on the transport a number of times. At 60 on 25 the ratio is 2.4,
// giving 2, 3, 2, 3, 2: twelve transport frames per five Varicam frames.
TEST(Varicam, RepeatsFillTheTransportRate) {
    struct Case {
        uint32_t transport;
        uint32_t varicam;
        uint32_t first[5];
    };
    constexpr Case cases[] = {
        {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_6000, {1, 1, 1, 1, 1}},
        {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_3000, {2, 2, 2, 2, 2}},
        {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_2500, {2, 3, 2, 3, 2}},
        {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_2400, {2, 3, 2, 3, 2}},
        {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_5000, {2, 1, 1, 1, 1}},
        {MAVK_FRAMERATE_6000, MAVK_FRAMERATE_1500, {4, 4, 4, 4, 4}},
        {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_5994, {1, 1, 1, 1, 1}},
        {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_2997, {2, 2, 2, 2, 2}},
        {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_2398, {2, 3, 2, 3, 2}},
        {MAVK_FRAMERATE_5994, MAVK_FRAMERATE_1498, {4, 4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        const auto transport = static_cast<MAVKFrameRate>(c.transport);
        const auto varicam = static_cast<MAVKFrameRate>(c.varicam);
        for (uint32_t n = 0; n < 5; ++n) {
            EXPECT_EQ(GetVaricamRepeatCount(varicam, transport, n), c.first[n])
                << "transport " << c.transport << " varicam " << c.varicam << " frame " << n;
        }
        // Over ten Varicam frames the transport carries exactly its share.
        uint32_t sum = 0;
        // Ten Varicam frames must fill exactly ten times the rate ratio. For 24 on 60 that is 25
        // transport frames.
        for (uint32_t n = 0; n < 10; ++n) sum += GetVaricamRepeatCount(varicam, transport, n);
        EXPECT_NEAR(sum, 10 * GetFramesPerSecond(transport) / GetFramesPerSecond(varicam), 1e-9)
            << "transport " << c.transport << " varicam " << c.varicam;
    }
    // Pairings outside the table, such as 25 on 59.94 or 29.97 on 60, answer 0 repeats.
    EXPECT_EQ(GetVaricamRepeatCount(MAVK_FRAMERATE_2500, MAVK_FRAMERATE_5994, 0), 0u);
    EXPECT_EQ(GetVaricamRepeatCount(MAVK_FRAMERATE_2997, MAVK_FRAMERATE_6000, 0), 0u);
    EXPECT_EQ(GetVaricamRepeatCount(MAVK_FRAMERATE_2400, MAVK_FRAMERATE_3000, 1), 0u);
}

TEST(RateFromScale, ExactScalesFamiliesAndOddInput) {
    struct Case {
        int32_t scale;
        int32_t duration;
        uint32_t current;
        uint32_t expected;
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Exact scales map directly; for example, 60000/1001 gives 59.94. A scale that fits two
    // families, 30000/1001 or 24000/1001, follows the current rate: 29.97 for a 1001-family
    // current rate, 30 otherwise. A zero duration keeps the current rate. Near values go by the
    // table, so 51 gives 50 while 52 gives 60.
    constexpr Case cases[] = {
        {2997, 100, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_2997},
        {1498, 100, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_1498},
        {5994, 100, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_5994},
        {2399, 100, MAVK_FRAMERATE_2997, MAVK_FRAMERATE_6000},
        {600, 0, MAVK_FRAMERATE_2398, MAVK_FRAMERATE_2398},
        {30000, 1001, MAVK_FRAMERATE_2398, MAVK_FRAMERATE_2997},
        {30000, 1001, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_3000},
        {25, 1, MAVK_FRAMERATE_6000, MAVK_FRAMERATE_2500},
        {24000, 1001, MAVK_FRAMERATE_2997, MAVK_FRAMERATE_2398},
        {24000, 1001, MAVK_FRAMERATE_3000, MAVK_FRAMERATE_2400},
        {15, 1, MAVK_FRAMERATE_5994, MAVK_FRAMERATE_1498},
        {16, 1, MAVK_FRAMERATE_1500, MAVK_FRAMERATE_1500},
        {50, 1, MAVK_FRAMERATE_2400, MAVK_FRAMERATE_5000},
        {51, 1, MAVK_FRAMERATE_2400, MAVK_FRAMERATE_5000},
        {52, 1, MAVK_FRAMERATE_2400, MAVK_FRAMERATE_6000},
        {60000, 1001, MAVK_FRAMERATE_2997, MAVK_FRAMERATE_5994},
        {30, 1, MAVK_FRAMERATE_UNKNOWN, MAVK_FRAMERATE_6000},
        // Movie-file values that overflow 32-bit arithmetic.
        {kMin, -1, MAVK_FRAMERATE_2997, MAVK_FRAMERATE_5994},
        {kMax, 1, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_6000},
        {-3000, 100, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_6000},
        {3000, -1, MAVK_FRAMERATE_2500, MAVK_FRAMERATE_1500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFrameRateFromScale(c.scale, c.duration, static_cast<MAVKFrameRate>(c.current)), c.expected)
            << "scale " << c.scale << " duration " << c.duration << " current " << c.current;
    }
}

// Word i of the source holds i + 1 in its upper half and i in its lower half.
std::vector<uint32_t> NumberedAudioWords(size_t count) {
    std::vector<uint32_t> words(count);
    // A 32-bit copy can be traced back to its source index, and a 16-bit copy yields the upper
    // half, i + 1.
    for (uint32_t i = 0; i < count; ++i) words[i] = ((i + 1) << 16) | i;
    return words;
}

TEST(RecordCopyAudio, PicksChannelsByPhaseAndRemainder) {
    struct Case {
        int phase;
        int bytes;
        int first;
        int count;
        int frames;
        std::vector<uint32_t> words;  // source word indices, in copy order
    };
    // Traced: phase 0, 48 bytes, first channel 0, two channels. This copies words 6 and 7, then 12
    // and 13, one six-word frame apart, and returns 2 frames. Phase 2 starts 4 words later, at 10.
    const Case cases[] = {
        {0, 48, 0, 2, 2, {6, 7, 12, 13}},
        // Two words left over beyond channel 1: one more frame.
        {0, 56, 1, 2, 3, {7, 8, 13, 14, 19, 20}},
        {0, 56, 2, 1, 2, {8, 14}},
        // A phase moves the first channel on by 6 - phase.
        {2, 48, 0, 2, 2, {10, 11, 16, 17}},
        {1, 48, 3, 1, 2, {8, 14}},
        {1, 52, 3, 1, 3, {8, 14, 20}},
        {0, 20, 0, 6, 1, {6, 7, 8, 9, 10, 11}},
        {0, 0, 0, 6, 0, {}},
    };
    const auto source = NumberedAudioWords(64);
    for (const auto& c : cases) {
        // Sentinel-filled outputs show that nothing is written beyond the copied words in either
        // sample width.
        std::vector<uint32_t> out32(32, 0xDEADBEEF);
        EXPECT_EQ(RecordCopyAudio(source.data(), out32.data(), c.phase, c.bytes, c.first, c.count, true), c.frames)
            << "phase " << c.phase << " bytes " << c.bytes << " first " << c.first;
        std::vector<uint16_t> out16(32, 0xBEEF);
        EXPECT_EQ(RecordCopyAudio(source.data(), out16.data(), c.phase, c.bytes, c.first, c.count, false), c.frames);
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(out32[i], source[c.words[i]]) << "phase " << c.phase << " bytes " << c.bytes << " word " << i;
            // The 16-bit output holds the upper half of each copied word, which for word i is i +
            // 1.
            EXPECT_EQ(out16[i], c.words[i] + 1) << "phase " << c.phase << " word " << i;
        }
        EXPECT_EQ(out32[c.words.size()], 0xDEADBEEF) << "wrote past the copied words";
        EXPECT_EQ(out16[c.words.size()], 0xBEEF) << "wrote past the copied samples";
    }
}

// A phase of 6 or below 0, a negative first channel, a negative byte count or a negative channel
// count each return 0 frames and write nothing.
TEST(RecordCopyAudio, RefusesArgumentsThatReadBeforeTheSource) {
    const auto source = NumberedAudioWords(64);
    std::vector<uint32_t> out(32, 0);
    EXPECT_EQ(RecordCopyAudio(source.data(), out.data(), 6, 48, 0, 2, true), 0);
    EXPECT_EQ(RecordCopyAudio(source.data(), out.data(), -1, 48, 0, 2, true), 0);
    EXPECT_EQ(RecordCopyAudio(source.data(), out.data(), 0, 48, -7, 2, true), 0);
    EXPECT_EQ(RecordCopyAudio(source.data(), out.data(), 0, -24, 0, 2, true), 0);
    EXPECT_EQ(RecordCopyAudio(source.data(), out.data(), 0, 48, 0, -1, true), 0);
    for (const uint32_t w : out) EXPECT_EQ(w, 0u);
}

// Undoes the byte swap when asked and reads the word as a signed sample.
int32_t Sample(uint32_t word, bool swapped) {
    return static_cast<int32_t>(swapped ? ByteSwap(word) : word);
}

TEST(AudioTone, PeaksWithinTheSampleWidthAndEveryChannelAlike) {
    struct Case {
        uint32_t bits;
        double amplitude;
        bool swap;
    };
    // For 24-bit at 0.5, the limit is 8388608 and peaks must exceed 99% of 4194304 without going
    // over the limit.
    constexpr Case cases[] = {{16, 1.0, false}, {24, 1.0, true}, {32, 1.0, false}, {24, 0.5, false}, {20, 0.25, true}};
    constexpr uint32_t kSamples = 480;  // ten cycles of 1 kHz at 48 kHz
    constexpr uint32_t kChannels = 3;
    for (const auto& c : cases) {
        std::vector<uint32_t> out(kSamples * kChannels + 1, 0xA5A5A5A5);
        uint32_t counter = 0;
        // The result is bytes written: samples times channels times 4 for 32-bit words. The
        // counter moves on by the sample count.
        EXPECT_EQ(AddAudioTone(out.data(), counter, kSamples, 48000, c.amplitude, 1000, c.bits, c.swap, kChannels),
                  kSamples * kChannels * 4);
        EXPECT_EQ(counter, kSamples);
        // The word past the last channel of the last sample keeps its sentinel.
        EXPECT_EQ(out.back(), 0xA5A5A5A5u);
        const double limit = std::ldexp(1.0, static_cast<int>(c.bits) - 1);
        const double full = limit * c.amplitude;
        int32_t peak = 0;
        int32_t trough = 0;
        for (uint32_t i = 0; i < kSamples; ++i) {
            const int32_t s = Sample(out[i * kChannels], c.swap);
            for (uint32_t ch = 1; ch < kChannels; ++ch) {
                // Every channel must carry the same sample as channel 0.
                EXPECT_EQ(Sample(out[i * kChannels + ch], c.swap), s) << "sample " << i;
            }
            peak = std::max(peak, s);
            trough = std::min(trough, s);
        }
        EXPECT_LE(peak, limit - 1) << "bits " << c.bits;
        EXPECT_GE(trough, -limit) << "bits " << c.bits;
        EXPECT_GT(peak, full * 0.99) << "bits " << c.bits;
        EXPECT_LT(trough, -full * 0.99) << "bits " << c.bits;
        // A tone starting at 0 begins with the rounding half only.
        EXPECT_EQ(Sample(out[0], c.swap), 0);
    }
}

// At full amplitude the crest must clip to the top value of the sample width, not wrap to
// negative. An amplitude of 4.0 at 32 bits must clamp to the int32 limits.
TEST(AudioTone, FullAmplitudeSaturatesInsteadOfWrapping) {
    std::vector<uint16_t> out(48);
    uint32_t counter = 0;
    AddAudioTone(out.data(), counter, 48, 48000, 1.0, 1000, 16, false, 1);
    // The crest of the cycle is at sample 12.
    EXPECT_EQ(out[12], 0x7FFF);
    std::vector<uint32_t> loud(96);
    counter = 0;
    AddAudioTone(loud.data(), counter, 96, 48000, 4.0, 1000, 32, false, 1);
    int32_t peak = 0;
    int32_t trough = 0;
    for (const uint32_t w : loud) {
        peak = std::max(peak, Sample(w, false));
        trough = std::min(trough, Sample(w, false));
    }
    EXPECT_EQ(peak, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(trough, std::numeric_limits<int32_t>::min());
}

// Both runs start the counter at 17 and end at 217. Splitting the run 70 plus 130 must match one
// run of 200 to within 2 counts.
TEST(AudioTone, CounterCarriesThePhaseAcrossCalls) {
    std::vector<uint32_t> whole(200);
    std::vector<uint32_t> split(200);
    uint32_t a = 17;
    uint32_t b = 17;
    AddAudioTone(whole.data(), a, 200, 48000, 0.8, 440, 24, false, 1);
    AddAudioTone(split.data(), b, 70, 48000, 0.8, 440, 24, false, 1);
    AddAudioTone(split.data() + 70, b, 130, 48000, 0.8, 440, 24, false, 1);
    EXPECT_EQ(a, 217u);
    EXPECT_EQ(b, 217u);
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_NEAR(Sample(whole[i], false), Sample(split[i], false), 2) << "sample " << i;
    }
}

// A zero sample rate with zero frequency, a width of 0 bits and a width of 40 bits each overwrite
// every sample with zero.
TEST(AudioTone, DegenerateTonesAreSilent) {
    std::vector<uint32_t> out(96, 0x5A5A5A5A);
    uint32_t counter = 0;
    AddAudioTone(out.data(), counter, 96, 0.0, 1.0, 0.0, 24, false, 1);
    for (const uint32_t w : out) EXPECT_EQ(w, 0u);
    std::fill(out.begin(), out.end(), 0x5A5A5A5A);
    AddAudioTone(out.data(), counter, 96, 48000, 1.0, 1000, 0, false, 1);
    for (const uint32_t w : out) EXPECT_EQ(w, 0u);
    std::fill(out.begin(), out.end(), 0x5A5A5A5A);
    AddAudioTone(out.data(), counter, 96, 48000, 1.0, 1000, 40, false, 1);
    for (const uint32_t w : out) EXPECT_EQ(w, 0u);
}

// The 16-bit overload must give the low half of the 32-bit result and byte-swap it when asked. It
// returns samples times 2 channels times 2 bytes.
TEST(AudioTone, SixteenBitSamplesMatchTheWordSamples) {
    constexpr uint32_t kSamples = 100;
    for (const bool swap : {false, true}) {
        std::vector<uint32_t> words(kSamples * 2);
        std::vector<uint16_t> halves(kSamples * 2 + 1, 0x5A5A);
        uint32_t c32 = 5;
        uint32_t c16 = 5;
        AddAudioTone(words.data(), c32, kSamples, 48000, 1.0, 997, 16, false, 2);
        EXPECT_EQ(AddAudioTone(halves.data(), c16, kSamples, 48000, 1.0, 997, 16, swap, 2), kSamples * 2 * 2);
        EXPECT_EQ(c16, c32);
        EXPECT_EQ(halves.back(), 0x5A5A);
        for (uint32_t i = 0; i < kSamples * 2; ++i) {
            const auto expected = static_cast<uint16_t>(words[i]);
            EXPECT_EQ(halves[i], swap ? ByteSwap(expected) : expected) << "sample " << i;
        }
    }
}

// With an array of frequencies, channel ch uses frequencies[ch] and must equal a one-channel tone
// started from the same counter.
TEST(AudioTone, OneFrequencyPerChannel) {
    constexpr uint32_t kSamples = 64;
    const double frequencies[] = {1000, 500, 3000};
    std::vector<uint32_t> multi(kSamples * 3);
    uint32_t counter = 9;
    EXPECT_EQ(AddAudioTone(multi.data(), counter, kSamples, 48000, 0.9, frequencies, 24, true, 3), kSamples * 3 * 4);
    EXPECT_EQ(counter, 9 + kSamples);
    for (uint32_t ch = 0; ch < 3; ++ch) {
        std::vector<uint32_t> single(kSamples);
        uint32_t c = 9;
        AddAudioTone(single.data(), c, kSamples, 48000, 0.9, frequencies[ch], 24, true, 1);
        for (uint32_t i = 0; i < kSamples; ++i) {
            EXPECT_EQ(multi[i * 3 + ch], single[i]) << "channel " << ch << " sample " << i;
        }
    }
}

// Nine channels are asked for but only eight are written: 4 samples times 8 channels makes 32
// words and 128 bytes. Word 31 is the last one changed.
TEST(AudioTone, FrequenciesForAtMostEightChannels) {
    const double frequencies[9] = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    std::vector<uint32_t> out(4 * 9, 0x11111111);
    uint32_t counter = 3;
    EXPECT_EQ(AddAudioTone(out.data(), counter, 4, 48000, 1.0, frequencies, 24, false, 9), 4u * 8 * 4);
    EXPECT_EQ(counter, 7u);
    EXPECT_NE(out[4 * 8 - 1], 0x11111111u);
    for (size_t i = 4 * 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0x11111111u) << "word " << i;
}

// The sample is counter mod 256 in the upper 16 bits, so counter 255 gives 0x00FF0000 on both
// channels, or 0x0000FF00 swapped, and 256 gives 0.
TEST(AudioTestPattern, CountsModuloInTheUpperHalf) {
    for (const bool swap : {false, true}) {
        std::vector<uint32_t> out(2 * 2 + 1, 0x77777777);
        uint32_t counter = 255;
        EXPECT_EQ(AddAudioTestPattern(out.data(), counter, 2, 256, swap, 2), 2u * 2 * 4);
        EXPECT_EQ(counter, 257u);
        const uint32_t first = swap ? 0x0000FF00u : 0x00FF0000u;
        EXPECT_EQ(out[0], first);
        EXPECT_EQ(out[1], first);
        EXPECT_EQ(out[2], 0u);
        EXPECT_EQ(out[3], 0u);
        EXPECT_EQ(out[4], 0x77777777u);
    }
}

// A modulus of 0 writes nothing, returns 0 bytes and leaves the counter unchanged.
TEST(AudioTestPattern, ZeroModulusWritesNothing) {
    std::vector<uint32_t> out(4, 0x12345678);
    uint32_t counter = 10;
    EXPECT_EQ(AddAudioTestPattern(out.data(), counter, 4, 0, false, 1), 0u);
    EXPECT_EQ(counter, 10u);
    for (const uint32_t w : out) EXPECT_EQ(w, 0x12345678u);
}

}  // namespace
