// Bytes held in memory as they are added: read back wherever they lie among
// the segments, and their pages faulted in by the program's segment supply
// before an add needs them, the next add's and one segment ahead at most
// for all the bytes that grow, and let go of with the last of them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "quicktime/model/moviebytes.h"
#include "residentmemory.h"

namespace {

using quicktime::MemoryBytes;

constexpr size_t kSegment = MemoryBytes::kSegmentBytes;
constexpr size_t kV210Frame = size_t{5120} * 1080;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Page faults taken by the calling thread so far.
long ThreadPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Segments ahead are made by another thread: waits until it is done.
void WaitForTheSupply() { quicktime::SegmentSupply::The().WaitWhileMaking(); }

// Room for the heap's own growth beside the bytes measured.
constexpr uint64_t kSlack = uint64_t{8} << 20;

TEST(MemoryBytes, AddedBytesReadBackWhereverTheyLieAmongTheSegments) {
    // Runs of one byte value each: small ones, one that brings the bytes to
    // half a segment, 1080 frames across segment ends, and one longer than
    // a segment, which the segment made ready for it cannot hold.
    struct Run {
        size_t size;
        uint8_t value;
    };
    const Run runs[] = {
        {1, 0x11},          {1000, 0x22},       {kSegment / 2 - 1004, 0x33}, {kV210Frame, 0x44},
        {kV210Frame, 0x55}, {kV210Frame, 0x66}, {kV210Frame, 0x77},          {kSegment + 3, 0x88},
        {kV210Frame, 0x99}, {7, 0xAA},
    };
    const std::vector<uint8_t> given = {1, 2, 3};
    MemoryBytes bytes(given.data(), given.size());
    // One buffer for every run's bytes and one for what is read back: fresh memory is slow to come by.
    std::vector<uint8_t> run(kSegment + 3), read(run.size());
    std::vector<uint64_t> starts;
    for (const Run& r : runs) {
        std::memset(run.data(), r.value, r.size);
        starts.push_back(bytes.Size());
        EXPECT_EQ(bytes.Append(run.data(), r.size), starts.back()) << "run of " << r.size;
    }
    ASSERT_EQ(bytes.Size(), starts.back() + 7);
    ASSERT_EQ(bytes.Read(0, read.data(), 3), noErr);
    EXPECT_EQ(std::memcmp(read.data(), given.data(), 3), 0);
    for (size_t i = 0; i < std::size(runs); ++i) {
        const Run& r = runs[i];
        std::memset(run.data(), r.value, r.size);
        ASSERT_EQ(bytes.Read(starts[i], read.data(), r.size), noErr) << "run " << i;
        EXPECT_EQ(std::memcmp(read.data(), run.data(), r.size), 0) << "run " << i;
        // Across the run's start: the byte before it belongs to the run before.
        uint8_t across[2] = {};
        ASSERT_EQ(bytes.Read(starts[i] - 1, across, 2), noErr) << "run " << i;
        EXPECT_EQ(across[0], i == 0 ? given.back() : runs[i - 1].value) << "run " << i;
        EXPECT_EQ(across[1], r.value) << "run " << i;
    }
    uint8_t past[2] = {};
    EXPECT_EQ(bytes.Read(bytes.Size() - 1, past, 2), eofErr);
    EXPECT_EQ(bytes.Read(bytes.Size() + 1, past, 0), eofErr);
    EXPECT_EQ(bytes.Read(bytes.Size(), past, 0), noErr);
}

TEST(MemoryBytes, TheAddThatOpensASegmentFindsItsPagesThere) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow pages are faulted in by the thread that copies";
#endif
    std::vector<uint8_t> frame(kSegment, 0x5A);
    MemoryBytes bytes;
    bytes.Append(frame.data(), kSegment / 2);
    bytes.Append(frame.data(), kSegment / 2);
    WaitForTheSupply();
    // The first segment is full: the next add opens the one made ready for it.
    const long before = ThreadPageFaults();
    bytes.Append(frame.data(), kSegment);
    // A segment faulted in by its add takes a fault for each of its eight thousand pages.
    EXPECT_LE(ThreadPageFaults() - before, 4);
}

