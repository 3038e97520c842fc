// The system test program in the harness: its nib and controller on small
// tables, a folder volume inside the test's root, and a simulated card when
// the test asks for one. The test steps the controller's timer itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "TarnSystemTest/mainnib.h"
#include "appkit/testharness.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "files/volumes.h"
#include "foundation/testroot.h"

class SystemTestProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { appkit::test::ensureApplication(); }

    // Sizes a tenth of the program's, files of 1 to 4 MiB, short sweeps.
    static SysTestTables smallTables() {
        SysTestTables tables = SysTestTables::standard();
        for (uint32_t& size : tables.frameSizes) size /= 10;
        tables.videoFrameSizes = {69984, 82944, 93312};
        tables.binaryFrameSizes = {16384, 32768, 65536};
        tables.fileSizes = {1 << 20, 2 << 20, 4 << 20};
        return tables;
    }

    SystemTestProgram() {
        folder = root.path() + "/Volumes/Disk";
        std::filesystem::create_directories(folder);
    }
    ~SystemTestProgram() override {
        nib = {};
        controller.reset();
        EXPECT_TRUE(testFiles().empty()) << "no test file is left behind";
    }

    // Starts the program; with a board ID, on a simulated card of that board.
    void launch(std::optional<MAVKBoardID> board = BOARD_ID_TARN2, uint64_t freeBytes = 1ull << 32,
                SysTestTables tables = smallTables()) {
        if (board) cards.emplace(std::initializer_list<cardsim::SimCardConfig>{MAVKSimCardConfig(*board)});
        if (!volumes) volumes.emplace(std::vector<files::VolumeInfo>{files::folderVolume(folder, freeBytes, 1ull << 36)});
        controller = std::make_unique<SysTestController>(std::move(tables));
        nib = systemtest::loadMainNib(*controller);
        controller->stopTimer();
    }

    void chooseTest(int test) {
        ASSERT_TRUE(controller->m_testPopup->selectItemWithTag(test));
        controller->doTestPopup();
    }
    // Ticks the timer until the test has shown its results.
    bool runToResults(double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            controller->TimerIRQ();
            appkit::test::processEvents();
            if (controller->currentMode() == kModeFinished) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<std::string> testFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".dtt") names.push_back(entry.path().filename().string());
        }
        return names;
    }
    void quit() {
        nib = {};
        controller.reset();
        cards.reset();
    }
    std::vector<appkit::Point> graphPoints(size_t graph) const {
        const auto& graphs = controller->m_graphView->graphs();
        return graph < graphs.size() ? appkit::graph::pointsOf(graphs[graph]) : std::vector<appkit::Point>{};
    }

    fnd::ScopedTestRoot root;
    std::string folder;
    std::optional<cardsim::ScopedSimCards> cards;
    std::optional<files::ScopedVolumeList> volumes;
    std::unique_ptr<SysTestController> controller;
    systemtest::MainNib nib;
};
