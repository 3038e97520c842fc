// The plain text of an RTF document: the programs' help and introduction
// texts are RTF resources shown as text. Formatting, font and colour tables,
// pictures and other destinations are dropped; paragraphs become line
// breaks; escaped characters are decoded from the document's character set
// (Windows-1252, or Mac Roman) or from Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace appkit {

// UTF-8 text; nullopt when the bytes do not start an RTF document.
std::optional<std::string> plainTextFromRtf(std::string_view rtf);

}  // namespace appkit
