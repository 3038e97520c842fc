// Video processing driven from the stored settings, and the audio input's
// source word, connector bit and breakout hardware.
#include "modeltest.h"

namespace {

// Register numbers on the simulated card that the assertions read directly: 9 to 12 for video
// processing, 24 and 25 for audio.
constexpr uint32_t kVidProcControl = 9, kCrosspoints = 10, kMixCoefficient = 11, kSplitControl = 12;
constexpr uint32_t kAudioControl = 24, kAudioSource = 25;
// Bits of the audio control register (24), which the tests poke to stand for the AES connector and
// the breakout hardware.
constexpr uint32_t kAESXLRBit = 1u << 26, kBreakoutBoxBit = 1u << 27, kBreakoutXLRBit = 1u << 28;

}  // namespace

using ModelVideoProcessing = ModelTest;

// With processing off, only the channel-2 output mode reaches the card. The foreground crosspoint
// of 3 set first is not written.
TEST_F(ModelVideoProcessing, DisabledProcessingKeepsOnlyTheChannel2OutputMode) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetForegroundVideoCrosspoint(static_cast<MAVKCrosspoint>(3));
    on.model.SetCh2OutputMode(MAVK_CH2OUTPUT_MODE2);
    // The setter answers 1 when it has written the card.
    EXPECT_EQ(on.model.SetVidProcEnable(false), 1);
    // Foreground 0 and background 1, video and key, over the channel-2 mode.
    EXPECT_EQ(on.sim().Reg(kCrosspoints) & 0xFFFF, 0x1010u);
    // Bits 8 and 9 of the control register hold the channel-2 output mode, so MODE2 reads back as
    // 2.
    EXPECT_EQ((on.sim().Reg(kVidProcControl) >> 8) & 3, 2u);
    // The mix coefficient is written as 0x10000 whatever the model holds.
    EXPECT_EQ(on.sim().Reg(kMixCoefficient), 0x10000u);
}

// Each crosspoint takes one nibble of register 10: foreground video in bits 0-3, background video
// in 4-7, foreground key in 8-11 and background key in 12-15. So 1, 2, 3, 4 pack to 0x4321, and
// the disabled case's 0, 1, 0, 1 pack to 0x1010.
TEST_F(ModelVideoProcessing, EnabledProcessingAppliesTheStoredMixer) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetForegroundVideoCrosspoint(static_cast<MAVKCrosspoint>(1));
    on.model.SetBackgroundVideoCrosspoint(static_cast<MAVKCrosspoint>(2));
    on.model.SetForegroundKeyCrosspoint(static_cast<MAVKCrosspoint>(3));
    on.model.SetBackgroundKeyCrosspoint(static_cast<MAVKCrosspoint>(4));
    on.model.SetMixCoefficient(0x4000);
    on.model.SetVidProcMode(MAVK_CH1VIDPROC_MIX);
    EXPECT_EQ(on.model.SetVidProcEnable(true), 1);
    EXPECT_EQ(on.sim().Reg(kCrosspoints) & 0xFFFF, 0x4321u);
    EXPECT_EQ(on.sim().Reg(kMixCoefficient), 0x4000u);
    // For mix mode with processing on, the low six bits of the control register read 5.
    EXPECT_EQ(on.sim().Reg(kVidProcControl) & 0x3F, 5u);
    // The getters with the flag read the card.
    EXPECT_EQ(on.model.GetBackgroundKeyCrosspoint(true), 4u);
    EXPECT_EQ(on.model.GetMixCoefficient(true), 0x4000);
    // Poking the register behind the model's back shows the difference between the two getters.
    // The true flag reads the card and gets 0x200, while false answers the 0x4000 the model
    // stored.
    on.sim().PokeReg(kMixCoefficient, 0x200);
    EXPECT_EQ(on.model.GetMixCoefficient(true), 0x200);
    EXPECT_EQ(on.model.GetMixCoefficient(false), 0x4000);
}

