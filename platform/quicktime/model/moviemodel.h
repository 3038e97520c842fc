// The movie model behind the Movie, Track and Media identifiers: what was
// read from a file, kept close to the file's own structure so that a movie
// can be written back, unknown atoms included, where they were.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quicktime/model/moviebytes.h"
#include "quicktime/model/sampletable.h"
#include "quicktime/toolbox/types.h"

namespace quicktime {

class SampleWriter;

// An atom this layer does not read, with all its bytes, and its place among
// its parent's children as read.
struct KeptAtom {
    size_t position = 0;
    std::vector<uint8_t> bytes;
};

// Where a media's samples are: in the movie's own file, or in another file
// named by path. An entry of another kind stays unresolved and fails reads.
struct DataReference {
    OSType type = 0;
    uint32_t flags = 0;  // 1: the samples are in the movie's own file
    std::vector<uint8_t> data;  // as stored after the version and flags
    std::string path;  // resolved, for an external reference
    bool IsSelf() const { return (flags & 1) != 0; }
};

struct MediaData {
    OSType mediaType = 0;
    TimeScale timeScale = 0;
    int64_t storedDuration = 0;  // as the media header says
    uint16_t language = 0;
    uint16_t quality = 0;
    std::vector<uint8_t> handlerAtom;       // the media's 'hdlr', kept whole
    std::string handlerName;
    std::vector<uint8_t> mediaHeaderAtom;   // 'vmhd', 'smhd', 'gmhd' and the like
    // Descriptions in the form they are handed out: the header in host
    // order, what follows it as stored.
    std::vector<std::vector<uint8_t>> descriptions;
    std::vector<DataReference> dataReferences;
    std::shared_ptr<const MovieBytes> movieFile;  // the file the movie came from
    std::string movieFolder;                      // for relative references
    // Samples added since the movie was opened, until a save writes them;
    // their chunks are marked as added and their offsets point in here.
    std::shared_ptr<MemoryBytes> added;
    // The movie's new file, while samples added go straight into it.
    std::shared_ptr<SampleWriter> writing;
    SampleTable samples;
    std::vector<KeptAtom> mdiaOthers, minfOthers, dinfOthers, stblOthers;
};

struct Edit {
    int64_t start = 0;      // movie time
    int64_t duration = 0;   // movie time
    int64_t mediaTime = 0;  // -1: an empty edit
    Fixed rate = fixed1;
};

struct TrackData {
    uint32_t trackID = 0;
    bool enabled = true;
    uint32_t headerFlags = 0;
    int16_t layer = 0;
    int16_t alternateGroup = 0;
    int16_t volume = 0;
    std::array<uint8_t, 36> matrix{};
    Fixed width = 0;
    Fixed height = 0;
    std::vector<Edit> edits;
    std::vector<std::pair<OSType, std::vector<uint32_t>>> references;  // 'tref' by type
    std::shared_ptr<MediaData> media;
    std::vector<KeptAtom> trakOthers;
    // Identifiers handed out for this track, its media and its handler.
    uint32_t trackId = 0, mediaId = 0, handlerId = 0;

    int64_t End() const { return edits.empty() ? 0 : edits.back().start + edits.back().duration; }
    // A new track has no media until one is made for it (media type 0). A
    // media read from a file has its handler atom, and may be of type 0 and
    // still hold samples.
    bool HasMedia() const { return media->mediaType != 0 || !media->handlerAtom.empty(); }
};

// Where a file holds the movie atom a movie was read from or last saved as,
// and a digest of its contents: a save in place finds it there as it was,
// or another program rewrote the file since (its atoms moved, say).
struct MovieAtomMark {
    uint64_t offset = 0;
    uint64_t size = 0;  // header included
    size_t digest = 0;  // of the contents after the header
    bool operator==(const MovieAtomMark&) const = default;
};

struct MovieData {
    TimeScale timeScale = 600;
    int64_t storedDuration = 0;
    Fixed preferredRate = fixed1;
    int16_t preferredVolume = 0x100;
    std::array<uint8_t, 36> matrix{};
    TimeValue previewTime = 0, previewDuration = 0, posterTime = 0;
    TimeValue selectionTime = 0, selectionDuration = 0, currentTime = 0;
    uint32_t nextTrackID = 1;
    std::vector<std::unique_ptr<TrackData>> tracks;
    std::vector<KeptAtom> moovOthers;
    std::shared_ptr<const MovieBytes> file;
    std::string filePath;  // empty for a movie from memory
    std::optional<MovieAtomMark> movieAtom;  // none in a file that holds no movie yet
    // A movie made with its storage: its file, until the movie is added to it.
    std::shared_ptr<SampleWriter> writing;
    bool changed = false;
    // Recovered from a capture in files that are not the user's own: held in memory, never saved into them.
    bool readOnly = false;
    uint32_t id = 0;
    // The first sample that could not be read while the movie played, and its track's identifier.
    OSErr readStatus = noErr;
    uint32_t readStatusTrack = 0;

    // The end of the longest track, in movie time.
    int64_t Duration() const;
};

}  // namespace quicktime
