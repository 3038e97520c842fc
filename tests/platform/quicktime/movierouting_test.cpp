#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "foundation/log.h"
#include "diskbytes.h"
#include "movietestsupport.h"
#include "quicktime/play/framerouting.h"
#include "quicktime/play/movieplayback.h"
#include "support/recordingdecompressor.h"
#include "support/recordingvideooutput.h"
#include "support/settableclock.h"

using movietest::kRate1;
using movietest::ScopedMovie;
using testsupport::RecordingDecompressor;
using testsupport::RecordingVideoOutput;
using testsupport::SettableClock;
using Completion = RecordingDecompressor::Completion;

namespace {

constexpr OSType kTestCodec = 'rtst';

// A movie of a test codec (frames of 100 at scale 600), whose sample i
// begins with the byte i + 1, on a clock the test moves.
moviefixture::MovieRecipe Frames(size_t count, OSType codec = kTestCodec) {
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {movietest::SmallVideo(count)};
    recipe.tracks[0].descriptions = {moviefixture::StoredVideoDescription(codec, 16, 16)};
    return recipe;
}

moviefixture::MovieRecipe TenFrames(OSType codec = kTestCodec) { return Frames(10, codec); }

class MovieRouting : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        clock_ = std::make_unique<SettableClock>(600);
        const Rect bounds{0, 0, 16, 16};
        ASSERT_EQ(QTNewGWorld(&world_, k32ARGBPixelFormat, &bounds), noErr);
    }
    void TearDown() override {
        DisposeMovie(movie_);
        DisposeGWorld(world_);
        output_.reset();
        codec_.reset();
        clock_.reset();
        quicktime::ResetComponentsForTests();
    }

    void Open(const moviefixture::MovieRecipe& recipe) {
        ASSERT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, &movie_), noErr);
        SetMovieMasterClock(movie_, clock_->instance(), nullptr);
        SetMovieGWorld(movie_, world_, nullptr);
    }
    void ToOutput(Completion completion) {
        codec_ = std::make_unique<RecordingDecompressor>(kTestCodec, std::vector<OSType>{'TarX'}, completion);
        output_ = std::make_unique<RecordingVideoOutput>();
        ASSERT_EQ(SetMovieVideoOutput(movie_, output_->instance()), noErr);
    }
    // Plays at rate 1 from the start to the end, a frame period a task,
    // with what the card does in a period after each.
    template <typename Period>
    void PlayThrough(Period period) {
        MoviesTask(movie_, 0);
        SetMovieRate(movie_, kRate1);
        for (int i = 0; i < 12; ++i) {
            MoviesTask(movie_, 0);
            period();
            clock_->Advance(100);
        }
        MoviesTask(movie_, 0);
    }

    std::unique_ptr<SettableClock> clock_;
    std::unique_ptr<RecordingDecompressor> codec_;
    std::unique_ptr<RecordingVideoOutput> output_;
    GWorldPtr world_ = nullptr;
    Movie movie_ = nullptr;
};

}  // namespace

TEST_F(MovieRouting, PlayedFramesReachTheOutputInOrderWithTheirTimes) {
    Open(TenFrames());
    ToOutput(Completion::byTest);
    PlayThrough([&] { codec_->Complete(); });  // the card shows one frame a period
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_LE(codec_->MostPending(), static_cast<size_t>(quicktime::kFramesAhead));
    const auto frames = codec_->Frames();
    EXPECT_FALSE(frames[0].timed);  // the stopped movie's frame, at once
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].timed) << "frame " << i;
        EXPECT_EQ(frames[i].time.value.value(), static_cast<int64_t>(i) * 100) << "frame " << i;
        EXPECT_EQ(frames[i].time.scale, 600);
        EXPECT_EQ(frames[i].time.base, GetMovieTimeBase(movie_));
        EXPECT_EQ(frames[i].time.duration, 100);
        EXPECT_EQ(frames[i].time.rate, kRate1);
    }
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.destination, (*GetGWorldPixMap(output_->world()))->baseAddr);
        EXPECT_TRUE(frame.bytesIntact) << "tag " << int{frame.tag};
    }
    codec_->Complete(codec_->Pending());
    EXPECT_EQ(GetMovieTime(movie_, nullptr), 1000);
    EXPECT_EQ(GetMovieRate(movie_), 0);
    EXPECT_EQ(codec_->TimeBaseSet(), GetMovieTimeBase(movie_));
}

