// The frames a movie's visual tracks show, read from the movie model under
// the movie lock: which sample shows at a movie time (through the track's
// edits), when it starts showing and for how long, its neighbours, and its
// description and bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quicktime/play/frameledger.h"
#include "quicktime/model/moviebytes.h"
#include "quicktime/model/movies.h"

namespace quicktime {

// A sample as a track shows it. The same sample shown by two edits is two
// frames, told apart by their starts.
struct TrackFrame {
    uint32_t sample = 0;       // in the media, from 0
    uint32_t description = 0;  // from 1
    int64_t start = -1;        // movie time; -1: no frame
    int64_t duration = 0;      // movie time
    bool Valid() const { return start >= 0; }
    friend bool operator==(const TrackFrame&, const TrackFrame&) = default;
};

struct VisualTrackFrame {
    uint32_t track = 0;  // the track's identifier
    TrackFrame frame;    // the one showing at the time asked for; invalid in an empty edit or past the end
};

// The enabled visual tracks of the movie, in track order; empty for an
// unknown movie.
std::vector<VisualTrackFrame> VisualFramesAt(Movie movie, int64_t t);
// The frame the track shows at t; invalid when it shows none.
TrackFrame TrackFrameAt(Movie movie, uint32_t track, int64_t t);
// The frame after (forward) or before this one on the track; invalid when
// there is none.
TrackFrame NeighbourFrame(Movie movie, uint32_t track, const TrackFrame& frame, bool forward);
// A new handle (the caller's) holding the track's description `index`;
// null when there is none.
ImageDescriptionHandle CopyTrackDescription(Movie movie, uint32_t track, uint32_t index);
// Where a sample's bytes lie: their source (null when it cannot be had) and
// their range in it.
struct SampleBytes {
    std::shared_ptr<const MovieBytes> source;
    uint64_t offset = 0;
    uint32_t size = 0;
};
SampleBytes TrackSampleBytes(Movie movie, uint32_t track, uint32_t sample);
// The sample's bytes into a new ticket of the ledger; the error when they
// cannot be read (no ticket is then issued).
OSErr ReadTrackSample(Movie movie, uint32_t track, uint32_t sample, FrameLedger& ledger,
                      FrameLedger::Ticket* ticket, int32_t* size);

}  // namespace quicktime
