/*
 * Shows one movie through its controller. setMovie lets the previous movie go through release,
 * then gives the new one an offscreen ARGB world of its box, a controller and an idle timer. Each
 * idle tick runs the controller and compares the movie's read, output and decompressor status with
 * what the handlers last heard, stopping play on a read error or a failed output. drawRect paints
 * the world scaled into movieRect, the notice over it and the bar below. Keys, bar clicks and the
 * step calls all go through transport.
 */
#include "movieview/movieview.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "appkit/attributedstring.h"
#include "appkit/bezierpath.h"
#include "appkit/graphicscontext.h"
#include "movieview/movieobject.h"
#include "movieview/worldbitmap.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/toolbox/pixelformat.h"

namespace movieview {

namespace {

// Gap on each side of the track; drawBar and mouseDown share it, so a click lands where the marker
// is drawn.
constexpr float kTrackInset = 4;

// The word an action's parameter holds when it is a value, not a record.
void* word(intptr_t value) { return reinterpret_cast<void*>(value); }

}  // namespace

MovieView::MovieView(const appkit::Rect& frame) : View(frame) {}

// Not through setMovie, which a derived view may have replaced.
MovieView::~MovieView() { release(); }

// The timer goes first, so no tick meets a half-released view, and the movie is pointed away from
// the world before the world is disposed. The MovieObject is the caller's and is only forgotten
// here.
void MovieView::release() {
    idleTimer_.reset();
    if (movie_ && movie_->qtMovie()) SetMovieGWorld(movie_->qtMovie(), nullptr, nullptr);
    controller_.reset();
    world_.reset();
    movie_ = nullptr;
}

void MovieView::setMovie(MovieObject* movie) {
    release();
    movie_ = movie;
    // Per-movie status starts over, so each handler hears afresh about the new movie and the
    // unreadable handler may fire once more.
    toldUnreadable_ = false;
    outputStatus_ = noErr;
    decompressorStatus_ = noErr;
    undecompressedType_ = 0;
    resumeRate_ = 0;
    setNeedsDisplay();
    if (!movie_ || !movie_->qtMovie()) return;

    const Movie qtMovie = movie_->qtMovie();
    ::Rect box{};
    GetMovieBox(qtMovie, &box);
    GWorldPtr world = nullptr;
    // An empty box, or a world that cannot be made, leaves world_ null; the controller is still
    // made and drawRect paints black.
    if (box.right > box.left && box.bottom > box.top && QTNewGWorld(&world, k32ARGBPixelFormat, &box) == noErr) {
        world_.reset(world);
        SetMovieGWorld(qtMovie, world, nullptr);
    }
    controller_.reset(NewMovieController(qtMovie, &box, 0));
    scheduleIdle();
}

appkit::Rect MovieView::barRect() const {
    const appkit::Rect b = bounds();
    return {{0, 0}, {b.size.width, std::min(kBarHeight, b.size.height)}};
}

appkit::Rect MovieView::movieRect() const {
    const appkit::Rect b = bounds();
    const float bar = barRect().size.height;
    return {{0, bar}, {b.size.width, b.size.height - bar}};
}

void MovieView::transport(MCTransport what, TimeValue barTime) {
    if (!controller_) return;
    MCTransportAction(controller_.get(), what, barTime);
    scheduleIdle();
    setNeedsDisplay();
}

void MovieView::start() {
    if (!controller_) return;
    // The action's word is the rate as a Fixed: fixed1 plays at normal speed, and the 0 in stop
    // halts; rescheduling moves the timer to the new state's period.
    MCDoAction(controller_.get(), mcActionPlay, word(fixed1));
    scheduleIdle();
}

void MovieView::stop() {
    if (!controller_) return;
    MCDoAction(controller_.get(), mcActionPlay, word(0));
    scheduleIdle();
}

void MovieView::stepForward() { transport(MCTransport::stepForward); }
void MovieView::stepBack() { transport(MCTransport::stepBackward); }
void MovieView::gotoBeginning() { transport(MCTransport::goToBeginning); }
void MovieView::gotoEnd() { transport(MCTransport::goToEnd); }

bool MovieView::isPlaying() const { return controller_ && MCIsPlaying(controller_.get()); }

bool MovieView::playsSelectionOnly() const { return controller_ && MCGetPlaySelection(controller_.get()); }

void MovieView::setPlaysSelectionOnly(bool selectionOnly) {
    if (controller_) MCSetPlaySelection(controller_.get(), selectionOnly);
}

void MovieView::cut() {
    // The controller keeps its own scrap; the movie it answers is ours.
    if (editable_ && controller_) DisposeMovie(MCCut(controller_.get()));
    setNeedsDisplay();
}

void MovieView::copy() {
    if (controller_) DisposeMovie(MCCopy(controller_.get()));
}

void MovieView::paste() {
    if (editable_ && controller_) MCPaste(controller_.get(), nullptr);
    setNeedsDisplay();
}

void MovieView::clear() {
    if (editable_ && controller_) MCClear(controller_.get());
    setNeedsDisplay();
}

// Qualified, so a derived view's clear is not run from here.
void MovieView::deleteSelection() { MovieView::clear(); }

void MovieView::idle() {
    if (!controller_) return;
    MCIdle(controller_.get());
    setNeedsDisplay();
    // qtMovie() is non-null whenever a controller exists. The error is told once per movie, and
    // only setMovie clears toldUnreadable_.
    if (const ComponentResult status = GetMovieStatus(movie_->qtMovie(), nullptr); status != noErr && !toldUnreadable_) {
        // Playing on would hold the last good frame to the end and say nothing.
        toldUnreadable_ = true;
        stop();
        if (unreadable_) unreadable_(static_cast<OSErr>(status));
    }
    // A movie played on an output that has failed would stand still on its
    // clock, redrawn a hundred times a second for nothing.
    const OSErr output = GetMovieVideoOutputStatus(movie_->qtMovie());
    // A play started while the output is still down is stopped at the next tick, and its rate
    // becomes the one to resume at.
    if (output != noErr && isPlaying()) {
        resumeRate_ = GetMovieRate(movie_->qtMovie());
        stop();
    }
    // Only changes are told. Recovery resumes only a movie this view stopped: std::exchange hands
    // the saved rate to the action and clears it, so a movie at double speed (0x20000) plays on at
    // double speed. A change from one error to another resumes nothing.
    if (output != outputStatus_) {
        outputStatus_ = output;
        // Prerolled, so that the first frames reach the output before the
        // clock runs rather than each too late for it.
        if (output == noErr && resumeRate_ != 0)
            MCDoAction(controller_.get(), mcActionPrerollAndPlay, word(std::exchange(resumeRate_, 0)));
        if (videoOutput_) videoOutput_(output);
    }
    CodecType type = 0;
    const OSErr decompressor = GetMovieDecompressorStatus(movie_->qtMovie(), &type);
    // A new codec type under the same error counts as a change too.
    if (decompressor != decompressorStatus_ || type != undecompressedType_) {
        decompressorStatus_ = decompressor;
        undecompressedType_ = type;
        if (decompressor_) decompressor_(decompressor, type);
    }
    const double wanted = isPlaying() ? kPlayingIdlePeriod : kStoppedIdlePeriod;
    if (!idleTimer_ || idleTimer_->interval() != wanted) scheduleIdle();
}

void MovieView::scheduleIdle() {
    if (!controller_) return;
    const double wanted = isPlaying() ? kPlayingIdlePeriod : kStoppedIdlePeriod;
    // An unchanged period keeps the running timer and its phase. The lambda's this lives as long
    // as idleTimer_, which release drops.
    if (idleTimer_ && idleTimer_->interval() == wanted) return;
    idleTimer_ = appkit::Timer::scheduledRepeating(wanted, [this] { idle(); });
}

void MovieView::drawRect(appkit::GraphicsContext& context, const appkit::Rect&) {
    const appkit::Rect area = movieRect();
    context.setColor(appkit::Color::blackColor());
    context.fillRect(area);
    if (world_) {
        const PixMap& pixels = **GetGWorldPixMap(world_.get());
        // The bitmap is made at the area's size in whole pixels, so it is drawn unscaled; an area
        // that rounds to 0 gives an empty bitmap and leaves the black.
        const int width = int(std::lround(area.size.width)), height = int(std::lround(area.size.height));
        appkit::Bitmap bitmap;
        {
            // While output runs the world is the echo port, finished on the output's thread.
            const quicktime::PortPixelsLock locked(world_.get());
            bitmap = scaledBitmapFromWorld(pixels, width, height);
        }
        if (!bitmap.data.empty()) {
            const appkit::Image picture(std::move(bitmap), "movie");
            context.drawImage(picture, area.origin, {{0, 0}, picture.size()}, appkit::CompositingOperation::SourceOver,
                              1);
        }
    }
    drawNotice(context);
    drawBar(context);
}

void MovieView::setNotice(const std::string& notice) {
    if (notice == notice_) return;
    notice_ = notice;
    setNeedsDisplay();
}

void MovieView::drawNotice(appkit::GraphicsContext& context) {
    if (notice_.empty()) return;
    constexpr float kMargin = 4;
    const appkit::Rect area = movieRect();
    const auto text = [](const std::string& line) {
        return appkit::AttributedString(line, appkit::TextAttributes::systemFont(12, appkit::Color::whiteColor()));
    };
    // Wrapped at spaces to the picture's width, so that a narrow window
    // shows the whole line; a word wider than the picture stands alone.
    std::vector<std::string> lines;
    // E.g. if 'disk is' fits but 'disk is full' does not, the lines are 'disk is' and 'full'; a
    // run of spaces gives empty words that keep their spaces.
    for (size_t start = 0; start < notice_.size();) {
        size_t end = notice_.find(' ', start);
        if (end == std::string::npos) end = notice_.size();
        const std::string word = notice_.substr(start, end - start);
        if (!lines.empty() && text(lines.back() + " " + word).size().width <= area.size.width - 2 * kMargin) {
            lines.back() += " " + word;
        } else {
            lines.push_back(word);
        }
        start = end + 1;
    }
    const float lineHeight = text(notice_).size().height;
    const float height = std::min(float(lines.size()) * lineHeight + 2 * kMargin, area.size.height);
    context.setColor(appkit::Color::blackColor());
    context.fillRect({area.origin, {area.size.width, height}});
    // The first line highest, as it is read.
    for (size_t i = 0; i < lines.size(); ++i) {
        // y grows up from the picture's foot: three lines of height 15 sit at margin+30, margin+15
        // and margin.
        const float y = area.origin.y + kMargin + float(lines.size() - 1 - i) * lineHeight;
        context.drawString(text(lines[i]), {area.origin.x + kMargin, y});
    }
}

void MovieView::drawBar(appkit::GraphicsContext& context) {
    const appkit::Rect bar = barRect();
    context.setColor(appkit::Color::lightGrayColor());
    context.fillRect(bar);
    if (!controller_) return;

    // The button: a triangle while stopped, a square while playing.
    context.setColor(appkit::Color::blackColor());
    const float h = bar.size.height;
    if (isPlaying()) {
        context.fillRect({{h * 0.3f, h * 0.3f}, {h * 0.4f, h * 0.4f}});
    } else {
        appkit::BezierPath triangle;
        triangle.moveTo({h * 0.3f, h * 0.2f});
        triangle.lineTo({h * 0.75f, h * 0.5f});
        triangle.lineTo({h * 0.3f, h * 0.8f});
        triangle.closePath();
        context.fill(triangle);
    }

    // The track and the position on it.
    const float left = h + kTrackInset, right = bar.maxX() - kTrackInset;
    if (right <= left) return;
    context.setColor(appkit::Color::grayColor());
    context.fillRect({{left, h * 0.5f - 1}, {right - left, 2}});
    const Movie movie = movie_->qtMovie();
    const TimeValue duration = GetMovieDuration(movie);
    // E.g. time 150 of 600 centres the 4-wide marker a quarter of the way along; a zero duration
    // leaves it at the left end.
    const double at = duration > 0 ? std::clamp(double(GetMovieTime(movie, nullptr)) / duration, 0.0, 1.0) : 0.0;
    context.setColor(appkit::Color::blackColor());
    context.fillRect({{left + float(at) * (right - left) - 2, h * 0.2f}, {4, h * 0.6f}});
}

void MovieView::keyDown(const appkit::Event& event) {
    // With a controller, keys other than these three are consumed here, not passed to View.
    if (!controller_) return View::keyDown(event);
    for (const char16_t c : event.characters) {
        switch (c) {
        case u' ': transport(MCTransport::playOrStop); break;
        case appkit::LeftArrowFunctionKey: transport(MCTransport::stepBackward); break;
        case appkit::RightArrowFunctionKey: transport(MCTransport::stepForward); break;
        default: break;
        }
    }
}

void MovieView::mouseDown(const appkit::Event& event) {
    const appkit::Point point = convertPointFromView(event.locationInWindow, nullptr);
    const appkit::Rect bar = barRect();
    if (!controller_ || !bar.contains(point)) return View::mouseDown(event);
    const float h = bar.size.height;
    if (point.x < h) return transport(MCTransport::playOrStop);
    const float left = h + kTrackInset, right = bar.maxX() - kTrackInset;
    if (right <= left) return;
    // Clamped, so clicks in the inset gaps go to the ends. With h 16 and a bar 224 wide the track
    // runs from 20 to 220, and a click at 70 on a 600-long movie goes to time 150.
    const double fraction = std::clamp(double(point.x - left) / double(right - left), 0.0, 1.0);
    transport(MCTransport::barTime, TimeValue(std::lround(fraction * GetMovieDuration(movie_->qtMovie()))));
}

}  // namespace movieview
