// What a save writes: the movie as it will be stored and the sample bytes
// it copies into the data atom it writes. In the stored movie, chunks
// marked as added lie in that new data, at their offset from its start
// (WriteMovieAtom places them).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quicktime/file/moviefileio.h"
#include "quicktime/model/moviemodel.h"

namespace quicktime {

struct SaveLayout {
    std::unique_ptr<MovieData> movie;
    std::vector<CopyRun> runs;  // the new data, in order
    uint64_t dataSize = 0;
    // Each media of the movie and its stored form (a keeping layout's).
    std::vector<std::pair<std::shared_ptr<MediaData>, std::shared_ptr<MediaData>>> media;
};

// Samples stay where they are: only the samples added since opening, and
// those of a movie that came from memory, are copied. Self references of a
// media from a file other than `ownFile` (the file being saved into, or
// null for a new file) name that file by an alias made for `destination`,
// the path saved to.
SaveLayout KeepingLayout(const MovieData& movie, const MovieBytes* ownFile, const std::string& destination);

// Moves the samples a keeping layout leaves in the file being saved into
// on by `by` bytes where they lie at or past `from`, as when the header
// that ends at `from` grows; the header starts at `header`. Refuses
// (paramErr, the layout then half moved) a chunk that reaches into the
// header, since the move would tear it apart.
OSErr ShiftKeptSamples(SaveLayout& layout, uint64_t header, uint64_t from, uint64_t by);

// Self-contained: only the samples the edits show, in chunks of about half
// a second interleaved across the media by time, every data reference a
// self reference; the edits show the same samples at the same movie times.
// Fails (the error set) when a data file cannot be found.
OSErr FlattenedLayout(const MovieData& movie, SaveLayout* layout);

}  // namespace quicktime
