// The Custom LUT window: the graph of the tables the card outputs, the LUT
// type, and a gain and an offset for each colour as a slider with a field.
#include "TarnControlPanel/windows/lutgraphview.h"
#include "TarnControlPanel/tabs/pagelayout.h"

namespace {

// Gains 0 to 4, offsets -512 to 512; a field may hold a value beyond, at
// which its slider shows its end.
constexpr double kMaxGain = 4;
constexpr double kMaxOffset = 512;

// One colour's row of the window: its label and the controller fields that the loop below fills,
// held as pointers to members so the same code serves red, green and blue.
struct LUTRow {
    const char* label;
    appkit::Slider* MyController::*gainSlider;
    appkit::TextField* MyController::*gainText;
    appkit::Slider* MyController::*offsetSlider;
    appkit::TextField* MyController::*offsetText;
};

// The order sets the tags: red's gain and offset sliders get 1 and 2, green's 3 and 4, blue's 5
// and 6, and each field takes its slider's tag plus 6, so red's offset field is 8.
constexpr LUTRow kLUTRows[] = {
    {"Red:", &MyController::m_rGainSlider, &MyController::m_rGainTextEdit, &MyController::m_rOffsetSlider,
     &MyController::m_rOffsetTextEdit},
    {"Green:", &MyController::m_gGainSlider, &MyController::m_gGainTextEdit, &MyController::m_gOffsetSlider,
     &MyController::m_gOffsetTextEdit},
    {"Blue:", &MyController::m_bGainSlider, &MyController::m_bGainTextEdit, &MyController::m_bOffsetSlider,
     &MyController::m_bOffsetTextEdit},
};

// Every slider and field of the window calls LUTSlider, which tells them apart by tag; the lambda
// holds the controller by reference, so the controller must outlive these controls.
appkit::Action lutAction(MyController& c) {
    return [&c](appkit::Object& sender) { c.LUTSlider(sender); };
}

appkit::Slider& addSlider(appkit::View& view, const appkit::Rect& frame, double low, double high, int tag,
                          MyController& c) {
    // The view takes ownership; the caller keeps the returned reference as a raw pointer in the
    // controller.
    auto& slider = view.addSubview(std::make_unique<appkit::Slider>(frame));
    slider.setMinValue(low);
    slider.setMaxValue(high);
    slider.setTag(tag);
    slider.setAction(lutAction(c));
    return slider;
}

appkit::TextField& addField(appkit::View& view, const appkit::Rect& frame, int tag, MyController& c) {
    auto& field = view.addSubview(std::make_unique<appkit::TextField>(frame));
    field.setTag(tag);
    field.setAction(lutAction(c));
    return field;
}

}  // namespace

// The window owns every control it builds, while the controller keeps raw pointers to them and to
// the window itself, so the caller must keep the returned window alive as long as the controller
// uses those pointers.
std::unique_ptr<appkit::Window> loadLUTWindow(MyController& c) {
    auto window = std::make_unique<appkit::Window>(appkit::Rect{160, 100, 560, 560});
    window->setTitle("Custom LUTs");
    appkit::View& view = window->contentView();
    c.m_lutGraphView = &view.addSubview(std::make_unique<LUTGraphView>(appkit::Rect{20, 230, 520, 310}));

    page::addLabel(view, {20, 190, 70, 20}, "LUT Type:");
    // The item tags are the LUT type numbers: LUTSelectPopup reads the selected tag, and only
    // types 0 and 1 enable the gain and offset controls.
    c.m_lutSelect = &page::addPopup(view, {90, 185, 260, 26}, c, &MyController::LUTSelectPopup,
                                    {{0, "Linear with Gain and Offset"},
                                     {1, "Film Log to Linear"},
                                     {2, "Identity"},
                                     {3, "SMPTE Range to Full Range"},
                                     {4, "Full Range to SMPTE Range"}});
    // Only a mirror: the Codec tab turns the custom LUT on and off.
    c.m_EnableCustomLUTButton2 = &view.addSubview(
        std::make_unique<appkit::Button>(appkit::Rect{370, 187, 170, 22}, appkit::Button::Kind::CheckBox));
    c.m_EnableCustomLUTButton2->setTitle("Custom LUT in Use");
    // Disabled so it cannot be clicked here; updateLUTWindow sets its state from the board's gamma
    // mode.
    c.m_EnableCustomLUTButton2->setEnabled(false);

    page::addLabel(view, {80, 155, 150, 20}, "Gain");
    page::addLabel(view, {310, 155, 150, 20}, "Offset");
    // Rows step down 35 from 125: red at 125, green at 90, blue at 55.
    float y = 125;
    int tag = 1;
    for (const LUTRow& row : kLUTRows) {
        page::addLabel(view, {20, y, 60, 20}, row.label);
        c.*row.gainSlider = &addSlider(view, {80, y, 150, 22}, 0, kMaxGain, tag, c);
        c.*row.gainText = &addField(view, {235, y, 60, 22}, tag + 6, c);
        c.*row.offsetSlider = &addSlider(view, {310, y, 150, 22}, -kMaxOffset, kMaxOffset, tag + 1, c);
        c.*row.offsetText = &addField(view, {465, y, 60, 22}, tag + 7, c);
        tag += 2;
        y -= 35;
    }

    auto& reset = view.addSubview(std::make_unique<appkit::Button>(appkit::Rect{440, 15, 100, 28}));
    reset.setTitle("Reset");
    reset.setAction([&c](appkit::Object& sender) { c.LUTResetButton(sender); });
    c.m_lutResetButton = &reset;
    c.m_lutGraphWindow = window.get();
    return window;
}
