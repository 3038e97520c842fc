// The codec's memory pool and the memory calls QuickTime could make of it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

// Requested sizes are rounded up to whole pages: 5000 becomes 8192, and 0 stays 0.
constexpr uint32_t kPage = 4096;
// While timed play runs the pool may lend all its blocks; otherwise half.
constexpr int kPlayingMaximum = CodecMemoryManager::kBlockCount;
constexpr int kIdleMaximum = CodecMemoryManager::kBlockCount / 2;

}  // namespace

// Allocates kExtraBytes beyond the size. The pointer handed out starts kLeadBytes into the block,
// and the block is marked in use at once.
bool CodecMemoryManager::AllocMemBlock(MemBlock& block, size_t size) {
    auto* base = static_cast<char*>(std::malloc(size + kExtraBytes));
    if (!base) {
        std::puts("Eek! Out of Host Memory?!");
        return false;
    }
    block.base = base;
    block.usable = base + kLeadBytes;
    block.allocatedSize = size + kExtraBytes;
    block.usableSize = size;
    block.inUse = true;
    return true;
}

void CodecMemoryManager::DisposeMemBlock(MemBlock& block) {
    std::free(block.base);
    ClearMemBlock(block);
}

// Refuses once the in-use count reaches maximum. It then tries, in order: the first idle block
// already big enough (possibly much larger), then an empty slot, then freeing the first idle block
// and allocating it at the new size.
char* CodecMemoryManager::NewMemory(uint32_t size, int maximum) {
    if (InUseCount() >= maximum) return nullptr;
    for (MemBlock& block : blocks_) {
        if (block.base && !block.inUse && block.usableSize >= size) {
            block.inUse = true;
            return block.usable;
        }
    }
    MemBlock* chosen = nullptr;
    for (MemBlock& block : blocks_) {
        if (!block.base) {
            chosen = &block;
            break;
        }
    }
    if (!chosen) {
        for (MemBlock& block : blocks_) {
            if (!block.inUse) {
                DisposeMemBlock(block);
                chosen = &block;
                break;
            }
        }
    }
    if (chosen && AllocMemBlock(*chosen, size)) return chosen->usable;
    std::puts("CodecMemoryManager::NewMemory() - error! couldn't find open block!?");
    return nullptr;
}

// The pointer must be the usable address NewMemory returned. With keep set, the block is only
// released for reuse; otherwise it is freed.
void CodecMemoryManager::DisposeMemory(char* pointer, bool keep) {
    if (!pointer) return;
    for (MemBlock& block : blocks_) {
        if (block.base && block.usable == pointer) {
            if (keep) {
                ReleaseMemBlock(block);
            } else {
                DisposeMemBlock(block);
            }
            return;
        }
    }
    std::printf("CodecMemoryManager::DisposeMemory - couldn't dispose address %p\n", static_cast<void*>(pointer));
}

void CodecMemoryManager::DisposeAll() {
    for (MemBlock& block : blocks_) DisposeMemBlock(block);
}

int CodecMemoryManager::InUseCount() const {
    int count = 0;
    for (const MemBlock& block : blocks_) count += block.base && block.inUse ? 1 : 0;
    return count;
}

ComponentResult myCodecNewMemory(CodecGlobals* glob, Ptr* data, int32_t dataSize) {
    if (!glob || !data) return paramErr;
    // A negative size counts as 0.
    const uint32_t size = (static_cast<uint32_t>(std::max(dataSize, 0)) + kPage - 1) / kPage * kPage;
    *data = glob->memoryPool.NewMemory(size, glob->started ? kPlayingMaximum : kIdleMaximum);
    if (*data) return noErr;
    // When the pool is full before timed play starts, the Muxer is asked to prepare a session.
    // QuickTime is told to wait in either case.
    if (!glob->started) {
        if (QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob)) {
            if (QYX::Mux::Brisa::Muxer* muxer = videoOut->Muxer()) muxer->PrepareSession(1);
        }
    }
    return codecNoMemoryPleaseWaitErr;
}

ComponentResult myCodecDisposeMemory(CodecGlobals* glob, Ptr data) {
    if (!glob) return paramErr;
    glob->memoryPool.DisposeMemory(data, glob->started != 0);
    return noErr;
}

ComponentResult myCodecSourceChanged(CodecGlobals* glob) { return glob ? noErr : paramErr; }

}  // namespace pbcodec