// The first segment is opened by an add, which writes its own pages; the
// adds after it find theirs there, and those of the segment after.
TEST(MemoryBytes, TheAddsAfterTheFirstFindTheirPagesThere) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow pages are faulted in by the thread that copies";
#endif
    const std::vector<uint8_t> half(kSegment / 2, 0x5A);
    MemoryBytes bytes;
    for (int i = 0; i < 6; ++i) {
        WaitForTheSupply();
        const long before = ThreadPageFaults();
        bytes.Append(half.data(), half.size());
        // Written into pages not there, it takes a fault for each of its eight huge pages; on a busy
        // machine the kernel's rearranging of memory meanwhile may cost one or two.
        if (i > 0) {
            EXPECT_LE(ThreadPageFaults() - before, 3) << "add " << i;
        }
    }
}

TEST(MemoryBytes, TheNextAddAndTheNextSegmentAreMadeReadyAheadAndNoMore) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow pages grow the resident memory as the bytes are written";
#endif
    const std::vector<uint8_t> frame(kSegment / 2, 0x5A);
    MemoryBytes bytes;
    bytes.Append(frame.data(), 1);
    WaitForTheSupply();
    const uint64_t before = movietest::ResidentBytes();
    EXPECT_EQ(quicktime::SegmentSupply::The().SpareBytes(), 0u) << "small bytes make no segment ahead";
    // Half a segment: the next add of its size fills the rest of the first segment, whose pages come ahead.
    bytes.Append(frame.data(), kSegment / 2);
    WaitForTheSupply();
    const uint64_t ready = movietest::ResidentBytes();
    EXPECT_GE(ready, before + kSegment + kSegment * 9 / 10) << "the next segment's pages came ahead of an add";
    EXPECT_LT(ready, before + 2 * kSegment + kSlack) << "more than the next add and one segment were made ahead";
    // Each segment opened has the next made ready: three and a byte added
    // since, the fourth segment opened (all of its pages there), the fifth ahead.
    for (int i = 0; i < 5; ++i) {
        bytes.Append(frame.data(), frame.size());
        WaitForTheSupply();
    }
    const uint64_t held = before + 4 * kSegment;
    const uint64_t later = movietest::ResidentBytes();
    EXPECT_GE(later, held + kSegment * 9 / 10);
    EXPECT_LT(later, held + kSegment + kSlack) << "more than one segment was made ahead";
}

// Sixteen media growing at once, as many captures into memory would: they
// hold their own bytes and their next frame's, and one segment ahead
// between them, not one each.
TEST(MemoryBytes, ManyGrowingBytesHoldTheirOwnAndOneSpareBetweenThem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow pages grow the resident memory as the bytes are written";
#endif
    constexpr size_t kMedia = 16, kFrames = 4;
    const std::vector<uint8_t> frame(kV210Frame, 0x5A);
    WaitForTheSupply();
    const uint64_t before = movietest::ResidentBytes();
    {
        std::vector<MemoryBytes> media(kMedia);
        for (size_t n = 0; n < kFrames; ++n) {
            for (MemoryBytes& bytes : media) bytes.Append(frame.data(), frame.size());
        }
        WaitForTheSupply();
        EXPECT_EQ(quicktime::SegmentSupply::The().SpareBytes(), kSegment);
        // Each media's bytes and its next frame's pages lie in huge pages, the last one partly written.
        constexpr uint64_t kHuge = quicktime::FrameMemory::kHugePage;
        constexpr uint64_t kEach = ((kFrames + 1) * kV210Frame + kHuge - 1) / kHuge * kHuge;
        EXPECT_LT(movietest::ResidentBytes(), before + kMedia * kEach + kSegment + kSlack);
    }
    WaitForTheSupply();
    EXPECT_EQ(quicktime::SegmentSupply::The().SpareBytes(), 0u) << "the spare outlived the last bytes that grow";
    EXPECT_LT(movietest::ResidentBytes(), before + kSlack);
}

// Bytes dropped while the segment they asked for is still being made: the
// segment, once made, is let go of with no bytes left to take it.
TEST(MemoryBytes, BytesDroppedWhileTheirNextSegmentIsMadeLeaveNoSpare) {
    const std::vector<uint8_t> half(kSegment / 2, 0x5A);
    for (int i = 0; i < 2; ++i) {
        MemoryBytes bytes;
        bytes.Append(half.data(), half.size());
    }
    WaitForTheSupply();
    EXPECT_EQ(quicktime::SegmentSupply::The().SpareBytes(), 0u);
}

