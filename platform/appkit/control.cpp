/*
 * Controls send their action through a copy, pass enabling to the peer, and refresh the widget on
 * state changes.
 */
#include "appkit/control.h"

namespace appkit {

Control::Control(const Rect& frame) : View(frame) {}

Control::Control(const Rect& frame, std::unique_ptr<ViewPeer> peer) : View(frame, std::move(peer)) {}

bool Control::sendAction() {
    if (!action_) return false;
    // The action may replace the control's action while it runs.
    const Action action = action_;
    action(*this);
    return true;
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    peer().setEnabled(enabled);
    stateChanged();
}

void Control::highlight(bool highlighted) {
    // Setting the highlight it already has does not refresh the widget.
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateChanged();
}

void Control::setObjectValue(const PropertyValue& value) {
    value_ = value;
    // The base class only redraws; subclasses with their own value override this.
    setNeedsDisplay();
}

}  // namespace appkit
