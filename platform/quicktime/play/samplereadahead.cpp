/*
 * Keeps a window of a playing track's frames, from the next one to be handed over onward, and asks
 * the disk for their samples ahead of time. Follow is called with each next frame. It trims the
 * frames already handed over from the front, or restarts the window after a jump or a change of
 * direction. It then extends the window until it covers the rate-scaled depth or the byte cap.
 * Each added sample that lives on disk is queued on a ReadAheadThread, made at the first such
 * sample. That thread asks the source for the queued ranges in order, at most 256 KB per request.
 */
#include "quicktime/play/samplereadahead.h"

#include <algorithm>
#include <cmath>

#include "quicktime/play/playbackstate.h"

namespace quicktime {

namespace {

// The most asked of the disk at once. The kernel reads ahead at most its
// read-ahead window per request (128 KB by default), and a stop waits for
// the request in hand.
constexpr uint64_t kAskedAtOnce = 256 * 1024;

}  // namespace

// thread_ is declared last, so the mutex, condition and queue exist before Run starts.
ReadAheadThread::ReadAheadThread() : thread_([this] { Run(); }) {}

ReadAheadThread::~ReadAheadThread() {
    {
        const std::lock_guard lock(mutex_);
        // stop_ is set under the lock, so a Run waiting on wake_ sees it once notified. The join
        // then waits at most for the single request in hand.
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ReadAheadThread::Want(std::shared_ptr<const MovieBytes> source, uint64_t offset, uint64_t count) {
    {
        const std::lock_guard lock(mutex_);
        // A movie's samples mostly follow one another in its file.
        if (!wanted_.empty() && wanted_.back().source == source && wanted_.back().offset + wanted_.back().count == offset) {
            wanted_.back().count += count;
        } else {
            wanted_.push_back({std::move(source), offset, count});
        }
    }
    wake_.notify_one();
}

void ReadAheadThread::Forget() {
    const std::lock_guard lock(mutex_);
    wanted_.clear();
}

void ReadAheadThread::Run() {
    for (;;) {
        Range part;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !wanted_.empty(); });
            if (stop_) return;
            Range& first = wanted_.front();
            // Up to 256 KB is taken from the front range per round, so a 600 KB range is asked for
            // as 256, 256 and 88 KB. The read happens after the lock is released, so Want and
            // Forget never wait on the disk.
            part = {first.source, first.offset, std::min(first.count, kAskedAtOnce)};
            first.offset += part.count;
            first.count -= part.count;
            if (first.count == 0) wanted_.pop_front();
        }
        part.source->ReadAhead(part.offset, part.count);
    }
}

void SampleReadAhead::Follow(const TrackFrame& next, Fixed rate, TimeScale scale, const PlayRange& range) {
    const bool forward = rate > 0;
    // Nothing changes while the movie is stopped, when the frame is invalid, or when the frame is
    // outside the play range.
    if (rate == 0 || !next.Valid() || !InPlayRange(next, range, forward)) return;
    const auto at = std::find_if(ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return a.frame == next; });
    // A change of direction, or a next frame not in the window (a jump), starts the window over
    // from that frame.
    if (forward != forward_ || at == ahead_.end()) {
        Restart(next, forward);
    } else {
        // Those before it have been handed over.
        while (!(ahead_.front().frame == next)) DropFront();
    }
    // With fixed1 as 1.0, a 600 scale at rate 1.0 gives a depth of 1800 and rate 2.0 gives 3600.
    // The abs means playing backward reads just as deep.
    const int64_t depth = static_cast<int64_t>(kReadAheadSeconds * scale * std::abs(double(rate)) / fixed1);
    while (aheadDuration_ < depth && aheadBytes_ < kReadAheadBytes) {
        // Past the range's end, the window goes on from the range's begin when playing forward, or
        // from the last time before its end when playing backward.
        TrackFrame after = NeighbourFrame(movie_, track_, ahead_.back().frame, forward_);
        if (!after.Valid() || !InPlayRange(after, range, forward_))
            after = TrackFrameAt(movie_, track_, forward_ ? range.begin : range.end - 1);
        // The whole range is read ahead.
        if (!after.Valid() || after == ahead_.front().frame) break;
        Add(after);
    }
}

void SampleReadAhead::Restart(const TrackFrame& from, bool forward) {
    ahead_.clear();
    aheadDuration_ = 0;
    aheadBytes_ = 0;
    forward_ = forward;
    // Ranges still queued for the old position are dropped, so the thread does not read where play
    // no longer goes.
    if (thread_) thread_->Forget();
    Add(from);
}

void SampleReadAhead::Add(const TrackFrame& frame) {
    SampleBytes bytes = TrackSampleBytes(movie_, track_, frame.sample);
    // Samples in memory still count toward the window's duration and bytes, but they are not
    // queued.
    if (bytes.source && bytes.source->OnDisk()) {
        if (!thread_) thread_ = std::make_unique<ReadAheadThread>();
        thread_->Want(std::move(bytes.source), bytes.offset, bytes.size);
    }
    ahead_.push_back({frame, bytes.size});
    aheadDuration_ += frame.duration;
    aheadBytes_ += bytes.size;
}

void SampleReadAhead::DropFront() {
    // The window must not be empty. Follow drops from the front only after finding `next` in the
    // window, so its loop always ends.
    aheadDuration_ -= ahead_.front().frame.duration;
    aheadBytes_ -= ahead_.front().bytes;
    ahead_.pop_front();
}

}  // namespace quicktime
