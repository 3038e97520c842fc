// The stored lines of the data-driven test patterns and the table that says
// which stored line goes on which lines of each standard's raster. Stored
// lines are packed 10-bit 4:2:2 lines in the MAVK_FBF_10BIT_YCBCR word layout
// (little-endian words): 1920 pixels (1280 words) for the 1080 standards,
// 1280 pixels (864 words) for 720 and 720 pixels (480 words) for 525 and
// 625. The 2K standard draws the 1920-pixel lines of 1080.
#pragma once

#include <cstdint>

// One run of identical lines, start and end inclusive. A null line marks an
// empty segment.
struct TestPatternSegment {
    uint32_t startLine;
    uint32_t endLine;
    const uint32_t* line;
};

// Indexed by standard: 0 1080, 1 720, 2 525, 3 625, 4 1080p, 5 2K.
constexpr int kTestPatternStandards = 6;
constexpr int kTestPatternSegmentsPerStandard = 8;

struct SegmentTestPatternData {
    const char* name;
    TestPatternSegment segments[kTestPatternStandards][kTestPatternSegmentsPerStandard];
};

// "100% ColorBars", "75% ColorBars", "Ramp", "Multiburst", "Linesweep",
// "Check Field", "Flat Field" and "Multi Pattern", in this order.
constexpr int kNumSegmentedTestPatterns = 8;
extern const SegmentTestPatternData MAVKTestPatternSegments[kNumSegmentedTestPatterns];
