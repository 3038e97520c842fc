// A decompressor ('imdc'/<codec type>/'test') standing in for a playback
// codec in tests of the code that hands it frames. It takes only the
// destination formats it is given ('TarX', the video output's, by default),
// records each frame (its bytes, with the first as a tag, where they were,
// whether it came with a frame time and which), flushes and time bases, and completes every frame
// exactly once: at once, when the test says, or later from a thread of its
// own. At completion it checks that the frame's bytes are still the ones it
// was handed, since a caller may not reuse them before. A test may have it
// refuse timed frames, completed before the hand-over returns, as a video
// output's codec drops a frame too late for the card, or one the output
// failed to take.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "quicktime/components/componentcall.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"

namespace testsupport {

class RecordingDecompressor {
public:
    enum class Completion { atOnce, byTest, byThread };

    struct Frame {
        uint8_t tag = 0;
        bool timed = false;
        ICMFrameTimeRecord time;
        bool completed = false;
        bool bytesIntact = true;  // the bytes were unchanged at completion
        bool flushed = false;
        bool refused = false;
        Ptr destination = nullptr;  // the destination's pixels
        Ptr source = nullptr;       // where the frame's bytes were handed over
        std::vector<char> bytes;    // as they were then
    };

    explicit RecordingDecompressor(OSType codecType, std::vector<OSType> destinations = {'TarX'},
                                   Completion completion = Completion::atOnce)
        : destinations_(std::move(destinations)), completion_(completion) {
        ComponentDescription description;
        description.componentType = decompressorComponentType;
        description.componentSubType = codecType;
        description.componentManufacturer = 'test';
        component_ = RegisterComponent(description, Entry, "Recording Decompressor");
        SetComponentRefcon(component_, reinterpret_cast<intptr_t>(this));
        if (completion_ == Completion::byThread) worker_ = std::thread([this] { Work(); });
    }
    ~RecordingDecompressor() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
        SetComponentRefcon(component_, 0);
    }
    RecordingDecompressor(const RecordingDecompressor&) = delete;
    RecordingDecompressor& operator=(const RecordingDecompressor&) = delete;

    std::vector<Frame> Frames() const {
        std::lock_guard guard(lock_);
        return frames_;
    }
    std::vector<uint8_t> Tags() const {
        std::vector<uint8_t> tags;
        for (const Frame& f : Frames()) tags.push_back(f.tag);
        return tags;
    }
    size_t Pending() const {
        std::lock_guard guard(lock_);
        return pending_.size();
    }
    size_t MostPending() const {
        std::lock_guard guard(lock_);
        return mostPending_;
    }
    int Flushes() const {
        std::lock_guard guard(lock_);
        return flushes_;
    }
    int Opens() const {
        std::lock_guard guard(lock_);
        return opens_;
    }
    void* TimeBaseSet() const {
        std::lock_guard guard(lock_);
        return timeBase_;
    }
    // Answers, on the handing-over thread, whether a timed frame is refused;
    // set before frames come.
    std::function<bool(const CodecDecompressParams&)> refuse;
    // What a refused frame is completed with and its hand-over answered:
    // noErr for a frame too late, an error for an output that failed.
    OSErr refusal = noErr;
    // While not noErr, frames handed over now are answered with it, as by
    // an output that failed.
    std::atomic<OSErr> failNow{noErr};

