// Small helpers the frame-converter suites share: row sizes of the formats
// they convert between, and a copy of bytes to compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace convertertest {

inline uint32_t ARGBRow(uint32_t w) { return 4 * w; }
inline uint32_t B64ARow(uint32_t w) { return 8 * w; }
inline uint32_t V210Row(uint32_t w) { return (w + 47) / 48 * 128; }

inline std::vector<uint8_t> Span(const uint8_t* p, size_t n) { return {p, p + n}; }

}  // namespace convertertest
