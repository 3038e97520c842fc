/*
 * Drives the system test controller through its setup controls with the SystemTestProgram fixture.
 * Each test launches the program, on a simulated card unless it passes std::nullopt, then sets a
 * popup or switch and calls the matching action method directly. It then reads back the controls'
 * enabled state and titles, the disk or PCI thread's settings, the log or the volume list. File
 * choosing goes through RecordingModalServices, whose scripted answer is set before the action
 * that opens the chooser. Runs finish through runToResults, which ticks the stopped timer by hand.
 */
#include <fstream>

#include "appkit/recordingmodalservices.h"
#include "files/testhooks.h"
#include "foundation/log.h"
#include "systemtestfixture.h"

using TestSetup = SystemTestProgram;

// For each test number, checks which setup controls are enabled, the volume popup's label and the
// description text.
TEST_F(TestSetup, EnableTableByTest) {
    launch(BOARD_ID_TARN2);
    struct Row {
        int test;
        bool fileSize, frameSize, volume, cache, dma;
        const char* label;
    };
    // Test 3 is left out of the table because choosing it opens the file chooser; it is checked on
    // its own below. Test 7 disables the volume, cache and DMA controls but keeps the "Volume:"
    // label.
    const Row rows[] = {
        {0, true, true, true, true, true, "Volume:"},   {1, true, true, true, true, true, "Volume:"},
        {2, true, true, true, true, true, "Volume:"},   {4, true, false, true, true, true, "Volume:"},
        {5, true, false, true, true, true, "Volume:"},  {6, false, true, true, true, true, "Volume:"},
        {7, false, true, false, false, false, "Volume:"},  // the label stays as it was
    };
    for (const auto& r : rows) {
        chooseTest(r.test);
        EXPECT_EQ(controller->m_fileSizePopup->isEnabled(), r.fileSize) << "test " << r.test;
        EXPECT_EQ(controller->m_frameSizePopup->isEnabled(), r.frameSize) << "test " << r.test;
        EXPECT_EQ(controller->m_volumePopup->isEnabled(), r.volume) << "test " << r.test;
        EXPECT_EQ(controller->m_setupCacheSwitch->isEnabled(), r.cache) << "test " << r.test;
        EXPECT_EQ(controller->m_simultaneousDMAButton->isEnabled(), r.dma) << "test " << r.test;
        EXPECT_EQ(controller->m_volumePopupLabel->stringValue(), r.label) << "test " << r.test;
        // The description must come from kTestDescriptions at the same index as the test's tag.
        EXPECT_EQ(controller->m_descText->stringValue(), kTestDescriptions[r.test]);
    }
    appkit::RecordingModalServices modal;
    // A nullopt answer cancels the chooser that test 3 opens, so the test doesn't wait on a real
    // panel.
    modal.scriptOpenPanelAnswer(std::nullopt);
    chooseTest(3);
    // The label and popup state are read only after pending events run.
    appkit::test::processEvents();
    EXPECT_EQ(controller->m_volumePopupLabel->stringValue(), "File:");
    EXPECT_FALSE(controller->m_fileSizePopup->isEnabled());
}

TEST_F(TestSetup, ReadingAFileOpensTheChooserAndKeepsFiveRecentFiles) {
    launch();
    appkit::RecordingModalServices modal;
    std::vector<std::string> files;
    // Six files of 300000 bytes each, one more than the recent list keeps.
    for (int i = 0; i < 6; ++i) {
        files.push_back(root.path() + "/clip" + std::to_string(i) + ".mov");
        std::ofstream(files.back()) << std::string(300000, 'x');
    }
    modal.scriptOpenPanelAnswer(std::vector<std::string>{files[0]});
    chooseTest(kTestReadFile);
    appkit::test::processEvents();
    // With no recent file yet, choosing the read test opens the chooser at once. The chosen file
    // becomes the disk thread's path, the popup's selected title and the only recent file, and Go
    // becomes enabled.
    ASSERT_EQ(modal.openPanels().size(), 1u) << "no recent file: the chooser opens at once";
    EXPECT_EQ(controller->recentFiles(), std::vector<std::string>{files[0]});
    EXPECT_EQ(nib.diskThumpThread->filePath(), files[0]);
    EXPECT_EQ(controller->m_volumePopup->titleOfSelectedItem(), "clip0.mov");
    EXPECT_TRUE(controller->m_goButton->isEnabled());
    for (int i = 1; i < 6; ++i) {
        modal.scriptOpenPanelAnswer(std::vector<std::string>{files[i]});
        // Tag -1 selects the popup's chooser item; each round scripts the next file before
        // doVolumePopup opens the panel.
        controller->m_volumePopup->selectItemWithTag(-1);
        controller->doVolumePopup();
        appkit::test::processEvents();
    }
    EXPECT_EQ(controller->recentFiles(), std::vector<std::string>(files.begin() + 1, files.end()))
        << "a sixth file drops the first";
    // With recent files present, the popup starts with the chooser item and a separator, then
    // lists the files.
    EXPECT_EQ(controller->m_volumePopup->itemAtIndex(0)->title(), "Choose File...");
    EXPECT_TRUE(controller->m_volumePopup->itemAtIndex(1)->isSeparatorItem());

    // Back to a volume test and again: each kind keeps its last choice.
    chooseTest(kTestOuter);
    EXPECT_EQ(nib.diskThumpThread->filePath(), folder);
    chooseTest(kTestReadFile);
    EXPECT_EQ(nib.diskThumpThread->filePath(), files[5]);
    // The read test on the last chosen file draws a single graph and leaves the file in place.
    controller->doStartButton();
    ASSERT_TRUE(runToResults());
    EXPECT_EQ(controller->m_graphView->graphs().size(), 1u) << "only reads";
    EXPECT_TRUE(std::filesystem::exists(files[5]));

    // Cancelled: nothing changes.
    modal.scriptOpenPanelAnswer(std::nullopt);
    controller->m_volumePopup->selectItemWithTag(-1);
    controller->doVolumePopup();
    appkit::test::processEvents();
    // After the cancelled chooser, the recent list keeps five entries and the disk thread keeps
    // files[5].
    EXPECT_EQ(controller->recentFiles().size(), 5u);
    EXPECT_EQ(nib.diskThumpThread->filePath(), files[5]);
}

