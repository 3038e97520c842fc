/*
 * Drives the test window: awakeFromNib opens the card, sets up the disk and bus worker threads and
 * starts a repeating 0.25 s timer, and TimerIRQ is where a finished run is noticed and the next
 * step is taken. The start button sets m_currentMode and either starts a run or asks it to stop.
 * On each tick, once the current engine has left its running state, TimerIRQ either wraps up a
 * single disk run and draws its per-transaction graph, or hands a sweep or the bus test to a step
 * function that records one point or pass and starts the next. Sweeps keep their position in
 * m_testCount, starting at -1, and restore the disk thread's saved size when they end. Worker
 * threads are joined only once they have ended, shutdown waits for them for a bounded time, and a
 * shared pointer to this, cleared in the destructor, keeps queued mount callbacks away from a
 * destroyed controller.
 */
#include "TarnSystemTest/systestcontroller.h"

#include <chrono>
#include <thread>

#include "appkit/image.h"
#include "base/clock.h"
#include "foundation/log.h"
#include "model/cmodel.h"

namespace {

// Seconds between TimerIRQ calls; sweeps and bus-test passes advance by at most one step per tick.
constexpr double kTimerPeriod = 0.25;
// Transfers per direction for the bus test; the simultaneous DMA run uses a count of 0 instead.
constexpr int32_t kDMACount = 1000;
constexpr uint32_t kDMAColor = 0x00FF0000;
// Only for this board ID is the bus register read to tell PCI from PCI-X in the description.
constexpr uint32_t kTarn2BoardID = 0x10174700;
constexpr uint32_t kBusRegister = 17;
// Set in register kBusRegister means the description says PCI, clear means PCI-X.
constexpr uint32_t kPCIBit = 0x01000000;
// Upper bound, in TickCount units, on how long waitForEnd polls before giving up.
constexpr uint32_t kEndWaitTicks = 60;

// updateStartButton compares the shown text with these two strings, so it only replaces a refusal
// message it put there itself.
constexpr char kNotEnoughSpace[] = "Can't run test: not enough free space available on designated volume!";
constexpr char kNoVolume[] = "Can't run test: no volume available for testing!";

const appkit::Color kReadColor = appkit::Color::calibrated(0, 0.5f, 0, 1);
const appkit::Color kWriteColor = appkit::Color::calibrated(0, 0, 0.8f, 1);
const appkit::Color kReadAverageColor = appkit::Color::calibrated(0.95f, 0.95f, 0, 1);
const appkit::Color kWriteAverageColor = appkit::Color::calibrated(0.95f, 0, 0.95f, 1);

void sleepTenMilliseconds() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

// m_self holds a pointer to this inside a shared pointer, so callbacks can copy the shared pointer
// and check whether the controller still exists.
SysTestController::SysTestController(SysTestTables tables)
    : m_tables(std::move(tables)), m_self(std::make_shared<SysTestController*>(this)) {
    // Points at frameSizes until a frame sweep switches it to the video or binary table.
    m_sweepFramesArray = &m_tables.frameSizes;
}

// m_self is nulled first, so a mount callback already posted finds null and does nothing; then the
// watcher goes and the timer stops, since the timer's callback holds a raw this.
SysTestController::~SysTestController() {
    *m_self = nullptr;
    m_mountWatcher.reset();
    stopTimer();
}

// ---- Start-up -----------------------------------------------------------------

void SysTestController::awakeFromNib() {
    connectToHardware();
    // Only created with an open card; TimerIRQ polls it each tick, and the bus test refuses to
    // start if it reports the card not responding.
    if (m_bBoardOpen) m_cardPatience.emplace(kCardWait);
    // With no open card, -1 is passed as the board ID and boardTitleName decides what title text
    // that gives.
    setWindowTitleString(m_bBoardOpen ? static_cast<int64_t>(m_pCard->GetBoardID()) : -1);
    if (m_bBoardOpen) {
        m_pciThumpThread->setThreadName("DMA");
        m_pciThumpThread->setDmaEngine(MAVK_DMA1);
        // The bus transfer size is the rounded first frame size, or 0 if the frame table is empty.
        m_pciThumpThread->setBytes(static_cast<int32_t>(getFrameSize(0, m_tables.frameSizes)));
        m_pciThumpThread->setColor(kDMAColor);
        m_pciThumpThread->setSleep(0);
        m_pciThumpThread->setCard(m_pCard);
    } else {
        // Without a card, disk tests must not try to run DMA alongside; startSimultaneousDMA also
        // checks m_bBoardOpen.
        m_bSimultaneousDMA = false;
    }
    updatePreferencesWindow();

    const std::string resources = appkit::resourceDirectory();
    if (m_helpTextView) m_helpTextView->readRTFFromFile(resources + "/TarnSystemTest/TarnSystemTestHelp.rtf");
    if (m_dataRateTextView) {
        m_dataRateTextView->readRTFFromFile(resources + "/TarnDataRateCalculator/TarnSystemTestDataRate.rtf");
    }

    initFileSizePopup();
    initVolumesArray();
    // Mounts and unmounts reach the window on the main thread.
    m_mountWatcher = std::make_unique<files::MountWatcher>([self = m_self] {
        appkit::Application::post([self] {
            if (*self) (*self)->volumesChanged();
        });
    });
    selectDefaultVolume();

    m_diskThumpThread->setThreadName("Disk Thread");
    // An empty file-size table leaves the disk thread's file size as it was.
    if (!m_tables.fileSizes.empty()) m_diskThumpThread->setFileSize(m_tables.fileSizes.front());
    // Index 2 of the frame table; fewer than three entries gives a frame size of 0.
    m_diskThumpThread->setFrameSize(getFrameSize(2, m_tables.frameSizes));

    m_graphView->setTextView(m_drawerTextView);
    m_drawerGraphButton->setShowsStateBy(appkit::ChangeGrayCellMask);
    m_drawerTextButton->setShowsStateBy(appkit::ChangeGrayCellMask);

    selectTest(0);
    initTestOptions();
    // The timer starts last, after both threads and the test selection are set up, because each
    // tick reads them.
    startTimerWithPeriod(kTimerPeriod);
}

void SysTestController::applicationDidFinishLaunching() {
    if (m_mainWindow) m_mainWindow->contentView().setNeedsDisplay();
}

// Returns 0 on success, -2 when no board is found and -1 when the board is found but cannot be
// opened; awakeFromNib ignores the code and relies on m_bBoardOpen.
int16_t SysTestController::connectToHardware() {
    m_pBoardScan = std::make_unique<CMAVKBoardScan>(true, CMAVKBoardScan::kAllBoardTypes);
    m_pBoardInfo = std::make_unique<OurBoardInfo>();
    // No card is an ordinary start: the window says so, the log need not.
    if (!m_pBoardScan->GetBoardInfo(0, *m_pBoardInfo, false)) return -2;
    m_model = std::make_unique<CModel>(static_cast<uint16_t>(m_pBoardInfo->boardNumber),
                                       static_cast<MAVKBoardType>(m_pBoardInfo->boardType));
    CMAVKVidProc* card = m_model->GetVidProc();
    m_bBoardOpen = card != nullptr && card->BoardOpened();
    if (!m_bBoardOpen) {
        fnd::log("connectToHardware(): Couldn't open the hardware board?!\n");
        return -1;
    }
    m_pCard = card;
    // The test shows its frames on output frame 0, as RGBA; it leaves them so.
    m_pCard->SetOutputFrame(MAVK_CHANNEL1, 0);
    m_pCard->SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_RGBA);
    return 0;
}

