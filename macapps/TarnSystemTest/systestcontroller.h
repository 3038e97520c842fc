// The system test's controller: the card connection and window title, the
// test setup controls and preferences, the start/stop button, the quarter-
// second timer that watches the running test, the sweeps, the DMA sequence,
// the result graphs and shutdown. All of it runs on the main thread; the
// engines run the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarnSystemTest/descriptiontext.h"
#include "TarnSystemTest/diskthumpgraph.h"
#include "TarnSystemTest/diskthumpthread.h"
#include "TarnSystemTest/pcithumpthread.h"
#include "TarnSystemTest/systesttables.h"
#include "TarnSystemTest/volume.h"
#include "appkit/application.h"
#include "appkit/box.h"
#include "appkit/button.h"
#include "appkit/drawer.h"
#include "appkit/matrix.h"
#include "appkit/menu.h"
#include "appkit/popupbutton.h"
#include "appkit/progressindicator.h"
#include "appkit/textfield.h"
#include "appkit/textview.h"
#include "appkit/timer.h"
#include "appkit/window.h"
#include "classes/mavkboardscan.h"
#include "files/mountwatcher.h"
#include "iokit/driverpatience.h"

class CModel;

enum SysTestMode : int32_t { kModeNothing = 0, kModeRunning = 1, kModeStopping = 2, kModeFinished = 3 };

