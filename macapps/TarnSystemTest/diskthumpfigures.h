// The disk engine's arithmetic, apart from any file: how large the filler and
// test files are, and how its speeds read in each unit.
#pragma once

#include <cstdint>
#include <string>

enum DiskTestType : int32_t {
    kTestOuter = 0,
    kTestMiddle = 1,
    kTestInner = 2,
    kTestReadFile = 3,
    kTestSweepVideoFrame = 4,
    kTestSweepBinaryFrame = 5,
    kTestSweepFile = 6,
    kTestTarnDMA = 7,
};

enum SpeedLabel : int32_t { kSpeedMBPerSecond = 0, kSpeedFramesPerSecond = 1, kSpeedStreams = 2 };

constexpr int kMaxStreams = 3;

struct TestFileSizes {
    uint64_t filler[kMaxStreams] = {};
    uint64_t test[kMaxStreams] = {};
};

// The filler puts the test file near the middle (test 1) or the end (test 2)
// of the free space; volumes of 100 MiB free or less get none, and neither
// does a volume with less free space than the test files need.
TestFileSizes testFileSizes(int32_t testType, uint64_t freeBytes, int32_t streamCount, uint64_t fileSize);

// "Write: 12.3 MB/s" and the like; speeds in MB/s of 1,048,576 bytes. A frame
// size or frame rate of 0 gives 0 frames or streams.
std::string diskSpeedText(const char* direction, float speed, uint32_t frameSize, int32_t unit, float frameRate);

// A test file's name relative to its volume's folder, as the File Manager
// creates it: the path without the folder and the slashes after it, so that
// the root's "//DiskThumpTest0.dtt" is "DiskThumpTest0.dtt". A path outside
// the folder stays whole.
std::string nameInVolume(const std::string& path, const std::string& volumePath);

// "Write: error -34 (volume full)": the code, and what it means where the
// disk calls give it a meaning.
std::string diskErrorText(const char* direction, int32_t error);
