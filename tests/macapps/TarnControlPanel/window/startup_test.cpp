/*
 * Tests the controller's start-up in three situations: a card that opens, no card at all, and a
 * card that fails to open. It also covers the poll timer across activation changes and the window
 * title taken from the board and register 48. Each test adds simulated cards and launches the app,
 * then checks the controller's fields, the window and the captured log. Multi-case tests quit and
 * reset the sims between launches, so every launch scans fresh cards.
 */
#include <string>

#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/log.h"
#include "iokit/ioreturn.h"

namespace {

using StartUp = ControlPanelTest;


// This reads the colour of the first character only. If the string sets no colour there, black is
// used.
appkit::Color ColorOf(const appkit::AttributedString& text) {
    return text.attributesAt(0).foregroundColor.value_or(appkit::Color::blackColor());
}

TEST_F(StartUp, OnATarn2TheWindowPollsAndNamesTheBoard) {
    addCard(BOARD_ID_TARN2);
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
    sim().SetReferenceFormat(MAVK_FORMAT_1080i_5994);
    fnd::LogCapture log;
    launch();
    // A start with a working card writes nothing to the log.
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(controller->m_bBoardOpen);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().showsMainMenu());
    EXPECT_FALSE(window().showsResizeIndicator());
    EXPECT_EQ(window().title(), "TARN 2 Control Panel");
    // With a card the board-name field stays empty. It carries text only when no card is found.
    EXPECT_EQ(controller->m_boardName->stringValue(), "");
    ASSERT_NE(controller->m_timer, nullptr);
    // The app is active at launch, so the timer runs at the 0.5 s period.
    EXPECT_EQ(controller->m_timer->interval(), 0.5);
    // The snapshot taken during launch already holds the sim's formats before any explicit poll.
    EXPECT_EQ(controller->m_currentBoardState.primaryFormat, MAVK_FORMAT_1080i_5994);
    EXPECT_EQ(controller->m_currentBoardState.inputFormat[0], MAVK_FORMAT_1080i_5994);

    poll();
    const appkit::AttributedString genlock = controller->m_GenlockStatusString->attributedStringValue();
    EXPECT_EQ(genlock.string(), "Ref In");
    EXPECT_EQ(ColorOf(genlock), kDarkBlue);
    EXPECT_EQ(cellTitles(), (std::vector<std::string>{"Inputs", "Format", "Digital Out", "Analog Out", "Control",
                                                      "Setup", "Codec"}));
    // The selector starts at offset 0, so there is nothing to its left. The TARN 2 has more tabs
    // than the seven cells show, so the right arrow is enabled.
    EXPECT_EQ(litCell(), "Format");
    EXPECT_FALSE(controller->m_tabLeftButton->isEnabled());
    EXPECT_TRUE(controller->m_tabRightButton->isEnabled());
    screenshot("tarn2", "start");

    // Without a reference signal the same line turns dark red. The line is
    // drawn from the snapshot before the poll's own, so the change shows
    // one poll later.
    sim().SetReferenceFormat(MAVK_FORMAT_UNKNOWN);
    poll();
    // The first poll's own snapshot already records the lost reference, while the colour follows
    // one poll later.
    EXPECT_EQ(controller->m_currentBoardState.referenceFormat, MAVK_FORMAT_UNKNOWN);
    poll();
    EXPECT_EQ(ColorOf(controller->m_GenlockStatusString->attributedStringValue()), kDarkRed);
}

// No card is an ordinary start: the window says so, the log says nothing.
TEST_F(StartUp, WithoutACardNoLineTheMadeUpRecordAndNoTimer) {
    fnd::LogCapture log;
    launch();
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    // No card means no model and no poll timer.
    EXPECT_EQ(controller->m_model, nullptr);
    EXPECT_FALSE(controller->m_bBoardOpen);
    EXPECT_EQ(controller->m_timer, nullptr);
    const OurBoardInfo& info = *controller->m_pBoardInfo;
    // The controller fills the board record with fixed values. The input count comes from
    // BOARD_ID_NOT_FOUND.
    EXPECT_EQ(info.boardID, 0xFFFFFFFFu);
    EXPECT_EQ(info.boardType, 0);
    EXPECT_EQ(info.boardNumber, 0);
    EXPECT_STREQ(info.boardDescription, "");
    EXPECT_EQ(info.videoInputCount, MAVKBoardGetNumVideoInputs(BOARD_ID_NOT_FOUND));
    EXPECT_EQ(info.downConverterDelay, 0);
    EXPECT_FALSE(info.hasProcAmp);
    EXPECT_EQ(info.pingLEDMask, 0u);

    EXPECT_EQ(window().title(), "TARN Control Panel");
    EXPECT_EQ(controller->m_boardName->stringValue(), "Tarn board or software not installed");
    // Only the no-card start writes this message, and it is shown in red.
    EXPECT_EQ(controller->m_boardName->textColor(), appkit::Color::redColor());
    poll();
    const appkit::AttributedString genlock = controller->m_GenlockStatusString->attributedStringValue();
    EXPECT_EQ(genlock.string(), "Freerun");
    EXPECT_EQ(ColorOf(genlock), kDarkRed);
    const BoardState& s = controller->m_currentBoardState;
    // The poll still fills a snapshot even without a card. These are the values it gets.
    EXPECT_EQ(s.frameBufferFormat, 1);
    EXPECT_EQ(s.analogOutType, 1);
    EXPECT_EQ(s.gammaMode, 1);
    EXPECT_EQ(s.primaryFormat, 0);
    screenshot("nocard", "start");

    // The launched application is active: its window's activation as events
    // run starts no poll; the first change of activation does.
    appkit::test::processEvents();
    // This is the first activation after launch, so no timer is created.
    appkit::test::setApplicationActive(true);
    EXPECT_EQ(controller->m_timer, nullptr);
    appkit::test::setApplicationActive(false);
    ASSERT_NE(controller->m_timer, nullptr);
    // Deactivation starts the slower 1.0 s timer.
    EXPECT_EQ(controller->m_timer->interval(), 1.0);
    appkit::test::setApplicationActive(true);
    // Reactivation switches the same timer back to 0.5 s.
    EXPECT_EQ(controller->m_timer->interval(), 0.5);
}

