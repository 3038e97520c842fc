// The user LUT, test patterns, RP-188 readings, the board record, FPGA
// loading, and restoring a fresh card from the stored settings.
#include <array>
#include <cmath>

#include "classes/mavklut.h"
#include "modeltest.h"
#include "settingrows.h"

namespace {

// Two 10-bit entries to a table word: even in bits 6-15, odd in bits 22-31.
std::array<uint32_t, 512> TableWords(const LookUpTable& table) {
    // Rounds to nearest by adding 0.5 and flooring, then clamps to the 10-bit range. For example
    // 511.5 gives 512, 1023.7 gives 1023 and -3 gives 0.
    const auto entry = [](double v) {
        return static_cast<uint32_t>(std::clamp(std::floor(v + 0.5), 0.0, 1023.0));
    };
    std::array<uint32_t, 512> words{};
    for (size_t j = 0; j < words.size(); ++j) {
        // Word j reads entries 2j and 2j+1, so the table must hold at least 1024 entries (j = 511
        // reads 1022 and 1023). For j = 0, table[1] lands at bit 22 and table[0] at bit 6.
        words[j] = entry(table[2 * j + 1]) << 22 | entry(table[2 * j]) << 6;
    }
    return words;
}

// A bank's words hold the colour tables back to back, 512 words each, and color picks the one at
// offset color × 512. Blue (2) therefore starts at word 1024, so the bank must hold at least
// (color + 1) × 512 words.
std::array<uint32_t, 512> BankTable(const cardsim::SimCard& sim, uint32_t bank, int color) {
    const auto words = sim.LutBank(bank);
    std::array<uint32_t, 512> table{};
    std::copy_n(words.begin() + color * 512, 512, table.begin());
    return table;
}

// Selectors as they appear on the simulator's recorded calls. CallsOf counts the calls made under
// one of them.
constexpr uint32_t kProgramXilinx = 0, kWriteRegister = 3, kDmaTransfer = 7;

size_t CallsOf(const cardsim::SimCard& sim, uint32_t selector) {
    size_t calls = 0;
    // The comparison adds 1 for each call made with this selector and 0 for any other.
    for (const auto& call : sim.Calls()) calls += call.selector == selector;
    return calls;
}

}  // namespace

using ModelUserLUT = ModelTest;

// SetGammaMode is called before ClearCalls, so only the calls made by UploadUserLUT are counted.
// With gamma mode 1 the upload still returns 1, yet it writes no register.
TEST_F(ModelUserLUT, OnlyGammaModeZeroBuildsTables) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetGammaMode(static_cast<MAVKGammaType>(1));
    on.sim().ClearCalls();
    EXPECT_EQ(on.model.UploadUserLUT(nullptr), 1);
    EXPECT_EQ(CallsOf(on.sim(), kWriteRegister), 0u);
}

// The expected tables are rebuilt with the same builders and compared word by word in both banks.
// VReg 10028 is expected to read back the stored type, 1.
TEST_F(ModelUserLUT, TablesOfTheStoredTypeGoIntoBothBanks) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetGammaMode(MAVK_GAMMA_CUSTOM_LUT);
    on.model.SetUserLUTType(1);
    on.model.SetUserLUTGainRed(1.25f);
    on.model.SetUserLUTOffsetBlue(20);
    EXPECT_EQ(on.model.UploadUserLUT(nullptr), 1);
    EXPECT_EQ(on.sim().VReg(10028), 1u);

    // The film-stream gain spreads the slider's eightfold: 1.25 becomes 3.
    LookUpTable red{}, green{}, blue{};
    MakeFilmStreamToLinear10LUT(red, 3.0, 0);
    MakeFilmStreamToLinear10LUT(green, 1.0, 0);
    // Green and blue keep the unit gain, and the blue offset of 20 is passed through unscaled.
    MakeFilmStreamToLinear10LUT(blue, 1.0, 20);
    for (const uint32_t bank : {0u, 1u}) {
        EXPECT_EQ(BankTable(on.sim(), bank, 0), TableWords(red)) << bank;
        EXPECT_EQ(BankTable(on.sim(), bank, 1), TableWords(green)) << bank;
        EXPECT_EQ(BankTable(on.sim(), bank, 2), TableWords(blue)) << bank;
    }
}