// Builds the volume list from mount-table text instead of the fixture's folder volume. It holds a
// local ext4 mount, an nfs4 share and a read-only ext4 mount.
TEST_F(TestSetup, NetworkAndLockedVolumesFromTheMountTable) {
    files::VolumeProbe probe;
    probe.isFolder = [](const std::string&) { return true; };
    probe.space = [](const std::string& path) {
        // Every path reports the same sizes; only "/srv/locked" has the third SpaceInfo field set.
        return std::optional<files::SpaceInfo>({1ull << 33, 1ull << 34, path == "/srv/locked"});
    };
    probe.writable = [](const std::string&) { return true; };
    probe.sameFileSystem = [](const std::string&, const std::string&) { return false; };
    auto list = files::volumesFromMountInfo("1 0 8:1 / /data rw - ext4 /dev/sda1 rw\n"
                                            "2 0 0:40 / /mnt/share rw - nfs4 srv:/x rw\n"
                                            "3 0 8:3 / /srv/locked ro - ext4 /dev/sda3 ro\n",
                                            probe);
    for (auto& v : list) v.fixedSizes = true;
    // Setting volumes before launch keeps launch from adding its own folder volume.
    volumes.emplace(list);
    launch();
    // At first only "/data" is listed: the share is hidden while network volumes are off, and the
    // locked mount is left out.
    ASSERT_EQ(controller->volumes().size(), 1u) << "network volumes off, locked never";
    EXPECT_EQ(controller->volumes()[0]->path(), "/data");
    // Turning the network switch on and calling doNetworkVolumes adds the share as a second,
    // non-local volume and a second popup item.
    controller->m_networkVolEnableButton->setState(appkit::OnState);
    controller->doNetworkVolumes();
    ASSERT_EQ(controller->volumes().size(), 2u);
    EXPECT_EQ(controller->m_volumePopup->numberOfItems(), 2);
    EXPECT_FALSE(controller->volumes()[1]->isLocal());
}

TEST_F(TestSetup, FrameRoundingToggled) {
    // 699840 becomes 700416 with rounding on, which is 171 × 4096; with rounding off it is
    // unchanged.
    EXPECT_EQ(roundedFrameSize(699840, true), 700416u);
    EXPECT_EQ(roundedFrameSize(699840, false), 699840u);
    // Uses the program's standard tables; the assertions treat tag 2 as 699840 bytes.
    launch(BOARD_ID_TARN2, 1ull << 32, SysTestTables::standard());
    ASSERT_TRUE(controller->m_frameSizePopup->selectItemWithTag(2));
    // The log is captured only from here, so it holds just the switch's messages.
    fnd::LogCapture log;
    controller->m_frameRoundButton->setState(appkit::OffState);
    controller->doFrameRoundSwitch();
    // Turning rounding off sets the unrounded size on both the disk and PCI threads and logs the
    // mode and the new size. The frame-size selection stays at tag 2.
    EXPECT_EQ(nib.diskThumpThread->frameSize(), 699840u);
    EXPECT_EQ(nib.pciThumpThread->bytes(), 699840);
    EXPECT_TRUE(log.contains("Selected FrameRoundOff mode"));
    EXPECT_TRUE(log.contains("New frame size = 699840"));
    EXPECT_EQ(controller->m_frameSizePopup->selectedItem()->tag(), 2);
    controller->m_frameRoundButton->setState(appkit::OnState);
    controller->doFrameRoundSwitch();
    EXPECT_EQ(nib.diskThumpThread->frameSize(), 700416u);
    EXPECT_TRUE(log.contains("New frame size = 700416"));
}

