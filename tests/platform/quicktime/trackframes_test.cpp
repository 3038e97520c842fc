// Reading a track's samples for its codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "diskbytes.h"
#include "movietestsupport.h"
#include "quicktime/play/frameledger.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/model/moviemodel.h"
#include "quicktime/play/playbackstate.h"
#include "quicktime/play/samplereadahead.h"
#include "quicktime/play/trackframes.h"

namespace {

// A file whose reads wait until the test lets them go, as a disk that stalls.
class StalledBytes final : public quicktime::MovieBytes {
public:
    // Holds the file whose bytes each read returns once the test lets it go.
    explicit StalledBytes(std::shared_ptr<const quicktime::MovieBytes> file) : file_(std::move(file)) {}
    uint64_t Size() const override { return file_->Size(); }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        // Signals the test that a read has started, then blocks on goOn_ until letGo, so the stall
        // happens inside Read with whatever locks the caller holds.
        reading_.set_value();
        goOn_.wait();
        return file_->Read(offset, into, count);
    }
    // A promise gives up its future only once, so this is to be called once per object, before the
    // read it waits for.
    std::shared_future<void> reading() const { return reading_.get_future().share(); }
    void letGo() { release_.set_value(); }

private:
    std::shared_ptr<const quicktime::MovieBytes> file_;
    mutable std::promise<void> reading_;
    std::promise<void> release_;
    // Declared after release_ so that release_ is built before its future is taken; the shared
    // future lets the const Read wait without touching the promise.
    std::shared_future<void> goOn_ = release_.get_future().share();
};

// A movie of 120 frames of 100 at 600 a second (6 a second: 3 s of play is
// 18 frames), its samples read from a file on a disk.
class ReadAheadMovie {
public:
    // At 100 per frame and 600 a second, 6 frames make a second, so 120 frames run 20 s.
    static constexpr uint32_t kFrames = 120;
    static constexpr int64_t kFrameDuration = 100;
    static constexpr size_t kFrameBytes = 8;

    // stalled decides whether the disk holds its reads until LetGo; EXPECT rather than ASSERT is
    // used inside a constructor.
    explicit ReadAheadMovie(bool stalled) {
        moviefixture::MovieRecipe recipe;
        recipe.tracks = {movietest::SmallVideo(kFrames, kFrameDuration, kFrameBytes)};
        EXPECT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, &movie_), noErr);
        owned_ = std::make_unique<movietest::ScopedMovie>(movie_);
        disk_ = movietest::PutOnDisk(movie_, stalled, &trackID_);
    }
    Movie movie() const { return movie_; }
    uint32_t track() const { return trackID_; }
    movietest::DiskBytes& disk() { return *disk_; }
    // Frame n starts at n times the frame duration, so frame 5 is at 500.
    quicktime::TrackFrame Frame(uint32_t n) const { return quicktime::TrackFrameAt(movie_, trackID_, n * kFrameDuration); }
    // Frame n shows sample n.
    std::set<uint32_t> FramesAsked() const { return movietest::SamplesAsked(movie_, trackID_, *disk_, kFrames); }
    bool WaitForFrames(const std::set<uint32_t>& frames) const {
        return movietest::WaitForSamples(movie_, trackID_, *disk_, frames, kFrames);
    }

private:
    Movie movie_ = nullptr;
    std::unique_ptr<movietest::ScopedMovie> owned_;
    uint32_t trackID_ = 0;
    std::shared_ptr<movietest::DiskBytes> disk_;
};

// Counts past the last frame wrap to the start: FrameSpan(110, 18) is 110 to 119 and 0 to 7.
std::set<uint32_t> FrameSpan(uint32_t first, uint32_t count) {
    std::set<uint32_t> frames;
    for (uint32_t n = first; n < first + count; ++n) frames.insert(n % ReadAheadMovie::kFrames);
    return frames;
}

}  // namespace

// A frame read from a stalled disk once held the movie calls' lock for the
// whole stall, so a capture adding frames to another movie waited behind it.
TEST(TrackFrames, ASampleReadWaitingOnTheDiskHoldsUpNoOtherMovieCall) {
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {movietest::SmallVideo(3)};
    Movie movie = nullptr;
    ASSERT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, &movie), noErr);
    movietest::ScopedMovie owned(movie);
    const Track track = GetMovieIndTrack(movie, 1);
    std::shared_ptr<StalledBytes> stalled;
    uint32_t trackID = 0;
    {
        // The lock is held only while the media's file is swapped for the stalling one and is
        // dropped before the read starts, so only the read under test can hold it.
        const auto lock = quicktime::LockMovies();
        trackID = quicktime::FindTrack(track)->trackId;
        quicktime::MediaData& media = *quicktime::FindTrack(track)->media;
        stalled = std::make_shared<StalledBytes>(media.movieFile);
        media.movieFile = stalled;
    }
    // Taken before the reading thread starts.
    const std::shared_future<void> reading = stalled->reading();
    auto ledger = std::make_shared<quicktime::FrameLedger>();
    quicktime::FrameLedger::Ticket ticket;
    int32_t size = 0;
    auto read = std::async(std::launch::async, [&] {
        // Reads sample 1 on its own thread, where it blocks inside StalledBytes::Read.
        return quicktime::ReadTrackSample(movie, trackID, 1, *ledger, &ticket, &size);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Releasing first lets the blocked read return, so read.get() below and the future's
        // destructor do not wait forever.
        stalled->letGo();
        FAIL() << "the sample was not read from its file: error " << read.get();
    }
    // Asked while the read is still stalled; it can answer only if the sample read is not holding
    // the movie calls' lock.
    auto other = std::async(std::launch::async, [&] { return GetMovieDuration(movie); });
    const bool answered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before the checks so the read finishes whatever they find.
    stalled->letGo();
    EXPECT_TRUE(answered) << "another movie call waited for the stalled read";
    EXPECT_EQ(other.get(), 300);
    ASSERT_EQ(read.get(), noErr);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(static_cast<uint8_t>(ticket.data[0]), 2) << "sample 1's bytes";
    ledger->Settle(ticket.id);
}

