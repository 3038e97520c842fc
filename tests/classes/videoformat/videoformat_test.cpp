// The running format set and read as one value, the 2K frame-buffer resizing,
// the VANC rasters, the active sizes, the reference source and the checks
// for another bitfile after a mode change.
#include "formatcard.h"

#include "classes/mavkboardfeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <iterator>

namespace {

// Formats the round-trip test walks on every simulated board. Each board can contribute at most
// this many carried formats, which is what the count check at the end relies on.
constexpr MAVKVideoFormat kNamedFormats[] = {
    MAVK_FORMAT_1080i_5000,      MAVK_FORMAT_1080i_5994,      MAVK_FORMAT_1080i_6000,
    MAVK_FORMAT_720p_5994,       MAVK_FORMAT_720p_6000,       MAVK_FORMAT_1080psf_2398,
    MAVK_FORMAT_1080psf_2400,    MAVK_FORMAT_1080p_2997,      MAVK_FORMAT_1080p_3000,
    MAVK_FORMAT_1080p_2500,      MAVK_FORMAT_1080p_2398,      MAVK_FORMAT_1080p_2400,
    MAVK_FORMAT_1080p_2K_2398,   MAVK_FORMAT_1080p_2K_2400,   MAVK_FORMAT_1080psf_2K_2398,
    MAVK_FORMAT_1080psf_2K_2400, MAVK_FORMAT_720p_5000,       MAVK_FORMAT_1080p_5000,
    MAVK_FORMAT_1080p_5994,      MAVK_FORMAT_1080p_6000,      MAVK_FORMAT_720p_2398,
    MAVK_FORMAT_525_5994,        MAVK_FORMAT_625_5000,        MAVK_FORMAT_525_2398,
    MAVK_FORMAT_525_2400,        MAVK_FORMAT_2K_1498,         MAVK_FORMAT_2K_1500,
    MAVK_FORMAT_2K_2398,         MAVK_FORMAT_2K_2400,
};

// Extracts a register field by masking and then shifting down by the mask's lowest set bit. For
// example, Field(0x180, 0x380) is (0x180 & 0x380) >> 7, which is 3. A zero mask would shift by 32,
// so callers always pass a non-empty mask.
uint32_t Field(uint32_t word, uint32_t mask) { return (word & mask) >> std::countr_zero(mask); }

// Every format a board claims to support must be settable and must read back as the same enum
// value. A failure message carries the board id in hex and the format in decimal.
TEST(VideoFormat, EveryFormatRoundTripsOnEveryBoardThatCarriesIt) {
    // Counts every board/format pair actually exercised, so an empty board list or an always-false
    // capability check cannot pass silently.
    size_t carried = 0;
    for (const MAVKBoardID id : MAVKSimBoardIDs()) {
        OpenCard<> open(id);
        for (const MAVKVideoFormat format : kNamedFormats) {
            if (!MAVKBoardCanDoVideoFormat(id, format)) continue;
            ++carried;
            EXPECT_TRUE(open.card.SetVideoFormat(format)) << std::hex << id << std::dec << " " << format;
            MAVKVideoFormat back = MAVK_FORMAT_UNKNOWN;
            EXPECT_TRUE(open.card.GetVideoFormat(&back)) << std::hex << id << std::dec << " " << format;
            EXPECT_EQ(back, format) << std::hex << id;
        }
    }
    // A single board adds at most std::size(kNamedFormats) to the count, so exceeding that proves
    // at least two boards carried formats.
    EXPECT_GT(carried, std::size(kNamedFormats));
}

// Checks how SetVideoFormat encodes into register 0. The standard sits in bits 7-9, the geometry
// in bits 3-6, the rate in bits 0-2 with a fourth bit at 22, and the dual-link flag in bit 15.
TEST(VideoFormat, WritesTheFourFieldsOfRegisterZero) {
    struct Case {
        MAVKVideoFormat format;
        uint32_t standard, geometry, rate, dualLink;
    };
    // The rate for MAVK_FORMAT_2K_1498 is 14 (binary 1110), so it needs the bit-22 extension: low
    // bits 6, high bit 1.
    constexpr Case cases[] = {
        {MAVK_FORMAT_1080p_5000, 0, 0, 5, 1},
        {MAVK_FORMAT_1080psf_2K_2398, 0, 10, 7, 0},
        {MAVK_FORMAT_2K_1498, 5, 11, 14, 0},
        // The per-format tables give these two no raster: they are written
        // as they read back.
        {MAVK_FORMAT_525_2398, 2, 2, 7, 0},
        {MAVK_FORMAT_525_2400, 2, 2, 6, 0},
    };
    for (const auto& c : cases) {
        OpenCard<> open(BOARD_ID_VORN2);
        // Starts with dual link set so that formats expecting dualLink 0 prove the setter clears
        // it. Bit 12 is set so the last check can show that bits outside the format survive.
        open.sim().PokeReg(0, 0x00008000 | 0x3000);  // dual link on, reference voltage set
        ASSERT_TRUE(open.card.SetVideoFormat(c.format)) << c.format;
        const uint32_t word = open.sim().Reg(0);
        EXPECT_EQ(Field(word, 0x380), c.standard) << c.format;
        EXPECT_EQ(Field(word, 0x78), c.geometry) << c.format;
        // Reassembles the four-bit rate: bit 22 becomes rate bit 3 above the three low bits.
        EXPECT_EQ(Field(word, 0x7) | Field(word, 0x400000) << 3, c.rate) << c.format;
        EXPECT_EQ(Field(word, 0x8000), c.dualLink) << c.format;
        EXPECT_EQ(Field(word, 0x1000), 1u) << "fields outside the format stay";
    }
}

// The register, not the last format set, decides what GetVideoFormat reports. Clearing dual link
// turns 1080p_5000 into 1080i_5000, and switching a 2K format to the 1920 raster turns it into its
// 1920-wide sibling.
TEST(VideoFormat, DualLinkFlagAndWideRasterPickTheVariant) {
    OpenCard<> open(BOARD_ID_VORN2);
    MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
    ASSERT_TRUE(open.card.SetVideoFormat(MAVK_FORMAT_1080p_5000));
    ASSERT_TRUE(open.card.SetSmpte372(0));
    ASSERT_TRUE(open.card.GetVideoFormat(&format));
    EXPECT_EQ(format, MAVK_FORMAT_1080i_5000);

    ASSERT_TRUE(open.card.SetVideoFormat(MAVK_FORMAT_1080p_2K_2400));
    ASSERT_TRUE(open.card.SetFrameGeometry(MAVK_FG_1920x1080));
    ASSERT_TRUE(open.card.GetVideoFormat(&format));
    EXPECT_EQ(format, MAVK_FORMAT_1080p_2400);
}

// At 24 and 23.98 the raster alone picks the 2K variant; at the interlaced
// rates the dual-link flag alone picks the progressive one.
TEST(VideoFormat, DecodeOfTheVariantsByRasterAndDualLink) {
    // Each case is a raw register-0 field set plus the format GetVideoFormat must decode from it.
    struct Case {
        uint32_t standard, rate, geometry, dualLink;
        MAVKVideoFormat format;
    };
    constexpr Case cases[] = {
        {0, 6, 10, 0, MAVK_FORMAT_1080psf_2K_2400}, {0, 6, 10, 1, MAVK_FORMAT_1080psf_2K_2400},
        {0, 6, 1, 0, MAVK_FORMAT_1080psf_2400},     {0, 6, 1, 1, MAVK_FORMAT_1080psf_2400},
        {0, 7, 10, 0, MAVK_FORMAT_1080psf_2K_2398}, {0, 7, 10, 1, MAVK_FORMAT_1080psf_2K_2398},
        {0, 7, 1, 0, MAVK_FORMAT_1080psf_2398},     {0, 7, 1, 1, MAVK_FORMAT_1080psf_2398},
        {4, 6, 10, 0, MAVK_FORMAT_1080p_2K_2400},   {4, 6, 10, 1, MAVK_FORMAT_1080p_2K_2400},
        {4, 6, 1, 0, MAVK_FORMAT_1080p_2400},       {4, 6, 1, 1, MAVK_FORMAT_1080p_2400},
        {4, 7, 10, 0, MAVK_FORMAT_1080p_2K_2398},   {4, 7, 10, 1, MAVK_FORMAT_1080p_2K_2398},
        {4, 7, 1, 0, MAVK_FORMAT_1080p_2398},       {4, 7, 1, 1, MAVK_FORMAT_1080p_2398},
        {0, 5, 10, 1, MAVK_FORMAT_1080p_5000},      {0, 5, 10, 0, MAVK_FORMAT_1080i_5000},
        {0, 3, 1, 1, MAVK_FORMAT_1080p_6000},       {0, 4, 1, 0, MAVK_FORMAT_1080i_5994},
    };
    // One card is reused for every case, since each case overwrites register 0 completely.
    OpenCard<> open(BOARD_ID_VORN2);
    for (const auto& c : cases) {
        // All rates here fit in three bits, so bit 22 stays clear. The dual-link flag goes to bit
        // 15.
        open.sim().PokeReg(0, c.standard << 7 | c.geometry << 3 | c.rate | c.dualLink << 15);
        MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
        ASSERT_TRUE(open.card.GetVideoFormat(&format));
        EXPECT_EQ(format, c.format) << "standard " << c.standard << " rate " << c.rate << " geometry "
                                    << c.geometry << " dual link " << c.dualLink;
    }
}

// Standard 3 decodes to 625_5000 whatever the rate (0, 7 and 14 all tried). For the other
// standards, a rate the standard does not run at makes GetVideoFormat return false.
TEST(VideoFormat, ReadsBackOnlyRatesTheStandardRunsAt) {
    struct Case {
        uint32_t standard;
        uint32_t rate;
        bool known;
        MAVKVideoFormat format;
    };
    constexpr Case cases[] = {
        {3, 0, true, MAVK_FORMAT_625_5000},  {3, 7, true, MAVK_FORMAT_625_5000},
        {3, 14, true, MAVK_FORMAT_625_5000}, {0, 1, false, {}},
        {1, 3, false, {}},                   {2, 5, false, {}},
        {4, 8, false, {}},                   {5, 5, false, {}},
        {6, 4, false, {}},                   {7, 4, false, {}},
    };
    OpenCard<> open(BOARD_ID_VORN2);
    for (const auto& c : cases) {
        // Splits the rate across bits 0-2 and bit 22. For example, rate 14 gives low bits 6 and
        // bit 22 set.
        open.sim().PokeReg(0, c.standard << 7 | (c.rate & 7) | (c.rate >> 3) << 22);
        MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
        EXPECT_EQ(open.card.GetVideoFormat(&format), c.known) << c.standard << "/" << c.rate;
        // When the read reports failure, the output value is not checked.
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.standard << "/" << c.rate;
        }
    }
}