// The output is handed a quarter of a second; the samples of the 3 s of play
// after that are asked of the disk before the road reads them.
TEST_F(MovieRouting, PlayAsksTheDiskForTheSamplesAfterThoseHandedOver) {
    constexpr uint32_t kFrames = 40;
    Open(Frames(kFrames));
    uint32_t track = 0;
    const auto disk = movietest::PutOnDisk(movie_, false, &track);
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    codec_->Complete();  // the stopped movie's frame taken for the card
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    const size_t handed = codec_->Tags().size();
    ASSERT_EQ(handed, 1 + static_cast<size_t>(quicktime::kFramesAhead));
    std::set<uint32_t> after;
    for (uint32_t n = handed; n < handed + 18; ++n) after.insert(n);  // 3 s of frames of 100 at 600
    EXPECT_TRUE(movietest::WaitForSamples(movie_, track, *disk, after, kFrames));
    EXPECT_EQ(codec_->Tags().size(), handed) << "read ahead, not handed over";
    // Stopped and sent elsewhere, play follows from there.
    SetMovieRate(movie_, 0);
    SetMovieTimeValue(movie_, 3000);
    MoviesTask(movie_, 0);
    codec_->Complete(codec_->Pending());
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    EXPECT_TRUE(movietest::WaitForSamples(movie_, track, *disk, {39, 0, 1}, kFrames)) << "the end, then the start";
}

TEST_F(MovieRouting, PlayedBackwardFramesComeIntoViewAtTheirEnds) {
    Open(TenFrames());
    ToOutput(Completion::byTest);
    SetMovieTimeValue(movie_, 1000);
    MoviesTask(movie_, 0);  // nothing shows at the very end
    SetMovieRate(movie_, -kRate1);
    MoviesTask(movie_, 0);
    const auto frames = codec_->Frames();
    ASSERT_GE(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].tag, 10 - i);
        EXPECT_EQ(frames[i].time.value.value(), 1000 - static_cast<int64_t>(i) * 100);
        EXPECT_EQ(frames[i].time.rate, -kRate1);
    }
}

TEST_F(MovieRouting, AStopFlushesWhatWasHandedAheadAndEveryFrameCompletesOnce) {
    Open(TenFrames());
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    codec_->Complete();  // the card took the stopped frame
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    clock_->Advance(150);
    EXPECT_EQ(codec_->Pending(), size_t{quicktime::kFramesAhead});  // those ahead, none shown yet
    SetMovieRate(movie_, 0);
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Flushes(), 1);
    const auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), quicktime::kFramesAhead + 2u);
    EXPECT_EQ(frames.back().tag, 2);  // the frame where it stopped, at once
    EXPECT_FALSE(frames.back().timed);
    for (size_t i = 1; i + 1 < frames.size(); ++i) EXPECT_TRUE(frames[i].flushed && frames[i].bytesIntact) << i;
    EXPECT_EQ(codec_->Pending(), 1u);
    codec_->Complete();
    EXPECT_TRUE(codec_->Frames().back().bytesIntact);
}

