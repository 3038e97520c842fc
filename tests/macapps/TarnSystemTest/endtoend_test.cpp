// Every test of the window run from its Start button to its results, on a
// simulated TARN 2 and a folder volume, with the program's own timer.
#include <fstream>

#include "appkit/recordingmodalservices.h"
#include "files/testhooks.h"
#include "systemtestfixture.h"

namespace {

// Launches with a simulated TARN 2 board and drives the controller with its own 0.25-second timer.
// Helpers click controls at their centres, the same way a user would.
class EndToEnd : public SystemTestProgram {
protected:
    void launchTicking() {
        launch(BOARD_ID_TARN2);
        controller->startTimerWithPeriod(0.25);
    }
    void press() {
        appkit::Button& go = *controller->m_goButton;
        appkit::test::click(go, {go.bounds().midX(), go.bounds().midY()});
    }
    bool finishes() {
        // True once the controller reaches kModeFinished within the wait's time limit.
        return appkit::test::waitFor([&] { return controller->currentMode() == kModeFinished; });
    }
    // Clicks the drawer button only if the drawer is not yet open. It then waits for the drawer to
    // open and processes events, so the drawer is drawn before a screenshot.
    void openGraphTab() {
        if (controller->m_graphDrawer->state() != appkit::Drawer::Open) {
            appkit::Button& graph = *controller->m_drawerGraphButton;
            appkit::test::click(graph, {graph.bounds().midX(), graph.bounds().midY()});
        }
        ASSERT_TRUE(appkit::test::waitFor([&] { return controller->m_graphDrawer->state() == appkit::Drawer::Open; }));
        appkit::test::processEvents();
    }
    void screenshot(const std::string& name) {
        // Saves both the main window and the drawer's panel, under names that share the given
        // part.
        EXPECT_TRUE(appkit::test::grabPng(*nib.mainWindow, appkit::test::artifactPath("systemtest-" + name + ".png")));
        EXPECT_TRUE(appkit::test::grabPng(nib.drawer->panel(),
                                          appkit::test::artifactPath("systemtest-" + name + "-drawer.png")));
    }
};

}  // namespace

TEST_F(EndToEnd, EveryTestFromTheWindowToItsResults) {
    launchTicking();
    appkit::RecordingModalServices modal;
    const std::string clip = root.path() + "/clip.mov";
    std::ofstream(clip) << std::string(1 << 20, 'c');
    // The scripted open panel answers with the 1 MiB clip, so a test that reads an existing file
    // gets this file.
    modal.scriptOpenPanelAnswer(std::vector<std::string>{clip});

    // Each test is chosen through the popup's tag and action. The Go button must be enabled, the
    // run must reach kModeFinished, and read results and graphs must appear.
    for (int test = 0; test < kTestCount; ++test) {
        ASSERT_TRUE(controller->m_testPopup->selectItemWithTag(test));
        controller->m_testPopup->sendAction();
        appkit::test::processEvents();
        ASSERT_TRUE(controller->m_goButton->isEnabled()) << "test " << test;
        press();
        EXPECT_EQ(controller->currentMode(), kModeRunning) << "test " << test;
        ASSERT_TRUE(finishes()) << "test " << test;
        EXPECT_FALSE(nib.readResults->isHidden()) << "test " << test;
        EXPECT_EQ(nib.readResults->stringValue().substr(0, 6), "Read: ") << "test " << test;
        EXPECT_FALSE(controller->m_graphView->graphs().empty()) << "test " << test;
        // Every test except the TARN DMA test must also fill the drawer's text view.
        if (test != kTestTarnDMA) {
            EXPECT_FALSE(controller->m_drawerTextView->string().empty()) << "test " << test;
        }
        EXPECT_TRUE(testFiles().empty()) << "test " << test;
        // The read test must leave the user's clip in place.
        EXPECT_TRUE(std::filesystem::exists(clip));
        if (test == kTestOuter) {
            openGraphTab();
            screenshot("single");
        } else if (test == kTestSweepVideoFrame) {
            openGraphTab();
            EXPECT_EQ(graphPoints(0).size(), 3u);
            screenshot("sweep");
        } else if (test == kTestTarnDMA) {
            // The DMA test reads 1000 frames on the simulated card.
            EXPECT_EQ(nib.pciThumpThread->totalReadFrames(), 1000u);
            openGraphTab();
            screenshot("dma");
        }
    }
}

TEST_F(EndToEnd, TheProgressBarMovesWhileAPhaseRuns) {
    launchTicking();
    files::ScopedTransferHooks hooks;
    // A 20 ms delay per request keeps the phase running long enough for the timer to move the
    // progress bar. A second press follows, and the run must still reach kModeFinished.
    hooks.setRequestDelay(std::chrono::milliseconds(20));
    press();
    EXPECT_TRUE(appkit::test::waitFor([&] { return nib.progress->doubleValue() > 0; }));
    press();
    ASSERT_TRUE(finishes());
}

TEST_F(EndToEnd, StartsWithoutACard) {
    launch(std::nullopt);
    controller->startTimerWithPeriod(0.25);
    // Runs events for 0.3 s, long enough for the 0.25 s timer to fire, before checking the window
    // title.
    appkit::test::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(nib.mainWindow->title(), "ZEB TARN System Test");
    EXPECT_TRUE(appkit::test::grabPng(*nib.mainWindow, appkit::test::artifactPath("systemtest-nocard.png")));
    ASSERT_TRUE(controller->m_testPopup->selectItemWithTag(kTestTarnDMA));
    controller->doTestPopup();
    controller->doStartButton();
    // With no card, the DMA start leaves the mode at kModeNothing.
    EXPECT_EQ(controller->currentMode(), kModeNothing) << "no card: the DMA button does nothing";
}