void SysTestController::setWindowTitleString(int64_t boardID) {
    if (m_mainWindow) m_mainWindow->setTitle(std::string(boardTitleName(boardID)) + " System Test");
}

// Out-of-range indexes give 0 rather than throwing: for a table of 3 entries, index 3 or -1 gives
// 0. Otherwise the entry is rounded, with rounding on only when m_frameRoundMode is 1.
uint32_t SysTestController::getFrameSize(int index, const std::vector<uint32_t>& table) const {
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return 0;
    return roundedFrameSize(table[static_cast<size_t>(index)], m_frameRoundMode == 1);
}

// ---- Timer --------------------------------------------------------------------

void SysTestController::startTimerWithPeriod(double seconds) {
    // Stopping first keeps only one repeating timer calling TimerIRQ.
    stopTimer();
    m_timer = appkit::Timer::scheduledRepeating(seconds, [this] { TimerIRQ(); });
}

void SysTestController::stopTimer() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
}

// Looks at the disk thread for disk tests and at the bus thread for the bus test, whichever is
// currently selected.
bool SysTestController::currentEngineRunning() const {
    return (IsDiskTest() ? m_diskThumpThread->state() : m_pciThumpThread->state()) == kThumpRunning;
}

// True only once the worker thread has ended and been joined. Until then the caller must wait for
// a later tick, so that a new run never starts over a live thread.
bool SysTestController::settled(EngineThread& engine) {
    // A stop that landed before the worker began its test leaves it idle.
    if (engine.state() == kThumpIdle) engine.setState(kThumpFinish);
    if (engine.threadAlive()) return false;
    engine.joinThread();
    return true;
}

