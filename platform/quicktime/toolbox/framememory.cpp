#include "quicktime/toolbox/framememory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "base/sanitizers.h"

#if TARN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define TARN_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define TARN_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define TARN_POISON(address, bytes) ((void)(address), (void)(bytes))
#define TARN_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace quicktime {

namespace {

constexpr bool kSanitized = TARN_ADDRESS_SANITIZER != 0;

// Under AddressSanitizer, the addresses blocks were taken from stay fenced
// until this many more have been.
constexpr size_t kFencedAddresses = 256;

size_t PageBytes() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// Under AddressSanitizer the bytes past the size stay unreadable, as past the
// end of any heap block.
void Fence(char* data, size_t size, size_t capacity) {
    TARN_UNPOISON(data, size);
    TARN_POISON(data + size, capacity - size);
}

struct Block {
    char* data = nullptr;
    size_t capacity = 0;
    void* mapping = nullptr;  // null for a block from the heap
    size_t mappingBytes = 0;
    std::chrono::steady_clock::time_point keptAt{};
};

void Free(const Block& block) {
    if (block.mapping) {
        TARN_UNPOISON(block.mapping, block.mappingBytes);
        munmap(block.mapping, block.mappingBytes);
    } else {
        TARN_UNPOISON(block.data, block.capacity);
        std::free(block.data);
    }
}

// The blocks let go of and kept for reuse, oldest first. Their bytes stay
// unreadable under AddressSanitizer until a block is taken again; then, as
// the sanitizer's own heap does not hand a freed block straight on, its pages
// move to a new address and the old stays fenced while kFencedAddresses
// more are, so that a pointer kept past its block's release is reported
// rather than writing into the next owner's bytes.
class KeptBlocks {
public:
    static KeptBlocks& The() {
        // Never destroyed: frame memory held by other objects of static
        // lifetime may be let go of after it would be.
        static KeptBlocks* const kept = new KeptBlocks;
        return *kept;
    }

    // The smallest kept block that holds `size` bytes without being more
    // than twice their size, the last kept of those alike, taken out; false
    // when none does.
    bool Take(size_t size, Block* taken) {
        {
            std::lock_guard guard(lock_);
            auto best = blocks_.end();
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
                if (it->capacity >= size && it->capacity / 2 <= size &&
                    (best == blocks_.end() || it->capacity <= best->capacity))
                    best = it;
            }
            if (best == blocks_.end()) return false;
            *taken = *best;
            bytes_ -= best->capacity;
            blocks_.erase(best);
        }
        if constexpr (kSanitized) return MoveOn(taken);
        return true;
    }

    // Keeps a block of a frame's size, letting go of the oldest ones where the
    // bound needs it; false when the block is not kept.
    bool Keep(Block block) {
        if (block.capacity < FrameMemory::kKeptFrom || block.capacity >= FrameMemory::kKeptBelow) return false;
        TARN_POISON(block.data, block.capacity);
        block.keptAt = std::chrono::steady_clock::now();
        std::vector<Block> evicted;
        {
            std::lock_guard guard(lock_);
            size_t oldest = 0;
            while (bytes_ + block.capacity > FrameMemory::kKeptBytes) {
                evicted.push_back(blocks_[oldest]);
                bytes_ -= blocks_[oldest++].capacity;
            }
            blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<ptrdiff_t>(oldest));
            blocks_.push_back(block);
            bytes_ += block.capacity;
            StartTrimming();
        }
        for (const Block& old : evicted) Free(old);
        return true;
    }

    size_t Bytes() {
        std::lock_guard guard(lock_);
        return bytes_;
    }

private:
    // A child forked while another thread held the lock would find it held for
    // good; nor has it the thread that trims.
    KeptBlocks() {
        pthread_atfork([] { The().lock_.lock(); }, [] { The().lock_.unlock(); },
                       [] {
                           The().trimming_ = false;
                           The().lock_.unlock();
                       });
    }

    // The lock held.
    void StartTrimming() {
        if (trimming_) return;
        try {
            std::thread([this] { Trim(); }).detach();
            trimming_ = true;
        } catch (const std::system_error&) {
            // No thread to be had: the blocks stay until the bound or reuse takes them.
        }
    }

    // Lets go of each block kept kKeptFor without being taken, until none is kept.
    void Trim() {
        std::unique_lock lock(lock_);
        while (!blocks_.empty()) {
            const auto due = blocks_.front().keptAt + FrameMemory::kKeptFor;
            if (std::chrono::steady_clock::now() < due) {
                trimmed_.wait_until(lock, due);
                continue;
            }
            lock.unlock();
            GiveBackIdle(std::chrono::steady_clock::now());
            lock.lock();
        }
        trimming_ = false;
    }

public:
    // Lets go of the blocks kept kKeptFor or longer by `now`.
    void GiveBackIdle(std::chrono::steady_clock::time_point now) {
        std::vector<Block> idle;
        {
            std::lock_guard guard(lock_);
            while (!blocks_.empty() && blocks_.front().keptAt + FrameMemory::kKeptFor <= now) {
                idle.push_back(blocks_.front());
                bytes_ -= blocks_.front().capacity;
                blocks_.erase(blocks_.begin());
            }
        }
        for (const Block& old : idle) Free(old);
    }

