// TarnPlaybackCodec: the image decompressor that puts a movie's frames on
// the card. It decodes nothing: each frame QuickTime asks it to decompress
// becomes a decompress record handed to the video output object, which it
// finds in the video output component's refcon (the application keeps that
// component open while it plays). Frames of other codecs are first
// decompressed by QuickTime into one of ten conversion buffers. The video
// output calls FrameCompleteCallback when it is done with a frame, which
// draws the echo port and reports completion to QuickTime.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "classes/rp188.h"
#include "componentsupport/runtime/decompressrecord.h"
#include "componentsupport/runtime/logproducer.h"
#include "componentsupport/runtime/synchronizable.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/codecs/codecrecords.h"
#include "quicktime/components/components.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/time/timecode.h"
#include "videoout/videooutput.h"

namespace pbcodec {

constexpr OSType kPlaybackCodecManufacturer = 'ZebV';
constexpr int32_t kPlaybackCodecVersion = 0x00010100;
// The answer to a selector the codec does not route, and always to the
// latency request.
constexpr ComponentResult kCodecUnroutedSelector = -32766;
// Answered inside the hand-over for a catch-up frame decoded but not shown.
constexpr int32_t kDecodedNotShown = 9999;
constexpr int kForeignBufferCount = 10;

// The host's size property.
constexpr OSType kSizePropertyClass = 'KEYG';
constexpr OSType kSizePropertyID = 'IMDH';

// A pool of 30 blocks handed to QuickTime as codec memory. Each block keeps
// 4080 bytes in front of the pointer it hands out and 16 behind.
class CodecMemoryManager {
public:
    static constexpr int kBlockCount = 30;
    static constexpr size_t kLeadBytes = 4080;
    static constexpr size_t kExtraBytes = 4096;

    CodecMemoryManager() = default;
    ~CodecMemoryManager() { DisposeAll(); }
    CodecMemoryManager(const CodecMemoryManager&) = delete;
    CodecMemoryManager& operator=(const CodecMemoryManager&) = delete;

    // A block of at least size bytes, or 0 when maximum blocks are in use
    // already or no memory is left.
    char* NewMemory(uint32_t size, int maximum);
    // Marks the block as free (keep) or frees it.
    void DisposeMemory(char* pointer, bool keep);
    void DisposeAll();
    int InUseCount() const;

private:
    struct MemBlock {
        char* base = nullptr;
        char* usable = nullptr;
        size_t allocatedSize = 0;
        size_t usableSize = 0;
        bool inUse = false;
    };
    static bool AllocMemBlock(MemBlock& block, size_t size);
    static void DisposeMemBlock(MemBlock& block);
    static void ReleaseMemBlock(MemBlock& block) { block.inUse = false; }
    static void ClearMemBlock(MemBlock& block) { block = MemBlock{}; }

    std::array<MemBlock, kBlockCount> blocks_{};
};

// One conversion buffer with the world and sequence that decompress into it.
// The in-use flag is set on the client's thread and cleared on the Muxer's,
// which finds the buffer by its address while the client's thread may
// replace a free one.
struct ForeignSrcBuffStatus {
    std::atomic<Ptr> buffer{nullptr};
    uint32_t size = 0;
    GWorldPtr gworld = nullptr;
    ImageSequence sequence = 0;
    std::atomic<int32_t> inUse{0};
    int32_t index = 0;
};

// One instance's storage, created at open and freed at close.
struct CodecGlobals {
    CodecGlobals();
    ~CodecGlobals();
    CodecGlobals(const CodecGlobals&) = delete;
    CodecGlobals& operator=(const CodecGlobals&) = delete;

    ComponentInstance self = nullptr;
    OSType subtype = 0;
    OSType hostSignature = 0;
    ImageDescription savedDescription{};
    TimeBase timeBase = nullptr;
    Handle wantedTypes = nullptr;
    ImageSequence echoSequence = 0;
    uint8_t codecInfoCached = 0;
    CodecInfo codecInfo{};
    Component videoOutComponent = nullptr;
    QYX::VO::Brisa::VideoOutput* videoOut = nullptr;
    CLogProducer* logProducer = nullptr;
    ComponentInstance scaler = nullptr;
    CodecMemoryManager memoryPool;
    int32_t started = 0;
    OSType destinationFormat = 0;
    Fixed sourceGamma = 0;
    Fixed requestedGamma = 0;
    CFormatConverter formatConverter;
    int32_t sizeOverride = 0;
    int16_t overrideWidth = 0;
    int16_t overrideHeight = 0;
    int32_t overrideRowBytes = 0;
    std::array<ForeignSrcBuffStatus, kForeignBufferCount> foreignBuffers;
    int32_t lastForeignBuffer = -1;
    QYX::PTA::Synchronizable pendingLock;
    int32_t pendingCompletions = 0;
    // Frames the video output holds, whose completion will reach this
    // storage: close waits for them.
    std::atomic<int32_t> handedOver{0};
    int64_t firstFrameTime = 0;
    int32_t timecodeSet = 0;
    int32_t timecodeAnchored = 0;
    TimecodeFormat timecodeFormat = kTimecodeFormat2997Drop;
    uint32_t timecodeStart = 0;
    // Completions may come on the client's thread (a refusal, a flush) while
    // the Muxer's thread completes another frame: one echo drawing at a time.
    std::mutex echoLock;
};

// The exported entry of every registration.
ComponentResult myCodecComponentDispatch(ComponentParameters* params, CodecGlobals* storage);

// Registers the codec once for each subtype it serves, with the 'cdci'
// resources 128 to 151; answers how many registrations the manager took.
int RegisterPlaybackCodec();

}  // namespace pbcodec
