/*
 * Pins down what the Brisa Settings record answers for video rasters, pixel formats, frame rates,
 * field order and audio cadences, for each direction chosen by a bool (true for input, false for
 * output). Each test builds a fresh Settings, changes a few public fields and compares the getters
 * against tables of expected values, so a table row is the contract for one combination. Further
 * tests cover the two equality checks, which compare only the fields one direction depends on.
 * Others cover the round trip through a string map of prefs and the decimal helpers itostring and
 * stringtoi. Error cases are checked by capturing what the code prints.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "base/fourcc.h"
#include "componentsupport/runtime/settings.h"
#include "quicktime/toolbox/fixmath.h"

namespace {

using QYX::Brisa::Settings;
// Names for the bool that every direction-taking getter expects.
constexpr bool kInput = true;
constexpr bool kOutput = false;

TEST(Settings, DefaultRecordIs525At2997In2vuy) {
    const Settings s;
    for (const bool input : {kInput, kOutput}) {
        EXPECT_EQ(s.GetFourCC(input), FourCC("2vuy"));
        EXPECT_EQ(s.GetFBWidth(input), 720);
        EXPECT_EQ(s.GetFBHeight(input), 486);
        EXPECT_EQ(s.GetRowBytes(input), 1440);
        // 699840 is 1440 row bytes times 486 rows.
        EXPECT_EQ(s.GetFrameSize(input), 699840);
    }
    EXPECT_EQ(s.GetScale(), 2997);
    // A 16.16 fixed value: 0x001D is the whole part 29, and 0xF851 / 65536 is just under 0.97,
    // which matches scale 2997.
    EXPECT_EQ(s.GetFrameRateAsFixed(), 0x001DF851);
    EXPECT_TRUE(s.IsInterlace());
    EXPECT_EQ(s.DominantField(), 1);
    // These are the first two frames of the rate 4, 48000 row in the cadence table below.
    EXPECT_EQ(s.GetSampleCountForSequence(kInput, 0), 1602);
    EXPECT_EQ(s.GetSampleCountForSequence(kInput, 1), 1601);
    // The default source is compared as the integer value of its four-character code.
    EXPECT_EQ(s.audioInSource, static_cast<int32_t>(FourCC("isdi")));
}

TEST(Settings, FrameBufferOfEachFormatAndRaster) {
    struct Case {
        int32_t format;
        int32_t geometry;
        int32_t logRGB;
        const char* fourCC;  // null: 32-bit ARGB
        int32_t width;
        int32_t height;
        int32_t rowBytes;
    };
    // Columns are videoInFormat, frameGeometry, logRGB, expected pixel type, raster width and
    // height, and row bytes. The geometry picks the raster, and some formats narrow or halve it.
    // For example, geometry 0 is 1920 by 1080 for format 0 but 1280 for format 9 and 1440 for
    // format 11, and geometry 2 is 720 by 486 for format 0 but 360 by 243 for format 10.
    // Geometries 4 and 99 answer an all-zero raster.
    constexpr Case cases[] = {
        {0, 0, 0, "v210", 1920, 1080, 5120},
        {0, 1, 0, "v210", 1280, 720, 3456},
        {0, 2, 0, "v210", 720, 486, 1920},
        {1, 3, 0, "2vuy", 720, 576, 1440},
        {3, 0, 0, nullptr, 1920, 1080, 7680},
        {7, 10, 0, "R10k", 2048, 1080, 8192},
        {7, 11, 1, "R10g", 2048, 1556, 8192},
        {9, 0, 0, "2vuy", 1280, 1080, 2560},
        {9, 1, 0, "2vuy", 960, 720, 1920},
        {9, 8, 0, "2vuy", 1920, 1112, 3840},  // only the 1080 raster is narrowed
        {10, 2, 0, "Qrez", 360, 243, 720},
        {10, 1, 0, "Qrez", 640, 360, 1280},
        {11, 0, 0, "2vuy", 1440, 1080, 2880},
        {11, 1, 0, "2vuy", 960, 720, 1920},
        {11, 3, 0, "2vuy", 720, 576, 1440},
        {1, 6, 0, "2vuy", 720, 508, 1440},
        {1, 7, 0, "2vuy", 720, 598, 1440},
        {1, 9, 0, "2vuy", 1280, 740, 2560},
        {1, 4, 0, "2vuy", 0, 0, 0},
        {1, 99, 0, "2vuy", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Settings s;
        s.videoInFormat = c.format;
        s.frameGeometry = c.geometry;
        s.logRGB = c.logRGB;
        // A null code becomes the number 32, the value GetFourCC returns for format 3.
        const OSType fourCC = c.fourCC ? FourCCFromText(c.fourCC) : 32;
        EXPECT_EQ(s.GetFourCC(kInput), fourCC) << "format " << c.format << " geometry " << c.geometry;
        EXPECT_EQ(s.GetFBWidth(kInput), c.width) << "format " << c.format << " geometry " << c.geometry;
        EXPECT_EQ(s.GetFBHeight(kInput), c.height) << "format " << c.format << " geometry " << c.geometry;
        EXPECT_EQ(s.GetRowBytes(kInput), c.rowBytes) << "format " << c.format << " geometry " << c.geometry;
        // Frame size is always row bytes times height, including in the all-zero rows.
        EXPECT_EQ(s.GetFrameSize(kInput), c.rowBytes * c.height) << "format " << c.format;
        const Rect bounds = s.GetBounds(kInput);
        EXPECT_EQ(bounds.right, c.width);
        EXPECT_EQ(bounds.bottom, c.height);
        // The output direction has its own format.
        EXPECT_EQ(s.GetFourCC(kOutput), FourCC("2vuy"));
    }
}

TEST(Settings, OutputDirectionUsesTheOutputFormat) {
    Settings s;
    s.videoOutFormat = 7;
    s.logRGB = 1;
    // The same logRGB flag that picks R10g or R10k for input format 7 also picks it for output
    // format 7.
    EXPECT_EQ(s.GetFourCC(kOutput), FourCC("R10g"));
    s.logRGB = 0;
    EXPECT_EQ(s.GetFourCC(kOutput), FourCC("R10k"));
    // Each direction's row bytes follow its own format on the default raster, so output format 7
    // gives 2880 while the input keeps 1440.
    EXPECT_EQ(s.GetRowBytes(kOutput), 2880);
    EXPECT_EQ(s.GetRowBytes(kInput), 1440);
}

// An unknown format is the caller's error: reported, answered with 0, and the
// process goes on.
TEST(Settings, UnknownFrameFormatIsReportedAndAnswersZero) {
    Settings s;
    s.videoInFormat = 5;
    // Both streams are captured, so the reports can be checked and are kept out of the test log.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.GetFourCC(kInput), 0u);
    EXPECT_EQ(s.GetRowBytes(kInput), 0);
    // Frame size is 0 as well: 0 row bytes times 486 rows.
    EXPECT_EQ(s.GetFrameSize(kInput), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("unknown frame format"), std::string::npos);
    // The stderr report must contain this identifier and the word false.
    EXPECT_NE(err.find("QYX_VDO_Brisa_VideoUnitRegisters"), std::string::npos);
    EXPECT_NE(err.find("false"), std::string::npos);
    // The raster stands for a format outside the table.
    EXPECT_EQ(s.GetFBWidth(kInput), 720);
    EXPECT_EQ(s.GetFBHeight(kInput), 486);
}

TEST(Settings, RatesAndScales) {
    struct Case {
        int32_t frameRate;
        Fixed fixed;
        int32_t scale;
    };
    // Columns are the frameRate code, the 16.16 rate and the scale. For example, 0x003C0000 is
    // exactly 60 with scale 6000, and 0x0017F9DB is just under 23.98 with scale 2398.
    constexpr Case cases[] = {
        {1, 0x003C0000, 6000}, {2, 0x003BF0A3, 5994}, {3, 0x001E0000, 3000}, {4, 0x001DF851, 2997},
        {5, 0x00190000, 2500}, {6, 0x00180000, 2400}, {7, 0x0017F9DB, 2398}, {8, 0x00320000, 5000},
        {13, 0x000F0000, 1500}, {14, 0x000EFC29, 1498},
    };
    for (const Case& c : cases) {
        Settings s;
        s.frameRate = c.frameRate;
        EXPECT_EQ(s.GetFrameRateAsFixed(), c.fixed) << "rate " << c.frameRate;
        EXPECT_EQ(s.GetScale(), c.scale) << "rate " << c.frameRate;
        EXPECT_FLOAT_EQ(s.GetFrameRateAsFloat(), c.fixed / 65536.0f) << "rate " << c.frameRate;
    }
    // Codes in the gaps of the table (9, 12), past its end (15), zero and negative all fall back
    // to FixRatio(0, 0) for both answers.
    for (const int32_t unknown : {0, 9, 12, 15, -1}) {
        Settings s;
        s.frameRate = unknown;
        EXPECT_EQ(s.GetFrameRateAsFixed(), FixRatio(0, 0)) << "rate " << unknown;
        EXPECT_EQ(s.GetScale(), FixRatio(0, 0)) << "rate " << unknown;
    }
    // The library's named constant for that fallback must equal the toolbox result.
    EXPECT_EQ(QYX::Brisa::kFixRatioZeroByZero, FixRatio(0, 0));
}

TEST(Settings, InterlaceAndFieldDominance) {
    // Every videoFormat from 0 to 70 is tried. Only the three ranges below report no interlace,
    // and only format 32 has field 1 dominant.
    for (int32_t format = 0; format <= 70; ++format) {
        Settings s;
        s.videoFormat = format;
        const bool withoutFields =
            (format >= 4 && format <= 12) || (format >= 17 && format <= 20) || (format >= 64 && format <= 67);
        EXPECT_EQ(s.IsInterlace(), !withoutFields) << "video format " << format;
        EXPECT_EQ(s.DominantField(), format == 32 ? 1 : 0) << "video format " << format;
    }
}

TEST(Settings, AudioRatesWordSizesAndFixedAnswers) {
    Settings s;
    struct RateCase {
        int32_t rate;
        int32_t answer;
    };
    // Only 44100, 48000 and 96000 are accepted as output rates; 32000 and 0 both answer 0.
    constexpr RateCase rates[] = {{44100, 44100}, {48000, 48000}, {96000, 96000}, {32000, 0}, {0, 0}};
    for (const RateCase& c : rates) {
        s.audioOutSampleRate = c.rate;
        EXPECT_EQ(s.GetSampleRate(kOutput), c.answer) << c.rate;
    }
    // The input rate keeps its default, since only the output rate was changed.
    EXPECT_EQ(s.GetSampleRate(kInput), 48000);
    struct WordCase {
        int32_t bits;
        int32_t bytes;
    };
    // Word sizes other than 16, 24 and 32 bits answer 0x7FFFFFFF instead of a byte count.
    constexpr WordCase words[] = {{16, 2}, {24, 3}, {32, 4}, {8, 0x7FFFFFFF}, {20, 0x7FFFFFFF}};
    for (const WordCase& c : words) {
        s.audioInWordSize = c.bits;
        EXPECT_EQ(s.GetWordSizeAsBytes(kInput), c.bytes) << c.bits;
    }
    EXPECT_EQ(s.GetChannelCount(kInput), 8);
    EXPECT_EQ(s.GetAudioMaxBufferFrameSize(kOutput), 4004);
    EXPECT_EQ(s.GetAudioMinBufferFrameSize(kInput), 800);
}

// Over one whole cadence each rate pair delivers exactly its samples, and
// the positions count the cadence from 1.
TEST(Settings, AudioCadencesAddUpToTheSampleRate) {
    struct Case {
        int32_t frameRate;
        int32_t sampleRate;
        uint32_t length;     // frames in the cadence
        int32_t total;       // samples over the cadence
        int32_t firstFrames[5];
        bool positionsRun;   // positions 1..length, else all `fixedPosition`
        int32_t fixedPosition;
    };
    // Columns are the frameRate code, sample rate, cadence length, sample total, counts for frames
    // 0 to 4, and how positions run. Rate 4 at 48000 gives 1602 + 1601 + 1602 + 1601 + 1602 = 8008
    // over five frames, while rate 5 (25 frames) gives a flat 48000 / 25 = 1920. Rows with total 0
    // are pairs without a cadence: position 1 for rates 6 and 13, and position 0 for rates 2, 1
    // and 8.
    constexpr Case cases[] = {
        {4, 48000, 5, 8008, {1602, 1601, 1602, 1601, 1602}, true, 0},
        {4, 96000, 5, 16016, {3204, 3203, 3203, 3203, 3203}, true, 0},
        {4, 44100, 100, 147147, {1472, 1471, 1472, 1471, 1472}, true, 0},
        {2, 48000, 5, 4004, {800, 801, 801, 801, 801}, true, 0},
        {2, 96000, 5, 8008, {1602, 1601, 1602, 1601, 1602}, true, 0},
        {5, 48000, 1, 1920, {1920, 1920, 1920, 1920, 1920}, false, 1},
        {5, 44100, 1, 1764, {1764, 1764, 1764, 1764, 1764}, false, 1},
        {5, 96000, 1, 3840, {3840, 3840, 3840, 3840, 3840}, false, 1},
        {6, 48000, 1, 2000, {2000, 2000, 2000, 2000, 2000}, false, 1},
        {6, 96000, 1, 4000, {4000, 4000, 4000, 4000, 4000}, false, 1},
        {7, 48000, 1, 2002, {2002, 2002, 2002, 2002, 2002}, false, 1},
        {7, 96000, 1, 4004, {4004, 4004, 4004, 4004, 4004}, false, 1},
        {6, 44100, 1, 0, {0, 0, 0, 0, 0}, false, 1},
        {13, 48000, 1, 0, {0, 0, 0, 0, 0}, false, 1},
        {2, 44100, 1, 0, {0, 0, 0, 0, 0}, false, 0},
        {1, 48000, 1, 0, {0, 0, 0, 0, 0}, false, 0},
        {8, 48000, 1, 0, {0, 0, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        Settings s;
        s.frameRate = c.frameRate;
        s.audioOutSampleRate = c.sampleRate;
        int32_t total = 0;
        for (uint32_t n = 0; n < c.length; ++n) {
            // A later cadence repeats the first one.
            const uint32_t later = n + 7 * c.length;
            total += s.GetSampleCountForSequence(kOutput, n);
            EXPECT_EQ(s.GetSampleCountForSequence(kOutput, later), s.GetSampleCountForSequence(kOutput, n));
            const int32_t position = c.positionsRun ? static_cast<int32_t>(n) + 1 : c.fixedPosition;
            EXPECT_EQ(s.GetFrameCadenceCountForSequence(kOutput, n), position)
                << "rate " << c.frameRate << " at " << c.sampleRate << " frame " << n;
            EXPECT_EQ(s.GetFrameCadenceCountForSequence(kOutput, later), position);
        }
        EXPECT_EQ(total, c.total) << "rate " << c.frameRate << " at " << c.sampleRate;
        // The first five frames are checked even in length-1 rows, where every frame gets the same
        // count.
        for (uint32_t n = 0; n < 5; ++n) {
            EXPECT_EQ(s.GetSampleCountForSequence(kOutput, n), c.firstFrames[n])
                << "rate " << c.frameRate << " at " << c.sampleRate << " frame " << n;
        }
    }
}

TEST(Settings, NtscAudioAt44100DropsASampleThreeTimesInAHundredFrames) {
    Settings s;
    s.audioInSampleRate = 44100;
    struct Case {
        uint32_t n;
        int32_t samples;
    };
    // The default frame rate alternates 1472 and 1471, yet the even frames 22, 46 and 70 get 1471.
    // Frame 122 repeats frame 22 one 100-frame cadence later.
    constexpr Case cases[] = {{22, 1471}, {23, 1471}, {24, 1472}, {46, 1471}, {70, 1471}, {122, 1471}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.GetSampleCountForSequence(kInput, c.n), c.samples) << "frame " << c.n;
    }
}

TEST(Settings, UnsupportedSampleRateOnACadenceIsReportedAndAnswersZero) {
    // On rates 2, 4 and 5 an unsupported sample rate is an error: both answers are 0 and a report
    // goes to stderr. Rate 6 below answers 0 samples and position 1 but prints nothing.
    for (const int32_t frameRate : {2, 4, 5}) {
        Settings s;
        s.frameRate = frameRate;
        s.audioInSampleRate = 32000;
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.GetSampleCountForSequence(kInput, 3), 0);
        EXPECT_EQ(s.GetFrameCadenceCountForSequence(kInput, 3), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("QYX_VDO_Brisa_VideoUnitRegisters"), std::string::npos) << frameRate;
    }
    // Other rates are no error.
    Settings s;
    s.frameRate = 6;
    s.audioInSampleRate = 32000;
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.GetSampleCountForSequence(kInput, 0), 0);
    EXPECT_EQ(s.GetFrameCadenceCountForSequence(kInput, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Settings, EqualityIgnoresAudioAndTheOtherDirection) {
    const Settings base;
    Settings audio = base;
    audio.audioInSampleRate = 96000;
    audio.audioOutMute = 1;
    EXPECT_TRUE(base.VideoInputSettingsEqual(audio));
    EXPECT_TRUE(base.VideoOutputSettingsEqual(audio));

    Settings output = base;
    output.videoOutFormat = 0;
    EXPECT_TRUE(base.VideoInputSettingsEqual(output));
    EXPECT_FALSE(base.VideoOutputSettingsEqual(output));

    Settings input = base;
    input.videoInFormat = 0;
    EXPECT_FALSE(base.VideoInputSettingsEqual(input));
    EXPECT_TRUE(base.VideoOutputSettingsEqual(input));

    // The pointer-to-member loop bumps each shared video field by one in turn, and each one alone
    // must make both directions unequal.
    for (int32_t Settings::*field : {&Settings::frameRate, &Settings::frameGeometry, &Settings::standard,
                                     &Settings::videoFormat, &Settings::variCam, &Settings::logRGB}) {
        Settings changed = base;
        changed.*field += 1;
        EXPECT_FALSE(base.VideoInputSettingsEqual(changed));
        EXPECT_FALSE(base.VideoOutputSettingsEqual(changed));
    }
}

TEST(Settings, TextFormCarriesTheElevenKeyedFields) {
    Settings source;
    source.videoInFormat = 0;
    source.videoOutFormat = 7;
    source.frameRate = 5;
    source.frameGeometry = 3;
    source.standard = 3;
    source.videoFormat = 33;
    source.variCam = 1;
    source.logRGB = 1;
    source.audioInSource = 'aesi';
    source.audioInWordSize = 16;
    source.audioInSampleRate = 96000;
    source.audioInMute = 1;
    source.audioOutSource = 'anlg';
    source.audioOutWordSize = 32;
    source.audioOutSampleRate = 44100;
    source.audioOutMute = 1;

    // A foreign key and a stale framerate are put in first. GetPrefs keeps the foreign key and
    // overwrites framerate with 5.
    std::map<std::string, std::string> prefs{{"other", "keep"}, {"framerate", "9"}};
    source.GetPrefs(prefs);
    // Eleven lower-case keys are written as decimal text; videoFormat, variCam, logRGB and both
    // audio sources are absent.
    const std::map<std::string, std::string> expected{
        {"other", "keep"},           {"videoinformat", "0"},       {"videooutformat", "7"},
        {"framerate", "5"},          {"framegeometry", "3"},       {"standard", "3"},
        {"audioinwordsize", "16"},   {"audioinsamplerate", "96000"}, {"audioinmute", "1"},
        {"audiooutwordsize", "32"},  {"audiooutsamplerate", "44100"}, {"audiooutmute", "1"},
    };
    EXPECT_EQ(prefs, expected);

    Settings copy;
    // Reading the map back restores every written field, and the foreign key alters nothing
    // checked below.
    copy.SetFromPrefs(prefs);
    const Settings defaults;
    EXPECT_EQ(copy.videoInFormat, 0);
    EXPECT_EQ(copy.videoOutFormat, 7);
    EXPECT_EQ(copy.frameRate, 5);
    EXPECT_EQ(copy.frameGeometry, 3);
    EXPECT_EQ(copy.standard, 3);
    EXPECT_EQ(copy.audioInWordSize, 16);
    EXPECT_EQ(copy.audioInSampleRate, 96000);
    EXPECT_EQ(copy.audioInMute, 1);
    EXPECT_EQ(copy.audioOutWordSize, 32);
    EXPECT_EQ(copy.audioOutSampleRate, 44100);
    EXPECT_EQ(copy.audioOutMute, 1);
    // No key: neither written nor read.
    EXPECT_EQ(copy.videoFormat, defaults.videoFormat);
    EXPECT_EQ(copy.variCam, defaults.variCam);
    EXPECT_EQ(copy.logRGB, defaults.logRGB);
    EXPECT_EQ(copy.audioInSource, defaults.audioInSource);
    EXPECT_EQ(copy.audioOutSource, defaults.audioOutSource);
}

TEST(Settings, TextFormReadsOnlyTheKeysPresent) {
    struct Case {
        const char* value;
        int32_t frameRate;
    };
    // The text is read as stringtoi reads it: leading space is skipped and digits are taken up to
    // the first non-digit. A key that is present always sets the field, so text with no number
    // gives 0, not the default.
    constexpr Case cases[] = {{"5", 5}, {"x", 0}, {"", 0}, {" 7", 7}, {"6fps", 6}, {"-3", -3}};
    for (const Case& c : cases) {
        Settings s;
        std::map<std::string, std::string> prefs{{"framerate", c.value}, {"unknown", "1"}};
        s.SetFromPrefs(prefs);
        EXPECT_EQ(s.frameRate, c.frameRate) << '"' << c.value << '"';
        Settings expected;
        expected.frameRate = s.frameRate;
        // Comparing the whole text forms checks that no written field other than framerate moved.
        std::map<std::string, std::string> mine, theirs;
        s.GetPrefs(mine);
        expected.GetPrefs(theirs);
        EXPECT_EQ(mine, theirs) << "another field changed for \"" << c.value << '"';
        EXPECT_EQ(s.videoFormat, expected.videoFormat);
    }
}

TEST(Settings, DecimalTextConversions) {
    EXPECT_EQ(QYX::Brisa::itostring(0), "0");
    EXPECT_EQ(QYX::Brisa::itostring(-42), "-42");
    // The most negative int must come out with all its digits.
    EXPECT_EQ(QYX::Brisa::itostring(INT_MIN), "-2147483648");
    struct Case {
        const char* text;
        int value;
    };
    // Parsing takes an optional sign after leading space, stops at the first non-digit and clamps
    // to INT_MAX or INT_MIN on overflow. For example, 2147483648 and 99999999999999999999 both
    // read as 2147483647, and a lone sign reads as 0.
    constexpr Case cases[] = {
        {"12", 12},           {"+8", 8},        {" -7", -7},        {"5x", 5},
        {"x5", 0},            {"", 0},          {"-", 0},           {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483649", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(QYX::Brisa::stringtoi(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
