/*
 * Checks the disk test's pure figures against tables of cases: the filler and test file sizes each
 * kind of test lays out on a volume, the speed and error texts shown for a run, and how a test
 * file's path is named within its volume.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "TarnSystemTest/diskthumpfigures.h"

TEST(DiskFigures, FillerAndTestSizes) {
    struct Case {
        int32_t test;
        uint64_t freeBytes;
        uint64_t fileSize;
        uint64_t filler;
        uint64_t testFile;
    };
    // A free space of 10737418240 bytes is 10 GiB and a file of 1073741824 bytes is 1 GiB; the
    // middle and inner tests expect a filler ahead of the test file, the outer test none, and the
    // read and bus tests expect no test file at all.
    const Case cases[] = {
        {kTestMiddle, 10737418240ull, 1073741824ull, 4348653568ull, 1073741824ull},
        {kTestInner, 10737418240ull, 1073741824ull, 7827574784ull, 1073741824ull},
        {kTestOuter, 10737418240ull, 1073741824ull, 0, 1073741824ull},
        {kTestSweepFile, 10737418240ull, 1 << 20, 0, 1 << 20},
        {kTestMiddle, 104857600ull, 1 << 20, 0, 1 << 20},           // 100 MiB free: no filler
        {kTestInner, 200000000ull, 300000000ull, 0, 300000000ull},  // less free than the file: no wrap
        {kTestReadFile, 10737418240ull, 1 << 20, 0, 0},
        {kTestTarnDMA, 10737418240ull, 1 << 20, 0, 0},
    };
    for (const auto& c : cases) {
        const auto sizes = testFileSizes(c.test, c.freeBytes, 1, c.fileSize);
        EXPECT_EQ(sizes.filler[0], c.filler) << "test " << c.test << " free " << c.freeBytes;
        EXPECT_EQ(sizes.test[0], c.testFile) << "test " << c.test;
        // The third argument of 1 asks for one size, so the second entries of both arrays must
        // stay zero.
        EXPECT_EQ(sizes.test[1] + sizes.filler[1], 0u);
    }
}

TEST(DiskFigures, SpeedTextsInEveryUnit) {
    struct Case {
        float speed;
        uint32_t frame;
        int32_t unit;
        float rate;
        const char* text;
    };
    // The cases fix the units: a speed of 100 with a 1048576-byte frame reads as 100.0 fps, and at
    // a rate of 25 that is 4.00 streams; a frame of 0 gives zero rather than a division by it.
    const Case cases[] = {
        {123.56f, 699840, kSpeedMBPerSecond, 29.97f, "Write: 123.6 MB/s"},
        {100.0f, 1048576, kSpeedFramesPerSecond, 29.97f, "Write: 100.0 fps"},
        {100.0f, 1048576, kSpeedStreams, 25.0f, "Write: 4.00 streams"},
        {100.0f, 0, kSpeedFramesPerSecond, 29.97f, "Write: 0.0 fps"},
        {100.0f, 0, kSpeedStreams, 29.97f, "Write: 0.00 streams"},
        {0.0f, 699840, kSpeedMBPerSecond, 29.97f, "Write: 0.0 MB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diskSpeedText("Write", c.speed, c.frame, c.unit, c.rate), c.text);
    }
    // Half the speed with half the frame, 50 and 524288, still gives 100.0 fps, under the caller's
    // own prefix.
    EXPECT_EQ(diskSpeedText("Read", 50.0f, 524288, kSpeedFramesPerSecond, 29.97f), "Read: 100.0 fps");
}

TEST(DiskFigures, ErrorTextsSayWhatTheCodeMeans) {
    // Known codes get a meaning in parentheses; an unknown one such as -5000 is shown bare.
    const std::pair<int32_t, const char*> cases[] = {
        {-34, "Write: error -34 (volume full)"},
        {-44, "Write: error -44 (volume locked)"},
        {42, "Write: error 42 (can't open file)"},
        {-108, "Write: error -108 (out of memory)"},
        {-5000, "Write: error -5000"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(diskErrorText("Write", error), text);
    EXPECT_EQ(diskErrorText("Read", 60), "Read: error 60 (read stopped short)");
}

TEST(DiskFigures, ATestFilesNameInItsVolume) {
    // The volume matches only as a prefix that ends at a slash, so /tmp/diskette keeps its whole
    // path, as do a path outside the volume, the volume itself, and any path when the volume is
    // empty; doubled slashes after the volume are dropped.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/Volumes/Disk/DiskThumpTest0.dtt", "/Volumes/Disk", "DiskThumpTest0.dtt"},
        {"//DiskThumpTest0.dtt", "/", "DiskThumpTest0.dtt"},  // the root's files
        {"/tmp/disk//DiskThumpTest0.dtt", "/tmp/disk", "DiskThumpTest0.dtt"},
        {"/tmp/diskette/DiskThumpTest0.dtt", "/tmp/disk", "/tmp/diskette/DiskThumpTest0.dtt"},
        {"/elsewhere/DiskThumpTest0.dtt", "/tmp/disk", "/elsewhere/DiskThumpTest0.dtt"},
        {"/tmp/disk", "/tmp/disk", "/tmp/disk"},
        {"/tmp/disk/x", "", "/tmp/disk/x"},
    };
    for (const auto& [path, volume, name] : cases) EXPECT_EQ(nameInVolume(path, volume), name) << path << " in " << volume;
}
