// The control panel's one controller: the delegate of the application, the
// main window and its menus, and the owner of the board connection, the
// settings model and the polled snapshot of the card. A timer calls updateUI,
// which takes a new snapshot, redraws the block diagram when it changed and
// refreshes the tab that shows; every action of the tabs ends with updateUI.
//
// One class over several files, one per area: start-up and polling
// (mycontrollerstartup.cpp, mycontrollerpoll.cpp), the window and its tabs
// (mycontrollerwindow.cpp), the menus (mycontrollermenus.cpp), the
// controller's side of the shared rules (mycontrollerrules.cpp) and the
// block diagram (mycontrollerdiagram.cpp, mycontrollerconnections.cpp,
// mycontrollerdiagramlabels.cpp, mycontrollercontextmenu.cpp). Each tab
// and window adds a file of its own and its row in tabdispatch.cpp or in
// the menu tables of mycontrollermenus.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TarnControlPanel/diagram/blockdiagramview.h"
#include "TarnControlPanel/window/boardstate.h"
#include "TarnControlPanel/windows/routingtables.h"
#include "TarnControlPanel/rules/controlpanelrules.h"
#include "TarnControlPanel/window/tablist.h"
#include "TarnControlPanel/tabs/timecodeformatter.h"
#include "appkit/application.h"
#include "appkit/attributedstring.h"
#include "appkit/box.h"
#include "appkit/button.h"
#include "appkit/colorwell.h"
#include "appkit/matrix.h"
#include "appkit/menu.h"
#include "appkit/popupbutton.h"
#include "appkit/slider.h"
#include "appkit/textfield.h"
#include "appkit/textview.h"
#include "appkit/textview.h"
#include "appkit/timer.h"
#include "appkit/window.h"
#include "classes/mavkboardscan.h"
#include "foundation/plist.h"
#include "iokit/driverpatience.h"
#include "model/cmodel.h"

class HWAnalogInputWidget;
class HWAnalogOutputWidget;
class HWConverterWidget;
class HWDigitalOutputWidget;
class HWFrameBufferWidget;
class HWGenlockWidget;
class HWInputWidget;
class HWPanModeWidget;
class HWWidget;
class LUTGraphView;

class MyDropView;
class MyImage;
class MyPanModeControl;

// The tags of the 2K Crop tab's controls: the nudges, the offset fields
// and the picture.
enum PanModeControlTag : int {
    kPanNudgeUp = 1,
    kPanNudgeRight = 2,
    kPanNudgeDown = 3,
    kPanNudgeLeft = 4,
    kPanOffsetXTag = 6,
    kPanOffsetYTag = 7,
    kPanControlTag = 8,
};