// With type 2 and a caller's corrector, bank 1 blue holds a plain linear table. The corrector is
// destroyed before the check, so the check reads only what the upload wrote.
TEST_F(ModelUserLUT, ACallersCorrectorIsUsedAndATypeWithoutTablesWritesNothing) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetGammaMode(MAVK_GAMMA_CUSTOM_LUT);
    on.model.SetUserLUTType(2);
    {
        CMAVKColorCorrection corrector(0, false, BOARDTYPE_ZEBTARN);
        EXPECT_EQ(on.model.UploadUserLUT(&corrector), 1);
    }
    LookUpTable linear{};
    MakeLinearLUT(linear);
    EXPECT_EQ(BankTable(on.sim(), 1, 2), TableWords(linear));

    on.model.SetUserLUTType(5);
    // The 4 poked here would be overwritten by any write from the upload. With type 5 the upload
    // returns 0 and the 4 is still there.
    on.sim().PokeVReg(10028, 4);
    EXPECT_EQ(on.model.UploadUserLUT(nullptr), 0);
    EXPECT_EQ(on.sim().VReg(10028), 4u);
}

using ModelTestPatterns = ModelTest;

// Choice 12 still reports success, but no DMA transfer is made, so no pattern is drawn.
TEST_F(ModelTestPatterns, ImageFileChoicesDrawNothing) {
    ModelOn on(BOARD_ID_TARN2);
    on.model.SetCh1TestPatternChoice(static_cast<TestPatternSelect>(12));
    on.sim().ClearCalls();
    EXPECT_TRUE(on.model.ExportTestPattern(MAVK_CHANNEL1));
    EXPECT_EQ(CallsOf(on.sim(), kDmaTransfer), 0u);
}

TEST_F(ModelTestPatterns, ThePatternIsDrawnInTheFormatOfTheStoredVideoFormat) {
    struct Case {
        MAVKChannel channel;
        MAVKVideoFormat stored;
        MAVKFrameBufferFormat drawn;
    };
    const Case cases[] = {
        {MAVK_CHANNEL1, MAVK_FORMAT_2K_1500, MAVK_FBF_10BIT_DPX},
        {MAVK_CHANNEL1, MAVK_FORMAT_1080psf_2K_2398, MAVK_FBF_10BIT_DPX},
        {MAVK_CHANNEL1, MAVK_FORMAT_1080i_5000, MAVK_FBF_10BIT_YCBCR},
        {MAVK_CHANNEL2, MAVK_FORMAT_2K_1500, MAVK_FBF_10BIT_YCBCR},
    };
    // Channel 2's mask is set to 3 once, before the cases run.
    ModelOn on(BOARD_ID_VORN2);
    on.model.SetCh2SignalMask(3);
    for (const Case& c : cases) {
        // Each case stores a video format in the registry before exporting. The drawn buffer
        // format must follow that stored value; DPX is expected for the 2K formats on channel 1,
        // and YCbCr for the interlaced format and for channel 2.
        SetRegistryIntValue("Video Format", static_cast<int32_t>(c.stored));
        on.sim().ClearCalls();
        EXPECT_TRUE(on.model.ExportTestPattern(c.channel));
        EXPECT_EQ(on.model.GetTestPatternFrameBufferFormat(), c.drawn) << c.stored;
        EXPECT_EQ(on.model.GetChannel(), c.channel);
        EXPECT_GT(CallsOf(on.sim(), kDmaTransfer), 0u) << c.stored;
    }
    // The test-pattern part keeps the mask of the channel drawn last.
    EXPECT_EQ(on.model.GetCh2SignalMask(true), 3u);
    EXPECT_EQ(on.model.GetCh2SignalMask(false), 3u);
    // Asking for channel 1's mask with true yields the kept mask 3, and afterwards the current
    // channel reads as channel 1.
    EXPECT_EQ(on.model.GetCh1SignalMask(true), 3u);
    EXPECT_EQ(on.model.GetChannel(), MAVK_CHANNEL1);
    EXPECT_TRUE(on.model.ExportTestPattern(MAVK_CHANNEL1));
    // Exporting channel 1 replaces the kept mask, and channel 1 then reads 7, which is its stored
    // default.
    EXPECT_EQ(on.model.GetCh1SignalMask(true), 7u);
}

