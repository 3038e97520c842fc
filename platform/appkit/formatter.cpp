/*
 * Gives formatters a default that accepts every edit. Character sets hold code points plus an
 * inverted flag that flips membership, so the complement is never listed.
 */
#include "appkit/formatter.h"

namespace appkit {

bool Formatter::isPartialStringValid(std::string&, Range&, const std::string&, Range, std::string*) { return true; }

CharacterSet CharacterSet::decimalDigitCharacterSet() { return characterSetWithCharactersInString("0123456789"); }

CharacterSet CharacterSet::characterSetWithCharactersInString(const std::string& characters) {
    CharacterSet set;
    const std::u16string units = utf16FromUtf8(characters);
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Joins a surrogate pair into one code point; a lone high surrogate at the end stays as it
        // is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        set.members_.push_back(c);
    }
    return set;
}

CharacterSet CharacterSet::invertedSet() const {
    CharacterSet set = *this;
    set.inverted_ = !inverted_;
    return set;
}

bool CharacterSet::characterIsMember(char32_t character) const {
    return (members_.find(character) != std::u32string::npos) != inverted_;
}

}  // namespace appkit
