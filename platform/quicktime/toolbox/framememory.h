// Memory for whole frames of video. A block of 2 MB or more is mapped on its
// own, aligned to 2 MB and advised into huge pages where the system has them:
// a 1080 frame then lies in two or three pages instead of a thousand, so the
// codecs' walk touching every page of a frame before its transfer, and the
// transfer itself, take no page-table walks. Smaller blocks come from the
// heap. Contents are not kept across a resize, and new bytes are not cleared.
//
// A block of a frame's size let go of is kept, up to a bound, for the next
// block asked for of about its size: opening the next movie or changing mode
// then writes to memory already there, where a fresh mapping costs a page
// fault for every page it is written in. Under AddressSanitizer the block's
// pages are handed on at a new address, and the old one stays fenced, so a
// pointer kept past its block is reported as into a freed heap block.
#pragma once

#include <chrono>
#include <cstddef>

namespace quicktime {

class FrameMemory {
public:
    FrameMemory() = default;
    explicit FrameMemory(size_t size) { resize(size); }
    ~FrameMemory() { Release(); }
    FrameMemory(FrameMemory&& other) noexcept;
    FrameMemory& operator=(FrameMemory&& other) noexcept;
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    char* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }

    // `size` bytes from now on: the block stays when it holds them, else a
    // new one takes its place. Throws std::bad_alloc when there is no memory.
    void resize(size_t size);
    // Gives the block its pages now, so that nothing written to it waits on
    // memory's first touch; its bytes are not kept. Where the pages cannot be
    // had now, they come as the block is written.
    void FaultIn() { FaultIn(0, size_); }
    // The same for `count` bytes from `from`, which lie in the block; their
    // bytes stay as they are, even while another thread writes them.
    void FaultIn(size_t from, size_t count) { FaultInAt(data_ + from, count); }
    // The same for `count` bytes at `first`, in a block the caller keeps.
    static void FaultInAt(char* first, size_t count);

    // The size from which blocks lie in huge pages.
    static constexpr size_t kHugePage = size_t{2} << 20;
    // The sizes of block kept for reuse once let go of: from a small
    // picture's to below 32 MB (a 2K frame of 16-bit RGBA is 25.5 MB; what is
    // larger, a capture's ring or a movie's segment, lives long and makes its
    // own pages ready). At most kKeptBytes are kept.
    static constexpr size_t kKeptFrom = size_t{128} << 10;
    static constexpr size_t kKeptBelow = size_t{32} << 20;
    static constexpr size_t kKeptBytes = size_t{64} << 20;
    // The bytes kept for reuse now.
    static size_t KeptBytes();
    // A block kept and not taken again for this long is let go of, by a
    // thread of the store's: a program that stops opening movies gives the
    // store back.
    static constexpr std::chrono::seconds kKeptFor{10};
    // Lets go of the blocks kept kKeptFor or longer by `now` (the store's
    // thread does as they come due).
    static void GiveBackIdle(std::chrono::steady_clock::time_point now);

private:
    void Swap(FrameMemory& other) noexcept;
    void Release();

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    void* mapping_ = nullptr;  // the whole mapping of a large block
    size_t mappingBytes_ = 0;
};

}  // namespace quicktime
