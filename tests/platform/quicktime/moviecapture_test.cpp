// Capturing into a movie file: a movie made with its storage, whose video
// media writes each frame into the file as it is added; then the movie is
// added to the storage and the file is read back, by our reader and by
// ffprobe, frame for frame. A write that fails is answered by the next add
// or the save, and the frames before it are kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capturefixture.h"
#include "filesizelimit.h"
#include "foundation/log.h"
#include "movietestsupport.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/capture/samplewriter.h"
#include "quicktime/movies/moviestorage.h"

using namespace movietest;
using namespace capturetest;

namespace {

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The frames into the track, the player's timecode track beside them, the movie into its file.
OSErr Finish(Capture& capture) {
    if (const OSErr err = capture.ShowAll()) return err;
    if (const OSErr err = AddHiddenTimecodeTrack(capture.movie(), kFrameDuration)) return err;
    return capture.Save();
}

// What ffprobe prints on standard output; its standard error into `errors`.
std::string Probe(const std::string& arguments, const std::string& errorsPath, std::string* errors) {
    std::string text;
    if (FILE* pipe = ::popen(("ffprobe -v error " + arguments + " 2>" + errorsPath).c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    const moviefixture::Bytes said = ReadAll(errorsPath);
    errors->assign(said.begin(), said.end());
    return text;
}

class MovieCapture : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    testsupport::OutsideFolder folder_;
};

struct CaptureCase {
    const char* what;
    FrameShape shape;
    uint32_t frames;
    size_t memoryOffset;  // from a block boundary
    bool probed;          // read by ffprobe too, where it is installed
};

// Frames under 64 KB go through the page cache; larger ones straight to the
// disk from block-aligned memory, or through a block of the writer's own
// with the last block padded; and 1080 frames as the digitizer hands them out.
constexpr CaptureCase kCaptures[] = {
    {"small frames", {96, 16}, 300, 0, true},
    {"whole blocks from aligned memory", {720, 64}, 40, 0, false},
    {"a partial last block from unaligned memory", {720, 65}, 20, 8, false},
    {"1080 'v210'", {1920, 1080}, 3, 0, true},
};

TEST_F(MovieCapture, FramesGoIntoTheFileAsTheyAreAddedAndReadBackExactly) {
    const bool probing = HaveFfmpeg();
    for (const CaptureCase& c : kCaptures) {
        const std::string path = Path("capture.mov");
        const size_t bytes = c.shape.Bytes();
        quicktime::FrameMemory memory(bytes + c.memoryOffset);
        auto* frame = reinterpret_cast<uint8_t*>(memory.data()) + c.memoryOffset;
        {
            Capture capture(path, c.shape);
            ASSERT_TRUE(capture.ok());
            for (uint32_t n = 0; n < c.frames; ++n) {
                DrawFrame(frame, bytes, n);
                ASSERT_EQ(capture.Add(frame), noErr) << c.what << ", frame " << n;
            }
            // Every frame reads back at once, from the file or from the writer's queue.
            ExpectFrames(capture.media(), c.shape, c.frames, std::string(c.what) + " before the save");
            ASSERT_EQ(Finish(capture), noErr) << c.what;
            EXPECT_GE(FileSize(path), 4096 + uint64_t(c.frames) * bytes) << c.what;
            ExpectFrames(capture.media(), c.shape, c.frames, std::string(c.what) + " after the save");
        }
        ScopedMovie reopened;
        ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << c.what << ": " << GetMovieFileProblem();
        ExpectFrames(MediaOfType(reopened.get(), VideoMediaType), c.shape, c.frames, std::string(c.what) + " reopened");
        EXPECT_NE(MediaOfType(reopened.get(), TimeCodeMediaType), nullptr) << c.what;

        if (!probing || !c.probed) continue;
        std::string errors;
        const std::string streams = Probe("-count_packets -show_streams " + path, Path("errors.txt"), &errors);
        EXPECT_EQ(errors, "") << c.what;
        EXPECT_NE(streams.find("codec_tag_string=v210"), std::string::npos) << c.what << "\n" << streams;
        EXPECT_NE(streams.find("nb_read_packets=" + std::to_string(c.frames) + "\n"), std::string::npos)
            << c.what << "\n" << streams;
        EXPECT_NE(streams.find("r_frame_rate=30000/1001"), std::string::npos) << c.what << "\n" << streams;
        EXPECT_NE(streams.find("timecode=00:00:00:00"), std::string::npos) << c.what << "\n" << streams;
    }
    if (!probing) GTEST_SKIP() << "read back by our reader only: ffprobe is not installed (scripts/setup installs it)";
}

// Holds a new capture's start (its file and journal made safe on the disk) on the writer's syncing thread
// until let go, or a minute at most, saying then that it was held that long.
class HeldStart {
public:
    HeldStart() : saved_(quicktime::SampleWriter::Defaults()) {
        quicktime::SampleWriter::Defaults().beforeStart = [this] {
            std::unique_lock lock(lock_);
            reached_ = true;
            changed_.notify_all();
            if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return letGo_; })) heldTooLong_ = true;
        };
    }
    ~HeldStart() {
        LetGo();
        quicktime::SampleWriter::Defaults() = saved_;
    }
    HeldStart(const HeldStart&) = delete;
    HeldStart& operator=(const HeldStart&) = delete;

    void LetGo() {
        const std::lock_guard lock(lock_);
        letGo_ = true;
        changed_.notify_all();
    }
    bool Reached() {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return reached_; });
    }
    bool HeldTooLong() {
        const std::lock_guard lock(lock_);
        return heldTooLong_;
    }

