// The system test's tables: frame sizes, sweep sizes, file sizes, frame
// rates, test descriptions and the names in the window title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SysTestTables {
    std::vector<uint32_t> frameSizes;        // the frame-size popup, by tag
    std::vector<uint32_t> videoFrameSizes;   // test 4
    std::vector<uint32_t> binaryFrameSizes;  // test 5
    std::vector<uint64_t> fileSizes;         // the file-size popup and test 6
    std::vector<float> frameRates;           // the frame-rate popup, by tag

    // The program's own tables; tests may start the controller with smaller ones.
    static SysTestTables standard();
};

constexpr int kTestCount = 8;
extern const char* const kTestDescriptions[kTestCount];
extern const char* const kTestTitles[kTestCount];

// The name of a board in the window title; "ZEB TARN" for any other and
// for no card.
const char* boardTitleName(int64_t boardID);

// The frame size, rounded up to a multiple of 4096 bytes when rounding is on.
uint32_t roundedFrameSize(uint32_t bytes, bool round);
