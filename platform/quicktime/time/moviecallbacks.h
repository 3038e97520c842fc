// Callbacks on time bases. A callback is made for a time base and a kind,
// armed with CallMeWhen and fired at most once per arming. Only the kind
// "at the extremes" is offered: it fires when a movie playing on the time
// base reaches its start (playing backward) or its end (playing forward)
// and stops there. Callbacks fire from MoviesTask (and so from MCIdle), on
// the thread that calls it, never from a clock's or a codec's thread.
#pragma once

#include <cstdint>

#include "quicktime/time/timebase.h"

struct CallBackRecord;
using QTCallBack = CallBackRecord*;

using QTCallBackUPP = void (*)(QTCallBack cb, intptr_t refCon);

// Routine descriptors are the routines themselves here.
inline QTCallBackUPP NewQTCallBackUPP(QTCallBackUPP routine) { return routine; }
inline void DisposeQTCallBackUPP(QTCallBackUPP) {}

constexpr int16_t callBackAtExtremes = 4;
constexpr int32_t triggerAtStart = 1;
constexpr int32_t triggerAtStop = 2;

// Null for a null time base, a kind other than callBackAtExtremes or no memory.
QTCallBack NewCallBack(TimeBase tb, int16_t cbType);
// Arms the callback for the triggers in param1 (triggerAtStart,
// triggerAtStop or both); arming again replaces the routine, reference and
// triggers. paramErr for an unknown callback, no routine or no trigger.
OSErr CallMeWhen(QTCallBack cb, QTCallBackUPP callBackProc, intptr_t refCon, int32_t param1, int32_t param2,
                 int32_t param3);
// Disarms it; it stays usable for another CallMeWhen.
void CancelCallBack(QTCallBack cb);
void DisposeCallBack(QTCallBack cb);
TimeBase GetCallBackTimeBase(QTCallBack cb);

namespace quicktime {

// Disarms the armed extremes callbacks of the time base whose triggers
// include `trigger`, then runs them in the order they were made. A routine
// may arm, cancel or dispose of any callback.
void FireExtremesCallBacks(TimeBase tb, int32_t trigger);

// Disposes of every callback of the time base (the time base is going away).
void DisposeCallBacksOf(TimeBase tb);

}  // namespace quicktime