private:
    quicktime::SampleWriter::Options saved_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool reached_ = false, letGo_ = false, heldTooLong_ = false;
};

// Making the movie and taking its first frames wait for none of the syncs that make its start safe: they
// are the writer's own, and a save waits for them.
TEST_F(MovieCapture, TheStartIsMadeSafeOffTheThreadThatTakesFrames) {
    constexpr FrameShape kShape{720, 64};
    const std::string path = Path("capture.mov");
    HeldStart held;
    Capture capture(path, kShape);
    ASSERT_TRUE(capture.ok());
    ASSERT_TRUE(held.Reached()) << "the start was not made on the writer's thread";
    for (uint32_t n = 0; n < 5; ++n) ASSERT_EQ(capture.AddFrame(n), noErr) << n;
    EXPECT_FALSE(held.HeldTooLong()) << "making the movie or adding frames waited for the start";
    held.LetGo();
    ASSERT_EQ(Finish(capture), noErr);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    ExpectFrames(MediaOfType(reopened.get(), VideoMediaType), kShape, 5, "saved");
    EXPECT_EQ(GetMovieFileNotice(), "");
}

TEST_F(MovieCapture, FramesWrittenBeforeTheMovieIsAddedLieInAnOpenEndedDataAtom) {
    const std::string path = Path("unsaved.mov");
    constexpr FrameShape kShape{720, 64};
    quicktime::FrameMemory frame(kShape.Bytes());
    {
        Capture capture(path, kShape);
        ASSERT_TRUE(capture.ok());
        for (uint32_t n = 0; n < 3; ++n) {
            DrawFrame(reinterpret_cast<uint8_t*>(frame.data()), kShape.Bytes(), n);
            ASSERT_EQ(capture.Add(reinterpret_cast<uint8_t*>(frame.data())), noErr);
        }
    }
    // The program stopped before the movie was added: the frames stay, after the header block.
    const moviefixture::Bytes file = ReadAll(path);
    EXPECT_EQ(TopLevelTypes(file), (std::vector<uint32_t>{'ftyp', 'free', 'wide', 'mdat'}));
    ASSERT_GE(file.size(), 4096 + 3 * kShape.Bytes());
    moviefixture::Bytes expected(kShape.Bytes());
    for (uint32_t n = 0; n < 3; ++n) {
        DrawFrame(expected.data(), expected.size(), n);
        const size_t at = 4096 + n * kShape.Bytes();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(at))) << "frame " << n;
    }
}

