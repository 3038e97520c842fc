// Sliders and steppers: a number between a minimum and a maximum. A slider
// taller than wide stands upright.
#pragma once

#include "appkit/control.h"

namespace appkit {

// The number and its range. The value is held to the range; NaN counts as
// the minimum.
class RangeControl : public Control {
public:
    void setMinValue(double value);
    void setMaxValue(double value);
    double minValue() const { return min_; }
    double maxValue() const { return max_; }

    PropertyValue objectValue() const override { return value_; }
    void setObjectValue(const PropertyValue& value) override;

protected:
    RangeControl(const Rect& frame, std::unique_ptr<ViewPeer> peer, double maxValue);
    // Sets the value without telling the widget.
    void storeValue(double value);
    double value() const { return value_; }

private:
    double min_ = 0;
    double max_;
    double value_ = 0;
};

class Slider : public RangeControl {
public:
    // The range 0 to 1, value 0; the action follows the knob while it moves.
    explicit Slider(const Rect& frame);

    // Continuous sliders send their action while the knob moves, the others
    // when it is let go.
    void setContinuous(bool continuous) { continuous_ = continuous; }
    bool isContinuous() const { return continuous_; }

    // The user moved the knob to `value`; `final` when it was let go.
    void userMoved(double value, bool final);

private:
    bool continuous_ = true;
};

class Stepper : public RangeControl {
public:
    // The platform's defaults: 0 to 59 by 1, wrapping round at either end.
    explicit Stepper(const Rect& frame);

    void setIncrement(double increment) { increment_ = increment; }
    double increment() const { return increment_; }
    void setValueWraps(bool wraps) { wraps_ = wraps; }
    bool valueWraps() const { return wraps_; }

    // A click on the up or down arrow: one increment, wrapping or stopping
    // at the ends, then the action.
    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

private:
    void step(int direction);

    double increment_ = 1;
    bool wraps_ = true;
};

std::unique_ptr<ViewPeer> makeSliderPeer(Slider& slider);
std::unique_ptr<ViewPeer> makeStepperPeer(Stepper& stepper);

}  // namespace appkit