// Holds the supply's thread before it makes its next spare (or, from the
// second step on, before that step of giving the spare its pages), until
// let go of; a minute at most, so that an add that waits for it ends in a
// failure rather than holding the suite.
class SupplyHeld {
public:
    explicit SupplyHeld(int atStep = 0) {
        WaitForTheSupply();
        quicktime::SegmentSupply::The().beforeMaking = [this, atStep] {
            std::unique_lock lock(lock_);
            // Once only: the thread is not held again once it went on.
            if (reached_ || steps_++ < atStep) return;
            reached_ = true;
            changed_.notify_all();
            gaveUp_ = !changed_.wait_for(lock, std::chrono::minutes(1), [this] { return released_; });
        };
    }
    ~SupplyHeld() {
        Release();
        WaitForTheSupply();
        quicktime::SegmentSupply::The().beforeMaking = nullptr;
    }
    SupplyHeld(const SupplyHeld&) = delete;
    SupplyHeld& operator=(const SupplyHeld&) = delete;

    // Whether the thread came to be held, within a minute.
    bool Reached() {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [this] { return reached_; });
    }
    // Whether the thread is held still; false once it went on by itself.
    bool Holding() {
        const std::lock_guard lock(lock_);
        return reached_ && !gaveUp_ && !released_;
    }
    void Release() {
        const std::lock_guard lock(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool reached_ = false, released_ = false, gaveUp_ = false;
    int steps_ = 0;
};

// While the supply's thread is held before it makes the spare (as the
// kernel's compaction of memory may hold it for most of a second), adds
// that fill their segment and open new ones go on, each into fresh memory.
TEST(MemoryBytes, AnAddNeverWaitsForTheSupplyToMakeItsSpare) {
    SupplyHeld held;
    const std::vector<uint8_t> frame(kSegment, 0x5A);
    MemoryBytes bytes;
    bytes.Append(frame.data(), kSegment / 2);
    ASSERT_TRUE(held.Reached()) << "the supply's thread did not start making the spare";
    for (int i = 0; i < 3; ++i) bytes.Append(frame.data(), frame.size());
    EXPECT_TRUE(held.Holding()) << "an add waited for the supply's thread to make its spare";
    held.Release();
    std::vector<uint8_t> read(frame.size());
    ASSERT_EQ(bytes.Read(kSegment / 2, read.data(), read.size()), noErr);
    EXPECT_EQ(read, frame);
    EXPECT_EQ(bytes.Size(), kSegment / 2 + 3 * kSegment);
}

// The supply's thread held while it gives the spare its pages, after five
// huge pages of them: the add that opens the next segment takes the spare
// as it is, writes the pages not yet there itself, and goes on; the pages
// the thread gives after keep the add's bytes.
TEST(MemoryBytes, AnAddTakesTheSpareAsItIsWhileItsPagesAreGiven) {
    SupplyHeld held(6);
    const std::vector<uint8_t> half(kSegment / 2, 0x5A), other(kSegment / 2, 0xA5);
    MemoryBytes bytes;
    bytes.Append(half.data(), half.size());
    ASSERT_TRUE(held.Reached()) << "the supply's thread did not start giving the spare its pages";
    bytes.Append(half.data(), half.size());
    EXPECT_EQ(quicktime::SegmentSupply::The().SpareBytes(), 0u);
    const long before = ThreadPageFaults();
    bytes.Append(other.data(), other.size());
    const long faults = ThreadPageFaults() - before;
    EXPECT_TRUE(held.Holding()) << "an add waited for the supply's thread to give the spare its pages";
    // Eight huge pages written: three not given yet; in a segment opened afresh, all eight. The
    // sanitizers' shadow pages are faulted in by the thread that copies.
    if (!kSanitized) {
        EXPECT_LE(faults, 5) << "the add did not take the spare's pages given so far";
    }
    held.Release();
    WaitForTheSupply();
    std::vector<uint8_t> read(half.size());
    ASSERT_EQ(bytes.Read(kSegment / 2, read.data(), read.size()), noErr);
    EXPECT_EQ(read, half);
    ASSERT_EQ(bytes.Read(kSegment, read.data(), read.size()), noErr);
    EXPECT_EQ(read, other) << "the spare taken unfinished lost an add's bytes to the pages given it after";
}

}  // namespace
