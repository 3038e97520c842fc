/*
 * Client calls for the clock selectors, and the microsecond clock component that answers them.
 * Each client call forwards its arguments to CallComponent with its selector. The component keeps
 * no per-instance state. It reads MicrosecondsNow for every request and writes the result as a
 * TimeRecord at scale 1000000 with no time base. RegisterMicrosecondClock registers the dispatch
 * table under 'clok'/'micr'/'appl'.
 */
#include "quicktime/time/clockcomponent.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"

ComponentResult ClockGetTime(ComponentInstance aClock, TimeRecord* out) {
    return CallComponent(aClock, kClockGetTimeSelect, out);
}

// The rates and the three records travel to the component in this order; the records are filled by
// the component.
ComponentResult ClockGetTimesForRateChange(ComponentInstance aClock, Fixed fromRate, Fixed toRate,
                                           TimeRecord* currentTime, TimeRecord* preferredTime,
                                           TimeRecord* safeIncrementForPreferredTime) {
    return CallComponent(aClock, kClockGetTimesForRateChangeSelect, fromRate, toRate, currentTime, preferredTime,
                         safeIncrementForPreferredTime);
}

ComponentResult ClockGetRateChangeConstraints(ComponentInstance aClock, TimeRecord* minimumDelay,
                                              TimeRecord* maximumDelay) {
    return CallComponent(aClock, kClockGetRateChangeConstraintsSelect, minimumDelay, maximumDelay);
}

namespace {

// The microsecond clock keeps no state; its instances need no storage.
struct NoStorage;

// A null record is skipped, so callers may pass only the records they want. The base is cleared
// because the value is absolute, not relative to a time base. For example, 1.5 s is written as
// value 1500000 at scale 1000000.
void SetMicroseconds(TimeRecord* tr, int64_t value) {
    if (!tr) return;
    tr->value = wide::from(value);
    tr->scale = kMicrosecondScale;
    tr->base = nullptr;
}

ComponentResult ClockOpen(NoStorage*, ComponentInstance) { return noErr; }
ComponentResult ClockClose(NoStorage*, ComponentInstance) { return noErr; }
ComponentResult ClockCanDo(NoStorage*, int16_t selector);

// Unlike the other two routes, a null record here is an error, since it is the call's only output.
ComponentResult GetTime(NoStorage*, TimeRecord* out) {
    if (!out) return paramErr;
    // The unsigned counter is stored as a signed 64-bit value in the record's wide.
    SetMicroseconds(out, static_cast<int64_t>(MicrosecondsNow()));
    return noErr;
}

// Both rates are ignored: whatever the change, it may take effect at the current time.
ComponentResult GetTimesForRateChange(NoStorage*, Fixed, Fixed, TimeRecord* currentTime,
                                      TimeRecord* preferredTime, TimeRecord* safeIncrement) {
    // One reading feeds both records, so current and preferred are exactly equal, and the safe
    // increment of 0 adds nothing to the preferred time.
    const auto now = static_cast<int64_t>(MicrosecondsNow());
    SetMicroseconds(currentTime, now);
    SetMicroseconds(preferredTime, now);
    SetMicroseconds(safeIncrement, 0);
    return noErr;
}

// Both delays are 0 at microsecond scale; null records are skipped rather than refused.
ComponentResult GetRateChangeConstraints(NoStorage*, TimeRecord* minimumDelay, TimeRecord* maximumDelay) {
    SetMicroseconds(minimumDelay, 0);
    SetMicroseconds(maximumDelay, 0);
    return noErr;
}

// The table DispatchComponentRoute routes by selector; the instance storage it passes is unused,
// as NoStorage is never defined.
constexpr ComponentRoute kClockRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<ClockOpen>},
    {kComponentCloseSelect, ComponentFunction<ClockClose>},
    {kComponentCanDoSelect, ComponentFunction<ClockCanDo>},
    {kClockGetTimeSelect, ComponentFunction<GetTime>},
    {kClockGetTimesForRateChangeSelect, ComponentFunction<GetTimesForRateChange>},
    {kClockGetRateChangeConstraintsSelect, ComponentFunction<GetRateChangeConstraints>},
};

// Answers 1 for each of the six selectors in kClockRoutes and 0 for any other.
ComponentResult ClockCanDo(NoStorage*, int16_t selector) { return FindComponentRoute(kClockRoutes, selector) ? 1 : 0; }

ComponentResult MicrosecondClockEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kClockRoutes, params, storage);
}

}  // namespace

namespace quicktime {

// Returns whatever RegisterComponent returns for this description and entry point.
Component RegisterMicrosecondClock() {
    ComponentDescription description;
    description.componentType = clockComponentType;
    description.componentSubType = systemMicrosecondClock;
    description.componentManufacturer = kAppleManufacturer;
    // Rate is linear (1) and call-backs are its own (2): the flags the card's
    // clock component looks for when it picks its delegate.
    description.componentFlags = 3;
    return RegisterComponent(description, MicrosecondClockEntry, "Microsecond Clock");
}

}  // namespace quicktime
