// Uncached block moves of any length: the platform's call takes a 32-bit
// count, so larger frames move in pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "quicktime/toolbox/memory.h"

inline void MoveBytesUncached(const void* from, void* to, size_t count) {
    const auto* src = static_cast<const char*>(from);
    auto* dst = static_cast<char*>(to);
    while (count > 0) {
        const size_t piece = std::min<size_t>(count, INT32_MAX);
        BlockMoveDataUncached(src, dst, static_cast<Size>(piece));
        src += piece;
        dst += piece;
        count -= piece;
    }
}
