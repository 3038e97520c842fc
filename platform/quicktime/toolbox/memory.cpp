#include "quicktime/toolbox/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "quicktime/toolbox/framememory.h"

namespace {

thread_local OSErr tMemError = noErr;

OSErr SetMemError(OSErr err) {
    tMemError = err;
    return err;
}

// Allocations left before they fail; -1 when they never fail.
std::atomic<int> gAllocationBudget{-1};

// The master pointer of a handle is the first member, so the handle is the
// block record's own address.
struct HandleBlock {
    char* data = nullptr;
    Size size = 0;
};

struct Blocks {
    std::mutex lock;
    // A pointer's block is frame memory, so that the large ones (pictures'
    // pixels, codecs' frames) made and let go of with each movie are reused.
    std::unordered_map<const void*, quicktime::FrameMemory> pointers;
    std::unordered_map<Handle, std::unique_ptr<HandleBlock>> handles;
};

Blocks& TheBlocks() {
    static Blocks blocks;
    return blocks;
}

// The bytes of a new block, or null with MemError set. A zero-byte block
// still gets an address of its own.
char* AllocateBlock(Size byteCount) {
    if (byteCount < 0) {
        SetMemError(paramErr);
        return nullptr;
    }
    char* bytes = quicktime::TakeAllocation()
                      ? static_cast<char*>(std::malloc(static_cast<size_t>(std::max<Size>(byteCount, 1))))
                      : nullptr;
    if (!bytes) SetMemError(memFullErr);
    return bytes;
}

// The handle's record when it is a live handle; sets MemError otherwise.
HandleBlock* FindHandle(Blocks& blocks, Handle h) {
    if (!h) {
        SetMemError(nilHandleErr);
        return nullptr;
    }
    const auto it = blocks.handles.find(h);
    if (it == blocks.handles.end()) {
        SetMemError(memWZErr);
        return nullptr;
    }
    return it->second.get();
}

Handle NewHandleFilled(Size byteCount, const void* bytes, bool clear) {
    char* data = AllocateBlock(byteCount);
    if (!data) return nullptr;
    if (bytes) {
        std::memcpy(data, bytes, static_cast<size_t>(byteCount));
    } else if (clear) {
        std::memset(data, 0, static_cast<size_t>(std::max<Size>(byteCount, 1)));
    }
    auto block = std::make_unique<HandleBlock>();
    block->data = data;
    block->size = byteCount;
    const auto h = reinterpret_cast<Handle>(block.get());
    Blocks& blocks = TheBlocks();
    std::lock_guard guard(blocks.lock);
    blocks.handles.emplace(h, std::move(block));
    SetMemError(noErr);
    return h;
}

}  // namespace

Ptr NewPtr(Size byteCount) {
    if (byteCount < 0) {
        SetMemError(paramErr);
        return nullptr;
    }
    // A zero-byte block still gets an address of its own.
    quicktime::FrameMemory block;
    try {
        if (quicktime::TakeAllocation()) block.resize(static_cast<size_t>(std::max<Size>(byteCount, 1)));
    } catch (const std::bad_alloc&) {
    }
    if (!block.data()) {
        SetMemError(memFullErr);
        return nullptr;
    }
    block.resize(static_cast<size_t>(byteCount));
    const Ptr p = block.data();
    Blocks& blocks = TheBlocks();
    std::lock_guard guard(blocks.lock);
    blocks.pointers.emplace(p, std::move(block));
    SetMemError(noErr);
    return p;
}

void DisposePtr(Ptr p) {
    if (!p) {
        SetMemError(noErr);
        return;
    }
    quicktime::FrameMemory block;
    Blocks& blocks = TheBlocks();
    {
        std::lock_guard guard(blocks.lock);
        // Freeing what is not ours would corrupt the heap: refuse it.
        const auto it = blocks.pointers.find(p);
        if (it == blocks.pointers.end()) {
            SetMemError(memWZErr);
            return;
        }
        block = std::move(it->second);
        blocks.pointers.erase(it);
    }
    SetMemError(noErr);
}