TEST_F(MovieRouting, FramesDueAtTheEndPlayOutAndALoopsNextPassFollowsThemWithItsTimes) {
    Open(TenFrames());
    ToOutput(Completion::byTest);
    // The card shows a frame a period, three periods behind the movie's
    // clock; the task of the last period stops the movie at its end.
    auto playToTheEnd = [&] {
        for (int period = 0; period <= 10; ++period) {
            MoviesTask(movie_, 0);
            if (period >= 3) codec_->Complete();
            clock_->Advance(100);
        }
    };
    MoviesTask(movie_, 0);
    codec_->Complete();
    SetMovieRate(movie_, kRate1);
    playToTheEnd();
    ASSERT_EQ(GetMovieRate(movie_), 0) << "stopped at its end";
    EXPECT_EQ(codec_->Flushes(), 0) << "the last frames were due: nothing was flushed";
    EXPECT_EQ(codec_->Pending(), 1u);

    // Looped as the movie stands at its end: back to the start, played on.
    SetMovieTimeValue(movie_, 0);
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Flushes(), 0);
    const auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), 10u + quicktime::kFramesAhead - 1);
    for (size_t i = 10; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].tag, i - 9) << "the next pass from its first frame, " << i;
        EXPECT_TRUE(frames[i].timed) << "behind the frame due, in the stream with its time, " << i;
        EXPECT_EQ(frames[i].time.value.value(), static_cast<int64_t>(i - 10) * 100) << i;
    }
    playToTheEnd();
    codec_->Complete(codec_->Pending());
    std::vector<uint8_t> passes;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint8_t tag = 1; tag <= 10; ++tag) passes.push_back(tag);
    }
    EXPECT_EQ(codec_->Tags(), passes);
    for (const auto& frame : codec_->Frames()) EXPECT_FALSE(frame.flushed) << "tag " << int{frame.tag};

    // Left at its end, the movie tells the output play is over once its
    // last frames are shown.
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Flushes(), 1);
    EXPECT_EQ(codec_->Tags(), passes) << "nothing stands at the end to be shown again";
}

TEST_F(MovieRouting, APrerolledMovieHandsItsFirstFramesOverBeforeItsClockStarts) {
    Open(TenFrames());
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    codec_->Complete();  // the card took the stopped frame
    ASSERT_EQ(PrerollMovie(movie_, 0, kRate1), noErr);
    EXPECT_EQ(GetMovieRate(movie_), 0);
    EXPECT_EQ(codec_->Pending(), size_t{quicktime::kFramesAhead});
    EXPECT_EQ(codec_->TimeBaseSet(), GetMovieTimeBase(movie_)) << "the codec is open on the movie's road";

    // The first task after play comes two and a half frames late, as behind
    // a first frame that costs many: the frames handed over stand, none lost.
    SetMovieRate(movie_, kRate1);
    for (int period = 0; period < 2; ++period) {
        codec_->Complete();
        clock_->Advance(100);
    }
    clock_->Advance(50);
    for (int i = 0; i < 10; ++i) {
        MoviesTask(movie_, 0);
        codec_->Complete();
        clock_->Advance(100);
    }
    codec_->Complete(codec_->Pending());
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const auto frames = codec_->Frames();
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].timed && !frames[i].flushed) << "frame " << i;
        EXPECT_EQ(frames[i].time.value.value(), static_cast<int64_t>(i) * 100) << "frame " << i;
    }
}

TEST_F(MovieRouting, APrerollElsewhereHandsTheFrameThereOverFirstAndIsFlushedWithoutPlay) {
    Open(Frames(20));
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    codec_->Complete();
    ASSERT_EQ(PrerollMovie(movie_, 300, kRate1), noErr);
    EXPECT_EQ(GetMovieTime(movie_, nullptr), 300) << "prerolled where it was asked to play from";
    auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), 1u + quicktime::kFramesAhead);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].tag, 3 + i) << "from the frame at the new time";
        EXPECT_TRUE(frames[i].timed);
        EXPECT_EQ(frames[i].time.value.value(), static_cast<int64_t>(i + 2) * 100);
    }
    // Stopped instead of played: what was handed over goes, and the frame
    // at the movie's time is shown at once.
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Flushes(), 1);
    frames = codec_->Frames();
    EXPECT_EQ(frames.back().tag, 4);
    EXPECT_FALSE(frames.back().timed);
}

TEST_F(MovieRouting, FramesTheMovieRanPastBeforeTheyWereHandedOverAreSaid) {
    fnd::LogCapture log;
    Open(Frames(20));
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    codec_->Complete();
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    codec_->Complete(codec_->Pending());  // frames 2 to 9 shown
    EXPECT_TRUE(log.messages().empty());
    // The next task comes a second and a half later: the frames from 10 to
    // 15 are past before it.
    clock_->Advance(1500);
    MoviesTask(movie_, 0);
    const auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), 1u + quicktime::kFramesAhead + 5);  // then frames 16 to 20
    EXPECT_EQ(frames[1 + quicktime::kFramesAhead].tag, 16);
    EXPECT_TRUE(log.contains("ran past 6 frame(s) from time 900")) << testing::PrintToString(log.messages());
}

