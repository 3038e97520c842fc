// A recording image codec for tests of the code that drives codecs. It
// registers as a compressor or decompressor of a chosen description, writes
// the name of every call it gets into a shared log ("open", "pre-decompress",
// "band-compress", ...), keeps a copy of each request and answers as its
// behaviour says. A decompressor may keep its frames for the test to
// complete later (possibly from another thread) with Complete().
//
//   testsupport::FakeCodec codec('imdc', 'fake', 'test');
//   codec.behaviour.wanted = {'2vuy'};
//   ... DecompressSequenceBeginS(...) ...
//   EXPECT_EQ(codec.Calls(), (std::vector<std::string>{"open", "pre-decompress"}));
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quicktime/components/componentcall.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"

namespace testsupport {

class FakeCodec {
public:
    struct Behaviour {
        OSErr openResult = noErr;
        OSErr preResult = noErr;
        OSErr bandResult = noErr;
        // Decompression: the wanted destination types (nullopt: no list),
        // capability flags and the buffer asked for with special scaling.
        std::optional<std::vector<OSType>> wanted;
        int32_t capabilityFlags = 0;
        int16_t requestedWidth = 0;
        int16_t requestedHeight = 0;
        // Each decompressed frame's pixels are filled with this byte, unless
        // the codec draws nothing (as a frame that changes nothing).
        uint8_t fill = 0x5A;
        bool draw = true;
        // Keep asynchronous frames for Complete() instead of completing them.
        bool completeLater = false;
        // Compression: the maximum size, the size set in compressedDataSize
        // (0 leaves it) and in the description's dataSize, and the type the
        // codec writes into the description at pre-compress (0 leaves it).
        int32_t maxCompressionSize = 4096;
        int32_t compressedSize = 0;
        int32_t descriptionDataSize = 0;
        OSType rewriteType = 0;
    };

    FakeCodec(OSType type, OSType subType, OSType maker) {
        ComponentDescription description;
        description.componentType = type;
        description.componentSubType = subType;
        description.componentManufacturer = maker;
        component_ = RegisterComponent(description, Entry, "Fake Codec");
        SetComponentRefcon(component_, reinterpret_cast<intptr_t>(this));
    }
    // An instance still open later finds no codec behind it; the wanted list
    // goes with the codec.
    ~FakeCodec() {
        SetComponentRefcon(component_, 0);
        if (wantedHandle_) DisposeHandle(reinterpret_cast<Handle>(wantedHandle_));
    }
    FakeCodec(const FakeCodec&) = delete;
    FakeCodec& operator=(const FakeCodec&) = delete;

    Component component() const { return component_; }

    std::vector<std::string> Calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::vector<CodecDecompressParams> Decompressions() const {
        std::lock_guard guard(lock_);
        return decompressions_;
    }
    std::vector<CodecCompressParams> Compressions() const {
        std::lock_guard guard(lock_);
        return compressions_;
    }
    size_t PendingCount() const {
        std::lock_guard guard(lock_);
        return pending_.size();
    }
    // Completes the oldest kept frame as a codec does, through the manager.
    // The request itself may be gone by then (a copy of its record may have
    // completed the frame), so what completing needs was kept at hand-over.
    void Complete(OSErr err = noErr) {
        Kept kept;
        {
            std::lock_guard guard(lock_);
            kept = pending_.front();
            pending_.erase(pending_.begin());
        }
        ICMDecompressComplete(kept.sequence, err, codecCompletionSource | codecCompletionDest, &kept.completion);
    }

    Behaviour behaviour;

private:
    void Record(const char* call) {
        std::lock_guard guard(lock_);
        calls_.emplace_back(call);
    }

