#include "quicktime/framememory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace quicktime {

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
    const auto start = (reinterpret_cast<uintptr_t>(mapping_) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    data_ = reinterpret_cast<char*>(start);
    // Advice only: without huge pages the block is ordinary memory.
    madvise(data_, bytes, MADV_HUGEPAGE);
    capacity_ = bytes;
    size_ = size;
}

void FrameMemory::Release() {
    if (mapping_) {
        munmap(mapping_, mappingBytes_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    mapping_ = nullptr;
    size_ = capacity_ = mappingBytes_ = 0;
}

}  // namespace quicktime