// Tasks late again and again, as on a busy machine: the first frames run
// past are said as they come, the rest counted and said in one line of
// totals when the movie stops, not a line each.
TEST_F(MovieRouting, FramesRunPastAgainAndAgainAreSaidOnceAndCountedUntilTheMovieStops) {
    fnd::LogCapture log;
    Open(Frames(80));
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    codec_->Complete();
    SetMovieRate(movie_, kRate1);
    for (int late = 0; late < 4; ++late) {
        MoviesTask(movie_, 0);
        codec_->Complete(codec_->Pending());
        clock_->Advance(1500);
    }
    MoviesTask(movie_, 0);
    codec_->Complete(codec_->Pending());
    ASSERT_THAT(log.messages(), testing::SizeIs(1)) << testing::PrintToString(log.messages());
    SetMovieRate(movie_, 0);
    MoviesTask(movie_, 0);
    const auto said = log.messages();
    ASSERT_THAT(said, testing::SizeIs(2)) << testing::PrintToString(said);
    EXPECT_THAT(said[0], testing::HasSubstr("ran past 6 frame(s) from time 900"));
    EXPECT_THAT(said[1], testing::StartsWith("Since the line before, while the movie played: the movie ran past frames 3 "
                                             "more time(s), "));
}

TEST_F(MovieRouting, FramesRefusedAsTooLateAreSaidAndPlayResumesAheadOfTheMoviesTime) {
    fnd::LogCapture log;
    Open(Frames(30));
    ToOutput(Completion::byTest);
    // Each frame takes a frame and a half to read and hand over, as from a
    // busy disk, and the output refuses a timed frame less than 1.3 frames
    // ahead of the movie's time while none of the movie's waits for the card.
    codec_->refuse = [&](const CodecDecompressParams& p) {
        clock_->Advance(150);
        const int64_t now = GetTimeBaseTime(p.frameTime->base, p.frameTime->scale, nullptr);
        return codec_->Pending() == 0 && p.frameTime->value.value() - 130 <= now;
    };
    MoviesTask(movie_, 0);
    codec_->Complete();  // the card took the stopped frame
    SetMovieRate(movie_, kRate1);
    clock_->Advance(300);  // the first task comes three frames late
    MoviesTask(movie_, 0);

    // Each refusal aims a frame further past the movie's time, until a frame
    // is in time; those after it follow it, a task's worth.
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 4, 6, 9, 11, 14, 15, 16, 17}));
    std::vector<uint8_t> refused;
    for (const auto& frame : codec_->Frames()) {
        if (frame.refused) refused.push_back(frame.tag);
    }
    EXPECT_EQ(refused, (std::vector<uint8_t>{4, 6, 9, 11}));
    EXPECT_EQ(codec_->Pending(), 4u);
    EXPECT_TRUE(log.contains("The video output refused 4 frame(s) from time 300 as too late; 6 more were passed over "
                             "to catch up with the movie's time."))
        << testing::PrintToString(log.messages());
}

// The timed frames the codec was handed, by tag.
std::vector<uint8_t> TimedTags(const std::vector<RecordingDecompressor::Frame>& frames) {
    std::vector<uint8_t> tags;
    for (const auto& frame : frames) {
        if (frame.timed) tags.push_back(frame.tag);
    }
    return tags;
}

