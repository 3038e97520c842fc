// The view of one player window: the movie view with frame-accurate
// transport keys (J/K/L shuttle, K held for single frames, space, the
// arrows, Home, End, Tab), a mark in and a mark out that always lie on frame
// starts and are mirrored into the controller's selection, an action filter
// that snaps every go-to-time and selection change to the start of a frame,
// edits of the marked range, repeats of the whole movie and trim to the
// marks. Times are in the movie's time scale. Main thread only.
#pragma once

#include <functional>

#include "movieview/movieview.h"
#include "quicktime/time/timebase.h"

namespace tarntv {

// Posted by Tab with the view as sender: the next player window comes to
// the front.
inline constexpr const char* kRotateWindowsNotification = "RotateWindows";

class MyMovieView : public movieview::MovieView {
public:
    explicit MyMovieView(const appkit::Rect& frame);
    ~MyMovieView() override;

    // Marks the whole movie (unset, so the controller shows no selection),
    // or the movie's saved selection when it has one shorter than the movie.
    // A movie model (MyMovie) is read again after each edit.
    void setMovie(movieview::MovieObject* movie) override;
    // The movie is a placeholder (the blank movie as it came): the first
    // paste takes the place of all it shows, tracks and all.
    void setPlaceholder(bool placeholder) { placeholder_ = placeholder; }
    // Told whenever a mark moves (the document counts it as a change).
    void setMarkChangeHandler(std::function<void()> handler) { markChanged_ = std::move(handler); }

    void keyDown(const appkit::Event& event) override;
    void keyUp(const appkit::Event& event) override;
    void mouseDown(const appkit::Event& event) override;

    TimeValue markIn() const { return markIn_; }
    TimeValue markOut() const { return markOut_; }
    // -1 stands for the current time; the mark lands on the start of the
    // frame that holds the time, within the movie.
    void setMarkIn(TimeValue time);
    void setMarkOut(TimeValue time);
    bool isMarkSet() const { return markSet_; }
    bool isKHeld() const { return kHeld_; }

    TimeValue movieDuration() const;
    TimeValue currentTime() const;

    // Marks into the controller's selection (empty until a mark is set).
    void setMovieSelection();
    // Before an edit: the marked range, or an insertion point at the
    // current time when no range is marked.
    void synchronizeMovieSelection();

    void gotoTime(TimeValue time);
    void jogToCurrentTime();
    void setMovieRate(float rate);
    void gotoFrameEdge();
    TimeValue quantizeTimeToFrameEdge(TimeValue time) const;
    void quantizeTimeRecordToFrameEdge(TimeRecord& record) const;

    // The marks while the selection alone plays.
    void gotoBeginning() override;
    void gotoEnd() override;

    // Edits act on the marked range.
    void clear() override;
    void copy() override;
    void cut() override;
    void deleteSelection() override;
    void paste() override;
    // The model reads the edited movie again; the marks go back to the controller.
    void updateMovie();

    // Appends `count` copies of the whole movie; -50 without a movie. The
    // last paste's error (logged with the repeat it stopped at), or the
    // selection's result when nothing was pasted.
    OSErr makeRepeats(int count);
    // Cuts the movie down to the marked range.
    void doTrimToSelection();
    void selectAll();
    void doSelectNone();

    bool isDragInProgress() const { return dragInProgress_; }
    unsigned draggingEntered(const appkit::DraggingInfo& info) override;
    void draggingExited(const appkit::DraggingInfo& info) override;
    bool performDragOperation(const appkit::DraggingInfo& info) override;
    void concludeDragOperation(const appkit::DraggingInfo& info) override;

private:
    static Boolean actionFilter(MovieController mc, int16_t action, void* params, intptr_t refCon);
    Movie qtMovie() const;
    // The movie's time record at `value`, in its scale and on its time base.
    TimeRecord movieTimeRecord(int64_t value) const;
    void handleKey(char16_t key, TimeValue now, const appkit::Event& event);
    void setSelection(TimeValue begin, TimeValue duration);
    // The movie view's edit on the marked range, then the model updated;
    // an edit that removes the range leaves both marks where it began.
    void editMarkedRange(const std::function<void()>& command, bool removesRange);
    void changedMark(TimeValue before, TimeValue after);

    TimeValue markIn_ = 0;
    TimeValue markOut_ = 0;
    bool markSet_ = false;
    bool kHeld_ = false;
    bool dragInProgress_ = false;
    bool placeholder_ = false;
    std::function<void()> markChanged_;
};

}  // namespace tarntv
