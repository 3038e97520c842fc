/*
 * Tests the system-test program's controller through the SystemTestProgram fixture. Each test
 * launches with an optional board id, free space and tables, starts a test with doStartButton and
 * drives it with TimerIRQ ticks or runToResults. It then reads the graphs, result fields,
 * description text and worker-thread state. Relaunching within a test empties the nib and resets
 * the controller and then the simulated cards, in that order, and resets the volumes when they
 * change. ScopedTransferHooks slow each disk request so a stop or a quit can land while a test is
 * still running.
 */
#include <fstream>

#include "files/testhooks.h"
#include "foundation/log.h"
#include "model/cmodel.h"
#include "systemtestfixture.h"

using Controller = SystemTestProgram;

// An ordinary start, on a card or with none, says nothing in the log.
TEST_F(Controller, StartsWithACardAndWithout) {
    {
        // The capture is scoped to the first launch only, so messages written after this block
        // cannot fail the empty-log check.
        fnd::LogCapture log;
        launch(BOARD_ID_TARN2);
        EXPECT_EQ(log.messages(), std::vector<std::string>{});
    }
    EXPECT_EQ(nib.mainWindow->title(), "TARN 2 System Test");
    EXPECT_TRUE(controller->boardOpen());
    EXPECT_EQ(controller->currentTest(), kTestOuter);
    EXPECT_EQ(controller->m_descText->stringValue(), kTestDescriptions[0]);
    EXPECT_EQ(controller->m_volumePopup->titleOfSelectedItem(), "Disk");
    EXPECT_EQ(controller->m_fileSizePopup->titleOfSelectedItem(), "1 MB");
    EXPECT_EQ(nib.diskThumpThread->frameSize(), 73728u) << "the third size, rounded up";
    EXPECT_EQ(nib.pciThumpThread->bytes(), 12288) << "the first size, rounded up";
    EXPECT_TRUE(controller->m_simultaneousDMAButton->isEnabled());
    EXPECT_FALSE(controller->m_helpTextView->string().empty());
    EXPECT_FALSE(controller->m_dataRateTextView->string().empty());

    // Teardown follows the order the fixture needs: first the nib, then the controller, then the
    // cards it used.
    nib = {};
    controller.reset();
    cards.reset();
    fnd::LogCapture log;
    // With no card, the title falls back to "ZEB TARN" and simultaneous DMA is disabled.
    launch(std::nullopt);
    EXPECT_EQ(nib.mainWindow->title(), "ZEB TARN System Test");
    EXPECT_FALSE(controller->boardOpen());
    EXPECT_FALSE(controller->m_simultaneousDMAButton->isEnabled());
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(Controller, WindowTitleByBoard) {
    const std::pair<MAVKBoardID, const char*> boards[] = {
        {BOARD_ID_TARN2, "TARN 2"},     {BOARD_ID_TARNMIRA, "TARN Mira"}, {BOARD_ID_VORN_HD, "VORN HD"},
        {BOARD_ID_VORN_SD22, "VORN SD22"}, {BOARD_ID_TARN_HD2, "TARN HD2"}, {BOARD_ID_VORNX, "ZEB TARN"}};
    // Each board is launched on its own, and everything is torn down before the next board.
    for (const auto& [board, name] : boards) {
        launch(board);
        EXPECT_EQ(nib.mainWindow->title(), std::string(name) + " System Test") << std::hex << board;
        nib = {};
        controller.reset();
        cards.reset();
    }
    // Every row of the table, and what is not in it.
    EXPECT_STREQ(boardTitleName(0), "PAVON");
    EXPECT_STREQ(boardTitleName(0x10113801), "TARN Q JX");
    // An id outside the table, here -1, gets the fallback name.
    EXPECT_STREQ(boardTitleName(-1), "ZEB TARN");
}

TEST_F(Controller, TheModelWritesToTheProgramsOwnDomain) {
    launch(BOARD_ID_TARN2);
    // RegistrySync makes the model write out its settings, so the scan below sees any file the
    // model creates.
    controller->model()->RegistrySync();
    bool shared = false;
    // The whole root is scanned for any file carrying the shared domain's name; finding none shows
    // the model writes only to the program's own domain.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
        if (entry.path().filename().string().find("com.zeb.TarnPreferences") != std::string::npos) shared = true;
    }
    EXPECT_FALSE(shared);
}