// An output that fails (its card stopped answering) gets no frames to play
// after the one it failed, and the movie's status says so; the output's own
// layer says why in the log. A damaged sample refuses one frame only.
TEST_F(MovieRouting, AnOutputThatFailsGetsNoFramesToPlayButADamagedSampleStopsNothing) {
    struct Case {
        OSErr refusal;
        bool everyFrameAfter;  // as an output whose card stopped answering, or only the one frame
        std::vector<uint8_t> tags;
        OSErr status;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {paramErr, true, {2, 3, 4, 5, 6}, paramErr, {}},
        // A damaged sample's frame is passed over, said as what it is rather
        // than as late, and play goes on.
        {codecErr, false, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                           27, 28, 29, 30},
         noErr,
         {"The track's sample 6, of 8 bytes, cannot make its 16x16 'rtst' picture (error -8960); it is not shown.",
          "The track's samples are drawn again from sample 7, after 1 that could not be."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        fnd::LogCapture log;
        Open(Frames(30));
        ToOutput(Completion::byTest);
        // The sixth frame is refused with the error.
        codec_->refusal = c.refusal;
        codec_->refuse = [&](const CodecDecompressParams& p) {
            const int64_t t = p.frameTime ? p.frameTime->value.value() : 0;
            return c.everyFrameAfter ? t >= 500 : t == 500;
        };
        MoviesTask(movie_, 0);
        // A failed output takes no frame offered while the loop runs, however slowly.
        if (c.everyFrameAfter) codec_->failNow = c.refusal;
        SetMovieRate(movie_, kRate1);
        for (int i = 0; i < 40; ++i) {
            MoviesTask(movie_, 0);
            codec_->Complete(codec_->Pending());
            clock_->Advance(100);
        }
        EXPECT_EQ(TimedTags(codec_->Frames()), c.tags);
        EXPECT_EQ(GetMovieVideoOutputStatus(movie_), c.status);
        EXPECT_EQ(log.messages(), c.said);
        // Each case on a movie, codec and output of its own.
        TearDown();
        movie_ = nullptr;
        SetUp();
    }
}

// An output that failed is offered the frame at the movie's time now and
// then; once it takes one, the status clears and play goes on from there.
TEST_F(MovieRouting, AnOutputThatWorksAgainTakesAFrameOfferedAndPlayGoesOn) {
    Open(Frames(30));
    ToOutput(Completion::byTest);
    codec_->refusal = paramErr;
    codec_->refuse = [&](const CodecDecompressParams& p) {
        return codec_->failNow != noErr && p.frameTime->value.value() >= 500;
    };
    codec_->failNow = paramErr;
    codec_->failNow = noErr;
    MoviesTask(movie_, 0);
    codec_->failNow = paramErr;
    SetMovieRate(movie_, kRate1);
    for (int i = 0; i < 6 && GetMovieVideoOutputStatus(movie_) == noErr; ++i) {
        MoviesTask(movie_, 0);
        codec_->Complete(codec_->Pending());
        clock_->Advance(100);
    }
    ASSERT_EQ(GetMovieVideoOutputStatus(movie_), paramErr);
    // The client stops the movie on a failed output, as the movie view does.
    SetMovieRate(movie_, 0);
    const size_t handed = codec_->Frames().size();
    // Offers fail while the output does; then it works, and the next offer
    // is taken, the frame at the movie's time handed over at once.
    const auto offered = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const size_t before = codec_->Frames().size();
        while (codec_->Frames().size() == before && std::chrono::steady_clock::now() < deadline) MoviesTask(movie_, 0);
        return codec_->Frames().size() > before;
    };
    ASSERT_TRUE(offered());
    EXPECT_EQ(GetMovieVideoOutputStatus(movie_), paramErr);
    codec_->failNow = noErr;
    ASSERT_TRUE(offered());
    EXPECT_EQ(GetMovieVideoOutputStatus(movie_), noErr);
    const auto frames = codec_->Frames();
    const auto at = static_cast<uint8_t>(GetMovieTime(movie_, nullptr) / 100 + 1);
    EXPECT_FALSE(frames.back().timed);
    EXPECT_EQ(frames.back().tag, at) << "the frame at the movie's time";
    EXPECT_EQ(frames.size(), handed + 2) << "nothing but the offers while it failed";
    codec_->Complete(codec_->Pending());
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    std::vector<uint8_t> played;
    for (size_t i = frames.size(); i < codec_->Frames().size(); ++i) played.push_back(codec_->Frames()[i].tag);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), at) << "play goes on from it: " << testing::PrintToString(played);
}

TEST_F(MovieRouting, LateCompletionsFromAnotherThreadEachCountOnce) {
    Open(TenFrames());
    ToOutput(Completion::byThread);
    PlayThrough([&] { ASSERT_TRUE(codec_->Drained()); });
    const auto frames = codec_->Frames();
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (const auto& frame : frames) EXPECT_TRUE(frame.completed && frame.bytesIntact);
    // Disposing of a movie with frames in flight waits for them.
    SetMovieTimeValue(movie_, 0);
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    DisposeMovie(movie_);
    movie_ = nullptr;
    for (const auto& frame : codec_->Frames()) EXPECT_TRUE(frame.completed);
    EXPECT_EQ(codec_->Pending(), 0u);
}