TEST_F(TestSetup, FileSizeTitlesAndTheProgramsTables) {
    // Launches with 16 GiB free and the standard tables, then checks the file-size titles and some
    // of the standard table values.
    launch(BOARD_ID_TARN2, 1ull << 34, SysTestTables::standard());
    std::vector<std::string> titles;
    for (auto* item : controller->m_fileSizePopup->itemArray()) titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"128 MB", "256 MB", "512 MB", "1.0 GB", "2.0 GB", "4.0 GB"}));
    const auto tables = SysTestTables::standard();
    EXPECT_EQ(tables.frameSizes.size(), 15u);
    EXPECT_EQ(tables.frameSizes[14], 12746752u);
    EXPECT_EQ(tables.videoFrameSizes[5], 2457360u);
    EXPECT_EQ(tables.binaryFrameSizes.back(), 8388608u);
    EXPECT_FLOAT_EQ(tables.frameRates[5], 29.97f);
    // The video sweep's x values with rounding on and off.
    const float on[] = {684, 812, 912, 1080, 1800, 2400, 4052, 5400, 8100};
    const float off[] = {683.4f, 810, 911.2f, 1080, 1800, 2399.8f, 4050, 5400, 8100};
    // The on and off values are KiB. For example, videoFrameSizes[5] = 2457360 bytes is 2399.77
    // KiB unrounded and 2400 KiB (2457600 = 600 × 4096) rounded. Every expected "on" value here is
    // a whole number of 4 KiB blocks.
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(roundedFrameSize(tables.videoFrameSizes[i], true) / 1024.0, on[i], 0.05) << i;
        EXPECT_NEAR(roundedFrameSize(tables.videoFrameSizes[i], false) / 1024.0, off[i], 0.05) << i;
    }
}

TEST_F(TestSetup, MenuValidation) {
    launch(BOARD_ID_TARN2);
    appkit::MenuItem* dma = controller->m_testPopup->itemAtIndex(kTestTarnDMA);
    // validateMenuItem is checked while the popup is highlighted.
    controller->m_testPopup->highlight(true);
    EXPECT_TRUE(controller->validateMenuItem(*dma));
    controller->m_testPopup->highlight(false);
    quit();

    // quit cleared the simulated cards, so this launch runs with no card.
    launch(std::nullopt);
    dma = controller->m_testPopup->itemAtIndex(kTestTarnDMA);
    controller->m_testPopup->highlight(true);
    EXPECT_FALSE(controller->validateMenuItem(*dma)) << "no card, no DMA test";
    EXPECT_TRUE(controller->validateMenuItem(*controller->m_testPopup->itemAtIndex(0)));
    controller->m_testPopup->highlight(false);
    quit();

    // A board of type 2: frame sizes of 2 MiB and more are out for the DMA test.
    launch(BOARD_ID_VORN_SD, 1ull << 32, SysTestTables::standard());
    chooseTest(kTestTarnDMA);
    controller->m_frameSizePopup->highlight(true);
    EXPECT_TRUE(controller->validateMenuItem(*controller->m_frameSizePopup->itemAtIndex(6)));   // 1843200
    EXPECT_FALSE(controller->validateMenuItem(*controller->m_frameSizePopup->itemAtIndex(7)));  // 2490368
    EXPECT_FALSE(controller->validateMenuItem(*controller->m_frameSizePopup->itemAtIndex(14)));
    controller->m_frameSizePopup->highlight(false);
    // With the popup no longer highlighted, the same large item validates again.
    EXPECT_TRUE(controller->validateMenuItem(*controller->m_frameSizePopup->itemAtIndex(14)));
}

TEST_F(TestSetup, AMountChangeWaitsForTheRunningTest) {
    launch();
    files::ScopedTransferHooks hooks;
    // The request delay slows each transfer so the test is still running when the mount list
    // changes.
    hooks.setRequestDelay(std::chrono::milliseconds(3));
    controller->doStartButton();
    const std::string other = root.path() + "/Other";
    std::filesystem::create_directories(other);
    // The new list keeps the fixture's folder and adds a second folder volume.
    files::ScopedVolumeList more({files::folderVolume(folder, 1ull << 32, 1ull << 36), files::folderVolume(other, 1ull << 32, 1ull << 35)});
    // A change during a run leaves the controller's volumes as they were.
    controller->volumesChanged();
    EXPECT_EQ(controller->volumes().size(), 1u) << "left until the next change";
    ASSERT_TRUE(runToResults());
    // Once the results are in, a second change notice picks up both volumes and keeps "Disk", the
    // fixture folder's name, selected.
    controller->volumesChanged();
    EXPECT_EQ(controller->volumes().size(), 2u);
    EXPECT_EQ(controller->m_volumePopup->titleOfSelectedItem(), "Disk") << "the choice stays";
}
