#include "quicktime/model/segmentsupply.h"

#include <pthread.h>

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace quicktime {

SegmentSupply& SegmentSupply::The() {
    // Never destroyed: bytes of static lifetime may be dropped after it would be,
    // and a thread making the spare may outlive main.
    static SegmentSupply* const supply = new SegmentSupply;
    return *supply;
}

SegmentSupply::SegmentSupply() {
    // A child forked while the thread made the spare has no thread: it starts afresh.
    pthread_atfork([] { The().lock_.lock(); }, [] { The().lock_.unlock(); },
                   [] {
                       SegmentSupply& s = The();
                       s.wanted_ = s.running_ = s.making_ = false;
                       s.lock_.unlock();
                   });
}

void SegmentSupply::WaitWhileMaking() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return !running_; });
}

size_t SegmentSupply::SpareBytes() {
    const std::lock_guard lock(lock_);
    return spare_.size();
}

void SegmentSupply::Run() {
    std::unique_lock lock(lock_);
    while (wanted_) {
        wanted_ = false;
        making_ = true;
        lock.unlock();
        if (beforeMaking) beforeMaking();
        FrameMemory segment;
        try {
            segment = FrameMemory(kSegmentBytes);
            segment.FaultIn();
        } catch (const std::bad_alloc&) {
            // Adds make their segments themselves, or answer that there is no memory.
        }
        lock.lock();
        making_ = false;
        // Bytes that claimed it may all have been dropped meanwhile.
        if (claims_ > 0 && spare_.size() == 0) std::swap(spare_, segment);
        if (segment.size() != 0) {
            lock.unlock();
            segment = FrameMemory();
            lock.lock();
        }
    }
    running_ = false;
    changed_.notify_all();
}

SegmentSupply::Claim::Claim() {
    SegmentSupply& s = The();
    const std::lock_guard lock(s.lock_);
    ++s.claims_;
}

SegmentSupply::Claim::~Claim() {
    SegmentSupply& s = The();
    FrameMemory spare;
    const std::lock_guard lock(s.lock_);
    if (--s.claims_ == 0) {
        s.wanted_ = false;
        spare = std::move(s.spare_);
    }
}

void SegmentSupply::Claim::Prepare() {
    SegmentSupply& s = The();
    const std::lock_guard lock(s.lock_);
    if (s.making_ || s.wanted_ || s.spare_.size() != 0) return;
    s.wanted_ = true;
    if (s.running_) return;
    try {
        std::thread([&s] { s.Run(); }).detach();
        s.running_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: the next segment's pages come as adds write them.
        s.wanted_ = false;
    }
}

FrameMemory SegmentSupply::Claim::Take(size_t bytes) {
    SegmentSupply& s = The();
    FrameMemory segment;
    {
        const std::lock_guard lock(s.lock_);
        if (s.spare_.size() >= bytes) segment = std::move(s.spare_);
    }
    if (segment.size() == 0) segment = FrameMemory(bytes);
    return segment;
}

}  // namespace quicktime
