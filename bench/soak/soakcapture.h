// Capture of the simulated card's input through the digitizer into a movie
// file, as an editing program records: 1080i29.97 'v210' frames handed out
// in place, each added to the movie (written into its file) and given back.
// Afterwards the file is read back frame by frame against the signal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "muxer/simmuxer.h"
#include "quicktime/components/components.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/time/timebase.h"
#include "soakframes.h"

namespace soak {

struct CaptureFigures {
    uint64_t expected = 0;      // verticals from the first frame taken to the last
    uint64_t captured = 0;      // frames in the file
    uint64_t lostToTheDisk = 0; // frames added and then lost by a write that failed (lostError)
    OSErr lostError = noErr;
    uint64_t dropped = 0;       // the input's frames from the movie's first to its last that it lacks
    // What the Muxer counted as dropped from the movie's first frame to its
    // last (its count before each; equal to `dropped` when every frame the
    // digitizer handed out was added), and frames the movie holds at another
    // time than the input gave them.
    uint64_t muxerDropped = 0;
    uint64_t mistimed = 0;
    uint64_t outOfOrder = 0;
    uint64_t doubled = 0;
    uint64_t checkedEqual = 0;  // frames read back equal to what the input sent
    uint64_t bytesWritten = 0;
    double seconds = 0;         // from the first frame taken to the last
    double slowestAddMs = 0;    // the longest a frame took to be added
    uint64_t slowAdds = 0;      // frames that took over 100 ms to be added
    quicktime::SampleWriter::Figures queue;  // the file's write queue: adds that waited for room, the deepest it ran
    std::string failure;        // what stopped the capture, if anything
};

class CaptureRun {
public:
    CaptureRun(muxersim::SimMuxer& muxer, std::string path);
    ~CaptureRun();
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    // Opens the digitizer on the 1080i29.97 input and starts recording into
    // a new movie at the path; false with the failure set.
    bool Start();
    // Takes every frame the digitizer hands out now into the movie. Each is
    // added once the next is handed out, lasting until it: a frame the input
    // gave and the movie lacks leaves its time in the movie.
    void Poll();
    // Adds the last frame and stops recording; no frame is dropped after it.
    void StopRecording();
    // Adds the movie to its file, with a timecode track from the first
    // frame's, which is known by its picture.
    void Finish(SignalFrames& frames);
    // Reads the file back against the signal's frames, and what ffprobe
    // makes of it (empty without ffprobe); false when ffprobe said anything
    // on its error output.
    bool Check(SignalFrames& frames, std::string* probe);

    const CaptureFigures& Figures() const { return figures_; }

private:
    bool Fail(const std::string& what);
    OSErr AddTimecodeTrack(uint32_t firstFrame);
    // Takes the frames a failed write lost (the last added) out of those captured.
    void TakeLosses();
    // The number the input gave the frame handed out at `time`.
    uint32_t FrameNumberAt(const TimeRecord& time);
    // Adds the frame held back, to last `frames` frames; false when the add failed.
    bool AddHeld(uint32_t frames);

    muxersim::SimMuxer& muxer_;
    std::string path_;
    ComponentInstance digitizer_ = nullptr;
    TimeBase timeBase_ = nullptr;
    Handle dataRef_ = nullptr;
    OSType dataRefType_ = 0;
    DataHandler storage_ = nullptr;
    Movie movie_ = nullptr;
    Track track_ = nullptr;
    Media media_ = nullptr;
    ImageDescriptionHandle description_ = nullptr;
    bool recording_ = false;
    std::vector<uint32_t> numbers_;  // each frame's number from the first's, in the order added
    // The frame handed out and not yet added: its data and number.
    Ptr held_ = nullptr;
    int32_t heldSize_ = 0;
    uint32_t heldNumber_ = 0;
    // The frames the first may be: the Muxer's latest when it was handed out.
    std::vector<muxersim::CapturedFrame> candidates_;
    uint32_t firstDroppedBefore_ = 0;  // the Muxer's drops before the first frame
    int64_t firstTime_ = 0;
    uint32_t firstNumber_ = 0;
    double startSeconds_ = 0, lastSeconds_ = 0;
    CaptureFigures figures_;
};

}  // namespace soak