// Out-of-table enum values must be rejected before any register write or bitfile check. FormatCard
// records each check in checkedFormats.
TEST(VideoFormat, FormatsBeyondTheTableWriteNothing) {
    OpenCard<FormatCard> open(BOARD_ID_TARN2);
    for (const uint32_t value : {68u, 100u, 0xFFFFFFFFu}) {
        // Clears the call log per value so each value's write count is judged on its own.
        open.sim().ClearCalls();
        EXPECT_FALSE(open.card.SetVideoFormat(static_cast<MAVKVideoFormat>(value))) << value;
        EXPECT_TRUE(CallsOf(open.sim(), kSelectorWriteRegister).empty()) << value;
        EXPECT_TRUE(open.card.checkedFormats.empty()) << value;
    }
}

// The injected failure applies to a single write. The first SetVideoFormat reports it, and the
// identical retry succeeds once it has been used up.
TEST(VideoFormat, AFailedFieldWriteIsReported) {
    OpenCard<> open(BOARD_ID_VORN_HD);
    open.sim().FailSelector(kSelectorWriteRegister, -1, 1);
    EXPECT_FALSE(open.card.SetVideoFormat(MAVK_FORMAT_720p_5994));
    EXPECT_TRUE(open.card.SetVideoFormat(MAVK_FORMAT_720p_5994));
}

