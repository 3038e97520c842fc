// A sample writer's own thread: the queue written to the file in order, the journal's records after it.
#include "quicktime/capture/samplewriterstate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "foundation/log.h"
#include "quicktime/file/moviefileio.h"

namespace quicktime {

namespace {

// A write the file system refuses to do directly.
constexpr OSErr kNoDirect = 1;
// Direct samples queued one after another go to the file in one write of up to so many, so many bytes:
// a write costs the kernel about as much again as its bytes (its extents, the wait for the disk and
// the wake-up after it), and a 1080 frame's write costs half as much when two or more go together.
constexpr size_t kRunEntries = 8;
constexpr size_t kRunBytes = size_t{32} << 20;

// Whole blocks through the direct descriptor; kNoDirect when the first is refused as invalid.
OSErr WriteBlocks(int fd, const uint8_t* from, size_t count, uint64_t at, bool first) {
    while (count > 0) {
        const ssize_t wrote = ::pwrite(fd, from, count, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EINVAL && first) return kNoDirect;
        if (wrote <= 0) return WriteError(wrote);
        first = false;
        from += wrote;
        at += static_cast<uint64_t>(wrote);
        count -= static_cast<size_t>(wrote);
    }
    return noErr;
}

}  // namespace

int SampleWriter::Reserve(uint64_t at, uint64_t count) {
    return ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(count)) == 0 ? 0 : errno;
}

void SampleWriter::GiveBackReserve(State& s) {
    // Cutting the file where it ends frees the blocks allocated past it; if
    // that fails they stay allocated, and no sample is lost.
    struct stat st {};
    if (s.reserved > 0 && ::fstat(fd_, &st) == 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, st.st_size);
    }
    s.reserved = 0;
}

void SampleWriter::WriteJournal(std::unique_lock<std::mutex>& lock) {
    State& s = *state_;
    // Held in the state while they are written, for a ring made meanwhile (MakeKeptRing) to keep too.
    s.journalWriting = s.journal.Take(s.WritableJournal());
    const std::vector<uint8_t>& records = s.journalWriting;
    s.journalAt += records.size();
    s.journalKept -= std::min(s.journalKept, records.size());
    while (!s.heldRecords.empty() && s.heldRecords.front().journalAt < s.journalAt) s.heldRecords.pop_front();
    if (journalFd_ < 0 || journalBroken_) {
        s.journalWriting.clear();
        return;
    }
    lock.unlock();
    // Through the page cache, which outlives the program: a record cut short ends the journal there.
    const OSErr err = WriteAt(journalFd_, records.data(), records.size(), journalEnd_);
    if (err == noErr) {
        journalEnd_ += records.size();
    } else {
        fnd::log(fnd::format("The journal of %s cannot be written (error %d): if the capture is cut short, only the "
                             "samples it names so far can be recovered",
                             path_.c_str(), err));
        journalBroken_ = true;
    }
    lock.lock();
    s.journalWriting.clear();
    s.journalWritten = journalEnd_;
    if (s.kept && !journalBroken_) s.kept->JournalWritten(journalEnd_);
}

OSErr SampleWriter::Write(const SampleQueue::Entry& entry, const char* bytes) {
    if (beforeWrite_) beforeWrite_(entry.at);
    const auto* from = reinterpret_cast<const uint8_t*>(bytes);
    if (entry.direct && directFd_ >= 0) {
        const OSErr err = WriteBlocks(directFd_, from, entry.slot, entry.at, !directTried_);
        directTried_ = true;
        if (err != kNoDirect) return err;
        // The file system has no direct I/O: this sample and the rest through the page cache, laid out the same.
        state_->direct = false;
        ::close(directFd_);
        directFd_ = -1;
    }
    const size_t count = entry.direct ? entry.slot : entry.bytes;
    if (const OSErr err = WriteAt(fd_, from, count, entry.at)) return err;
    // On its way to the disk before the write after it: a direct write beyond bytes still only in the page
    // cache puts a size on the disk that covers them, where a power cut leaves zeros; and a journal's record
    // naming them, written next, is made safe on the disk only by a flush that takes them too.
    constexpr unsigned kWritten = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd_, static_cast<off_t>(entry.at), static_cast<off_t>(count), kWritten) != 0 &&
        (errno == EIO || errno == ENOSPC)) {
        return errno == ENOSPC ? dskFulErr : ioErr;
    }
    return noErr;
}