TEST_F(StartUp, ACardThatDoesNotOpenGetsAModelButNoTimerAndNothingThrows) {
    addCard(BOARD_ID_VORN2);
    sim().FailNextOpen(iokit::kIOReturnNotOpen, 1);  // after the board scan's open
    fnd::LogCapture log;
    launch();
    // Exactly one line is logged, and it comes from the failed open.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"connectToHardware(): Couldn't open the hardware board?!\n"});
    ASSERT_NE(controller->m_model, nullptr);
    EXPECT_FALSE(controller->m_bBoardOpen);
    EXPECT_EQ(controller->m_timer, nullptr);
    EXPECT_EQ(window().title(), "TARN 3 (PCI-X) Control Panel");
    MAVKFrameBufferFormat format{};
    // The model itself throws a long when the board is not open. The checks below show that no
    // controller path lets such a throw escape.
    EXPECT_THROW(controller->m_model->GetFrameBufferFormat(MAVK_CHANNEL1, &format), long);

    // Every tick, action and validation goes on as without a card.
    EXPECT_NO_THROW(poll());
    EXPECT_NO_THROW(controller->setTabView(kTabFormat));
    EXPECT_NO_THROW(clickCell(3));
    EXPECT_TRUE(chooseFromMenu("Tab", "Info"));
    EXPECT_EQ(controller->m_tabSelect, kTabInfo);
    int state = -1;
    EXPECT_NO_THROW(controller->getDSKWarningMessage(&state));
    // With no board open, the keyer is reported as not keying.
    EXPECT_EQ(state, kDSKNotKeying);
    EXPECT_NO_THROW(controller->setPanMode(3));
    // The snapshot keeps the no-card primary of 0.
    EXPECT_EQ(controller->m_currentBoardState.primaryFormat, 0);
}

TEST_F(StartUp, ActivationSwitchesThePeriodAndKeepsOneTimer) {
    launchOn(BOARD_ID_TARN2);
    ASSERT_NE(controller->m_timer, nullptr);
    appkit::test::setApplicationActive(true);
    // Two full cycles show that repeated switching keeps a single valid timer with the right
    // period each time.
    for (int cycle = 0; cycle < 2; ++cycle) {
        appkit::test::setApplicationActive(false);
        ASSERT_NE(controller->m_timer, nullptr);
        EXPECT_EQ(controller->m_timer->interval(), 1.0);
        appkit::test::setApplicationActive(true);
        ASSERT_NE(controller->m_timer, nullptr);
        EXPECT_EQ(controller->m_timer->interval(), 0.5);
        EXPECT_TRUE(controller->m_timer->isValid());
    }
    controller->applicationWillTerminate();
    // Termination drops the timer.
    EXPECT_EQ(controller->m_timer, nullptr);
    EXPECT_TRUE(controller->applicationShouldTerminateAfterLastWindowClosed());
}

// The title's board name, with the PCIe edition read from register 48 bit 7.
TEST_F(StartUp, TheTitleNamesThePCIeEditionFromRegister48) {
    // Each case gives the board, whether bit 7 of register 48 is set, and the expected title.
    struct Case {
        MAVKBoardID board;
        bool pcie;
        const char* title;
    };
    const Case cases[] = {
        {BOARD_ID_TARNMIRA, false, "TARN Mira Control Panel"}, {BOARD_ID_TARNMIRA, true, "TARN Mirel Control Panel"},
        {BOARD_ID_TARNNOX, false, "TARN Nox Control Panel"},   {BOARD_ID_TARNNOX, true, "TARN Noxel Control Panel"},
        {BOARD_ID_VORN2, false, "TARN 3 (PCI-X) Control Panel"}, {BOARD_ID_VORN2, true, "TARN 3 Control Panel"},
        {BOARD_ID_TARN2, true, "TARN 2 Control Panel"},
    };
    for (const Case& c : cases) {
        addCard(c.board);
        // This sets or clears only 0x80 and keeps the other bits of register 48. It is done before
        // launch, which is when the title is built.
        sim().PokeReg(48, c.pcie ? sim().Reg(48) | 0x80 : sim().Reg(48) & ~0x80u);
        launch();
        EXPECT_EQ(window().title(), c.title);
        quit();
        // Quitting and resetting the sims lets the next case scan a single fresh card.
        sims.reset();
    }
}

}  // namespace