void SysTestController::TimerIRQ() {
    if (m_cardPatience) m_cardPatience->AskAgain(kCardWait);
    const bool running = currentEngineRunning();
    // Status is refreshed while a test is running and after it has ended, but not before the first
    // run.
    if (m_currentMode != kModeNothing) {
        if (IsDiskTest()) {
            m_diskThumpThread->updateStatus();
        } else {
            m_pciThumpThread->updateStatus();
        }
    }
    // Acts only after the engine has stopped running during a run or a stop; while the engine
    // runs, the tick only updates status and buttons.
    if (!running && (m_currentMode == kModeRunning || m_currentMode == kModeStopping)) {
        switch (m_currentTest) {
            case kTestOuter:
            case kTestMiddle:
            case kTestInner:
            case kTestReadFile:
                // A thread still ending means this tick does nothing more; the next tick tries
                // again.
                if (!settled(*m_diskThumpThread)) break;
                // The DMA that ran alongside is stopped only once the disk worker has been joined.
                if (m_bSimultaneousDMA) stopSimultaneousDMA();
                m_diskThumpThread->postTestCleanup();
                m_goButton->setTitle("Start");
                m_currentMode = kModeFinished;
                makeIOGraph();
                break;
            case kTestSweepVideoFrame:
            case kTestSweepBinaryFrame:
                // The sweep step functions make their own settled check before recording a point.
                doNextFrameSize();
                break;
            case kTestSweepFile:
                doNextFileSize();
                break;
            case kTestTarnDMA:
                doNextDMATest();
                break;
            default:
                break;
        }
    }
    updateStartButton();
    updateTabButtonStatus();
}

void SysTestController::updateStartButton() {
    const bool canDo = IsDiskTest() ? m_diskThumpThread->canDoTest() : m_pciThumpThread->canDoTest();
    // Read File also needs at least one file to read, so an empty file list disables the button.
    m_goButton->setEnabled(canDo && !(m_currentTest == kTestReadFile && m_fileArray.empty()));
    // The description is managed only for a valid disk test that is not running or stopping; the
    // range check also guards the kTestDescriptions index.
    if (!IsDiskTest() || m_currentTest < 0 || m_currentTest >= kTestCount || m_currentMode == kModeRunning ||
        m_currentMode == kModeStopping) {
        return;
    }
    const std::string shown = m_descText->stringValue();
    if (!canDo) {
        // A volume with too little space and no volume at all get different messages.
        const char* reason = m_diskThumpThread->volume() ? kNotEnoughSpace : kNoVolume;
        if (shown != reason) m_descText->setStringValue(reason);
    } else if (shown == kNotEnoughSpace || shown == kNoVolume) {
        m_descText->setStringValue(kTestDescriptions[m_currentTest]);
    }
}

// ---- The start/stop button -------------------------------------------------------

bool SysTestController::refuseWhileEnding(EngineThread& engine) {
    if (engine.state() == kThumpIdle) engine.setState(kThumpFinish);
    if (!engine.threadAlive()) return false;
    m_descText->setStringValue("Can't start: the previous test is still ending.");
    return true;
}

void SysTestController::startDiskThread() {
    // The state is set to idle before the thread starts and to running after it, the same order
    // the bus test uses.
    m_diskThumpThread->setState(kThumpIdle);
    m_diskThumpThread->startThread(this);
    m_diskThumpThread->setState(kThumpRunning);
}