// After the seven common calls, a split mode writes the wipe, a slit mode the
// slit, and any other mode nothing more.
TEST_F(ModelVideoProcessing, TheSplitModeDecidesWhatFollowsTheCommonCalls) {
    // Each case is one split mode, the number of writes it makes to the split register and the top
    // two bits it leaves there.
    struct Case {
        MAVKSplitMode mode;
        size_t splitWrites;  // SetSplitMode's own write, then the parameters'
        uint32_t modeBits;
    };
    // The four named modes put 0 to 3 in bits 30 and 31. The out-of-range mode 5 gets only
    // SetSplitMode's own write, which leaves 0x40000000, and no parameter write.
    const Case cases[] = {
        {MAVK_SPLIT_ALONG_LINE, 2, 0x00000000},
        {MAVK_SPLIT_DOWN_FRAME, 2, 0x40000000},
        {MAVK_SLIT_ALONG_LINE, 2, 0x80000000},
        {MAVK_SLIT_DOWN_FRAME, 2, 0xC0000000},
        {static_cast<MAVKSplitMode>(5), 1, 0x40000000},
    };
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetVidProcEnable(true);
    on.model.SetVidProcMode(MAVK_CH1VIDPROC_SPLIT);
    for (const Case& c : cases) {
        // SetupVidProcHardware takes the mode from the stored "SplitMode" value, so changing the
        // preference alone is enough between cases.
        SetRegistryIntValue("SplitMode", static_cast<int32_t>(c.mode));
        // Cleared per case so that the write counts cover only this call.
        on.sim().ClearCalls();
        on.model.SetupVidProcHardware();
        EXPECT_EQ(on.sim().FieldWrites(kSplitControl, 0xFFFFFFFF).size(), c.splitWrites) << c.mode;
        // No split mode writes the mix coefficient.
        EXPECT_TRUE(on.sim().FieldWrites(kMixCoefficient, 0xFFFFFFFF).empty()) << c.mode;
        EXPECT_EQ(on.sim().Reg(kSplitControl) & 0xC0000000, c.modeBits) << c.mode;
    }
}

using ModelAudioInput = ModelTest;

// Each select writes its word to register 25. The two AES selects also set or clear the connector
// bit, and every other select leaves that bit as it was.
TEST_F(ModelAudioInput, EachSelectWritesItsSourceWordAndTheAESConnector) {
    struct Case {
        MAVKT2InputAudioSelect select;
        uint32_t word;
        int xlrBit;  // -1: left alone
    };
    // The AES inputs write word 0 and differ only in the connector bit. The second input's words
    // are the first's plus 0x10000. The unknown select 9 writes 0 and leaves the connector alone.
    const Case cases[] = {
        {MAVK_AUDIO_INPUT_AES_XLR, 0, 1},         {MAVK_AUDIO_INPUT_AES_BNC, 0, 0},
        {MAVK_AUDIO_INPUT_EMBEDDED_1_8, 0x4321, -1}, {MAVK_AUDIO_INPUT_EMBEDDED_9_16, 0x8765, -1},
        {MAVK_AUDIO_INPUT2_EMBEDDED_1_8, 0x14321, -1}, {MAVK_AUDIO_INPUT2_EMBEDDED_9_16, 0x18765, -1},
        {MAVK_AUDIO_INPUT_ANALOG, 0x9999, -1},    {static_cast<MAVKT2InputAudioSelect>(9), 0, -1},
    };
    ModelOn on(BOARD_ID_TARN2);
    for (const Case& c : cases) {
        // Each case runs once with the connector bit clear and once with it set, so "left alone"
        // is seen to keep either state.
        for (const uint32_t before : {0u, kAESXLRBit}) {
            on.sim().PokeReg(kAudioControl, before);
            // Seeding 0x5555 makes a written 0 visible.
            on.sim().PokeReg(kAudioSource, 0x5555);
            on.model.SetAudioInputSelect(c.select);
            EXPECT_EQ(on.sim().Reg(kAudioSource), c.word) << c.select;
            const uint32_t xlr = on.sim().Reg(kAudioControl) & kAESXLRBit;
            EXPECT_EQ(xlr, c.xlrBit < 0 ? before : (c.xlrBit ? kAESXLRBit : 0u)) << c.select;
            // The select is stored under "Audio Input" for every case, including the unknown 9.
            EXPECT_EQ(StoredInt("Audio Input"), std::optional<int64_t>(c.select));
        }
    }
}

