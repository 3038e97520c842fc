// The test setup controls and the preferences window of the system test.
#include "TarnSystemTest/systestcontroller.h"

#include "appkit/modalservices.h"
#include "foundation/log.h"

namespace {

// Tag of the Choose File item; being negative, it never equals a recent-file tag, which is that
// file's index in m_fileArray.
constexpr int kChooseFileTag = -1;
constexpr size_t kRecentFiles = 5;
// While a BOARDTYPE_TSD board runs the DMA test, frame sizes at or above this are disabled in the
// frame-size popup.
constexpr uint32_t kTSDDMALimit = 2097152;

// Gives the text after the last slash and ignores trailing slashes: "/a/Data/" gives "Data", "/"
// stays "/", and a string with no slash comes back whole.
std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos || trimmed == "/" ? trimmed : trimmed.substr(slash + 1);
}

// Which controls a test uses: file size, frame size, volume popup, cache switch.
struct ControlEnables {
    bool fileSize;
    bool frameSize;
    bool volume;
    bool cache;
    bool dmaSwitch;  // with an open card
    const char* label;  // null leaves it unchanged
};

// One row per test number, in the order of kTestTitles; the DMA test's last row turns off every
// disk control, and its null label keeps the previous test's label.
constexpr ControlEnables kEnables[kTestCount] = {
    {true, true, true, true, true, "Volume:"},   {true, true, true, true, true, "Volume:"},
    {true, true, true, true, true, "Volume:"},   {false, true, true, true, true, "File:"},
    {true, false, true, true, true, "Volume:"},  {true, false, true, true, true, "Volume:"},
    {false, true, true, true, true, "Volume:"},  {false, true, false, false, false, nullptr},
};

}  // namespace

// Switches tests; choosing the same test again only re-sends the test type to the disk engine.
void SysTestController::selectTest(int32_t test) {
    const int32_t old = m_currentTest;
    m_currentTest = test;
    m_diskThumpThread->setTestType(test);
    if (test == old) return;
    m_currentMode = kModeNothing;
    m_diskThumpThread->clearStatus();
    m_pciThumpThread->clearStatus();
    // Leaving the file test, or first choosing a volume test (old is -1), clamps the remembered
    // volume index: with 3 volumes, 7 becomes 0.
    if (old == kTestReadFile || (old < 0 && test != kTestReadFile)) {
        if (m_lastVolumeIndexUsed < 0 || static_cast<size_t>(m_lastVolumeIndexUsed) >= m_volumeArray.size()) {
            m_lastVolumeIndexUsed = 0;
        }
        // Only leaving the file test hands the engine a volume again; an empty list gives it null.
        if (old == kTestReadFile) {
            m_diskThumpThread->setVolume(m_volumeArray.empty() ? nullptr : m_volumeArray[m_lastVolumeIndexUsed]);
        }
    }
    // Entering the file test points the engine at the remembered recent file, clamped the same
    // way, or at null before any file was chosen.
    if (test == kTestReadFile) {
        if (m_lastFileIndexUsed < 0 || static_cast<size_t>(m_lastFileIndexUsed) >= m_fileArray.size()) {
            m_lastFileIndexUsed = 0;
        }
        m_diskThumpThread->setFilePath(m_fileArray.empty() ? nullptr : &m_fileArray[m_lastFileIndexUsed]);
    }
    // The options may then replace the description by why the test cannot run.
    if (test >= 0 && test < kTestCount) m_descText->setStringValue(kTestDescriptions[test]);
    initTestOptions();
}

void SysTestController::doTestPopup() {
    const appkit::MenuItem* item = m_testPopup->selectedItem();
    if (!item) return;
    selectTest(item->tag());
    // With no recent files the rebuilt popup holds only the Choose File item, so doVolumePopup
    // opens the chooser at once.
    if (m_currentTest == kTestReadFile && m_fileArray.empty()) doVolumePopup();
}