// Both ways a capture is saved in place while it goes on.
enum class SavedBy { addMovieToStorage, updateMovieInStorage };

TEST_F(MovieCapture, FramesAddedAfterASaveInPlaceGoOnIntoTheFile) {
    constexpr FrameShape kShape{720, 64};
    for (const SavedBy by : {SavedBy::addMovieToStorage, SavedBy::updateMovieInStorage}) {
        const std::string what = by == SavedBy::addMovieToStorage ? "AddMovieToStorage" : "UpdateMovieInStorage";
        const std::string path = Path(what + ".mov");
        quicktime::FrameMemory frame(kShape.Bytes());
        auto* pixels = reinterpret_cast<uint8_t*>(frame.data());
        uint64_t savedSize = 0;
        {
            Capture capture(path, kShape);
            ASSERT_TRUE(capture.ok());
            const auto addFrames = [&](uint32_t from, uint32_t to) {
                for (uint32_t n = from; n < to; ++n) {
                    DrawFrame(pixels, kShape.Bytes(), n);
                    ASSERT_EQ(capture.Add(pixels), noErr) << what << ": frame " << n;
                }
            };
            addFrames(0, 3);
            ASSERT_EQ(capture.Save(), noErr) << what;
            addFrames(3, 6);
            ASSERT_EQ(by == SavedBy::addMovieToStorage ? capture.Save() : SaveInPlace(capture.movie()), noErr) << what;
            savedSize = FileSize(path);
            ExpectFrames(capture.media(), kShape, 6, what + ", saved twice");
            addFrames(6, 9);
            ExpectFrames(capture.media(), kShape, 9, what + ", unsaved");
        }
        // Closed unsaved: the last frames were written after the second movie, none held in memory.
        const moviefixture::Bytes file = ReadAll(path);
        EXPECT_EQ(TopLevelTypes(file), (std::vector<uint32_t>{'ftyp', 'free', 'wide', 'mdat', 'free', 'free', 'wide',
                                                              'mdat', 'moov', 'free', 'wide', 'mdat'}))
            << what;
        ASSERT_GE(file.size(), savedSize + 3 * kShape.Bytes()) << what;
        moviefixture::Bytes expected(kShape.Bytes());
        for (uint32_t n = 6; n < 9; ++n) {
            DrawFrame(expected.data(), expected.size(), n);
            const auto at = file.end() - long((9 - n) * kShape.Bytes());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), at)) << what << ": frame " << n;
        }
        // The file opens with the frames saved twice, and those after them from the journal.
        ScopedMovie reopened;
        ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << what << ": " << GetMovieFileProblem();
        EXPECT_NE(GetMovieFileNotice().find("recovered an interrupted capture: 3 samples"), std::string::npos)
            << what << ": " << GetMovieFileNotice();
        ExpectFrames(GetTrackMedia(GetMovieIndTrack(reopened.get(), 1)), kShape, 9, what + ", reopened");
    }
}

// How a failed write comes to be answered: by an add after it (the writer
// finds it a moment after the add that queued the frame returned), or by
// the save, which waits for every frame to be written.
enum class AnsweredBy { nextAdd, save };

struct FailureCase {
    const char* what;
    FrameShape shape;
    AnsweredBy answeredBy;
};

constexpr FailureCase kFailures[] = {
    {"page-cache frames, the next add", {96, 16}, AnsweredBy::nextAdd},
    {"direct frames, the next add", {720, 64}, AnsweredBy::nextAdd},
    {"page-cache frames, the save", {96, 16}, AnsweredBy::save},
    {"direct frames, the save", {720, 64}, AnsweredBy::save},
};

// Adds the frame again until an add answers an error, counting those taken in `accepted`; noErr if none
// did within two seconds.
OSErr AddUntilRefused(Capture& capture, const uint8_t* frame, uint32_t* accepted) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (const OSErr err = capture.Add(frame)) return err;
        ++*accepted;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return noErr;
}

