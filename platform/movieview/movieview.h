// The toolkit's movie view: shows one movie through its movie controller.
// The movie draws into an offscreen 32-bit ARGB world of its box, which the
// view paints scaled into its frame above a plain controller bar (play or
// stop, and the position). Keys, clicks on the bar and the transport calls
// reach the controller through its transport entry, and so pass its action
// filter. A timer idles the controller: often while the movie plays, seldom
// while it is stopped. While the movie plays out through a video output,
// the world is the output's echo port (the player's client hands it over
// through the movie's graphics world), and the view shows what the output
// echoes into it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "appkit/timer.h"
#include "appkit/view.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/play/moviecontroller.h"

namespace movieview {

class MovieObject;

class MovieView : public appkit::View {
public:
    static constexpr float kBarHeight = 16;
    static constexpr double kPlayingIdlePeriod = 0.01;
    static constexpr double kStoppedIdlePeriod = 0.25;

    explicit MovieView(const appkit::Rect& frame);
    ~MovieView() override;

    // Shows `movie` (null: none) with a new controller; the movie stays the
    // caller's and must outlive the view or be replaced first.
    virtual void setMovie(MovieObject* movie);
    MovieObject* movie() const { return movie_; }
    MovieController movieController() const { return controller_.get(); }

    void start();
    void stop();
    void stepForward();
    void stepBack();
    virtual void gotoBeginning();
    virtual void gotoEnd();
    bool isPlaying() const;
    bool playsSelectionOnly() const;
    void setPlaysSelectionOnly(bool selectionOnly);

    // Edits of the movie's selection, while the view is editable.
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    virtual void cut();
    virtual void copy();
    virtual void paste();
    virtual void clear();
    virtual void deleteSelection();  // what clear does

    // Where the picture shows, and the bar below it.
    appkit::Rect movieRect() const;
    appkit::Rect barRect() const;
    double idlePeriod() const { return idleTimer_ ? idleTimer_->interval() : 0; }
    // Called once, with the error, when a sample of the movie could not be
    // read while it played (GetMovieStatus); the view has stopped the movie.
    void setUnreadableHandler(std::function<void(OSErr)> handler) { unreadable_ = std::move(handler); }
    // Called with each change of the movie's video output: the error when it
    // fails (its card stopped answering, say), noErr once it takes the
    // movie's frames again. The view stops the movie when the output fails,
    // and keeps it stopped until it works; a movie it stopped so plays on
    // from where it stands then, at the rate it had, prerolled, without a
    // click. (A movie that stood still on a failed output would hand the
    // output nothing and use a core to be redrawn for nothing.)
    void setVideoOutputHandler(std::function<void(OSErr)> handler) { videoOutput_ = std::move(handler); }
    // Called with each change of whether the movie's frames can be
    // decompressed where they go (GetMovieDecompressorStatus): the error
    // and the codec type of samples that show grey for want of a
    // decompressor, noErr (and 0) once the frames shown are drawn.
    void setDecompressorHandler(std::function<void(OSErr, CodecType)> handler) {
        decompressor_ = std::move(handler);
    }
    // Whether the view stopped the movie for its failed output and plays it
    // on once the output works.
    bool resumesPlay() const { return resumeRate_ != 0; }
    // A line of text across the foot of the picture (empty: none), for what
    // the window has to say while it lasts; wrapped at spaces into as many
    // lines as the picture's width takes.
    void setNotice(const std::string& notice);
    const std::string& notice() const { return notice_; }

    bool acceptsFirstResponder() const override { return true; }
    void drawRect(appkit::GraphicsContext& context, const appkit::Rect& dirtyRect) override;
    // Space plays or stops, the left and right arrows step.
    void keyDown(const appkit::Event& event) override;
    // The bar's button plays or stops; elsewhere on the bar goes to that time.
    void mouseDown(const appkit::Event& event) override;

protected:
    // Runs the controller's task and keeps the idle period to the play state.
    void idle();
    // Sets the idle timer to the play state's period (after a rate change).
    void scheduleIdle();

private:
    struct DisposeController {
        void operator()(MovieController mc) const { DisposeMovieController(mc); }
    };
    struct DisposeWorld {
        void operator()(GWorldPtr world) const { DisposeGWorld(world); }
    };
    // Lets the movie go with its controller and world.
    void release();
    void transport(MCTransport what, TimeValue barTime = 0);
    void drawBar(appkit::GraphicsContext& context);
    void drawNotice(appkit::GraphicsContext& context);

    MovieObject* movie_ = nullptr;
    std::unique_ptr<MovieControllerRecord, DisposeController> controller_;
    std::unique_ptr<CGrafPort, DisposeWorld> world_;
    std::unique_ptr<appkit::Timer> idleTimer_;
    bool editable_ = false;
    std::function<void(OSErr)> unreadable_;
    bool toldUnreadable_ = false;  // of the movie shown
    std::function<void(OSErr)> videoOutput_;
    OSErr outputStatus_ = noErr;  // of the movie shown, as last told
    std::function<void(OSErr, CodecType)> decompressor_;
    OSErr decompressorStatus_ = noErr;  // of the movie shown, as last told
    CodecType undecompressedType_ = 0;
    Fixed resumeRate_ = 0;  // the rate the movie played at when its output failed; 0: none to resume
    std::string notice_;
};

}  // namespace movieview
