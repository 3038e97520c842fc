/*
 * Holds the text storage, the selection and the scroll origin, and mirrors them to the widget with
 * peer().syncFromView(). Program edits end in textChanged, which clamps the selection to the
 * possibly shorter text before syncing. The user* methods record what the widget already shows, so
 * they update the state without syncing it back. Plain text inserted gets its attributes from
 * attributesForInsertion; positions are UTF-16 units.
 */
#include "appkit/textview.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "appkit/rtf.h"

namespace appkit {

TextView::TextView(const Rect& frame) : View(frame, makeTextViewPeer(*this)) {
    peer().setAcceptsFocus(true);
    peer().syncFromView();
}

void TextView::textChanged() {
    // Location is clamped first so the length subtraction cannot underflow. Example: length 5 and
    // selection {8, 3} become {5, 0}.
    selection_.location = std::min(selection_.location, text_.length());
    selection_.length = std::min(selection_.length, text_.length() - selection_.location);
    peer().syncFromView();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    peer().syncFromView();
}

void TextView::setString(std::string_view text) {
    text_ = AttributedString(text, defaultAttributes_);
    // The caret goes to the end of the new text.
    selection_ = {text_.length(), 0};
    textChanged();
}

TextAttributes TextView::attributesForInsertion(size_t position) const {
    if (text_.length() == 0) return defaultAttributes_;
    // The character before the position; at position 0 the first character. Example: position 3
    // takes the attributes of index 2.
    return text_.attributesAt(position > 0 ? position - 1 : 0);
}

void TextView::replaceCharacters(Range range, std::string_view text) {
    const size_t at = std::min(range.location, text_.length());
    // A non-empty range over existing text takes the first replaced character's attributes; an
    // insertion or a range past the end takes the insertion attributes. Example: range {10, 2} in
    // text of length 4 clamps to 4 and takes character 3's attributes.
    const TextAttributes attributes =
        range.length > 0 && at < text_.length() ? text_.attributesAt(at) : attributesForInsertion(at);
    replaceCharacters(range, AttributedString(text, attributes));
}

void TextView::replaceCharacters(Range range, const AttributedString& text) {
    // No editable check here: program replacements work on a read-only view.
    text_.replaceCharacters(range, text);
    textChanged();
}

void TextView::setTextColor(const Color& color, Range range) {
    text_.addForegroundColor(color, range);
    textChanged();
}

void TextView::setSelectedRange(Range range) {
    selection_.location = std::min(range.location, text_.length());
    selection_.length = std::min(range.length, text_.length() - selection_.location);
    peer().syncFromView();
}

void TextView::deleteSelection() {
    if (!editable_) return;
    // An empty selection replaces nothing, but the widget is still synced.
    text_.replaceCharacters(selection_, AttributedString());
    selection_.length = 0;
    textChanged();
}

void TextView::insertText(std::string_view text) {
    insertText(AttributedString(text, attributesForInsertion(selection_.location)));
}

void TextView::insertText(const AttributedString& text) {
    if (!editable_) return;
    text_.replaceCharacters(selection_, text);
    // The caret lands after the inserted text. Example: selection {2, 3} and two characters
    // inserted give {4, 0}.
    selection_ = {selection_.location + text.length(), 0};
    textChanged();
}

void TextView::scrollPoint(Point point) {
    // Negative coordinates clamp to 0; no upper bound is applied here.
    scrollOrigin_ = {std::max(point.x, 0.0f), std::max(point.y, 0.0f)};
    peer().syncFromView();
}

bool TextView::readRTFFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string rtf{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // bad() reports a read error; reaching the end of the file is not one.
    if (file.bad()) return false;
    const auto text = plainTextFromRtf(rtf);
    if (!text) return false;
    setString(*text);
    // setString left the caret at the end; loading puts it at the start and scrolls to the top.
    selection_ = {0, 0};
    scrollPoint({0, 0});
    return true;
}

void TextView::userReplaced(Range range, std::u16string_view text) {
    const size_t at = std::min(range.location, text_.length());
    // Converts to UTF-8 for storage; the caret advances by the stored length in UTF-16 units. No
    // textChanged, since the widget already shows the edit.
    AttributedString typed(utf8FromUtf16(text), attributesForInsertion(at));
    text_.replaceCharacters(range, typed);
    selection_ = {at + typed.length(), 0};
}

void TextView::userSelected(Range range) {
    // Same clamping as setSelectedRange, without syncing back.
    selection_.location = std::min(range.location, text_.length());
    selection_.length = std::min(range.length, text_.length() - selection_.location);
}

}  // namespace appkit
