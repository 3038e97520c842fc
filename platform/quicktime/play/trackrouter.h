// One visual track's road to its destination: a decompression sequence for
// the track's current description into the current destination, rebuilt
// when either changes, and the frames it has in flight. A frame is handed
// over now (no frame time) or at its time on the movie's time base. Where
// no codec of the destination takes the track's samples, a decode stage
// draws them into pictures one does take.
//
// Ending a sequence flushes what the codec still holds and waits up to a
// second for its completions, so no frame is left half done; a codec that
// never completes is let go of then.
#pragma once

#include <memory>
#include <optional>

#include "quicktime/play/decodestage.h"
#include "quicktime/play/frameledger.h"
#include "quicktime/play/samplereadahead.h"
#include "quicktime/play/trackframes.h"
#include "quicktime/play/undrawnsamples.h"

namespace quicktime {

// Where a track's frames are drawn and, for a video output's echo port, the
// output's world, whose decompressor must draw them there so that they
// still reach the output.
struct FrameDestination {
    CGrafPtr port = nullptr;
    CGrafPtr codecWorld = nullptr;
    bool operator==(const FrameDestination&) const = default;
};

// Samples nothing here decompresses where their frames go (they show
// grey): the error their sequence could not begin with, and their codec
// type (0 for a description that could not be read); noErr while the
// frames are drawn.
struct NoDecompressor {
    CodecType type = 0;
    OSErr err = noErr;
};

class TrackRouter {
public:
    TrackRouter(Movie movie, uint32_t track) : readAhead(movie, track), movie_(movie), track_(track) {}
    ~TrackRouter() { EndSequence(); }
    TrackRouter(const TrackRouter&) = delete;
    TrackRouter& operator=(const TrackRouter&) = delete;

    // Decompresses the frame into the destination: now when `when` is
    // null, else at that frame time.
    void Draw(const TrackFrame& frame, const FrameDestination& destination, TimeBase tb,
              const ICMFrameTimeRecord* when);
    // Drops what the codec holds of the frames handed over.
    void Flush();
    // Tells the codec that play has ended when nothing is in flight, as a
    // flush does, so that an output stops waiting for the next frame.
    void EndPlay();
    int InFlight() const { return ledger_ ? ledger_->InFlight() : 0; }
    // The last frame was handed over now and the codec has not completed it:
    // a video output completes such a frame once it has taken it for the card.
    bool FrameNowOnItsWay() const { return drewNow_ && InFlight() > 0; }
    // The last frame was handed over with its time and the codec completed it
    // before the hand-over returned: a video output completes a timed frame
    // only once it is shown, so this one was refused (too late for the card,
    // or with an error), not for its sample, which could make no picture.
    bool Refused() const { return refused_; }
    // The error the last frame was refused with, not as too late but because
    // the output failed (its card stopped answering, say); noErr when it was
    // not.
    OSErr Failure() const { return failure_; }
    // The last frame reached the codec, which answered it (taking it, refusing
    // it, or failing).
    bool Answered() const { return answered_; }
    // Of the description and destination of the last frame handed over.
    const NoDecompressor& Undecompressed() const { return undecompressed_; }

    TrackFrame shown;                 // the frame handed over last
    std::optional<TrackFrame> next;   // the next one to schedule while playing
    int refusedInRow = 0;             // timed frames refused since one was taken
    // Play stopped or jumped with only frames already due in flight, left to
    // play out; the frame at the movie's time follows them.
    bool draining = false;
    bool redraw = false;              // the frame at the movie's time is to be handed over again
    SampleReadAhead readAhead;        // of the frames after `next` while playing

private:
    bool Prepare(uint32_t description, const FrameDestination& destination, TimeBase tb);
    // Begins the sequence of the description into the destination, by the
    // codec given or the one that draws the destination's codec world.
    OSErr Begin(ImageDescriptionHandle desc, const FrameDestination& destination, Component codec = nullptr);
    OSErr Read(const TrackFrame& frame, FrameLedger::Ticket* ticket, int32_t* size);
    void EndSequence();

    Movie movie_;
    uint32_t track_;
    ImageSequence sequence_ = 0;
    uint32_t description_ = 0;     // of the sequence, or of the last failed begin
    FrameDestination destination_;
    NoDecompressor undecompressed_;  // nothing decompresses that description there: grey
    bool drewNow_ = false;         // the last frame handed over had no frame time
    bool refused_ = false;
    bool answered_ = false;
    OSErr failure_ = noErr;
    ImageDescriptionHandle descriptionHandle_ = nullptr;  // the sequence reads it while it lives
    UndrawnSamples undrawn_;  // those the destination's codec could make no picture of
    // Draws each sample into a picture the sequence's codec takes, where it takes no sample as it is.
    std::unique_ptr<DecodeStage> stage_;
    std::shared_ptr<FrameLedger> ledger_;
};

}  // namespace quicktime
