// Every setting with a card side on simulated cards of each family: the
// setter stores the preference and writes the card, the getter reads the
// card with the hardware flag and the preference without it, and a failed
// read falls back to the preference.
#include "modeltest.h"
#include "settingrows.h"

namespace {

// A card of each driver family, and the boards with proc amp, breakout
// hardware and 2K.
constexpr MAVKBoardID kBoards[] = {BOARD_ID_PAVON, BOARD_ID_TARN_SD, BOARD_ID_VORN_HD,
                                   BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2};

using ModelCard = ModelTest;

class SettingRows : public ModelTest, public ::testing::WithParamInterface<MAVKBoardID> {};

}  // namespace

TEST_P(SettingRows, EachRowReachesThePreferenceAndTheCard) {
    ModelOn on(GetParam());
    ASSERT_TRUE(on.model.BoardOpened());
    for (const CardRow& r : Rows()) {
        r.set(on.model, r.value);
        EXPECT_EQ(StoredInt(r.key), std::optional<int64_t>(static_cast<int32_t>(r.value))) << r.key;
        EXPECT_EQ(CardField(on.sim(), r.reg, r.mask), r.value) << r.key;
        EXPECT_EQ(r.get(on.model, true), r.value) << r.key;

        PokeField(on.sim(), r.reg, r.mask, r.cardValue);
        EXPECT_EQ(r.get(on.model, true), r.cardValue) << r.key;
        EXPECT_EQ(r.get(on.model, false), r.value) << r.key;

        on.sim().FailRegisterRead(r.reg, 1);
        EXPECT_EQ(r.get(on.model, true), r.zeroWhenUnread ? 0 : r.value) << r.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, SettingRows, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return "Board" + std::to_string(info.index); });

// Whatever the driver refuses, the model neither throws nor loses the value.
TEST_F(ModelCard, AFailingDriverLeavesThePreferenceIntact) {
    ModelOn on(BOARD_ID_TARN2);
    constexpr uint32_t kReadSelector = 2, kWriteSelector = 3;
    on.sim().FailSelector(kWriteSelector, iokit::kIOReturnError);
    for (const CardRow& r : Rows()) {
        r.set(on.model, r.value);
        EXPECT_EQ(StoredInt(r.key), std::optional<int64_t>(static_cast<int32_t>(r.value))) << r.key;
    }
    EXPECT_FALSE(on.model.SetVideoFormat(MAVK_FORMAT_1080i_5000));
    EXPECT_EQ(StoredInt("Video Format"), std::optional<int64_t>(MAVK_FORMAT_1080i_5000));
    on.sim().FailSelector(kReadSelector, iokit::kIOReturnError);
    for (const CardRow& r : Rows()) {
        EXPECT_EQ(r.get(on.model, true), r.zeroWhenUnread ? 0 : r.value) << r.key;
    }
    EXPECT_EQ(on.model.GetVideoFormat(true), MAVK_FORMAT_1080i_5000);
}

// The desktop and default output modes are driver calls that throw when the
// driver fails; the model answers the preference instead.
TEST_F(ModelCard, DriverModesFallBackToThePreferenceWhenTheDriverFails) {
    ModelOn on(BOARD_ID_TARN2);
    EXPECT_TRUE(on.model.SetDesktopDisplayEnable(true));
    EXPECT_EQ(on.sim().Settings().desktop[0], 1u);
    EXPECT_EQ(on.sim().Settings().desktop[1], 1u);
    EXPECT_TRUE(on.model.GetDesktopDisplayEnable(true));
    on.model.SetDefaultVideoOutMode(kDefaultVideoOutDesktop);
    EXPECT_EQ(on.sim().Settings().defaultOut[0], 0u);
    EXPECT_EQ(on.model.GetDefaultVideoOutMode(true), kDefaultVideoOutDesktop);

    constexpr uint32_t kGetDesktop = 9, kGetDefaultOut = 24, kSetDesktop = 8, kSetDefaultOut = 23;
    for (const uint32_t selector : {kGetDesktop, kGetDefaultOut, kSetDesktop, kSetDefaultOut}) {
        on.sim().FailSelector(selector, iokit::kIOReturnError);
    }
    EXPECT_FALSE(on.model.SetDesktopDisplayEnable(false));
    EXPECT_FALSE(on.model.GetDesktopDisplayEnable(true));
    on.model.SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
    EXPECT_EQ(on.model.GetDefaultVideoOutMode(true), kDefaultVideoOutTestPattern);
    EXPECT_EQ(StoredInt("Desktop Enable"), std::optional<int64_t>(0));
}

