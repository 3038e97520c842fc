/*
 * Converts between four-character codes and their text forms.
 */
#include "base/fourcc.h"

OSType FourCCFromText(std::string_view text) {
    OSType code = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Bytes past the fourth are ignored, and missing ones become blanks: "ab" gives 'a','b','
        // ',' '.
        const uint8_t byte = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
        code = (code << 8) | byte;
    }
    return code;
}

std::string FourCCText(OSType code) {
    if (code < 64) {
        // Two digits cover 0 to 63. For example, code 7 prints as "  07" and code 42 as "  42".
        return std::string("  ") + char('0' + code / 10) + char('0' + code % 10);
    }
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    }
    return text;
}