TEST_F(Controller, ASingleTestEndsInItsTransactionGraphAndTexts) {
    launch();
    fnd::LogCapture log;
    controller->doStartButton();
    EXPECT_EQ(controller->m_goButton->title(), "Stop");
    const std::string description = controller->m_descText->stringValue();
    EXPECT_NE(description.find("Volumes/Disk/DiskThumpTest - 1.0 MB"), std::string::npos) << description;
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(controller->m_goButton->title(), "Start");
    // With the 73,728-byte frame checked in StartsWithACardAndWithout, 1,048,576 / 73,728
    // truncates to 14 reads.
    const size_t n = (1 << 20) / nib.diskThumpThread->frameSize();
    ASSERT_EQ(controller->m_graphView->graphs().size(), 2u);
    EXPECT_EQ(graphPoints(0).size(), n) << "one point per completed read";
    EXPECT_EQ(graphPoints(1).size(), n);
    const auto& read = controller->m_graphView->graphs()[0];
    EXPECT_EQ(appkit::graph::stringOf(read, "GraphTitle"), "I/O Transactions");
    EXPECT_EQ(appkit::graph::numbersOf(read, "GraphHLines").size(), 1u) << "the average line";
    EXPECT_TRUE(log.contains("Average read rate = "));
    EXPECT_NE(controller->m_drawerTextView->string().find("I/O Transactions"), std::string::npos);
    // The result texts follow the unit chosen in the preferences.
    const std::pair<int, const char*> units[] = {{0, " MB/s"}, {1, " fps"}, {2, " streams"}};
    // Each unit tag is selected and its action run. Both result texts must then end in that unit's
    // suffix, and the frame-rate pop-up is enabled only for streams.
    for (const auto& [tag, suffix] : units) {
        controller->m_speedLabelMatrix->selectCellWithTag(tag);
        controller->doSpeedLabel();
        for (auto* field : {nib.writeResults, nib.readResults}) {
            const std::string text = field->stringValue();
            ASSERT_GT(text.size(), std::string(suffix).size());
            EXPECT_EQ(text.substr(text.size() - std::string(suffix).size()), suffix) << text;
            EXPECT_FALSE(field->isHidden());
        }
        EXPECT_EQ(controller->m_frameRatePopup->isEnabled(), tag == 2);
    }
}

// One figure for each phase wherever it shows: the result text, the graph's
// average line and the log (a mean of the transactions' rates in MB of
// 1,000,000 bytes once stood in the last two).
TEST_F(Controller, TheAverageLineAndTheLogGiveTheResultTextsSpeed) {
    launch();
    fnd::LogCapture log;
    controller->doStartButton();
    ASSERT_TRUE(runToResults());
    const auto& graphs = controller->m_graphView->graphs();
    ASSERT_EQ(graphs.size(), 2u);
    struct Phase {
        const char* name;
        const char* title;
        float speed;
        appkit::TextField* text;
    };
    const Phase phases[] = {{"read", "Read", nib.diskThumpThread->readSpeed(), nib.readResults},
                            {"write", "Write", nib.diskThumpThread->writeSpeed(), nib.writeResults}};
    // Graph 0 is read and graph 1 is write, matching the order of phases.
    for (size_t graph = 0; graph < std::size(phases); ++graph) {
        const Phase& phase = phases[graph];
        ASSERT_GT(phase.speed, 0) << phase.name;
        EXPECT_EQ(phase.text->stringValue(), fnd::format("%s: %3.1f MB/s", phase.title, phase.speed));
        const std::string line = fnd::format("Average %s rate = %3.2f\n", phase.name, phase.speed);
        EXPECT_TRUE(log.contains(line)) << line << " is not among the log's lines";
        const std::vector<float> average = appkit::graph::numbersOf(graphs[graph], "GraphHLines");
        ASSERT_EQ(average.size(), 1u);
        // The graph stores the average as a float, so it is compared to the thread's speed with a
        // float tolerance.
        EXPECT_FLOAT_EQ(average[0], phase.speed) << phase.name;
    }
}