// Brings the setup controls in line with the current test and the disk engine's settings, then
// re-checks Start; most setup actions end here.
void SysTestController::initTestOptions() {
    buildVolumePopup();
    if (m_currentTest < 0 || m_currentTest >= kTestCount) {
        fnd::log(fnd::format("Unknown test type %d in -initOptionsFromThread:\n", m_currentTest));
    } else {
        const ControlEnables& e = kEnables[m_currentTest];
        m_fileSizePopup->setEnabled(e.fileSize);
        m_frameSizePopup->setEnabled(e.frameSize);
        m_volumePopup->setEnabled(e.volume);
        m_setupCacheSwitch->setEnabled(e.cache);
        m_simultaneousDMAButton->setEnabled(e.dmaSwitch && m_bBoardOpen);
        if (e.label) m_volumePopupLabel->setStringValue(e.label);
    }

    // Finds the tag whose size, from getFrameSize or raw from the table, equals the engine's, so
    // either rounding matches; with no match no tag fits and the first item is chosen.
    const uint32_t frame = m_diskThumpThread->frameSize();
    size_t index = 0;
    while (index < m_tables.frameSizes.size() && getFrameSize(static_cast<int>(index), m_tables.frameSizes) != frame &&
           m_tables.frameSizes[index] != frame) {
        ++index;
    }
    if (!m_frameSizePopup->selectItemWithTag(static_cast<int>(index))) m_frameSizePopup->selectItemAtIndex(0);

    const std::string path = m_diskThumpThread->filePath();
    if (!path.empty()) {
        m_volumePopup->selectItemWithTitle(lastComponent(path));
        // For a folder, the file-size popup follows the engine's file size, or shows the first
        // entry when that size is not in the table.
        if (m_diskThumpThread->fileIsDirectory()) {
            const uint64_t size = m_diskThumpThread->fileSize();
            int found = 0;
            for (size_t i = 0; i < m_tables.fileSizes.size(); ++i) {
                if (m_tables.fileSizes[i] == size) {
                    found = static_cast<int>(i);
                    break;
                }
            }
            m_fileSizePopup->selectItemAtIndex(found);
        }
    } else if (m_currentTest == kTestReadFile) {
        m_volumePopup->selectItemWithTag(kChooseFileTag);
    }

    m_setupCacheSwitch->setState(m_diskThumpThread->cacheDisable() ? appkit::OnState : appkit::OffState);
    m_simultaneousDMAButton->setState(m_bSimultaneousDMA ? appkit::OnState : appkit::OffState);
    m_frameRoundButton->setState(m_frameRoundMode == 1 ? appkit::OnState : appkit::OffState);
    m_networkVolEnableButton->setState(m_bEnableNetworkVols ? appkit::OnState : appkit::OffState);
    m_apiPopup->selectItemWithTag(m_diskThumpThread->IoAPI());
    updateStartButton();
}

// Titles are whole megabytes, in GB with one decimal from 1024 MB: 134217728 bytes shows 128 MB,
// 2147483648 shows 2.0 GB; tags are table indexes.
void SysTestController::initFileSizePopup() {
    m_fileSizePopup->removeAllItems();
    for (size_t i = 0; i < m_tables.fileSizes.size(); ++i) {
        const auto megabytes = static_cast<long long>(m_tables.fileSizes[i] / 1048576);
        m_fileSizePopup->addItemWithTitle(megabytes < 1024 ? fnd::format("%lld MB", megabytes)
                                                           : fnd::format("%1.1f GB", megabytes / 1024.0));
        m_fileSizePopup->lastItem()->setTag(static_cast<int>(i));
    }
}

