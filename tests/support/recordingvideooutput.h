// A video output ('vout'/'rvo '/'test') for tests of the code that routes
// frames to one: its graphics world is a 'TarX' world over a small buffer,
// as the card's is (so only a decompressor that takes 'TarX' draws there),
// and it records the calls it gets by name ("begin", "get-gworld", ...).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "quicktime/componentcall.h"
#include "quicktime/pixelformat.h"
#include "quicktime/videooutput.h"

namespace testsupport {

constexpr OSType kCardPixelFormat = 'TarX';

class RecordingVideoOutput {
public:
    explicit RecordingVideoOutput(int16_t width = 16, int16_t height = 16) {
        ICMPixelFormatInfo info;
        info.size = sizeof info;
        info.bitsPerPixel[0] = 16;
        ICMSetPixelFormatInfo(kCardPixelFormat, &info);
        pixels_.resize(static_cast<size_t>(width) * height * 2);
        const Rect bounds{0, 0, height, width};
        QTNewGWorldFromPtr(&world_, kCardPixelFormat, &bounds, pixels_.data(), width * 2);
        ComponentDescription description;
        description.componentType = QTVideoOutputComponentType;
        description.componentSubType = 'rvo ';
        description.componentManufacturer = 'test';
        component_ = RegisterComponent(description, Entry, "Recording Video Output");
        SetComponentRefcon(component_, reinterpret_cast<intptr_t>(this));
        instance_ = OpenComponent(component_);
    }
    ~RecordingVideoOutput() {
        CloseComponent(instance_);
        SetComponentRefcon(component_, 0);
        DisposeGWorld(world_);
    }
    RecordingVideoOutput(const RecordingVideoOutput&) = delete;
    RecordingVideoOutput& operator=(const RecordingVideoOutput&) = delete;

    ComponentInstance instance() const { return instance_; }
    GWorldPtr world() const { return world_; }
    std::vector<std::string> Calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    void Record(const char* call) {
        std::lock_guard guard(lock_);
        calls_.emplace_back(call);
    }

    static ComponentResult Entry(ComponentParameters* params, void*) {
        const auto ci = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
        auto* self = reinterpret_cast<RecordingVideoOutput*>(GetComponentRefcon(ci));
        if (!self) return badComponentInstance;
        switch (params->what) {
        case kComponentOpenSelect:
        case kComponentCloseSelect:
            return noErr;
        case kQTVideoOutputBeginSelect:
            self->Record("begin");
            return noErr;
        case kQTVideoOutputEndSelect:
            self->Record("end");
            return noErr;
        case kQTVideoOutputGetGWorldSelect:
            self->Record("get-gworld");
            *ParamWord<GWorldPtr*>(params, 0) = self->world_;
            return noErr;
        case kQTVideoOutputSetEchoPortSelect:
            self->Record("set-echo-port");
            return noErr;
        default:
            return badComponentSelector;
        }
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<char> pixels_;
    GWorldPtr world_ = nullptr;
    Component component_ = nullptr;
    ComponentInstance instance_ = nullptr;
};

}  // namespace testsupport