// The road hands its output a few frames ahead; the samples of the next
// seconds of play are asked of the disk before that, by a thread of their
// own, so that a stalled disk holds up neither the road nor the frames.
TEST(SampleReadAhead, AsksTheDiskForTheNextSecondsOfPlayWithoutWaitingForIt) {
    ReadAheadMovie movie(true);
    const quicktime::PlayRange range{0, ReadAheadMovie::kFrames * ReadAheadMovie::kFrameDuration};
    {
        quicktime::SampleReadAhead readAhead(movie.movie(), movie.track());
        // Run on another thread so that a Follow blocked on the stalled disk shows up as a timeout
        // instead of hanging the test.
        auto follow = std::async(std::launch::async, [&] { readAhead.Follow(movie.Frame(0), fixed1, 600, range); });
        // Whether Follow returned is judged before LetGo, while the disk still holds every read.
        const bool returned = follow.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(movie.WaitForFrames({0})) << "the next frame's sample was not asked for";
        movie.disk().LetGo();
        EXPECT_TRUE(returned) << "following the play waited for the disk";
        // 18 frames is 3 s of play at 6 frames a second.
        EXPECT_TRUE(movie.WaitForFrames(FrameSpan(0, 18)));
    }
    // Checked after readAhead has gone out of scope, so no later ask can land after the check.
    EXPECT_EQ(movie.FramesAsked(), FrameSpan(0, 18)) << "3 s of play, and no more";
    // The next frame first.
    EXPECT_EQ(movie.disk().Asked().front().first, quicktime::TrackSampleBytes(movie.movie(), movie.track(), 0).offset);
}

TEST(SampleReadAhead, FollowsJumpsLoopsAndRates) {
    struct Step {
        uint32_t frame;
        Fixed rate;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::set<uint32_t> asked;
    };
    const std::vector<Case> cases = {
        {"played on", {{0, fixed1}, {5, fixed1}}, FrameSpan(0, 23)},
        {"twice as fast", {{0, 2 * fixed1}}, FrameSpan(0, 36)},
        {"a jump", {{0, fixed1}, {60, fixed1}}, [] {
             auto frames = FrameSpan(0, 18);
             frames.merge(FrameSpan(60, 18));
             return frames;
         }()},
        {"to the end and round to the start", {{110, fixed1}}, FrameSpan(110, 18)},
        {"backward", {{40, -fixed1}}, FrameSpan(23, 18)},
        {"a range shorter than the read-ahead, once", {{50, 10 * fixed1}}, FrameSpan(0, 120)},
    };
    const quicktime::PlayRange range{0, ReadAheadMovie::kFrames * ReadAheadMovie::kFrameDuration};
    for (const Case& c : cases) {
        // A fresh, unstalled movie for each case, so its disk's asks are that case's alone.
        ReadAheadMovie movie(false);
        {
            quicktime::SampleReadAhead readAhead(movie.movie(), movie.track());
            for (const Step& step : c.steps) {
                readAhead.Follow(movie.Frame(step.frame), step.rate, 600, range);
                // Each step's frames are asked for before play goes on.
                const uint32_t count = std::min<uint32_t>(18 * std::abs(step.rate / fixed1), ReadAheadMovie::kFrames);
                // Backward play asks for the frames that end at the current one: from 40 at -1,
                // first is 40 + 1 - 18 = 23, so 23 to 40.
                const uint32_t first = step.rate > 0 ? step.frame : step.frame + 1 - count;
                EXPECT_TRUE(movie.WaitForFrames(FrameSpan(first, count))) << c.name;
            }
        }
        EXPECT_EQ(movie.FramesAsked(), c.asked) << c.name;
        // Frames that two steps share, such as 5 to 17 in "played on", must have been read from
        // disk only once.
        EXPECT_EQ(movie.disk().BytesAsked(), c.asked.size() * ReadAheadMovie::kFrameBytes) << c.name << ": each frame once";
    }
}