// MAVK_FRAMERATE_1498 is written as low bits 6 plus bit 22. Setting 2398 afterwards must clear bit
// 22 again, leaving only the low bits 7.
TEST(FrameRate, TheFourthRateBitLivesInBit22) {
    OpenCard<> open(BOARD_ID_VORN2);
    ASSERT_TRUE(open.card.SetFrameRate(MAVK_FRAMERATE_1498));
    EXPECT_EQ(open.sim().Reg(0) & 0x400007, 0x400006u);
    MAVKFrameRate rate{};
    ASSERT_TRUE(open.card.GetFrameRate(&rate));
    EXPECT_EQ(rate, MAVK_FRAMERATE_1498);
    ASSERT_TRUE(open.card.SetFrameRate(MAVK_FRAMERATE_2398));
    EXPECT_EQ(open.sim().Reg(0) & 0x400007, 0x7u);
    // One failed read of register 0 makes GetFrameRate report false.
    open.sim().FailRegisterRead(0, 1);
    EXPECT_FALSE(open.card.GetFrameRate(&rate));
}

// On a 2K-capable board, a geometry change resizes the frame buffers only when it crosses between
// a 2K raster and a non-2K one. Each resize suspends audio once and resumes it once, passing the
// new buffer size to the resume call.
TEST(FrameGeometry, CrossingIntoOrOutOf2KResizesTheFrameBuffers) {
    OpenCard<FormatCard> open(BOARD_ID_VORN2);
    cardsim::SimCard& sim = open.sim();
    FormatCard& card = open.card;
    // Board defaults: the sizes expected before entering 2K and after leaving it.
    const uint32_t boardSize = MAVKBoardGetFrameBufferSize(BOARD_ID_VORN2);
    const uint32_t boardCount = MAVKBoardGetNumberFrameBuffers(BOARD_ID_VORN2);
    ASSERT_EQ(card.FrameBufferSize(), boardSize);

    struct Step {
        MAVKFrameGeometry geometry;
        bool resizes;
        uint32_t size;
        uint32_t count;
    };
    // Moves between the three 2K rasters keep the 0x1000000 × 16 layout without a resize. Only
    // entering 2K from 1920x1112 and leaving it for 720x486 resize.
    const Step steps[] = {
        {MAVK_FG_1920x1112, false, boardSize, boardCount},
        {MAVK_FG_2048x1556, true, 0x1000000, 16},
        {MAVK_FG_2048x1556_VANC, false, 0x1000000, 16},
        {MAVK_FG_2048x1080, false, 0x1000000, 16},
        {MAVK_FG_720x486, true, boardSize, boardCount},
    };
    for (const auto& s : steps) {
        // Clears the call log so suspend/resume counts belong to this step only.
        sim.ClearCalls();
        ASSERT_TRUE(card.SetFrameGeometry(s.geometry)) << s.geometry;
        EXPECT_EQ(Field(sim.Reg(0), 0x78), s.geometry);
        EXPECT_EQ(card.FrameBufferSize(), s.size) << s.geometry;
        EXPECT_EQ(card.FrameBuffers(), s.count) << s.geometry;
        const auto suspends = CallsOf(sim, kSelectorSuspendAudio);
        const auto resumes = CallsOf(sim, kSelectorResumeAudio);
        ASSERT_EQ(suspends.size(), s.resizes ? 1u : 0u) << s.geometry;
        ASSERT_EQ(resumes.size(), s.resizes ? 1u : 0u) << s.geometry;
        if (s.resizes) {
            // The resume call carries the new buffer size as its single input.
            EXPECT_EQ(resumes[0].in, std::vector<uint64_t>{s.size});
        }
    }
}

