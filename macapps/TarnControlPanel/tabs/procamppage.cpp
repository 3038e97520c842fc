// The Proc Amp tab's page.
#include "TarnControlPanel/tabs/pagelayout.h"

namespace {

// Ties a label to the controller fields that will hold its slider and text, given as pointers to
// members, and to the slider's action.
struct ProcAmpRow {
    const char* label;
    appkit::Slider* MyController::*slider;
    appkit::TextField* MyController::*text;
    page::Action action;
};

// The table's order is the top-to-bottom order of the rows.
constexpr ProcAmpRow kProcAmpRows[] = {
    {"Brightness:", &MyController::m_ProcAmpBrightnessSlider, &MyController::m_ProcAmpBrightnessText,
     &MyController::ProcAmpBrightnessSlider},
    {"Contrast:", &MyController::m_ProcAmpContrastSlider, &MyController::m_ProcAmpContrastText,
     &MyController::ProcAmpContrastSlider},
    {"Saturation:", &MyController::m_ProcAmpSaturationSlider, &MyController::m_ProcAmpSaturationText,
     &MyController::ProcAmpSaturationSlider},
    {"Hue:", &MyController::m_ProcAmpHueSlider, &MyController::m_ProcAmpHueText, &MyController::ProcAmpHueSlider},
};

}  // namespace

void layoutProcAmpPage(MyController& c, appkit::View& view) {
    c.m_ProcAmpBox = &page::addBox(view, {20, 70, 560, 230}, "SD Analog Input");
    appkit::View& box = *c.m_ProcAmpBox;
    // The four rows sit 45 apart, at 160, 115, 70 and 25, inside the box.
    float y = 160;
    for (const ProcAmpRow& row : kProcAmpRows) {
        page::addLabel(box, {15, y, 90, 20}, row.label);
        // The slider starts 1 below the label so the two line up.
        auto& slider = box.addSubview(std::make_unique<appkit::Slider>(appkit::Rect{110, y - 1, 330, 22}));
        slider.setAction([&c, action = row.action](appkit::Object& sender) { (c.*action)(sender); });
        // Writing through the pointer to member stores this row's slider in its own controller
        // field.
        c.*row.slider = &slider;
        c.*row.text = &page::addStatus(box, {455, y, 80, 20});
        y -= 45;
    }
    // The Unity button and the warning text go on the page, below the box, not inside it.
    auto& unity = view.addSubview(std::make_unique<appkit::Button>(appkit::Rect{480, 25, 100, 28}));
    unity.setTitle("Unity");
    unity.setAction([&c](appkit::Object& sender) { c.ProcAmpUnityButton(sender); });
    c.m_ProcAmpWarningText = &page::addStatus(view, {20, 30, 440, 20});
    c.m_ProcAmpWarningText->setTextColor(appkit::Color::calibrated(0.6f, 0, 0, 1));
}
