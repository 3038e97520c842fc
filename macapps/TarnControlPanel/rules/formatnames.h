// The control panel's own names of the video formats and frame-buffer
// formats, as its captions, pop-ups and menus show them. Values come from the
// card and may lie outside the tables: those get the empty string.
#pragma once

#include <cstdint>
#include <string>

const std::string& VideoFormatName(int64_t format);
const std::string& FrameBufferFormatName(int64_t format);
