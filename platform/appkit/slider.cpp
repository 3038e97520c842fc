/*
 * Range controls store a value that stays within their bounds. Every stored value passes through
 * storeValue, which replaces NaN and clamps into [min, max]; when max is below min, min is both
 * bounds. Setting either bound clamps the current value again and updates the display. The slider
 * reports user moves through sendAction, and the stepper steps by its increment, stopping at the
 * ends or wrapping around.
 */
#include "appkit/slider.h"

#include <algorithm>

namespace appkit {

RangeControl::RangeControl(const Rect& frame, std::unique_ptr<ViewPeer> peer, double maxValue)
    : Control(frame, std::move(peer)), max_(maxValue) {}

void RangeControl::storeValue(double value) {
    // value == value is false only for NaN, which becomes min. With min 0 and max 1, 1.5 stores 1;
    // with min 5 and max 2, any value stores 5.
    value_ = value == value ? std::max(min_, std::min(value, std::max(min_, max_))) : min_;
}

void RangeControl::setMinValue(double value) {
    min_ = value == value ? value : 0;
    // The current value is clamped again against the new bound.
    storeValue(value_);
    stateChanged();
}

void RangeControl::setMaxValue(double value) {
    max_ = value == value ? value : 0;
    storeValue(value_);
    stateChanged();
}

void RangeControl::setObjectValue(const PropertyValue& value) {
    storeValue(appkit::doubleValue(value));
    stateChanged();
}

Slider::Slider(const Rect& frame) : RangeControl(frame, makeSliderPeer(*this), 1) { stateChanged(); }

void Slider::userMoved(double value, bool final) {
    if (!isEnabled()) return;
    const double before = this->value();
    storeValue(value);
    // The comparison uses values already clamped. A continuous slider acts when the value changed
    // or on the final move; a non-continuous one acts only on the final move.
    if (continuous_ ? this->value() != before || final : final) sendAction();
}

Stepper::Stepper(const Rect& frame) : RangeControl(frame, makeStepperPeer(*this), 59) { stateChanged(); }

void Stepper::step(int direction) {
    if (!isEnabled()) return;
    const double high = std::max(minValue(), maxValue());
    // With min 0, max 59, increment 1 and value 59, a step up gives 60. That becomes 0 when the
    // stepper wraps, and stays 59 otherwise.
    double next = value() + direction * increment_;
    if (next > high) next = wraps_ ? minValue() : high;
    if (next < minValue()) next = wraps_ ? high : minValue();
    storeValue(next);
    stateChanged();
    sendAction();
}

}  // namespace appkit
