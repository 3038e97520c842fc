#include "quicktime/model/segmentsupply.h"

#include <new>
#include <utility>

namespace quicktime {

SegmentSupply::SegmentSupply() : thread_([this] { Run(); }) {}

SegmentSupply::~SegmentSupply() {
    {
        const std::lock_guard lock(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SegmentSupply::Prepare(size_t bytes) {
    {
        const std::lock_guard lock(lock_);
        if (making_ || wanted_ != 0 || ready_.size() != 0) return;
        wanted_ = bytes;
    }
    changed_.notify_all();
}

FrameMemory SegmentSupply::Take(size_t bytes) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return !making_ && wanted_ == 0; });
    FrameMemory segment = std::move(ready_);
    lock.unlock();
    if (segment.size() == 0) segment.resize(bytes);
    return segment;
}

void SegmentSupply::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || wanted_ != 0; });
        if (ending_) return;
        const size_t bytes = std::exchange(wanted_, 0);
        making_ = true;
        lock.unlock();
        FrameMemory segment;
        try {
            segment.resize(bytes);
            segment.FaultIn();
        } catch (const std::bad_alloc&) {
            // Take makes the segment itself, or answers that there is no memory.
        }
        lock.lock();
        ready_ = std::move(segment);
        making_ = false;
        changed_.notify_all();
    }
}

}  // namespace quicktime