TEST_F(MovieCapture, AFailedWriteIsAnsweredAndTheFramesBeforeItAreSaved) {
    constexpr uint32_t kFit = 5;
    for (const FailureCase& c : kFailures) {
        const std::string path = Path("full.mov");
        const size_t bytes = c.shape.Bytes();
        quicktime::FrameMemory frame(bytes);
        auto* pixels = reinterpret_cast<uint8_t*>(frame.data());
        Capture capture(path, c.shape);
        ASSERT_TRUE(capture.ok());
        {
            const FileSizeLimit limit(4096 + kFit * bytes + bytes / 2);
            fnd::LogCapture log;
            uint32_t accepted = 0;
            for (uint32_t n = 0; n <= kFit; ++n) {
                DrawFrame(pixels, bytes, n);
                ASSERT_EQ(capture.Add(pixels), noErr) << c.what << ", frame " << n << " is queued";
                ++accepted;
            }
            const OSErr err =
                c.answeredBy == AnsweredBy::nextAdd ? AddUntilRefused(capture, pixels, &accepted) : capture.Save();
            EXPECT_NE(err, noErr) << c.what;
            EXPECT_EQ(GetMediaSampleCount(capture.media()), int32_t(kFit)) << c.what << ": the lost frames are forgotten";
            EXPECT_EQ(FileSize(path), 4096 + kFit * bytes) << c.what << ": the failed frame is cut off";
            // The caller learns how many of the frames it was told were taken are lost, and why; so does the log.
            quicktime::SampleWriter::Figures figures;
            ASSERT_TRUE(quicktime::MovieWriteQueueFigures(capture.movie(), &figures)) << c.what;
            EXPECT_EQ(figures.samplesLost, accepted - kFit) << c.what;
            EXPECT_EQ(figures.lostTo, err) << c.what;
            EXPECT_TRUE(log.contains("the last " + std::to_string(accepted - kFit) + " added are lost"))
                << c.what << ": " << (log.messages().empty() ? "" : log.messages().back());
        }
        // Room again: the movie of the frames that were written is saved.
        ASSERT_EQ(Finish(capture), noErr) << c.what;
        ScopedMovie reopened;
        ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
        ExpectFrames(MediaOfType(reopened.get(), VideoMediaType), c.shape, kFit, c.what);
    }
}

// A caller that put the frames into its track before a failed write was
// answered finds the track ending with the frames kept, saved and reopened.
TEST_F(MovieCapture, AnEditMadeBeforeAFailedWriteIsAnsweredEndsWithTheFramesKept) {
    constexpr uint32_t kFit = 5;
    constexpr FrameShape kShape{720, 64};
    const std::string path = Path("edited.mov");
    quicktime::FrameMemory frame(kShape.Bytes());
    auto* pixels = reinterpret_cast<uint8_t*>(frame.data());
    Capture capture(path, kShape);
    ASSERT_TRUE(capture.ok());
    {
        const FileSizeLimit limit(4096 + kFit * kShape.Bytes() + kShape.Bytes() / 2);
        for (uint32_t n = 0; n <= kFit; ++n) {
            DrawFrame(pixels, kShape.Bytes(), n);
            ASSERT_EQ(capture.Add(pixels), noErr) << "frame " << n << " is queued";
        }
        ASSERT_EQ(capture.ShowAll(), noErr);
        EXPECT_NE(capture.Save(), noErr);
    }
    const TimeValue keptDuration = TimeValue(kFit) * kFrameDuration;
    EXPECT_EQ(GetMediaDuration(capture.media()), keptDuration);
    // The movie holds the one track.
    const TimeValue keptInMovie = TimeValue(int64_t(keptDuration) * GetMovieTimeScale(capture.movie()) / kScale);
    EXPECT_EQ(GetMovieDuration(capture.movie()), keptInMovie);
    ASSERT_EQ(capture.Save(), noErr);

    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    ExpectFrames(MediaOfType(reopened.get(), VideoMediaType), kShape, kFit, "reopened");
    EXPECT_EQ(GetMovieDuration(reopened.get()), keptInMovie);
}

}  // namespace