    ComponentResult PreDecompress(CodecDecompressParams* p) {
        Record("pre-decompress");
        if (behaviour.preResult != noErr) return behaviour.preResult;
        if (wantedHandle_) DisposeHandle(reinterpret_cast<Handle>(wantedHandle_));
        wantedHandle_ = nullptr;
        if (behaviour.wanted) {
            wantedHandle_ = reinterpret_cast<OSType**>(NewHandleClear(
                static_cast<Size>(sizeof(OSType) * (behaviour.wanted->size() + 1))));
            if (!behaviour.wanted->empty()) {
                std::memcpy(*wantedHandle_, behaviour.wanted->data(), sizeof(OSType) * behaviour.wanted->size());
            }
        }
        p->wantedDestinationPixelTypes = wantedHandle_;
        p->capabilities->flags = behaviour.capabilityFlags;
        p->requestedBufferWidth = behaviour.requestedWidth;
        p->requestedBufferHeight = behaviour.requestedHeight;
        return noErr;
    }

    ComponentResult BandDecompress(CodecDecompressParams* p) {
        Record("band-decompress");
        {
            std::lock_guard guard(lock_);
            decompressions_.push_back(*p);
        }
        const PixMap& pm = p->dstPixMap;
        for (int y = 0; behaviour.draw && y < pm.bounds.bottom - pm.bounds.top; ++y) {
            std::memset(pm.baseAddr + y * pm.rowBytes, behaviour.fill,
                        static_cast<size_t>((pm.bounds.right - pm.bounds.left) * pm.pixelSize / 8));
        }
        if (p->completionProcRecord.completionProc) {
            if (behaviour.completeLater) {
                std::lock_guard guard(lock_);
                pending_.push_back({p->sequence, p->completionProcRecord});
            } else {
                ICMDecompressComplete(p->sequence, behaviour.bandResult, codecCompletionSource | codecCompletionDest,
                                      &p->completionProcRecord);
            }
        }
        return behaviour.bandResult;
    }

    ComponentResult PreCompress(CodecCompressParams* p) {
        Record("pre-compress");
        if (behaviour.rewriteType) (*p->imageDescription)->cType = behaviour.rewriteType;
        return behaviour.preResult;
    }

    ComponentResult BandCompress(CodecCompressParams* p) {
        Record("band-compress");
        {
            std::lock_guard guard(lock_);
            compressions_.push_back(*p);
        }
        if (behaviour.compressedSize) p->compressedDataSize = behaviour.compressedSize;
        (*p->imageDescription)->dataSize = behaviour.descriptionDataSize;
        return behaviour.bandResult;
    }

    static ComponentResult Entry(ComponentParameters* params, void*) {
        const auto ci = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
        auto* self = reinterpret_cast<FakeCodec*>(GetComponentRefcon(ci));
        if (!self) return badComponentInstance;
        switch (params->what) {
        case kComponentOpenSelect:
            self->Record("open");
            return self->behaviour.openResult;
        case kComponentCloseSelect:
            self->Record("close");
            if (self->wantedHandle_) DisposeHandle(reinterpret_cast<Handle>(self->wantedHandle_));
            self->wantedHandle_ = nullptr;
            return noErr;
        case kImageCodecPreDecompressSelect:
            return self->PreDecompress(ParamWord<CodecDecompressParams*>(params, 0));
        case kImageCodecBandDecompressSelect:
            return self->BandDecompress(ParamWord<CodecDecompressParams*>(params, 0));
        case kImageCodecPreCompressSelect:
            return self->PreCompress(ParamWord<CodecCompressParams*>(params, 0));
        case kImageCodecBandCompressSelect:
            return self->BandCompress(ParamWord<CodecCompressParams*>(params, 0));
        case kImageCodecGetMaxCompressionSizeSelect:
            self->Record("max-size");
            *ParamWord<int32_t*>(params, 0) = self->behaviour.maxCompressionSize;
            return noErr;
        default:
            return badComponentSelector;
        }
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<CodecDecompressParams> decompressions_;
    std::vector<CodecCompressParams> compressions_;
    struct Kept {
        ImageSequence sequence = 0;
        ICMCompletionProcRecord completion;
    };
    std::vector<Kept> pending_;
    OSType** wantedHandle_ = nullptr;
    Component component_ = nullptr;
};

}  // namespace testsupport
