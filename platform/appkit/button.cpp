/*
 * Every setter stores its value and then calls stateChanged, so the backend widget redraws from
 * the new values. A click goes through performClick, which applies the kind's rule for the state
 * and then sends the action. performKeyEquivalent sends a matching key typed without command
 * modifiers into the same path.
 */
#include "appkit/button.h"

#include "appkit/event.h"

namespace appkit {

Button::Button(const Rect& frame, Kind kind) : Control(frame, makeButtonPeer(*this)), kind_(kind) {
    stateChanged();
}

void Button::setTransparent(bool transparent) {
    transparent_ = transparent;
    stateChanged();
}

void Button::setKeyEquivalent(std::string key) {
    keyEquivalent_ = std::move(key);
    stateChanged();
}

void Button::setShowsStateBy(unsigned mask) {
    showsStateBy_ = mask;
    stateChanged();
}

bool Button::showsOnState() const {
    if (state() != OnState) return false;
    if (kind_ != Kind::Push) return true;
    // Any of the three masks is enough. For example, ContentsCellMask alone (1) gives 1 & 14 = 0,
    // so such a push button does not look pressed in.
    return (showsStateBy_ & (PushInCellMask | ChangeGrayCellMask | ChangeBackgroundCellMask)) != 0;
}

void Button::performClick() {
    if (!isEnabled()) return;
    switch (kind_) {
    case Kind::Push:
        break;
    case Kind::Toggle:
    case Kind::CheckBox:
        // Any state other than 0 reads as on, so the first click on an off check box turns it on.
        setState(state() == OnState ? OffState : OnState);
        break;
    case Kind::Radio:
        setState(OnState);
        break;
    }
    sendAction();
}

bool Button::performKeyEquivalent(char16_t key, unsigned modifierFlags) {
    constexpr unsigned kCommandKeys = CommandKeyMask | ControlKeyMask | AlternateKeyMask;
    // A key equivalent of more than one character never matches, and Shift alone does not stop a
    // match.
    if (keyEquivalent_.size() != 1 || char16_t(keyEquivalent_[0]) != key || (modifierFlags & kCommandKeys) ||
        !isEnabled())
        return false;
    performClick();
    return true;
}

}  // namespace appkit