Size GetPtrSize(Ptr p) {
    if (!p) {
        SetMemError(nilHandleErr);
        return 0;
    }
    Blocks& blocks = TheBlocks();
    std::lock_guard guard(blocks.lock);
    const auto it = blocks.pointers.find(p);
    if (it == blocks.pointers.end()) {
        SetMemError(memWZErr);
        return 0;
    }
    SetMemError(noErr);
    return static_cast<Size>(it->second.size());
}

Handle NewHandle(Size byteCount) { return NewHandleFilled(byteCount, nullptr, false); }

Handle NewHandleClear(Size byteCount) { return NewHandleFilled(byteCount, nullptr, true); }

void DisposeHandle(Handle h) {
    if (!h) {
        SetMemError(noErr);
        return;
    }
    std::unique_ptr<HandleBlock> block;
    Blocks& blocks = TheBlocks();
    {
        std::lock_guard guard(blocks.lock);
        const auto it = blocks.handles.find(h);
        if (it == blocks.handles.end()) {
            SetMemError(memWZErr);
            return;
        }
        block = std::move(it->second);
        blocks.handles.erase(it);
    }
    std::free(block->data);
    SetMemError(noErr);
}

Size GetHandleSize(Handle h) {
    Blocks& blocks = TheBlocks();
    std::lock_guard guard(blocks.lock);
    const HandleBlock* block = FindHandle(blocks, h);
    if (!block) return 0;
    SetMemError(noErr);
    return block->size;
}

void SetHandleSize(Handle h, Size newSize) {
    Blocks& blocks = TheBlocks();
    std::lock_guard guard(blocks.lock);
    HandleBlock* block = FindHandle(blocks, h);
    if (!block) return;
    if (newSize < 0) {
        SetMemError(paramErr);
        return;
    }
    if (newSize > block->size) {
        char* grown = quicktime::TakeAllocation()
                          ? static_cast<char*>(std::realloc(block->data, static_cast<size_t>(newSize)))
                          : nullptr;
        if (!grown) {
            SetMemError(memFullErr);
            return;
        }
        block->data = grown;
    } else if (char* shrunk = static_cast<char*>(
                   std::realloc(block->data, static_cast<size_t>(std::max<Size>(newSize, 1))))) {
        // A failed shrink keeps the larger block, which still holds the bytes.
        block->data = shrunk;
    }
    block->size = newSize;
    SetMemError(noErr);
}

OSErr HandToHand(Handle* theHndl) {
    if (!theHndl) return SetMemError(paramErr);
    const Handle original = *theHndl;
    Size size = 0;
    {
        Blocks& blocks = TheBlocks();
        std::lock_guard guard(blocks.lock);
        const HandleBlock* block = FindHandle(blocks, original);
        if (!block) return tMemError;
        size = block->size;
    }
    // The source stays live while it is copied: only its owner disposes of it.
    const Handle copy = NewHandleFilled(size, *original, false);
    if (!copy) return tMemError;
    *theHndl = copy;
    return SetMemError(noErr);
}

OSErr MemError() { return tMemError; }

void BlockMoveDataUncached(const void* srcPtr, void* destPtr, Size byteCount) {
    if (byteCount <= 0) return;
    const auto count = static_cast<size_t>(byteCount);
    const auto src = reinterpret_cast<uintptr_t>(srcPtr);
    const auto dst = reinterpret_cast<uintptr_t>(destPtr);
    // Blocks apart are copied: frames are moved row by row, and the
    // sanitizers' memmove goes a byte at a time where their memcpy does not.
    if (src + count <= dst || dst + count <= src) {
        std::memcpy(destPtr, srcPtr, count);
    } else {
        std::memmove(destPtr, srcPtr, count);
    }
}

void BlockMoveUncached(const void* srcPtr, void* destPtr, Size byteCount) {
    BlockMoveDataUncached(srcPtr, destPtr, byteCount);
}

namespace quicktime {

ScopedAllocationFailure::ScopedAllocationFailure(int successes)
    : previous_(gAllocationBudget.exchange(std::max(successes, 0))) {}

ScopedAllocationFailure::~ScopedAllocationFailure() { gAllocationBudget.store(previous_); }

bool TakeAllocation() {
    int budget = gAllocationBudget.load();
    while (budget >= 0) {
        if (budget == 0) return false;
        if (gAllocationBudget.compare_exchange_weak(budget, budget - 1)) return true;
    }
    return true;
}

}  // namespace quicktime
