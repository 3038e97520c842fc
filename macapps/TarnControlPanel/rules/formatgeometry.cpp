/*
 * Maps video format numbers to frame sizes, pairs the dual-link formats 18 to 20 with the formats
 * 1 to 3, and picks the format a 2K card sends out in pan mode. Both lookups are linear scans of
 * constant tables, and unknown numbers fall back to 0 or to the format passed in.
 */
#include "TarnControlPanel/rules/formatgeometry.h"

#include "model/modeltypes.h"

namespace {

struct FormatSize {
    int32_t first;
    int32_t last;
    int width;
    int height;
};

// Inclusive ranges searched in order; the first that contains the format wins, and a format in
// none has size 0 x 0.
constexpr FormatSize kFormatSizes[] = {
    {1, 3, 1920, 1080},  {6, 12, 1920, 1080}, {18, 20, 1920, 1080}, {4, 5, 1280, 720},  {17, 17, 1280, 720},
    {13, 16, 2048, 1080}, {32, 32, 720, 486},  {33, 33, 720, 576},   {64, 67, 2048, 1556},
};

const FormatSize* SizeOf(int32_t format) {
    for (const FormatSize& s : kFormatSizes) {
        if (format >= s.first && format <= s.last) return &s;
    }
    return nullptr;
}

struct DualLinkPair {
    int32_t interlaced;
    int32_t progressive;
};

// Each pair is searched from both sides, so getPairedFormatDualLink372(19) gives 2 and (2) gives
// 19.
constexpr DualLinkPair kDualLinkPairs[] = {{1, 18}, {2, 19}, {3, 20}};

}  // namespace

int widthOfFormat(int32_t format) {
    const FormatSize* s = SizeOf(format);
    return s ? s->width : 0;
}

int heightOfFormat(int32_t format) {
    const FormatSize* s = SizeOf(format);
    return s ? s->height : 0;
}

appkit::Size geometrySize(int32_t format) {
    return {float(widthOfFormat(format)), float(heightOfFormat(format))};
}

// True only for the progressive side of each pair; 1 to 3 are not reported as dual link.
bool isFormatDualLink372(int32_t format) { return format >= 18 && format <= 20; }

int32_t getPairedFormatDualLink372(int32_t format) {
    for (const DualLinkPair& p : kDualLinkPairs) {
        if (format == p.interlaced) return p.progressive;
        if (format == p.progressive) return p.interlaced;
    }
    return 0;
}

bool isCompatibleDualLink372(int32_t format, int32_t testFormat) {
    return testFormat == getPairedFormatDualLink372(format);
}

int32_t getPanModeFormat(bool boardCanDo2K, int32_t format, int32_t panMode) {
    // Cards without 2K return every format unchanged, whatever the pan mode.
    if (!boardCanDo2K) return format;
    const bool sf2398 = format == 15 || format == 66;
    const bool sf24 = format == 16 || format == 67;
    // For example, 66 with the 2048 x 1080 mode becomes 15, and 67 becomes 16.
    if (panMode == MAVK_PANMODE_2048x1080 && sf2398) return 15;
    if (panMode == MAVK_PANMODE_2048x1080 && sf24) return 16;
    if (panMode == MAVK_PANMODE_1920x1080 && (sf2398 || sf24)) return 6;
    return format;
}
