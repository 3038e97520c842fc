// Start-up: the user defaults, the first card (or the record made up when
// there is none), the window's first state and the timer's periods.
#include <algorithm>

#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/window/tabdispatch.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"

namespace {

// The period of the poll while the application is in front, and behind.
constexpr double kActivePollSeconds = 0.5;
constexpr double kInactivePollSeconds = 1.0;

// The card types every control panel looks for: TSD, THD and TARN.
constexpr uint16_t kControlPanelBoardTypes = 14;

// The stored integer, brought into [low, high] before it is narrowed: the
// defaults file is outside input and its integers are 64-bit.
int StoredInt(const char* key, int64_t low, int64_t high) {
    return int(std::clamp(fnd::UserDefaults::standard().integerForKey(key), low, high));
}

}  // namespace

MyController::MyController() : m_pBoardInfo(std::make_unique<OurBoardInfo>()) {
    fnd::UserDefaults::standard().registerDefaults({
        {"TabSelect", plist::Value(int64_t(-1))},
        {"Tab Offset", plist::Value(int64_t(0))},
        {"WindowZoom", plist::Value(false)},
        {"TestPatternFiles", plist::Value(plist::Array{})},
        {"DSKGraphicFiles", plist::Value(plist::Array{})},
    });
    connectToHardware();
    if (m_bBoardOpen) m_cardPatience.emplace(kCardWait);
}

MyController::~MyController() {
    stopTimer();
    m_model.reset();
}

int MyController::connectToHardware() {
    m_pBoardScan = std::make_unique<CMAVKBoardScan>(true, kControlPanelBoardTypes);
    *m_pBoardInfo = OurBoardInfo{};
    if (m_pBoardScan->GetBoardInfo(0, *m_pBoardInfo, false)) {
        m_model = std::make_unique<CModel>(static_cast<uint16_t>(m_pBoardInfo->boardNumber & 0xFFFF),
                                           static_cast<MAVKBoardType>(m_pBoardInfo->boardType));
        m_bBoardOpen = m_model->BoardOpened();
        if (!m_bBoardOpen) fnd::log("connectToHardware(): Couldn't open the hardware board?!\n");
        getBoardState(&m_currentBoardState);
        return m_bBoardOpen ? 0 : -1;
    }
    // No card is an ordinary start: the window says so, the log need not.
    m_pBoardInfo->boardType = 0;
    m_pBoardInfo->boardID = BOARD_ID_NOT_FOUND;
    m_pBoardInfo->boardNumber = 0;
    makeFakeBoardInfo(int32_t(BOARD_ID_NOT_FOUND));
    return -2;
}

// The scan's own fill, less what the made-up record leaves zero: the
// down-converter delay, the breakout-box and proc-amp flags and the ping LED.
void MyController::makeFakeBoardInfo(int32_t boardID) {
    OurBoardInfo& info = *m_pBoardInfo;
    info.boardID = uint32_t(boardID);
    m_pBoardScan->FillVideoAttributes(info);
    info.downConverterDelay = 0;
    info.hasBreakoutBox = false;
    info.hasProcAmp = false;
    info.pingLEDMask = 0;
}

void MyController::awakeFromNib() {
    m_mainWindow->setShowsResizeIndicator(false);
    setWindowTitleString(int32_t(m_pBoardInfo->boardID));
    initTabButtonArray();
    m_tabLeftButton->setShowsStateBy(appkit::ChangeGrayCellMask);
    m_tabRightButton->setShowsStateBy(appkit::ChangeGrayCellMask);

    const int count = int(m_tabButtonArray.size());
    m_tabOffset = count > kTabSelectorCells ? StoredInt("Tab Offset", 0, count - kTabSelectorCells) : 0;
    setTabView(StoredInt("TabSelect", INT32_MIN, INT32_MAX));

    m_zoomHeight = m_tabView->bounds().size.height - 9;
    m_bWindowZoomed = fnd::UserDefaults::standard().boolForKey("WindowZoom");
    if (m_bWindowZoomed) {
        // The top edge stays, as in every later switch: with the bottom kept
        // instead, going back to full size would push the window's lower
        // part off the screen.
        appkit::Rect frame = m_mainWindow->frame();
        frame.origin.y += m_zoomHeight;
        frame.size.height -= m_zoomHeight;
        m_mainWindow->setFrame(frame, true);
        updateTabSelectButtons();
    }

    InitBlockDiagramView();
    initDropView();
    initPresetStuff();
    getBoardState(&m_currentBoardState);
    for (const TabHandlers& tab : TabHandlerTable()) (this->*tab.init)();

    if (m_bBoardOpen) startTimerWithPeriod(kActivePollSeconds);
}

void MyController::applicationDidFinishLaunching() { m_mainWindow->contentView().setNeedsDisplay(); }

void MyController::applicationWillBecomeActive() { startTimerWithPeriod(kActivePollSeconds); }

void MyController::applicationWillResignActive() { startTimerWithPeriod(kInactivePollSeconds); }

void MyController::applicationWillTerminate() {
    stopTimer();
    fnd::UserDefaults::standard().synchronize();
}
