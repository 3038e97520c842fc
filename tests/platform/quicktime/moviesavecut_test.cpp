// A save in place cut short after any of its steps, by a crash or a power
// cut: the movie layer and another program's reader (ffprobe) read the same
// version of the movie from what is left, the old or the new, and the next
// save leaves the file one movie, which both read alike again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "loopext4.h"
#include "movietestsupport.h"
#include "quicktime/movies/movieedit.h"
#include "quicktime/movies/moviestorage.h"
#include "support/programoutput.h"

using namespace movietest;
using moviefixture::Bytes;

namespace {

// A version of the movie as each reader reads it.
struct VersionRead {
    std::string ffprobe, ours;
    bool operator==(const VersionRead&) const = default;
};

std::ostream& operator<<(std::ostream& out, const VersionRead& r) {
    return out << "ffprobe: [" << r.ffprobe << "], ours: [" << r.ours << "]";
}

VersionRead ReadVersion(const std::string& path) {
    VersionRead reading;
    reading.ffprobe = ProgramOutput("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames "
                                    "-of csv=p=0 " + path + " 2>&1");
    ScopedMovie movie;
    if (OpenFromPath(path, movie.out()) != noErr) {
        reading.ours = "does not open: " + GetMovieFileProblem();
    } else {
        reading.ours = std::to_string(GetMovieTrackCount(movie.get())) + " tracks, " +
                       std::to_string(GetMovieDuration(movie.get())) + " long";
    }
    return reading;
}

size_t MovieAtomCount(const std::string& path) {
    const std::vector<uint32_t> types = TopLevelTypes(ReadAll(path));
    return static_cast<size_t>(std::count(types.begin(), types.end(), uint32_t('moov')));
}

// The first `frames` frames of the movie cleared; with `timecode`, the movie
// player's timecode track added, whose one sample the save writes before
// the movie.
void ClearFramesAddingTimecode(Movie movie, int frames, bool timecode) {
    const OSType vide = VideoMediaType;
    TimeValue end = 0;
    for (int i = 0; i < frames; ++i) GetMovieNextInterestingTime(movie, nextTimeStep, 1, &vide, end, fixed1, &end, nullptr);
    SetMovieSelection(movie, 0, end);
    ClearMovieSelection(movie);
    if (timecode) {
        ASSERT_EQ(AddHiddenTimecodeTrack(movie, 1001), noErr);
    }
}

// Calls `after` after each step of a save in place while it lives.
class EveryStep {
public:
    explicit EveryStep(std::function<void(int)> after) { quicktime::AfterSaveStep() = std::move(after); }
    ~EveryStep() { quicktime::AfterSaveStep() = nullptr; }
    EveryStep(const EveryStep&) = delete;
    EveryStep& operator=(const EveryStep&) = delete;
};

// Opens the movie at `path`, edits it and saves it in place, keeping what the
// file holds after each step of the save that changed it, as a crash there
// would leave it with every write before it on the disk; `steps` receives
// how many steps there were.
std::vector<Bytes> SaveKeepingEveryStep(const std::string& path, int frames, bool timecode, int* steps = nullptr) {
    std::vector<Bytes> states;
    const EveryStep keep([&](int step) {
        if (steps) *steps = step;
        Bytes now = ReadAll(path);
        if (states.empty() || states.back() != now) states.push_back(std::move(now));
    });
    ScopedMovie movie;
    EXPECT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
    ClearFramesAddingTimecode(movie.get(), frames, timecode);
    EXPECT_EQ(SaveInPlace(movie.get()), noErr) << GetMovieFileProblem();
    return states;
}

class MovieSaveCut : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg and ffprobe programs are not installed (scripts/setup installs them)";
        ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30000/1001:duration=1 -c:v rawvideo "
                               "-pix_fmt uyvy422 -tag:v 2vuy -movie_timescale 30000 " + Path("made.mov")));
        made_ = ReadAll(Path("made.mov"));
    }
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

    // Each state is read as `before` by both readers, or as `after` by both.
    void ExpectOneVersionInEach(const std::vector<Bytes>& states, const VersionRead& before, const VersionRead& after) {
        ASSERT_NE(before.ffprobe, after.ffprobe);
        ASSERT_NE(before.ours, after.ours);
        for (size_t i = 0; i < states.size(); ++i) {
            WriteFile(Path("state.mov"), states[i]);
            const VersionRead reading = ReadVersion(Path("state.mov"));
            EXPECT_TRUE(reading == before || reading == after)
                << "after change " << i + 1 << " of " << states.size() << ": " << reading << "\nbefore: " << before
                << "\nafter: " << after;
        }
    }

    testsupport::OutsideFolder folder_;
    Bytes made_;
};

