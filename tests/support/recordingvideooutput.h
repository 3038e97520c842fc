// A video output ('vout'/'rvo '/'test') for tests of the code that routes
// frames to one or drives one: its graphics world is a 'TarX' world over a
// small buffer, as the card's is (so only a decompressor that takes 'TarX'
// draws there), and it records the calls it gets by name ("begin",
// "get-gworld", ...). A test may give it a display-mode list to hand out,
// a sound output and a clock to answer, results for Begin and GetGWorld,
// and the selectors it claims (all it handles, by default); it keeps what
// it was told (client name, display mode, echo ports, start timecodes) and
// answers the private current-frame-time selector with a set time. An echo
// port also goes to the platform's base output, as a card's output hands it
// on, when the base is registered.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quicktime/toolbox/atoms.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/time/timecode.h"
#include "quicktime/play/videooutput.h"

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
        if (base_) CloseComponent(base_);
        CloseComponent(instance_);
        SetComponentRefcon(component_, 0);
        DisposeGWorld(world_);
        QTDisposeAtomContainer(modeList_);
    }
    RecordingVideoOutput(const RecordingVideoOutput&) = delete;
    RecordingVideoOutput& operator=(const RecordingVideoOutput&) = delete;

    ComponentInstance instance() const { return instance_; }
    GWorldPtr world() const { return world_; }
    std::vector<std::string> Calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

    // The private selectors a card's output adds.
    static constexpr int16_t kSetTimeCodeSelect = 0x101;
    static constexpr int16_t kGetCurrentFrameTimeSelect = 0x219;
    using TimeCode = std::optional<std::pair<TimeCodeDef, TimeCodeRecord>>;

    // Taken over; each GetDisplayModeList hands out a copy (null: none).
    void SetDisplayModeList(QTAtomContainer list) {
        QTDisposeAtomContainer(modeList_);
        modeList_ = list;
    }
    void Unimplement(int16_t selector) { implemented_.erase(selector); }
    ComponentResult beginResult = noErr;
    ComponentResult gworldResult = noErr;
    Component soundOutput = nullptr;      // answered for index 1
    ComponentInstance clock = nullptr;    // answered by GetClock
    uint32_t frameTime = 0;               // answered by the current-frame-time selector
    ComponentResult frameTimeResult = noErr;

    // What it was told; the client name as the Pascal string's text.
    std::string ClientName() const { std::lock_guard guard(lock_); return clientName_; }
    int32_t DisplayMode() const { std::lock_guard guard(lock_); return displayMode_; }
    std::vector<CGrafPtr> EchoPorts() const { std::lock_guard guard(lock_); return echoPorts_; }
    // Each start timecode set, nothing for a clear.
    std::vector<TimeCode> TimeCodes() const { std::lock_guard guard(lock_); return timeCodes_; }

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
            return self->beginResult;
        case kQTVideoOutputEndSelect:
            self->Record("end");
            return noErr;
        case kQTVideoOutputGetGWorldSelect:
            self->Record("get-gworld");
            if (self->gworldResult != noErr) return self->gworldResult;
            *ParamWord<GWorldPtr*>(params, 0) = self->world_;
            return noErr;
        case kQTVideoOutputSetEchoPortSelect: {
            self->Record("set-echo-port");
            return self->SetEchoPort(ParamWord<CGrafPtr>(params, 0));
        }
        case kComponentCanDoSelect:
            return self->implemented_.count(ParamWord<int16_t>(params, 0)) ? 1 : 0;
        case kQTVideoOutputGetDisplayModeListSelect: {
            self->Record("get-display-mode-list");
            auto* out = ParamWord<QTAtomContainer*>(params, 0);
            *out = nullptr;
            return self->modeList_ ? QTCopyAtom(self->modeList_, kParentAtomIsContainer, out) : noErr;
        }
        case kQTVideoOutputSetClientNameSelect: {
            self->Record("set-client-name");
            const auto* name = ParamWord<ConstStringPtr>(params, 0);
            std::lock_guard guard(self->lock_);
            self->clientName_.assign(reinterpret_cast<const char*>(name + 1), name[0]);
            return noErr;
        }
        case kQTVideoOutputSetDisplayModeSelect: {
            self->Record("set-display-mode");
            std::lock_guard guard(self->lock_);
            self->displayMode_ = ParamWord<int32_t>(params, 0);
            return noErr;
        }
        case kQTVideoOutputGetIndSoundOutputSelect:
            self->Record("get-ind-sound-output");
            *ParamWord<Component*>(params, 0) = ParamWord<int32_t>(params, 1) == 1 ? self->soundOutput : nullptr;
            return noErr;
        case kQTVideoOutputGetClockSelect:
            self->Record("get-clock");
            *ParamWord<ComponentInstance*>(params, 0) = self->clock;
            return noErr;
        case kSetTimeCodeSelect: {
            self->Record("set-time-code");
            const auto* record = ParamWord<const TimeCodeRecord*>(params, 0);
            const auto* definition = ParamWord<const TimeCodeDef*>(params, 1);
            std::lock_guard guard(self->lock_);
            self->timeCodes_.push_back(definition && record ? TimeCode({*definition, *record}) : std::nullopt);
            return noErr;
        }
        case kGetCurrentFrameTimeSelect:
            self->Record("get-current-frame-time");
            *ParamWord<uint32_t*>(params, 3) = self->frameTime;
            return self->frameTimeResult;
        default:
            return badComponentSelector;
        }
    }

    ComponentResult SetEchoPort(CGrafPtr port) {
        {
            std::lock_guard guard(lock_);
            echoPorts_.push_back(port);
        }
        if (!base_ && OpenADefaultComponent(QTVideoOutputComponentType, QTVideoOutputComponentBaseSubType, &base_) == noErr)
            ComponentSetTarget(base_, instance_);
        return base_ ? QTVideoOutputBaseSetEchoPort(base_, port) : noErr;
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    QTAtomContainer modeList_ = nullptr;
    std::set<int16_t> implemented_ = {kQTVideoOutputGetIndSoundOutputSelect, kQTVideoOutputGetClockSelect,
                                      kQTVideoOutputSetEchoPortSelect, kSetTimeCodeSelect,
                                      kGetCurrentFrameTimeSelect};
    std::string clientName_;
    int32_t displayMode_ = 0;
    std::vector<CGrafPtr> echoPorts_;
    std::vector<TimeCode> timeCodes_;
    std::vector<char> pixels_;
    GWorldPtr world_ = nullptr;
    Component component_ = nullptr;
    ComponentInstance instance_ = nullptr;
    ComponentInstance base_ = nullptr;
};

}  // namespace testsupport