TEST_F(ModelTestPatterns, InitialisingPutsTheCardInTestPatternModeOnTheStoredFrame) {
    ModelOn on(BOARD_ID_TARN2);
    on.model.SetTestPatternFrame(MAVK_CHANNEL1, 3);
    on.model.SetDefaultVideoOutMode(kDefaultVideoOutDesktop);
    // Channel 1's frame and the desktop output mode are stored first. Initialising must switch the
    // card's default output to test pattern, and store channel 2's choice as 1 and its mask as 7.
    EXPECT_TRUE(on.model.InitTestPattern());
    EXPECT_EQ(on.sim().Settings().defaultOut[0], static_cast<uint32_t>(kDefaultVideoOutTestPattern));
    EXPECT_EQ(StoredInt("Channel 2 TestPattern Choice"), std::optional<int64_t>(1));
    EXPECT_EQ(StoredInt("Channel 2 Signal Mask"), std::optional<int64_t>(7));
    uint32_t frame = 0;
    ASSERT_TRUE(on.model.GetPCIAccessFrame(MAVK_CHANNEL1, &frame));
    EXPECT_NE(frame, 0u);  // the pattern's page flip leaves the host another frame
}

using ModelTimecode = ModelTest;

TEST_F(ModelTimecode, ReadingsReportWhetherTheyAreNew) {
    ModelOn on(BOARD_ID_TARN2);
    constexpr uint32_t kFresh = 1u << 17;
    // Writes the DBB word and the two timecode words into registers 29, 30 and 31, which the model
    // reads for channel 1.
    const auto show = [&](uint32_t dbb, uint32_t low, uint32_t high) {
        on.sim().PokeReg(29, dbb);
        on.sim().PokeReg(30, low);
        on.sim().PokeReg(31, high);
    };
    std::string text;
    show(kFresh, 0x00020004, 0x01020000);
    // Return codes are 2 for a fresh reading that differs from the last one, 1 for the same
    // reading again, and 0 for none. ResetRP188 clears the kept record, so the same reading counts
    // as new again.
    EXPECT_EQ(on.model.GetRP188String(MAVK_CHANNEL1, text, kTimecodeFormat30), 2);
    EXPECT_EQ(text, "12:00:02:04");
    EXPECT_EQ(on.model.GetRP188String(MAVK_CHANNEL1, text, kTimecodeFormat30), 1);
    on.model.ResetRP188();
    EXPECT_EQ(on.model.GetRP188String(MAVK_CHANNEL1, text, kTimecodeFormat30), 2);
    // A reading that is not fresh is no reading.
    show(0, 0x05, 0);
    // Without bit 17 in DBB, the model returns 0 even though the timecode words are non-zero.
    EXPECT_EQ(on.model.GetRP188String(MAVK_CHANNEL1, text, kTimecodeFormat30), 0);
    // After a reset a fresh all-zero reading matches the cleared record.
    show(kFresh, 0, 0);
    on.model.ResetRP188();
    EXPECT_EQ(on.model.GetRP188String(MAVK_CHANNEL1, text, kTimecodeFormat30), 1);
    RP188_STRUCT record{};
    // GetRP188 hands back the raw record, whose DBB carries the fresh bit as it was read.
    EXPECT_TRUE(on.model.GetRP188(MAVK_CHANNEL1, &record));
    EXPECT_EQ(record.DBB, kFresh);
}

using ModelBoardRecord = ModelTest;

// Boards of two families both numbered 0: each model gets its own record.
TEST_F(ModelBoardRecord, TheRecordIsThatOfTheModelsFamilyAndNumber) {
    // Two simulated cards of different families are each board 0, and each model finds the one of
    // its own type.
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_VORN_HD), MAVKSimCardConfig(BOARD_ID_TARN2)};
    CModel thd(0, BOARDTYPE_THD);
    CModel tarn(0, BOARDTYPE_ZEBTARN);
    ASSERT_TRUE(thd.BoardOpened());
    ASSERT_TRUE(tarn.BoardOpened());
    OurBoardInfo info;
    ASSERT_TRUE(tarn.GetBoardInfo(info));
    EXPECT_EQ(info.boardID, BOARD_ID_TARN2);
    EXPECT_EQ(info.boardType, BOARDTYPE_ZEBTARN);
    ASSERT_TRUE(thd.GetBoardInfo(info));
    EXPECT_EQ(info.boardID, BOARD_ID_VORN_HD);
    CModel missing(1, BOARDTYPE_ZEBTARN);
    // Board 1 of this type does not exist. GetBoardInfo then returns false and leaves the 0x1234
    // placed here untouched.
    info.boardID = 0x1234;
    EXPECT_FALSE(missing.GetBoardInfo(info));
    EXPECT_EQ(info.boardID, 0x1234u);
}

using ModelBitstream = ModelTest;

