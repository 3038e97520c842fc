// The title and the on/off state that a button and a matrix's button cell
// both carry.
#pragma once

#include <string>

#include "appkit/attributedstring.h"
#include "appkit/cellstate.h"

namespace appkit {

// The title attributes of buttons and cells: the system font of 13, black.
TextAttributes buttonTitleAttributes();

class ButtonContent {
public:
    virtual ~ButtonContent() = default;

    void setTitle(const std::string& title);
    std::string title() const { return attributedTitle_.string(); }
    void setAttributedTitle(const AttributedString& title);
    const AttributedString& attributedTitle() const { return attributedTitle_; }
    // Any state other than 0 is on.
    void setState(int state);
    int state() const { return state_; }

protected:
    // The title or the state changed.
    virtual void contentChanged() = 0;
    // Sets the state without telling.
    void storeState(int state) { state_ = state != 0 ? OnState : OffState; }

private:
    AttributedString attributedTitle_;
    int state_ = OffState;
};

}  // namespace appkit