void SysTestController::doStartButton() {
    if (m_currentTest < 0 || m_currentTest >= kTestCount) {
        fnd::log(fnd::format("Unknown test type %d in -doStartButton:\n", m_currentTest));
        return;
    }
    const bool running = currentEngineRunning();
    switch (m_currentTest) {
        case kTestOuter:
        case kTestMiddle:
        case kTestInner:
        case kTestReadFile:
            if (running) {
                // Only a stop request that is accepted moves the mode to stopping; otherwise the
                // run continues as before.
                if (m_diskThumpThread->requestStop()) m_currentMode = kModeStopping;
                return;
            }
            // The engine has stopped but the tick has not wrapped up the run yet, so the press is
            // ignored.
            if (m_currentMode == kModeRunning || m_currentMode == kModeStopping) return;
            if (!volumeSizeOK() || refuseWhileEnding(*m_diskThumpThread)) return;
            setSingleFileDescription();
            m_diskThumpThread->preTestInit();
            // The DMA load starts before the disk worker so both run together; TimerIRQ stops it
            // after the disk run settles.
            if (m_bSimultaneousDMA) startSimultaneousDMA();
            startDiskThread();
            m_currentMode = kModeRunning;
            m_goButton->setTitle("Stop");
            return;
        case kTestSweepVideoFrame:
        case kTestSweepBinaryFrame:
        case kTestSweepFile:
            // Sweeps check the mode, not the engine, because between two sizes the engine is not
            // running while the sweep still is.
            if (m_currentMode == kModeRunning) {
                m_diskThumpThread->requestStop();
                m_currentMode = kModeStopping;
                return;
            }
            if (m_currentMode == kModeStopping) return;
            if (!volumeSizeOK() || refuseWhileEnding(*m_diskThumpThread)) return;
            m_descText->setStringValue("");
            // The sweep graph lives in the drawer, so the drawer is opened to show its points.
            if (m_graphDrawer->state() == appkit::Drawer::Closed) m_graphDrawer->open();
            if (m_currentTest == kTestSweepFile) {
                startFileSizeSweep();
            } else {
                startFrameSizeSweep();
            }
            m_goButton->setTitle("Stop");
            return;
        case kTestTarnDMA:
            // A stop needs both the running mode and a running engine; between the two passes,
            // when the engine has just stopped, the press is ignored.
            if (m_currentMode == kModeRunning && running) {
                m_goButton->setTitle("Run");
                m_pciThumpThread->requestStop();
                m_currentMode = kModeStopping;
                return;
            }
            if (!m_bBoardOpen || m_currentMode == kModeRunning || m_currentMode == kModeStopping) return;
            // A thread from the previous run that has not ended yet blocks the start instead of
            // being started again.
            if (m_pciThumpThread->threadAlive()) {
                m_descText->setStringValue("Can't start: the previous test is still ending.");
                return;
            }
            {
                std::string description;
                // The display name ends in a blank already.
                m_pCard->GetBoardString(description);
                description += "DMA";
                if (m_pCard->GetBoardID() == kTarn2BoardID) {
                    uint32_t bus = 0;
                    m_pCard->ReadRegister(kBusRegister, &bus, 0xFFFFFFFF, 0);
                    description += (bus & kPCIBit) != 0 ? ": PCI" : ": PCI-X";
                }
                // Its DMA would wait on the card as long, one transfer after another.
                if (m_cardPatience && m_cardPatience->FoundNotResponding()) {
                    m_descText->setStringValue("Can't start: the card is not answering.");
                    return;
                }
                m_descText->setStringValue(description);
            }
            // The first pass uses direction 0; doNextDMATest switches the same thread to direction
            // 1 for the second pass.
            m_pciThumpThread->setDirection(0);
            m_pciThumpThread->setCount(kDMACount);
            m_pciThumpThread->preTestInit();
            m_pciThumpThread->setState(kThumpIdle);
            m_pciThumpThread->startThread(this);
            m_pciThumpThread->setState(kThumpRunning);
            m_currentMode = kModeRunning;
            m_goButton->setTitle("Stop");
            return;
        default:
            return;
    }
}

bool SysTestController::volumeSizeOK() {
    const bool ok = m_diskThumpThread->volumeHasEnoughFreeSpaceForTest();
    if (!ok) m_descText->setStringValue(m_diskThumpThread->volume() ? kNotEnoughSpace : kNoVolume);
    return ok;
}

