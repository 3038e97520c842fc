// The write queue of a capture kept where it outlives the program: a file
// in /dev/shm (memory, which survives the program but not the machine)
// holds copies of the samples queued too long for the disk (samplewriter.h)
// at their places in the queue's ring, a record of each, and the journal's
// records not yet in the journal's file (capturejournal.h). A disk that
// stops taking writes (a frozen file system, a hung network mount) holds up
// the writer's thread while adds go on into the queue; if the program is
// then killed, the samples it had accepted are still here, and opening the
// movie file takes them into it (capturerecovery.h).
//
// The file is named after the capture's identifier and where its samples
// start in the movie file, so that a capture saved in place and going on
// keeps a ring of its own, and the movie file's next opening finds it.
// Its layout, all little-endian (it never leaves the machine):
//
//   header (one block): "TarnRing", version, capture identifier, where the
//     samples start, entries, journal bytes, sample bytes, a CRC-32 of
//     those; then, changing as the capture goes, where the journal's file
//     ends (its records before that are there) and where the records held
//     here end, and whether some could not be held
//   entries: a record per queue entry, at its sequence modulo their number:
//     whole (written last), a CRC-32 of the rest, sequence, where in the
//     movie file, bytes, bytes held (padded for direct I/O), where in the
//     ring, and the sums of its bytes
//   journal: the records from the journal's file's end on, at their
//     position in the journal modulo this area's size
//   ring: the samples' bytes, where each lies in the queue's ring; memory
//     only where a sample was kept
//
// A record is marked whole only once its bytes are in the ring, and
// cleared before its room in the queue can be taken again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/model/moviebytes.h"
#include "quicktime/capture/samplequeue.h"

namespace quicktime {

// Sums of a sample's bytes: over each 64 bytes in turn, as two 64-bit
// words per 16 bytes (the last 64 padded with zeros), `a` adds the words
// lane by lane and `b` adds `a` after each 64 bytes, so that bytes changed,
// moved or missing change them (a CRC of every frame would cost more than
// its copy).
struct RingSum {
    uint64_t a[2] = {0, 0};
    uint64_t b[2] = {0, 0};
    bool operator==(const RingSum&) const = default;
};

// The sums of `count` bytes, as the copy into the ring takes them.
RingSum SumOf(const uint8_t* bytes, size_t count);

// Where rings are kept: memory, which a program's end leaves and the machine's does not.
constexpr const char* kCaptureRingFolder = "/dev/shm";

// No writer keeps a ring of more entries or sample bytes than these (a writer's queue holds 4096 entries
// and 384 MB at most): a file that claims more is damage, or a file of /dev/shm's sparse pages claiming
// more than it holds.
constexpr uint64_t kMostRingEntries = uint64_t{1} << 16;
constexpr uint64_t kMostRingSampleBytes = uint64_t{1} << 30;

// How the names of the rings of the capture `id` whose samples start at `dataFrom` begin. A ring is made
// under this and a random part, so that another user who can read the movie's header cannot take the name
// before it.
std::string CaptureRingPrefix(const CaptureId& id, uint64_t dataFrom);

// The rings of that capture in kCaptureRingFolder that are regular files, the user's own first: the paths a
// recovery may open (never through a link, and checked again once open).
std::vector<std::string> CaptureRings(const CaptureId& id, uint64_t dataFrom);

// Removes the rings in `folder` of the capture `id`, whatever their start, that no writer or recovery holds:
// a capture that replaced the capture's movie file leaves them nothing to go into. Only the user's own
// files, never through a link. Answers those removed, still open: their memory goes back to the system
// when they are closed, which for a ring of 384 MB takes a fifth of a second on a busy machine.
std::vector<fnd::FileDescriptor> RemoveCaptureRings(const std::string& folder, const CaptureId& id);

// The ring, as its writer holds it: made with memory for its records,
// locked, and closed when done with; removed only by Remove().
class CaptureRing {
public:
    // The ring in `folder` (kCaptureRingFolder but in tests) for a queue of `sampleBytes` and `entries`
    // entries, whose journal's next record goes at `journalAt`; null, with `why` saying why, when it
    // cannot be had (no such folder, or no room there for the records).
    static std::unique_ptr<CaptureRing> Create(const std::string& folder, const CaptureId& id, uint64_t dataFrom,
                                               size_t sampleBytes, size_t entries, uint64_t journalAt,
                                               std::string* why);
    ~CaptureRing();
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    const std::string& Path() const { return path_; }

    // Copies the entry, whose bytes are at `bytes`, into the ring; false, with `why`, when /dev/shm takes
    // it no more.
    bool Keep(const SampleQueue::Entry& entry, const char* bytes, std::string* why);
    // The entry of `sequence` is on the file, or given up: its room may be taken again.
    void Release(uint64_t sequence);
    // No entry is kept: the memory of their bytes goes back to the system.
    void Forget();
    // Journal records that go at `at` in the journal. False when they do not follow those held, or no
    // longer fit (the journal's file has not taken records for a while): then they are not held.
    bool Journal(uint64_t at, const uint8_t* records, size_t count);
    // The journal's file holds every record before `end`.
    void JournalWritten(uint64_t end);
    // The samples are all on the file, and their records in the journal: the ring's file goes.
    void Remove();

private:
    CaptureRing(int fd, std::string path, size_t entries, size_t journalBytes, size_t samplesAt, size_t sampleBytes);

    int fd_;
    std::string path_;
    size_t entries_;
    size_t journalBytes_;
    size_t samplesAt_;  // in the file, after the header, the records and the journal's
    size_t sampleBytes_;
    uint64_t journalFrom_ = 0, journalTo_ = 0;  // the journal's records held, as the header says
    bool removed_ = false;
};

// A ring as read back: the entries whole in it, in the order they were
// taken and without a gap, and the journal's records it held.
struct CaptureRingContents {
    CaptureId id{};
    uint64_t dataFrom = 0;
    struct Entry {
        uint64_t sequence;
        uint64_t at;        // in the movie file
        uint64_t bytes;     // to write there
        uint64_t ringAt;    // where in the ring file
    };
    std::vector<Entry> entries;
    uint64_t journalFrom = 0;       // the journal's position of the first record held
    std::vector<uint8_t> journal;   // the records held, from there on
    // Why entries or records after those read were left out; empty when none was.
    std::string cutShort;
};

// The bytes a file truly holds: no more than the blocks given to it, which
// for a sparse file are fewer than its size says.
uint64_t HeldBytes(const MovieBytes& file);

// Reads a ring's file; false, with `why`, when it is no ring of the capture
// `id` whose samples start at `dataFrom`. Each entry's bytes are checked
// against their sums, are no more than a slot of the ring holds, and lie
// from `dataFrom` to no further past `fileEnd`, where the movie file ends,
// than the ring holds; the entries taken hold places of their own in the
// ring, together no more than it holds. The file is outside input:
// whatever it holds, and whatever size it claims, the memory read into and
// the bytes read are bounded by what a writer makes.
bool ReadCaptureRing(const MovieBytes& ring, const CaptureId& id, uint64_t dataFrom, uint64_t fileEnd,
                     CaptureRingContents* contents, std::string* why);

}  // namespace quicktime