TEST_F(ModelAudioInput, CardWordsReadBackAsInputSelects) {
    struct Case {
        uint32_t word;
        MAVKT2InputAudioSelect select;  // GetAudioInputSelect
        MAVKT2InputAudioSelect input;   // GetAudioSourceSelects, with the map
        uint32_t map;
    };
    // A word is an input's base word plus the map. For example, 0x4322 is 0x4321 with map 1, and
    // 0x18766 is 0x18765 with map 1. GetAudioInputSelect still names 0x4325 embedded 1-8.
    // GetAudioSourceSelects answers unknown for it, because an offset of 4 is past the maps. For
    // such words it also answers map 0.
    const Case cases[] = {
        {0x14321, MAVK_AUDIO_INPUT2_EMBEDDED_1_8, MAVK_AUDIO_INPUT2_EMBEDDED_1_8, 0},
        {0x4322, MAVK_AUDIO_INPUT_EMBEDDED_1_8, MAVK_AUDIO_INPUT_EMBEDDED_1_8, 1},
        {0x8768, MAVK_AUDIO_INPUT_EMBEDDED_9_16, MAVK_AUDIO_INPUT_EMBEDDED_9_16, 3},
        {0x18766, MAVK_AUDIO_INPUT2_EMBEDDED_9_16, MAVK_AUDIO_INPUT2_EMBEDDED_9_16, 1},
        {0x9999, MAVK_AUDIO_INPUT_ANALOG, MAVK_AUDIO_INPUT_UNKNOWN, 0},
        {0x4325, MAVK_AUDIO_INPUT_EMBEDDED_1_8, MAVK_AUDIO_INPUT_UNKNOWN, 0},
        {0x1234, MAVK_AUDIO_INPUT_UNKNOWN, MAVK_AUDIO_INPUT_UNKNOWN, 0},
    };
    ModelOn on(BOARD_ID_TARN2);
    // A stored map of 2 is set first, so every map read back here is shown to come from the word
    // and not from the preferences.
    on.model.SetAudioMapSelect(static_cast<MAVKT2AudioMapSelect>(2));
    for (const Case& c : cases) {
        on.sim().PokeReg(kAudioSource, c.word);
        EXPECT_EQ(on.model.GetAudioInputSelect(true), c.select) << std::hex << c.word;
        MAVKT2InputAudioSelect input{};
        MAVKT2AudioMapSelect map{};
        on.model.GetAudioSourceSelects(true, &input, &map);
        EXPECT_EQ(input, c.input) << std::hex << c.word;
        EXPECT_EQ(map, c.map) << std::hex << c.word;
    }
}

// Word 0 is an AES input; which one the breakout hardware says.
TEST_F(ModelAudioInput, AWordOfZeroIsDecidedByTheBreakoutHardware) {
    struct Case {
        MAVKBoardID board;
        uint32_t control;
        int breakout;
        MAVKT2InputAudioSelect select;  // GetAudioInputSelect
        MAVKT2InputAudioSelect input;   // GetAudioSourceSelects
    };
    // For word 0, the breakout hardware comes from the control bits and the board. On a TARN 2, no
    // bits means the BNC cable and the XLR bit means the XLR cable. On a VORN 2, the box bit means
    // the T-Box, and the connector bit then picks XLR or BNC. A TARNMIRA with no bits answers the
    // XLR cable. A VORN_HD answers no hardware and an unknown input.
    const Case cases[] = {
        {BOARD_ID_TARN2, 0, kBreakoutBNCCable, MAVK_AUDIO_INPUT_AES_BNC, MAVK_AUDIO_INPUT_AES_BNC},
        {BOARD_ID_TARN2, kBreakoutXLRBit, kBreakoutXLRCable, MAVK_AUDIO_INPUT_AES_XLR,
         MAVK_AUDIO_INPUT_AES_XLR},
        {BOARD_ID_VORN2, kBreakoutBoxBit | kAESXLRBit, kBreakoutTBox, MAVK_AUDIO_INPUT_AES_XLR,
         MAVK_AUDIO_INPUT_AES_XLR},
        {BOARD_ID_VORN2, kBreakoutBoxBit, kBreakoutTBox, MAVK_AUDIO_INPUT_AES_BNC,
         MAVK_AUDIO_INPUT_AES_BNC},
        // The source decoder takes the TW-Box as XLR without the connector bit.
        {BOARD_ID_TARNNOX, kBreakoutBoxBit, kBreakoutTWBox, MAVK_AUDIO_INPUT_AES_BNC,
         MAVK_AUDIO_INPUT_AES_XLR},
        {BOARD_ID_TARNMIRA, 0, kBreakoutXLRCable, MAVK_AUDIO_INPUT_AES_XLR, MAVK_AUDIO_INPUT_AES_XLR},
        {BOARD_ID_VORN_HD, kBreakoutBoxBit, kBreakoutNone, MAVK_AUDIO_INPUT_UNKNOWN,
         MAVK_AUDIO_INPUT_UNKNOWN},
    };
    for (const Case& c : cases) {
        ModelOn on(c.board);
        // The stored map of 1 is what both getters answer for word 0.
        on.model.SetAudioMapSelect(static_cast<MAVKT2AudioMapSelect>(1));
        on.sim().PokeReg(kAudioSource, 0);
        on.sim().PokeReg(kAudioControl, c.control);
        EXPECT_EQ(on.model.GetBreakoutHardware(), c.breakout) << std::hex << c.board;
        EXPECT_EQ(on.model.GetAudioInputSelect(true), c.select) << std::hex << c.board;
        MAVKT2InputAudioSelect input{};
        MAVKT2AudioMapSelect map{};
        on.model.GetAudioSourceSelects(true, &input, &map);
        EXPECT_EQ(input, c.input) << std::hex << c.board;
        EXPECT_EQ(map, 1u) << std::hex << c.board;
    }
}

