/*
 * Drives a movie controller on a clocked movie through its actions and transport calls, with an
 * action filter that sees each action before the controller carries it out. SnappingFilter is
 * registered with its own address as refCon; it logs each action and rounds the time of go-to and
 * selection actions down to a multiple of 100, so every expected time in the first test is the
 * snapped one. The fixture makes one controller per test in SetUp and disposes of it in TearDown
 * before the base fixture's TearDown runs. Do wraps a time in a 600-scale TimeRecord on the
 * movie's time base, and Word packs a plain integer such as flags or a rate into the params
 * pointer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "clockedmovie.h"
#include "quicktime/play/moviecontroller.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/movies/moviestorage.h"

using movietest::ScopedMovie;

namespace {

// A filter that snaps every time it is handed down to a frame start (the
// frames are 100 long) and keeps the actions it saw.
struct SnappingFilter {
    // Every action code the filter was handed, in order; the tests clear it before each step they
    // check.
    std::vector<int16_t> seen;
    bool take = false;  // answer true: the controller does nothing

    // Integer division truncates, so 250 becomes 200, 370 becomes 300 and 1000 stays 1000.
    static int64_t Snap(int64_t t) { return t / 100 * 100; }
    static Boolean Proc(MovieController, int16_t action, void* params, intptr_t refCon) {
        // The refCon is the filter's own address, as registered with MCSetActionFilterWithRefCon.
        auto* self = reinterpret_cast<SnappingFilter*>(refCon);
        self->seen.push_back(action);
        // Only these three actions carry a TimeRecord in params; the others carry other things or
        // nothing, so their params are left alone.
        if (action == mcActionGoToTime || action == mcActionSetSelectionBegin ||
            action == mcActionSetSelectionDuration) {
            auto* record = static_cast<TimeRecord*>(params);
            record->value = wide::from(Snap(record->value.value()));
        }
        return self->take;
    }
};

// The clocked movie with a controller.
class MovieControllerTest : public movietest::ClockedMovieTest {
protected:
    void SetUp() override {
        ClockedMovieTest::SetUp();
        // No parent window and no flags are passed.
        mc_ = NewMovieController(movie(), nullptr, 0);
        ASSERT_NE(mc_, nullptr);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, so the controller goes before the base fixture's
        // teardown.
        DisposeMovieController(mc_);
        ClockedMovieTest::TearDown();
    }

    ComponentResult Do(int16_t action, int64_t value) {
        // The time is always given at scale 600, so values in the tests are read in that scale.
        TimeRecord record{wide::from(value), 600, GetMovieTimeBase(movie())};
        return MCDoAction(mc_, action, &record);
    }
    static void* Word(intptr_t value) { return reinterpret_cast<void*>(value); }

    MovieController mc_ = nullptr;
};

}  // namespace

TEST_F(MovieControllerTest, TheFilterSeesEveryActionAndItsChangedTimeIsApplied) {
    SnappingFilter filter;
    // From here on every action below passes through the filter.
    ASSERT_EQ(MCSetActionFilterWithRefCon(mc_, SnappingFilter::Proc, reinterpret_cast<intptr_t>(&filter)), noErr);
    struct Step {
        const char* what;
        std::function<ComponentResult()> act;
        int16_t action;
        TimeValue time;  // the movie's time after it
    };
    // Filled by the get-flags step and checked after the loop.
    int32_t flags = 0;
    // Filled by the get-selection-begin step; the snapped 130 should read back as 100 at scale
    // 600.
    TimeRecord begin;
    const Step steps[] = {
        {"activate", [&] { return MCDoAction(mc_, mcActionActivate, nullptr); }, mcActionActivate, 0},
        {"go to 250", [&] { return Do(mcActionGoToTime, 250); }, mcActionGoToTime, 200},
        {"the bar at 370", [&] { return MCTransportAction(mc_, MCTransport::barTime, 370); }, mcActionGoToTime, 300},
        {"step forward", [&] { return MCTransportAction(mc_, MCTransport::stepForward, 0); }, mcActionGoToTime, 400},
        {"step back", [&] { return MCTransportAction(mc_, MCTransport::stepBackward, 0); }, mcActionGoToTime, 300},
        {"to the end", [&] { return MCTransportAction(mc_, MCTransport::goToEnd, 0); }, mcActionGoToTime, 1000},
        {"to the beginning", [&] { return MCTransportAction(mc_, MCTransport::goToBeginning, 0); }, mcActionGoToTime, 0},
        {"selection begin", [&] { return Do(mcActionSetSelectionBegin, 130); }, mcActionSetSelectionBegin, 0},
        {"selection duration", [&] { return Do(mcActionSetSelectionDuration, 290); }, mcActionSetSelectionDuration, 0},
        {"get selection begin", [&] { return MCDoAction(mc_, mcActionGetSelectionBegin, &begin); },
         mcActionGetSelectionBegin, 0},
        {"set flags", [&] { return MCDoAction(mc_, mcActionSetFlags, Word(mcFlagSuppressStepButtons)); },
         mcActionSetFlags, 0},
        {"get flags", [&] { return MCDoAction(mc_, mcActionGetFlags, &flags); }, mcActionGetFlags, 0},
        {"preroll and play", [&] { return MCDoAction(mc_, mcActionPrerollAndPlay, Word(fixed1)); },
         mcActionPrerollAndPlay, 0},
        {"space: stop", [&] { return MCTransportAction(mc_, MCTransport::playOrStop, 0); }, mcActionPlay, 0},
    };
    for (const Step& step : steps) {
        // Cleared each step so back() is the last action this step caused, not an earlier one.
        filter.seen.clear();
        EXPECT_EQ(step.act(), noErr) << step.what;
        ASSERT_FALSE(filter.seen.empty()) << step.what;
        EXPECT_EQ(filter.seen.back(), step.action) << step.what;
        // The clock is never advanced here, so even after preroll and play the time stays where
        // the last go-to left it.
        EXPECT_EQ(Now(), step.time) << step.what;
    }
    TimeValue selectionStart = 0, selectionLength = 0;
    // Begin 130 snaps to 100 and duration 290 to 200, which gives the 100 and 200 checked below.
    GetMovieSelection(movie(), &selectionStart, &selectionLength);
    EXPECT_EQ(selectionStart, 100);
    EXPECT_EQ(selectionLength, 200);
    EXPECT_EQ(begin.value.value(), 100);
    EXPECT_EQ(begin.scale, 600);
    EXPECT_EQ(flags, mcFlagSuppressStepButtons);
    // The playOrStop step ended with mcActionPlay at rate zero, which stopped the
    // preroll-and-play.
    EXPECT_FALSE(MCIsPlaying(mc_));
    // Played from the bar, a movie is prerolled.
    filter.seen.clear();
    MCTransportAction(mc_, MCTransport::playOrStop, 0);
    EXPECT_TRUE(MCIsPlaying(mc_));
    EXPECT_EQ(filter.seen, std::vector<int16_t>{mcActionPrerollAndPlay});
    // A step stops a playing movie first, through the filter too.
    filter.seen.clear();
    MCTransportAction(mc_, MCTransport::stepForward, 0);
    // The stop goes through the filter as mcActionPlay before the go-to; from time 0 a step lands
    // on 100.
    EXPECT_EQ(filter.seen, (std::vector<int16_t>{mcActionPlay, mcActionGoToTime}));
    EXPECT_FALSE(MCIsPlaying(mc_));
    EXPECT_EQ(Now(), 100);
}

TEST_F(MovieControllerTest, AFilterAnsweringTrueTakesTheAction) {
    SnappingFilter filter;
    filter.take = true;
    MCSetActionFilterWithRefCon(mc_, SnappingFilter::Proc, reinterpret_cast<intptr_t>(&filter));
    EXPECT_EQ(Do(mcActionGoToTime, 500), noErr);
    // The filter answered true, so the asked-for 500 was never applied and the time is still 0.
    EXPECT_EQ(Now(), 0);
    // A null filter unregisters it, so times are no longer snapped.
    MCSetActionFilterWithRefCon(mc_, nullptr, 0);
    EXPECT_EQ(Do(mcActionGoToTime, 550), noErr);
    EXPECT_EQ(Now(), 550);  // no filter: as asked
    // An action code the controller does not know is refused.
    EXPECT_EQ(MCDoAction(mc_, 99, nullptr), paramErr);
    // A go-to without a TimeRecord is refused rather than read.
    EXPECT_EQ(MCDoAction(mc_, mcActionGoToTime, nullptr), paramErr);
}

TEST_F(MovieControllerTest, PlayingTheSelectionOnlyBoundsPlayAndTheEnds) {
    Do(mcActionSetSelectionBegin, 200);
    Do(mcActionSetSelectionDuration, 300);
    // The selection is 200 for 300, so it runs from 200 to 500.
    ASSERT_EQ(MCSetPlaySelection(mc_, true), noErr);
    EXPECT_TRUE(MCGetPlaySelection(mc_));
    // With play-selection on, the ends are the selection's ends rather than the movie's.
    MCTransportAction(mc_, MCTransport::goToEnd, 0);
    EXPECT_EQ(Now(), 500);
    MCTransportAction(mc_, MCTransport::goToBeginning, 0);
    EXPECT_EQ(Now(), 200);
    MCDoAction(mc_, mcActionPlay, Word(fixed1));
    clock_->Advance(1000);
    // A second of play at rate one would pass 500; idling stops the movie at the selection's end.
    MCIdle(mc_);
    EXPECT_EQ(Now(), 500);
    EXPECT_FALSE(MCIsPlaying(mc_));
    // Played again from the end it stopped at, it starts from the selection's start.
    MCDoAction(mc_, mcActionPlay, Word(fixed1));
    EXPECT_EQ(Now(), 200);
    // A null params word is rate zero, which stops the movie.
    MCDoAction(mc_, mcActionPlay, nullptr);
    MCSetPlaySelection(mc_, false);
    MCTransportAction(mc_, MCTransport::goToEnd, 0);
    // With play-selection off again, the end is the movie's full 1000.
    EXPECT_EQ(Now(), 1000);
}

TEST_F(MovieControllerTest, CopyThenTwoPastesAtTheEndTripleTheDuration) {
    Do(mcActionSetSelectionBegin, 0);
    Do(mcActionSetSelectionDuration, 1000);
    // The selection covers the whole movie, so the copy is 1000 long.
    ScopedMovie copied(MCCopy(mc_));
    ASSERT_NE(copied.get(), nullptr);
    EXPECT_EQ(GetMovieDuration(copied.get()), 1000);
    for (int i = 0; i < 2; ++i) {
        MCTransportAction(mc_, MCTransport::goToEnd, 0);
        const TimeValue end = GetMovieDuration(movie());
        Do(mcActionSetSelectionBegin, end);
        Do(mcActionSetSelectionDuration, 0);
        // Each pass empties the selection at the current end, so each paste appends 1000.
        EXPECT_EQ(MCPaste(mc_, i == 0 ? copied.get() : nullptr), noErr);  // the second from the scrap
    }
    EXPECT_EQ(GetMovieDuration(movie()), 3000);
    EXPECT_TRUE(HasMovieChanged(movie()));
    // Cut and clear take the selection out.
    Do(mcActionSetSelectionBegin, 0);
    Do(mcActionSetSelectionDuration, 1000);
    // Cutting 0 to 1000 of the 3000 movie leaves 2000.
    ScopedMovie cut(MCCut(mc_));
    EXPECT_EQ(GetMovieDuration(cut.get()), 1000);
    EXPECT_EQ(GetMovieDuration(movie()), 2000);
    Do(mcActionSetSelectionBegin, 0);
    Do(mcActionSetSelectionDuration, 500);
    // Clearing the first 500 of the 2000 leaves 1500.
    EXPECT_EQ(MCClear(mc_), noErr);
    EXPECT_EQ(GetMovieDuration(movie()), 1500);
    // The time follows a movie cut short.
    MCTransportAction(mc_, MCTransport::goToEnd, 0);
    Do(mcActionSetSelectionBegin, 1000);
    Do(mcActionSetSelectionDuration, 500);
    MCClear(mc_);
    // The time stood at the old end of 1500; clearing 1000 to 1500 pulls it back to the new end.
    EXPECT_EQ(Now(), 1000);
}

TEST_F(MovieControllerTest, ControllersRefuseWhatTheyCannotServe) {
    // An address that is not a movie gets no controller.
    EXPECT_EQ(NewMovieController(reinterpret_cast<Movie>(uintptr_t{0x4242}), nullptr, 0), nullptr);
    EXPECT_EQ(MCDoAction(nullptr, mcActionActivate, nullptr), paramErr);
    EXPECT_EQ(MCIdle(nullptr), paramErr);
    // MCMovieChanged with a null movie is refused.
    EXPECT_EQ(MCMovieChanged(mc_, nullptr), paramErr);
    EXPECT_EQ(MCGetMovie(mc_), movie());
}
