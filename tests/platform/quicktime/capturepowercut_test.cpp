// A capture whose machine loses its power: on an ext4 of the test's own
// (loopext4.h), the capture's file system is shut down without writing its
// log, as a power cut leaves it, once the writer says its frames are safe
// on the disk; mounted again, the file opens with every one of those frames
// byte for byte, and nothing that was not added.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "capturefixture.h"
#include "loopext4.h"
#include "movietestsupport.h"
#include "quicktime/capture/samplewriter.h"

using namespace movietest;
using namespace capturetest;

namespace {

// The movie layer's writers say, while this lives, how far their files are safe on the disk.
class SafeOnDisk {
public:
    SafeOnDisk() : saved_(quicktime::SampleWriter::Defaults()) {
        quicktime::SampleWriter::Defaults().afterSync = [this](uint64_t through) {
            {
                const std::lock_guard lock(lock_);
                through_ = std::max(through_, through);
            }
            moved_.notify_all();
        };
    }
    ~SafeOnDisk() { quicktime::SampleWriter::Defaults() = saved_; }
    SafeOnDisk(const SafeOnDisk&) = delete;
    SafeOnDisk& operator=(const SafeOnDisk&) = delete;

    void WaitFor(uint64_t through) {
        std::unique_lock lock(lock_);
        moved_.wait(lock, [&] { return through_ >= through; });
    }

private:
    quicktime::SampleWriter::Options saved_;
    std::mutex lock_;
    std::condition_variable moved_;
    uint64_t through_ = 0;
};

class CapturePowerCut : public ::testing::Test {
protected:
    testsupport::OutsideFolder folder_;
};

// Frames under 64 KB go through the page cache, larger ones straight to the disk; both are whole blocks, so
// frame n ends at the first block and n + 1 frames.
constexpr FrameShape kCutShapes[] = {{96, 16}, {720, 64}};

TEST_F(CapturePowerCut, EveryFrameTheWriterMadeSafeComesBackAfterAPowerCut) {
    constexpr uint32_t kSafe = 12, kAfter = 4;
    for (const FrameShape shape : kCutShapes) {
        SCOPED_TRACE(shape.Bytes());
        LoopExt4 disk(folder_.path() / std::to_string(shape.Bytes()), uint64_t{64} << 20);
        if (!disk.Why().empty()) GTEST_SKIP() << "no ext4 of the test's own to cut the power of: " << disk.Why();
        const std::string path = (disk.MountPoint() / "capture.mov").string();
        {
            SafeOnDisk safe;
            Capture capture(path, shape);
            ASSERT_TRUE(capture.ok());
            for (uint32_t n = 0; n < kSafe; ++n) ASSERT_EQ(capture.AddFrame(n), noErr) << n;
            safe.WaitFor(quicktime::SampleWriter::kBlock + uint64_t{kSafe} * shape.Bytes());
            // Added after the last sync the test waited for: on the disk or not, but whole if they are there.
            for (uint32_t n = kSafe; n < kSafe + kAfter; ++n) ASSERT_EQ(capture.AddFrame(n), noErr) << n;
            ASSERT_TRUE(disk.CutPower());
        }
        ASSERT_TRUE(disk.Remount()) << disk.Why();
        ScopedMovie movie;
        int16_t refNum = 0;
        const OSErr opened = OpenMovieFile(path, &refNum, fsRdPerm);
        const OSErr read = opened == noErr ? NewMovieFromFile(movie.out(), refNum, nullptr, nullptr, 0, nullptr) : opened;
        CloseMovieFile(refNum);
        ASSERT_EQ(read, noErr) << GetMovieFileProblem();
        const Media media = GetTrackMedia(GetMovieIndTrackType(movie.get(), 1, VideoMediaType, movieTrackMediaType));
        const int32_t count = GetMediaSampleCount(media);
        EXPECT_GE(count, int32_t(kSafe));
        EXPECT_LE(count, int32_t(kSafe + kAfter));
        ExpectFrames(media, shape, uint32_t(std::max(count, 0)), "after the power cut");
    }
}

}  // namespace
