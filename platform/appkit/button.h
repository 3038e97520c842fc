// Buttons: push buttons, on/off push buttons, check boxes and radio
// buttons, with a plain or attributed title, an on/off state, and the
// transparent kind that draws nothing but still takes clicks.
#pragma once

#include <string>

#include "appkit/buttoncontent.h"
#include "appkit/control.h"

namespace appkit {

// How a button shows its on state (the platform's cell masks).
enum CellStateMask : unsigned {
    NoCellMask = 0,
    ContentsCellMask = 1,
    PushInCellMask = 2,
    ChangeGrayCellMask = 4,
    ChangeBackgroundCellMask = 8,
};

class Button : public Control, public ButtonContent {
public:
    enum class Kind {
        Push,      // momentary: the state changes only when the program sets it
        Toggle,    // an on/off push button: each click flips the state
        CheckBox,  // each click flips the state
        Radio,     // a click turns it on
    };

    explicit Button(const Rect& frame, Kind kind = Kind::Push);

    Kind kind() const { return kind_; }

    // A transparent button draws nothing and still takes clicks.
    void setTransparent(bool transparent);
    bool isTransparent() const { return transparent_; }

    // With ChangeGrayCellMask (or ChangeBackgroundCellMask, PushInCellMask)
    // a push button shows its on state pressed in; toggles always do.
    void setShowsStateBy(unsigned mask);
    unsigned showsStateBy() const { return showsStateBy_; }
    bool showsOnState() const;

    // What a click does: the state changes as the kind says, then the
    // action is sent. Nothing happens while the button is disabled.
    void performClick();

    // A key that clicks the button wherever the focus is in its window,
    // typed without Command: "\r" for a sheet's default button, "\033"
    // (Escape) for its Cancel button.
    // The button of Return is drawn as its window's default.
    void setKeyEquivalent(std::string key);
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    bool isDefaultButton() const { return keyEquivalent_ == "\r"; }
    bool performKeyEquivalent(char16_t key, unsigned modifierFlags) override;

    // The value is the state.
    PropertyValue objectValue() const override { return state(); }
    void setObjectValue(const PropertyValue& value) override { setState(appkit::intValue(value)); }

protected:
    void contentChanged() override { stateChanged(); }

private:
    Kind kind_;
    bool transparent_ = false;
    unsigned showsStateBy_ = NoCellMask;
    std::string keyEquivalent_;
};

// The backend's widget of a button.
std::unique_ptr<ViewPeer> makeButtonPeer(Button& button);

}  // namespace appkit
