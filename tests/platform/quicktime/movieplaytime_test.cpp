/*
 * Checks movie time, rate, master clocks, active segments and extremes callbacks against a clock
 * the test moves by hand through clock_, with Now() reading the movie's current time. Stopping at
 * an end, entering a segment and firing callbacks are seen only after a MoviesTask call, so most
 * tests advance the clock and then run a task before checking. Fired is the callback target,
 * reached through the refCon that ScopedCallBack::Arm passes to CallMeWhen. ScopedCallBack owns
 * one extremes callback on the movie's time base and disposes of it when its test or loop
 * iteration ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "clockedmovie.h"
#include "quicktime/time/moviecallbacks.h"
#include "quicktime/play/movieplayback.h"

using movietest::kRate1;
using movietest::ScopedMovie;
using testsupport::SettableClock;

namespace {


// Adds EnterMovies to the clocked fixture's setup; the assertion is fatal, so no test body runs
// after it fails.
class MoviePlayTime : public movietest::ClockedMovieTest {
protected:
    void SetUp() override {
        ClockedMovieTest::SetUp();
        ASSERT_EQ(EnterMovies(), noErr);
    }
};

// Counts its calls and remembers the thread of the last one.
struct Fired {
    int count = 0;
    std::thread::id thread;
    // The refCon is the Fired object's address, cast to intptr_t by Arm, so that object must
    // outlive every armed callback; the recorded thread id lets a test check where the callback
    // ran.
    static void Proc(QTCallBack, intptr_t refCon) {
        auto* self = reinterpret_cast<Fired*>(refCon);
        ++self->count;
        self->thread = std::this_thread::get_id();
    }
};

// An extremes callback on the movie's time base, disposed of with the test.
class ScopedCallBack {
public:
    explicit ScopedCallBack(Movie movie) : cb_(NewCallBack(GetMovieTimeBase(movie), callBackAtExtremes)) {}
    ~ScopedCallBack() { DisposeCallBack(cb_); }
    ScopedCallBack(const ScopedCallBack&) = delete;
    ScopedCallBack& operator=(const ScopedCallBack&) = delete;
    // Each call arms the same callback again; tests call it after the callback has fired or been
    // cancelled, and a triggers value of 0 is refused with paramErr.
    OSErr Arm(Fired* fired, int32_t triggers) {
        return CallMeWhen(cb_, NewQTCallBackUPP(Fired::Proc), reinterpret_cast<intptr_t>(fired), triggers, 0, 0);
    }
    QTCallBack get() const { return cb_; }

private:
    QTCallBack cb_;
};

}  // namespace

TEST_F(MoviePlayTime, TheTimeRecordNamesTheMoviesScaleAndTimeBase) {
    SetMovieTimeValue(movie(), 250);
    TimeRecord now;
    EXPECT_EQ(GetMovieTime(movie(), &now), 250);
    EXPECT_EQ(now.value.value(), 250);
    EXPECT_EQ(now.scale, 600);
    EXPECT_EQ(now.base, GetMovieTimeBase(movie()));
    // A time in another scale is taken into the movie's; the range holds it.
    TimeRecord half{wide::from(1), 2, nullptr};
    // One unit at scale 2 is half a second, taken into scale 600 as 1 * 600 / 2 = 300.
    SetMovieTime(movie(), &half);
    EXPECT_EQ(Now(), 300);
    // Values past either end are held in the movie's range: 5000 becomes the end, 1000, and -20
    // becomes 0.
    SetMovieTimeValue(movie(), 5000);
    EXPECT_EQ(Now(), 1000);
    SetMovieTimeValue(movie(), -20);
    EXPECT_EQ(Now(), 0);
}

TEST_F(MoviePlayTime, RateChangesKeepTheTimeContinuous) {
    struct Step {
        Fixed rate;
        int64_t advance;
        TimeValue expected;
    };
    // Each step starts from the previous step's time: 0 + 100 at rate 1 = 100, + 50 at rate 2 =
    // 200, + 100 at rate 1/2 = 250, - 60 at rate -1 = 190, and rate 0 leaves 190 however far the
    // clock moves.
    constexpr Step steps[] = {
        {kRate1, 100, 100}, {2 * kRate1, 50, 200}, {kRate1 / 2, 100, 250}, {-kRate1, 60, 190}, {0, 500, 190},
    };
    for (const Step& step : steps) {
        const TimeValue before = Now();
        SetMovieRate(movie(), step.rate);
        // Changing the rate must not move the time at that instant; only later clock ticks are
        // scaled by the new rate.
        EXPECT_EQ(Now(), before) << "rate " << step.rate;
        EXPECT_EQ(GetMovieRate(movie()), step.rate);
        clock_->Advance(step.advance);
        EXPECT_EQ(Now(), step.expected) << "rate " << step.rate;
    }
}

TEST_F(MoviePlayTime, AnotherMasterClockKeepsTheMovieTime) {
    SetMovieTimeValue(movie(), 300);
    SetMovieRate(movie(), kRate1);
    clock_->Advance(60);
    EXPECT_EQ(Now(), 360);
    // A second clock of 1000 ticks a second, set to a reading far from the first clock's;
    // switching to it must not carry that reading into the movie time, which stays 360.
    SettableClock other(1000);
    other.Set(987654);
    SetMovieMasterClock(movie(), other.instance(), nullptr);
    EXPECT_EQ(GetTimeBaseMasterClock(GetMovieTimeBase(movie())), other.instance());
    EXPECT_EQ(Now(), 360);
    other.Advance(500);  // half a second of the new clock
    // 500 ticks at 1000 a second is 300 units at scale 600, so 360 + 300 = 660.
    EXPECT_EQ(Now(), 660);
    SetMovieRate(movie(), 0);
    // With the rate already 0, removing the master clock leaves the time at 660 and the time base
    // with no master clock.
    ChooseMovieClock(movie(), 0);
    EXPECT_EQ(GetTimeBaseMasterClock(GetMovieTimeBase(movie())), nullptr);
    EXPECT_EQ(Now(), 660);
}

TEST_F(MoviePlayTime, PlayingToTheEndStopsThereAndFiresOnceOnTheCallingThread) {
    ScopedCallBack cb(movie());
    Fired fired;
    ASSERT_EQ(cb.Arm(&fired, triggerAtStart | triggerAtStop), noErr);
    SetMovieRate(movie(), kRate1);
    clock_->Advance(990);
    // 990 ticks leave the movie 10 short of its end at 1000, so this task fires nothing.
    MoviesTask(movie(), 0);
    EXPECT_EQ(fired.count, 0);
    clock_->Advance(500);  // past the end before the task sees it
    EXPECT_EQ(fired.count, 0);  // nothing fires between tasks
    // This task finds the clock past the end, holds the time at 1000, sets the rate to 0 and fires
    // the stop trigger once, on the thread that called MoviesTask.
    MoviesTask(movie(), 0);
    EXPECT_EQ(Now(), 1000);
    EXPECT_EQ(GetMovieRate(movie()), 0);
    EXPECT_EQ(fired.count, 1);
    EXPECT_EQ(fired.thread, std::this_thread::get_id());
    // A further task at the stopped end does not fire the callback again.
    MoviesTask(movie(), 0);
    EXPECT_EQ(fired.count, 1);
    // A task without a movie serves every movie at play.
    ASSERT_EQ(cb.Arm(&fired, triggerAtStop), noErr);
    SetMovieRate(movie(), kRate1);
    // Playing forward from the end reaches the stop at once, so this task fires the armed callback
    // again without any clock movement.
    MoviesTask(nullptr, 0);
    EXPECT_EQ(fired.count, 2);
}

TEST_F(MoviePlayTime, EachEndFiresOnlyTheTriggerArmedForIt) {
    struct Case {
        Fixed rate;
        int32_t triggers;
        TimeValue end;
        int fires;
    };
    // From 500, 700 ticks run forward past 1000 or backward past 0. Reaching 0 backward fires only
    // triggerAtStart and reaching 1000 forward fires only triggerAtStop, so the other trigger in
    // each pair leaves the count at 0.
    constexpr Case cases[] = {
        {-kRate1, triggerAtStart, 0, 1},
        {-kRate1, triggerAtStop, 0, 0},
        {kRate1, triggerAtStop, 1000, 1},
        {kRate1, triggerAtStart, 1000, 0},
    };
    for (const Case& c : cases) {
        // A new callback for each case, disposed of at the end of the iteration, so earlier cases
        // cannot add to this count.
        ScopedCallBack cb(movie());
        Fired fired;
        ASSERT_EQ(cb.Arm(&fired, c.triggers), noErr);
        // Each case starts from 500 because the previous case left the movie stopped at an end.
        SetMovieTimeValue(movie(), 500);
        SetMovieRate(movie(), c.rate);
        clock_->Advance(700);
        MoviesTask(movie(), 0);
        EXPECT_EQ(Now(), c.end) << "rate " << c.rate << " triggers " << c.triggers;
        EXPECT_EQ(GetMovieRate(movie()), 0);
        EXPECT_EQ(fired.count, c.fires) << "rate " << c.rate << " triggers " << c.triggers;
    }
}

TEST_F(MoviePlayTime, AnActiveSegmentBoundsPlay) {
    ScopedCallBack cb(movie());
    Fired fired;
    ASSERT_EQ(cb.Arm(&fired, triggerAtStop), noErr);
    // The segment is a start and a duration, so it runs from 200 to 500.
    SetMovieActiveSegment(movie(), 200, 300);
    TimeValue start = 0, duration = 0;
    GetMovieActiveSegment(movie(), &start, &duration);
    EXPECT_EQ(start, 200);
    EXPECT_EQ(duration, 300);
    SetMovieRate(movie(), kRate1);
    // Play starts at 0, outside the segment, and the task moves the time to the segment's start
    // without stopping.
    MoviesTask(movie(), 0);
    EXPECT_EQ(Now(), 200);  // brought into the segment, still playing
    EXPECT_EQ(GetMovieRate(movie()), kRate1);
    // 400 ticks from 200 would reach 600; play stops at the segment's end, 500, and fires the stop
    // trigger.
    clock_->Advance(400);
    MoviesTask(movie(), 0);
    EXPECT_EQ(Now(), 500);
    EXPECT_EQ(GetMovieRate(movie()), 0);
    EXPECT_EQ(fired.count, 1);
    SetMovieTimeValue(movie(), 900);  // held within the segment
    EXPECT_EQ(Now(), 500);
    // A start of -1 removes the segment, so the whole movie can be reached again.
    SetMovieActiveSegment(movie(), -1, 0);
    SetMovieTimeValue(movie(), 900);
    EXPECT_EQ(Now(), 900);
}

TEST_F(MoviePlayTime, ACancelledCallbackNeverFiresAndArmingAgainFiresAgain) {
    ScopedCallBack cb(movie());
    Fired fired;
    ASSERT_EQ(cb.Arm(&fired, triggerAtStop), noErr);
    // Cancelled before play: reaching the end at the task fires nothing, though the callback still
    // exists and can be armed again.
    CancelCallBack(cb.get());
    SetMovieRate(movie(), kRate1);
    clock_->Advance(2000);
    MoviesTask(movie(), 0);
    EXPECT_EQ(fired.count, 0);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(cb.Arm(&fired, triggerAtStop), noErr);
        // The previous round left the movie stopped at 1000, so it is rewound before each play;
        // each round fires exactly once more.
        SetMovieTimeValue(movie(), 0);
        SetMovieRate(movie(), kRate1);
        clock_->Advance(2000);
        MoviesTask(movie(), 0);
        EXPECT_EQ(fired.count, round);
    }
}

TEST_F(MoviePlayTime, CallbacksRefuseWhatTheyCannotDo) {
    // A null time base is refused with a null callback, and so is a callback type of 1.
    EXPECT_EQ(NewCallBack(nullptr, callBackAtExtremes), nullptr);
    EXPECT_EQ(NewCallBack(GetMovieTimeBase(movie()), 1), nullptr);
    ScopedCallBack cb(movie());
    EXPECT_EQ(GetCallBackTimeBase(cb.get()), GetMovieTimeBase(movie()));
    Fired fired;
    // Arming needs at least one trigger and a non-null procedure; either one missing gives
    // paramErr.
    EXPECT_EQ(cb.Arm(&fired, 0), paramErr);
    EXPECT_EQ(CallMeWhen(cb.get(), nullptr, 0, triggerAtStop, 0, 0), paramErr);
    // Disposing of the movie disposes of its time base's callbacks.
    const QTCallBack kept = cb.get();
    DisposeMovie(movie());
    EXPECT_EQ(GetCallBackTimeBase(kept), nullptr);
    EXPECT_EQ(CallMeWhen(kept, NewQTCallBackUPP(Fired::Proc), 0, triggerAtStop, 0, 0), paramErr);
}

TEST_F(MoviePlayTime, UnknownMoviesAnswerTheirError) {
    // A pointer value the toolbox never returned: the calls give 0 or nullptr, and each checked
    // call leaves invalidMovie in GetMoviesError.
    const Movie stale = reinterpret_cast<Movie>(uintptr_t{0x1234});
    EXPECT_EQ(GetMovieTime(stale, nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(GetMovieTimeBase(stale), nullptr);
    SetMovieRate(stale, kRate1);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    MoviesTask(stale, 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
}

// Two identical sound tracks, ids 2 and 3, each get their own media handler; the sound output
// component is stored per handler, so setting it on one leaves the other's null.
TEST(MovieSound, TheSoundOutputIsRecordedPerMediaHandler) {
    moviefixture::MovieRecipe recipe;
    moviefixture::TrackSpec sound;
    sound.mediaType = 'soun';
    sound.trackId = 2;
    sound.timeScale = 48000;
    // The sample rate is a 16.16 fixed value, hence the shift by 16.
    sound.descriptions = {moviefixture::StoredSoundDescription('twos', 2, 16, 48000u << 16)};
    sound.durations.assign(4, 1);
    sound.samples = moviefixture::NumberedSamples(4, 4, 3);
    recipe.tracks = {movietest::SmallVideo(2), sound, sound};
    // The copied track must take another id, since both copies start as track 2.
    recipe.tracks[2].trackId = 3;
    ScopedMovie movie;
    ASSERT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, movie.out()), noErr);
    const MediaHandler first = GetMediaHandler(movietest::MediaOfType(movie.get(), 'soun', 1));
    const MediaHandler second = GetMediaHandler(movietest::MediaOfType(movie.get(), 'soun', 2));
    // A pointer value compared only by identity in this test.
    const Component output = reinterpret_cast<Component>(uintptr_t{0x77});
    EXPECT_EQ(MediaSetSoundOutputComponent(first, output), noErr);
    Component found = nullptr;
    EXPECT_EQ(MediaGetSoundOutputComponent(first, &found), noErr);
    EXPECT_EQ(found, output);
    EXPECT_EQ(MediaGetSoundOutputComponent(second, &found), noErr);
    EXPECT_EQ(found, nullptr);
    // Setting nullptr clears the stored component.
    EXPECT_EQ(MediaSetSoundOutputComponent(first, nullptr), noErr);
    EXPECT_EQ(MediaGetSoundOutputComponent(first, &found), noErr);
    EXPECT_EQ(found, nullptr);
    // A handler pointer that names no media handler is refused with invalidMedia.
    EXPECT_EQ(MediaSetSoundOutputComponent(reinterpret_cast<MediaHandler>(uintptr_t{0x99}), output), invalidMedia);
}
