/*
 * Implements a QuickTime clock component whose selectors are routed through two constant tables.
 * Each entry runs a local routine, answers badComponentSelector, or passes the call to a delegate
 * microsecond clock. Open stores a ClockGlobals in the instance, finds the Muxer through its
 * component's refcon and opens the delegate; Close releases both and frees the storage. While the
 * Muxer runs scheduled playback, time and rate-change timing come from its transport; otherwise
 * they come from the delegate. While the Muxer is free-running, a rate change also sleeps out the
 * sub-frame part of the preferred time before the delegate answers.
 */
#include "clock/clockcomponent.h"

#include <unistd.h>

#include <iterator>
#include <new>

#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/memory.h"

namespace QYX::VO::Brisa {

namespace {

constexpr OSErr kNoClockResources = -2004;  // what QuickTime answers for a clock that cannot run
// Just under half a second; FreeRunningWait answers 0 for anything longer.
constexpr uint32_t kLongestWait = 499999;   // microseconds

// One entry of the dispatch table.
struct ClockEntry {
    ClockRoute route;
    ComponentFunctionUPP routine;
};

// Entries without a routine: kDelegate forwards the call, and kNotImplemented refuses it.
constexpr ClockEntry kDelegate{ClockRoute::Delegate, nullptr};
constexpr ClockEntry kNotImplemented{ClockRoute::NotImplemented, nullptr};
// Wraps a typed routine in ComponentFunction so that every table entry holds the same function
// pointer type.
template <auto Routine>
constexpr ClockEntry Routine_() {
    return {ClockRoute::Routine, ComponentFunction<Routine>};
}

// Selectors -15 to -1, in that order.
constexpr ClockEntry cdhDispatchInfo0[] = {
    kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,  // -15 to -11
    kNotImplemented, kNotImplemented, kNotImplemented, kNotImplemented,                   // -10 to -7
    kDelegate, kDelegate,                                                                 // -6, -5
    Routine_<ClockComponentVersion>(), Routine_<ClockComponentCanDo>(),
    Routine_<ClockComponentClose>(), Routine_<ClockComponentOpen>(),
};

// Selectors 0 to 12.
constexpr ClockEntry cdhDispatchInfo1[] = {
    kDelegate,
    Routine_<ClockComponentGetTime>(),
    kDelegate, kDelegate, kDelegate, kDelegate, kDelegate, kDelegate, kDelegate, kDelegate, kDelegate,  // 2-10
    Routine_<ClockComponentGetTimesForRateChange>(),
    Routine_<ClockComponentGetRateChangeConstraints>(),
};

// The negative entries, then one (count, entries) pair per block of 256
// positive selectors.
struct ClockBlock {
    int16_t count;
    const ClockEntry* entries;
};
// The negative table's count lets FindEntry map selector -count to index 0.
constexpr ClockBlock kNegativeBlock{static_cast<int16_t>(std::size(cdhDispatchInfo0)), cdhDispatchInfo0};
constexpr ClockBlock cdhRangeDispatch[] = {
    {static_cast<int16_t>(std::size(cdhDispatchInfo1)), cdhDispatchInfo1},
    {0, nullptr},
};

// Worked: -1 gives index -1 + 15 = 14, ClockComponentOpen, while -16 gives -1 and no entry.
// Selector 11 falls in block 0 at index 11, GetTimesForRateChange. Selector 13 is past the count
// of 13, and 512 is past both blocks, so neither finds an entry.
const ClockEntry* FindEntry(int16_t selector) {
    if (selector < 0) {
        const int index = selector + kNegativeBlock.count;
        return index >= 0 ? &kNegativeBlock.entries[index] : nullptr;
    }
    const size_t block = static_cast<size_t>(selector) >> 8;
    if (block >= std::size(cdhRangeDispatch)) return nullptr;
    const int index = selector & 0xFF;
    return index < cdhRangeDispatch[block].count ? &cdhRangeDispatch[block].entries[index] : nullptr;
}

int64_t ValueOf(const TimeRecord* time) { return time->value.value(); }
void SetValue(TimeRecord* time, int64_t value) { time->value = wide::from(value); }

// Rounded to the frame boundary after `from`, in transport units.
int64_t FrameBoundary(int64_t from) { return from / kUnitsPerFrame * kUnitsPerFrame; }

// The flags serve as both flags and mask, so 0 accepts any component of the type and 3 requires
// both low flag bits set. Searching from null takes the first match.
ComponentInstance OpenFound(OSType type, OSType subType, OSType manufacturer, uint32_t flags) {
    ComponentDescription looking;
    looking.componentType = type;
    looking.componentSubType = subType;
    looking.componentManufacturer = manufacturer;
    looking.componentFlags = flags;
    looking.componentFlagsMask = flags;
    const Component found = FindNextComponent(nullptr, &looking);
    return found ? OpenComponent(found) : nullptr;
}

}  // namespace

ClockRoute ClockComponentFindRoutineUPP(int16_t selector, ComponentFunctionUPP* routine) {
    const ClockEntry* entry = FindEntry(selector);
    if (routine) *routine = entry ? entry->routine : nullptr;
    // A selector with no entry goes to the delegate, just as the table's kDelegate entries do.
    return entry ? entry->route : ClockRoute::Delegate;
}

ComponentResult ClockComponentComponentDispatch(ComponentParameters* params, ClockGlobals* globals) {
    ComponentFunctionUPP routine = nullptr;
    switch (ClockComponentFindRoutineUPP(params->what, &routine)) {
    case ClockRoute::Delegate:
        return DelegateComponentCall(params, globals ? globals->delegate : nullptr);
    case ClockRoute::NotImplemented:
        return badComponentSelector;
    case ClockRoute::Routine:
        break;
    }
    // Only the Routine case reaches here, with routine taken from its table entry.
    return CallComponentFunctionWithStorage(globals, params, routine);
}

ComponentResult ClockComponentOpen(ClockGlobals*, ComponentInstance self) {
    auto* globals = new (std::nothrow) ClockGlobals;
    if (!globals) return memFullErr;
    // Storage is set before the lookups so that ClockComponentClose, which frees whatever the
    // storage holds, can release an instance whose open failed part way.
    SetComponentInstanceStorage(self, globals);
    globals->self = self;

    globals->muxerInstance = OpenFound(QYX::Mux::Brisa::kMuxerComponentType, QYX::Mux::Brisa::kMuxerComponentSubType,
                                       QYX::Mux::Brisa::kMuxerComponentManufacturer, 0);
    if (globals->muxerInstance) {
        // The Muxer pointer is borrowed from the other component's refcon; Close closes that
        // instance but does not free the pointer.
        globals->muxer = reinterpret_cast<QYX::Mux::Brisa::Muxer*>(GetComponentRefcon(globals->muxerInstance));
    }
    // Without the Muxer the delegate is never opened.
    if (!globals->muxer) return kNoClockResources;

    globals->delegate = OpenFound(clockComponentType, systemMicrosecondClock, kAppleManufacturer, 3);
    if (!globals->delegate) return kNoClockResources;
    return noErr;
}

ComponentResult ClockComponentClose(ClockGlobals* globals, ComponentInstance self) {
    if (!globals) return noErr;
    if (ComponentInstance delegate = globals->delegate) {
        // Each field is cleared before its instance is closed, so the globals never hold a closed
        // instance.
        globals->delegate = nullptr;
        CloseComponent(delegate);
    }
    if (ComponentInstance muxer = globals->muxerInstance) {
        globals->muxerInstance = nullptr;
        globals->muxer = nullptr;
        CloseComponent(muxer);
    }
    delete globals;
    // Cleared after the delete so that the instance keeps no dangling storage.
    SetComponentInstanceStorage(self, nullptr);
    return noErr;
}

ComponentResult ClockComponentCanDo(ClockGlobals* globals, int16_t selector) {
    switch (ClockComponentFindRoutineUPP(selector, nullptr)) {
    case ClockRoute::Routine:
        return 1;
    case ClockRoute::NotImplemented:
        return 0;
    case ClockRoute::Delegate:
        break;
    }
    // A delegated selector counts as supported only when an open delegate says so.
    return globals && globals->delegate ? CallComponentCanDo(globals->delegate, selector) : 0;
}

ComponentResult ClockComponentVersion(ClockGlobals*) { return kClockVersion; }

ComponentResult ClockComponentGetTime(ClockGlobals* globals, TimeRecord* time) {
    if (!globals || !globals->muxer) return paramErr;
    globals->muxer->GetTransportTime(time, 1);
    return noErr;
}

uint32_t FreeRunningWait(const TimeRecord& currentTime, const TimeRecord& preferredTime) {
    // A zero scale would divide by zero, and negative scales are refused too. Worked: preferred
    // 13000 minus current 12650 leaves 350 units; at scale 30000 that is 350 × 1000000 / 30000 =
    // 11666 microseconds. A preferred time before the current one gives a negative remainder, and
    // so 0.
    if (currentTime.scale <= 0) return 0;
    const int64_t subFrame = (ValueOf(&preferredTime) - ValueOf(&currentTime)) % kUnitsPerFrame;
    const int64_t wait = subFrame * 1000000 / currentTime.scale;
    return wait >= 1 && wait <= kLongestWait ? static_cast<uint32_t>(wait) : 0;
}

ComponentResult ClockComponentGetTimesForRateChange(ClockGlobals* globals, Fixed fromRate, Fixed toRate,
                                                    TimeRecord* currentTime, TimeRecord* preferredTime,
                                                    TimeRecord* safeIncrement) {
    if (!globals || !globals->muxer) return paramErr;
    QYX::Mux::Brisa::Muxer* muxer = globals->muxer;
    ComponentInstance delegate = globals->delegate;
    // Outside scheduled playback the delegate answers alone, and the Muxer is not told of the
    // change.
    if (!muxer->IsScheduledPlayback(0)) {
        return delegate ? ClockGetTimesForRateChange(delegate, fromRate, toRate, currentTime, preferredTime,
                                                     safeIncrement)
                        : noErr;
    }

    if (currentTime) {
        // The transport fills the whole record, so the preferred and safe-increment copies keep
        // its scale and base and differ only in value.
        muxer->GetTransportTime(currentTime, 0);
        const int64_t v = ValueOf(currentTime);
        if (preferredTime) {
            *preferredTime = *currentTime;
            // Starting from rest, the card needs its rate-change base on top.
            const int64_t base = fromRate == 0 ? muxer->GetRateChangeBase() : 0;
            int64_t preferred;
            if (toRate > 0) {
                // Worked, with v = 12650 and a rise from a nonzero rate: FrameBoundary(12950) is
                // 12000, plus one frame gives 13000. For a stop (toRate 0) from reverse,
                // FrameBoundary(12750) is 12000, plus two frames gives 14000.
                preferred = FrameBoundary(v + 300) + base + kUnitsPerFrame;
            } else if (toRate < 0) {
                preferred = FrameBoundary(v + 300) - base + 3 * kUnitsPerFrame;
            } else {
                preferred = FrameBoundary(v + 100) + (fromRate < 0 ? 2 : 1) * kUnitsPerFrame;
            }
            SetValue(preferredTime, preferred);
        }
        if (safeIncrement) {
            *safeIncrement = *currentTime;
            // The safe increment is always one frame of transport units.
            SetValue(safeIncrement, kUnitsPerFrame);
        }
    }
    // The Muxer is told even when currentTime is null, in which case preferredTime is passed on as
    // the caller gave it.
    muxer->NotifyRateChange(fromRate, toRate, preferredTime);
    // Under scheduled playback that is not free-running, the Muxer's times stand and the delegate
    // is not asked.
    if (!muxer->IsFreeRunning(0)) return noErr;

    if (currentTime && preferredTime) {
        if (const uint32_t wait = FreeRunningWait(*currentTime, *preferredTime)) usleep(wait);
    }
    // When free-running, the delegate then gets the records computed above and may rewrite them.
    return delegate ? ClockGetTimesForRateChange(delegate, fromRate, toRate, currentTime, preferredTime,
                                                 safeIncrement)
                    : badComponentSelector;
}

ComponentResult ClockComponentGetRateChangeConstraints(ClockGlobals* globals, TimeRecord* minimumDelay,
                                                       TimeRecord* maximumDelay) {
    if (!globals || !globals->muxer) return paramErr;
    QYX::Mux::Brisa::Muxer* muxer = globals->muxer;
    // 300 to 1300 transport units is 0.3 to 1.3 frames at 1000 units a frame; the transport call
    // supplies the scale and base.
    if (muxer->IsScheduledPlayback(0) && !muxer->IsFreeRunning(0)) {
        if (minimumDelay) {
            muxer->GetTransportTime(minimumDelay, 0);
            SetValue(minimumDelay, 300);
        }
        if (maximumDelay) {
            muxer->GetTransportTime(maximumDelay, 0);
            SetValue(maximumDelay, 1300);
        }
        return noErr;
    }
    return globals->delegate ? ClockGetRateChangeConstraints(globals->delegate, minimumDelay, maximumDelay) : noErr;
}

namespace {

// The component manager's entry point; the instance storage is the ClockGlobals that Open stored.
ComponentResult Entry(ComponentParameters* params, void* storage) {
    return ClockComponentComponentDispatch(params, static_cast<ClockGlobals*>(storage));
}

}  // namespace

Component RegisterClock() {
    ComponentDescription description;
    description.componentType = clockComponentType;
    description.componentSubType = kClockSubType;
    description.componentManufacturer = kClockManufacturer;
    return RegisterComponent(description, Entry, "Tarn Clock");
}

}  // namespace QYX::VO::Brisa
