// The journal of a capture: beside a movie file whose samples are written
// as they are added (samplewriter.h), the file `<movie>.journal` lists
// every track, description and sample the movie's tables take, as they take
// them, so that a capture cut short (the program killed, the machine down)
// before its movie was added to the file can be read back whole: the file
// holds the samples, the journal says what they are.
//
// It starts with a header naming the capture by a random identifier, which
// the movie file's first block carries too, so a journal left by another
// capture at the same path is never taken for this one's. Then records, each
// `size` (4 bytes, the whole record), `type` (4), its fields, and a CRC-32 of
// the type and fields (4), all big-endian:
//
//   'trak'  track ID, media type, media time scale, movie time scale, width
//           and height (16.16)
//   'stsd'  track ID, description number (from 1, the next one), the
//           description as stored in a movie
//   'smpl'  track ID, offset in the movie file (8), bytes each, count,
//           duration each, description number, sync (1)
//   'lost'  offset (8): the samples taken from there on were lost to a
//           failed write; those that follow start there again
//
// A record is appended only whole, after the ones it depends on; a record
// cut short or whose CRC fails ends the journal there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quicktime/model/moviebytes.h"
#include "quicktime/toolbox/types.h"

namespace quicktime {

using CaptureId = std::array<uint8_t, 16>;

// The CRC-32 of zip and PNG, which checks each record.
uint32_t Crc32(const uint8_t* bytes, size_t size);

// Where the journal of the movie file at `moviePath` lies.
std::string CaptureJournalPath(const std::string& moviePath);

// What the journal says of a track.
struct JournalTrack {
    uint32_t trackID = 0;
    OSType mediaType = 0;
    TimeScale timeScale = 0;
    TimeScale movieTimeScale = 0;
    Fixed width = 0, height = 0;
};

// What the journal says of a run of samples added together.
struct JournalSamples {
    uint32_t trackID = 0;
    uint64_t offset = 0;
    uint32_t bytesEach = 0;
    uint32_t count = 0;
    uint32_t durationEach = 0;
    uint32_t descriptionIndex = 0;
    bool sync = true;
};

// The records of a journal, encoded as they are to be appended.
class JournalRecords {
public:
    static std::vector<uint8_t> Header(const CaptureId& id);
    void Track(const JournalTrack& track);
    void Description(uint32_t trackID, uint32_t index, const std::vector<uint8_t>& stored);
    void Samples(const JournalSamples& samples);
    void Lost(uint64_t from);

    bool Empty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Hands the records over, leaving none.
    std::vector<uint8_t> Take() { return std::exchange(bytes_, {}); }
    // Hands over the first `count` bytes, whole records, leaving the rest.
    std::vector<uint8_t> Take(size_t count) {
        if (count == bytes_.size()) return Take();
        std::vector<uint8_t> taken(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
        return taken;
    }

private:
    // Opens a record of `type`; the caller adds its fields and Close()s it.
    void Open(OSType type);
    void Close();
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U32(uint32_t v);
    void U64(uint64_t v);

    std::vector<uint8_t> bytes_;
    size_t open_ = 0;  // where the open record starts
};

// A journal as read back: its identifier, and the records that were whole,
// in order, each checked on its own (sizes and numbers the movie model can
// hold). Whether they fit the movie file is for the one who recovers it.
struct JournalContents {
    CaptureId id{};
    struct Description {
        uint32_t trackID;
        uint32_t index;
        std::vector<uint8_t> stored;
    };
    struct Lost {
        uint64_t from;
    };
    struct Record {
        OSType type;  // 'trak', 'stsd', 'smpl' or 'lost'
        size_t index;  // into the vector of its type
    };
    std::vector<JournalTrack> tracks;
    std::vector<Description> descriptions;
    std::vector<JournalSamples> samples;
    std::vector<Lost> losses;
    std::vector<Record> order;
    // Why the journal ends before its last byte; empty when it ends whole.
    std::string cutShort;
};

// The writer of a capture holds its journal's file locked for writing while
// it runs, so that no other program reads the capture back under it (and
// saves a movie into the file the writer is writing). Only a descriptor open
// for writing takes such a lock: a user who may only read the journal cannot
// make a capture look as if it were still running. False when it cannot be
// held.
bool HoldJournalForWriting(int fd);
// Whether a writer holds the journal open as `fd` so.
bool JournalBeingWritten(int fd);

// Reads a journal's bytes; false when they are not a journal (no header).
bool ReadJournal(const uint8_t* bytes, size_t size, JournalContents* contents);

// The movie file's first block carries the capture's identifier in its
// 'free' pad, at this offset, after a four-character mark.
constexpr size_t kCaptureIdMarkAt = 28;
constexpr OSType kCaptureIdMark = 'tcap';

// The capture's identifier as the movie file's first block carries it;
// false when it carries none.
bool FileCaptureId(const MovieBytes& file, CaptureId* id);

}  // namespace quicktime