TEST_F(MovieSaveCut, EveryStepOfASaveLeavesOneVersionToEveryReaderAndTheNextSaveOneMovie) {
    // The movie as made, and as a capture leaves it after a save: its last atom open-ended.
    Bytes openEnded = made_;
    const Bytes tail = {0, 0, 0, 0, 'm', 'd', 'a', 't', 1, 2, 3, 4, 5, 6, 7, 8};
    openEnded.insert(openEnded.end(), tail.begin(), tail.end());
    for (const auto& [name, original] : {std::pair{"as made", made_}, std::pair{"open-ended", openEnded}}) {
        SCOPED_TRACE(name);
        const std::string path = Path("movie.mov");
        WriteFile(path, original);
        const VersionRead before = ReadVersion(path);
        const std::vector<Bytes> states = SaveKeepingEveryStep(path, 10, true);
        EXPECT_EQ(MovieAtomCount(path), 1u);
        ExpectOneVersionInEach(states, before, ReadVersion(path));
        // From whatever a cut left, the next save goes as safely, and frees every movie but its own.
        for (size_t i = 0; i < states.size(); ++i) {
            SCOPED_TRACE("saved again after change " + std::to_string(i + 1));
            const std::string again = Path("again.mov");
            WriteFile(again, states[i]);
            const VersionRead cut = ReadVersion(again);
            const std::vector<Bytes> next = SaveKeepingEveryStep(again, 5, false);
            EXPECT_EQ(MovieAtomCount(again), 1u);
            ExpectOneVersionInEach(next, cut, ReadVersion(again));
        }
    }
}

// The same on a disk whose power is cut after each step: what the save
// wrote since its last flush is on the disk, or (written out first) all of it.
TEST_F(MovieSaveCut, APowerCutAtAnyStepLeavesOneVersionToEveryReader) {
    LoopExt4 disk(folder_.path() / "disk", uint64_t{64} << 20);
    if (!disk.Why().empty()) GTEST_SKIP() << "no ext4 of the test's own to cut the power of: " << disk.Why();
    const std::string path = (disk.MountPoint() / "movie.mov").string();
    const auto writeOriginal = [&] {
        WriteFile(path, made_);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::syncfs(fd), 0);
        ::close(fd);
    };
    // The versions, and how many steps a save takes, from saves not cut.
    writeOriginal();
    const VersionRead before = ReadVersion(path);
    int steps = 0;
    SaveKeepingEveryStep(path, 10, true, &steps);
    const VersionRead after = ReadVersion(path);
    ASSERT_NE(before, after);
    const auto savedAgain = [&](const Bytes& file) {
        WriteFile(Path("again.mov"), file);
        SaveKeepingEveryStep(Path("again.mov"), 5, false);
        return ReadVersion(Path("again.mov"));
    };
    const VersionRead afterThenAgain = savedAgain(ReadAll(path)), beforeThenAgain = savedAgain(made_);
    int step = 0;
    for (const bool written : {false, true}) {
        for (step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(written ? "everything written on the disk, " : "") + "cut after step " +
                         std::to_string(step));
            writeOriginal();
            {
                const EveryStep cut([&](int now) {
                    if (now != step) return;
                    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (written && fd >= 0) ::fsync(fd);
                    if (fd >= 0) ::close(fd);
                    EXPECT_TRUE(disk.CutPower());
                });
                ScopedMovie movie;
                ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
                ClearFramesAddingTimecode(movie.get(), 10, true);
                SaveInPlace(movie.get());
            }
            ASSERT_TRUE(disk.Remount()) << disk.Why();
            const VersionRead cut = ReadVersion(path);
            EXPECT_TRUE(cut == before || cut == after) << cut << "\nbefore: " << before << "\nafter: " << after;
            SaveKeepingEveryStep(path, 5, false);
            EXPECT_EQ(MovieAtomCount(path), 1u);
            EXPECT_EQ(ReadVersion(path), cut == before ? beforeThenAgain : afterThenAgain);
        }
    }
}

}  // namespace
