// The card's clock ('clok'/'TarX'/'ZebV'). QuickTime's time bases run on it
// while a movie plays out through the card: the current time comes from the
// Muxer's transport, and while the Muxer runs scheduled playback so does the
// timing of rate changes. Everything else goes to the system's microsecond
// clock, which each instance opens as its delegate.
#pragma once

#include <cstdint>

#include "componentsupport/runtime/muxerinterface.h"
#include "quicktime/components/components.h"
#include "quicktime/time/timebase.h"

namespace QYX::VO::Brisa {

constexpr OSType kClockSubType = 'TarX';
constexpr OSType kClockManufacturer = 'ZebV';
constexpr int32_t kClockVersion = 0x00010100;

// Transport time counts 1000 units a frame.
constexpr int64_t kUnitsPerFrame = 1000;

// The storage of one open instance.
struct ClockGlobals {
    ComponentInstance muxerInstance = nullptr;
    QYX::Mux::Brisa::Muxer* muxer = nullptr;  // borrowed: the Muxer component's refcon
    ComponentInstance self = nullptr;
    ComponentInstance delegate = nullptr;     // the microsecond clock
};

ComponentResult ClockComponentComponentDispatch(ComponentParameters* params, ClockGlobals* globals);

// What a selector's table entry says: a routine, not implemented, or (an
// entry of 0, or no entry at all) the delegate's.
enum class ClockRoute { Delegate, NotImplemented, Routine };
ClockRoute ClockComponentFindRoutineUPP(int16_t selector, ComponentFunctionUPP* routine);

ComponentResult ClockComponentOpen(ClockGlobals* globals, ComponentInstance self);
ComponentResult ClockComponentClose(ClockGlobals* globals, ComponentInstance self);
ComponentResult ClockComponentCanDo(ClockGlobals* globals, int16_t selector);
ComponentResult ClockComponentVersion(ClockGlobals* globals);
ComponentResult ClockComponentGetTime(ClockGlobals* globals, TimeRecord* time);
ComponentResult ClockComponentGetTimesForRateChange(ClockGlobals* globals, Fixed fromRate, Fixed toRate,
                                                    TimeRecord* currentTime, TimeRecord* preferredTime,
                                                    TimeRecord* safeIncrementForPreferredTime);
ComponentResult ClockComponentGetRateChangeConstraints(ClockGlobals* globals, TimeRecord* minimumDelay,
                                                       TimeRecord* maximumDelay);

// While the Muxer runs free, a rate change waits until the sub-frame part of
// the preferred time has passed: that many microseconds, or 0 when the wait
// would be none, half a second or more, or the scale is not a time scale.
uint32_t FreeRunningWait(const TimeRecord& currentTime, const TimeRecord& preferredTime);

// 0 when the component manager refuses it.
Component RegisterClock();

}  // namespace QYX::VO::Brisa
