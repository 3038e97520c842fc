/*
 * Works out the disk tests' figures: the test and filler file sizes for a test type and the free
 * space, a measured speed in the chosen unit, a path within its volume, and an error code with its
 * meaning.
 */
#include "TarnSystemTest/diskthumpfigures.h"

#include "files/fileerrors.h"
#include "foundation/log.h"

namespace {

constexpr uint64_t kFillerThreshold = 104857600;  // 100 MiB
constexpr uint64_t kBlock = 4096;

struct ErrorMeaning {
    int32_t error;
    const char* meaning;
};

// The results the engine's file calls give: the File Manager's codes, and
// the POSIX calls' own 42 (open), 60 (read) and 61 (write).
constexpr ErrorMeaning kErrorMeanings[] = {
    {dskFulErr, "volume full"},
    {wPrErr, "volume locked"},
    {wrPermErr, "no write permission"},
    {permErr, "permission denied"},
    {ioErr, "I/O error"},
    {fnfErr, "file not found"},
    {dupFNErr, "file exists"},
    {bdNamErr, "bad file name"},
    {dirNFErr, "folder not found"},
    {nsvErr, "no such volume"},
    {notAFileErr, "not a file"},
    {memFullErr, "out of memory"},
    {42, "can't open file"},
    {60, "read stopped short"},
    {61, "write stopped short"},
};

}  // namespace

TestFileSizes testFileSizes(int32_t testType, uint64_t freeBytes, int32_t streamCount, uint64_t fileSize) {
    TestFileSizes sizes;
    // A stream count below 1 counts as one stream.
    const uint64_t needed = static_cast<uint64_t>(streamCount < 1 ? 1 : streamCount) * fileSize;
    uint64_t rest = 0;
    // A filler is made only with more than 100 MiB free and more free space than the test files
    // need, and it uses 90% of what is left. Free 1100 MiB and needed 100 MiB give rest = 900 MiB.
    if (freeBytes > kFillerThreshold && freeBytes > needed) rest = ((freeBytes - needed) / 10) * 9;
    switch (testType) {
        case kTestOuter:
        case kTestSweepVideoFrame:
        case kTestSweepBinaryFrame:
        case kTestSweepFile:
            sizes.test[0] = fileSize;
            break;
        case kTestMiddle:
            // Half of rest, rounded down to whole 4096-byte blocks: 450 MiB in the example.
            sizes.filler[0] = (rest / 2) / kBlock * kBlock;
            sizes.test[0] = fileSize;
            break;
        case kTestInner:
            // 90% of rest, rounded down to whole blocks: 810 MiB in the example.
            sizes.filler[0] = ((rest / 10) * 9) / kBlock * kBlock;
            sizes.test[0] = fileSize;
            break;
        // Any other test type returns the sizes as default-constructed.
        default:
            break;
    }
    return sizes;
}

std::string diskSpeedText(const char* direction, float speed, uint32_t frameSize, int32_t unit, float frameRate) {
    switch (unit) {
        case kSpeedFramesPerSecond: {
            // The speed is in MiB/s, so it is scaled to bytes and divided by the frame's bytes.
            // 100 MiB/s with 1 MiB frames gives 100 fps. A zero frame size gives 0.
            const double fps = frameSize == 0 ? 0.0 : speed * 1048576.0 / frameSize;
            return fnd::format("%s: %3.1f fps", direction, fps);
        }
        case kSpeedStreams: {
            // One stream's bytes per second. With 1 MiB frames at 25 fps, 100 MiB/s gives 4.00
            // streams.
            const double perStream = static_cast<double>(frameSize) * frameRate;
            const double streams = perStream > 0 ? speed * 1048576.0 / perStream : 0.0;
            return fnd::format("%s: %1.2f streams", direction, streams);
        }
        default:
            return fnd::format("%s: %3.1f MB/s", direction, speed);
    }
}

std::string nameInVolume(const std::string& path, const std::string& volumePath) {
    // A path outside the volume, or an empty volume path, comes back unchanged.
    if (volumePath.empty() || path.compare(0, volumePath.size(), volumePath) != 0) return path;
    const size_t end = path.find_first_not_of('/', volumePath.size());
    // The match must end at a path boundary, so "/Vol" does not match "/Volume2/x". The volume
    // path itself, or one followed only by slashes, comes back unchanged.
    const bool atBoundary = volumePath.back() == '/' || (path.size() > volumePath.size() && path[volumePath.size()] == '/');
    if (!atBoundary || end == std::string::npos) return path;
    return path.substr(end);
}

std::string diskErrorText(const char* direction, int32_t error) {
    // A code missing from the table is shown by its number alone.
    for (const ErrorMeaning& row : kErrorMeanings) {
        if (row.error == error) return fnd::format("%s: error %d (%s)", direction, error, row.meaning);
    }
    return fnd::format("%s: error %d", direction, error);
}
