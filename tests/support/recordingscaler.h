// A stand-in for the host application's 4:2:2 decompressor that records
// every scale call and answers a chosen result without touching a pixel.
// It registers under the real one's description ('imdc'/'2vuy'/'KeyG'), so
// code that finds the scaler by description finds it; tests reset the
// component manager between them as usual.
//
//   RecordingScaler scaler(-9999);
//   EXPECT_EQ(StretchBlit(scaler.instance(), ...), -9999);
//   ASSERT_EQ(scaler.calls().size(), 1u);
//   EXPECT_EQ(scaler.calls()[0].srcWidth, 720u);
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "quicktime/components/componentcall.h"
#include "quicktime/components/components.h"
#include "quicktime/codecs/hostscaler.h"

namespace testsupport {

class RecordingScaler {
public:
    // One scale call as the scaler received it.
    struct Call {
        uint8_t flags = 0;
        uint8_t paramSize = 0;
        char* dstBase = nullptr;
        uint32_t dstFormat = 0;
        uint32_t dstHeight = 0;
        uint32_t dstWidth = 0;
        uint32_t dstRowBytes = 0;
        char* srcBase = nullptr;
        uint32_t srcFormat = 0;
        uint32_t srcHeight = 0;
        uint32_t srcWidth = 0;
        uint32_t srcRowBytes = 0;
    };

    explicit RecordingScaler(ComponentResult result = noErr) : result_(result) {
        ComponentDescription description;
        description.componentType = decompressorComponentType;
        description.componentSubType = kHostScalerSubType;
        description.componentManufacturer = kHostApplicationManufacturer;
        component_ = RegisterComponent(description, Entry, "Recording 4:2:2 Decompressor");
        SetComponentRefcon(component_, reinterpret_cast<intptr_t>(this));
        if (OpenAComponent(component_, &instance_) != noErr) throw std::runtime_error("cannot open the scaler");
    }
    ~RecordingScaler() {
        CloseComponent(instance_);
        // A stale registration must not reach this object once it is gone.
        SetComponentRefcon(component_, 0);
    }
    RecordingScaler(const RecordingScaler&) = delete;
    RecordingScaler& operator=(const RecordingScaler&) = delete;

    Component component() const { return component_; }
    ComponentInstance instance() const { return instance_; }
    void set_result(ComponentResult result) {
        std::lock_guard guard(lock_);
        result_ = result;
    }
    std::vector<Call> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    static ComponentResult Entry(ComponentParameters* params, void*) {
        if (params->what == kComponentOpenSelect || params->what == kComponentCloseSelect) return noErr;
        if (params->what != kHostScaleSelect) return badComponentSelector;
        // The instance sits in the word after the parameters.
        const auto ci = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
        auto* self = reinterpret_cast<RecordingScaler*>(GetComponentRefcon(ci));
        if (!self) return badComponentInstance;
        Call call;
        call.flags = params->flags;
        call.paramSize = params->paramSize;
        // Word 0 holds the last argument.
        call.srcRowBytes = ParamWord<uint32_t>(params, 0);
        call.srcWidth = ParamWord<uint32_t>(params, 1);
        call.srcHeight = ParamWord<uint32_t>(params, 2);
        call.srcFormat = ParamWord<uint32_t>(params, 3);
        call.srcBase = ParamWord<char*>(params, 4);
        call.dstRowBytes = ParamWord<uint32_t>(params, 5);
        call.dstWidth = ParamWord<uint32_t>(params, 6);
        call.dstHeight = ParamWord<uint32_t>(params, 7);
        call.dstFormat = ParamWord<uint32_t>(params, 8);
        call.dstBase = ParamWord<char*>(params, 9);
        std::lock_guard guard(self->lock_);
        self->calls_.push_back(call);
        return self->result_;
    }

    mutable std::mutex lock_;
    ComponentResult result_;
    std::vector<Call> calls_;
    Component component_ = nullptr;
    ComponentInstance instance_ = nullptr;
};

}  // namespace testsupport
