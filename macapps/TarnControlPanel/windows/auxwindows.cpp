// The routing window and the debug settings sheet, hidden until the Window
// menu opens them.
#include "TarnControlPanel/window/mainnib.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "appkit/textview.h"

namespace {

// The text view added is owned by the parent view; the caller gets a reference to it.
appkit::TextView& addText(appkit::View& view, const appkit::Rect& frame) {
    auto& text = view.addSubview(std::make_unique<appkit::TextView>(frame));
    text.setEditable(false);
    return text;
}

// The member pointers let one loop build any of the four level rows and store each control in its
// own controller field.
struct LevelRow {
    const char* label;
    appkit::Stepper* MyController::*stepper;
    appkit::TextField* MyController::*text;
    appkit::TextField* MyController::*name;  // null: no level names
    page::Action action;
    // The upper bound of the row's stepper, whose lower bound is always 0.
    double most;
};

// The two debug levels run 0 to 7 and show a level name; the two ping levels run 0 to 255 and show
// none.
constexpr LevelRow kLevelRows[] = {
    {"Application Debug Level:", &MyController::m_DebugAppLevelStepper, &MyController::m_DebugAppLevelText,
     &MyController::m_AppLevelText, &MyController::debugAppLevelClicker, 7},
    {"Driver Debug Level:", &MyController::m_DebugKernelLevelStepper, &MyController::m_DebugKernelLevelText,
     &MyController::m_KernelLevelText, &MyController::debugKernelLevelClicker, 7},
    {"Application Ping Level:", &MyController::m_PingAppLevelStepper, &MyController::m_PingAppLevelText, nullptr,
     &MyController::pingAppLevelClicker, 255},
    {"Driver Ping Level:", &MyController::m_PingKernelLevelStepper, &MyController::m_PingKernelLevelText, nullptr,
     &MyController::pingKernelLevelClicker, 255},
};

// Adds a label and a text field, the field 2 points lower and 22 high. Its action captures the
// controller by reference, so the controller must outlive the sheet.
appkit::TextField& addFilter(appkit::View& view, float y, const char* label, MyController& c, page::Action action) {
    page::addLabel(view, {20, y, 120, 20}, label);
    auto& field = view.addSubview(std::make_unique<appkit::TextField>(appkit::Rect{140, y - 2, 320, 22}));
    field.setAction([&c, action](appkit::Object& sender) { (c.*action)(sender); });
    return field;
}

}  // namespace

// The controller keeps raw pointers to the window and its two text views, but the returned pointer
// owns the window, so they stay valid only while the caller keeps it.
std::unique_ptr<appkit::Window> loadRoutingWindow(MyController& c) {
    auto window = std::make_unique<appkit::Window>(appkit::Rect{180, 80, 600, 520});
    window->setTitle("Routing");
    appkit::View& view = window->contentView();
    page::addLabel(view, {20, 490, 300, 20}, "Outputs:");
    c.m_RoutingTextField = &addText(view, {20, 270, 560, 215});
    page::addLabel(view, {20, 240, 300, 20}, "Modules:");
    c.m_RoutingCompsText = &addText(view, {20, 15, 560, 220});
    c.m_RoutingWindow = window.get();
    return window;
}

std::unique_ptr<appkit::Window> loadDebugSheet(MyController& c) {
    auto sheet = std::make_unique<appkit::Window>(appkit::Rect{200, 200, 480, 330});
    sheet->setTitle("Debug Settings");
    appkit::View& view = sheet->contentView();
    // The four level rows sit 32 apart, at 290, 258, 226 and 194, above the filters at 150 and
    // 118.
    float y = 290;
    for (const LevelRow& row : kLevelRows) {
        page::addLabel(view, {20, y, 190, 20}, row.label);
        // The value field sits at x 210 with the stepper straight after it, at x 250.
        c.*row.text = &page::addStatus(view, {210, y, 40, 20});
        c.*row.stepper = &page::addStepper(view, {250, y - 4, 19, 27}, 0, row.most, c, row.action);
        if (row.name) c.*row.name = &page::addStatus(view, {280, y, 120, 20});
        y -= 32;
    }
    c.m_IncludeTextField = &addFilter(view, 150, "Include Filter:", c, &MyController::includeAction);
    c.m_ExcludeTextField = &addFilter(view, 118, "Exclude Filter:", c, &MyController::excludeAction);
    c.m_DebugShowModeButton = &page::addCheckBox(view, {20, 80, 300, 22}, "Show Board Mode in Diagram", c,
                                                 &MyController::debugShowModeCheckbox);
    c.m_EnableDebugTimecodeButton = &page::addCheckBox(view, {20, 52, 300, 22}, "Debug Timecode Burn-In", c,
                                                       &MyController::enableDebugTimecodeSettings);
    auto& ok = view.addSubview(std::make_unique<appkit::Button>(appkit::Rect{370, 12, 90, 28}));
    ok.setTitle("OK");
    // The Return key presses OK.
    ok.setKeyEquivalent("\r");
    ok.setAction([&c](appkit::Object& sender) { c.DebugOKButton(sender); });
    // Like the routing window, this pointer is valid only while the caller keeps the returned
    // sheet.
    c.m_DebugSettingsWindow = sheet.get();
    return sheet;
}
