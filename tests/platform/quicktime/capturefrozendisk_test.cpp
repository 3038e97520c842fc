// A capture killed while its disk is frozen, as a hung disk holds its
// writers: on an ext4 of the test's own (loopext4.h), frozen once the
// capture's first frames are on it, the frames added after the freeze and
// the journal's records of them lie only in the write queue's file in
// /dev/shm when the program is killed. Thawed, the movie opens with every
// frame and the file goes; or a new capture into the movie's file removes
// it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capturefixture.h"
#include "capturekill.h"
#include "foundation/log.h"
#include "loopext4.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/movies/moviestorage.h"

using namespace movietest;
using namespace capturetest;

namespace {

class CaptureFrozenDisk : public ::testing::Test {
protected:
    testsupport::OutsideFolder folder_;
};

// Frames of whole blocks, written straight to the disk.
constexpr FrameShape kFrozenShape{720, 64};
constexpr uint32_t kBeforeTheFreeze = 6, kFrozen = 5;

// A child capturing into `path`: its first frames reach the disk, which the parent then freezes; the
// frames added after it are kept in the write queue's file, and the child waits to be killed. Answers
// once the child is dead and the disk thawed.
void KillWhileFrozen(LoopExt4& disk, const std::string& path) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto say = [&](char what) { return ::write(toParent[1], &what, 1) == 1; };
        Capture capture(path, kFrozenShape);
        for (uint32_t n = 0; n < kBeforeTheFreeze; ++n) {
            if (!capture.ok() || capture.AddFrame(n) != noErr) ::_exit(say(0) ? 1 : 2);
        }
        const auto onDisk = [&] {
            struct stat st {};
            return ::stat(path.c_str(), &st) == 0 &&
                   uint64_t(st.st_size) >= quicktime::SampleWriter::kBlock + kBeforeTheFreeze * kFrozenShape.Bytes();
        };
        char frozen = 0;
        if (!WaitFor(onDisk) || !say(1) || ::read(toChild[0], &frozen, 1) != 1) ::_exit(say(0) ? 1 : 2);
        for (uint32_t n = kBeforeTheFreeze; n < kBeforeTheFreeze + kFrozen; ++n) {
            if (capture.AddFrame(n) != noErr) ::_exit(say(0) ? 1 : 2);
        }
        const auto kept = [&] {
            quicktime::SampleWriter::Figures figures;
            return quicktime::MovieWriteQueueFigures(capture.movie(), &figures) && figures.samplesKept >= kFrozen;
        };
        say(WaitFor(kept) ? 1 : 0);
        ::pause();
        ::_exit(1);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    char said = 0;
    const bool written = ::read(toParent[0], &said, 1) == 1 && said == 1;
    const bool froze = written && disk.Freeze();
    const char go = 1;
    const bool kept = froze && ::write(toChild[1], &go, 1) == 1 && ::read(toParent[0], &said, 1) == 1 && said == 1;
    ::kill(child, SIGKILL);
    // A writer waiting for the frozen disk ends only once it thaws.
    const bool thawed = !froze || disk.Thaw();
    ::waitpid(child, nullptr, 0);
    ::close(toParent[0]);
    ::close(toChild[1]);
    ASSERT_TRUE(written) << "the child's first frames did not reach the disk";
    ASSERT_TRUE(froze) << "the disk could not be frozen";
    ASSERT_TRUE(thawed) << "the disk could not be thawed";
    ASSERT_TRUE(kept) << "the frames added while the disk was frozen were not kept";
}

TEST_F(CaptureFrozenDisk, EveryFrameAddedWhileTheDiskWasFrozenComesBackOrGoesWithANewCapture) {
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "opened again" : "replaced by a new capture");
        LoopExt4 disk(folder_.path() / (opened ? "opened" : "replaced"), uint64_t{64} << 20);
        if (!disk.Why().empty()) GTEST_SKIP() << "no ext4 of the test's own to freeze: " << disk.Why();
        const std::string path = (disk.MountPoint() / "capture.mov").string();
        KillWhileFrozen(disk, path);
        if (HasFatalFailure()) return;
        const std::vector<std::string> rings = RingsOf(path);
        ASSERT_EQ(rings.size(), size_t{1});
        if (opened) {
            ScopedMovie movie;
            ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
            EXPECT_NE(GetMovieFileNotice().find("taken from its write queue"), std::string::npos)
                << GetMovieFileNotice();
            ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kFrozenShape, kBeforeTheFreeze + kFrozen, "recovered");
            EXPECT_FALSE(std::filesystem::exists(rings[0])) << "the write queue's file stayed once in the movie";
            continue;
        }
        const fnd::LogCapture log;
        {
            Capture capture(path, kFrozenShape);
            ASSERT_TRUE(capture.ok());
            EXPECT_FALSE(std::filesystem::exists(rings[0])) << "the killed capture's write queue outlived its movie";
            EXPECT_TRUE(log.contains("Removed 1 write queue")) << ::testing::PrintToString(log.messages());
            ASSERT_EQ(capture.AddFrame(0), noErr);
            ASSERT_EQ(capture.ShowAll(), noErr);
            ASSERT_EQ(capture.Save(), noErr);
        }
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
        EXPECT_EQ(GetMovieFileNotice(), "");
        ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kFrozenShape, 1, "the new capture");
        EXPECT_EQ(RingsOf(path), std::vector<std::string>{});
    }
}

}  // namespace