// TARN2 writes the 2K geometry code (11) into the field but keeps its buffer size and never
// touches audio.
TEST(FrameGeometry, BoardsWithout2KOnlyWriteTheField) {
    OpenCard<FormatCard> open(BOARD_ID_TARN2);
    const uint32_t size = open.card.FrameBufferSize();
    ASSERT_TRUE(open.card.SetFrameGeometry(MAVK_FG_2048x1556));
    EXPECT_EQ(Field(open.sim().Reg(0), 0x78), 11u);
    EXPECT_EQ(open.card.FrameBufferSize(), size);
    EXPECT_TRUE(CallsOf(open.sim(), kSelectorSuspendAudio).empty());

    // Without the current geometry nothing is written.
    open.sim().FailRegisterRead(0, 1);
    // SetFrameGeometry reads register 0 before writing. When that read fails it returns false, and
    // the field keeps the 11 written above.
    EXPECT_FALSE(open.card.SetFrameGeometry(MAVK_FG_1920x1080));
    EXPECT_EQ(Field(open.sim().Reg(0), 0x78), 11u);
}

// Per standard, enabling VANC moves the geometry field to the taller raster and disabling moves it
// back. Standard 0 starting on 2048x1080 comes back as 1920x1080, not its starting raster.
TEST(VANC, SwitchesTheRunningStandardsRaster) {
    struct Case {
        uint32_t standard;
        MAVKFrameGeometry start;
        MAVKFrameGeometry on;
        MAVKFrameGeometry off;
    };
    constexpr Case cases[] = {
        {0, MAVK_FG_2048x1080, MAVK_FG_1920x1112, MAVK_FG_1920x1080},
        {1, MAVK_FG_1280x720, MAVK_FG_1280x740, MAVK_FG_1280x720},
        {2, MAVK_FG_720x486, MAVK_FG_720x508, MAVK_FG_720x486},
        {3, MAVK_FG_720x576, MAVK_FG_720x598, MAVK_FG_720x576},
        {4, MAVK_FG_1920x1080, MAVK_FG_1920x1112, MAVK_FG_1920x1080},
        {5, MAVK_FG_2048x1556, MAVK_FG_2048x1556_VANC, MAVK_FG_2048x1556},
    };
    // Each board/standard pair gets a fresh card, so register 9 starts from the simulator's
    // defaults.
    for (const MAVKBoardID id : {BOARD_ID_TARNX, BOARD_ID_VORN2}) {
        for (const auto& c : cases) {
            OpenCard<> open(id);
            cardsim::SimCard& sim = open.sim();
            // Only the standard and geometry fields are set, so VANC must read as off at first.
            sim.PokeReg(0, c.standard << 7 | c.start << 3);
            bool enabled = true;
            ASSERT_TRUE(open.card.GetEnableVANCData(&enabled));
            EXPECT_FALSE(enabled) << c.standard;

            ASSERT_TRUE(open.card.SetEnableVANCData(true)) << c.standard;
            EXPECT_EQ(Field(sim.Reg(0), 0x78), c.on) << c.standard;
            ASSERT_TRUE(open.card.GetEnableVANCData(&enabled));
            EXPECT_TRUE(enabled) << c.standard;
            // The TARN 3 keeps its limiter as it is.
            EXPECT_EQ(Field(sim.Reg(9), 0x1800), id == BOARD_ID_VORN2 ? 0u : 1u) << c.standard;

            // After disabling, register 9's bits 11-12 read 0 on both boards.
            ASSERT_TRUE(open.card.SetEnableVANCData(false)) << c.standard;
            EXPECT_EQ(Field(sim.Reg(0), 0x78), c.off) << c.standard;
            EXPECT_EQ(Field(sim.Reg(9), 0x1800), 0u) << c.standard;
        }
    }
}

