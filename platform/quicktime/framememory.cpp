/*
 * Holds a byte block that can be resized, taken from malloc below kHugePage and otherwise from an
 * anonymous mapping rounded up to whole huge pages, aligned to a huge-page boundary and advised
 * for huge pages. Growing past the capacity releases the block and takes a new one, while
 * shrinking or regrowing within it only moves the size. Release frees the block the way it was
 * got, told apart by whether mapping_ is set. Moves swap all five fields, so a moved-from object
 * holds the other's old state.
 */
#include "quicktime/framememory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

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

}  // namespace

FrameMemory::FrameMemory(FrameMemory&& other) noexcept { Swap(other); }

FrameMemory& FrameMemory::operator=(FrameMemory&& other) noexcept {
    // The old block goes to `taken` and is released when it leaves scope; on self-move `taken`
    // takes the block and Swap hands it straight back.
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
    // Within the capacity nothing moves; past it the old bytes are not kept, since Release runs
    // before the new allocation.
    if (size <= capacity_) {
        size_ = size;
        Fence(data_, size_, capacity_);
        return;
    }
    Release();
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
    // Rounds the mapping's address up to the next multiple of kHugePage, which this mask needs to
    // be a power of two.
    const auto start = (reinterpret_cast<uintptr_t>(mapping_) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    data_ = reinterpret_cast<char*>(start);
    // Advice only: without huge pages the block is ordinary memory.
    madvise(data_, bytes, MADV_HUGEPAGE);
    capacity_ = bytes;
    size_ = size;
    Fence(data_, size_, capacity_);
}

void FrameMemory::FaultIn() {
    if (size_ == 0) return;
    // madvise needs a page-aligned start, so the range begins at the page holding data_ and runs
    // to the block's last byte.
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data_) & ~uintptr_t{page - 1};
    // EINVAL is taken to mean the kernel lacks MADV_POPULATE_WRITE; any other failure returns
    // without touching the pages.
    if (::madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(data_) + size_ - start,
                  MADV_POPULATE_WRITE) == 0 ||
        errno != EINVAL) {
        return;
    }
    // A kernel without it: a byte of each page is written instead.
    for (size_t at = 0; at < size_; at += page) data_[at] = 0;
}

void FrameMemory::Release() {
    // munmap takes the mapping's own start and length, not the aligned data_ inside it.
    if (mapping_) {
        // The spare capacity is unpoisoned first, so memory reused later is not reported as
        // poisoned.
        TARN_UNPOISON(data_, capacity_);
        munmap(mapping_, mappingBytes_);
    } else {
        TARN_UNPOISON(data_, capacity_);
        std::free(data_);
    }
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = capacity_ = mappingBytes_ = 0;
}

}  // namespace quicktime