// The list is cleared first, so a failed listing leaves no volumes.
void SysTestController::initVolumesArray() {
    m_volumeArray.clear();
    std::vector<FSRef> refs;
    if (const OSErr err = FSGetMountedVolumes(&refs)) {
        fnd::log(fnd::format("Error %d returned from FSGetMountedVoumes()\n", err));
        return;
    }
    for (const FSRef& ref : refs) {
        auto volume = std::make_shared<Volume>(ref);
        // A volume is kept when it is not locked and is either local or network volumes are
        // enabled.
        if ((volume->isLocal() || m_bEnableNetworkVols) && !volume->isLocked()) m_volumeArray.push_back(std::move(volume));
    }
}

// Refills the popup for the current test, then selects the previously selected title again, or the
// default volume when that title is gone.
void SysTestController::buildVolumePopup() {
    const std::string remembered = m_volumePopup->titleOfSelectedItem();
    m_volumePopup->removeAllItems();
    // The file test lists Choose File, a separator only when recent files exist, then those files
    // tagged by their m_fileArray index.
    if (m_currentTest == kTestReadFile) {
        m_volumePopup->addItemWithTitle("Choose File...");
        m_volumePopup->lastItem()->setTag(kChooseFileTag);
        if (!m_fileArray.empty()) m_volumePopup->menu().addItem(appkit::MenuItem::separatorItem());
        for (size_t i = 0; i < m_fileArray.size(); ++i) {
            m_volumePopup->addItemWithTitle(lastComponent(m_fileArray[i]));
            m_volumePopup->lastItem()->setTag(static_cast<int>(i));
        }
    } else {
        for (size_t i = 0; i < m_volumeArray.size(); ++i) {
            // Info is read again so the path, and so the title, is current; tags index
            // m_volumeArray for getVolumeFromPopup.
            m_volumeArray[i]->getVInfo();
            m_volumePopup->addItemWithTitle(lastComponent(m_volumeArray[i]->path()));
            m_volumePopup->lastItem()->setTag(static_cast<int>(i));
        }
    }
    if (!remembered.empty() && m_volumePopup->selectItemWithTitle(remembered)) return;
    selectDefaultVolume();
}

// Picks the volume with the most total bytes, the first one on a tie, skipping volumes that report
// zero; the file test keeps its file selection instead.
void SysTestController::selectDefaultVolume() {
    std::shared_ptr<Volume> best;
    for (const auto& volume : m_volumeArray) {
        if (volume->totalBytes() > 0 && (!best || volume->totalBytes() > best->totalBytes())) best = volume;
    }
    if (!best || m_currentTest == kTestReadFile) return;
    m_volumePopup->selectItemWithTitle(lastComponent(best->path()));
    m_diskThumpThread->setVolume(best);
}

// The handler reaches the controller through the shared self pointer and does nothing if that
// points to null.
void SysTestController::doOpenTestFile() {
    appkit::OpenPanelOptions options;
    appkit::ModalServices::shared().runOpenPanel(
        options, [self = m_self](int response, const std::vector<std::string>& filenames) {
            SysTestController* c = *self;
            if (c == nullptr) return;
            if (response == appkit::OKButton && !filenames.empty()) {
                // A full list drops its oldest file: with 5 files, the new one lands at index 4,
                // which becomes the last used.
                if (c->m_fileArray.size() >= kRecentFiles) c->m_fileArray.erase(c->m_fileArray.begin());
                c->m_fileArray.push_back(filenames.front());
                c->m_lastFileIndexUsed = static_cast<int32_t>(c->m_fileArray.size() - 1);
                c->useTestFile(c->m_fileArray.back());
            }
            c->initTestOptions();
        });
}

void SysTestController::useTestFile(const std::string& path) {
    m_diskThumpThread->setFilePath(&path);
    m_diskThumpThread->setStreamCount(1);
}

// Returns null for no selection or a tag outside m_volumeArray; only a valid tag becomes the
// remembered volume index.
std::shared_ptr<Volume> SysTestController::getVolumeFromPopup(appkit::PopUpButton& popup) {
    const appkit::MenuItem* item = popup.selectedItem();
    const int tag = item ? item->tag() : -1;
    if (tag < 0 || static_cast<size_t>(tag) >= m_volumeArray.size()) return nullptr;
    m_lastVolumeIndexUsed = tag;
    return m_volumeArray[static_cast<size_t>(tag)];
}