    // Completes the oldest frames still held (byTest).
    void Complete(size_t count = 1) {
        for (size_t i = 0; i < count; ++i) {
            std::optional<Held> held = TakeOldest();
            if (!held) return;
            Finish(*held, noErr);
            std::lock_guard guard(lock_);
            --finishing_;
        }
    }
    // Waits (up to a second) until the thread has completed every frame,
    // its completion delivered.
    bool Drained() const {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard guard(lock_);
                if (pending_.empty() && finishing_ == 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    struct Held {
        size_t frame;
        CodecDecompressParams* params;
        std::vector<char> bytes;
    };

    std::optional<Held> TakeOldest() {
        std::lock_guard guard(lock_);
        if (pending_.empty()) return std::nullopt;
        Held held = std::move(pending_.front());
        pending_.pop_front();
        ++finishing_;
        return held;
    }

    void Finish(const Held& held, OSErr err) {
        const CodecDecompressParams& p = *held.params;
        {
            std::lock_guard guard(lock_);
            Frame& frame = frames_[held.frame];
            frame.completed = true;
            frame.flushed = err != noErr;
            frame.bytesIntact = std::memcmp(p.data, held.bytes.data(), held.bytes.size()) == 0;
        }
        const int16_t flags = codecCompletionSource | codecCompletionDest | (err ? codecCompletionDropped : 0);
        ICMDecompressComplete(p.sequence, err, flags, const_cast<ICMCompletionProcRecord*>(&p.completionProcRecord));
    }

    ComponentResult PreDecompress(CodecDecompressParams* p) {
        if (!wanted_) {
            wanted_ = reinterpret_cast<OSType**>(NewHandleClear(static_cast<Size>((destinations_.size() + 1) * 4)));
            std::memcpy(*wanted_, destinations_.data(), destinations_.size() * 4);
        }
        p->wantedDestinationPixelTypes = wanted_;
        if (p->capabilities) p->capabilities->flags = codecCanAsync | codecCanAsyncWhen;
        return noErr;
    }

    ComponentResult BandDecompress(CodecDecompressParams* p) {
        Held held{0, p, std::vector<char>(p->data, p->data + p->bufferSize)};
        {
            std::lock_guard guard(lock_);
            Frame frame;
            frame.tag = p->bufferSize > 0 ? static_cast<uint8_t>(p->data[0]) : 0;
            frame.timed = p->frameTime != nullptr;
            frame.destination = p->dstPixMap.baseAddr;
            frame.source = p->data;
            frame.bytes = held.bytes;
            if (p->frameTime) frame.time = *p->frameTime;
            held.frame = frames_.size();
            frames_.push_back(frame);
        }
        const OSErr failed = p->frameTime ? noErr : failNow.load();
        if (p->completionProcRecord.completionProc &&
            (failed != noErr || (p->frameTime && refuse && refuse(*p)))) {
            {
                std::lock_guard guard(lock_);
                frames_[held.frame].refused = true;
            }
            const OSErr answer = failed != noErr ? failed : refusal;
            Finish(held, answer);
            return answer;
        }
        if (!p->completionProcRecord.completionProc || completion_ == Completion::atOnce) {
            // A frame without a completion record is done on return.
            std::lock_guard guard(lock_);
            frames_[held.frame].completed = true;
            if (!p->completionProcRecord.completionProc) return noErr;
        }
        if (completion_ == Completion::atOnce) {
            Finish(held, noErr);
            return noErr;
        }
        {
            std::lock_guard guard(lock_);
            pending_.push_back(std::move(held));
            mostPending_ = std::max(mostPending_, pending_.size());
        }
        wake_.notify_all();
        return noErr;
    }

    // Flushed frames complete as dropped, on the flushing thread or on the
    // completing thread, whichever holds them.
    ComponentResult Flush() {
        std::deque<Held> flushed;
        {
            std::lock_guard guard(lock_);
            ++flushes_;
            flushed.swap(pending_);
        }
        for (const Held& held : flushed) Finish(held, -1);
        return noErr;
    }

    void Work() {
        for (;;) {
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return stopping_ || !pending_.empty(); });
                if (stopping_) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Complete(1);
        }
    }

    static ComponentResult Entry(ComponentParameters* params, void*) {
        const auto ci = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
        auto* self = reinterpret_cast<RecordingDecompressor*>(GetComponentRefcon(ci));
        if (!self) return badComponentInstance;
        switch (params->what) {
        case kComponentOpenSelect: {
            std::lock_guard guard(self->lock_);
            ++self->opens_;
            return noErr;
        }
        case kComponentCloseSelect:
            DisposeHandle(reinterpret_cast<Handle>(self->wanted_));
            self->wanted_ = nullptr;
            return noErr;
        case kComponentCanDoSelect: {
            const auto selector = static_cast<int16_t>(ParamWord<intptr_t>(params, 0));
            return selector == kImageCodecBusySelect || selector == kImageCodecFlushSelect ||
                   selector == kImageCodecSetTimeBaseSelect;
        }
        case kImageCodecPreDecompressSelect:
            return self->PreDecompress(ParamWord<CodecDecompressParams*>(params, 0));
        case kImageCodecBandDecompressSelect:
            return self->BandDecompress(ParamWord<CodecDecompressParams*>(params, 0));
        case kImageCodecBusySelect:
            return self->Pending() > 0 ? 1 : 0;
        case kImageCodecFlushSelect:
            return self->Flush();
        case kImageCodecSetTimeBaseSelect: {
            std::lock_guard guard(self->lock_);
            self->timeBase_ = ParamWord<void*>(params, 0);
            return noErr;
        }
        default:
            return badComponentSelector;
        }
    }

    const std::vector<OSType> destinations_;
    const Completion completion_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Frame> frames_;
    std::deque<Held> pending_;
    size_t mostPending_ = 0;
    size_t finishing_ = 0;  // taken from pending_, completion not yet delivered
    int flushes_ = 0;
    int opens_ = 0;
    void* timeBase_ = nullptr;
    bool stopping_ = false;
    OSType** wanted_ = nullptr;
    Component component_ = nullptr;
    std::thread worker_;
};

}  // namespace testsupport
