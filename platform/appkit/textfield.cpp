/*
 * Keeps three pieces of state: the value object, the text shown and an optional attributed text.
 * Values come from the program through setObjectValue and from the user through userEndedEditing.
 * Both paths read strings through the formatter when one is set, store the value and then show the
 * formatter's text of it, or the plain text. While the user types, userEdited lets the formatter
 * accept, replace or refuse each edit. The appearance setters store their field and call
 * stateChanged so the widget is redrawn.
 */
#include "appkit/textfield.h"

namespace appkit {

// The widget takes focus only while editable_, which starts true; label() and setEditable change
// it later.
TextField::TextField(const Rect& frame) : Control(frame, makeTextFieldPeer(*this)) {
    peer().setAcceptsFocus(editable_);
    stateChanged();
}

std::unique_ptr<TextField> TextField::label(const Rect& frame, const std::string& text) {
    auto label = std::make_unique<TextField>(frame);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue(text);
    return label;
}

void TextField::setEditable(bool editable) {
    editable_ = editable;
    peer().setAcceptsFocus(editable);
    stateChanged();
}

void TextField::setBezeled(bool bezeled) {
    bezeled_ = bezeled;
    stateChanged();
}

void TextField::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    stateChanged();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    stateChanged();
}

void TextField::setFontSize(float size) {
    fontSize_ = size;
    stateChanged();
}

void TextField::show(std::string text) {
    text_ = std::move(text);
    // Showing plain text drops any attributed value, so attributedStringValue falls back to the
    // field's own colour and font size.
    attributed_.reset();
    stateChanged();
}

void TextField::setAttributedStringValue(const AttributedString& text) {
    // The value becomes the plain string as it is, without passing through any formatter.
    value_ = text.string();
    text_ = text.string();
    attributed_ = text;
    stateChanged();
}

AttributedString TextField::attributedStringValue() const {
    if (attributed_) return *attributed_;
    return AttributedString(text_, TextAttributes::systemFont(fontSize_, textColor_));
}

void TextField::setFormatter(std::shared_ptr<Formatter> formatter) {
    formatter_ = std::move(formatter);
    // Setting the current value again rewrites the shown text with the new formatter; with a null
    // formatter the value's plain string is shown.
    setObjectValue(value_);
}

void TextField::selectText() { peer().takeFocus(); }

void TextField::setObjectValue(const PropertyValue& value) {
    if (formatter_) {
        PropertyValue object = value;
        // Only strings are read; a string the formatter cannot read is kept as the value and
        // handed to stringForObjectValue unchanged.
        if (const auto* text = std::get_if<std::string>(&value)) {
            PropertyValue read;
            if (formatter_->getObjectValue(read, *text, nullptr)) object = read;
        }
        value_ = object;
        show(formatter_->stringForObjectValue(object));
        return;
    }
    value_ = value;
    show(appkit::stringValue(value));
}

TextField::Edit TextField::userEdited(const Edit& before, const Edit& after) {
    if (!formatter_) return after;
    Edit proposed = after;
    // The formatter may rewrite proposed while refusing it. If it changed the text, its
    // replacement is shown; if it refused and left the text alone, the field goes back to before.
    // Example: after "ab" refused with proposed rewritten to "a" gives "a".
    if (formatter_->isPartialStringValid(proposed.text, proposed.selection, before.text, before.selection, nullptr))
        return after;
    return proposed.text != after.text ? proposed : before;
}

void TextField::userEndedEditing(const std::string& text) {
    if (formatter_) {
        PropertyValue object;
        // Text the formatter cannot read leaves the value as it was.
        if (formatter_->getObjectValue(object, text, nullptr)) value_ = object;
        // Unreadable text is replaced by the text of the value kept from before.
        show(formatter_->stringForObjectValue(value_));
    } else {
        value_ = text;
        show(text);
    }
    // The action goes out even when the value did not change.
    sendAction();
}

}  // namespace appkit
