// Frame memory: large blocks aligned to and advised into huge pages, small
// ones from the heap, blocks kept across resizes that fit, and blocks of a
// frame's size kept for the next ones once let go of, and let go of in turn
// when no one takes them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/sanitizers.h"
#include "quicktime/toolbox/framememory.h"

namespace {

using quicktime::FrameMemory;

constexpr size_t kHD2vuyFrame = size_t{3840} * 1080;

#if TARN_ADDRESS_SANITIZER
constexpr bool kMovedOn = true;
#else
constexpr bool kMovedOn = false;
#endif

// Makes `block` `size` bytes; answers whether it is the block kept from
// `former`: at its address, or, under AddressSanitizer, which hands a kept
// block's pages on at a new address, taken from the store.
bool FromTheStore(FrameMemory& block, size_t size, const char* former) {
    const size_t kept = FrameMemory::KeptBytes();
    block.resize(size);
    return kMovedOn ? FrameMemory::KeptBytes() < kept && block.data() != former : block.data() == former;
}

// The flags of the mapping that holds `address`, as /proc/self/smaps gives
// them ("hg": advised into huge pages).
std::string MappingFlagsAt(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return {};
}

TEST(FrameMemory, BlocksOfAHugePageOrMoreAreAlignedToOneAndWritableThroughout) {
    struct Case {
        size_t size;
        bool aligned;
    };
    const Case cases[] = {
        {100, false}, {FrameMemory::kHugePage - 1, false}, {FrameMemory::kHugePage, true}, {kHD2vuyFrame, true},
        {size_t{7680} * 1080 + 1, true},
    };
    for (const Case& c : cases) {
        FrameMemory block(c.size);
        ASSERT_NE(block.data(), nullptr) << c.size;
        EXPECT_EQ(block.size(), c.size);
        EXPECT_GE(block.capacity(), c.size);
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % FrameMemory::kHugePage, 0u) << c.size;
        }
        std::memset(block.data(), 0x5A, c.size);
        EXPECT_EQ(block.data()[c.size - 1], 0x5A) << c.size;
    }
}

// Whether the system then gives huge pages is its own affair; the advice is ours.
TEST(FrameMemory, AFrameIsAdvisedIntoHugePagesAndASmallBlockIsNot) {
    FrameMemory frame(kHD2vuyFrame), line(3840);
    EXPECT_NE(MappingFlagsAt(frame.data()).find(" hg "), std::string::npos) << MappingFlagsAt(frame.data());
    EXPECT_EQ(MappingFlagsAt(line.data()).find(" hg "), std::string::npos) << MappingFlagsAt(line.data());
}

TEST(FrameMemory, AResizeThatFitsKeepsTheBlockAndALargerOneReplacesIt) {
    FrameMemory block(kHD2vuyFrame);
    char* const first = block.data();
    block.resize(1000);
    EXPECT_EQ(block.data(), first);
    EXPECT_EQ(block.size(), 1000u);
    block.resize(kHD2vuyFrame);
    EXPECT_EQ(block.data(), first);
    const size_t larger = block.capacity() + 1;
    block.resize(larger);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_EQ(block.size(), larger);
    EXPECT_GE(block.capacity(), larger);
    std::memset(block.data(), 7, larger);
}

