// Pointers and handles as the platform's memory manager gives them. A handle
// is the address of a master pointer: resizing may move the block, but the
// handle itself stays the same. Every block is known by its size, so a size
// asked of something that is not a live block answers 0 with an error rather
// than reading memory that is not one. MemError is per thread.
#pragma once

#include <memory>

#include "quicktime/toolbox/types.h"

constexpr OSErr nilHandleErr = -109;
constexpr OSErr memWZErr = -111;  // not a live block

Ptr NewPtr(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
// Keeps the handle; the bytes kept are the first of the old block, new bytes
// are not cleared. On failure the handle is unchanged.
void SetHandleSize(Handle h, Size newSize);
// Replaces *theHndl with a new handle holding a copy of its bytes.
OSErr HandToHand(Handle* theHndl);

// The result of the calling thread's last memory call.
OSErr MemError();

// Copies between possibly overlapping blocks.
void BlockMoveDataUncached(const void* srcPtr, void* destPtr, Size byteCount);
void BlockMoveUncached(const void* srcPtr, void* destPtr, Size byteCount);

namespace quicktime {

// Disposes of a handle, whatever its element type, when its owner goes.
struct HandleDisposer {
    template <typename T>
    void operator()(T** h) const { DisposeHandle(reinterpret_cast<Handle>(h)); }
};
template <typename T = char>
using OwnedHandle = std::unique_ptr<T*, HandleDisposer>;

// While one exists, the first `successes` allocations of this layer succeed
// and every later one fails as if memory were full. For tests.
class ScopedAllocationFailure {
public:
    explicit ScopedAllocationFailure(int successes = 0);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

private:
    int previous_;
};

// Counts one allocation; false when a ScopedAllocationFailure says it fails.
// Every allocating call of this layer asks it first.
bool TakeAllocation();

}  // namespace quicktime
