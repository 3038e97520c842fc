// A clock component whose time the test sets, so that a time base on it (a
// movie's, say) moves exactly as far as the test advances it. It answers
// only the get-time selector, so rate changes on it happen at once.
//
//   testsupport::SettableClock clock;
//   SetMovieMasterClock(movie, clock.instance(), nullptr);
//   clock.Advance(100);  // the movie moves 100 units of the clock's scale × its rate
#pragma once

#include <atomic>
#include <cstdint>

#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"

namespace testsupport {

class SettableClock {
public:
    explicit SettableClock(TimeScale scale = 600) : scale_(scale) {
        ComponentDescription description;
        description.componentType = clockComponentType;
        description.componentSubType = 'setc';
        description.componentManufacturer = 'test';
        component_ = RegisterComponent(description, Entry, "Settable Clock");
        SetComponentRefcon(component_, reinterpret_cast<intptr_t>(this));
        instance_ = OpenComponent(component_);
    }
    ~SettableClock() {
        CloseComponent(instance_);
        SetComponentRefcon(component_, 0);
    }
    SettableClock(const SettableClock&) = delete;
    SettableClock& operator=(const SettableClock&) = delete;

    ComponentInstance instance() const { return instance_; }
    void Set(int64_t value) { now_ = value; }
    void Advance(int64_t delta) { now_ += delta; }
    int64_t Now() const { return now_; }

private:
    static ComponentResult Entry(ComponentParameters* params, void*) {
        const auto ci = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
        auto* self = reinterpret_cast<SettableClock*>(GetComponentRefcon(ci));
        switch (params->what) {
        case kComponentOpenSelect:
        case kComponentCloseSelect:
            return noErr;
        case kComponentCanDoSelect: {
            const auto selector = static_cast<int16_t>(ParamWord<intptr_t>(params, 0));
            return selector == kClockGetTimeSelect ? 1 : 0;
        }
        case kClockGetTimeSelect: {
            if (!self) return badComponentInstance;
            auto* out = ParamWord<TimeRecord*>(params, 0);
            out->value = wide::from(self->now_);
            out->scale = self->scale_;
            out->base = nullptr;
            return noErr;
        }
        default:
            return badComponentSelector;
        }
    }

    std::atomic<int64_t> now_{0};
    TimeScale scale_;
    Component component_ = nullptr;
    ComponentInstance instance_ = nullptr;
};

}  // namespace testsupport
