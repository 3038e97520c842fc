// A scrolling, multi-line view of attributed text: the programs' reports,
// lists and help texts. The text is the view's own (its text storage); the
// program rewrites it with the platform's editing calls, which, like the
// user's own edits, work only while the view is editable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "appkit/attributedstring.h"
#include "appkit/view.h"

namespace appkit {

class TextView : public View {
public:
    // Not editable; black text in the system font of 12.
    explicit TextView(const Rect& frame);

    const AttributedString& textStorage() const { return text_; }
    std::string string() const { return text_.string(); }
    // In UTF-16 units, as every position here.
    size_t length() const { return text_.length(); }

    void setEditable(bool editable);
    bool isEditable() const { return editable_; }

    // Replaces the whole text, in the default attributes; works whether or
    // not the view is editable.
    void setString(std::string_view text);
    // Replaces the range (clamped) by text in the attributes of the first
    // character replaced (or of the one before, or the defaults); works
    // whether or not the view is editable.
    void replaceCharacters(Range range, std::string_view text);
    void replaceCharacters(Range range, const AttributedString& text);
    // Colours the range (clamped).
    void setTextColor(const Color& color, Range range);

    // The selection, clamped to the text; typing and insertText replace it.
    Range selectedRange() const { return selection_; }
    void setSelectedRange(Range range);
    void selectAll() { setSelectedRange({0, text_.length()}); }
    // The editing commands (delete:, insertText:): only while editable.
    void deleteSelection();
    // Plain text takes the attributes of the character before the selection
    // (after it at the start; the defaults in an empty view).
    void insertText(std::string_view text);
    void insertText(const AttributedString& text);

    // The point of the text shown at the top left of the view; (0, 0) is the
    // start of the text.
    void scrollPoint(Point point);
    Point scrollOrigin() const { return scrollOrigin_; }

    // Loads an RTF file as plain text in the default attributes; false,
    // the text unchanged, when it cannot be read.
    bool readRTFFromFile(const std::string& path);

    const TextAttributes& defaultAttributes() const { return defaultAttributes_; }
    // The left tab stops, in points from the text's left edge, of the text
    // set or loaded from now on: tables whose columns are tab-separated.
    void setDefaultTabStops(std::vector<float> stops) { defaultAttributes_.leftTabStops = std::move(stops); }
    bool acceptsFirstResponder() const override { return true; }

    // For the backend: what the user did to the text, the selection and the
    // scrolling.
    void userReplaced(Range range, std::u16string_view text);
    void userSelected(Range range);
    void userScrolled(Point origin) { scrollOrigin_ = origin; }

private:
    TextAttributes attributesForInsertion(size_t position) const;
    void textChanged();

    AttributedString text_;
    TextAttributes defaultAttributes_ = TextAttributes::systemFont(12);
    Range selection_;
    bool editable_ = false;
    Point scrollOrigin_;
};

std::unique_ptr<ViewPeer> makeTextViewPeer(TextView& view);

}  // namespace appkit
