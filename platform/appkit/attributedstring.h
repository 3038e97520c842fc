// Text with attributes per character range: font size (the system font, in
// pixels), foreground colour and left tab stops. Positions and lengths count
// UTF-16 units, as the programs count characters in their reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appkit/color.h"
#include "appkit/geometry.h"

namespace appkit {

struct Range {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    friend bool operator==(const Range&, const Range&) = default;
};

struct TextAttributes {
    float fontSize = 12;
    std::optional<Color> foregroundColor;           // black when absent
    std::optional<std::vector<float>> leftTabStops;  // the default stops, every 28 points, when absent

    static TextAttributes systemFont(float size, std::optional<Color> color = std::nullopt) {
        return {size, color, std::nullopt};
    }
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class AttributedString {
public:
    struct Run {
        Range range;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string_view utf8, const TextAttributes& attributes = {});

    std::string string() const;
    const std::u16string& characters() const { return text_; }
    size_t length() const { return text_.size(); }

    // The attributes at a position (clamped to the text) and the run they cover.
    TextAttributes attributesAt(size_t index, Range* effectiveRange = nullptr) const;
    // Maximal runs of equal attributes, in order, covering the whole text.
    std::vector<Run> runs() const;
    // The same runs handed to f(range, attributes) without copying them: a
    // long table has a hundred thousand. Runs with equal attributes hand the
    // same object.
    template <class F>
    void forEachRun(F&& f) const {
        size_t start = 0;
        for (const Span& span : spans_) {
            f(Range{start, span.length}, styles_[span.style]);
            start += span.length;
        }
    }

    // Room for this many characters and runs in all, so that a long text
    // built piece by piece is not moved, and its memory touched again, as it grows.
    void reserve(size_t characters, size_t runs);
    void append(const AttributedString& other);
    // The same as appending AttributedString(utf8, attributes), without
    // making it: a long table is built a few characters at a time.
    void append(std::string_view utf8, const TextAttributes& attributes);
    // The range is clamped to the text.
    void replaceCharacters(Range range, const AttributedString& with);
    void addForegroundColor(Color color, Range range);

    // The text's extent drawn in one piece: the widest line and the lines'
    // heights, from the backend's font metrics; empty text measures zero.
    Size size() const;

    friend bool operator==(const AttributedString& a, const AttributedString& b);

private:
    // A span names its attributes by their place in styles_: a text has a
    // few distinct attributes over many spans.
    struct Span {
        size_t length;
        uint32_t style;
    };

    Range clamped(Range range) const;
    // Splits spans so that a span boundary falls on `position`; returns the
    // index of the span that starts there.
    size_t splitAt(size_t position);
    void mergeEqualNeighbours();
    // Characters just added at the end: the last span grows when it has the
    // same attributes.
    void extendSpans(size_t length, uint32_t style);
    // The place of the attributes in styles_, added when new.
    uint32_t styleOf(const TextAttributes& attributes);

    std::u16string text_;
    std::vector<Span> spans_;
    // Distinct attributes, in the order first used; some may no longer be.
    std::vector<TextAttributes> styles_;
};

std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);

// Measures text with the same layout the drawing uses (implemented by the
// windowing backend).
Size measureText(const AttributedString& text);

}  // namespace appkit
