/*
 * Tests for the setup and codec tabs, which write analog audio level, black level, gain disable,
 * compatibility mode, gamma, custom LUT, conversion bank and pulldown offset to the simulated card
 * through CModel. Each test acts on a control, checks the model, and after a poll checks what the
 * controls read back from the card. One test restarts the app to show that the tab loads its
 * settings from the card.
 */
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"

namespace {

using SetupTab = ControlPanelTest;
using CodecTab = ControlPanelTest;

TEST_F(SetupTab, TheLevelAndOneBlackLevelForInAndOut) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    CModel& m = *c.m_model;
    c.setTabView(kTabSetup);
    EXPECT_EQ(SelectedTag(*c.m_AnalogAudioLevelSelect), 0);
    EXPECT_EQ(SelectedTag(*c.m_AnalogBlackLevelSelect), 0);

    // Captures the log from here on, so the two change messages can be checked.
    fnd::LogCapture log;
    ClickCellWithTag(*c.m_AnalogAudioLevelSelect, 1);
    // The single black level matrix sets both the analog input and the analog output black levels.
    ClickCellWithTag(*c.m_AnalogBlackLevelSelect, 1);
    EXPECT_EQ(m.GetAudioAnalogLevel(true), 1u);
    EXPECT_EQ(m.GetAnalogInBlackLevel(true), 1u);
    EXPECT_EQ(m.GetAnalogOutBlackLevel(true), 1u);
    EXPECT_TRUE(log.contains("setAudioAnalogLevel: 1\n"));
    EXPECT_TRUE(log.contains("Analog Black Level changed to 1\n"));

    c.m_AudioGainDisable->performClick();
    EXPECT_TRUE(m.GetAudioGainDisable(true));

    // What the card holds shows after a restart.
    quit();
    launch();
    controller->setTabView(kTabSetup);
    EXPECT_EQ(SelectedTag(*controller->m_AnalogAudioLevelSelect), 1);
    EXPECT_EQ(SelectedTag(*controller->m_AnalogBlackLevelSelect), 1);
    EXPECT_EQ(controller->m_AudioGainDisable->state(), appkit::OnState);
}

TEST_F(CodecTab, TheCompatibilityBoxShowsTheStoredModeInverted) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabCodec);
    // The box shows the stored mode inverted: mode 1 leaves it off, and clicking it stores 0 and
    // turns it on.
    c.m_model->SetFCPCompatibleMode(FCPCompatibileMode(1));
    poll();
    EXPECT_EQ(c.m_FCPCompatibile->state(), appkit::OffState);
    c.m_FCPCompatibile->performClick();
    EXPECT_EQ(c.m_model->GetFCPCompatibleMode(false), 0u);
    EXPECT_EQ(c.m_FCPCompatibile->state(), appkit::OnState);
}

TEST_F(CodecTab, TheCustomLUTKeepsTheGammaChoice) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    CModel& m = *c.m_model;
    c.setTabView(kTabCodec);
    ChoosePopupItem(*c.m_GammaPopup, MAVK_GAMMA_REC709);
    EXPECT_EQ(m.GetGammaMode(false), MAVK_GAMMA_REC709);
    EXPECT_EQ(m.GetGammaModeUI(false), MAVK_GAMMA_REC709);

    // Enabling the custom LUT changes the card's gamma mode but keeps the UI gamma. The popup
    // shows that gamma while disabled, and it comes back when the LUT is turned off.
    c.m_EnableCustomLUTButton->performClick();
    EXPECT_EQ(m.GetGammaMode(false), MAVK_GAMMA_CUSTOM_LUT);
    EXPECT_EQ(m.GetGammaModeUI(false), MAVK_GAMMA_REC709);
    poll();
    EXPECT_EQ(c.m_EnableCustomLUTButton->state(), appkit::OnState);
    EXPECT_FALSE(c.m_GammaPopup->isEnabled());
    EXPECT_FALSE(c.m_ColorSpacePopup->isEnabled());
    EXPECT_EQ(SelectedTag(*c.m_GammaPopup), MAVK_GAMMA_REC709);

    c.m_EnableCustomLUTButton->performClick();
    EXPECT_EQ(m.GetGammaMode(false), MAVK_GAMMA_REC709);
    poll();
    EXPECT_TRUE(c.m_GammaPopup->isEnabled());
    EXPECT_EQ(c.m_EnableCustomLUTButton->state(), appkit::OffState);
}

