#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "base/sanitizers.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/toolbox/memory.h"

TEST(Handles, ResizingKeepsTheHandleAndItsBytes) {
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    const Handle same = h;

    SetHandleSize(h, 1 << 20);  // large enough that the block must move
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(h, same);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);

    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);

    SetHandleSize(h, 0);
    EXPECT_EQ(GetHandleSize(h), 0);
    EXPECT_NE(*h, nullptr);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

TEST(Handles, ClearedHandleAndCopy) {
    Handle h = NewHandleClear(16);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((*h)[i], 0) << i;
    std::memcpy(*h, "0123456789abcdef", 16);

    Handle copy = h;
    ASSERT_EQ(HandToHand(&copy), noErr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(GetHandleSize(copy), 16);
    EXPECT_EQ(std::memcmp(*copy, *h, 16), 0);
    (*copy)[0] = 'X';
    EXPECT_EQ((*h)[0], '0');  // a copy, not an alias
    DisposeHandle(copy);
    DisposeHandle(h);
}

TEST(Memory, ForeignValuesAnswerZeroWithAnError) {
    char local[8] = {};
    char* localPtr = local;
    // Each call sets MemError, so each is checked on its own.
    EXPECT_EQ(GetPtrSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(GetPtrSize(local), 0);
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(GetHandleSize(&localPtr), 0);
    EXPECT_EQ(MemError(), memWZErr);

    // Freeing what is not a block is refused rather than corrupting the heap.
    DisposePtr(local);
    EXPECT_EQ(MemError(), memWZErr);
    DisposeHandle(&localPtr);
    EXPECT_EQ(MemError(), memWZErr);
    SetHandleSize(&localPtr, 4);
    EXPECT_EQ(MemError(), memWZErr);
    Handle foreign = &localPtr;
    EXPECT_EQ(HandToHand(&foreign), memWZErr);
    EXPECT_EQ(foreign, &localPtr);
}

TEST(Memory, PointersKnowTheirSize) {
    Ptr p = NewPtr(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPtrSize(p), 100);
    EXPECT_EQ(GetPtrSize(p + 1), 0);  // inside a block is not a block
    EXPECT_EQ(MemError(), memWZErr);
    DisposePtr(p);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(nullptr), 0);

    Ptr empty = NewPtr(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetPtrSize(empty), 0);
    EXPECT_EQ(MemError(), noErr);
    DisposePtr(empty);
}

// A picture's pixels, made and let go of with each movie, are those of the
// picture before: fresh memory would cost a page fault every 4 KB.
// Under AddressSanitizer its pages are handed on at a new address.
TEST(Memory, APointerOfAFramesSizeReusesTheOneLetGoOf) {
    constexpr Size kFrame = 1920 * 1080 * 2;
    Ptr first = NewPtr(kFrame);
    ASSERT_NE(first, nullptr);
    DisposePtr(first);
    const size_t kept = quicktime::FrameMemory::KeptBytes();
    Ptr next = NewPtr(kFrame);
    EXPECT_LT(quicktime::FrameMemory::KeptBytes(), kept);
#if !TARN_ADDRESS_SANITIZER
    EXPECT_EQ(next, first);
#endif
    EXPECT_EQ(GetPtrSize(next), kFrame);
    DisposePtr(next);
}

// A pointer written through after its DisposePtr is reported, as a freed
// heap block's would be, although its block went on to the next NewPtr.
TEST(MemoryDeathTest, AWriteThroughAPointerDisposedOfIsReportedUnderAddressSanitizer) {
#if TARN_ADDRESS_SANITIZER
    constexpr Size kFrame = 1920 * 1080 * 2;
    Ptr stale = NewPtr(kFrame);
    ASSERT_NE(stale, nullptr);
    DisposePtr(stale);
    Ptr next = NewPtr(kFrame);
    ASSERT_NE(next, nullptr);
    std::memset(next, 1, kFrame);
    EXPECT_DEATH(stale[100] = 2, "AddressSanitizer");
    EXPECT_EQ(next[100], 1);
    DisposePtr(next);
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

TEST(Memory, NegativeSizesAreRefused) {
    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    EXPECT_EQ(NewHandle(-5), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    Handle h = NewHandle(3);
    SetHandleSize(h, -1);
    EXPECT_EQ(MemError(), paramErr);
    EXPECT_EQ(GetHandleSize(h), 3);
    DisposeHandle(h);
}

TEST(Memory, AllocationFailureIsReportedWithThePlatformsError) {
    Handle kept = NewHandle(8);
    ASSERT_NE(kept, nullptr);
    std::memcpy(*kept, "keepthis", 8);
    {
        quicktime::ScopedAllocationFailure failing(1);
        Ptr first = NewPtr(10);  // the one allowed
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(NewPtr(10), nullptr);
        EXPECT_EQ(MemError(), memFullErr);
        EXPECT_EQ(NewHandleClear(10), nullptr);
        EXPECT_EQ(MemError(), memFullErr);

        // A failed resize leaves the handle as it was; shrinking still works.
        SetHandleSize(kept, 4096);
        EXPECT_EQ(MemError(), memFullErr);
        EXPECT_EQ(GetHandleSize(kept), 8);
        EXPECT_EQ(std::memcmp(*kept, "keepthis", 8), 0);
        SetHandleSize(kept, 4);
        EXPECT_EQ(MemError(), noErr);

        Handle copy = kept;
        EXPECT_EQ(HandToHand(&copy), memFullErr);
        EXPECT_EQ(copy, kept);
        DisposePtr(first);
    }
    Ptr after = NewPtr(10);
    EXPECT_NE(after, nullptr);
    DisposePtr(after);
    DisposeHandle(kept);
}

TEST(Memory, MemErrorBelongsToEachThread) {
    EXPECT_EQ(NewPtr(-1), nullptr);
    ASSERT_EQ(MemError(), paramErr);
    OSErr seenThere = paramErr;
    std::thread other([&] {
        Ptr p = NewPtr(1);
        seenThere = MemError();
        DisposePtr(p);
    });
    other.join();
    EXPECT_EQ(seenThere, noErr);
    EXPECT_EQ(MemError(), paramErr);
}

TEST(Memory, BlockMovesHandleOverlap) {
    char bytes[] = "abcdefgh";
    BlockMoveDataUncached(bytes, bytes + 2, 4);
    EXPECT_STREQ(bytes, "ababcdgh");
    BlockMoveUncached(bytes + 2, bytes, 4);
    EXPECT_STREQ(bytes, "abcdcdgh");
    BlockMoveDataUncached(bytes, bytes + 1, 0);
    EXPECT_STREQ(bytes, "abcdcdgh");
    // Blocks that just touch, either way round.
    BlockMoveDataUncached(bytes + 4, bytes, 4);
    EXPECT_STREQ(bytes, "cdghcdgh");
    BlockMoveDataUncached("wxyz", bytes + 4, 4);
    BlockMoveDataUncached(bytes, bytes + 4, 4);
    EXPECT_STREQ(bytes, "cdghcdgh");
}
