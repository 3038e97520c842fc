// The width and height of a frame in pixels and lines.
#pragma once

#include <cstdint>

struct SIZE {
    int32_t width;
    int32_t height;
};