TEST_F(CodecTab, TheBoxTitleFollowsTheOutputBank) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabCodec);
    // Bank 0 comes again at the end to show that the title changes back.
    for (const auto& [bank, title] : {std::pair{0u, "RGB-YUV Conversion"}, {1u, "YUV-RGB Conversion"},
                                      {0u, "RGB-YUV Conversion"}}) {
        // The qualified call runs the CMAVKCard version, skipping any CModel override, so the
        // title can change only through the poll.
        ASSERT_TRUE(c.m_model->CMAVKCard::SetColorCorrectionOutputBank(MAVK_CHANNEL1, bank));
        poll();
        EXPECT_EQ(c.m_GammaBox->title(), title) << bank;
    }
}

TEST_F(CodecTab, ThePulldownOffsetCountsModuloFive) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    CModel& m = *c.m_model;
    c.setTabView(kTabCodec);
    // 7 modulo 5 is 2.
    c.setPulldownOffset(7);
    EXPECT_EQ(m.GetReversePulldownOffset(false), 2u);
    // Taken as unsigned: -1 is 4294967295, which is 0 modulo 5.
    c.setPulldownOffset(-1);
    EXPECT_EQ(m.GetReversePulldownOffset(false), 0u);

    // 9 stored straight on the card reads back as 4, 9 modulo 5, in both the stepper and the text.
    m.SetReversePulldownOffset(9);
    poll();
    EXPECT_EQ(c.m_PulldownOffsetStepper->intValue(), 4);
    EXPECT_EQ(c.m_PulldownOffsetText->stringValue(), "4");

    // The stepper stops at its ends.
    c.m_PulldownOffsetStepper->stepUp();
    // At 4, stepping up leaves the offset at 4; stepping down then gives 3.
    EXPECT_EQ(m.GetReversePulldownOffset(false), 4u);
    c.m_PulldownOffsetStepper->stepDown();
    EXPECT_EQ(m.GetReversePulldownOffset(false), 3u);
    EXPECT_EQ(c.m_PulldownOffsetText->stringValue(), "3");
}

TEST_F(CodecTab, EnablingFollowsTheBoardsCapabilities) {
    struct Case {
        std::optional<MAVKBoardID> board;
        bool boxShown, colorSpace, gamma;
    };
    const Case cases[] = {
        {BOARD_ID_TARN2, true, true, true},
        {BOARD_ID_TARNNOX, true, false, true},
        {BOARD_ID_TARNMIRA, false, false, false},
        {std::nullopt, false, false, false},
    };
    for (const Case& k : cases) {
        // A case without a board traces as -1.
        SCOPED_TRACE(k.board ? int(*k.board) : -1);
        launchOn(k.board);
        MyController& c = *controller;
        c.setTabView(kTabCodec);
        // Away from the custom LUT, which disables both pop-ups.
        if (c.m_model) c.m_model->SetGammaMode(MAVK_GAMMA_BY_FORMAT);
        poll();
        EXPECT_EQ(!c.m_GammaBox->isHidden(), k.boxShown);
        EXPECT_EQ(c.m_ColorSpacePopup->isEnabled(), k.colorSpace);
        EXPECT_EQ(c.m_GammaPopup->isEnabled(), k.gamma);
        if (!k.colorSpace) {
            // A disabled colour space popup shows auto.
            EXPECT_EQ(SelectedTag(*c.m_ColorSpacePopup), MAVK_COLORSPACE_AUTO);
        }
        quit();
        sims.reset();
    }
}

}  // namespace
