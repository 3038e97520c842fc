// Frames for tests of code that walks pixels: each buffer lies between two
// inaccessible pages, so a read or write past either end faults at once, and
// starts filled with canary bytes, so a write outside the bytes a routine
// may touch shows up when the canaries are checked. Sources can be made
// read-only, so a routine that writes into its source faults too.
//
//   GuardedFrame dst(486, 1536, 1440);   // rows, row bytes, bytes used per row
//   Run(src.base(), dst.base(), ...);
//   EXPECT_TRUE(dst.CanaryOutside(0, 486, 0, 1440));
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

inline size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// The canary at a byte offset: it varies from byte to byte, so a routine
// that writes a constant (black, say) cannot match it by chance everywhere.
inline uint8_t CanaryByte(size_t offset) {
    return static_cast<uint8_t>(((offset + 1) * 2654435761u) >> 24) ^ 0xA5;
}

// The alignment a misaligned buffer is measured against: wide enough for
// every vector body.
constexpr size_t kGuardAlignment = 64;

// Bytes between two inaccessible pages. By default the bytes end exactly at
// the page after them; with a misalignment they start that many bytes past a
// 64-byte boundary and the fewer than 64 bytes left before the page hold
// canaries (checked by SlackIntact).
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size, std::optional<size_t> misalignment = std::nullopt) : size_(size) {
        const size_t page = PageSize();
        const size_t room = size + (misalignment ? kGuardAlignment : 0);
        dataPages_ = (room + page - 1) / page;
        if (dataPages_ == 0) dataPages_ = 1;
        mappedBytes_ = (dataPages_ + 2) * page;
        void* map = mmap(nullptr, mappedBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
        mapping_ = static_cast<uint8_t*>(map);
        dataEnd_ = mapping_ + page + dataPages_ * page;
        Protect(PROT_READ | PROT_WRITE);
        uintptr_t start = reinterpret_cast<uintptr_t>(dataEnd_) - size;
        if (misalignment) {
            start = (start & ~uintptr_t{kGuardAlignment - 1}) + *misalignment % kGuardAlignment;
            if (start + size > reinterpret_cast<uintptr_t>(dataEnd_)) start -= kGuardAlignment;
        }
        data_ = reinterpret_cast<uint8_t*>(start);
        std::memset(mapping_ + page, 0, dataPages_ * page);
        for (uint8_t* p = data_ + size_; p < dataEnd_; ++p) *p = CanaryByte(static_cast<size_t>(p - data_));
    }
    ~GuardedBuffer() {
        if (mapping_) munmap(mapping_, mappedBytes_);
    }
    GuardedBuffer(GuardedBuffer&& other) noexcept { *this = std::move(other); }
    GuardedBuffer& operator=(GuardedBuffer&& other) noexcept {
        std::swap(mapping_, other.mapping_);
        std::swap(mappedBytes_, other.mappedBytes_);
        std::swap(dataPages_, other.dataPages_);
        std::swap(dataEnd_, other.dataEnd_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    char* chars() { return reinterpret_cast<char*>(data_); }
    size_t size() const { return size_; }

    // A source must never be written: make it read-only while it is one.
    void SetReadOnly(bool readOnly) { Protect(readOnly ? PROT_READ : PROT_READ | PROT_WRITE); }

    // The bytes between the end and the guard page still hold their canaries.
    ::testing::AssertionResult SlackIntact() const {
        for (const uint8_t* p = data_ + size_; p < dataEnd_; ++p) {
            const auto offset = static_cast<size_t>(p - data_);
            if (*p != CanaryByte(offset)) {
                return ::testing::AssertionFailure() << "written " << offset - size_ << " bytes past the end";
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    void Protect(int protection) {
        if (mprotect(mapping_ + PageSize(), dataPages_ * PageSize(), protection) != 0) {
            throw std::runtime_error("mprotect failed");
        }
    }

    uint8_t* mapping_ = nullptr;
    size_t mappedBytes_ = 0;
    size_t dataPages_ = 0;
    uint8_t* dataEnd_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A frame of `rows` rows `rowBytes` apart in a guarded buffer. The last row
// holds only `lineBytes` (the bytes a row's pixels take), so the buffer is
// the smallest a caller may pass and its end touches the guard page; pass
// lineBytes = rowBytes for a frame of whole rows. Filled with canaries.
class GuardedFrame {
public:
    GuardedFrame(size_t rows, size_t rowBytes, size_t lineBytes, std::optional<size_t> misalignment = std::nullopt)
        : rows_(rows),
          rowBytes_(rowBytes),
          lineBytes_(lineBytes),
          buffer_(rows == 0 ? 0 : (rows - 1) * rowBytes + lineBytes, misalignment) {
        FillCanary();
    }

    uint8_t* data() { return buffer_.data(); }
    const uint8_t* data() const { return buffer_.data(); }
    char* base() { return buffer_.chars(); }
    uint8_t* row(size_t y) { return data() + y * rowBytes_; }
    const uint8_t* row(size_t y) const { return data() + y * rowBytes_; }
    size_t rows() const { return rows_; }
    size_t rowBytes() const { return rowBytes_; }
    size_t lineBytes() const { return lineBytes_; }
    size_t size() const { return buffer_.size(); }
    GuardedBuffer& buffer() { return buffer_; }

    void FillCanary() {
        for (size_t i = 0; i < size(); ++i) data()[i] = CanaryByte(i);
    }

    // Random bytes in the first lineBytes of every row; the rest keeps its
    // canaries.
    void FillRandom(uint32_t seed) {
        std::mt19937 random(seed);
        for (size_t y = 0; y < rows_; ++y) {
            for (size_t i = 0; i < lineBytes_; ++i) row(y)[i] = static_cast<uint8_t>(random());
        }
    }

    void SetReadOnly(bool readOnly) { buffer_.SetReadOnly(readOnly); }

    std::vector<uint8_t> Bytes() const { return {data(), data() + size()}; }

    // Every byte outside the rectangle of rows [firstRow, firstRow + rowCount)
    // and bytes [firstByte, firstByte + byteCount) of each such row still
    // holds its canary, and so does the slack before the guard page.
    ::testing::AssertionResult CanaryOutside(size_t firstRow, size_t rowCount, size_t firstByte,
                                             size_t byteCount) const {
        const size_t rowStep = rowBytes_ ? rowBytes_ : size();
        for (size_t start = 0, y = 0; start < size(); start += rowStep, ++y) {
            const bool rowInside = y >= firstRow && y < firstRow + rowCount;
            const size_t end = std::min(start + rowStep, size());
            for (size_t i = start; i < end; ++i) {
                const size_t x = i - start;
                const bool inside = rowInside && x >= firstByte && x < firstByte + byteCount;
                if (!inside && data()[i] != CanaryByte(i)) {
                    return ::testing::AssertionFailure()
                           << "byte " << x << " of row " << y << " written (0x" << std::hex << int{data()[i]} << ")";
                }
            }
        }
        return buffer_.SlackIntact();
    }

    // Nothing written at all.
    ::testing::AssertionResult CanaryIntact() const { return CanaryOutside(0, 0, 0, 0); }

private:
    size_t rows_;
    size_t rowBytes_;
    size_t lineBytes_;
    GuardedBuffer buffer_;
};

}  // namespace testsupport