// Standard 6 has no VANC raster. Both calls fail, the getter still writes false to its output, and
// register 0 is left as poked.
TEST(VANC, UnknownStandardsAndFailuresAreRefused) {
    OpenCard<> open(BOARD_ID_TARNX);
    open.sim().PokeReg(0, 6u << 7);
    bool enabled = true;
    EXPECT_FALSE(open.card.SetEnableVANCData(true));
    EXPECT_FALSE(open.card.GetEnableVANCData(&enabled));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(open.sim().Reg(0), 6u << 7);

    // Two single-shot failures follow: a failed read of register 0 stops the setter before it
    // writes, and a failed write is reported. The geometry field stays 0 either way.
    open.sim().PokeReg(0, 0);
    open.sim().FailRegisterRead(0, 1);
    EXPECT_FALSE(open.card.SetEnableVANCData(true)) << "the standard cannot be read";
    open.sim().FailSelector(kSelectorWriteRegister, -1, 1);
    EXPECT_FALSE(open.card.SetEnableVANCData(true)) << "the geometry cannot be written";
    EXPECT_EQ(Field(open.sim().Reg(0), 0x78), 0u);
}

// Active lines and active frame-buffer size are derived from the standard and the geometry. The
// 1920x1112 VANC raster on standard 4 still reports the 1080 active lines at 1920x1080, while the
// 2048x1556 raster on standard 5 reports 1556 lines but a height of 1588.
TEST(ActiveRaster, LinesAndSizeByStandard) {
    struct Case {
        uint32_t standard;
        MAVKFrameGeometry geometry;
        uint32_t lines;
        SIZE size;
    };
    constexpr Case cases[] = {
        {0, MAVK_FG_1920x1080, 1080, {1920, 1080}}, {0, MAVK_FG_2048x1080, 1080, {2048, 1080}},
        {1, MAVK_FG_1280x720, 720, {1280, 720}},    {2, MAVK_FG_720x486, 486, {720, 486}},
        {3, MAVK_FG_720x576, 576, {720, 576}},      {4, MAVK_FG_2048x1080, 1080, {2048, 1080}},
        {4, MAVK_FG_1920x1112, 1080, {1920, 1080}}, {5, MAVK_FG_2048x1556, 1556, {2048, 1588}},
    };
    OpenCard<> open(BOARD_ID_VORN2);
    for (const auto& c : cases) {
        open.sim().PokeReg(0, c.standard << 7 | c.geometry << 3);
        uint32_t lines = 0;
        SIZE size{};
        ASSERT_TRUE(open.card.GetNumberActiveLines(&lines)) << c.standard;
        EXPECT_EQ(lines, c.lines) << c.standard;
        ASSERT_TRUE(open.card.GetActiveFramebufferSize(&size)) << c.standard;
        EXPECT_EQ(size.width, c.size.width) << c.standard << "/" << c.geometry;
        EXPECT_EQ(size.height, c.size.height) << c.standard << "/" << c.geometry;
    }
    // For an unknown standard, both getters fail and leave their outputs exactly as passed in.
    open.sim().PokeReg(0, 6u << 7);
    uint32_t lines = 7;
    SIZE size{3, 4};
    EXPECT_FALSE(open.card.GetNumberActiveLines(&lines));
    EXPECT_FALSE(open.card.GetActiveFramebufferSize(&size));
    EXPECT_EQ(lines, 7u);
    EXPECT_EQ(size.width, 3);
}