TEST_F(ModelCard, VideoFormatAndOffsetsRoundTripThroughTheCard) {
    ModelOn on(BOARD_ID_TARN2);
    EXPECT_TRUE(on.model.SetVideoFormat(MAVK_FORMAT_625_5000));
    EXPECT_EQ(on.model.GetVideoFormat(true), MAVK_FORMAT_625_5000);
    EXPECT_TRUE(on.model.SetVideoHOffset(4));
    EXPECT_TRUE(on.model.SetVideoVOffset(-2));
    EXPECT_EQ(on.model.GetVideoHOffset(true), 4);
    EXPECT_EQ(on.model.GetVideoVOffset(true), -2);
    EXPECT_EQ(StoredInt("Video hOffset"), std::optional<int64_t>(4));
    EXPECT_EQ(StoredInt("Video vOffset"), std::optional<int64_t>(-2));
    // A stored format the card has no table row for is stored, never written.
    EXPECT_FALSE(on.model.SetVideoFormat(static_cast<MAVKVideoFormat>(90)));
    EXPECT_EQ(on.model.GetVideoFormat(true), MAVK_FORMAT_625_5000);
    EXPECT_EQ(on.model.GetVideoFormat(false), 90u);
}

// Entering 2K suspends audio through a driver call that throws on failure.
TEST_F(ModelCard, AFormatChangeWhoseAudioSuspendFailsDoesNotThrow) {
    ModelOn on(BOARD_ID_VORN2);
    constexpr uint32_t kSuspendAudio = 27;
    on.sim().FailSelector(kSuspendAudio, iokit::kIOReturnError);
    EXPECT_NO_THROW(on.model.SetVideoFormat(MAVK_FORMAT_2K_2398));
    EXPECT_EQ(StoredInt("Video Format"), std::optional<int64_t>(MAVK_FORMAT_2K_2398));
}

TEST_F(ModelCard, DebugLevelsGoNoHigherThanSeven) {
    ModelOn on(BOARD_ID_TARN2);
    on.model.SetAppDebugLevel(200);
    EXPECT_EQ(on.sim().VReg(10000), 7u);
    EXPECT_EQ(StoredInt("App Debug Level"), std::optional<int64_t>(7));
    SetRegistryIntValue("Kernel Debug Level", 12);
    EXPECT_EQ(on.model.GetKernelDebugLevel(false), 7);
    SetRegistryIntValue("Kernel Debug Level", -1);
    EXPECT_EQ(on.model.GetKernelDebugLevel(false), 7);
    // The card's value is answered as the driver holds it.
    on.sim().PokeVReg(10001, 0x10C);
    EXPECT_EQ(on.model.GetKernelDebugLevel(true), 0x0C);
    // The ping levels are not clamped.
    on.model.SetKernelPingLevel(200);
    EXPECT_EQ(on.sim().VReg(10003), 200u);
    EXPECT_EQ(on.model.GetKernelPingLevel(false), 200);
}

TEST_F(ModelCard, ReadOnlyCardStateComesFromTheCard) {
    ModelOn on(BOARD_ID_TARN2);
    on.sim().PokeVReg(10005, 'KeyG');
    on.sim().PokeVReg(10023, 3);
    EXPECT_EQ(on.model.GetDesktopDisplayInUseByQuicktime(), static_cast<uint32_t>('KeyG'));
    EXPECT_EQ(on.model.GetDesktopFrameBufferStatus(), 3u);
    on.sim().PokeReg(48, on.sim().Reg(48) | 0x80);
    EXPECT_EQ(on.model.IsPCIeTarn(), 1);
    on.sim().PokeReg(48, on.sim().Reg(48) & ~0x80u);
    EXPECT_EQ(on.model.IsPCIeTarn(), 0);
    on.model.SetLatency(0x48);
    EXPECT_EQ(on.model.GetLatency(), 0x48);
    EXPECT_TRUE(on.model.SetLUTType(MAVK_LUT_REC709));
    EXPECT_EQ(on.sim().VReg(10028), static_cast<uint32_t>(MAVK_LUT_REC709));
    EXPECT_EQ(on.model.GetLUTType(), MAVK_LUT_REC709);
    on.sim().FailRegisterRead(10028, 1);
    EXPECT_EQ(on.model.GetLUTType(), 0u);
}
