// The frame sizes, dual-link (SMPTE 372) pairs and pan-mode output formats
// of the video formats, as the tabs and the block diagram share them.
#pragma once

#include <cstdint>

#include "appkit/geometry.h"

int widthOfFormat(int32_t format);
int heightOfFormat(int32_t format);
appkit::Size geometrySize(int32_t format);

bool isFormatDualLink372(int32_t format);
// The other format of a dual-link pair (1080i and its 1080p), 0 for any other.
int32_t getPairedFormatDualLink372(int32_t format);
bool isCompatibleDualLink372(int32_t format, int32_t testFormat);

// The format a 2K card sends out in pan mode; unchanged on other cards and
// for every other combination. Mode 3 crops every 2K sf format to
// 1080sf23.98, the 24 fps ones included.
int32_t getPanModeFormat(bool boardCanDo2K, int32_t format, int32_t panMode);