TEST_F(Controller, AFrameSizeSweepGrowsAPointPerSizeAndAStopAddsNone) {
    launch();
    chooseTest(kTestSweepVideoFrame);
    const uint32_t before = nib.diskThumpThread->frameSize();
    controller->doStartButton();
    // The test count stays -1 after Start until the first tick begins the first size.
    EXPECT_EQ(controller->testCount(), -1);
    controller->TimerIRQ();  // the first tick starts the first size and adds no point
    EXPECT_EQ(controller->testCount(), 0);
    EXPECT_TRUE(graphPoints(0).empty());
    ASSERT_TRUE(runToResults());
    const auto read = graphPoints(0);
    ASSERT_EQ(read.size(), 3u);
    // The x value is the frame size in KiB: 73,728 / 1024 = 72.
    EXPECT_FLOAT_EQ(read[0].x, 72.0f) << "rounded: 73728 bytes";
    EXPECT_EQ(graphPoints(1).size(), 3u);
    EXPECT_EQ(nib.diskThumpThread->frameSize(), before) << "the frame size comes back";
    EXPECT_NE(controller->m_drawerTextView->string().find("Frame Size Sweep"), std::string::npos);

    // Stopped during its second size: no point for it.
    files::ScopedTransferHooks hooks;
    // A 3 ms delay per request slows the sweep enough for the loop below to catch it after its
    // first point.
    hooks.setRequestDelay(std::chrono::milliseconds(3));
    controller->doStartButton();
    // The loop ticks until the first size yields a point, giving up after 2000 rounds.
    for (int i = 0; i < 2000 && graphPoints(0).size() < 1; ++i) {
        controller->TimerIRQ();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(graphPoints(0).size(), 1u);
    // A second press during a run asks for a stop; the mode goes to stopping, and the size in
    // progress adds no point.
    controller->doStartButton();
    EXPECT_EQ(controller->currentMode(), kModeStopping);
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(graphPoints(0).size(), 1u);
    EXPECT_EQ(nib.diskThumpThread->frameSize(), before);
}

TEST_F(Controller, AFileSizeSweep) {
    launch();
    chooseTest(kTestSweepFile);
    // The sweep chooses its own file sizes, so the file-size pop-up is disabled.
    EXPECT_FALSE(controller->m_fileSizePopup->isEnabled());
    controller->doStartButton();
    ASSERT_TRUE(runToResults());
    const auto read = graphPoints(0);
    ASSERT_EQ(read.size(), 3u);
    // The third point's x value is 4, in the MB given by the axis label.
    EXPECT_FLOAT_EQ(read[2].x, 4.0f);
    EXPECT_EQ(appkit::graph::stringOf(controller->m_graphView->graphs()[0], "GraphXLabel"), "MB");
    EXPECT_EQ(nib.diskThumpThread->fileSize(), 1u << 20) << "the file size comes back";
}

TEST_F(Controller, TheDMATestThenItsStop) {
    launch(BOARD_ID_TARN2);
    chooseTest(kTestTarnDMA);
    controller->doStartButton();
    EXPECT_EQ(controller->m_descText->stringValue(), "TARN2 DMA: PCI-X") << "one blank after the name";
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(nib.pciThumpThread->totalWriteFrames(), 1000u);
    EXPECT_EQ(nib.pciThumpThread->totalReadFrames(), 1000u);
    EXPECT_EQ(nib.pciThumpThread->state(), kThumpNotRunning);

    // Start and then stop before any tick: the button reads "Run" until TimerIRQ handles the
    // request.
    controller->doStartButton();
    controller->doStartButton();
    EXPECT_EQ(controller->m_goButton->title(), "Run") << "until the next tick";
    controller->TimerIRQ();
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(controller->m_goButton->title(), "Start");
}

TEST_F(Controller, TheBusWordSaysPCIOrPCIX) {
    for (bool pci : {true, false}) {
        launch(BOARD_ID_TARN2);
        (*cards)[0].PokeReg(17, pci ? 0x01000000 : 0);
        chooseTest(kTestTarnDMA);
        controller->doStartButton();
        const std::string text = controller->m_descText->stringValue();
        EXPECT_EQ(text.substr(text.size() - (pci ? 5 : 7)), pci ? ": PCI" : ": PCI-X") << text;
        ASSERT_TRUE(runToResults());
        nib = {};
        controller.reset();
        cards.reset();
    }
}

TEST_F(Controller, SimultaneousDMADuringADiskTest) {
    launch(BOARD_ID_TARN2);
    controller->m_simultaneousDMAButton->setState(appkit::OnState);
    controller->doSimultaneousDMA();
    ASSERT_TRUE(controller->simultaneousDMA());
    files::ScopedTransferHooks hooks;
    // A 2 ms request delay keeps the disk test running long enough for the DMA thread to be seen
    // running alongside it.
    hooks.setRequestDelay(std::chrono::milliseconds(2));
    controller->doStartButton();
    EXPECT_EQ(nib.pciThumpThread->state(), kThumpRunning);
    ASSERT_TRUE(runToResults());
    EXPECT_GT(nib.pciThumpThread->totalReadFrames(), 0u);
    EXPECT_EQ(nib.pciThumpThread->state(), kThumpNotRunning) << "the load ends with the test";
}

TEST_F(Controller, TooLittleFreeSpaceIsRefused) {
    // 1 MiB free is too little for the default 1 MB file; the test stays in kModeNothing and no
    // worker starts.
    launch(BOARD_ID_TARN2, 1 << 20);
    controller->doStartButton();
    EXPECT_EQ(controller->m_descText->stringValue(),
              "Can't run test: not enough free space available on designated volume!");
    EXPECT_EQ(controller->currentMode(), kModeNothing);
    EXPECT_FALSE(nib.diskThumpThread->threadAlive());
}

TEST_F(Controller, AStartThatIsDisabledSaysWhy) {
    launch(BOARD_ID_TARN2, 1 << 20);
    EXPECT_FALSE(controller->m_goButton->isEnabled()) << "a 1 MB file wants 2 MB free";
    EXPECT_EQ(controller->m_descText->stringValue(),
              "Can't run test: not enough free space available on designated volume!");
    quit();
    volumes.reset();

    // With 4 MiB free the default file fits. The size at index 2 does not, and going back to index
    // 0 restores the test's description.
    launch(BOARD_ID_TARN2, 4 << 20);
    EXPECT_TRUE(controller->m_goButton->isEnabled());
    EXPECT_EQ(controller->m_descText->stringValue(), kTestDescriptions[kTestOuter]);
    controller->m_fileSizePopup->selectItemAtIndex(2);
    controller->doFileSizePopup();
    EXPECT_FALSE(controller->m_goButton->isEnabled());
    EXPECT_NE(controller->m_descText->stringValue().find("not enough free space"), std::string::npos);
    controller->m_fileSizePopup->selectItemAtIndex(0);
    controller->doFileSizePopup();
    EXPECT_TRUE(controller->m_goButton->isEnabled());
    EXPECT_EQ(controller->m_descText->stringValue(), kTestDescriptions[kTestOuter]) << "the description comes back";
    quit();
    volumes.reset();
    // An empty volume list leaves no volume to test, but the DMA test needs none and can start.
    volumes.emplace(std::vector<files::VolumeInfo>{});
    launch(BOARD_ID_TARN2);
    EXPECT_FALSE(controller->m_goButton->isEnabled());
    EXPECT_EQ(controller->m_descText->stringValue(), "Can't run test: no volume available for testing!");
    chooseTest(kTestTarnDMA);
    EXPECT_TRUE(controller->m_goButton->isEnabled()) << "the DMA test needs no volume";
    EXPECT_EQ(controller->m_descText->stringValue(), kTestDescriptions[kTestTarnDMA]);
}

TEST_F(Controller, ADiskErrorShowsInTheResultText) {
    SysTestTables tables = smallTables();
    tables.fileSizes = {1ull << 50};  // far more than any file system takes in one file
    // 2^62 bytes of free space keeps Start enabled for a 2^50-byte file. The write then fails, and
    // its error shows in the result text with no test file left behind.
    launch(BOARD_ID_TARN2, 1ull << 62, tables);
    ASSERT_TRUE(controller->m_goButton->isEnabled());
    controller->doStartButton();
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(nib.writeResults->stringValue(), "Write: error -34 (volume full)");
    EXPECT_TRUE(testFiles().empty());
}

TEST_F(Controller, AStopRacingTheEndLeavesOneThread) {
    launch();
    for (int round = 0; round < 5; ++round) {
        controller->doStartButton();
        // The stop may land before, during or after the worker's end.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        controller->doStartButton();
        ASSERT_TRUE(runToResults()) << "round " << round;
        EXPECT_FALSE(nib.diskThumpThread->threadAlive()) << "round " << round;
    }
}

TEST_F(Controller, QuittingMidTestLeavesNoFileAndNoThread) {
    launch();
    files::ScopedTransferHooks hooks;
    hooks.setRequestDelay(std::chrono::milliseconds(5));
    controller->doStartButton();
    // The loop waits up to 400 × 5 ms for the first written data, so the quit lands mid-test.
    for (int i = 0; i < 400 && nib.diskThumpThread->writeDataSize() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Terminating must end the worker and delete its test file before returning, since both are
    // checked right after.
    controller->applicationWillTerminate();
    EXPECT_FALSE(nib.diskThumpThread->threadAlive());
    EXPECT_TRUE(testFiles().empty());
}
