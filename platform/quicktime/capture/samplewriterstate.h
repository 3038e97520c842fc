// What the parts of a sample writer (capture/samplewriter.h) share: its state, and the helpers more
// than one of its threads uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "quicktime/capture/samplewriter.h"

namespace quicktime {

inline uint64_t RoundUp(uint64_t n) {
    return (n + SampleWriter::kBlock - 1) / SampleWriter::kBlock * SampleWriter::kBlock;
}

// Rings are whole quarters of four blocks, so that the largest slot is whole blocks too.
constexpr size_t kRingQuarter = 4 * SampleWriter::kBlock;

// What the adding threads, the writer's thread and the reader share, under `lock`.
struct SampleWriter::State {
    State(std::shared_ptr<FileBytes> f, uint64_t start, const Options& options)
        : queue(0, options.maxQueued), mostRing(options.ringBytes), end(start), written(start), file(std::move(f)) {}

    std::mutex lock;
    std::condition_variable changed;  // a sample taken or written, or the writer stopping
    // The queue no longer empty while the keeper's thread waits for that (`keeperIdle`), a ring's memory to
    // give back, or the writer stopping: the keeper's thread, woken by nothing else, costs an add a wake-up
    // only when the queue was empty and the thread idle; otherwise it sleeps until an entry may be due.
    std::condition_variable keeperWake;
    bool keeperIdle = false;
    std::condition_variable syncWake;  // the writer done: the syncing thread's last sync
    std::condition_variable ringWake;  // more of the ring wanted, or made ready
    SampleQueue queue;
    FrameMemory ring;                 // mapped with the writer, as large as it may grow
    size_t mostRing;                  // the ring's size at most
    size_t ringWanted = 0;            // the ring's bytes from the start that are to have their pages
    size_t ringReady = 0;             // and those that have them
    bool preparing = false;           // the preparing thread is giving the ring pages
    size_t largestSlot = 0;           // of the samples taken
    uint64_t end;                     // after the last sample taken
    uint64_t written;                 // after the last sample on the file
    uint64_t nextSequence = 0;
    uint64_t giveUpBelow = 0;         // entries of a lower sequence follow a failed write and are not written
    Failure failed;                   // not yet answered
    std::atomic<bool> direct{false};  // direct I/O still to be tried or working
    bool closed = false, stopping = false;
    bool syncStopping = false;        // the writer's thread has ended
    bool sampled = false;             // an add was answered noErr
    bool startHandedOver = false;     // the syncing thread may begin
    int draining = 0;                 // callers waiting for every sample to be on the file
    uint64_t reserved = 0;            // the file's blocks are allocated up to here, past its end
    bool reserving = true;            // the file system allocates ahead
    Figures figures;
    std::shared_ptr<FileBytes> file;
    JournalRecords journal;           // taken, not yet in the journal's file
    // A record of samples goes into the journal's file only once they are on the file: where in the journal's
    // file each such record not yet there goes, and where its samples end in the movie's file.
    struct HeldRecord {
        uint64_t journalAt;
        uint64_t samplesEnd;
    };
    std::deque<HeldRecord> heldRecords;
    std::vector<uint8_t> journalWriting;  // the records the writer's thread is writing into the journal's file
    std::map<uint32_t, size_t> journaledDescriptions;  // by track: a track is journaled once it is here
    // Where queued samples outlive the program: made once a sample has waited kKeepAfter, gone once every
    // sample is on the file and named in the journal's; null meanwhile, and without /dev/shm.
    std::unique_ptr<CaptureRing> kept;
    // Rings removed whose memory the keeper's thread gives back, outside the lock and off the writer's
    // thread: a ring of 384 MB takes a fifth of a second to free on a busy machine.
    std::vector<std::unique_ptr<CaptureRing>> dropped;
    std::vector<fnd::FileDescriptor> staleRings;  // of a capture whose movie this one replaced
    uint64_t keeping = kKeepingNone;  // the sequence of the entry being copied into `kept`
    bool keptAny = false;             // since `kept` last forgot its samples
    uint64_t journalAt = 0;           // where `journal`'s records go in the journal's file
    uint64_t journalWritten = 0;      // where the journal's file ends
    size_t journalKept = 0;           // of `journal`'s records, the bytes `kept` holds

    static constexpr uint64_t kKeepingNone = UINT64_MAX;
    // Every sample taken is on the file, and every record of them in the journal's file: a ring kept would
    // hold nothing a killed program needs.
    bool AllWritten() const { return queue.Empty() && journal.Empty() && journalWritten == journalAt; }
    // The kept ring goes: its name at once, so that a ring the next stall makes may take it, its memory from
    // the keeper's thread.
    void DropKept() {
        kept->Remove();
        dropped.push_back(std::move(kept));
        keptAny = false;
        keeperWake.notify_one();
    }
    void DropKeptOnceAllWritten() {
        if (kept && AllWritten()) DropKept();
    }
    // Of `journal`'s records, the bytes that may go into the journal's file now: those before the first whose
    // samples are not yet on the file. Whatever then makes the journal safe on the disk makes what it names
    // safe with it (the writer's thread hands page-cache samples to the disk before it goes on).
    size_t WritableJournal() const {
        for (const HeldRecord& held : heldRecords) {
            if (held.samplesEnd > written) return static_cast<size_t>(held.journalAt - journalAt);
        }
        return journal.Bytes().size();
    }
    // The samples taken from `from` on were lost to a failed write: the records of them go into the journal's
    // file with the record that says so after them.
    void JournalLost(uint64_t from) {
        journal.Lost(from);
        heldRecords.clear();
        KeepJournal();
    }
    // The journal's records taken since the last call go into the kept ring too.
    void KeepJournal() {
        const std::vector<uint8_t>& records = journal.Bytes();
        if (kept && records.size() > journalKept) {
            kept->Journal(journalAt + journalKept, records.data() + journalKept, records.size() - journalKept);
        }
        journalKept = records.size();
    }
};

// The file while it is written, for the movie to read.
std::shared_ptr<const MovieBytes> QueuedFileReader(std::shared_ptr<SampleWriter::State> state);

// Waits until every sample taken is on the file; a sample waiting for another to share its write goes at once.
void WaitUntilWritten(SampleWriter::State& s, std::unique_lock<std::mutex>& lock);

}  // namespace quicktime