// A failed read of register 24 makes GetBreakoutHardware answer no hardware. It also makes a word
// of 0 an unknown input. The failure is not kept: the next read answers the T-Box.
TEST_F(ModelAudioInput, AnUnreadableAudioControlRegisterMeansNoBreakoutHardware) {
    ModelOn on(BOARD_ID_VORN2);
    on.sim().PokeReg(kAudioSource, 0);
    on.sim().PokeReg(kAudioControl, kBreakoutBoxBit);
    // The count 1 fails only the next read of that register.
    on.sim().FailRegisterRead(kAudioControl, 1);
    EXPECT_EQ(on.model.GetBreakoutHardware(), kBreakoutNone);
    on.sim().FailRegisterRead(kAudioControl, 1);
    // The source word reads as 0, and the failed control read leaves the AES input undecided.
    EXPECT_EQ(on.model.GetAudioInputSelect(true), MAVK_AUDIO_INPUT_UNKNOWN);
    EXPECT_EQ(on.model.GetBreakoutHardware(), kBreakoutTBox);
}

TEST_F(ModelAudioInput, SourceSelectsAddTheMapToTheInputsWord) {
    struct Case {
        MAVKT2InputAudioSelect input;
        uint32_t map;
        uint32_t word;
    };
    // The word is the input's base word plus the map: 0x4321 + 3 is 0x4324, and 0x8765 + 2 is
    // 0x8767. Map 4 is out of range and writes 0. Analog and AES inputs write 0 whatever the map.
    const Case cases[] = {
        {MAVK_AUDIO_INPUT_EMBEDDED_1_8, 0, 0x4321},    {MAVK_AUDIO_INPUT_EMBEDDED_1_8, 3, 0x4324},
        {MAVK_AUDIO_INPUT_EMBEDDED_9_16, 2, 0x8767},   {MAVK_AUDIO_INPUT2_EMBEDDED_1_8, 1, 0x14322},
        {MAVK_AUDIO_INPUT2_EMBEDDED_9_16, 3, 0x18768}, {MAVK_AUDIO_INPUT_EMBEDDED_9_16, 4, 0},
        {MAVK_AUDIO_INPUT_ANALOG, 0, 0},               {MAVK_AUDIO_INPUT_AES_BNC, 1, 0},
    };
    ModelOn on(BOARD_ID_TARN2);
    for (const Case& c : cases) {
        on.sim().PokeReg(kAudioSource, 0x5555);
        on.model.SetAudioSourceSelects(c.input, static_cast<MAVKT2AudioMapSelect>(c.map));
        EXPECT_EQ(on.sim().Reg(kAudioSource), c.word) << c.input << " map " << c.map;
        // The map also goes to virtual register 10008, even where the word written is 0.
        EXPECT_EQ(on.sim().VReg(10008), c.map) << c.input << " map " << c.map;
        // Both values are stored even when the card word is 0.
        EXPECT_EQ(StoredInt("Audio Input"), std::optional<int64_t>(c.input));
        EXPECT_EQ(StoredInt("Audio Map Select"), std::optional<int64_t>(c.map));
    }
    // The AES inputs set the connector as the input select does.
    on.model.SetAudioSourceSelects(MAVK_AUDIO_INPUT_AES_XLR, static_cast<MAVKT2AudioMapSelect>(0));
    EXPECT_EQ(on.sim().Reg(kAudioControl) & kAESXLRBit, kAESXLRBit);
}

// When the card cannot be read, both getters answer what the setter stored, not the 0x4321 left on
// the card.
TEST_F(ModelAudioInput, AFailedWordReadAnswersThePreferences) {
    ModelOn on(BOARD_ID_TARN2);
    on.model.SetAudioSourceSelects(MAVK_AUDIO_INPUT2_EMBEDDED_9_16, static_cast<MAVKT2AudioMapSelect>(2));
    on.sim().PokeReg(kAudioSource, 0x4321);
    // Two failures cover the one read that each getter makes of register 25.
    on.sim().FailRegisterRead(kAudioSource, 2);
    EXPECT_EQ(on.model.GetAudioInputSelect(true), MAVK_AUDIO_INPUT2_EMBEDDED_9_16);
    MAVKT2InputAudioSelect input{};
    MAVKT2AudioMapSelect map{};
    on.model.GetAudioSourceSelects(true, &input, &map);
    EXPECT_EQ(input, MAVK_AUDIO_INPUT2_EMBEDDED_9_16);
    EXPECT_EQ(map, 2u);
}