TEST_F(MovieRouting, AJumpHandsOverTheFrameAtTheNewTimeAtOnce) {
    Open(TenFrames());
    ToOutput(Completion::byTest);
    MoviesTask(movie_, 0);
    SetMovieTimeValue(movie_, 450);
    MoviesTask(movie_, 0);
    auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].tag, 5);
    EXPECT_FALSE(frames[1].timed);
    // Playing, a jump flushes what was ahead and starts again from there.
    codec_->Complete(codec_->Pending());
    SetMovieRate(movie_, kRate1);
    MoviesTask(movie_, 0);
    const int flushes = codec_->Flushes();
    SetMovieTimeValue(movie_, 720);
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Flushes(), flushes + 1);
    frames = codec_->Frames();
    EXPECT_EQ(frames.back().tag, 8);
    EXPECT_FALSE(frames.back().timed);
}

TEST_F(MovieRouting, NothingIsScheduledBehindAFrameGivenNowUntilTheOutputHasTakenIt) {
    // The output gives the card its timed frames first: frames scheduled
    // behind one it has not taken yet would be shown before it.
    Open(Frames(20));
    ToOutput(Completion::byTest);
    SetMovieRate(movie_, kRate1);  // playing as the output starts: the frame standing goes now
    MoviesTask(movie_, 0);
    MoviesTask(movie_, 0);
    ASSERT_EQ(codec_->Tags(), (std::vector<uint8_t>{1}));
    EXPECT_FALSE(codec_->Frames()[0].timed);
    codec_->Complete();
    MoviesTask(movie_, 0);
    auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), quicktime::kFramesAhead + 1u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].tag, i + 1) << i;
        EXPECT_TRUE(frames[i].timed) << i;
    }

    // A jump while playing: the frame at the new time goes now, alone.
    SetMovieTimeValue(movie_, 520);
    MoviesTask(movie_, 0);
    clock_->Advance(50);
    MoviesTask(movie_, 0);
    frames = codec_->Frames();
    const size_t jumped = frames.size() - 1;
    EXPECT_EQ(frames[jumped].tag, 6);
    EXPECT_FALSE(frames[jumped].timed);
    codec_->Complete(codec_->Pending());
    MoviesTask(movie_, 0);
    frames = codec_->Frames();
    ASSERT_EQ(frames.size(), jumped + 1 + quicktime::kFramesAhead);
    for (size_t i = jumped + 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].tag, 6 + i - jumped) << i;
        EXPECT_TRUE(frames[i].timed) << i;
    }
}

TEST_F(MovieRouting, WithoutAnOutputFramesReachTheMoviesOwnWorld) {
    Open(TenFrames());
    codec_ = std::make_unique<RecordingDecompressor>(kTestCodec, std::vector<OSType>{k32ARGBPixelFormat});
    MoviesTask(movie_, 0);
    MoviesTask(movie_, 0);  // the same frame is not drawn twice
    SetMovieRate(movie_, kRate1);
    clock_->Advance(250);
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 3}));
    for (const auto& frame : codec_->Frames()) {
        EXPECT_FALSE(frame.timed);
        EXPECT_EQ(frame.destination, (*GetGWorldPixMap(world_))->baseAddr);
    }
    // Routed to an output that takes 'TarX' and back: the own world again.
    RecordingDecompressor toCard(kTestCodec);
    RecordingVideoOutput output;
    SetMovieRate(movie_, 0);
    ASSERT_EQ(SetMovieVideoOutput(movie_, output.instance()), noErr);
    CGrafPtr port = nullptr;
    GetMovieGWorld(movie_, &port, nullptr);
    EXPECT_EQ(port, world_);  // the movie's own world stays its echo port
    MoviesTask(movie_, 0);
    EXPECT_EQ(toCard.Tags(), (std::vector<uint8_t>{3}));
    ASSERT_EQ(SetMovieVideoOutput(movie_, nullptr), noErr);
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 3, 3}));
    EXPECT_EQ(codec_->Frames().back().destination, (*GetGWorldPixMap(world_))->baseAddr);
}