// A codec reading past a sample is caught by AddressSanitizer, in frame
// memory as past a heap block, also once a block is reused for a smaller frame.
TEST(FrameMemoryDeathTest, BytesPastTheSizeAreFencedUnderAddressSanitizer) {
#if TARN_ADDRESS_SANITIZER
    for (const size_t size : {size_t{1000}, kHD2vuyFrame}) {
        FrameMemory block(size + 4096);
        block.resize(size);
        const volatile char* bytes = block.data();
        EXPECT_EQ(bytes[size - 1], bytes[size - 1]);
        EXPECT_DEATH((void)bytes[size], "AddressSanitizer") << size;
    }
    // Past a block of whole huge pages lies the rest of its mapping.
    FrameMemory whole(2 * FrameMemory::kHugePage);
    EXPECT_DEATH((void)static_cast<const volatile char*>(whole.data())[whole.size()], "AddressSanitizer");
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

// A block kept for reuse is as unreadable as a freed heap block until it is taken again.
TEST(FrameMemoryDeathTest, ABlockKeptForReuseIsFencedUnderAddressSanitizer) {
#if TARN_ADDRESS_SANITIZER
    for (const size_t size : {FrameMemory::kKeptFrom, kHD2vuyFrame}) {
        const volatile char* bytes = nullptr;
        {
            FrameMemory block(size);
            bytes = block.data();
        }
        EXPECT_DEATH((void)bytes[0], "AddressSanitizer") << size;
    }
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

// A pointer kept past its block's release writes into no other block's
// bytes: under AddressSanitizer the block is taken again at a new address,
// and a write through the old one is reported, as into a freed heap block.
TEST(FrameMemoryDeathTest, ABlockTakenAgainLeavesItsOldAddressFencedUnderAddressSanitizer) {
#if TARN_ADDRESS_SANITIZER
    for (const size_t size : {FrameMemory::kKeptFrom, kHD2vuyFrame}) {
        volatile char* stale = nullptr;
        {
            FrameMemory block(size);
            stale = block.data();
        }
        FrameMemory next;
        ASSERT_TRUE(FromTheStore(next, size, const_cast<char*>(stale))) << size;
        std::memset(next.data(), 1, size);
        EXPECT_DEATH(stale[size / 2] = 2, "AddressSanitizer") << size;
        EXPECT_EQ(next.data()[size / 2], 1) << size;
    }
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

// Sizes no other test lets go of, so that the blocks kept are this test's.
constexpr size_t kMB = size_t{1} << 20;
constexpr size_t kOddFrame = 29 * kMB + 1;  // 30 MB of huge pages

TEST(FrameMemory, ABlockLetGoOfServesTheNextOfAboutItsSize) {
    char* first = nullptr;
    {
        FrameMemory frame(kOddFrame);
        first = frame.data();
        std::memset(first, 1, kOddFrame);
    }
    {
        FrameMemory next;
        EXPECT_TRUE(FromTheStore(next, 28 * kMB, first));
        EXPECT_EQ(next.size(), 28 * kMB);
        std::memset(next.data(), 2, next.size());
    }
    // Not for a block of less than half its size, nor one larger.
    FrameMemory half(15 * kMB - 1), larger(30 * kMB + 1);
    EXPECT_NE(half.data(), first);
    EXPECT_NE(larger.data(), first);
}

TEST(FrameMemory, OnlyBlocksOfAFramesSizeAreKeptAndWithinTheirBound) {
    struct Case {
        size_t size;
        bool kept;
    };
    const Case cases[] = {
        {FrameMemory::kKeptFrom - 1, false},
        {FrameMemory::kKeptFrom, true},
        {kHD2vuyFrame, true},
        {FrameMemory::kKeptBelow - FrameMemory::kHugePage, true},
        {FrameMemory::kKeptBelow, false},  // a movie's segment, a capture's ring
    };
    for (const Case& c : cases) {
        FrameMemory block(c.size);
        char* const data = block.data();
        const size_t before = FrameMemory::KeptBytes();
        block = FrameMemory();
        if (c.kept) {
            FrameMemory again;
            EXPECT_TRUE(FromTheStore(again, c.size, data)) << c.size;
        } else {
            EXPECT_EQ(FrameMemory::KeptBytes(), before) << c.size;
        }
    }
    {
        std::vector<FrameMemory> frames;
        for (int i = 0; i < 4; ++i) frames.emplace_back(kOddFrame);
    }
    EXPECT_GE(FrameMemory::KeptBytes(), kOddFrame);
    EXPECT_LE(FrameMemory::KeptBytes(), FrameMemory::kKeptBytes);
}

// The store is given back once the program stops taking from it.
TEST(FrameMemory, BlocksKeptAndNotTakenAgainAreLetGoOf) {
    { FrameMemory frame(kHD2vuyFrame); }
    ASSERT_GE(FrameMemory::KeptBytes(), kHD2vuyFrame);
    const auto now = std::chrono::steady_clock::now();
    FrameMemory::GiveBackIdle(now);
    EXPECT_GE(FrameMemory::KeptBytes(), kHD2vuyFrame) << "a block just kept was let go of";
    FrameMemory::GiveBackIdle(now + FrameMemory::kKeptFor);
    EXPECT_EQ(FrameMemory::KeptBytes(), 0u);
}

TEST(FrameMemory, MovingHandsTheBlockOver) {
    FrameMemory from(kHD2vuyFrame);
    char* const data = from.data();
    FrameMemory to(std::move(from));
    EXPECT_EQ(to.data(), data);
    EXPECT_EQ(from.data(), nullptr);
    EXPECT_EQ(from.size(), 0u);
    FrameMemory small(10);
    small = std::move(to);
    EXPECT_EQ(small.data(), data);
    EXPECT_EQ(small.size(), kHD2vuyFrame);
    EXPECT_EQ(to.data(), nullptr);
}

}  // namespace
