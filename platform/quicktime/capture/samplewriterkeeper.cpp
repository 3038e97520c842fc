// A sample writer's keeper: samples queued too long copied outside the program.
#include "quicktime/capture/samplewriterstate.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "foundation/log.h"

namespace quicktime {

void SampleWriter::Keep() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    const auto letGo = [&] { return !s.dropped.empty() || !s.staleRings.empty(); };
    while (!s.stopping) {
        if (letGo()) {
            auto dropped = std::exchange(s.dropped, {});
            auto stale = std::exchange(s.staleRings, {});
            lock.unlock();
            dropped.clear();
            stale.clear();
            lock.lock();
            continue;
        }
        if (s.queue.Empty()) {
            // What was kept is on the file: its memory goes back to the system. The ring itself went with the
            // last sample but where the journal's file lags behind.
            if (s.keptAny && s.kept) s.kept->Forget();
            s.keptAny = false;
            s.keeperIdle = true;
            s.keeperWake.wait(lock, [&] { return s.stopping || !s.queue.Empty() || letGo(); });
            s.keeperIdle = false;
            continue;
        }
        // Asleep until the oldest entry not kept is due (one queued later, a kKeepAfter from now at the
        // soonest), and for kKeepEvery at least, so that a stall's entries are kept a batch at a time: a disk
        // keeping up has taken each entry long before, and the thread wakes a few times a second rather than
        // at each add (a wake-up costs about a tenth of a 1080 frame's copy on a virtual machine).
        const auto now = std::chrono::steady_clock::now();
        auto firstDue = now + kKeepAfter;
        s.queue.Walk([&](const SampleQueue::Entry& e) {
            if (e.kept || e.sequence < s.giveUpBelow) return true;
            firstDue = e.taken + kKeepAfter;
            return false;
        });
        s.keeperWake.wait_until(lock, std::max(firstDue, now + kKeepEvery), [&] { return s.stopping || letGo(); });
        // Entries queued longer than the disk should take, oldest first.
        const auto due = std::chrono::steady_clock::now() - kKeepAfter;
        for (;;) {
            std::optional<SampleQueue::Entry> next;
            s.queue.Walk([&](const SampleQueue::Entry& e) {
                if (e.taken > due || e.filling) return false;
                if (!e.kept && e.sequence >= s.giveUpBelow) next = e;
                return !next;
            });
            if (!next || s.stopping) break;
            if (!s.kept) {
                if (!MakeKeptRing(lock)) return;
                continue;  // the queue moved on meanwhile
            }
            // Its bytes stay where they are until it is popped, which waits for the copy.
            s.keeping = next->sequence;
            const char* const bytes = s.ring.data() + next->ringAt;
            lock.unlock();
            std::string why;
            const bool kept = s.kept->Keep(*next, bytes, &why);
            lock.lock();
            s.keeping = State::kKeepingNone;
            s.changed.notify_all();
            if (!kept) {
                fnd::log(fnd::format("The write queue of %s can no longer be kept outside the program (%s): the "
                                     "samples still queued when it is killed are lost",
                                     path_.c_str(), why.c_str()));
                return;
            }
            s.keptAny = true;
            ++s.figures.samplesKept;
            if (SampleQueue::Entry* held = s.queue.Find(next->sequence)) held->kept = true;
        }
    }
}

void SampleWriter::LetGoOf(std::vector<fnd::FileDescriptor> staleRings, const char* why) {
    if (staleRings.empty()) return;
    fnd::log(fnd::format("Removed %zu write queue%s in %s left by a capture into %s killed while its disk stalled: %s",
                         staleRings.size(), staleRings.size() == 1 ? "" : "s", ringFolder_.c_str(), path_.c_str(), why));
    const std::lock_guard lock(state_->lock);
    for (fnd::FileDescriptor& fd : staleRings) state_->staleRings.push_back(std::move(fd));
    state_->keeperWake.notify_one();
}

bool SampleWriter::MakeKeptRing(std::unique_lock<std::mutex>& lock) {
    State& s = *state_;
    const uint64_t journalFrom = s.journalWritten;
    lock.unlock();
    std::string why;
    std::unique_ptr<CaptureRing> ring =
        CaptureRing::Create(ringFolder_, id_, start_, s.mostRing, maxQueued_, journalFrom, &why);
    lock.lock();
    if (!ring) {
        fnd::log(fnd::format("The write queue of %s cannot be kept outside the program (%s): the samples still "
                             "queued when it is killed are lost",
                             path_.c_str(), why.c_str()));
        return false;
    }
    // The journal's records from where its file ends: those being written into it, then those still to be.
    ring->JournalWritten(s.journalWritten);
    if (!s.journalWriting.empty()) ring->Journal(s.journalWritten, s.journalWriting.data(), s.journalWriting.size());
    s.kept = std::move(ring);
    s.journalKept = 0;
    s.KeepJournal();
    // The disk may have caught up while it was made.
    s.DropKeptOnceAllWritten();
    return true;
}

}  // namespace quicktime
