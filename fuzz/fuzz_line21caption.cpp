// Caption lines as captured from the card: any 720-pixel line, or a line
// shorter than that, through the decoder. It must read only the line, and
// answer either the two bytes or not-found with 0xFF in both. Some inputs
// start from an encoded waveform and damage it, so that the decoder's later
// checks are reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "componentsupport/media/line21captioner.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    constexpr unsigned kBytes = CMAVKLine21Captioner::kLineBytes;
    CMAVKLine21Captioner coder;
    const uint8_t steer = data[0];
    std::vector<unsigned char> line;
    if (steer & 1) {
        // A waveform with input bytes laid over it at input-chosen places.
        coder.InitEncodeBuffer(data[1] % 24);
        const unsigned char* encoded = coder.EncodeLine(static_cast<char>(data[1]), static_cast<char>(data[2]));
        line.assign(encoded, encoded + kBytes);
        for (size_t i = 3; i + 1 < size; i += 2) line[(size_t{data[i]} * 7 + i * 131) % kBytes] = data[i + 1];
    } else {
        line.assign(data + 1, data + size);
    }
    // An exact-size copy, so that a sanitizer sees any read past the line.
    const size_t length = std::min<size_t>(line.size(), (steer & 2) ? kBytes : line.size());
    std::vector<unsigned char> exact(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length));
    unsigned char first = 0, second = 0;
    const bool found = coder.DecodeLine(exact.data(), static_cast<unsigned>(exact.size()), &first, &second);
    if (!found) Check(first == 0xFF && second == 0xFF);
    if (exact.size() < kBytes) Check(!found);
    return 0;
}