void SampleWriter::Run() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    const auto alone = [&] {
        // Only the newest may still be filling: an add fills its slots in order, one at a time.
        const size_t filled = s.queue.Count() - (s.queue.Newest().filling ? 1 : 0);
        return filled == 1 && s.queue.Oldest().direct && s.queue.Oldest().sequence >= s.giveUpBelow &&
               s.draining == 0 && !s.stopping;
    };
    const auto oldestReady = [&] { return !s.queue.Empty() && !s.queue.Oldest().filling; };
    for (;;) {
        s.changed.wait(lock,
                       [&] { return oldestReady() || s.WritableJournal() > 0 || (s.queue.Empty() && s.stopping); });
        if (s.WritableJournal() > 0) {
            WriteJournal(lock);
            s.DropKeptOnceAllWritten();
            s.changed.notify_all();
            continue;
        }
        if (s.queue.Empty()) return;
        // A direct sample alone waits a little for the next, so that a stream at its frame rate goes to the
        // file two samples a write: each write costs about as much again as its own bytes.
        if (alone()) s.changed.wait_for(lock, gather_, [&] { return !alone(); });
        // The oldest, and the direct samples that follow it in the ring and in the file.
        std::array<SampleQueue::Entry, kRunEntries> run;
        size_t count = 0, runBytes = 0;
        const bool givenUp = s.queue.Oldest().sequence < s.giveUpBelow;
        s.queue.Walk([&](const SampleQueue::Entry& e) {
            const bool follows = count == 0 || (run[0].direct && e.direct && !e.filling && e.at == run[0].at + runBytes &&
                                                e.ringAt == run[0].ringAt + runBytes && runBytes + e.slot <= kRunBytes);
            if (follows) {
                run[count++] = e;
                runBytes += e.slot;
            }
            return follows && !givenUp && count < run.size();
        });
        const char* const bytes = s.ring.data() + run[0].ringAt;
        // Blocks for this run and a ring's worth after it, allocated once that far rather than write by write.
        const uint64_t reserveFrom = std::max(s.reserved, run[0].at);
        const uint64_t reserveTo = run[0].at + runBytes + s.queue.RingBytes();
        const bool reserve = s.reserving && s.direct && !givenUp && run[0].direct && s.reserved < run[0].at + runBytes;
        lock.unlock();
        const int reserveErr = reserve ? Reserve(reserveFrom, reserveTo - reserveFrom) : 0;
        size_t written = givenUp ? count : 0;
        OSErr err = noErr;
        if (!givenUp) {
            SampleQueue::Entry whole = run[0];
            whole.slot = runBytes;
            err = Write(whole, bytes);
            if (err == noErr) {
                written = count;
            } else if (count > 1) {
                // A run that failed is written again sample by sample, so that those before the failure stay.
                while (written < count && (err = Write(run[written], s.ring.data() + run[written].ringAt)) == noErr) {
                    ++written;
                }
            }
        }
        const SampleQueue::Entry& last = run[err == noErr ? count - 1 : written];
        // The file ends after the last whole sample again.
        if (err != noErr && ::ftruncate(fd_, static_cast<off_t>(last.sampleAt)) != 0) err = ioErr;
        lock.lock();
        if (reserve) {
            // Tried once a ring's worth: a disk too full for it leaves each write to find its own room.
            s.reserved = reserveTo;
            s.reserving = reserveErr != EOPNOTSUPP && reserveErr != ENOSYS;
        }
        if (err != noErr) {
            s.failed = {err, last.sampleAt};
            s.reserved = 0;  // given back with the cut
            s.giveUpBelow = s.nextSequence;
            s.written = last.sampleAt;
            s.file->Extend(s.written);
            ++written;  // the failed sample is given up
            // What is queued is given up with it: a program killed now must not write it after all.
            if (s.kept) {
                s.queue.Walk([&](const SampleQueue::Entry& e) {
                    if (e.kept) s.kept->Release(e.sequence);
                    return true;
                });
            }
        } else if (!givenUp) {
            s.written = last.at + (last.direct ? last.slot : last.bytes);
            s.file->Extend(s.written);
        }
        // An entry being kept is popped once its copy is done: its room is not taken meanwhile.
        const uint64_t through = s.queue.Oldest().sequence + written;
        s.changed.wait(lock, [&] { return s.keeping == State::kKeepingNone || s.keeping >= through; });
        for (size_t n = 0; n < written; ++n) {
            if (s.queue.Oldest().kept) s.kept->Release(s.queue.Oldest().sequence);
            s.queue.PopOldest();
        }
        s.DropKeptOnceAllWritten();
        s.changed.notify_all();
    }
}

}  // namespace quicktime