TEST_F(MovieRouting, AnEchoPortIsDrawnByTheCodecOfTheOutputsWorld) {
    quicktime::RegisterBaseVideoOutput();
    Open(TenFrames());
    const Ptr echoPixels = (*GetGWorldPixMap(world_))->baseAddr;
    struct Case {
        const char* what;
        std::vector<OSType> codecDraws;
        bool throughIntermediate;
    };
    const Case cases[] = {
        {"the codec draws the echo port's own format", {'TarX', k32ARGBPixelFormat}, false},
        {"the codec draws '2vuy', drawn on into the port", {'TarX', '2vuy'}, true},
    };
    for (const Case& c : cases) {
        RecordingDecompressor toCard(kTestCodec, c.codecDraws);
        // Takes the ARGB port too, but only the output's codec may draw there.
        RecordingDecompressor elsewhere(kTestCodec, {k32ARGBPixelFormat});
        RecordingDecompressor transfer('2vuy', {k32ARGBPixelFormat});
        RecordingVideoOutput output;
        const Ptr cardPixels = (*GetGWorldPixMap(output.world()))->baseAddr;
        SetMovieTimeValue(movie_, 0);
        ASSERT_EQ(SetMovieVideoOutput(movie_, output.instance()), noErr);
        MoviesTask(movie_, 0);
        ASSERT_EQ(toCard.Frames().size(), 1u) << c.what;
        EXPECT_EQ(toCard.Frames()[0].destination, cardPixels) << c.what;

        // The echo port given: the frame is drawn again, there.
        ASSERT_EQ(QTVideoOutputSetEchoPort(output.instance(), world_), noErr);
        MoviesTask(movie_, 0);
        SetMovieTimeValue(movie_, 300);
        MoviesTask(movie_, 0);
        EXPECT_EQ(toCard.Tags(), (std::vector<uint8_t>{1, 1, 4})) << c.what;
        EXPECT_TRUE(elsewhere.Frames().empty()) << c.what;
        for (size_t i = 1; i < toCard.Frames().size(); ++i) {
            const Ptr drawn = toCard.Frames()[i].destination;
            EXPECT_NE(drawn, cardPixels) << c.what;
            EXPECT_EQ(drawn == echoPixels, !c.throughIntermediate) << c.what;
        }
        const auto transferred = transfer.Frames();
        ASSERT_EQ(transferred.size(), c.throughIntermediate ? 2u : 0u) << c.what;
        for (const auto& frame : transferred) EXPECT_EQ(frame.destination, echoPixels) << c.what;

        // Taken away, or no longer the movie's world: the output's world again.
        ASSERT_EQ(QTVideoOutputSetEchoPort(output.instance(), nullptr), noErr);
        MoviesTask(movie_, 0);
        EXPECT_EQ(toCard.Frames().back().destination, cardPixels) << c.what;
        ASSERT_EQ(QTVideoOutputSetEchoPort(output.instance(), world_), noErr);
        SetMovieGWorld(movie_, nullptr, nullptr);
        MoviesTask(movie_, 0);
        EXPECT_EQ(toCard.Frames().back().destination, cardPixels) << c.what;
        EXPECT_EQ(toCard.Tags().size(), 4u) << c.what;
        SetMovieGWorld(movie_, world_, nullptr);
        ASSERT_EQ(SetMovieVideoOutput(movie_, nullptr), noErr);
    }
}

TEST_F(MovieRouting, ADescriptionChangeRebuildsTheSequence) {
    auto recipe = TenFrames();
    recipe.tracks[0].descriptions.push_back(moviefixture::StoredVideoDescription(kTestCodec, 16, 16));
    recipe.tracks[0].chunkDescriptions = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    Open(recipe);
    codec_ = std::make_unique<RecordingDecompressor>(kTestCodec, std::vector<OSType>{k32ARGBPixelFormat});
    for (TimeValue t : {0, 100, 400}) {
        SetMovieTimeValue(movie_, t);
        MoviesTask(movie_, 0);
    }
    EXPECT_EQ(codec_->Opens(), 1);
    for (TimeValue t : {500, 900}) {
        SetMovieTimeValue(movie_, t);
        MoviesTask(movie_, 0);
    }
    EXPECT_EQ(codec_->Opens(), 2);
    SetMovieGWorld(movie_, nullptr, nullptr);  // no world: nothing drawn, the sequence ends
    MoviesTask(movie_, 0);
    EXPECT_EQ(codec_->Tags(), (std::vector<uint8_t>{1, 2, 5, 6, 10}));
}

