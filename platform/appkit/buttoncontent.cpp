/*
 * Titles and states are stored here, and then contentChanged lets the subclass refresh its widget.
 * A plain title becomes an attributed one in the button title font.
 */
#include "appkit/buttoncontent.h"

namespace appkit {

TextAttributes buttonTitleAttributes() { return TextAttributes::systemFont(13); }

void ButtonContent::setTitle(const std::string& title) {
    setAttributedTitle(AttributedString(title, buttonTitleAttributes()));
}

void ButtonContent::setAttributedTitle(const AttributedString& title) {
    attributedTitle_ = title;
    contentChanged();
}

void ButtonContent::setState(int state) {
    // storeState turns any nonzero value into OnState before the subclass is told.
    storeState(state);
    contentChanged();
}

}  // namespace appkit