// For a directory the first two path components are dropped: "/Volumes/Data/Tests" splits into "",
// "Volumes", "Data" and "Tests", which gives "Data/Tests/DiskThumpTest".
void SysTestController::setSingleFileDescription() {
    std::string name = m_diskThumpThread->filePath();
    if (m_diskThumpThread->fileIsDirectory()) {
        // The first two components (the root and the volumes folder) go.
        std::vector<std::string> parts;
        size_t pos = 0;
        while (pos <= name.size()) {
            const size_t end = std::min(name.find('/', pos), name.size());
            parts.push_back(name.substr(pos, end - pos));
            pos = end + 1;
        }
        std::string rest;
        for (size_t i = 2; i < parts.size(); ++i) rest += (i > 2 ? "/" : "") + parts[i];
        name = rest + "/DiskThumpTest";
    }
    const uint64_t size = m_diskThumpThread->fileSize();
    // Sizes from 1048576 bytes up are shown in MB, so 3145728 gives "3.0 MB"; smaller sizes are
    // shown in KB, so 524288 gives "512.0 KB".
    m_descText->setStringValue(size >= 1048576 ? fnd::format("%s - %3.1f MB", name.c_str(), size / 1048576.0)
                                               : fnd::format("%s - %3.1f KB", name.c_str(), size / 1024.0));
}

// ---- Sweeps ---------------------------------------------------------------------

appkit::GraphDictionary SysTestController::sweepDictionary(bool read, bool fileSweep) const {
    appkit::GraphDictionary dict;
    if (read) {
        dict["GraphColor"] = kReadColor;
        dict["GraphXLabel"] = std::string(fileSweep ? "MB" : "KB");
        dict["GraphYLabel"] = std::string("MB/sec");
        dict["GraphTitle"] = std::string(fileSweep ? "File Size Sweep" : "Frame Size Sweep");
        dict["GraphLegend"] = std::string("Read");
        dict["GraphXTicks"] = int64_t{fileSweep ? 6 : 7};
    } else {
        dict["GraphColor"] = kWriteColor;
        dict["GraphLegend"] = std::string("Write");
    }
    return dict;
}

// Both graphs are re-added whole with their current data each time, so one call shows every point
// so far.
void SysTestController::redrawGraph() {
    m_dictRead["GraphData"] = m_dataRead;
    m_dictWrite["GraphData"] = m_dataWrite;
    m_graphView->resetArrays();
    m_graphView->addGraph(m_dictRead);
    m_graphView->addGraph(m_dictWrite);
    m_graphView->setNeedsDisplay();
}

void SysTestController::startSweep(bool fileSweep) {
    m_graphView->resetArrays();
    m_dictRead = sweepDictionary(true, fileSweep);
    m_dictWrite = sweepDictionary(false, fileSweep);
    m_dataRead.clear();
    m_dataWrite.clear();
    redrawGraph();
    if (m_bSimultaneousDMA) startSimultaneousDMA();
    m_currentMode = kModeRunning;
    // -1 makes the first step add no point and start the size at index 0.
    m_testCount = -1;
}

void SysTestController::startFrameSizeSweep() {
    m_sweepFramesArray = m_currentTest == kTestSweepVideoFrame ? &m_tables.videoFrameSizes : &m_tables.binaryFrameSizes;
    // Restored by finishSweep, so a sweep leaves the single-run frame size as it found it.
    m_savedFrameSize = m_diskThumpThread->frameSize();
    startSweep(false);
}

void SysTestController::startFileSizeSweep() {
    m_savedFileSize = m_diskThumpThread->fileSize();
    startSweep(true);
}

void SysTestController::addSweepPoint(double x) {
    // x is in KB for frame sweeps and MB for file sweeps; y is the speed of the run that just
    // settled.
    m_dataRead.emplace_back(appkit::Point{static_cast<float>(x), m_diskThumpThread->readSpeed()});
    m_dataWrite.emplace_back(appkit::Point{static_cast<float>(x), m_diskThumpThread->writeSpeed()});
    redrawGraph();
    m_graphView->updateTextView();
}

void SysTestController::finishSweep(bool fileSweep) {
    if (m_bSimultaneousDMA) stopSimultaneousDMA();
    m_descText->setStringValue("");
    if (fileSweep) {
        m_diskThumpThread->setFileSize(m_savedFileSize);
    } else {
        m_diskThumpThread->setFrameSize(m_savedFrameSize);
    }
    m_diskThumpThread->postTestCleanup();
    m_currentMode = kModeFinished;
    m_testCount = 0;
    m_goButton->setTitle("Start");
}

