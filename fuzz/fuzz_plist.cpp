// The property-list reader on outside files (preferences, presets, bundle
// information). The first byte picks the input's form: raw bytes, a binary
// list whose header and trailer are made valid so that the object parser is
// reached, or an XML document assembled from plist tokens. Whatever parses
// must come back through the XML writer and parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "foundation/plist.h"

namespace {

std::vector<uint8_t> binaryList(const uint8_t* data, size_t size) {
    // Header, the input as the object area, then an offset table of one-byte
    // offsets into that area and the 32-byte trailer.
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    const size_t objectCount = size ? 1 + data[0] % 16 : 1;
    out.insert(out.end(), data, data + size);
    const size_t tableOffset = out.size();
    for (size_t i = 0; i < objectCount; ++i) {
        const uint8_t pick = i + 1 < size ? data[i + 1] : 0;
        out.push_back(static_cast<uint8_t>(8 + pick % (size ? size : 1)));
    }
    uint8_t trailer[32] = {};
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // object reference size
    store_be64(trailer + 8, objectCount);
    store_be64(trailer + 16, 0);   // top object
    store_be64(trailer + 24, tableOffset);
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    return out;
}

std::vector<uint8_t> xmlList(const uint8_t* data, size_t size) {
    static const char* const kTokens[] = {
        "<dict>", "</dict>", "<array>", "</array>", "<key>k</key>", "<key>", "</key>",
        "<string>", "</string>", "<integer>-12</integer>", "<integer>18446744073709551615</integer>",
        "<integer>", "</integer>", "<real>1.5e3</real>", "<real>nan</real>", "<real>", "</real>",
        "<true/>", "<false/>", "<data>AAEC/w==</data>", "<data>", "</data>",
        "<date>2001-01-01T00:00:00Z</date>", "<date>", "</date>", "&amp;", "&#x41;", "&#0;", "&bogus;",
        "<![CDATA[", "]]>", "<!-- c -->", "<?pi?>", "<dict/>", "<array/>", "<string/>", "\xc3\xa9", "<",
        ">", "/", "\"", " ",
    };
    constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (size_t i = 0; i < size; ++i) {
        // Mostly tokens; a byte from 208 up brings in the next byte as it is,
        // so that any byte can appear.
        if (data[i] < 208) {
            xml += kTokens[data[i] % kTokenCount];
        } else if (i + 1 < size) {
            xml += static_cast<char>(data[++i]);
        }
    }
    xml += "</plist>";
    return std::vector<uint8_t>(xml.begin(), xml.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> input;
    switch (data[0] % 3) {
    case 0: input.assign(data + 1, data + size); break;
    case 1: input = binaryList(data + 1, size - 1); break;
    default: input = xmlList(data + 1, size - 1); break;
    }
    const auto value = plist::parse(input);
    if (!value) return 0;
    // What was read holds no text with a zero byte, so it has an XML form.
    const auto xml = plist::toXml(*value);
    if (!xml) std::abort();
    std::string error;
    if (!plist::parse(std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size()), &error)) {
        std::abort();
    }
    return 0;
}
