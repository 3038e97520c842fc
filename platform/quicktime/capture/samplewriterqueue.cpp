// A sample writer's queue: adds copied into the ring, the ring given its pages, the file read while
// it is written.
#include "quicktime/capture/samplewriterstate.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <utility>


namespace quicktime {

namespace {

// Smaller samples go through the page cache: padding each to a block would waste more than it saves.
constexpr size_t kDirectFrom = size_t{64} << 10;

// The ring for samples of up to `slot` bytes, no larger than `most`.
size_t RingFor(size_t slot, size_t most) {
    const size_t wanted = slot > most / SampleWriter::kRingSamples ? most : slot * SampleWriter::kRingSamples;
    return std::max<size_t>(wanted / kRingQuarter, 1) * kRingQuarter;
}

// A copy into the ring that bypasses the caches: nothing reads the ring
// but the disk's transfer, and a copy into cold memory through the caches
// would first read every line it overwrites. `to` is block-aligned.
//
// Each page of the destination is touched a few pages before the stores
// reach it. The ring is written far from where anything last touched it,
// and without that the stores wait page by page for its translation: a
// 1080 frame's copy into a ring that had gone round took about a fifth
// longer here (and twice as long where the ring lay in small pages).
void CopyToRing(char* to, const uint8_t* from, size_t count) {
    constexpr size_t kPage = 4096, kAhead = 8 * kPage;
    for (size_t page = 0; page < std::min(count, kAhead); page += kPage) _mm_prefetch(to + page, _MM_HINT_NTA);
    size_t done = 0;
    for (; done + 64 <= count; done += 64) {
        if (done % kPage == 0 && done + kAhead < count) _mm_prefetch(to + done + kAhead, _MM_HINT_NTA);
        const auto* in = reinterpret_cast<const __m128i*>(from + done);
        auto* out = reinterpret_cast<__m128i*>(to + done);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
        _mm_stream_si128(out, a);
        _mm_stream_si128(out + 1, b);
        _mm_stream_si128(out + 2, c);
        _mm_stream_si128(out + 3, d);
    }
    std::memcpy(to + done, from + done, count - done);
    // Streaming stores are ordered by nothing else: done before the writer's thread is told.
    _mm_sfence();
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A step of the ring's pages at a time: the system's map of the program's memory is held while pages are
// given, and another thread mapping memory meanwhile (the Muxer's, at a frame's time) waits for the step;
// and a writer closed soon after it is made does not wait for them all.
constexpr size_t kReadyStep = size_t{4} << 20;

// The file while it is written: what is on the file read from it, what is
// still queued from the queue, so a sample reads back as soon as it is taken.
class QueuedFileBytes final : public MovieBytes {
public:
    explicit QueuedFileBytes(std::shared_ptr<SampleWriter::State> state) : state_(std::move(state)) {}
    uint64_t Size() const override {
        const std::lock_guard lock(state_->lock);
        return state_->end;
    }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        uint64_t onFile = 0;
        {
            const std::lock_guard lock(state_->lock);
            const SampleWriter::State& s = *state_;
            if (offset > s.end || count > s.end - offset) return eofErr;
            onFile = std::clamp(s.written, offset, offset + count) - offset;
            if (const OSErr err = FromQueue(s, offset + onFile, static_cast<uint8_t*>(into) + onFile, count - onFile)) {
                return err;
            }
        }
        // Once on the file, bytes stay there (a failed write cuts only what comes after them).
        return onFile == 0 ? noErr : state_->file->Read(offset, into, onFile);
    }
    const FileBytes* OnFile() const override { return state_->file.get(); }

private:
    // `count` bytes at `offset` from entries still queued; ioErr when they
    // are not all there (a write before them failed).
    static OSErr FromQueue(const SampleWriter::State& s, uint64_t offset, uint8_t* into, size_t count) {
        size_t found = 0;
        s.queue.Walk([&](const SampleQueue::Entry& e) {
            if (e.sequence < s.giveUpBelow || e.at >= offset + count || e.at + e.bytes <= offset) return true;
            const uint64_t from = std::max(offset, e.at);
            const uint64_t to = std::min(offset + count, e.at + e.bytes);
            std::memcpy(into + (from - offset), s.ring.data() + e.ringAt + (from - e.at), to - from);
            found += to - from;
            return found < count;
        });
        return found == count ? noErr : ioErr;
    }

    std::shared_ptr<SampleWriter::State> state_;
};

}  // namespace

std::shared_ptr<const MovieBytes> QueuedFileReader(std::shared_ptr<SampleWriter::State> state) {
    return std::make_shared<QueuedFileBytes>(std::move(state));
}

void WaitUntilWritten(SampleWriter::State& s, std::unique_lock<std::mutex>& lock) {
    ++s.draining;
    s.changed.notify_all();
    // After a failed write, the records of the samples it lost wait for the record that says so.
    s.changed.wait(lock, [&] { return s.queue.Empty() && (s.journal.Empty() || s.failed.err != noErr); });
    --s.draining;
}

OSErr SampleWriter::Append(const void* bytes, size_t count, uint64_t* offset, Failure* failure,
                           const JournalSamples* entry) {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    // A failure is answered by the call after it: the sample is not taken, and the next goes where the file ends.
    const auto answer = [&] {
        *failure = std::exchange(s.failed, {});
        s.end = failure->lostFrom;
        s.JournalLost(failure->lostFrom);
        return failure->err;
    };
    if (s.closed) return paramErr;
    if (s.failed.err != noErr) return answer();
    // The ring follows the largest sample, made at the first and grown only while nothing lies in it.
    s.largestSlot = std::max<size_t>(s.largestSlot, RoundUp(count));
    const size_t ringBytes = RingFor(s.largestSlot, s.mostRing);
    if (ringBytes > s.queue.RingBytes() && s.queue.Empty()) {
        try {
            if (ringBytes > s.ring.capacity()) {
                // Mapped (so block-aligned) however small the ring; never from under the preparing thread.
                FrameMemory larger(std::max(ringBytes, FrameMemory::kHugePage));
                s.ringWake.wait(lock, [&] { return !s.preparing; });
                s.ring = std::move(larger);
                s.ringReady = 0;
            }
            s.queue.SetRingBytes(ringBytes);
        } catch (const std::bad_alloc&) {
            // A smaller ring serves meanwhile.
            if (s.ring.capacity() == 0) return memFullErr;
        }
    }
    if (s.queue.RingBytes() > s.ringWanted) {
        s.ringWanted = s.queue.RingBytes();
        s.ringWake.notify_all();
    }
    const bool direct = s.direct && count >= kDirectFrom;
    const uint64_t at = direct ? RoundUp(s.end) : s.end;
    const auto* from = static_cast<const uint8_t*>(bytes);
    // A sample larger than a slot goes in pieces of whole blocks, one after another in the file.
    const size_t piece = SampleQueue::MaxSlot(s.queue.RingBytes());
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, piece);
        const size_t slot = static_cast<size_t>(RoundUp(n));
        std::optional<size_t> room = s.queue.Room(slot);
        if (!room) {
            const double began = Seconds();
            ++s.figures.waitsForRoom;
            s.changed.wait(lock, [&] { return (room = s.queue.Room(slot)) || s.failed.err != noErr; });
            s.figures.longestWaitSeconds = std::max(s.figures.longestWaitSeconds, Seconds() - began);
            // Pieces already taken are given up with the rest.
            if (s.failed.err != noErr) return answer();
        }
        // The slot is taken under the lock and filled outside it: a frame's copy holds up neither the
        // writer's thread nor a reader of the file.
        const uint64_t sequence = s.nextSequence++;
        char* const held = s.ring.data() + *room;
        s.queue.Push({sequence, at + done, at, n, slot, *room, direct, true, false, std::chrono::steady_clock::now()});
        if (s.queue.Count() == 1 && s.keeperIdle) s.keeperWake.notify_one();
        s.figures.mostHeldBytes = std::max(s.figures.mostHeldBytes, s.queue.HeldBytes());
        lock.unlock();
        CopyToRing(held, from + done, n);
        // The last block's padding goes to the disk too.
        if (direct) std::memset(held + n, 0, slot - n);
        lock.lock();
        if (SampleQueue::Entry* entry = s.queue.Find(sequence)) entry->filling = false;
        done += n;
        // The last piece is told of once the add is done, outside the lock, which the writer's thread woken
        // under it would at once wait for.
        if (done < count) s.changed.notify_all();
    }
    s.end = direct ? RoundUp(at + count) : at + count;
    s.sampled = true;
    *offset = at;
    if (entry) {
        JournalSamples journaled = *entry;
        journaled.offset = at;
        // Held until the sample is on the file, which it cannot be yet: the writer's thread, woken for the
        // sample, writes the record after it unasked.
        s.heldRecords.push_back({s.journalAt + s.journal.Bytes().size(), s.end});
        s.journal.Samples(journaled);
        s.KeepJournal();
    }
    lock.unlock();
    s.changed.notify_all();
    return noErr;
}

void SampleWriter::Drain() {
    std::unique_lock lock(state_->lock);
    WaitUntilWritten(*state_, lock);
}

void SampleWriter::WaitForRing() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    s.ringWake.wait(lock, [&] { return s.ringReady >= s.ringWanted; });
}

void SampleWriter::Prepare() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    for (;;) {
        s.ringWake.wait(lock, [&] { return s.stopping || s.ringReady < s.ringWanted; });
        if (s.stopping) return;
        const size_t from = s.ringReady, to = std::min(s.ringWanted, from + kReadyStep);
        // Adds go on meanwhile, into pages given or not yet: the first touch of a page is the same either way.
        s.preparing = true;
        lock.unlock();
        if (beforeRingReady_) beforeRingReady_();
        s.ring.FaultIn(from, to - from);
        lock.lock();
        s.preparing = false;
        s.ringReady = to;
        s.ringWake.notify_all();
    }
}

}  // namespace quicktime