// Called on ticks when the disk engine is not running. With 3 sizes, counts -1→0, 0→1, 1→2 and 2→3
// start size 0, add point 0 and start size 1, add point 1 and start size 2, then add point 2 and
// finish. A stop skips the point for the interrupted size and finishes.
void SysTestController::doNextFrameSize() {
    if (!settled(*m_diskThumpThread)) return;
    const std::vector<uint32_t>& sizes = *m_sweepFramesArray;
    if (m_testCount >= 0 && m_currentMode == kModeRunning) {
        addSweepPoint(getFrameSize(m_testCount, sizes) / 1024.0);
    }
    m_testCount += 1;
    if (static_cast<size_t>(m_testCount) < sizes.size() && m_currentMode == kModeRunning) {
        const uint32_t size = getFrameSize(m_testCount, sizes);
        m_diskThumpThread->setFrameSize(size);
        m_descText->setStringValue(fnd::format("Frame Size: %3.1f KB", size / 1024.0));
        m_diskThumpThread->preTestInit();
        startDiskThread();
    } else {
        finishSweep(false);
    }
}

void SysTestController::doNextFileSize() {
    if (!settled(*m_diskThumpThread)) return;
    const std::vector<uint64_t>& sizes = m_tables.fileSizes;
    if (m_testCount >= 0 && m_currentMode == kModeRunning) {
        // m_testCount is only ever set to an index below the table size, so this read stays inside
        // the table.
        addSweepPoint(static_cast<double>(sizes[static_cast<size_t>(m_testCount)]) / 1048576.0);
    }
    m_testCount += 1;
    if (static_cast<size_t>(m_testCount) < sizes.size() && m_currentMode == kModeRunning) {
        const uint64_t size = sizes[static_cast<size_t>(m_testCount)];
        m_diskThumpThread->setFileSize(size);
        m_descText->setStringValue(fnd::format("File Size: %3.1f MB", size / 1048576.0));
        m_diskThumpThread->preTestInit();
        startDiskThread();
    } else {
        finishSweep(true);
    }
}

// ---- Bus tests ------------------------------------------------------------------

bool SysTestController::waitForEnd(EngineThread& engine, const char* logFormat) {
    if (engine.state() == kThumpNotRunning) {
        engine.joinThread();
        return true;
    }
    engine.setState(kThumpFinish);
    const uint32_t start = TickCount();
    while (engine.state() != kThumpNotRunning && TickCount() - start <= kEndWaitTicks) {
        if (logFormat) fnd::log(fnd::format(logFormat, engine.state()));
        sleepTenMilliseconds();
    }
    if (engine.state() != kThumpNotRunning) return false;
    engine.joinThread();
    return true;
}

void SysTestController::doNextDMATest() {
    // Finished runs leave m_testCount at 0. The first time the worker stops running it becomes 1:
    // the same thread gets direction 1 and is set running again for another kDMACount transfers.
    // On the next call it is 2 and the test ends.
    m_testCount += 1;
    if (m_testCount <= 1 && m_currentMode == kModeRunning) {
        m_pciThumpThread->updateStatus();
        m_pciThumpThread->setDirection(1);
        m_pciThumpThread->setCount(kDMACount);
        m_pciThumpThread->setState(kThumpRunning);
        return;
    }
    m_pciThumpThread->updateStatus();
    // A worker that does not end in time is only logged; the window still returns to finished.
    if (!waitForEnd(*m_pciThumpThread, nullptr)) fnd::log("DMA thread did not end in time\n");
    m_currentMode = kModeFinished;
    m_testCount = 0;
    m_goButton->setTitle("Start");
}

void SysTestController::startSimultaneousDMA() {
    if (!m_bBoardOpen) return;
    // As in settled, an idle state here is a stop that landed before the worker began, so it is
    // marked finished before the liveness check.
    if (m_pciThumpThread->state() == kThumpIdle) m_pciThumpThread->setState(kThumpFinish);
    if (m_pciThumpThread->threadAlive()) {
        fnd::log("Simultaneous DMA not started: the DMA thread is still ending\n");
        return;
    }
    m_pciThumpThread->setDirection(1);
    // Direction 1 with a count of 0 is the setting used for the DMA that runs alongside disk
    // tests.
    m_pciThumpThread->setCount(0);
    m_pciThumpThread->setState(kThumpIdle);
    m_pciThumpThread->startThread(this);
    m_pciThumpThread->setState(kThumpRunning);
}

