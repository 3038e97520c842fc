/*
 * Each setter stores its field and then calls changed, which recomputes visibility and hands the
 * whole state to the peer; the constructor calls it once so the peer starts in step.
 */
#include "appkit/progressindicator.h"

#include <algorithm>

namespace appkit {

ProgressIndicator::ProgressIndicator(const Rect& frame) : View(frame, makeProgressIndicatorPeer(*this)) { changed(); }

void ProgressIndicator::changed() {
    // Hidden only when the bar is neither displayed while stopped nor animating.
    setHidden(!displayedWhenStopped_ && !animating_);
    peer().syncFromView();
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed) {
    displayedWhenStopped_ = displayed;
    changed();
}

void ProgressIndicator::setMinValue(double value) {
    // The test fails only for NaN, so a NaN bound becomes 0; setting the value again holds it to
    // the new range.
    min_ = value == value ? value : 0;
    setDoubleValue(value_);
}

void ProgressIndicator::setMaxValue(double value) {
    max_ = value == value ? value : 0;
    setDoubleValue(value_);
}

void ProgressIndicator::setDoubleValue(double value) {
    // The upper bound is the larger of min and max, so with min 10 and max 5 every value reads 10.
    value_ = value == value ? std::max(min_, std::min(value, std::max(min_, max_))) : min_;
    changed();
}

void ProgressIndicator::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    changed();
}

void ProgressIndicator::startAnimation() {
    animating_ = true;
    changed();
}

void ProgressIndicator::stopAnimation() {
    animating_ = false;
    changed();
}

}  // namespace appkit