// With the FPGA unloaded, TARN2 refuses GetActiveFramebufferSize and zeroes the size. VORNX and
// PAVON still answer 1920x1080.
TEST(ActiveRaster, AnUnprogrammedFPGAHasNoRaster) {
    for (const MAVKBoardID id : {BOARD_ID_TARN2, BOARD_ID_VORNX, BOARD_ID_PAVON}) {
        cardsim::SimCardConfig config = MAVKSimCardConfig(id);
        config.fpgaProgrammed = false;
        OpenCard<> open(config);
        SIZE size{3, 4};
        // The PAVON has no FPGA to load; the VORNX answers anyway.
        EXPECT_EQ(open.card.IsXilinxProgrammed(), id == BOARD_ID_PAVON) << std::hex << id;
        const bool answers = id != BOARD_ID_TARN2;
        EXPECT_EQ(open.card.GetActiveFramebufferSize(&size), answers) << std::hex << id;
        EXPECT_EQ(size.width, answers ? 1920 : 0) << std::hex << id;
        EXPECT_EQ(size.height, answers ? 1080 : 0) << std::hex << id;
    }
}

// Standard 0 counts as progressive only with dual link set; 1 and 4 always do. Standard 2 with
// dual link counts as progressive and SD. Only 2 and 3 are SD.
TEST(Standard, ProgressiveAndSD) {
    struct Case {
        uint32_t standard;
        uint32_t dualLink;
        bool progressive;
        bool sd;
    };
    constexpr Case cases[] = {
        {0, 0, false, false}, {0, 1, true, false}, {1, 0, true, false}, {2, 0, false, true},
        {3, 0, false, true},  {4, 0, true, false}, {5, 0, false, false}, {2, 1, true, true},
    };
    OpenCard<> open(BOARD_ID_VORN2);
    for (const auto& c : cases) {
        open.sim().PokeReg(0, c.standard << 7 | c.dualLink << 15);
        // Outputs start at the opposite of the expected value, so a getter that leaves them
        // untouched fails the check.
        bool progressive = !c.progressive;
        bool sd = !c.sd;
        ASSERT_TRUE(open.card.IsProgressiveStandard(&progressive));
        ASSERT_TRUE(open.card.IsSDStandard(&sd));
        EXPECT_EQ(progressive, c.progressive) << c.standard << "/" << c.dualLink;
        EXPECT_EQ(sd, c.sd) << c.standard;
    }
    bool untouched = true;
    // Each getter consumes one injected read failure, so a failure is armed before each call. On
    // failure the output must stay true.
    open.sim().FailRegisterRead(0, 1);
    EXPECT_FALSE(open.card.IsProgressiveStandard(&untouched));
    open.sim().FailRegisterRead(0, 1);
    EXPECT_FALSE(open.card.IsSDStandard(&untouched));
    EXPECT_TRUE(untouched);
}

