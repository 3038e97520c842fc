// The RTF reader on resource files. The first byte picks the input's form:
// the bytes as they are, the bytes behind a document header, or a document
// assembled from RTF's own tokens (braces, control words with parameters,
// escapes), which random bytes rarely spell. Whatever is read must be whole
// UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "appkit/attributedstring.h"
#include "appkit/rtf.h"

namespace {

constexpr const char* kTokens[] = {
    "{",     "}",      "\\par ", "\\u",   "\\uc",   "\\bin",  "\\'",    "\\*",   "\\fonttbl", "\\pict",
    "\\mac", "\\ansi", "\\tab",  "-",     "0",      "9",      "12",     "65535", "a",         "e9",
    "\\\\",  "\\{",    "\\\n",   " ",     "?",      "\xe9",   "\xff",   "\\~",   "\\ansicpg", "10000",
};

std::string fromTokens(const uint8_t* data, size_t size) {
    std::string out = "{\\rtf1 ";
    for (size_t i = 0; i < size; ++i) out += kTokens[data[i] % std::size(kTokens)];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input;
    switch (size > 0 ? data[0] % 3 : 0) {
    case 0:
        input.assign(reinterpret_cast<const char*>(data), size);
        break;
    case 1:
        input = "{\\rtf1\\ansi ";
        input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
        break;
    default:
        input = fromTokens(data + 1, size - 1);
        break;
    }
    const auto text = appkit::plainTextFromRtf(input);
    if (!text) return 0;
    // Text read back from its UTF-16 form is unchanged only when it is whole UTF-8.
    if (appkit::utf8FromUtf16(appkit::utf16FromUtf8(*text)) != *text) abort();
    return 0;
}
