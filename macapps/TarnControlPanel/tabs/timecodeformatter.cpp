/*
 * Converts between frame counts and timecode text with CRP188 in the current format.
 * stringForObjectValue turns an integer value into RP188 text. getObjectValue splits typed text at
 * colons and builds a frame count from the fields. isPartialStringValid checks text as it is
 * typed, turns every "." into ":" in the partial string, and rejects more than three separators.
 */
#include "TarnControlPanel/tabs/timecodeformatter.h"

#include <array>
#include <vector>

#include "appkit/attributedstring.h"
#include "foundation/log.h"

namespace {

constexpr size_t kMaxSeparators = 3;

// The kind of a value that is no number, for the log.
const char* KindName(const appkit::PropertyValue& value) {
    // Names are indexed by the variant's alternative index, so the list must follow the order of
    // PropertyValue's alternatives.
    constexpr std::array<const char*, std::variant_size_v<appkit::PropertyValue::variant>> kNames = {
        "nil", "integer", "double", "float", "bool", "string", "color", "point", "array", "dictionary"};
    return kNames[value.index()];
}

std::vector<std::string> SplitAtColons(const std::string& text) {
    // Starting with one empty part means "" gives one empty part, and "1::2" gives "1", "" and
    // "2".
    std::vector<std::string> parts(1);
    for (char ch : text) {
        if (ch == ':') {
            parts.emplace_back();
        } else {
            parts.back() += ch;
        }
    }
    return parts;
}

}  // namespace

TimecodeFormatter::TimecodeFormatter()
    : mDigitSet(appkit::CharacterSet::decimalDigitCharacterSet()),
      mSeparatorSet(appkit::CharacterSet::characterSetWithCharactersInString(":.")),
      mInvertedSet(appkit::CharacterSet::characterSetWithCharactersInString("0123456789:.").invertedSet()) {}

std::string TimecodeFormatter::stringForObjectValue(const appkit::PropertyValue& value) {
    if (!appkit::answersIntValue(value)) {
        fnd::log(fnd::format("TimecodeFormatter: unknown class (%s  0x%08x) in stringForObjectValue()?\n",
                             KindName(value), unsigned(value.index())));
        return "";
    }
    // The integer is cut to 32 bits before CRP188 formats it.
    return CRP188(uint32_t(appkit::intValue(value)), mFormat).GetRP188CString();
}

bool TimecodeFormatter::getObjectValue(appkit::PropertyValue& value, const std::string& text, std::string*) {
    const std::vector<std::string> parts = SplitAtColons(text);
    // Read from the right: frames, seconds, minutes, hours; with four or
    // more parts the first four are taken.
    uint32_t fields[4] = {};  // hours, minutes, seconds, frames
    const size_t n = std::min(parts.size(), size_t{4});
    for (size_t i = 0; i < n; ++i) {
        // The fields are filled from the right: "12:05" gives seconds 12 and frames 5, with hours
        // and minutes 0. A negative field becomes 0.
        fields[4 - n + i] = uint32_t(std::max(0, appkit::intFromString(parts[i])));
    }
    uint32_t count = 0;
    // CRP188 takes its fields frames first, the reverse of the array.
    CRP188(fields[3], fields[2], fields[1], fields[0], mFormat).GetFrameCount(count);
    value = int64_t(count);
    return true;
}

bool TimecodeFormatter::isPartialStringValid(std::string& partial, appkit::Range& proposedSelection,
                                             const std::string& original, appkit::Range originalSelection,
                                             std::string* error) {
    (void)original;
    const std::u16string text = appkit::utf16FromUtf8(partial);
    // On a deletion the selection moves back: nothing was inserted.
    if (proposedSelection.location > originalSelection.location) {
        // Only the newly inserted characters, from the old caret to the new one, are checked. The
        // end is capped at the text's length.
        const size_t end = std::min(proposedSelection.location, text.size());
        for (size_t i = originalSelection.location; i < end; ++i) {
            if (mInvertedSet.characterIsMember(text[i])) {
                if (error) *error = "Input is not an integer or ':'";
                return false;
            }
        }
    }
    std::u16string rebuilt;
    size_t separators = 0;
    bool allColons = true;
    for (char16_t ch : text) {
        if (mSeparatorSet.characterIsMember(ch)) {
            ++separators;
            allColons = allColons && ch == u':';
            rebuilt += u':';
        } else {
            rebuilt += ch;
        }
    }
    // More than three separators rejects the text without rewriting partial.
    if (separators > kMaxSeparators) return false;
    partial = appkit::utf8FromUtf16(rebuilt);
    // A "." makes this return false after partial has been rewritten with ":"; text with colons
    // only returns true.
    return allColons;
}
