/*
 * Builds the calculator's two windows and its menu bar in code. It creates each control, stores it
 * in the controller's outlet fields and binds each control's action to the matching controller
 * method. The returned MainNib owns the windows and the menu, and each view owns its controls. The
 * controller's outlets and the action lambdas hold plain pointers and references into them, so the
 * MainNib must outlive any use of the controller. awakeFromNib runs only after every outlet is
 * set, and then the main window is shown.
 */
#include "TarnDataRateCalculator/mainnib.h"

#include "TarnDataRateCalculator/dataratetables.h"
#include "TarnDataRateCalculator/zebclickurlview.h"
#include "appkit/application.h"
#include "appkit/applicationmenu.h"
#include "appkit/button.h"

namespace dataratecalculator {

namespace {

using appkit::Rect;

// Layout in points. The rows' y values are given in loadMainNib and fall from the top row
// downwards.
constexpr float kWidth = 580;
constexpr float kHeight = 470;
constexpr float kLabelX = 20;
constexpr float kLabelWidth = 140;
constexpr float kControlX = 170;
constexpr float kControlWidth = 190;
constexpr float kRowHeight = 26;

// Returns the new field so that addFigure can hand its value field on as an outlet.
appkit::TextField& addLabel(appkit::View& view, const Rect& frame, const std::string& text) {
    return view.addSubview(appkit::TextField::label(frame, text));
}

// A labelled pop-up on the row at y; its action goes to the controller.
appkit::PopUpButton& addPopup(appkit::View& view, float y, const std::string& label,
                              void (DataRateController::*action)(appkit::PopUpButton&), DataRateController& c) {
    // The label is 20 high and raised 3 on a 26-high row, so it sits centred beside the pop-up.
    addLabel(view, {kLabelX, y + 3, kLabelWidth, 20}, label);
    auto& popup = view.addSubview(std::make_unique<appkit::PopUpButton>(Rect{kControlX, y, kControlWidth, kRowHeight}));
    // The lambda ignores the sender Object and passes the typed pop-up to the member function. The
    // reference stays valid while the view owns the pop-up.
    popup.setAction([&c, &popup, action](appkit::Object&) { (c.*action)(popup); });
    return popup;
}

// A labelled figure on the row at y.
appkit::TextField& addFigure(appkit::View& view, float y, const std::string& label) {
    addLabel(view, {kLabelX, y, kLabelWidth, 20}, label);
    // The empty value field spans two control widths, 380 points, so that long rate strings fit.
    return addLabel(view, {kControlX, y, 2 * kControlWidth, 20}, "");
}

}  // namespace

MainNib loadMainNib(DataRateController& controller) {
    DataRateController& c = controller;
    MainNib nib;
    nib.mainWindow = std::make_unique<appkit::Window>(Rect{160, 160, kWidth, kHeight});
    nib.mainWindow->setTitle("Tarn Data Rate Calculator");
    nib.frameSizeWindow = std::make_unique<appkit::Window>(Rect{700, 160, 440, 420});
    nib.frameSizeWindow->setTitle("Frame Sizes");
    // The outlets must be set before awakeFromNib, which reads them.
    c.m_mainWindow = nib.mainWindow.get();
    c.m_frameSizeWindow = nib.frameSizeWindow.get();
    c.m_frameSizeTextView = &nib.frameSizeWindow->contentView().addSubview(
        std::make_unique<appkit::TextView>(Rect{0, 0, 440, 420}));
    // The text view fills the reference window's content and resizes with it.
    c.m_frameSizeTextView->setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    // The tables' columns are tab-separated.
    c.m_frameSizeTextView->setDefaultTabStops({150, 250});

    appkit::View& view = nib.mainWindow->contentView();
    // Rows step 32 points apart. The 44-point gaps before the audio rows and before Duration set
    // the groups apart.
    c.m_videoPresetsPopup = &addPopup(view, 424, "Video Preset:", &DataRateController::doVideoPresetsPopup, c);
    c.m_frameSizePopup = &addPopup(view, 392, "Frame Size:", &DataRateController::doFrameSizePopup, c);
    c.m_frameRatePopup = &addPopup(view, 360, "Frame Rate:", &DataRateController::doFrameRatePopup, c);
    c.m_compressionPopup = &addPopup(view, 328, "Compression:", &DataRateController::doCompressionPopup, c);
    c.m_sampleRatePopup = &addPopup(view, 284, "Audio Sample Rate:", &DataRateController::doSampleRatePopup, c);
    c.m_audioBitsPopup = &addPopup(view, 252, "Audio Sample Bits:", &DataRateController::doAudioBitsPopup, c);
    c.m_numChannelsPopup = &addPopup(view, 220, "Audio Channels:", &DataRateController::doNumChannelsPopup, c);
    c.m_durationPopup = &addPopup(view, 176, "Duration:", &DataRateController::doDurationPopup, c);

    // The label is 3 points above the field's origin, the same offset as on the pop-up rows.
    addLabel(view, {kLabelX, 147, kLabelWidth, 20}, "Multiplier:");
    auto& multiplier = view.addSubview(std::make_unique<appkit::TextField>(Rect{kControlX, 144, 80, 24}));
    multiplier.setAction([&c, &multiplier](appkit::Object&) { c.doMultiplier(multiplier); });
    c.m_multiplierTextField = &multiplier;

    addLabel(view, {390, 427, 120, 20}, "Units:");
    // Three rows of 26 with two 6-point gaps fill exactly the matrix's 90-point height.
    auto& units = view.addSubview(std::make_unique<appkit::Matrix>(Rect{390, 328, 170, 90}, appkit::Button::Kind::Radio,
                                                                   3, 1, appkit::Size{170, 26}, appkit::Size{0, 6}));
    const char* unitTitles[] = {"Bytes (1K = 1024)", "Bytes (1K = 1000)", "Bits"};
    // Each tag doubles as its row and as its index into unitTitles, so the enum's values 0, 1 and
    // 2 must stay the matrix's row numbers. The controller reads the selected cell's tag as the
    // units.
    for (int tag : {kUnitsBinaryBytes, kUnitsDecimalBytes, kUnitsBits}) {
        appkit::ButtonCell* cell = units.cellAtRowColumn(tag, 0);
        cell->setTitle(unitTitles[tag]);
        cell->setTag(tag);
    }
    units.setAction([&c, &units](appkit::Object&) { c.doUnitsSwitch(units); });
    c.m_unitsRadioMatrix = &units;

    c.m_dataRateText = &addFigure(view, 104, "Video Data Rate:");
    c.m_audioRateText = &addFigure(view, 80, "Audio Data Rate:");
    c.m_totalBytesText = &addFigure(view, 56, "Total:");

    auto& frameSizes = view.addSubview(std::make_unique<appkit::Button>(Rect{kLabelX, 14, 140, 28}));
    frameSizes.setTitle("Frame Sizes...");
    // The window lives on the heap behind a unique_ptr, so this reference survives the MainNib
    // being moved out on return.
    appkit::Window& frameSizeWindow = *nib.frameSizeWindow;
    frameSizes.setAction([&frameSizeWindow](appkit::Object&) { frameSizeWindow.makeKeyAndOrderFront(); });

    // The click view covers the same rectangle as the text label and is added after it, so the
    // visible text acts as the link.
    const Rect link{kWidth - 200, 18, 180, 20};
    addLabel(view, link, "www.zeb.example");
    view.addSubview(std::make_unique<ZebClickURLView>(link, kMakerHomePage));

    nib.mainMenu = std::make_unique<appkit::Menu>("Main");
    appkit::addApplicationMenu(*nib.mainMenu, "Tarn Data Rate Calculator", *nib.mainWindow,
                               "Works out the disk space and the data rate a video format and codec take.");
    // With the main window closed, the Frame Sizes window's bar brings it back.
    appkit::Menu& windowMenu = appkit::addBarMenu(*nib.mainMenu, "Window");
    appkit::addWindowItem(windowMenu, "Data Rate Calculator", *nib.mainWindow);
    appkit::addWindowItem(windowMenu, "Frame Sizes", frameSizeWindow);
    // Only a raw pointer is passed here; the MainNib keeps ownership of the menu.
    appkit::Application::setMainMenu(nib.mainMenu.get());
    // Both windows carry the bar, as the platform's one bar serves them all.
    nib.mainWindow->setShowsMainMenu(true);
    nib.frameSizeWindow->setShowsMainMenu(true);
    // Called last among the connections because it reads every outlet; any earlier call would find
    // null outlets.
    c.awakeFromNib();
    nib.mainWindow->makeKeyAndOrderFront();
    // Moving the unique_ptrs leaves the heap objects in place, so the controller's pointers stay
    // valid.
    return nib;
}

}  // namespace dataratecalculator
