// Where a movie's frames go and how they get there. Without a video output
// each enabled visual track's frame at the movie's time is drawn into the
// movie's graphics world whenever it changes. With a video output the
// frames go into the output's graphics world instead; once the output has
// been given the movie's world as its echo port they go there, decompressed
// by the codec that draws the output's world, which hands each frame to the
// output and draws it on the echo port too (the layer never draws the movie
// there itself):
// while the movie plays they are handed over a few frames ahead, each with
// its time on the movie's time base, so the output can show it on its own
// clock; while stopped, and after a jump, the frame at the movie's time is
// handed over at once. A stop, a rate change or a jump flushes what was
// handed over ahead of the movie's time; frames already due by then (the
// last of a pass when the movie reaches its end) are left to play out, and
// the frame at the movie's time follows them, with its time when play goes
// on, so a looped movie shows every frame of each pass. A preroll hands over
// ahead for the rate the movie is about to play at.
//
// An output that fails (its card stopped answering, say) is handed nothing
// to play: what was handed over ahead is flushed, and only now and then is
// it offered the frame at the movie's time; once it takes one it is the
// movie's output again, as before it failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include "foundation/troubletally.h"
#include "quicktime/play/trackrouter.h"

namespace quicktime {

struct MoviePlayback;
struct PlayRange;

// Frames handed over ahead of the movie's time, per track: about a quarter
// of a second at 29.97, so that a task held up that long (a sample read
// waiting for the disk, a thread kept from a busy machine's cores) still
// finds the output holding frames; with a tenth of a second the output ran
// dry under load and the frames after were dropped as late.
constexpr int kFramesAhead = 8;

class FrameRouting {
public:
    FrameRouting();
    ~FrameRouting();
    FrameRouting(const FrameRouting&) = delete;
    FrameRouting& operator=(const FrameRouting&) = delete;

    void SetWorld(CGrafPtr world);
    CGrafPtr World() const { return world_; }
    void SetVideoOutput(ComponentInstance output, GWorldPtr outputWorld);
    ComponentInstance VideoOutput() const { return output_; }
    // The frame at the movie's time is handed over again at the next task.
    void Redraw() { redraw_ = true; }
    // A jump from time `from`: what was handed over ahead of it is flushed,
    // and the frame at the new time is handed over at the next task.
    void Jumped(int64_t from);

    // The error the video output failed with, noErr while it takes frames.
    OSErr OutputFailure() const { return outputFailure_; }
    // The first shown track whose samples nothing decompresses where they
    // go; err noErr while every one is drawn.
    NoDecompressor Undecompressed() const;

    void Task(MoviePlayback& playback, int64_t t, const PlayRange& range);
    // A task as it will run once the movie plays at `rate`: codecs opened and,
    // with a video output, the first frames handed over ahead.
    void Preroll(MoviePlayback& playback, int64_t t, const PlayRange& range, Fixed rate);

private:
    // A preroll hands the frame at the movie's time over with its time, as
    // the first played frame, rather than at once after a jump.
    void Route(MoviePlayback& playback, int64_t t, const PlayRange& range, Fixed rate, bool preroll);
    FrameDestination Destination() const;
    // Flushes what was handed over ahead of time t; frames all due by then play out.
    void FlushAhead(int64_t t);
    // The stopped movie's frame, given now when it changed or is to be shown again.
    void Stand(TrackRouter& router, const VisualTrackFrame& now, TimeBase tb);
    void Schedule(TrackRouter& router, const VisualTrackFrame& now, int64_t t, MoviePlayback& playback, Fixed rate,
                  const PlayRange& range, bool preroll);
    // The routers' last frames told whether the output fails or, offered a
    // frame while failed, works again.
    void FollowOutput(bool offered);

    CGrafPtr world_ = nullptr;
    ComponentInstance output_ = nullptr;
    GWorldPtr outputWorld_ = nullptr;
    FrameDestination destination_;  // where the last task sent frames
    Fixed rate_ = 0;  // the rate the frames in flight were handed over for
    bool redraw_ = true;  // for every track, at the next task
    std::map<uint32_t, std::unique_ptr<TrackRouter>> routers_;  // by track
    OSErr outputFailure_ = noErr;
    std::chrono::steady_clock::time_point lastOffer_;  // of a frame to the output while it failed
    // Frames that missed the output while the movie played (a busy machine):
    // the first of a play said as it comes, the rest counted and said when
    // the movie stops or a minute after the last line.
    enum PlayTrouble : size_t { kRefused, kRanPast };
    fnd::TroubleTally trouble_;
};

}  // namespace quicktime
