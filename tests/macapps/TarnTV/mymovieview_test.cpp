/*
 * Drives a MyMovieView in a real player window, with the movie's time set only by a test clock, so
 * it moves only when keys or calls move it. Covered are the J/K/L shuttle and K-held stepping, the
 * arrow, Home, End and Tab keys, and in and out marks snapped to frame starts that become the
 * controller's selection. Also covered are the controller action filter, empty edits, cut, paste,
 * delete and clear, the model rereading an edited movie, trim, repeats, drag and drop, and a view
 * with no movie. Open writes a movie file, opens it, slaves it to the clock, and makes a view in a
 * window the first responder; Close undoes this in reverse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TarnTV/mymovie.h"
#include "TarnTV/mymovieview.h"
#include "appkit/notificationcenter.h"
#include "appkit/testharness.h"
#include "appkit/window.h"
#include "foundation/log.h"
#include "platform/movieview/smallmovie.h"
#include "quicktime/play/movieplayback.h"
#include "support/outsidefolder.h"
#include "support/settableclock.h"

using namespace moviefixture;
using tarntv::MyMovieView;

namespace {

// At 600 a second, frames of 60 make ten frames a second, and the ten fixture frames last 600
// units, one second.
constexpr TimeValue kFrame = 60;     // each frame of the fixtures, at 600 a second
constexpr TimeValue kDuration = 600;  // ten frames

std::u16string keys(std::initializer_list<char16_t> characters) { return std::u16string(characters); }

// An event with only its characters set: the view reads nothing else from it here.
appkit::Event keyEvent(const std::u16string& characters) {
    appkit::Event event;
    event.characters = characters;
    return event;
}

// A player window whose content is one movie view. The movie runs on a
// clock the test sets, so it stays where the keys put it.
class PlayerView : public movieviewtest::MovieViewSuite {
protected:

    // Ten identical mid-grey frames; tests that need other durations or edits reopen with their
    // own recipe.
    void SetUp() override { Open(movieviewtest::SmallMovie(std::vector<Bytes>(10, Bytes(movieviewtest::kFrameBytes, 128)))); }
    void TearDown() override { Close(); }

    // Close runs first so that a test can call Open again in a loop and replace the window and
    // movie. Each mark change bumps markChanges_, which tests compare before and after a call.
    void Open(const MovieRecipe& recipe) {
        Close();
        const std::string path = (folder_.path() / "movie.mov").string();
        WriteFile(path, BuildMovie(recipe).movie);
        movie_ = tarntv::MyMovie::initWithURL(path);
        ASSERT_NE(movie_, nullptr);
        // With the test clock as master, the movie's time does not advance on its own, even at a
        // non-zero rate.
        SetMovieMasterClock(movie_->qtMovie(), clock_.instance(), nullptr);
        window_ = std::make_unique<appkit::Window>(appkit::Rect{{100, 100}, {160, 96}});
        view_ = &window_->contentView().addSubview(std::make_unique<MyMovieView>(appkit::Rect{{0, 0}, {160, 96}}));
        view_->setMovie(movie_.get());
        view_->setEditable(true);
        view_->setMarkChangeHandler([this] { ++markChanges_; });
        window_->makeKeyAndOrderFront();
        window_->makeFirstResponder(*view_);
    }
    // The view is given nullptr before the window closes and before the movie is released, so at
    // no point does it point at a released MyMovie.
    void Close() {
        if (!window_) return;
        view_->setMovie(nullptr);
        window_->close();
        window_.reset();
        movie_.reset();
    }

    Movie qt() const { return movie_->qtMovie(); }
    TimeValue now() const { return GetMovieTime(qt(), nullptr); }
    float rate() const { return float(FixedToDouble(GetMovieRate(qt()))); }
    void type(const std::u16string& characters) { appkit::test::typeKeys(*window_, characters); }
    // The selection the controller holds, as (begin, duration).
    std::pair<TimeValue, TimeValue> selection() const {
        TimeValue begin = -1, length = -1;
        GetMovieSelection(qt(), &begin, &length);
        return {begin, length};
    }
    void playAt(float r) {
        // The rate travels as a Fixed packed into the action's pointer argument.
        MCDoAction(view_->movieController(), mcActionPlay, reinterpret_cast<void*>(intptr_t{DoubleToFixed(r)}));
    }

    testsupport::OutsideFolder folder_;
    testsupport::SettableClock clock_;
    std::unique_ptr<tarntv::MyMovie> movie_;
    std::unique_ptr<appkit::Window> window_;
    MyMovieView* view_ = nullptr;
    int markChanges_ = 0;
};

}  // namespace

// Each case starts at time 300, plays at the given rate and types one key. From stop, J is -1 and
// L is 1. Going forward, L doubles up to 8 and stays there, while J halves back to 1 and then
// turns to -1. Reverse mirrors this down to -8. Upper case acts like lower case. From 0.5, which
// is off the ladder, J gives -1 and L gives 2.
TEST_F(PlayerView, JAndLClimbTheShuttleLadder) {
    struct Case {
        float from;
        char16_t key;
        float to;
    };
    constexpr Case cases[] = {
        {0, u'j', -1},  {0, u'l', 1},    {1, u'l', 2},    {1, u'J', -1},   {2, u'l', 4},   {4, u'l', 8},
        {8, u'L', 8},   {8, u'j', 4},    {4, u'j', 2},    {2, u'j', 1},    {-1, u'j', -2}, {-2, u'j', -4},
        {-4, u'j', -8}, {-8, u'j', -8},  {-8, u'l', -4},  {-4, u'l', -2},  {-2, u'l', -1}, {-1, u'l', 1},
        {0.5, u'j', -1}, {0.5, u'l', 2},
    };
    for (const Case& c : cases) {
        view_->gotoTime(300);
        playAt(c.from);
        type(std::u16string(1, c.key));
        EXPECT_EQ(rate(), c.to) << "from " << c.from << " key " << char(c.key);
    }
    // Leaves the movie stopped for TearDown.
    playAt(0);
}

// While K is held, L and J step by a frame (60) instead of shuttling: 120 + 3 x 60 = 300, then
// back to 240. Releasing it is matched by the capital K of the key-up event. Space stops on a
// frame start and plays again at 1, and a plain K press stops.
TEST_F(PlayerView, KHeldStepsFramesAndSpacePlaysOrStops) {
    view_->gotoTime(120);
    view_->keyDown(keyEvent(u"k"));
    EXPECT_TRUE(view_->isKHeld());
    type(u"lll");
    EXPECT_EQ(now(), 300) << "three frames on";
    EXPECT_EQ(rate(), 0) << "without playing";
    type(u"j");
    EXPECT_EQ(now(), 240);
    view_->keyUp(keyEvent(u"K"));
    EXPECT_FALSE(view_->isKHeld());
    type(u"l");
    EXPECT_EQ(rate(), 1) << "released, L shuttles again";

    type(u" ");
    EXPECT_EQ(rate(), 0);
    EXPECT_EQ(now() % kFrame, 0) << "a stop lands on a frame start";
    type(u" ");
    EXPECT_EQ(rate(), 1);
    type(u"k");
    EXPECT_EQ(rate(), 0) << "K stops";
}

TEST_F(PlayerView, OneEventCarryingSeveralCharactersHandlesEachInTurn) {
    // The current time is read once per event: the mark goes where the steps ended.
    view_->gotoTime(0);
    view_->keyDown(keyEvent(keys({appkit::RightArrowFunctionKey, appkit::RightArrowFunctionKey, u'i'})));
    EXPECT_EQ(now(), 120);
    EXPECT_EQ(view_->markIn(), 120);
    view_->keyDown(keyEvent(u"ll"));
    EXPECT_EQ(rate(), 2) << "1, then 2";
    playAt(0);

    // A key the view does not use reaches the movie view alone, once: the
    // space after it toggles play exactly once.
    view_->keyDown(keyEvent(u"x "));
    EXPECT_EQ(rate(), 1);
    playAt(0);
}

// With marks at 180 and 420, up arrow goes from 60 to the next of in mark, out mark and end, and
// stays at the end. Down arrow walks back to 0. Arrows left and right step a frame. When only the
// selection plays, End and Home go to the out and in marks. Tab posts the rotate-windows
// notification once, with the view as its object.
TEST_F(PlayerView, ArrowsWalkBetweenTheMarksHomeEndAndTab) {
    view_->setMarkIn(180);
    view_->setMarkOut(420);
    view_->gotoTime(60);
    const appkit::FunctionKey up = appkit::UpArrowFunctionKey, down = appkit::DownArrowFunctionKey;
    for (const TimeValue expected : {180, 420, 600, 600}) {
        type(std::u16string(1, up));
        EXPECT_EQ(now(), expected);
    }
    for (const TimeValue expected : {420, 180, 0, 0}) {
        type(std::u16string(1, down));
        EXPECT_EQ(now(), expected);
    }
    type(keys({appkit::EndFunctionKey}));
    EXPECT_EQ(now(), kDuration);
    type(keys({appkit::HomeFunctionKey}));
    EXPECT_EQ(now(), 0);
    type(keys({appkit::RightArrowFunctionKey, appkit::RightArrowFunctionKey, appkit::LeftArrowFunctionKey}));
    EXPECT_EQ(now(), 60);

    // Playing the selection only, the ends are the marks.
    view_->setPlaysSelectionOnly(true);
    type(keys({appkit::EndFunctionKey}));
    EXPECT_EQ(now(), 420);
    type(keys({appkit::HomeFunctionKey}));
    EXPECT_EQ(now(), 180);
    view_->setPlaysSelectionOnly(false);

    std::vector<appkit::Object*> senders;
    int observer = 0;
    appkit::NotificationCenter::defaultCenter().addObserver(
        &observer, tarntv::kRotateWindowsNotification, nullptr,
        [&](const appkit::Notification& n) { senders.push_back(n.object); });
    type(u"\t");
    appkit::NotificationCenter::defaultCenter().removeObserver(&observer);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], view_);
}

// Every case starts at 250. Each mark snaps to the start of the frame that holds its time: 130
// becomes 120 and 419 becomes 360. An in mark past the out mark moves both to it, and an out mark
// before the in mark does the same. A time within one unit of the end goes to the end. 9000 clamps
// to 600, -5 to 0, and -1 stands for the current time, 250, which gives 240. After each case the
// selection is (in, out - in).
TEST_F(PlayerView, MarksLandOnFrameStartsInOrderAndBecomeTheSelection) {
    EXPECT_FALSE(view_->isMarkSet());
    EXPECT_EQ(view_->markIn(), 0);
    EXPECT_EQ(view_->markOut(), kDuration);
    EXPECT_EQ(selection().second, 0) << "no selection until a mark is set";

    struct Case {
        const char* what;
        bool in;
        TimeValue time;
        TimeValue markIn, markOut;
    };
    const Case cases[] = {
        {"inside a frame", true, 130, 120, 600},
        {"the out mark inside a frame", false, 419, 120, 360},
        {"the in mark after the out mark", true, 400, 360, 360},
        {"the out mark before the in mark", false, 100, 60, 60},
        {"within one unit of the end", false, 599, 60, 600},
        {"past the end", true, 9000, 600, 600},
        {"negative", true, -5, 0, 600},
        {"the current time (250)", true, -1, 240, 600},
    };
    for (const Case& c : cases) {
        view_->gotoTime(250);
        if (c.in) {
            view_->setMarkIn(c.time);
        } else {
            view_->setMarkOut(c.time);
        }
        EXPECT_EQ(view_->markIn(), c.markIn) << c.what;
        EXPECT_EQ(view_->markOut(), c.markOut) << c.what;
        EXPECT_EQ(selection(), std::make_pair(c.markIn, c.markOut - c.markIn)) << c.what;
    }
    EXPECT_TRUE(view_->isMarkSet());

    // 250 snaps to 240, the in mark already set, so the handler is not called. O sets the out mark
    // at the current frame's start, 240, and is counted.
    const int changes = markChanges_;
    view_->setMarkIn(250);
    EXPECT_EQ(markChanges_, changes) << "the same frame is no change";
    type(u"o");
    EXPECT_EQ(markChanges_, changes + 1) << "O marks the current frame's start";
    EXPECT_EQ(view_->markOut(), 240);

    // selectAll selects the whole movie. doSelectNone then leaves an empty selection at 240, the
    // frame start both marks were last set to.
    view_->selectAll();
    EXPECT_EQ(selection(), std::make_pair(TimeValue{0}, kDuration));
    view_->doSelectNone();
    EXPECT_EQ(selection(), std::make_pair(TimeValue{240}, TimeValue{0}));
}

// The selection saved in the file is snapped as the marks are: 130 becomes 120 and its end 230
// becomes 180. A zero duration runs to the end. A selection of the whole movie, or of nothing at
// 0, leaves no mark set and an empty controller selection.
TEST_F(PlayerView, TheMoviesSavedSelectionBecomesTheMarks) {
    struct Case {
        uint32_t time, duration;
        TimeValue markIn, markOut;
        bool set;
    };
    constexpr Case cases[] = {
        {120, 240, 120, 360, true},
        {130, 100, 120, 180, true},   // snapped to frame starts
        {300, 0, 300, 600, true},     // no duration: to the end
        {0, 0, 0, 600, false},        // the whole movie: nothing marked
        {0, 600, 0, 600, false},
    };
    for (const Case& c : cases) {
        MovieRecipe recipe = movieviewtest::SmallMovie(std::vector<Bytes>(10, Bytes(movieviewtest::kFrameBytes, 128)));
        recipe.selectionTime = c.time;
        recipe.selectionDuration = c.duration;
        Open(recipe);
        EXPECT_EQ(view_->isMarkSet(), c.set) << c.time << "+" << c.duration;
        EXPECT_EQ(view_->markIn(), c.markIn) << c.time << "+" << c.duration;
        EXPECT_EQ(view_->markOut(), c.markOut) << c.time << "+" << c.duration;
        EXPECT_EQ(selection(), std::make_pair(c.markIn, c.set ? c.markOut - c.markIn : 0)) << c.time;
    }
}

// The filter acts on controller actions even before the view draws. A go-to 130 lands on 120, and
// 599 lands on the end. A selection beginning at 200 starts at 180; a duration of 200 from there
// ends at 380, which snaps to 360, giving 180. One unit at a scale of 2 is 300 at 600.
TEST_F(PlayerView, TheFilterSnapsTheControllersTimesFromTheFirstMovieOn) {
    // The view has never drawn: the filter is there from setMovie.
    const MovieController mc = view_->movieController();
    TimeRecord record{wide::from(130), 600, GetMovieTimeBase(qt())};
    MCDoAction(mc, mcActionGoToTime, &record);
    EXPECT_EQ(now(), 120);
    record.value = wide::from(599);
    MCDoAction(mc, mcActionGoToTime, &record);
    EXPECT_EQ(now(), kDuration) << "within one unit of the end";

    record.value = wide::from(200);
    MCDoAction(mc, mcActionSetSelectionBegin, &record);
    record.value = wide::from(200);
    MCDoAction(mc, mcActionSetSelectionDuration, &record);
    EXPECT_EQ(selection(), std::make_pair(TimeValue{180}, TimeValue{180})) << "380 ends at the frame at 360";

    // A time in another scale is snapped in the movie's.
    TimeRecord seconds{wide::from(1), 2, nullptr};
    MCDoAction(mc, mcActionGoToTime, &seconds);
    EXPECT_EQ(now(), 300);

    // A click on the bar's track goes to the start of the frame under it.
    const appkit::Rect bar = view_->barRect();
    // The bar's track runs from its height plus 4 to its right edge minus 4. A click at 0.13, 0.51
    // or 0.77 of it is 78, 306 or 462 units, which land on 60, 300 and 420.
    const float h = bar.size.height, left = h + 4, right = bar.maxX() - 4;
    for (const float fraction : {0.13f, 0.51f, 0.77f}) {
        appkit::test::click(*view_, {left + fraction * (right - left), h / 2});
        const TimeValue clicked = TimeValue(std::lround(fraction * kDuration));
        EXPECT_EQ(now(), clicked / kFrame * kFrame) << fraction;
    }
}

// The first 120 units are an empty edit, followed by the media. 60 falls in the empty edit and
// snaps to 0, while 150 snaps to the media frame starting at 120. The in mark and the selection
// follow the same rule.
TEST_F(PlayerView, ATimeInAnEmptyEditAtTheStartSnapsToZero) {
    MovieRecipe recipe = movieviewtest::SmallMovie(std::vector<Bytes>(10, Bytes(movieviewtest::kFrameBytes, 128)));
    recipe.tracks[0].edits = std::vector<Edit>{{120, -1}, {600, 0}};
    Open(recipe);
    EXPECT_EQ(view_->quantizeTimeToFrameEdge(60), 0);
    EXPECT_EQ(view_->quantizeTimeToFrameEdge(150), 120);
    view_->setMarkIn(60);
    EXPECT_EQ(view_->markIn(), 0);
    EXPECT_EQ(selection().first, 0);
}

// Each edit acts on the marks. Cutting 120 to 360 leaves 360. Pasting those 240 units back at 60,
// with no selection, restores 600. Deleting 0 to 120 leaves 480, and clearing 0 to 60 leaves 420.
TEST_F(PlayerView, EditsActOnTheMarkedRange) {
    view_->setMarkIn(120);
    view_->setMarkOut(360);
    view_->cut();
    EXPECT_EQ(GetMovieDuration(qt()), 360);
    view_->gotoTime(60);
    view_->doSelectNone();
    view_->paste();
    EXPECT_EQ(GetMovieDuration(qt()), kDuration) << "pasted at the insertion point";
    view_->setMarkIn(0);
    view_->setMarkOut(120);
    view_->deleteSelection();
    EXPECT_EQ(GetMovieDuration(qt()), 480);
    view_->setMarkIn(0);
    view_->setMarkOut(60);
    view_->clear();
    EXPECT_EQ(GetMovieDuration(qt()), 420);
}

// Five frames of 60 and five of 120 total 900. The frames between the first and the last average
// (4 x 60 + 4 x 120) / 8 = 90. Cutting 0 to 300 leaves five frames of 120, so the model's average
// becomes 120. Afterwards the controller's selection is empty at 0.
TEST_F(PlayerView, AnEditedMovieIsReadAgainByItsModel) {
    // Five frames of 60, then five of 120: the frames between the first and
    // the last last 90 on average, and 120 once the short ones are cut.
    MovieRecipe recipe = movieviewtest::SmallMovie(std::vector<Bytes>(10, Bytes(movieviewtest::kFrameBytes, 128)));
    recipe.tracks[0].durations = {60, 60, 60, 60, 60, 120, 120, 120, 120, 120};
    Open(recipe);
    EXPECT_EQ(movie_->avgMovieFrameDuration(), 90);
    view_->setMarkIn(0);
    view_->setMarkOut(300);
    view_->cut();
    EXPECT_EQ(GetMovieDuration(qt()), 600);
    EXPECT_EQ(movie_->avgMovieFrameDuration(), 120);
    EXPECT_EQ(selection(), std::make_pair(TimeValue{0}, TimeValue{0}))
        << "the marks go back to the controller, met where the cut range began";
}

// With the marks at both ends, trim changes nothing. With marks at 120 and 360, 240 units are
// kept, and the marks move to the kept range, 0 to 240.
TEST_F(PlayerView, TrimKeepsTheMarkedRange) {
    view_->doTrimToSelection();
    EXPECT_EQ(GetMovieDuration(qt()), kDuration) << "marks at both ends: nothing trimmed";
    EXPECT_EQ(view_->markIn(), 0);
    EXPECT_EQ(view_->markOut(), kDuration);

    view_->setMarkIn(120);
    view_->setMarkOut(360);
    view_->doTrimToSelection();
    EXPECT_EQ(GetMovieDuration(qt()), 240);
    EXPECT_EQ(view_->markIn(), 0);
    EXPECT_EQ(view_->markOut(), 240);
    EXPECT_EQ(selection(), std::make_pair(TimeValue{0}, TimeValue{240}));
}

// Ten frames of 600 last 6000 units. Two repeats append two more copies, 3 x 6000 = 18000. A count
// of 0 or less succeeds without changing anything, while a view with no movie returns paramErr.
TEST_F(PlayerView, RepeatsAppendCopiesOfTheWholeMovie) {
    // Ten frames of a second each.
    MovieRecipe recipe = movieviewtest::SmallMovie(std::vector<Bytes>(10, Bytes(movieviewtest::kFrameBytes, 128)));
    recipe.tracks[0].durations.assign(10, 600);
    Open(recipe);
    ASSERT_EQ(GetMovieDuration(qt()), 6000);
    EXPECT_EQ(view_->makeRepeats(2), noErr);
    EXPECT_EQ(GetMovieDuration(qt()), 18000) << "30 seconds";
    EXPECT_EQ(view_->makeRepeats(0), noErr);
    EXPECT_EQ(view_->makeRepeats(-3), noErr);
    EXPECT_EQ(GetMovieDuration(qt()), 18000) << "none or a negative count repeats nothing";

    MyMovieView empty(appkit::Rect{{0, 0}, {32, 32}});
    EXPECT_EQ(empty.makeRepeats(2), paramErr);
}

// Two frames of 0x20000000 make a movie of 0x40000000. One appended copy would bring it to
// 0x80000000, past a signed 32-bit TimeValue. The first repeat, #0, fails, its error is logged and
// returned, and the duration stays as it was.
TEST_F(PlayerView, RepeatsPastTheLongestDurationStopWithTheLayersError) {
    MovieRecipe recipe = movieviewtest::SmallMovie(std::vector<Bytes>(2, Bytes(movieviewtest::kFrameBytes, 128)));
    recipe.tracks[0].durations.assign(2, 0x20000000);
    Open(recipe);
    fnd::LogCapture log;
    const OSErr err = view_->makeRepeats(4);
    EXPECT_NE(err, noErr);
    EXPECT_TRUE(log.contains(fnd::format("makeRepeats() ERROR %d at repeat #0", err)));
    EXPECT_EQ(GetMovieDuration(qt()), 0x40000000) << "what was there stays";
}

// Offered copy and link, a dropped file is linked; offered copy alone, it is copied. Either way
// the view's movie is unchanged and no drag stays in progress. Empty dragging info is declined
// with DragOperationNone, and performing it returns false.
TEST_F(PlayerView, ADropIsShownAndDeclined) {
    const std::string other = (folder_.path() / "other.mov").string();
    WriteFile(other, Bytes{0});
    EXPECT_EQ(appkit::test::dropFiles(*view_, {other}, appkit::DragOperationCopy | appkit::DragOperationLink),
              appkit::DragOperationLink);
    EXPECT_EQ(appkit::test::dropFiles(*view_, {other}, appkit::DragOperationCopy), appkit::DragOperationCopy);
    EXPECT_FALSE(view_->isDragInProgress());
    EXPECT_EQ(view_->movie(), movie_.get()) << "nothing opened";

    appkit::DraggingInfo none;
    none.sourceOperationMask = appkit::DragOperationCopy;
    EXPECT_EQ(view_->draggingEntered(none), appkit::DragOperationNone);
    EXPECT_FALSE(view_->isDragInProgress());
    EXPECT_FALSE(view_->performDragOperation(none));
}

// With no movie, marks, times, rates, keys and trim do nothing. The duration, current time and in
// mark stay 0, and quantizing returns its input unchanged.
TEST(PlayerViewWithoutMovie, TimesSelectionsAndRatesDoNothing) {
    appkit::test::ensureApplication();
    MyMovieView view(appkit::Rect{{0, 0}, {64, 48}});
    view.setMarkIn(100);
    view.setMarkOut(-1);
    view.gotoTime(50);
    view.setMovieRate(2);
    view.keyDown(keyEvent(u"jkl \t"));
    view.doTrimToSelection();
    EXPECT_EQ(view.movieDuration(), 0);
    EXPECT_EQ(view.currentTime(), 0);
    EXPECT_EQ(view.markIn(), 0);
    EXPECT_EQ(view.quantizeTimeToFrameEdge(77), 77);
}