private:
    // Moves the block's pages to a new address, aligned as a new block's
    // would be, and fences the old one.
    bool MoveOn(Block* block) {
        const bool huge = block->capacity >= FrameMemory::kHugePage;
        const size_t roomBytes = huge ? block->capacity + FrameMemory::kHugePage : block->capacity;
        void* const room = mmap(nullptr, roomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        void* moved = MAP_FAILED;
        if (room != MAP_FAILED) {
            const auto at = huge ? (reinterpret_cast<uintptr_t>(room) + FrameMemory::kHugePage - 1) &
                                       ~uintptr_t{FrameMemory::kHugePage - 1}
                                 : reinterpret_cast<uintptr_t>(room);
            moved = mremap(block->data, block->capacity, block->capacity,
                           MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, reinterpret_cast<void*>(at));
            if (moved == MAP_FAILED) munmap(room, roomBytes);
        }
        if (moved == MAP_FAILED) {
            Free(*block);
            return false;
        }
        // The old range stays poisoned, and now holds no pages to write to.
        mprotect(block->mapping, block->mappingBytes, PROT_NONE);
        const Block fenced = *block;
        block->data = static_cast<char*>(moved);
        block->mapping = room;
        block->mappingBytes = roomBytes;
        TARN_POISON(room, roomBytes);
        Block released;
        {
            std::lock_guard guard(lock_);
            released = std::exchange(fencedAddresses_[nextFenced_], fenced);
            nextFenced_ = (nextFenced_ + 1) % kFencedAddresses;
        }
        if (released.data) Free(released);
        return true;
    }

    std::mutex lock_;
    std::condition_variable trimmed_;  // never notified: the trimming thread waits for a time
    std::vector<Block> blocks_;
    size_t bytes_ = 0;
    bool trimming_ = false;
    // The addresses fenced last, in a ring that allocates nothing: a fuzz
    // target's run that allocates more than it frees is run again and
    // searched for leaks.
    std::array<Block, kFencedAddresses> fencedAddresses_{};
    size_t nextFenced_ = 0;  // the oldest, replaced next
};

}  // namespace

size_t FrameMemory::KeptBytes() { return KeptBlocks::The().Bytes(); }

void FrameMemory::GiveBackIdle(std::chrono::steady_clock::time_point now) { KeptBlocks::The().GiveBackIdle(now); }

FrameMemory::FrameMemory(FrameMemory&& other) noexcept { Swap(other); }

FrameMemory& FrameMemory::operator=(FrameMemory&& other) noexcept {
    FrameMemory taken(std::move(other));
    Swap(taken);
    return *this;
}

void FrameMemory::Swap(FrameMemory& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapping_, other.mapping_);
    std::swap(mappingBytes_, other.mappingBytes_);
}

void FrameMemory::resize(size_t size) {
    if (size <= capacity_) {
        size_ = size;
        Fence(data_, size_, capacity_);
        return;
    }
    Release();
    if (Block kept; size >= kKeptFrom && KeptBlocks::The().Take(size, &kept)) {
        data_ = kept.data;
        capacity_ = kept.capacity;
        mapping_ = kept.mapping;
        mappingBytes_ = kept.mappingBytes;
        size_ = size;
        Fence(data_, size_, capacity_);
        return;
    }
    // Under AddressSanitizer a block that may be kept is mapped, so that its
    // pages can move to a new address when it is taken again.
    const bool huge = size >= kHugePage;
    if (!huge && !(kSanitized && size >= kKeptFrom)) {
        data_ = static_cast<char*>(std::malloc(size));
        if (!data_) throw std::bad_alloc();
        capacity_ = size_ = size;
        return;
    }
    // Whole pages; large blocks in whole huge pages, with one more of room to align the first of them.
    const size_t unit = huge ? kHugePage : PageBytes();
    const size_t bytes = (size + unit - 1) / unit * unit;
    mappingBytes_ = huge ? bytes + kHugePage : bytes;
    mapping_ = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        mappingBytes_ = 0;
        throw std::bad_alloc();
    }
    const auto start = (reinterpret_cast<uintptr_t>(mapping_) + unit - 1) & ~uintptr_t{unit - 1};
    data_ = reinterpret_cast<char*>(start);
    // Advice only: without huge pages the block is ordinary memory.
    if (huge) madvise(data_, bytes, MADV_HUGEPAGE);
    capacity_ = bytes;
    size_ = size;
    // The mapping's room for alignment, before and after the block, is as
    // unreadable as the bytes past its size.
    TARN_POISON(mapping_, mappingBytes_);
    Fence(data_, size_, capacity_);
}

namespace {

// Writes a byte of each page, added nothing to in one step so that a store of
// another thread to it meanwhile stays. ThreadSanitizer is not told of these
// writes: they change no byte, and the thread writing the block meanwhile need
// not wait for them.
__attribute__((no_sanitize("thread"))) void WriteEachPage(char* first, size_t count) {
    const size_t page = PageBytes();
    for (size_t at = 0; at < count; at += page) __atomic_fetch_or(first + at, char{0}, __ATOMIC_RELAXED);
}

}  // namespace

void FrameMemory::FaultInAt(char* first, size_t count) {
    if (count == 0) return;
    // Huge pages are had whole in one call, with whatever compaction of memory they need (a kernel
    // without the call has them come as they are written below).
    const auto start = reinterpret_cast<uintptr_t>(first) & ~uintptr_t{PageBytes() - 1};
    ::madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(first) + count - start,
              MADV_POPULATE_WRITE);
    // Populated 4 KB pages are not all there yet: on a virtual machine whose host gives memory a page
    // at a time, the host gives each at its first store, and populating stores nothing in it (a
    // frame copied into such pages cost 10-37 ms, 0.4 ms once each page had been written). A write
    // to a page already there costs next to nothing: 0.3 ms for 32 MB of huge pages.
    WriteEachPage(first, count);
}

void FrameMemory::Release() {
    if (!data_) return;
    const Block block{data_, capacity_, mapping_, mappingBytes_};
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = capacity_ = mappingBytes_ = 0;
    if (!KeptBlocks::The().Keep(block)) Free(block);
}

}  // namespace quicktime
