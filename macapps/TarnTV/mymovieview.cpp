/*
 * A player view that adds in and out marks, J/K/L shuttle keys, frame-edge snapping and edits over
 * the marked range. The marks markIn_ and markOut_, with markSet_, are pushed into the
 * controller's selection by setMovieSelection after keys, mouse clicks and edits. setMovie
 * installs a static action filter with `this` as its refCon, which snaps go-to-time and selection
 * actions to frame edges; the destructor removes it. Edits run through editMarkedRange, which
 * syncs the selection and runs the base command; updateMovie then refreshes the model and clamps
 * the marks to the new duration.
 */
#include "TarnTV/mymovieview.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "TarnTV/mymovie.h"
#include "appkit/notificationcenter.h"
#include "foundation/log.h"
#include "movieview/movieobject.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/toolbox/fixmath.h"
#include "quicktime/play/movieplayback.h"

namespace tarntv {

namespace {

// One rung of the J/L shuttle ladder: from a current rate at the bound (at
// or above it for J, at or below it for L) the new rate.
struct Rung {
    float bound;
    float rate;
};
// Rungs are scanned from the highest bound down, so the first match wins. Rate 1 takes -1 because
// it misses 8, 4 and 2 but meets 0. Rate -1 takes -2. Anything below -2 falls through to kSlowest.
constexpr Rung kSlowerRungs[] = {{8, 4}, {4, 2}, {2, 1}, {0, -1}, {-1, -2}, {-2, -4}};
constexpr float kSlowest = -8;
// Scanned from the lowest bound up. Rate -1 misses -8, -4 and -2, then meets 0 and takes 1. Rate 0
// also takes 1. Anything above 2 falls through to kFastest.
constexpr Rung kFasterRungs[] = {{-8, -4}, {-4, -2}, {-2, -1}, {0, 1}, {1, 2}, {2, 4}};
constexpr float kFastest = 8;

// J: a step down the ladder; the direction turns at 1.
float slowerRate(float rate) {
    for (const Rung& rung : kSlowerRungs) {
        if (rate >= rung.bound) return rung.rate;
    }
    return kSlowest;
}

// L: a step up the ladder; the direction turns at -1.
float fasterRate(float rate) {
    for (const Rung& rung : kFasterRungs) {
        if (rate <= rung.bound) return rung.rate;
    }
    return kFastest;
}

// The Fixed rate travels inside the pointer argument itself, not behind it, since the play action
// reads its rate from that word.
void* rateWord(float rate) { return reinterpret_cast<void*>(intptr_t{X2Fix(rate)}); }

// Lets the unique_ptr around MCCopy's movie dispose it on every return path of makeRepeats.
struct DisposeMovieDeleter {
    void operator()(Movie movie) const { DisposeMovie(movie); }
};

}  // namespace

MyMovieView::MyMovieView(const appkit::Rect& frame) : MovieView(frame) { registerForDraggedFilenames(); }

MyMovieView::~MyMovieView() {
    // The filter holds a raw pointer to this view, so it is removed before the view goes away.
    if (const MovieController mc = movieController()) MCSetActionFilterWithRefCon(mc, nullptr, 0);
}

Movie MyMovieView::qtMovie() const { return movie() ? movie()->qtMovie() : nullptr; }

TimeValue MyMovieView::movieDuration() const { return qtMovie() ? GetMovieDuration(qtMovie()) : 0; }

TimeValue MyMovieView::currentTime() const { return qtMovie() ? GetMovieTime(qtMovie(), nullptr) : 0; }

// Takes the movie's scale and base from its current time and replaces only the value, so the
// record is in movie units.
TimeRecord MyMovieView::movieTimeRecord(int64_t value) const {
    TimeRecord record;
    GetMovieTime(qtMovie(), &record);
    record.value = wide::from(value);
    return record;
}

// Marks start as the whole movie, unset. The filter and the saved selection apply only when there
// is both a movie and a controller.
void MyMovieView::setMovie(movieview::MovieObject* movie) {
    MovieView::setMovie(movie);
    markIn_ = 0;
    markOut_ = movieDuration();
    markSet_ = false;
    const Movie qt = qtMovie();
    if (!qt || !movieController()) return;
    MCSetActionFilterWithRefCon(movieController(), actionFilter, reinterpret_cast<intptr_t>(this));

    // The selection saved with the movie is read before the marks overwrite it.
    TimeValue savedTime = 0, savedDuration = 0;
    GetMovieSelection(qt, &savedTime, &savedDuration);
    setMovieSelection();
    const TimeValue duration = movieDuration();
    // A zero-length saved selection runs to the end. For example, a save of 600 with length 0 in a
    // 3000-long movie gives 2400, so the marks become 600 and 3000. A save of 0 with length 0
    // covers the whole movie and leaves the marks unset.
    if (savedDuration == 0) savedDuration = duration - savedTime;
    if (savedDuration < duration) {
        setMarkIn(savedTime);
        setMarkOut(savedTime + savedDuration);
    }
}

// Every call marks the range as set and pushes it to the controller. The callback fires only when
// the mark actually moved.
void MyMovieView::changedMark(TimeValue before, TimeValue after) {
    markSet_ = true;
    setMovieSelection();
    if (before != after && markChanged_) markChanged_();
}

// -1 means the current time. The time is clamped, then snapped; the out mark is pushed up so that
// markIn_ never passes markOut_.
void MyMovieView::setMarkIn(TimeValue time) {
    const TimeValue before = markIn_;
    if (time == -1) time = currentTime();
    markIn_ = quantizeTimeToFrameEdge(std::clamp(time, TimeValue{0}, movieDuration()));
    if (markOut_ < markIn_) markOut_ = markIn_;
    changedMark(before, markIn_);
}

void MyMovieView::setMarkOut(TimeValue time) {
    const TimeValue before = markOut_;
    if (time == -1) time = currentTime();
    markOut_ = quantizeTimeToFrameEdge(std::clamp(time, TimeValue{0}, movieDuration()));
    if (markIn_ > markOut_) markIn_ = markOut_;
    changedMark(before, markOut_);
}

// Done as controller actions, so actionFilter snaps both the begin and the end. The duration
// reuses the record's scale.
void MyMovieView::setSelection(TimeValue begin, TimeValue duration) {
    const MovieController mc = movieController();
    TimeRecord record = movieTimeRecord(begin);
    MCDoAction(mc, mcActionSetSelectionBegin, &record);
    record.value = wide::from(duration);
    MCDoAction(mc, mcActionSetSelectionDuration, &record);
}

void MyMovieView::setMovieSelection() {
    if (!qtMovie() || !movieController()) return;
    // With unset marks the selection is empty, at markIn_.
    setSelection(markIn_, markSet_ ? markOut_ - markIn_ : 0);
}

void MyMovieView::synchronizeMovieSelection() {
    if (!qtMovie() || !movieController()) return;
    if (markSet_ && markIn_ != markOut_) {
        setMovieSelection();
    } else {
        // With no range marked, the selection collapses to the playhead.
        setSelection(currentTime(), 0);
    }
}

void MyMovieView::gotoTime(TimeValue time) {
    if (!qtMovie() || !movieController()) return;
    // The go-to action passes through actionFilter, which snaps it to a frame edge.
    TimeRecord record = movieTimeRecord(std::clamp(time, TimeValue{0}, movieDuration()));
    MCDoAction(movieController(), mcActionGoToTime, &record);
    setNeedsDisplay();
}

void MyMovieView::jogToCurrentTime() { gotoTime(currentTime()); }

// Searches backward from the time for the start of the visual sample that covers it. Edge OK keeps
// a time that is already on an edge. With 100-unit frames, 250 becomes 200 and 200 stays 200.
// Times within one unit of the end snap to the end itself.
TimeValue MyMovieView::quantizeTimeToFrameEdge(TimeValue time) const {
    const Movie qt = qtMovie();
    if (!qt) return time;
    if (time <= 0) return 0;
    const TimeValue duration = GetMovieDuration(qt);
    if (time >= duration - 1) return duration;
    const OSType visual = VisualMediaCharacteristic;
    TimeValue start = -1;
    GetMovieNextInterestingTime(qt, nextTimeStep | nextTimeEdgeOK, 1, &visual, time, -fixed1, &start, nullptr);
    // No frame starts at or before the time (an empty edit at the start).
    return std::max(start, TimeValue{0});
}

void MyMovieView::quantizeTimeRecordToFrameEdge(TimeRecord& record) const {
    const Movie qt = qtMovie();
    if (!qt) return;
    // Converted to the movie's scale first, so the comparisons with the duration use the same
    // units.
    if (record.scale != GetMovieTimeScale(qt)) ConvertTimeScale(&record, GetMovieTimeScale(qt));
    const int64_t value = record.value.value();
    const TimeValue duration = GetMovieDuration(qt);
    int64_t snapped;
    // Clamped while still 64-bit, so a value past the end is settled before it is narrowed to
    // TimeValue.
    if (value <= 0) {
        snapped = 0;
    } else if (value >= int64_t{duration} - 1) {
        snapped = duration;
    } else {
        snapped = quantizeTimeToFrameEdge(static_cast<TimeValue>(value));
    }
    record.value = wide::from(snapped);
}

void MyMovieView::gotoFrameEdge() {
    const TimeValue edge = quantizeTimeToFrameEdge(currentTime());
    if (edge >= 0) gotoTime(edge);
}

void MyMovieView::setMovieRate(float rate) {
    const MovieController mc = movieController();
    if (!mc) return;
    // From a stop, a forward rate prerolls before playing. Otherwise playback is stopped first,
    // then either snapped to a frame edge (rate 0) or restarted at the new rate.
    if (!isPlaying()) {
        MCDoAction(mc, rate > 0 ? mcActionPrerollAndPlay : mcActionPlay, rateWord(rate));
        MCIdle(mc);
    } else {
        MCDoAction(mc, mcActionPlay, rateWord(0));
        MCIdle(mc);
        if (rate == 0) {
            gotoFrameEdge();
            MCIdle(mc);
            MCIdle(mc);
        } else {
            MCDoAction(mc, mcActionPlay, rateWord(rate));
            MCIdle(mc);
        }
    }
    scheduleIdle();
    setNeedsDisplay();
}

void MyMovieView::gotoBeginning() {
    // When only the selection plays, its ends are the marks.
    if (playsSelectionOnly()) return gotoTime(markIn_);
    MovieView::gotoBeginning();
}

void MyMovieView::gotoEnd() {
    if (playsSelectionOnly()) return gotoTime(markOut_);
    MovieView::gotoEnd();
}

void MyMovieView::keyDown(const appkit::Event& event) {
    // Captured once, so every key in one event is judged against the same time. The selection is
    // pushed once, after all of them.
    const TimeValue now = currentTime();
    for (const char16_t key : event.keyCharacters()) {
        handleKey(key, now, event);
        if (movieController()) MCIdle(movieController());
    }
    setMovieSelection();
}

void MyMovieView::handleKey(char16_t key, TimeValue now, const appkit::Event& event) {
    const float rate = qtMovie() ? float(FixedToDouble(GetMovieRate(qtMovie()))) : 0.0f;
    switch (key) {
    case u'J':
    case u'j':
        // While K is held, J and L step one frame instead of changing speed.
        if (kHeld_) return stepBack();
        return setMovieRate(slowerRate(rate));
    case u'K':
    case u'k':
        kHeld_ = true;
        return setMovieRate(0);
    case u'L':
    case u'l':
        if (kHeld_) return stepForward();
        return setMovieRate(fasterRate(rate));
    case u'I':
    case u'i':
        return setMarkIn(-1);
    case u'O':
    case u'o':
        return setMarkOut(-1);
    case u' ':
        return setMovieRate(isPlaying() ? 0 : 1);
    case u'\t':
        return appkit::NotificationCenter::defaultCenter().postNotification(kRotateWindowsNotification, this);
    case appkit::UpArrowFunctionKey:
        // Up goes to the next mark after now, else to the end. Down mirrors this toward the
        // beginning.
        if (now < markIn_) return gotoTime(markIn_);
        if (now < markOut_) return gotoTime(markOut_);
        return gotoEnd();
    case appkit::DownArrowFunctionKey:
        if (now > markOut_) return gotoTime(markOut_);
        if (now > markIn_) return gotoTime(markIn_);
        return gotoBeginning();
    case appkit::LeftArrowFunctionKey:
        return stepBack();
    case appkit::RightArrowFunctionKey:
        return stepForward();
    case appkit::HomeFunctionKey:
        return gotoBeginning();
    case appkit::EndFunctionKey:
        return gotoEnd();
    default: {
        // Only this character: the others of the event are handled here.
        appkit::Event single = event;
        single.characters = std::u16string(1, key);
        return MovieView::keyDown(single);
    }
    }
}

void MyMovieView::keyUp(const appkit::Event& event) {
    // Releasing K ends the frame-step mode.
    if (event.keyCharacters().find_first_of(u"Kk") != std::u16string::npos) kHeld_ = false;
    MovieView::keyUp(event);
}

void MyMovieView::mouseDown(const appkit::Event& event) {
    MovieView::mouseDown(event);
    setMovieSelection();
}

void MyMovieView::updateMovie() {
    if (auto* model = dynamic_cast<MyMovie*>(movie())) model->getMovieInfo();
    // An edit that shortened the movie leaves no mark past its new end.
    markOut_ = std::min(markOut_, movieDuration());
    markIn_ = std::min(markIn_, markOut_);
    setMovieSelection();
}

void MyMovieView::editMarkedRange(const std::function<void()>& command, bool removesRange) {
    // Read before the command, since the command changes the duration. The out mark collapses only
    // when a range was marked and the movie really got shorter. For example, cutting 200..500 from
    // 1000 leaves 700, so markOut_ becomes 200.
    const bool ranged = markSet_ && markIn_ != markOut_;
    const TimeValue before = movieDuration();
    synchronizeMovieSelection();
    command();
    // The marked range is gone: both marks meet where it began.
    if (removesRange && ranged && movieDuration() < before) markOut_ = markIn_;
    updateMovie();
}

void MyMovieView::clear() {
    editMarkedRange([this] { MovieView::clear(); }, true);
}

void MyMovieView::copy() {
    editMarkedRange([this] { MovieView::copy(); }, false);
}

void MyMovieView::cut() {
    editMarkedRange([this] { MovieView::cut(); }, true);
}

void MyMovieView::deleteSelection() {
    editMarkedRange([this] { MovieView::deleteSelection(); }, true);
}

void MyMovieView::paste() {
    const Movie qt = qtMovie();
    if (!placeholder_ || !qt) {
        editMarkedRange([this] { MovieView::paste(); }, false);
        return;
    }
    // Pasted over the whole placeholder, which leaves its tracks empty; they
    // go once the paste has tracks of its own, or the saved movie would keep
    // them (a black frame at its end).
    std::vector<Track> placeholder;
    // The placeholder's tracks are listed before the paste. If the paste adds none, they are kept
    // and the placeholder stays.
    for (int32_t i = 1; i <= GetMovieTrackCount(qt); ++i) placeholder.push_back(GetMovieIndTrack(qt, i));
    markIn_ = 0;
    markOut_ = movieDuration();
    markSet_ = true;
    editMarkedRange(
        [&] {
            MovieView::paste();
            if (size_t(GetMovieTrackCount(qt)) <= placeholder.size()) return;
            for (const Track track : placeholder) DisposeMovieTrack(track);
            // Tells the controller that the tracks changed under it.
            MCMovieChanged(movieController(), qt);
            placeholder_ = false;
        },
        false);
}

// Copies the whole movie once, then pastes it count times at the end with an empty selection,
// giving (count+1) times the original length. A failed copy returns the movie error, or memFullErr
// when there is none. The first failing paste stops the loop and its error is returned.
OSErr MyMovieView::makeRepeats(int count) {
    const Movie qt = qtMovie();
    const MovieController mc = movieController();
    if (!qt || !mc) return paramErr;

    // The whole movie, copied once.
    TimeRecord record = movieTimeRecord(0);
    MCDoAction(mc, mcActionSetSelectionBegin, &record);
    TimeValue end = GetMovieDuration(qt);
    gotoTime(end);
    MCMovieChanged(mc, qt);
    record.value = wide::from(end);
    auto err = static_cast<OSErr>(MCDoAction(mc, mcActionSetSelectionDuration, &record));
    const std::unique_ptr<MovieRecord, DisposeMovieDeleter> whole(MCCopy(mc));
    if (!whole && err == noErr) err = GetMoviesError() != noErr ? GetMoviesError() : OSErr{memFullErr};

    for (int repeat = 0; whole && repeat < count; ++repeat) {
        end = GetMovieDuration(qt);
        gotoTime(end);
        MCMovieChanged(mc, qt);
        record = movieTimeRecord(end);
        MCDoAction(mc, mcActionSetSelectionBegin, &record);
        record.value = wide::from(0);
        MCDoAction(mc, mcActionSetSelectionDuration, &record);
        err = static_cast<OSErr>(MCPaste(mc, whole.get()));
        if (err != noErr) {
            fnd::log(fnd::format("makeRepeats() ERROR %d at repeat #%d\n", err, repeat));
            break;
        }
    }
    updateMovie();
    setNeedsDisplay();
    return err;
}

void MyMovieView::doTrimToSelection() {
    const Movie qt = qtMovie();
    const MovieController mc = movieController();
    // An empty range, or a movie with no duration, is left untouched.
    if (!qt || !mc || markIn_ == markOut_) return;
    const TimeValue duration = GetMovieDuration(qt);
    if (duration <= 0) return;
    const TimeValue in = markIn_, out = markOut_;
    // The tail goes first, so the in mark still points where it did. Removing the head first would
    // shift the out mark. For example, duration 1000 with marks 200..700 leaves 500 units, marked
    // 0..500.
    if (out < duration) {
        setSelection(out, duration - out);
        MovieView::deleteSelection();
        MCIdle(mc);
    }
    if (in > 0) {
        setSelection(0, in);
        MovieView::deleteSelection();
    }
    markIn_ = 0;
    markOut_ = out - in;
    updateMovie();
}

void MyMovieView::selectAll() {
    setMarkIn(0);
    setMarkOut(movieDuration());
}

void MyMovieView::doSelectNone() {
    const TimeValue now = currentTime();
    // Both marks land on the playhead: set, but enclosing nothing.
    setMarkIn(now);
    setMarkOut(now);
}

unsigned MyMovieView::draggingEntered(const appkit::DraggingInfo& info) {
    if (!info.offersFilenames()) return appkit::DragOperationNone;
    unsigned operation = appkit::DragOperationNone;
    // Link is offered in preference to copy.
    if (info.sourceOperationMask & appkit::DragOperationLink) {
        operation = appkit::DragOperationLink;
    } else if (info.sourceOperationMask & appkit::DragOperationCopy) {
        operation = appkit::DragOperationCopy;
    }
    dragInProgress_ = true;
    setNeedsDisplay();
    return operation;
}

void MyMovieView::draggingExited(const appkit::DraggingInfo&) {
    dragInProgress_ = false;
    setNeedsDisplay();
}

// Nothing is opened by dropping on a player window.
bool MyMovieView::performDragOperation(const appkit::DraggingInfo&) { return false; }

void MyMovieView::concludeDragOperation(const appkit::DraggingInfo&) {
    dragInProgress_ = false;
    setNeedsDisplay();
}

// Returns false, so the controller still performs each action, using the altered parameters.
Boolean MyMovieView::actionFilter(MovieController mc, int16_t action, void* params, intptr_t refCon) {
    const auto* view = reinterpret_cast<const MyMovieView*>(refCon);
    if (!view || !params) return false;
    switch (action) {
    case mcActionGoToTime:
    case mcActionSetSelectionBegin:
        view->quantizeTimeRecordToFrameEdge(*static_cast<TimeRecord*>(params));
        break;
    // The end is snapped, not the length. Begin 200 with duration 250 gives an end of 450, which
    // snaps to 400, so the duration becomes 200.
    case mcActionSetSelectionDuration: {
        auto& duration = *static_cast<TimeRecord*>(params);
        TimeRecord begin;
        if (MCDoAction(mc, mcActionGetSelectionBegin, &begin) != noErr) break;
        TimeRecord end = begin;
        AddTime(&end, &duration);
        view->quantizeTimeRecordToFrameEdge(end);
        SubtractTime(&end, &begin);
        duration = end;
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace tarntv
