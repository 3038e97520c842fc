/*
 * Builds controls into a page view and wires each control's action to a controller member function
 * through send, which captures the controller by reference. Each add function returns a reference
 * to the control the view now holds, so callers can keep a pointer to it in the controller. The
 * reading functions go the other way. They use the sender's dynamic type to find the chosen tag or
 * value.
 */
#include "TarnControlPanel/tabs/pagelayout.h"

namespace page {

namespace {

constexpr float kRadioHeight = 20;

// The lambda keeps only a reference to the controller, so the controller must outlive every
// control built here.
appkit::Action send(MyController& c, Action action) {
    return [&c, action](appkit::Object& sender) { (c.*action)(sender); };
}

}  // namespace

appkit::TextField& addLabel(appkit::View& view, const appkit::Rect& frame, const std::string& text) {
    return view.addSubview(appkit::TextField::label(frame, text));
}

appkit::TextField& addStatus(appkit::View& view, const appkit::Rect& frame) { return addLabel(view, frame, ""); }

appkit::PopUpButton& addPopup(appkit::View& view, const appkit::Rect& frame, MyController& c, Action action,
                              std::initializer_list<TaggedTitle> items) {
    auto& popup = view.addSubview(std::make_unique<appkit::PopUpButton>(frame));
    popup.setAction(send(c, action));
    // Items are added in the order listed, each with its tag and the controller as target.
    for (const auto& [tag, title] : items) addItem(popup, title, tag, c);
    return popup;
}

void addItem(appkit::PopUpButton& popup, const std::string& title, int tag, MyController& c) {
    popup.addItemWithTitle(title);
    // lastItem is the item just added, so the tag and target land on it.
    popup.lastItem()->setTag(tag);
    popup.lastItem()->setTarget(&c);
}

appkit::Matrix& addRadios(appkit::View& view, appkit::Point topLeft, float width, MyController& c, Action action,
                          std::initializer_list<TaggedTitle> cells) {
    // y grows upwards, so the matrix hangs below topLeft. Two cells make it 40 high, and its frame
    // spans topLeft.y - 40 to topLeft.y.
    const float height = kRadioHeight * float(cells.size());
    auto& matrix = view.addSubview(std::make_unique<appkit::Matrix>(
        appkit::Rect{topLeft.x, topLeft.y - height, width, height}, appkit::Button::Kind::Radio, int(cells.size()), 1,
        appkit::Size{width, kRadioHeight}));
    int row = 0;
    for (const auto& [tag, title] : cells) {
        // Cells take titles and tags in the order listed.
        appkit::ButtonCell* cell = matrix.cellAtRowColumn(row++, 0);
        cell->setTitle(title);
        cell->setTag(tag);
    }
    matrix.setAction(send(c, action));
    return matrix;
}

appkit::Button& addCheckBox(appkit::View& view, const appkit::Rect& frame, const std::string& title,
                            MyController& c, Action action) {
    auto& box = view.addSubview(std::make_unique<appkit::Button>(frame, appkit::Button::Kind::CheckBox));
    box.setTitle(title);
    box.setAction(send(c, action));
    return box;
}

appkit::Stepper& addStepper(appkit::View& view, const appkit::Rect& frame, double minValue, double maxValue,
                            MyController& c, Action action) {
    auto& stepper = view.addSubview(std::make_unique<appkit::Stepper>(frame));
    stepper.setMinValue(minValue);
    stepper.setMaxValue(maxValue);
    stepper.setValueWraps(false);
    stepper.setAction(send(c, action));
    return stepper;
}

appkit::Box& addBox(appkit::View& view, const appkit::Rect& frame, const std::string& title) {
    auto& box = view.addSubview(std::make_unique<appkit::Box>(frame));
    box.setTitle(title);
    return box;
}

int selectedTag(const appkit::Object& sender) {
    if (const auto* matrix = dynamic_cast<const appkit::Matrix*>(&sender)) {
        // With nothing selected the result is -1, which no listed tag here uses.
        return matrix->selectedCell() ? matrix->selectedCell()->tag() : -1;
    }
    if (const auto* popup = dynamic_cast<const appkit::PopUpButton*>(&sender)) {
        return popup->selectedItem() ? popup->selectedItem()->tag() : -1;
    }
    // Any other sender, such as a button or a menu item, gives its own tag.
    return sender.tag();
}

int intValueOf(const appkit::Object& sender) {
    const auto* control = dynamic_cast<const appkit::Control*>(&sender);
    // A sender that is no control gives 0 rather than failing.
    return control ? control->intValue() : 0;
}

double doubleValueOf(const appkit::Object& sender) {
    const auto* control = dynamic_cast<const appkit::Control*>(&sender);
    return control ? control->doubleValue() : 0;
}

}  // namespace page
