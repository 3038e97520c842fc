/*
 * Two small conversions: dpxTimecodeWord packs each timecode field as two BCD digits, and
 * codecName copies the description's length-prefixed name.
 */
#include "TarnTV/frameinfo.h"

#include <algorithm>

namespace tarntv {

uint32_t dpxTimecodeWord(const TimeCodeRecord& record) {
    // Only a field's two low decimal digits survive: 25 and 125 both become 0x25.
    const auto bcd = [](unsigned value) { return uint32_t(value / 10 % 10) << 4 | uint32_t(value % 10); };
    return bcd(record.hours) << 24 | bcd(record.minutes) << 16 | bcd(record.seconds) << 8 | bcd(record.frames);
}

std::string codecName(const ImageDescription& description) {
    const size_t length = std::min<size_t>(description.name[0], sizeof description.name - 1);
    return std::string(reinterpret_cast<const char*>(description.name) + 1, length);
}

}  // namespace tarntv
