#include "quicktime/toolbox/framememory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TARN_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define TARN_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define TARN_POISON(address, bytes) ((void)(address), (void)(bytes))
#define TARN_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace quicktime {

namespace {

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
// unreadable under AddressSanitizer until a block is taken again.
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
        return true;
    }

    // Keeps a block of a frame's size, letting go of the oldest ones where the
    // bound needs it; false when the block is not kept.
    bool Keep(const Block& block) {
        if (block.capacity < FrameMemory::kKeptFrom || block.capacity >= FrameMemory::kKeptBelow) return false;
        TARN_POISON(block.data, block.capacity);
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
        }
        for (const Block& old : evicted) Free(old);
        return true;
    }

    size_t Bytes() {
        std::lock_guard guard(lock_);
        return bytes_;
    }

private:
    // A child forked while another thread held the lock would find it held for good.
    KeptBlocks() {
        pthread_atfork([] { The().lock_.lock(); }, [] { The().lock_.unlock(); }, [] { The().lock_.unlock(); });
    }

    std::mutex lock_;
    std::vector<Block> blocks_;
    size_t bytes_ = 0;
};

}  // namespace

size_t FrameMemory::KeptBytes() { return KeptBlocks::The().Bytes(); }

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
    if (size < kHugePage) {
        data_ = static_cast<char*>(std::malloc(size));
        if (!data_) throw std::bad_alloc();
        capacity_ = size_ = size;
        return;
    }
    // Whole huge pages, and one more of room to align the first of them.
    const size_t bytes = (size + kHugePage - 1) / kHugePage * kHugePage;
    mappingBytes_ = bytes + kHugePage;
    mapping_ = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        mappingBytes_ = 0;
        throw std::bad_alloc();
    }
    const auto start = (reinterpret_cast<uintptr_t>(mapping_) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    data_ = reinterpret_cast<char*>(start);
    // Advice only: without huge pages the block is ordinary memory.
    madvise(data_, bytes, MADV_HUGEPAGE);
    capacity_ = bytes;
    size_ = size;
    // The mapping's room for alignment, before and after the block, is as
    // unreadable as the bytes past its size.
    TARN_POISON(mapping_, mappingBytes_);
    Fence(data_, size_, capacity_);
}

void FrameMemory::FaultIn(size_t from, size_t count) {
    if (count == 0) return;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char* const first = data_ + from;
    const auto start = reinterpret_cast<uintptr_t>(first) & ~uintptr_t{page - 1};
    if (::madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(first) + count - start,
                  MADV_POPULATE_WRITE) == 0 ||
        errno != EINVAL) {
        return;
    }
    // A kernel without it: a byte of each page is written instead, added nothing to in one step so that a
    // store of another thread to it stays.
    for (size_t at = 0; at < count; at += page) __atomic_fetch_or(first + at, char{0}, __ATOMIC_RELAXED);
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
