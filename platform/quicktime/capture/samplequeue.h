// The samples a movie's file has taken and not yet written, in file order,
// each held in a ring of block-aligned memory that is reused as they are
// written: nothing is allocated per sample, and the ring is bounded in bytes
// and in entries. The caller guards it with its own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quicktime {

class SampleQueue {
public:
    // A sample, or one piece of a sample too large for one slot.
    struct Entry {
        uint64_t sequence = 0;  // in the order taken
        uint64_t at = 0;        // where in the file
        uint64_t sampleAt = 0;  // where the sample it is part of starts
        size_t bytes = 0;       // the sample's bytes
        size_t slot = 0;        // bytes held and written: the bytes, padded to a block for direct I/O
        size_t ringAt = 0;      // where in the ring
        bool direct = false;
        bool filling = false;   // its bytes are still being copied in: neither written nor read yet
        bool kept = false;      // a copy is kept where it outlives the program (capturering.h)
        std::chrono::steady_clock::time_point taken{};
    };

    SampleQueue(size_t ringBytes, size_t maxEntries);

    // A ring of `ringBytes` from now on; only while empty.
    void SetRingBytes(size_t ringBytes) { ringBytes_ = ringBytes; }

    // Where a slot of `slot` bytes (a whole number of blocks, at most a
    // quarter of the ring) can be held now, after the newest; none while
    // the ring or the entries are full.
    std::optional<size_t> Room(size_t slot) const;
    // Takes `entry`, whose ringAt Room gave.
    void Push(const Entry& entry);
    const Entry& Oldest() const { return entries_[first_]; }
    const Entry& Newest() const { return entries_[(first_ + count_ - 1) % entries_.size()]; }
    // The entry of that sequence still held; null once it is gone.
    Entry* Find(uint64_t sequence);
    // The oldest is written (or given up); its slot is free again.
    void PopOldest();

    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Bytes of the ring held, from the oldest slot to the newest's end.
    size_t HeldBytes() const;
    size_t RingBytes() const { return ringBytes_; }
    static size_t MaxSlot(size_t ringBytes) { return ringBytes / 4; }

    // Each entry from the oldest, while `visit` answers true.
    template <typename Visit>
    void Walk(Visit visit) const {
        for (size_t i = 0; i < count_; ++i) {
            if (!visit(entries_[(first_ + i) % entries_.size()])) return;
        }
    }

private:
    size_t ringBytes_;
    std::vector<Entry> entries_;  // a ring of its own, sized once
    size_t first_ = 0, count_ = 0;
    size_t head_ = 0;  // where the newest slot ends in the ring
};

}  // namespace quicktime