class SysTestController : public appkit::AppDelegate,
                          public appkit::WindowDelegate,
                          public appkit::MenuItemValidator {
public:
    explicit SysTestController(SysTestTables tables = SysTestTables::standard());
    ~SysTestController() override;
    SysTestController(const SysTestController&) = delete;
    SysTestController& operator=(const SysTestController&) = delete;

    // ---- Outlets ----------------------------------------------------------
    appkit::Window* m_mainWindow = nullptr;
    appkit::PopUpButton* m_testPopup = nullptr;
    appkit::PopUpButton* m_frameSizePopup = nullptr;
    appkit::PopUpButton* m_volumePopup = nullptr;
    appkit::TextField* m_volumePopupLabel = nullptr;
    appkit::PopUpButton* m_fileSizePopup = nullptr;
    appkit::Button* m_setupCacheSwitch = nullptr;
    appkit::Button* m_simultaneousDMAButton = nullptr;
    appkit::Button* m_goButton = nullptr;
    DescriptionText* m_descText = nullptr;
    DiskThumpThread* m_diskThumpThread = nullptr;
    PCIThumpThread* m_pciThumpThread = nullptr;
    appkit::Drawer* m_graphDrawer = nullptr;
    appkit::TabView* m_drawerTabView = nullptr;
    DiskThumpGraph* m_graphView = nullptr;
    appkit::TextView* m_drawerTextView = nullptr;
    appkit::Button* m_drawerGraphButton = nullptr;
    appkit::Button* m_drawerTextButton = nullptr;
    appkit::Window* m_prefsWindow = nullptr;
    appkit::Matrix* m_speedLabelMatrix = nullptr;
    appkit::PopUpButton* m_frameRatePopup = nullptr;
    appkit::PopUpButton* m_apiPopup = nullptr;
    appkit::Button* m_frameRoundButton = nullptr;
    appkit::Button* m_networkVolEnableButton = nullptr;
    appkit::TextView* m_helpTextView = nullptr;
    appkit::TextView* m_dataRateTextView = nullptr;

    // ---- Start-up and shutdown -------------------------------------------
    void awakeFromNib();
    void applicationDidFinishLaunching() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
    void applicationWillTerminate() override;
    bool windowShouldClose(appkit::Window& window) override;
    int16_t connectToHardware();
    void setWindowTitleString(int64_t boardID);

    // ---- Running tests -----------------------------------------------------
    void startTimerWithPeriod(double seconds);
    void stopTimer();
    void TimerIRQ();
    void doStartButton();
    bool volumeSizeOK();
    // Start is enabled while the current engine can run its test; a disk
    // test that cannot says why on the description line, which shows the
    // test's description again once it can.
    void updateStartButton();
    void setSingleFileDescription();
    bool IsDiskTest() const { return m_currentTest != kTestTarnDMA; }
    uint32_t getFrameSize(int index, const std::vector<uint32_t>& table) const;
    void startFrameSizeSweep();
    void doNextFrameSize();
    void startFileSizeSweep();
    void doNextFileSize();
    void doNextDMATest();
    void startSimultaneousDMA();
    void stopSimultaneousDMA();
    void makeIOGraph();

    // ---- Test setup and preferences --------------------------------------
    void doTestPopup();
    void doVolumePopup();
    void doFileSizePopup();
    void doFrameSizePopup();
    void doCacheSwitch();
    void doSimultaneousDMA();
    void doDrawerButton(appkit::Button& button);
    void doSpeedLabel();
    void doFrameRatePopup();
    void doAPISwitch();
    void doFrameRoundSwitch();
    void doNetworkVolumes();
    void selectTest(int32_t test);
    void initTestOptions();
    void initFileSizePopup();
    void initVolumesArray();
    void buildVolumePopup();
    void selectDefaultVolume();
    // Runs the file chooser; a chosen file joins the recent files and is used.
    void doOpenTestFile();
    std::shared_ptr<Volume> getVolumeFromPopup(appkit::PopUpButton& popup);
    std::optional<std::string> getFilePathFromPopup(appkit::PopUpButton& popup);
    void volumesChanged();
    void updateTabButtonStatus();
    void updatePreferencesWindow();
    bool validateMenuItem(appkit::MenuItem& item) override;

    // ---- State, for the window and tests -----------------------------------
    int32_t currentTest() const { return m_currentTest; }
    int32_t currentMode() const { return m_currentMode; }
    int32_t testCount() const { return m_testCount; }
    bool boardOpen() const { return m_bBoardOpen; }
    bool simultaneousDMA() const { return m_bSimultaneousDMA; }
    const std::vector<std::shared_ptr<Volume>>& volumes() const { return m_volumeArray; }
    const std::vector<std::string>& recentFiles() const { return m_fileArray; }
    const SysTestTables& tables() const { return m_tables; }
    CModel* model() const { return m_model.get(); }

private:
    // The engine the current test runs on.
    bool currentEngineRunning() const;
    // An engine thread still ending a test that was stopped: Start waits for it.
    bool refuseWhileEnding(EngineThread& engine);
    // After a test's end, its thread is awaited to its last state; false
    // while it still works (the next tick looks again).
    static bool settled(EngineThread& engine);
    // Waits up to 60 ticks for a finishing engine to reach state 3.
    static bool waitForEnd(EngineThread& engine, const char* logFormat);
    void finishSweep(bool fileSweep);
    void startSweep(bool fileSweep);
    void addSweepPoint(double x);
    void redrawGraph();
    void startDiskThread();
    void useTestFile(const std::string& path);
    appkit::GraphDictionary sweepDictionary(bool read, bool fileSweep) const;

    SysTestTables m_tables;
    appkit::GraphDictionary m_dictRead;
    appkit::GraphDictionary m_dictWrite;
    appkit::PropertyArray m_dataRead;
    appkit::PropertyArray m_dataWrite;
    std::unique_ptr<appkit::Timer> m_timer;
    const std::vector<uint32_t>* m_sweepFramesArray = nullptr;
    std::vector<std::shared_ptr<Volume>> m_volumeArray;
    std::vector<std::string> m_fileArray;
    int32_t m_currentTest = -1;
    int32_t m_currentMode = kModeNothing;
    int32_t m_testCount = 0;
    int32_t m_lastVolumeIndexUsed = 0;
    int32_t m_lastFileIndexUsed = 0;
    int32_t m_tabSelect = 0;
    int32_t m_frameRateIndex = 5;
    int32_t m_frameRoundMode = 1;
    std::unique_ptr<CMAVKBoardScan> m_pBoardScan;
    std::unique_ptr<CModel> m_model;
    bool m_bBoardOpen = false;
    CMAVKVidProc* m_pCard = nullptr;
    // The window's thread never waits long on a card another program holds:
    // a card call of this thread gives up after a moment, and the calls after
    // one that found the card silent give up at once until the next tick.
    // Set once the card is opened, on the thread the controller lives on.
    std::optional<iokit::DriverPatience> m_cardPatience;
    static constexpr std::chrono::milliseconds kCardWait{100};
    std::unique_ptr<OurBoardInfo> m_pBoardInfo;
    bool m_bSimultaneousDMA = false;
    uint32_t m_savedFrameSize = 0;
    uint64_t m_savedFileSize = 0;
    bool m_bEnableNetworkVols = false;
    std::unique_ptr<files::MountWatcher> m_mountWatcher;
    // Mount news posted from the watcher's thread finds the controller gone through this.
    std::shared_ptr<SysTestController*> m_self;
};
