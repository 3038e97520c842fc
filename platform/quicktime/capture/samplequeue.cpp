#include "quicktime/capture/samplequeue.h"

namespace quicktime {

SampleQueue::SampleQueue(size_t ringBytes, size_t maxEntries) : ringBytes_(ringBytes), entries_(maxEntries) {}

std::optional<size_t> SampleQueue::Room(size_t slot) const {
    if (count_ == entries_.size() || slot > MaxSlot(ringBytes_)) return std::nullopt;
    if (count_ == 0) return 0;
    const size_t oldest = Oldest().ringAt;
    if (oldest < head_) {
        // Held from the oldest to the head: room after the head, else from the start.
        if (slot <= ringBytes_ - head_) return head_;
        if (slot <= oldest) return 0;
        return std::nullopt;
    }
    // Gone round: room only between the head and the oldest.
    if (slot <= oldest - head_) return head_;
    return std::nullopt;
}

void SampleQueue::Push(const Entry& entry) {
    entries_[(first_ + count_) % entries_.size()] = entry;
    ++count_;
    head_ = entry.ringAt + entry.slot;
}

SampleQueue::Entry* SampleQueue::Find(uint64_t sequence) {
    // Looked for by the add that took it, which is usually the newest.
    for (size_t i = count_; i-- > 0;) {
        Entry& e = entries_[(first_ + i) % entries_.size()];
        if (e.sequence == sequence) return &e;
    }
    return nullptr;
}

void SampleQueue::PopOldest() {
    first_ = (first_ + 1) % entries_.size();
    if (--count_ == 0) head_ = 0;
}

size_t SampleQueue::HeldBytes() const {
    if (count_ == 0) return 0;
    const size_t oldest = Oldest().ringAt;
    return oldest < head_ ? head_ - oldest : ringBytes_ - oldest + head_;
}

}  // namespace quicktime
