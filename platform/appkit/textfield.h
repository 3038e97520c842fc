// A one-line text field: editable (a bezeled box that takes typing) or a
// label. Its value is an object: the text itself, or with a formatter the
// object the formatter reads from the text and writes back as text. The
// action is sent when the user ends an edit (Return, or leaving the field).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "appkit/attributedstring.h"
#include "appkit/control.h"
#include "appkit/formatter.h"

namespace appkit {

class TextField : public Control {
public:
    // Editable, bezeled and filled, black text in the system font of 13.
    explicit TextField(const Rect& frame);
    // A label: not editable, without bezel or background, showing the text.
    static std::unique_ptr<TextField> label(const Rect& frame, const std::string& text);

    void setEditable(bool editable);
    bool isEditable() const { return editable_; }
    void setBezeled(bool bezeled);
    bool isBezeled() const { return bezeled_; }
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return drawsBackground_; }
    void setTextColor(const Color& color);
    const Color& textColor() const { return textColor_; }
    void setFontSize(float size);
    float fontSize() const { return fontSize_; }

    // Shows the text with its own attributes until the next value is set.
    void setAttributedStringValue(const AttributedString& text);
    // The text shown, with its attributes (the field's colour and font when
    // no attributed value is set).
    AttributedString attributedStringValue() const;

    // The formatter is shared: one may serve several fields.
    void setFormatter(std::shared_ptr<Formatter> formatter);
    Formatter* formatter() const { return formatter_.get(); }

    // Puts the typing focus in the field with all its text selected.
    void selectText();

    PropertyValue objectValue() const override { return value_; }
    // With a formatter the field shows the formatter's text of the value;
    // a string given to a field with a formatter is read through it.
    void setObjectValue(const PropertyValue& value) override;
    // The text the field shows.
    const std::string& text() const { return text_; }

    bool acceptsFirstResponder() const override { return editable_; }

    // For the backend. An edit while typing: answers the text and selection
    // the field shows after it (as typed, a formatter's replacement, or as
    // before the edit when refused).
    struct Edit {
        std::string text;
        Range selection;
    };
    Edit userEdited(const Edit& before, const Edit& after);
    // The user ended editing with this text: the value is read (through
    // the formatter), the text shown anew and the action sent.
    void userEndedEditing(const std::string& text);

private:
    void show(std::string text);

    PropertyValue value_ = std::string();
    std::string text_;
    std::optional<AttributedString> attributed_;
    std::shared_ptr<Formatter> formatter_;
    bool editable_ = true;
    bool bezeled_ = true;
    bool drawsBackground_ = true;
    Color textColor_ = Color::blackColor();
    float fontSize_ = 13;
};

std::unique_ptr<ViewPeer> makeTextFieldPeer(TextField& field);

}  // namespace appkit