std::optional<std::string> SysTestController::getFilePathFromPopup(appkit::PopUpButton& popup) {
    const appkit::MenuItem* item = popup.selectedItem();
    const int tag = item ? item->tag() : -1;
    // A negative tag, such as Choose File's, is logged and yields nothing; a tag past the recent
    // files yields nothing silently.
    if (tag < 0) {
        fnd::log(fnd::format("setupPanelOK: Illegal Test file popup value: %d!\n", tag));
        return std::nullopt;
    }
    if (static_cast<size_t>(tag) >= m_fileArray.size()) return std::nullopt;
    m_lastFileIndexUsed = tag;
    return m_fileArray[static_cast<size_t>(tag)];
}

void SysTestController::doVolumePopup() {
    const appkit::MenuItem* item = m_volumePopup->selectedItem();
    const int tag = item ? item->tag() : kChooseFileTag;
    if (m_currentTest == kTestReadFile) {
        if (tag == kChooseFileTag) {
            // The chooser's answer arrives through its handler.
            doOpenTestFile();
            return;
        }
        if (const auto path = getFilePathFromPopup(*m_volumePopup)) useTestFile(*path);
    } else if (auto volume = getVolumeFromPopup(*m_volumePopup)) {
        volume->getVInfo();
        m_diskThumpThread->setVolume(volume);
    }
    initTestOptions();
}

void SysTestController::volumesChanged() {
    // This is ignored while the current test's engine runs, so the volume list and popup do not
    // change under a test.
    if (currentEngineRunning()) return;
    initVolumesArray();
    buildVolumePopup();
}

void SysTestController::doFileSizePopup() {
    // The popup's index works as a table index because initFileSizePopup adds the sizes in table
    // order.
    const int index = m_fileSizePopup->indexOfSelectedItem();
    if (index >= 0 && static_cast<size_t>(index) < m_tables.fileSizes.size()) {
        m_diskThumpThread->setFileSize(m_tables.fileSizes[static_cast<size_t>(index)]);
    }
    initTestOptions();
}

void SysTestController::doFrameSizePopup() {
    const appkit::MenuItem* item = m_frameSizePopup->selectedItem();
    const uint32_t size = getFrameSize(item ? item->tag() : 0, m_tables.frameSizes);
    fnd::log(fnd::format("New frame size = %u\n", size));
    m_diskThumpThread->setFrameSize(size);
    m_pciThumpThread->setBytes(static_cast<int32_t>(size));
    initTestOptions();
}

void SysTestController::doCacheSwitch() {
    m_diskThumpThread->setCacheDisable(m_setupCacheSwitch->state() == appkit::OnState);
    initTestOptions();
}

void SysTestController::doSimultaneousDMA() {
    m_bSimultaneousDMA = m_bBoardOpen && m_simultaneousDMAButton->state() == appkit::OnState;
    initTestOptions();
}

// Tag 0 is the graph tab and 1 the text tab; clicking the tab already shown in an open or opening
// drawer closes it, and any other click shows that tab and opens the drawer.
void SysTestController::doDrawerButton(appkit::Button& button) {
    const int tag = button.tag();
    const bool open = m_graphDrawer->state() == appkit::Drawer::Open || m_graphDrawer->state() == appkit::Drawer::Opening;
    if (open && tag == m_tabSelect) {
        m_graphDrawer->close();
        return;
    }
    m_drawerTabView->selectTabViewItemAtIndex(tag);
    if (!open) m_graphDrawer->open();
    m_tabSelect = tag;
}

void SysTestController::updateTabButtonStatus() {
    const bool open = m_graphDrawer->state() == appkit::Drawer::Open;
    m_drawerGraphButton->setState(open && m_tabSelect == 0 ? appkit::OnState : appkit::OffState);
    m_drawerTextButton->setState(open && m_tabSelect == 1 ? appkit::OnState : appkit::OffState);
}