void SysTestController::stopSimultaneousDMA() {
    if (!m_bBoardOpen) return;
    // A DMA call that never returns must not hang the window for good.
    if (!waitForEnd(*m_pciThumpThread, nullptr)) fnd::log("Simultaneous DMA did not end in time\n");
}

// ---- Transaction graph ------------------------------------------------------------

namespace {

// The transactions' rates in MB/s of 1,048,576 bytes, the MB of the result
// texts; transactions without time are left out.
appkit::PropertyArray transactionRates(const std::vector<TimeStamp>& log, uint32_t frame) {
    constexpr double kMicrosecondsPerSecond = 1000000.0;
    constexpr double kBytesPerMB = 1048576.0;
    appkit::PropertyArray points;
    points.reserve(log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        // Zero or negative durations are skipped, which also avoids dividing by zero.
        if (log[i].end <= log[i].start) continue;
        const double seconds = static_cast<double>(log[i].end - log[i].start) / kMicrosecondsPerSecond;
        const double y = static_cast<double>(frame) / seconds / kBytesPerMB;
        points.emplace_back(appkit::Point{static_cast<float>(i), static_cast<float>(y)});
    }
    return points;
}

}  // namespace

void SysTestController::makeIOGraph() {
    const uint32_t frame = m_diskThumpThread->testFrameSize();
    // The average line and the log give the phase's own speed (its bytes
    // over its time), the figure of the result texts: a mean of the points
    // would weigh a quick transaction as much as a slow one.
    const float readSpeed = m_diskThumpThread->readSpeed();
    m_dictRead.clear();
    m_dataRead = transactionRates(m_diskThumpThread->readDataArray(), frame);
    m_dictRead["GraphColor"] = kReadColor;
    m_dictRead["GraphXLabel"] = std::string("Frame");
    m_dictRead["GraphYLabel"] = std::string("MB/sec");
    m_dictRead["GraphTitle"] = std::string("I/O Transactions");
    m_dictRead["GraphLegend"] = std::string("Read");
    m_dictRead["GraphXTicks"] = int64_t{10};
    fnd::log(fnd::format("Average read rate = %3.2f\n", readSpeed));
    m_dictRead["GraphData"] = m_dataRead;
    // One horizontal line at the phase's own speed marks the average.
    m_dictRead["GraphHLines"] = appkit::PropertyArray{readSpeed};
    m_dictRead["GraphHLineColor"] = kReadAverageColor;

    m_graphView->resetArrays();
    m_graphView->addGraph(m_dictRead);
    // Read File has no write phase, so only the read graph is drawn.
    if (m_currentTest != kTestReadFile) {
        m_dictWrite.clear();
        const float writeSpeed = m_diskThumpThread->writeSpeed();
        m_dataWrite = transactionRates(m_diskThumpThread->writeDataArray(), frame);
        m_dictWrite["GraphColor"] = kWriteColor;
        m_dictWrite["GraphLegend"] = std::string("Write");
        fnd::log(fnd::format("Average write rate = %3.2f\n", writeSpeed));
        m_dictWrite["GraphData"] = m_dataWrite;
        m_dictWrite["GraphHLines"] = appkit::PropertyArray{writeSpeed};
        m_dictWrite["GraphHLineColor"] = kWriteAverageColor;
        m_graphView->addGraph(m_dictWrite);
    }
    m_graphView->setNeedsDisplay();
    m_graphView->updateTextView();
}

// ---- Shutdown ------------------------------------------------------------------

bool SysTestController::windowShouldClose(appkit::Window&) {
    if (m_graphDrawer && m_graphDrawer->state() == appkit::Drawer::Open) m_graphDrawer->close();
    return true;
}

void SysTestController::applicationWillTerminate() {
    // The timer stops first, so TimerIRQ cannot join or restart workers while shutdown waits for
    // them.
    stopTimer();
    m_mountWatcher.reset();
    if (m_diskThumpThread && !waitForEnd(*m_diskThumpThread, "Disk Thread state = %d\n")) {
        // The worker may be mid-write: its files go now, open or not.
        m_diskThumpThread->removeTestFiles();
    }
    // The result is ignored: a bus worker that does not end is left behind at termination.
    if (m_pciThumpThread) waitForEnd(*m_pciThumpThread, "DMA Thread state = %d\n");
}
