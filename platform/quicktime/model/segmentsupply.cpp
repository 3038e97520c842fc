#include "quicktime/model/segmentsupply.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace quicktime {

namespace {

// The spare is given its pages this much at a time: pages asked for ahead,
// and an add taking the spare unfinished, wait for no more of them.
constexpr size_t kSpareStep = FrameMemory::kHugePage;

}  // namespace

SegmentSupply& SegmentSupply::The() {
    // Never destroyed: bytes of static lifetime may be dropped after it would be,
    // and a thread making the spare may outlive main.
    static SegmentSupply* const supply = new SegmentSupply;
    return *supply;
}

SegmentSupply::SegmentSupply() {
    // A child forked while the thread ran has no thread: it starts afresh.
    pthread_atfork([] { The().lock_.lock(); }, [] { The().lock_.unlock(); },
                   [] {
                       SegmentSupply& s = The();
                       s.wanted_ = s.running_ = s.mapping_ = s.givingSpare_ = false;
                       s.ahead_.clear();
                       s.givingFor_ = nullptr;
                       s.lock_.unlock();
                   });
}

void SegmentSupply::WaitWhileMaking() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return !running_; });
}

size_t SegmentSupply::SpareBytes() {
    const std::lock_guard lock(lock_);
    return spareReady_ == spare_.size() ? spare_.size() : 0;
}

void SegmentSupply::Start() {
    if (running_) return;
    try {
        std::thread([this] { Run(); }).detach();
        running_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: pages come as adds write them.
        wanted_ = false;
        ahead_.clear();
    }
}

void SegmentSupply::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        if (!ahead_.empty()) {
            const Ahead asked = ahead_.front();
            ahead_.erase(ahead_.begin());
            givingFor_ = asked.claim;
            lock.unlock();
            FrameMemory::FaultInAt(asked.first, asked.count);
            lock.lock();
            givingFor_ = nullptr;
            changed_.notify_all();
        } else if (claims_ > 0 && spareReady_ < spare_.size()) {
            char* const first = spare_.data() + spareReady_;
            const size_t step = std::min(kSpareStep, spare_.size() - spareReady_);
            givingSpare_ = true;
            lock.unlock();
            if (beforeMaking) beforeMaking();
            FrameMemory::FaultInAt(first, step);
            lock.lock();
            // An add may have taken the spare meanwhile (these pages are then its claim's),
            // or the last bytes that grow been dropped, leaving the spare to this thread.
            FrameMemory dropped;
            if (givingSpare_) {
                givingSpare_ = false;
                spareReady_ += step;
                if (claims_ == 0) dropped = std::move(spare_);
            }
            givingFor_ = nullptr;
            changed_.notify_all();
            if (dropped.size() != 0) {
                lock.unlock();
                dropped = FrameMemory();
                lock.lock();
            }
        } else if (wanted_) {
            wanted_ = false;
            mapping_ = true;
            lock.unlock();
            if (beforeMaking) beforeMaking();
            FrameMemory mapped;
            try {
                mapped = FrameMemory(kSegmentBytes);
            } catch (const std::bad_alloc&) {
                // Adds make their segments themselves, or answer that there is no memory.
            }
            lock.lock();
            mapping_ = false;
            // Bytes that asked for it may all have been dropped meanwhile.
            if (claims_ > 0 && spare_.size() == 0) {
                std::swap(spare_, mapped);
                spareReady_ = 0;
            }
            if (mapped.size() != 0) {
                lock.unlock();
                mapped = FrameMemory();
                lock.lock();
            }
        } else {
            break;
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
    std::unique_lock lock(s.lock_);
    std::erase_if(s.ahead_, [this](const Ahead& asked) { return asked.claim == this; });
    s.changed_.wait(lock, [&] { return s.givingFor_ != this; });
    if (--s.claims_ == 0) {
        s.wanted_ = false;
        // While the thread gives it pages, it lets go of it.
        if (!s.givingSpare_) spare = std::move(s.spare_);
    }
}

void SegmentSupply::Claim::Prepare() {
    SegmentSupply& s = The();
    const std::lock_guard lock(s.lock_);
    if (s.mapping_ || s.wanted_ || s.spare_.size() != 0) return;
    s.wanted_ = true;
    s.Start();
}

void SegmentSupply::Claim::GiveAhead(char* first, size_t count) {
    if (count == 0) return;
    SegmentSupply& s = The();
    const std::lock_guard lock(s.lock_);
    const auto mine = std::find_if(s.ahead_.begin(), s.ahead_.end(),
                                   [this](const Ahead& asked) { return asked.claim == this; });
    if (mine != s.ahead_.end()) {
        *mine = {this, first, count};
    } else {
        s.ahead_.push_back({this, first, count});
    }
    s.Start();
}

FrameMemory SegmentSupply::Claim::Take(size_t bytes, size_t* ready) {
    SegmentSupply& s = The();
    FrameMemory segment;
    *ready = 0;
    {
        const std::lock_guard lock(s.lock_);
        if (s.spare_.size() >= bytes) {
            segment = std::move(s.spare_);
            *ready = std::exchange(s.spareReady_, 0);
            // The pages the thread gives now are in this claim's memory from now on.
            if (std::exchange(s.givingSpare_, false)) s.givingFor_ = this;
        }
    }
    if (segment.size() == 0) segment = FrameMemory(bytes);
    return segment;
}

}  // namespace quicktime