TEST_F(MovieRouting, ACodecTypeNothingDecompressesShowsGreyAndIsReportedOnce) {
    fnd::LogCapture log;
    Open(TenFrames('zzzz'));
    MoviesTask(movie_, 0);
    SetMovieTimeValue(movie_, 300);
    MoviesTask(movie_, 0);
    const PixMap& pm = **GetGWorldPixMap(world_);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 15}}) {
        const auto* pixel = reinterpret_cast<const uint8_t*>(pm.baseAddr + y * pm.rowBytes + x * 4);
        EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0x80}));
    }
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.contains("'zzzz'"));
}

TEST_F(MovieRouting, SequenceCallsReachTheCodecsSelectors) {
    RecordingDecompressor codec(kTestCodec, {k32ARGBPixelFormat}, Completion::byTest);
    ImageSequence seq = 0;
    movietest::ScopedHandle desc(sizeof(ImageDescription));
    auto** d = desc.as<ImageDescription>();
    std::memset(*d, 0, sizeof(ImageDescription));
    (*d)->idSize = sizeof(ImageDescription);
    (*d)->cType = kTestCodec;
    (*d)->width = (*d)->height = 16;
    ASSERT_EQ(DecompressSequenceBeginS(&seq, d, nullptr, 0, world_, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                       codecNormalQuality, anyCodec),
              noErr);
    TimeBase tb = NewTimeBase();
    EXPECT_EQ(CDSequenceSetTimeBase(seq, tb), noErr);
    EXPECT_EQ(codec.TimeBaseSet(), tb);
    EXPECT_EQ(CDSequenceBusy(seq), 0);
    char data[4] = {7};
    ICMCompletionProcRecord done{[](OSErr, int16_t, intptr_t) {}, 0};
    ASSERT_EQ(DecompressSequenceFrameWhen(seq, data, sizeof data, 0, nullptr, &done, nullptr), noErr);
    EXPECT_EQ(CDSequenceBusy(seq), 1);
    EXPECT_EQ(CDSequenceFlush(seq), noErr);
    EXPECT_EQ(codec.Flushes(), 1);
    EXPECT_EQ(CDSequenceBusy(seq), 0);
    EXPECT_EQ(CDSequenceEnd(seq), noErr);
    for (OSErr err : {CDSequenceBusy(seq), CDSequenceFlush(seq), CDSequenceSetTimeBase(seq, tb)}) EXPECT_EQ(err, paramErr);
    DisposeTimeBase(tb);
}

TEST_F(MovieRouting, AFileThatCanNoLongerBeReadWhilePlayingSetsTheMoviesStatusAndTheLogNamesTheRead) {
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "going.mov").string();
    moviefixture::WriteFile(path, moviefixture::BuildMovie(TenFrames()).movie);
    ASSERT_EQ(movietest::OpenFromPath(path, &movie_), noErr);
    SetMovieMasterClock(movie_, clock_->instance(), nullptr);
    SetMovieGWorld(movie_, world_, nullptr);
    ToOutput(Completion::atOnce);
    Track problem = nullptr;
    EXPECT_EQ(GetMovieStatus(movie_, &problem), noErr);
    // The file is cut short under the open movie, as when its disk goes.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    fnd::LogCapture log;
    PlayThrough([] {});
    EXPECT_EQ(GetMovieStatus(movie_, &problem), eofErr);
    EXPECT_EQ(problem, GetMovieIndTrack(movie_, 1));
    const std::vector<std::string> said = log.messages();
    EXPECT_TRUE(log.contains(path + ": track 1, sample 1 (8 bytes at")) << (said.empty() ? "" : said[0]);
    EXPECT_TRUE(log.contains("could not be read (error -39)"));
    // Said once, not once a frame.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& m) { return m.find("could not be read") != std::string::npos; }),
              1);
}