class MyController : public appkit::AppDelegate,
                     public appkit::WindowDelegate,
                     public appkit::MenuDelegate,
                     public appkit::MenuItemValidator {
public:
    // Registers the user defaults and connects to the first card.
    MyController();
    // The timer stops, then the model goes (flushing the card settings).
    ~MyController() override;
    MyController(const MyController&) = delete;
    MyController& operator=(const MyController&) = delete;

    // ---- Outlets, connected by the main nib --------------------------------
    appkit::Window* m_mainWindow = nullptr;
    bool m_bWindowZoomed = false;  // the window is in its compact form
    // The block diagram's context menus, null until the diagram makes them.
    appkit::Menu* m_frameBufferContextMenu = nullptr;
    appkit::Menu* m_digialOut1ContextMenu = nullptr;
    appkit::Menu* m_digialOut2ContextMenu = nullptr;
    appkit::Menu* m_analogOutContextMenu = nullptr;
    appkit::Menu* m_inputContextMenu = nullptr;
    appkit::Menu* m_refInContextMenu = nullptr;
    BlockDiagramView* m_blockDiagramView = nullptr;
    appkit::TextField* m_boardName = nullptr;
    appkit::TextField* m_GenlockStatusString = nullptr;
    appkit::TabView* m_tabView = nullptr;
    appkit::Matrix* m_tabSelectMatrix = nullptr;
    appkit::Button* m_tabLeftButton = nullptr;
    appkit::Button* m_tabRightButton = nullptr;

    // ---- The card ----------------------------------------------------------
    std::unique_ptr<CMAVKBoardScan> m_pBoardScan;
    std::unique_ptr<CModel> m_model;  // null when no card was found
    bool m_bBoardOpen = false;        // a card was found and opened
    // The card's scan record, or the one made up when there is no card.
    std::unique_ptr<OurBoardInfo> m_pBoardInfo;
    // The window's thread never waits long on the card: while another
    // program holds it, a card call of this thread gives up after a moment,
    // and the calls after it give up at once until the poll asks again.
    // Set once the card is opened, on the thread the controller lives on.
    std::optional<iokit::DriverPatience> m_cardPatience;
    // How long: far past the brief holds of a program playing or capturing
    // (a few milliseconds), and short enough that a click as another program
    // takes the card is answered, the window drawn again and the alert
    // shown, well within half a second; a card that did not answer is asked
    // again on every tick, more briefly still.
    static constexpr std::chrono::milliseconds kCardWait{100};
    static constexpr std::chrono::milliseconds kSilentCardWait{20};
    // When the card stopped answering; nullopt while it answers. The window
    // then keeps the last snapshot and says so.
    std::optional<std::time_t> m_cardSilentSince;
    bool m_bPolling = false;               // updateUI runs for the timer, not an action
    bool m_bToldChangeNotApplied = false;  // since the card stopped answering

    // ---- The window's state -------------------------------------------------
    int m_tabSelect = -1;  // the selected tab's tag
    int m_tabOffset = 0;   // the tab list entry the selector's first cell shows
    std::vector<TabButton> m_tabButtonArray;
    BoardState m_currentBoardState;  // the last poll's snapshot
    std::unique_ptr<appkit::Timer> m_timer;
    float m_zoomHeight = 0;  // what the compact form takes off the window's height

    // ---- Start-up (mycontrollerstartup.cpp) ---------------------------------
    // 0 card opened, -1 card found but not opened, -2 no card.
    int connectToHardware();
    // The capability record of a board from the capability table alone.
    void makeFakeBoardInfo(int32_t boardID);
    // Once the nib's outlets are connected.
    void awakeFromNib();
    void applicationDidFinishLaunching() override;
    void applicationWillBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // ---- Polling (mycontrollerpoll.cpp) --------------------------------------
    void startTimerWithPeriod(double seconds);
    void stopTimer();
    void TimerIRQ();
    void updateUI();
    // A new snapshot into *state; true when it differs from m_currentBoardState.
    bool getBoardState(BoardState* state);
    // The card did not answer this cycle: the line says since when, the log
    // once, and an action that could not reach it is told once.
    void cardStoppedAnswering();
    void cardAnswersAgain();

    // ---- Window, tabs and title (mycontrollerwindow.cpp) ----------------------
    void initTabButtonArray();
    appkit::AttributedString changeTabText(const appkit::AttributedString& text, appkit::Color color) const;
    void setWindowTitleString(int32_t boardID);
    void setBoardName();
    void changeTab(appkit::Object& sender);
    void TabLeft(appkit::Object& sender);
    void TabRight(appkit::Object& sender);
    void setTabView(int tag);
    void updateTabSelectButtons();
    void changeWindowZoom(bool compact);
    bool windowShouldZoom(appkit::Window& window, const appkit::Rect& newFrame) override;
    appkit::Size windowWillResize(appkit::Window& window, appkit::Size proposed) override;

    // ---- Menus (mycontrollermenus.cpp) -----------------------------------------
    void menuNeedsUpdate(appkit::Menu& menu) override;
    void updateTabMenu(appkit::Menu& menu);
    void clearMenu(appkit::Menu& menu);
    bool validateMenuItem(appkit::MenuItem& item) override;

    // ---- The shared rules over this board and snapshot (mycontrollerrules.cpp)
    int32_t getPanModeFormat(int32_t format, int32_t panMode) const;
    bool testSecondaryFormat(int32_t secondary, int32_t primary) const;
    bool canConvertFormat(int32_t from, int32_t to) const;
    appkit::AttributedString getInputVideoFormatString(int32_t index) const;
    appkit::AttributedString getGenlockFormatString() const;
    appkit::AttributedString getAnalogOutStatusString() const;
    bool isGenlockInputOK(int32_t format) const;
    appkit::AttributedString getGenlockStatusString(int32_t source) const;
    // The keyer's state goes through `state` when it is not null.
    std::string getDSKWarningMessage(int* state);
    void setPanMode(int32_t panMode);
    void setPanModeOffset(appkit::Point offset);

    // ---- The block diagram ----------------------------------------------------
    // Its boxes, made once for the board at start-up and owned by the
    // diagram view; inputs, outputs and converters in diagram order.
    std::vector<HWInputWidget*> m_InputWidgets;
    std::vector<HWAnalogInputWidget*> m_AnalogInputWidgets;
    std::vector<HWGenlockWidget*> m_GenlockWidgets;
    HWFrameBufferWidget* m_frameBufferWidget = nullptr;
    HWPanModeWidget* m_panModeWidget = nullptr;  // 2K boards only
    std::vector<HWDigitalOutputWidget*> m_DigitalOutputWidgets;
    std::vector<HWAnalogOutputWidget*> m_AnalogOutputWidgets;
    std::vector<HWConverterWidget*> m_InConverterWidgets;  // one per input
    std::vector<HWConverterWidget*> m_DigOutConverterWidgets;
    std::vector<HWConverterWidget*> m_AnlgOutConverterWidgets;
    bool m_bShowBoardMode = false;  // a debugging option
    int32_t m_dskState = 0;         // the keyer state and burn-in mode last
    int32_t m_tcMode = 0;           // shown on the frame buffer

    // Layout (mycontrollerdiagram.cpp).
    void InitBlockDiagramView();
    // A box of the named class, placed so that its centre offset lies at
    // `point`; null for a name that is no box class.
    HWWidget* addWidget(std::string_view className, appkit::Point point, int tag, int index);
    void updateBlockDiagram();
    // Connections (mycontrollerconnections.cpp): on every redraw of the view.
    void drawWidgetConnections(appkit::GraphicsContext& gc);
    ConversionFormatType drawInputWidget(HWWidget& widget, int index, const BoardState& state);
    void drawGenlockWidget(HWGenlockWidget& widget, const BoardState& state);
    // Output 0 and 1 the SDI outputs, 2 the analog output.
    ConversionFormatType drawOutputWidget(HWWidget& widget, int index, const BoardState& state);
    // A converter shows where it converts a signal of the secondary format.
    void drawConverter(HWConverterWidget& converter, ConversionFormatType type, bool input, bool converts);
    // The frame buffer's status captions (mycontrollerdiagramlabels.cpp).
    void drawBoardModeString();
    // True when the keyer state changed and another redraw was asked for.
    bool drawDSKModeString();
    bool drawTCBurnInModeString();
    void draw2KCropString();
    // What the keyer keys: the frame buffer, or channel 2's graphic in
    // keyer modes 3 to 5, read from the card.
    int32_t keyerForegroundFormat(int32_t keyerMode) const;

    // ---- The diagram's context menus (mycontrollercontextmenu.cpp) ------------
    // An action a menu item sends, with the name validators know it by.
    struct MenuAction {
        void (MyController::*method)(appkit::Object&);
        const char* name;
    };
    std::vector<std::unique_ptr<appkit::Menu>> m_contextMenus;  // owns the menus above
    // Builds the menus once, for the board opened at start-up.
    void initContextMenus();
    void setContextMenuTextAttributes(appkit::Menu& menu);
    void addFormatMenuItems(appkit::Menu& menu, MenuAction action);
    void addMenuItemForFormat(int32_t format, appkit::Menu& menu, MenuAction action);
    void addContextMenuItems(appkit::Menu& menu, const std::string& title, MenuAction action, int tag);
    bool validatPrimaryFormatContextMenuItem(appkit::MenuItem& item);
    bool validateSecondaryFormatContextMenuItem(appkit::MenuItem& item);
    bool validateInputContextMenuItem(appkit::MenuItem& item);
    bool validateRefInContextMenuItem(appkit::MenuItem& item);

    // ---- Inputs tab (mycontrollerinputs.cpp) -----------------------------------
    appkit::TextField* m_InSDI1Format = nullptr;
    appkit::TextField* m_InSDI2Format = nullptr;
    appkit::TextField* m_InDualLinkStatus = nullptr;
    appkit::Matrix* m_InputSelectButtons = nullptr;
    appkit::PopUpButton* m_AudioInputSelect = nullptr;
    appkit::PopUpButton* m_AudioInputMapPopup = nullptr;
    appkit::PopUpButton* m_AnlgInTypePopup = nullptr;
    appkit::Box* m_AnlgInControls = nullptr;
    appkit::Box* m_InputSelectBox = nullptr;
    void initInputsTab();
    void updateInputsTab();
    void initAudioInputPopup();
    void updateAudioInputMapPopupWithSource(uint32_t source);
    // The card's audio channel count, 0 without a card.
    uint32_t numActualAudioChannels();
    void InputVideoSelect(appkit::Object& sender);
    void InputAudioSelect(appkit::Object& sender);
    void InputAudioMapSelect(appkit::Object& sender);
    void AnalogInputFormatSelect(appkit::Object& sender);
    void setInputVideoSelect(int32_t select);
    void setInputAudioSelect(int32_t select);
    void setInputAudioMapSelect(int32_t map);
    void setInputAnalogFormatpSelect(int32_t type);
    bool validateAudioInputMapMenuItem(appkit::MenuItem& item);
    // Removes the bottom row, or a row; the top edge stays where it was.
    void deleteLastRowOfMatrix(appkit::Matrix& matrix);
    void deleteRowOfMatrix(appkit::Matrix& matrix, int row);

    // ---- Format tab (mycontrollerformat.cpp) -----------------------------------
    appkit::TextField* m_fmtQTAppStatus = nullptr;
    appkit::PopUpButton* m_primaryFormatPopup = nullptr;
    appkit::PopUpButton* m_secondaryFormatPopup = nullptr;
    appkit::Box* m_fmtSecondaryBox = nullptr;
    appkit::TextField* m_fmtSecondaryBoxLabel = nullptr;
    appkit::PopUpButton* m_fmtUpConverterPopup = nullptr;
    appkit::PopUpButton* m_fmtDownConverterPopup = nullptr;
    appkit::TextField* m_fmtPrimaryInfoLabel = nullptr;
    void initFormatsTab();
    void updateFormatsTab();
    void setupPrimaryFormatsPopup();
    void setupSecondaryFormatsPopup();
    void addPopupItemForFormat(int32_t format, appkit::PopUpButton& popup);
    bool validateSecondaryFormatPopupMenuItem(appkit::MenuItem& item);
    void PrimaryFormatSelect(appkit::Object& sender);
    void SecondaryFormatSelect(appkit::Object& sender);
    // An item of an output's context menu: its format, and that output to secondary.
    void SecondaryFormatAndModeSelect(appkit::Object& sender);
    void fmtUpConvertPopup(appkit::Object& sender);
    void fmtDownConvertPopup(appkit::Object& sender);
    void setPrimaryFormat(int32_t format);
    void resetSecondaryFormatSelectionFromPrimaryFormat(int32_t format);
    void setSecondaryFormat(int32_t format);
    void setUpConvertMode(int32_t mode);
    void setDownConvertMode(int32_t mode);

    // ---- Digital Out tab (mycontrollerdigitalout.cpp) ---------------------------
    appkit::TextField* m_DigOut1PrimaryFormat = nullptr;
    appkit::TextField* m_DigOut1SecondaryFormat = nullptr;
    appkit::TextField* m_DigOut2PrimaryFormat = nullptr;
    appkit::TextField* m_DigOut2SecondaryFormat = nullptr;
    appkit::TextField* m_DigOutDualLinkStatus = nullptr;
    appkit::TextField* m_DigOutVideoKeyStatus = nullptr;
    appkit::Matrix* m_Dig1OutFormatSelect = nullptr;
    appkit::Matrix* m_Dig2OutFormatSelect = nullptr;
    appkit::Box* m_DigOut2Box = nullptr;
    // Output 2's own select (0 or 1), kept while output 1 drives it in dual
    // link or video plus key.
    int32_t m_LastOut2VideoSelect = 0;
    void initDigitalOutTab();
    void updateDigitalOutTab();
    void Dig1OutFormatSelect(appkit::Object& sender);
    void Dig2OutFormatSelect(appkit::Object& sender);
    void setDig1OutFormatSelect(int32_t select);
    void setDig2OutFormatSelect(int32_t select);
    // Takes output 1's row of that select away, with its caption.
    void removeDig1OutRow(int32_t select);
    // The format captions of the output tabs.
    appkit::AttributedString getFormatString(int32_t format) const;
    appkit::AttributedString getPrimaryFormatString() const;
    appkit::AttributedString getPrimaryOutFormatString() const;
    appkit::AttributedString getSecondaryFormatString() const;

    // ---- Analog Out tab (mycontrolleranalogout.cpp) -----------------------------
    appkit::TextField* m_AnlgOutPrimaryFormat = nullptr;
    appkit::TextField* m_AnlgOutSecondaryFormat = nullptr;
    appkit::Matrix* m_AnlgOutFormatSelect = nullptr;
    appkit::PopUpButton* m_AnlgOutTypePopup = nullptr;
    appkit::PopUpButton* m_AnlgAudioMonitorPopup = nullptr;
    appkit::TextField* m_AnlgAudioMonitorText = nullptr;
    void initAnalogOutTab();
    void updateAnalogOutTab();
    void AnlgOutFormatSelect(appkit::Object& sender);
    void AnlgOutTypeSelect(appkit::Object& sender);
    void AnlgAudioMonitorPopup(appkit::Object& sender);
    void setAnlgOutFormatSelect(int32_t select);
    void setAnlgOutTypeSelect(int32_t type);
    void setAnlgAudioMonitorSelect(int32_t select);
    // The analog output's format: the card's while it is open, else the snapshot's.
    int32_t analogOutFormat();
    void checkAnalogOutFormatSelects();
    // Enables the type items for the analog output's format.
    void setupAnalogOutTypePopup();
    bool validateAnalogOutputMenuItem(appkit::MenuItem& item);

    // ---- Control tab (mycontrollercontrol.cpp) --------------------------------
    appkit::TextField* m_ctlQTAppStatus = nullptr;
    appkit::PopUpButton* m_DefaultOutputPopup = nullptr;
    appkit::PopUpButton* m_TestPatternPopup = nullptr;
    appkit::Matrix* m_referenceSourceSelect = nullptr;
    appkit::Stepper* m_hTimingStepper = nullptr;
    appkit::Stepper* m_vTimingStepper = nullptr;
    appkit::TextField* m_hTimingText = nullptr;
    appkit::TextField* m_vTimingText = nullptr;
    appkit::TextField* m_ctlVideoInStatus = nullptr;
    appkit::TextField* m_ctlRefInStatus = nullptr;
    std::vector<std::string> m_testPatternFiles;  // paths, the newest last
    int32_t m_maxTestPatternFiles = 5;
    bool m_bFirstTestPattern = true;  // the first switch to the test pattern re-sends it
    void initControlTab();
    void updateControlTab();
    std::string getAppString(uint32_t app, bool checkDesktop);
    void defaultOutputPopup(appkit::Object& sender);
    void setDefaultOutputMode(int32_t mode);
    void TestPatternPopup(appkit::Object& sender);
    int32_t clearTestPatternFileMenu();
    void initTestPatternPopup();
    bool validateTestPatternPopupMenuItem(appkit::MenuItem& item);
    void setTestPattern(int32_t choice);
    void loadTestPattern();
    // Asks for a picture file; the handler gets its path, or nothing when
    // the panel was cancelled.
    void getImageFileName(std::function<void(std::optional<std::string>)> handler);
    // 0, or -1 after an alert.
    int loadImageFileFromPath(const std::string& path);
    // Blue, green, red, alpha per pixel, rows top to bottom; null without a buffer.
    uint8_t* makeARGBFrameFromImage(const MyImage& image, uint8_t* buffer) const;
    void referenceSourceSelect(appkit::Object& sender);
    void setDisplayReferenceSourceSelect(int32_t source);
    void hTimingSelect(appkit::Object& sender);
    void vTimingSelect(appkit::Object& sender);
    void setHTimingSelect(int32_t offset);
    void setVTimingSelect(int32_t offset);

    // ---- Timecode tab (mycontrollertimecode.cpp) ------------------------------
    appkit::TextField* m_inRP188Text = nullptr;
    appkit::TextField* m_inRP188Label = nullptr;
    appkit::Stepper* m_inRP188Stepper = nullptr;
    appkit::TextField* m_inRP188UserBits = nullptr;
    appkit::Button* m_inRP188UBSwitch = nullptr;
    appkit::TextField* m_outRP188Text = nullptr;
    appkit::PopUpButton* m_outTimecodeTypePopup = nullptr;
    appkit::PopUpButton* m_timecodeBurnInModePopup = nullptr;
    appkit::Button* m_timecodeUseQTButton = nullptr;
    std::shared_ptr<TimecodeFormatter> m_timecodeFormatter;
    RP188_STRUCT m_prevRP188{};  // the last fresh reading shown
    bool m_bDebugTimecode = false;  // unlocks the debugging burn-in modes
    void initTimecodeTab();
    void updateTimecodeTab();
    void inRP188ChannelSelect(appkit::Object& sender);
    void outRP188TypePopup(appkit::Object& sender);
    void outRP188TextEntry(appkit::Object& sender);
    void TimecodeBurnInModePopup(appkit::Object& sender);
    void TimecodeUseQTButton(appkit::Object& sender);
    void setInputRP188ChannelSelect(int32_t source);
    void setOutputRP188Type(int32_t type);
    void setOutputRP188FrameCount(uint32_t frames);
    void setTimecodeBurnInMode(int32_t mode);
    void setUseQTTimecode(bool use);
    void updateOutputTimecodeDisplay();
    void setupTimecodeBurnInPopup();
    bool validateTimeCodeBurnPopupMenuItem(appkit::MenuItem& item);

    // ---- Setup tab (mycontrollersetup.cpp) -----------------------------------
    appkit::Button* m_AudioGainDisable = nullptr;
    appkit::Matrix* m_AnalogAudioLevelSelect = nullptr;
    appkit::Matrix* m_AnalogBlackLevelSelect = nullptr;
    void initSetupTab();
    void updateSetupTab();
    void AudioGainDisableSelect(appkit::Object& sender);
    void AudioAnalogLevel(appkit::Object& sender);
    void AnalogBlackLevelSelect(appkit::Object& sender);
    void setAudioGainDisableSelect(bool disable);
    void setAudioAnalogLevel(int32_t level);
    void setAnalogBlackLevelSelect(int32_t level);

    // ---- Codec tab (mycontrollercodec.cpp) -------------------------------------
    appkit::Matrix* m_VideoOutPauseModeMatrix = nullptr;
    appkit::PopUpButton* m_PulldownPatternPopup = nullptr;
    appkit::Stepper* m_PulldownOffsetStepper = nullptr;
    appkit::TextField* m_PulldownOffsetText = nullptr;
    appkit::PopUpButton* m_ColorSpacePopup = nullptr;
    appkit::PopUpButton* m_GammaPopup = nullptr;
    appkit::Box* m_GammaBox = nullptr;
    appkit::Button* m_FCPCompatibile = nullptr;
    appkit::Button* m_EnableCustomLUTButton = nullptr;
    void initCodecTab();
    void updateCodecTab();
    void VideoOutPauseMode(appkit::Object& sender);
    void PulldownPatternMode(appkit::Object& sender);
    void ColorSpaceMode(appkit::Object& sender);
    void GammaMode(appkit::Object& sender);
    void PulldownOffset(appkit::Object& sender);
    void FCPCompatibileSelect(appkit::Object& sender);
    void EnableCustomLUTs(appkit::Object& sender);
    void setVideoOutPauseMode(int32_t mode);
    void setPulldownPatternMode(int32_t mode);
    void setColorSpaceMode(int32_t mode);
    void setGammaMode(int32_t gamma);
    void setGammaModeUI(int32_t gamma);
    void setPulldownOffset(int32_t offset);
    void setFCPCompatibileSelect(bool on);
    void setEnableCustomLUT(bool on);

    // ---- DS Keyer tab (mycontrollerdsk.cpp) -----------------------------------
    appkit::PopUpButton* m_dskModePopup = nullptr;
    appkit::ColorWell* m_dskMatteColor = nullptr;
    appkit::Button* m_dskFGShapedButton = nullptr;
    appkit::Matrix* m_dskAudioSelect = nullptr;
    appkit::TextField* m_dskWarningText = nullptr;
    appkit::TextField* m_dskGraphicFileText = nullptr;
    appkit::PopUpButton* m_dskGraphicFilePopup = nullptr;
    appkit::TextField* m_dskOpacitySliderText = nullptr;
    appkit::Slider* m_dskOpacitySlider = nullptr;
    std::vector<std::string> m_dskGraphicFiles;  // paths, the newest last
    int32_t m_maxDSKGraphicFiles = 5;
    void initDSKTab();
    void initDSKModePopup();
    void updateDSKTab();
    void DSKModePopup(appkit::Object& sender);
    void DSKMatteColor(appkit::Object& sender);
    void DSKFGShapedButton(appkit::Object& sender);
    void DSKAudioSelectMatrix(appkit::Object& sender);
    void DSKOpacitySlider(appkit::Object& sender);
    void DSKGraphicFilePopup(appkit::Object& sender);
    void setDSKMode(int32_t mode);
    void setDSKMatteColor(uint32_t color);
    void setDSKForegroundMode(int32_t mode);
    void setDSKAudioMode(int32_t mode);
    void setDSKForegroundFade(int32_t fade);
    // Answers the graphic-file index left stored.
    int32_t clearDSKGraphicFileMenu();
    void initGraphicFilePopup();
    // Draws entry index - 1 of the list into frame 13 of channel 2.
    void loadGraphicFile(int32_t index);
    bool validateDSKModePopupMenuItem(appkit::MenuItem& item);
    bool validateGraphicFilePopupMenuItem(appkit::MenuItem& item);

    // ---- Proc Amp tab (mycontrollerprocamp.cpp) --------------------------------
    appkit::Box* m_ProcAmpBox = nullptr;
    appkit::Slider* m_ProcAmpBrightnessSlider = nullptr;
    appkit::TextField* m_ProcAmpBrightnessText = nullptr;
    appkit::Slider* m_ProcAmpContrastSlider = nullptr;
    appkit::TextField* m_ProcAmpContrastText = nullptr;
    appkit::Slider* m_ProcAmpSaturationSlider = nullptr;
    appkit::TextField* m_ProcAmpSaturationText = nullptr;
    appkit::Slider* m_ProcAmpHueSlider = nullptr;
    appkit::TextField* m_ProcAmpHueText = nullptr;
    appkit::TextField* m_ProcAmpWarningText = nullptr;
    int32_t m_CurrentSliderSetup = 0;  // SLIDER_TYPE, 0 before any analog signal was seen
    // The proc amp offers the control in the current set.
    bool m_ProcAmpBrightnessSliderEnable = false;
    bool m_ProcAmpContrastSliderEnable = false;
    bool m_ProcAmpSaturationSliderEnable = false;
    bool m_ProcAmpHueSliderEnable = false;
    bool m_bTotalUnity = true;  // what the analog input's box was last told
    void initProcAmpTab();
    void updateProcAmpTab();
    // The set the analog input's signal calls for: SD, HD, or 0 without one.
    int32_t currentInputSliderType() const;
    void setupSDSliders();
    void setupHDSliders();
    void ProcAmpUnityButton(appkit::Object& sender);
    void ProcAmpBrightnessSlider(appkit::Object& sender);
    void ProcAmpContrastSlider(appkit::Object& sender);
    void ProcAmpSaturationSlider(appkit::Object& sender);
    void ProcAmpHueSlider(appkit::Object& sender);
    void setProcAmpBrightness(double value, int32_t type);
    void setProcAmpContrast(double value, int32_t type);
    void setProcAmpSaturation(double value, int32_t type);
    void setProcAmpHue(double value, int32_t type);

    // ---- 2K Crop tab (mycontrollerpanmode.cpp) ---------------------------------
    appkit::PopUpButton* m_PanModePopup = nullptr;
    appkit::TextField* m_PanModeOffsetXText = nullptr;
    appkit::TextField* m_PanModeOffsetYText = nullptr;
    appkit::TextField* m_PanModeWarningText = nullptr;
    appkit::Button* m_PanModeArrowUp = nullptr;
    appkit::Button* m_PanModeArrowDown = nullptr;
    appkit::Button* m_PanModeArrowLeft = nullptr;
    appkit::Button* m_PanModeArrowRight = nullptr;
    appkit::Button* m_PanModeArrowCenter = nullptr;
    MyPanModeControl* m_PanModeControl = nullptr;
    void initPanModeTab();
    void updatePanModeTab();
    void PanModeSet(appkit::Object& sender);
    void PanModeNudge(appkit::Object& sender);
    void PanModeCenter(appkit::Object& sender);
    void PanMode(appkit::Object& sender);

    // ---- Info tab (mycontrollerinfo.cpp) ---------------------------------------
    // Each infoPrint method answers its lines and sets *warning (cleared by
    // the caller) when they report a problem. Paths are the old platform's.
    appkit::TextView* m_infoTextView = nullptr;
    std::mutex m_infoTabLock;  // the rebuild waits for it; the poll's refresh only tries
    bool m_bInfoTabInit = false;  // a complete report is in the view
    size_t m_bitfileInfoPoint = 0;  // where the bitfile line starts, in UTF-16 units; 0: none
    std::optional<std::string> m_bitfileInfoString;  // the bitfile line as last written
    void initInfoTab();
    void updateInfoTab();
    void createInfoText();
    std::string infoPrintHardwareInfo(bool* warning);
    std::string infoPrintBitfileInfo(bool* warning);
    std::string infoPrintPCIFlashInfo(bool* warning);
    std::string infoPrintBundleInfo(const std::string& path, bool* warning);
    std::string infoPrintFileInfo(const std::string& path, bool* warning);
    std::string infoPrintFilesMatching(const std::string& prefix, const std::string& folder, bool* warning);
    std::string infoPrintComponentConflicts(bool* warning);
    bool appendConflictingComponentType(OSType type, OSType subType, std::span<const OSType> okMfgrs,
                                        std::string& text);

    // ---- Window menu (mycontrollerwindowmenu.cpp) -----------------------------
    // Rebuilds its optional items each time it opens.
    void updateWindowMenu(appkit::Menu& menu);

    // ---- Routing window (mycontrollerrouting.cpp) ------------------------------
    appkit::Window* m_RoutingWindow = nullptr;
    appkit::TextView* m_RoutingTextField = nullptr;  // the output traces
    appkit::TextView* m_RoutingCompsText = nullptr;  // the module list
    CrosspointRegisters m_XptSelect{};  // registers 136 to 140 as last read
    uint32_t m_recurseLevel = 0;        // depth of the trace
    void OpenRoutingWindow(appkit::Object& sender);
    // Re-reads the crosspoint registers; rebuilds both texts when one changed.
    void updateRoutingWindow();
    void displayRoutingStatusForModule(int32_t module, appkit::AttributedString& text);
    // Appends the module's trace, upstream first; answers its source or -1.
    int32_t recursiveInputForSelect(int32_t module, appkit::AttributedString& text);

    // ---- Debug settings sheet (mycontrollerdebug.cpp) ---------------------------
    appkit::Window* m_DebugSettingsWindow = nullptr;
    bool m_bDebugWindowOpen = false;
    appkit::Stepper* m_DebugAppLevelStepper = nullptr;
    appkit::TextField* m_DebugAppLevelText = nullptr;
    appkit::TextField* m_AppLevelText = nullptr;
    appkit::Stepper* m_DebugKernelLevelStepper = nullptr;
    appkit::TextField* m_DebugKernelLevelText = nullptr;
    appkit::TextField* m_KernelLevelText = nullptr;
    appkit::Stepper* m_PingAppLevelStepper = nullptr;
    appkit::TextField* m_PingAppLevelText = nullptr;
    appkit::Stepper* m_PingKernelLevelStepper = nullptr;
    appkit::TextField* m_PingKernelLevelText = nullptr;
    appkit::TextField* m_IncludeTextField = nullptr;
    appkit::TextField* m_ExcludeTextField = nullptr;
    appkit::Button* m_DebugShowModeButton = nullptr;
    appkit::Button* m_EnableDebugTimecodeButton = nullptr;
    void OpenDebugWindow(appkit::Object& sender);
    void DebugOKButton(appkit::Object& sender);
    void updateAllDebugControls();
    void updateDebugControls();
    void debugAppLevelClicker(appkit::Object& sender);
    void debugKernelLevelClicker(appkit::Object& sender);
    void pingAppLevelClicker(appkit::Object& sender);
    void pingKernelLevelClicker(appkit::Object& sender);
    void includeAction(appkit::Object& sender);
    void excludeAction(appkit::Object& sender);
    void debugShowModeCheckbox(appkit::Object& sender);
    void enableDebugTimecodeSettings(appkit::Object& sender);

    // ---- Custom LUT window (mycontrollerlut.cpp) --------------------------------
    appkit::Window* m_lutGraphWindow = nullptr;
    LUTGraphView* m_lutGraphView = nullptr;
    appkit::PopUpButton* m_lutSelect = nullptr;  // item tags: the user LUT types 0 to 4
    appkit::Button* m_lutResetButton = nullptr;
    appkit::Button* m_EnableCustomLUTButton2 = nullptr;
    appkit::Slider* m_rGainSlider = nullptr;
    appkit::Slider* m_gGainSlider = nullptr;
    appkit::Slider* m_bGainSlider = nullptr;
    appkit::TextField* m_rGainTextEdit = nullptr;
    appkit::TextField* m_gGainTextEdit = nullptr;
    appkit::TextField* m_bGainTextEdit = nullptr;
    appkit::Slider* m_rOffsetSlider = nullptr;
    appkit::Slider* m_gOffsetSlider = nullptr;
    appkit::Slider* m_bOffsetSlider = nullptr;
    appkit::TextField* m_rOffsetTextEdit = nullptr;
    appkit::TextField* m_gOffsetTextEdit = nullptr;
    appkit::TextField* m_bOffsetTextEdit = nullptr;
    int32_t m_lastGammaMode = 0;  // seen at the last refresh
    int32_t m_lastLUTType = 0;
    uint32_t m_lastLUTBank = 0;
    // Made at the window's first opening and kept: reads the card's tables
    // and takes the uploads.
    std::unique_ptr<CMAVKColorCorrection> m_pMAVKColorCorrector;
    void OpenLUTGraphWindow(appkit::Object& sender);
    // Refreshes the controls, uploads and redraws when the LUT type, the
    // gamma mode or the output bank changed, or when forced.
    void updateLUTWindow(bool force);
    void updateLUTGraphView();
    void drawLUTGraph();
    void LUTSelectPopup(appkit::Object& sender);
    // Any of the twelve gain and offset controls, by tag.
    void LUTSlider(appkit::Object& sender);
    void LUTResetButton(appkit::Object& sender);
    void updateLUTGainTextColor(appkit::TextField& field);
    void updateLUTOffsetTextColor(appkit::TextField& field);
    void setUserLUTType(int32_t type);
    void setRGain(float gain);
    void setGGain(float gain);
    void setBGain(float gain);
    void setROffset(int32_t offset);
    void setGOffset(int32_t offset);
    void setBOffset(int32_t offset);

    // ---- Bitstream drop (mycontrollerdrop.cpp) ----------------------------------
    MyDropView* m_DropView = nullptr;  // over the frame buffer's body
    bool m_bPCIFlash = false;  // the file under confirmation is a PCI-FPGA image
    void initDropView();
    // Checks the file and asks for confirmation, or says why it cannot be used.
    void openDraggedFile(const std::string& path);
    // The confirmation's end: "OK" programs the image.
    void bitfileAlertDidEnd(int returnCode, const std::vector<uint8_t>& image, const std::string& name);

    // ---- Presets (mycontrollerpresets.cpp) ----------------------------------------
    appkit::Window* m_SavePresetWindow = nullptr;  // the sheet that asks for the name
    appkit::TextField* m_presetSaveFileName = nullptr;
    std::string m_UserPresetsPath;     // host paths; empty when the root refuses them
    std::string m_FactoryPresetsPath;  // installed with the software, only read
    void initPresetStuff();
    void updatePresetsMenu(appkit::Menu& menu);
    // One item per preset of the folder, in name order; answers how many.
    int addFilesFromDirectory(const std::string& folder, appkit::Menu& menu, int tag);
    void loadPresetFile(appkit::Object& sender);
    // Applies the preset file; false, after an alert, when it cannot be read.
    bool applicationOpenFile(const std::string& path) override;
    void saveCurrentSettingsToPresetFile(appkit::Object& sender);
    void presetSheetSaveButton(appkit::Object& sender);
    void presetSheetCancelButton(appkit::Object& sender);
    plist::Dict getCurrentSettings();
    // Null applies nothing, yet refreshes the Custom LUT window.
    void setHardwareWithPresets(const plist::Dict* presets);
    // The preset's formats, skipped when the board cannot run them.
    void applyPresetFormat(int32_t format, bool secondary);
    // The preset's pan offsets, kept inside the card's frame.
    void applyPresetPanOffset(int32_t offset, bool vertical);

private:
    bool openPresetFile(const std::string& path);
    // The checks of a dropped file up to the confirmation it asks for; false
    // after logging why the file is no bitfile for this card.
    bool readDroppedBitfile(const std::string& path);
    bool infoCardOpen() const;
    // Appends at the end of the report, coloured over exactly the piece.
    void appendInfoText(const std::string& text, const appkit::Color& color);
    // "\n<folder>:\n" in the heading colour.
    void appendInfoHeading(const std::string& folder);
    void appendFilesMatching(const std::string& prefix, const std::string& folder);
    bool redrawOnChange(int32_t& shown, int32_t now);
    void storePanModeOffset(appkit::Point offset, int32_t panMode);
    void dropGraphicFileEntries(size_t dropped);
    void setupSliders(bool hd);
    void setLUTControlsEnabled(bool enabled);
    // The tab list entry of a tag, or the list's length.
    int tabIndexOf(int tag) const;
};