// On MIRA and NOX, virtual register 10010 (the input select) changes how the reference source maps
// to bits 10-11 of register 0. With select 1, INPUT2 is written as 1. TARN2 ignores the select and
// writes INPUT2 as 2 and INPUT1 as 1. Every case must read back the source that was set.
TEST(ReferenceSource, MiraAndNoxFollowTheInputSelect) {
    struct Case {
        MAVKBoardID board;
        uint32_t inputSelect;
        MAVKReferenceSource set;
        uint32_t field;
        MAVKReferenceSource read;
    };
    constexpr Case cases[] = {
        {BOARD_ID_TARNMIRA, 1, MAVK_REFERENCE_INPUT2, 1, MAVK_REFERENCE_INPUT2},
        {BOARD_ID_TARNNOX, 1, MAVK_REFERENCE_INPUT2, 1, MAVK_REFERENCE_INPUT2},
        {BOARD_ID_TARNNOX, 1, MAVK_REFERENCE_FREERUN, 3, MAVK_REFERENCE_FREERUN},
        {BOARD_ID_TARNMIRA, 0, MAVK_REFERENCE_INPUT2, 2, MAVK_REFERENCE_INPUT2},
        {BOARD_ID_TARNMIRA, 0, MAVK_REFERENCE_INPUT1, 1, MAVK_REFERENCE_INPUT1},
        {BOARD_ID_TARN2, 1, MAVK_REFERENCE_INPUT2, 2, MAVK_REFERENCE_INPUT2},
        {BOARD_ID_TARN2, 1, MAVK_REFERENCE_INPUT1, 1, MAVK_REFERENCE_INPUT1},
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.board);
        // The select is poked before SetReferenceSource, since the mapping is decided at write
        // time.
        open.sim().PokeVReg(10010, c.inputSelect);
        ASSERT_TRUE(open.card.SetReferenceSource(c.set));
        EXPECT_EQ(Field(open.sim().Reg(0), 0xC00), c.field) << std::hex << c.board << " " << c.set;
        MAVKReferenceSource read{};
        ASSERT_TRUE(open.card.GetReferenceSource(&read));
        EXPECT_EQ(read, c.read) << std::hex << c.board << " " << c.set;
    }
}

// SetMode, SetT2InputVideoSelect and SetT2SecondaryVideoFormat each trigger one bitfile check,
// recorded as MAVK_FORMAT_UNKNOWN on this fresh card. The writes land in register 5 bit 0, virtual
// register 10010 and virtual register 10011 respectively.
TEST(BitfileCheck, ModeAndSelectsAskWithTheRunningFormat) {
    OpenCard<FormatCard> open(BOARD_ID_TARN2);
    FormatCard& card = open.card;
    EXPECT_TRUE(card.SetMode(MAVK_CHANNEL2, MAVK_MODE_CAPTURE));
    EXPECT_EQ(open.sim().Reg(5) & 1, 1u);
    EXPECT_TRUE(card.SetT2InputVideoSelect(static_cast<MAVKT2InputVideoSelect>(1)));
    EXPECT_EQ(open.sim().VReg(10010), 1u);
    EXPECT_TRUE(card.SetT2SecondaryVideoFormat(MAVK_FORMAT_525_5994));
    EXPECT_EQ(open.sim().VReg(10011), 32u);
    EXPECT_EQ(card.checkedFormats, std::vector<MAVKVideoFormat>(3, MAVK_FORMAT_UNKNOWN));

    // A failed write is still followed by the check, and reported.
    open.sim().FailSelector(kSelectorWriteRegister, -1, 1);
    // The failed write still adds a fourth check but makes SetMode return false.
    EXPECT_FALSE(card.SetMode(MAVK_CHANNEL1, MAVK_MODE_CAPTURE));
    EXPECT_EQ(card.checkedFormats.size(), 4u);
}

// After SetVideoFormat, the check is made with the format just written, not the one running
// before.
TEST(BitfileCheck, AFormatChangeAsksWithTheNewFormat) {
    OpenCard<FormatCard> open(BOARD_ID_VORN_HD);
    ASSERT_TRUE(open.card.SetVideoFormat(MAVK_FORMAT_720p_5994));
    EXPECT_EQ(open.card.checkedFormats, std::vector<MAVKVideoFormat>{MAVK_FORMAT_720p_5994});
}

}  // namespace
