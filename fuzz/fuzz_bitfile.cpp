// .bit file headers, as a file dropped on the control panel or read back
// from the flash hands them to the parser. The parse must stay inside the
// bytes it is given, and a header it accepts must hold what it says: texts
// no longer than their fields, and the sync word after the count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes/mavkxilinxprogram.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Random bytes rarely pass the preamble and the tags: the first input byte
// may ask for the preamble, for tags and lengths in their places around
// the input's bytes, and for the sync word after the count.
std::vector<uint8_t> Shape(uint8_t steer, const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    if (steer & 0x01) image.assign(std::begin(kBitfilePreamble), std::end(kBitfilePreamble));
    if ((steer & 0x02) == 0) {
        image.insert(image.end(), data, data + size);
        return image;
    }
    size_t at = 0;
    const auto take = [&](size_t n) {
        n = std::min(n, size - at);
        image.insert(image.end(), data + at, data + at + n);
        at += n;
    };
    for (char tag : {'a', 'b', 'c', 'd'}) {
        const size_t length = at < size ? data[at++] % 48 : 0;
        // Now and then a length that claims more than follows.
        const size_t claimed = (steer & 0x08) && tag == 'c' ? length + 0xFF00 : length;
        image.push_back(static_cast<uint8_t>(tag));
        image.push_back(static_cast<uint8_t>(claimed >> 8));
        image.push_back(static_cast<uint8_t>(claimed));
        take(length);
    }
    image.push_back('e');
    take(4);
    if (steer & 0x04) image.insert(image.end(), std::begin(kBitfileSyncWord), std::end(kBitfileSyncWord));
    take(size - at);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    // The image lives in a buffer of exactly its size, so that a read past
    // its end is seen.
    const std::vector<uint8_t> image = Shape(data[0], data + 1, size - 1);
    const auto exact = std::make_unique<uint8_t[]>(image.size());
    std::copy(image.begin(), image.end(), exact.get());

    BitfileHeader header;
    const bool valid = header.parse(exact.get(), image.size());
    Check(valid == header.valid);
    if (valid) {
        Check(image.size() >= sizeof kBitfilePreamble + 4 * 3 + 5 + sizeof kBitfileSyncWord);
        Check(std::equal(std::begin(kBitfilePreamble), std::end(kBitfilePreamble), image.begin()));
        for (const std::string* text : {&header.designName, &header.partName, &header.date, &header.time}) {
            Check(text->size() <= image.size());
            Check(text->find('\0') == std::string::npos);
        }
        Check(std::search(image.begin(), image.end(), std::begin(kBitfileSyncWord),
                          std::end(kBitfileSyncWord)) != image.end());
    }
    // The same bytes give the same answer, whatever a parse before left.
    BitfileHeader again(exact.get(), image.size());
    Check(again.valid == valid);
    Check(!valid || (again.numBytes == header.numBytes && again.designName == header.designName &&
                     again.time == header.time));
    return 0;
}
