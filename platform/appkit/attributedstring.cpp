/*
 * Converts between UTF-8 and UTF-16 and keeps AttributedString's attribute table. The text is held
 * as UTF-16. spans_ lists run lengths in order, each naming its attributes by index into styles_,
 * which styleOf keeps free of duplicates. An edit in the middle first splits spans so a boundary
 * falls on each end of the range, changes the spans between, then merges equal neighbours; an
 * append only grows or adds the last span. Spans stay non-empty and cover the text exactly, so an
 * empty text has no spans.
 */
#include "appkit/attributedstring.h"

#include <algorithm>

namespace appkit {

std::u16string utf16FromUtf8(std::string_view utf8) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 has bytes, so this reservation is enough.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t extra = 0;
        char32_t code = kReplacement;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07;
        }
        // Each rejected byte yields one U+FFFD and the scan moves on by one byte. So "E2 82" at
        // the end gives two replacements: one for the lead, then one for the stray continuation.
        if ((lead >= 0x80 && extra == 0) || i + extra >= utf8.size()) {
            // A stray continuation byte, an invalid lead or a truncated sequence.
            out.push_back(char16_t(kReplacement));
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms are rejected like malformed bytes, for example C0 80, which decodes to 0,
        // below 0x80. So are values past U+10FFFF and surrogates.
        if (!valid || code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(char16_t(kReplacement));
            ++i;
            continue;
        }
        // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D, and its low ten, 0x200,
        // give D83D DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += extra + 1;
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // Unpaired surrogates, high or low, become U+FFFD, which is written as three bytes.
            code = 0xFFFD;  // an unpaired surrogate
        }
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

AttributedString::AttributedString(std::string_view utf8, const TextAttributes& attributes)
    : text_(utf16FromUtf8(utf8)) {
    // Empty text gets no span, which keeps spans_ empty exactly when the text is.
    if (!text_.empty()) spans_.push_back({text_.size(), styleOf(attributes)});
}

bool operator==(const AttributedString& a, const AttributedString& b) {
    if (a.text_ != b.text_ || a.spans_.size() != b.spans_.size()) return false;
    for (size_t i = 0; i < a.spans_.size(); ++i) {
        const AttributedString::Span& x = a.spans_[i];
        const AttributedString::Span& y = b.spans_[i];
        // Style indices differ between strings, since styles_ is in order of first use and may
        // hold unused entries, so attributes are compared by value.
        if (x.length != y.length || !(a.styles_[x.style] == b.styles_[y.style])) return false;
    }
    return true;
}

std::string AttributedString::string() const { return utf8FromUtf16(text_); }

uint32_t AttributedString::styleOf(const TextAttributes& attributes) {
    for (size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == attributes) return uint32_t(i);
    styles_.push_back(attributes);
    return uint32_t(styles_.size() - 1);
}

TextAttributes AttributedString::attributesAt(size_t index, Range* effectiveRange) const {
    if (spans_.empty()) {
        if (effectiveRange) *effectiveRange = {};
        return {};
    }
    // An index past the end answers the last character's attributes and run.
    index = std::min(index, text_.size() - 1);
    size_t start = 0;
    for (const Span& span : spans_) {
        if (index < start + span.length) {
            if (effectiveRange) *effectiveRange = {start, span.length};
            return styles_[span.style];
        }
        start += span.length;
    }
    return styles_[spans_.back().style];  // not reached: the spans cover the text
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    out.reserve(spans_.size());
    forEachRun([&](Range range, const TextAttributes& attributes) { out.push_back({range, attributes}); });
    return out;
}

Range AttributedString::clamped(Range range) const {
    // Example: with 5 characters, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    const size_t location = std::min(range.location, text_.size());
    return {location, std::min(range.length, text_.size() - location)};
}

size_t AttributedString::splitAt(size_t position) {
    size_t start = 0;
    for (size_t i = 0; i < spans_.size(); ++i) {
        // Example: with spans of 5 and 3 and position 6, the second span splits into 1 and 2 and
        // index 2 is returned. A position already on a boundary splits nothing, and the text's end
        // answers spans_.size().
        if (position == start) return i;
        if (position < start + spans_[i].length) {
            const size_t head = position - start;
            const Span tail{spans_[i].length - head, spans_[i].style};
            spans_[i].length = head;
            spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return i + 1;
        }
        start += spans_[i].length;
    }
    return spans_.size();
}

void AttributedString::mergeEqualNeighbours() {
    // Styles are distinct, so equal attributes have equal places.
    std::vector<Span> merged;
    for (const Span& span : spans_) {
        // Zero-length spans left by splits and replacements are dropped here.
        if (span.length == 0) continue;
        if (!merged.empty() && merged.back().style == span.style) {
            merged.back().length += span.length;
        } else {
            merged.push_back(span);
        }
    }
    spans_ = std::move(merged);
}

void AttributedString::extendSpans(size_t length, uint32_t style) {
    // At the end only the last span can meet the new ones, so a table built
    // piece by piece costs time in its length, not its length squared.
    if (length == 0) return;
    if (!spans_.empty() && spans_.back().style == style) {
        spans_.back().length += length;
    } else {
        spans_.push_back({length, style});
    }
}

void AttributedString::reserve(size_t characters, size_t runs) {
    text_.reserve(characters);
    spans_.reserve(runs);
}

void AttributedString::append(const AttributedString& other) {
    // Each of other's spans is mapped into this string's styles_; the first may join this string's
    // last span.
    for (const Span& span : other.spans_) extendSpans(span.length, styleOf(other.styles_[span.style]));
    text_ += other.text_;
}

void AttributedString::append(std::string_view utf8, const TextAttributes& attributes) {
    const size_t before = text_.size();
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Widened in place: appending the range would first make a string of it.
        text_.resize(before + utf8.size());
        std::copy(utf8.begin(), utf8.end(), text_.begin() + static_cast<std::ptrdiff_t>(before));
    } else {
        text_ += utf16FromUtf8(utf8);
    }
    // Both paths count the UTF-16 units the text grew by. Empty input adds no span but still
    // records its attributes in styles_.
    extendSpans(text_.size() - before, styleOf(attributes));
}

void AttributedString::replaceCharacters(Range range, const AttributedString& with) {
    range = clamped(range);
    if (range.location == 0 && range.length == text_.size()) {
        // The whole text, as a program rewriting a report replaces it: the
        // new text's runs are already maximal.
        *this = with;
        return;
    }
    // Splitting at the start before the end keeps first valid, since the second split inserts only
    // at or after it. For an empty range both give the same index and nothing is erased.
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    std::vector<Span> inserted;
    inserted.reserve(with.spans_.size());
    // with's styles are mapped into this string's styles_ before the erase.
    for (const Span& span : with.spans_) inserted.push_back({span.length, styleOf(with.styles_[span.style])});
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(first),
                 spans_.begin() + static_cast<std::ptrdiff_t>(last));
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(), inserted.end());
    text_.replace(range.location, range.length, with.text_);
    mergeEqualNeighbours();
}

void AttributedString::addForegroundColor(Color color, Range range) {
    range = clamped(range);
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    for (size_t i = first; i < last; ++i) {
        // Only the colour changes; each span keeps its font size and tab stops.
        TextAttributes coloured = styles_[spans_[i].style];
        coloured.foregroundColor = color;
        spans_[i].style = styleOf(coloured);
    }
    mergeEqualNeighbours();
}

Size AttributedString::size() const { return measureText(*this); }

}  // namespace appkit