TEST_F(ModelBitstream, OnlyBytesReachTheDriver) {
    ModelOn on(BOARD_ID_TARN2);
    const uint8_t bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};
    on.sim().ClearCalls();
    // A zero length and a null pointer are both refused before any driver call is made.
    EXPECT_FALSE(on.model.loadBitData(bytes, 0));
    EXPECT_FALSE(on.model.loadBitData(nullptr, sizeof bytes));
    EXPECT_EQ(CallsOf(on.sim(), kProgramXilinx), 0u);
    on.model.loadBitData(bytes, sizeof bytes);
    // The eight bytes go to the driver in a single call, whose second input word carries the byte
    // count.
    ASSERT_EQ(CallsOf(on.sim(), kProgramXilinx), 1u);
    for (const auto& call : on.sim().Calls()) {
        if (call.selector == kProgramXilinx) {
            EXPECT_EQ(call.in.at(1), sizeof bytes);
        }
    }
}

using ModelRestore = ModelTest;

// Settings stored without a card are pushed into a card that has just started.
TEST_F(ModelRestore, AFreshCardTakesTheStoredSettings) {
    {
        // No simulated card is in scope, so this model cannot open a board. Its setters only store
        // preferences, and the closing brace destroys it so they are synchronised.
        CModel stored(0, BOARDTYPE_ZEBTARN);
        ASSERT_FALSE(stored.BoardOpened());
        for (const CardRow& r : Rows()) r.set(stored, r.value);
        stored.SetProcAmpBrightness(SLIDER_SD, 50);
        stored.SetProcAmpContrast(SLIDER_HD, 2.0);
        stored.SetVidProcEnable(true);
        stored.SetMixCoefficient(0x4000);
        stored.SetCh1TestPatternChoice(static_cast<TestPatternSelect>(12));
        stored.SetUserLUTOffsetGreen(-40);
    }
    // The domain is set again so that the model below reads the file rather than values held in
    // memory.
    SetRegistryDomain(kTarnPreferencesDomain);  // read afresh from the file

    ModelOn on(BOARD_ID_TARNNOX);
    const auto check = [&](const char* pass) {
        for (const CardRow& r : Rows()) {
            // Rows marked Untouched are not checked. Rows marked Zero must read 0 whatever value
            // was stored, and every other row must read its stored value.
            if (r.restored == CardRow::Restored::Untouched) continue;
            const uint32_t expected = r.restored == CardRow::Restored::Zero ? 0 : r.value;
            EXPECT_EQ(CardField(on.sim(), r.reg, r.mask), expected) << r.key << " " << pass;
        }
        EXPECT_EQ(static_cast<int32_t>(on.sim().VReg(10046)), 63) << pass;
        EXPECT_NEAR(on.model.GetProcAmpContrast(SLIDER_HD, nullptr, true), 2.0, 0.01) << pass;
        EXPECT_EQ(on.sim().Reg(11), 0x4000u) << pass;
        // The stored choice 12 is not kept: after initialising, channel 1 reads the black pattern.
        EXPECT_EQ(on.model.GetCh1TestPatternChoice(), MAVK_TESTPATTERN_BLACK) << pass;
        struct Frames {
            MAVKChannel channel;
            uint32_t output, host, input;
        };
        // The frame numbers a freshly initialised card is expected to show, for each channel.
        for (const Frames f : {Frames{MAVK_CHANNEL1, 1, 2, 3}, Frames{MAVK_CHANNEL2, 4, 5, 7}}) {
            uint32_t output = 0, host = 0, input = 0;
            on.model.GetOutputFrame(f.channel, &output);
            on.model.GetPCIAccessFrame(f.channel, &host);
            on.model.GetInputFrame(f.channel, &input);
            EXPECT_EQ(output, f.output) << f.channel << " " << pass;
            EXPECT_EQ(host, f.host) << f.channel << " " << pass;
            EXPECT_EQ(input, f.input) << f.channel << " " << pass;
        }
        MAVKFrameBufferFormat format{};
        on.model.GetFrameBufferFormat(MAVK_CHANNEL1, &format);
        EXPECT_EQ(format, MAVK_FBF_RGBA) << pass;
        // Gamma mode 0 loads the user's tables, here linear with green offset.
        LookUpTable green{};
        // The stored gamma mode is 0, so initialising builds the user tables. The green offset of
        // -40 must reach bank 0 and bank 1.
        MakeLinearVariableLUT(green, 1.0, -40);
        EXPECT_EQ(BankTable(on.sim(), 0, 1), TableWords(green)) << pass;
        EXPECT_EQ(BankTable(on.sim(), 1, 1), TableWords(green)) << pass;
    };
    EXPECT_EQ(on.model.InitBoard(), 1);
    check("first");
    // A second InitBoard must leave the card in exactly the same state, so every check runs again.
    EXPECT_EQ(on.model.InitBoard(), 1);
    check("again");
}