// Shows the engine's speed unit and the remembered frame-rate tag; the frame-rate popup is usable
// only for the streams unit.
void SysTestController::updatePreferencesWindow() {
    const int32_t unit = m_diskThumpThread->speedLabel();
    m_speedLabelMatrix->selectCellWithTag(unit);
    m_frameRatePopup->selectItemWithTag(m_frameRateIndex);
    m_frameRatePopup->setEnabled(unit == kSpeedStreams);
}

// Both engines get the unit so it holds after switching tests; only the current test's engine
// redisplays its results.
void SysTestController::doSpeedLabel() {
    const appkit::ButtonCell* cell = m_speedLabelMatrix->selectedCell();
    const int tag = cell ? cell->tag() : kSpeedMBPerSecond;
    m_diskThumpThread->setSpeedLabel(tag);
    m_pciThumpThread->setSpeedLabel(tag);
    if (IsDiskTest()) {
        m_diskThumpThread->displayTestResults();
    } else {
        m_pciThumpThread->displayTestResults();
    }
    updatePreferencesWindow();
}

void SysTestController::doFrameRatePopup() {
    const appkit::MenuItem* item = m_frameRatePopup->selectedItem();
    const int tag = item ? item->tag() : -1;
    if (tag < 0 || static_cast<size_t>(tag) >= m_tables.frameRates.size()) return;
    m_frameRateIndex = tag;
    const float rate = m_tables.frameRates[static_cast<size_t>(tag)];
    m_diskThumpThread->setFrameRate(rate);
    m_pciThumpThread->setFrameRate(rate);
    if (IsDiskTest()) {
        m_diskThumpThread->displayTestResults();
    } else {
        m_pciThumpThread->displayTestResults();
    }
    updatePreferencesWindow();
}

void SysTestController::doAPISwitch() {
    const appkit::MenuItem* item = m_apiPopup->selectedItem();
    m_diskThumpThread->setIoAPI(item ? item->tag() : kMacAPI);
    initTestOptions();
    fnd::log(fnd::format("Selected %s mode\n", m_diskThumpThread->IoAPI() != 0 ? "Mac API" : "Unix API"));
}

void SysTestController::doFrameRoundSwitch() {
    m_frameRoundMode = m_frameRoundButton->state() == appkit::OnState ? 1 : 0;
    fnd::log(fnd::format("Selected FrameRound%s mode\n", m_frameRoundMode == 1 ? "On" : "Off"));
    // Re-applies the selected frame size through doFrameSizePopup, which sends the engines
    // whatever getFrameSize now gives.
    doFrameSizePopup();
}

void SysTestController::doNetworkVolumes() {
    m_bEnableNetworkVols = m_networkVolEnableButton->state() == appkit::OnState;
    fnd::log(fnd::format("Network Volumes %s\n", m_bEnableNetworkVols ? "Enabled" : "Disabled"));
    initVolumesArray();
    buildVolumePopup();
}

// Only a highlighted popup is checked: the DMA test item needs an open card, and on a
// BOARDTYPE_TSD board's DMA test a frame size must stay below kTSDDMALimit, so 1843200 is enabled
// and 2488320 is not, rounded or not; every other item is enabled.
bool SysTestController::validateMenuItem(appkit::MenuItem& item) {
    if (m_testPopup->isHighlighted()) return item.tag() != kTestTarnDMA || m_bBoardOpen;
    if (m_frameSizePopup->isHighlighted() && m_bBoardOpen && m_currentTest == kTestTarnDMA &&
        m_pBoardInfo && m_pBoardInfo->boardType == BOARDTYPE_TSD) {
        return getFrameSize(item.tag(), m_tables.frameSizes) < kTSDDMALimit;
    }
    return true;
}
