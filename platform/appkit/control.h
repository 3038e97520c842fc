// The base of every control: a tag, an action, enabling, a value readable
// as int, float, double or string, and the highlight of a pressed button or
// an open pop-up menu. A control built with a frame alone is drawn by the
// program (drawRect and the mouse events), as the custom controls are.
#pragma once

#include <string>

#include "appkit/object.h"
#include "appkit/propertyvalue.h"
#include "appkit/view.h"

namespace appkit {

class Control : public View {
public:
    explicit Control(const Rect& frame);

    int tag() const override { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    void setAction(Action action) { action_ = std::move(action); }
    const Action& action() const { return action_; }
    // Sends the action with this control as the sender; false without one.
    bool sendAction();

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // True while the button is pressed or the pop-up menu is open.
    bool isHighlighted() const { return highlighted_; }
    void highlight(bool highlighted);

    // The control's value as the platform keeps it (a button's state, a
    // slider's number, a field's text or formatted object, a pop-up's index).
    virtual PropertyValue objectValue() const { return value_; }
    virtual void setObjectValue(const PropertyValue& value);

    int intValue() const { return appkit::intValue(objectValue()); }
    float floatValue() const { return appkit::floatValue(objectValue()); }
    double doubleValue() const { return appkit::doubleValue(objectValue()); }
    std::string stringValue() const { return appkit::stringValue(objectValue()); }
    void setIntValue(int value) { setObjectValue(value); }
    void setFloatValue(float value) { setObjectValue(value); }
    void setDoubleValue(double value) { setObjectValue(value); }
    void setStringValue(const std::string& value) { setObjectValue(value); }

protected:
    // For controls whose backend widget is of another kind.
    Control(const Rect& frame, std::unique_ptr<ViewPeer> peer);
    // Tells the widget that the control's state changed.
    void stateChanged() { peer().syncFromView(); }

private:
    int tag_ = 0;
    Action action_;
    bool enabled_ = true;
    bool highlighted_ = false;
    PropertyValue value_;
};

}  // namespace appkit
