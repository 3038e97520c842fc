// The video output's dispatcher: every open instance shares one object,
// found through the component's refcon; the selectors the object handles
// call it with the block's words, and every other selector goes to the base
// video output, whose result comes back unchanged. Operations fail by
// throwing; what they throw becomes the selector's result.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

#include "componentsupport/runtime/exceptions.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/play/videooutput.h"
#include "videoout/videooutclient.h"

namespace QYX::VO {

namespace detail {

// Opens and closes may come from any thread: one lock keeps the look-up of
// the shared object, its construction, the count and its destruction whole.
inline std::mutex& SharingLock() {
    // A function-local static, so the lock exists before the first open reaches it, whatever the
    // order of static initialization.
    static std::mutex lock;
    return lock;
}

// One row of the table: a selector the shared object handles, the fewest four-byte words its block
// must carry, and the function that unpacks those words into a call on the object.
template <class T>
struct Selector {
    int16_t selector;
    int words;  // the block must hold at least this many
    void (*call)(T& object, const ComponentParameters* params);
};

template <class T>
void GetDisplayModeList(T& o, const ComponentParameters* p) {
    o.GetDisplayModeList(ParamWord<QTAtomContainer*>(p, 0));
}

// One table per object type, searched linearly by Dispatch, so a selector listed twice reaches
// only its first row; the capture-free lambdas convert to the row's function pointer.
template <class T>
inline constexpr Selector<T> kSelectors[] = {
    {kQTVideoOutputGetDisplayModeListSelect, 1, GetDisplayModeList<T>},
    {kQTVideoOutputBeginSelect, 0, [](T& o, const ComponentParameters*) { o.Begin(); }},
    {kQTVideoOutputEndSelect, 0, [](T& o, const ComponentParameters*) { o.End(); }},
    {kQTVideoOutputSetDisplayModeSelect, 1,
     [](T& o, const ComponentParameters* p) { o.SetDisplayMode(ParamWord<int32_t>(p, 0), false); }},
    {kQTVideoOutputGetDisplayModeSelect, 1,
     [](T& o, const ComponentParameters* p) { o.GetDisplayMode(ParamWord<int32_t*>(p, 0)); }},
    {kQTVideoOutputGetGWorldParametersSelect, 3,
     [](T& o, const ComponentParameters* p) {
         // Words are read in reverse of argument order here: the first argument is word 2 and the
         // last is word 0.
         o.GetGWorldParameters(ParamWord<Ptr*>(p, 2), ParamWord<int32_t*>(p, 1), ParamWord<CTabHandle*>(p, 0));
     }},
    {kQTVideoOutputGetIndSoundOutputSelect, 2,
     [](T& o, const ComponentParameters* p) {
         o.GetIndSoundOutput(ParamWord<int32_t>(p, 1), ParamWord<Component*>(p, 0));
     }},
    {kQTVideoOutputGetClockSelect, 1,
     [](T& o, const ComponentParameters* p) { o.GetClock(ParamWord<ComponentInstance*>(p, 0)); }},
    {kQTVideoOutputSetEchoPortSelect, 1,
     [](T& o, const ComponentParameters* p) { o.SetEchoPort(ParamWord<CGrafPtr>(p, 0)); }},
    {kVideoOutGetEchoPortParamsSelect, 1,
     [](T& o, const ComponentParameters* p) { o.GetEchoPortParams(ParamWord<EchoPortParams*>(p, 0)); }},
    {kVideoOutSetTimeCodeSelect, 2,
     [](T& o, const ComponentParameters* p) {
         o.SetTimeCode(ParamWord<TimeCodeDef*>(p, 1), ParamWord<TimeCodeRecord*>(p, 0));
     }},
    {kVideoOutSetDownstreamKeyerModeSelect, 3,
     [](T& o, const ComponentParameters* p) {
         // Unlike most rows, the two keyer rows read their words in argument order, word 0 first.
         o.SetDownstreamKeyerMode(ParamWord<int>(p, 0), ParamWord<int32_t>(p, 1), ParamWord<int>(p, 2));
     }},
    {kVideoOutGetDownstreamKeyerModeSelect, 3,
     [](T& o, const ComponentParameters* p) {
         o.GetDownstreamKeyerMode(ParamWord<int*>(p, 0), ParamWord<int32_t*>(p, 1), ParamWord<int*>(p, 2));
     }},
    {kVideoOutGetCurrentFrameTimeSelect, 4,
     [](T& o, const ComponentParameters* p) {
         // Four words, reversed like the GWorld row: the first argument is word 3.
         o.GetCurrentFrameTime(ParamWord<uint32_t*>(p, 3), ParamWord<uint32_t*>(p, 2), ParamWord<uint32_t*>(p, 1),
                               ParamWord<uint32_t*>(p, 0));
     }},
};

// Runs under the lock for each opened instance: the first open builds the object, later opens
// reuse the one the refcon names, and each adds one to the count that Close takes back.
template <class T>
ComponentResult Open(ComponentInstance self) {
    // Cleared before anything can throw, so an instance whose construction failed keeps null
    // storage; Dispatch then answers -1 to its selectors and Close ignores it.
    SetComponentInstanceStorage(self, nullptr);
    std::lock_guard guard(SharingLock());
    T* object = reinterpret_cast<T*>(GetComponentRefcon(self));
    if (!object) object = new T(self);  // stores itself as the refcon
    // Counted only once the object exists, so a throw from new T leaves the count as it was.
    ++object->instanceCount;
    SetComponentInstanceStorage(self, object);
    return noErr;
}

template <class T>
ComponentResult Close(T* storage) {
    // Null storage comes from an open that failed, which added nothing to the count.
    if (!storage) return noErr;
    std::lock_guard guard(SharingLock());
    // The last close deletes the shared object while the lock is held, so no Open runs between the
    // decrement and the delete.
    if (--storage->instanceCount == 0) delete storage;
    return noErr;
}

}  // namespace detail

template <class T>
ComponentResult Dispatch(ComponentParameters* params, T* storage) {
    try {
        // Open and Close are handled before the storage check, because Open arrives before any
        // storage is set and Close must accept a failed open's null.
        switch (params->what) {
        case kComponentOpenSelect:
            return detail::Open<T>(ParamWord<ComponentInstance>(params, 0));
        case kComponentCloseSelect:
            return detail::Close(storage);
        default:
            break;
        }
        // Any other selector on an instance with no object gets -1, including ones the base output
        // could answer.
        if (!storage) return -1;
        switch (params->what) {
        case kComponentCanDoSelect:
            // The selector asked about is read as a 32-bit word and cut to 16 bits; the answer is
            // 1 or 0.
            return storage->CanDo(static_cast<int16_t>(ParamWord<int32_t>(params, 0))) ? 1 : 0;
        case kComponentVersionSelect:
            return storage->Version();
        default:
            break;
        }
        const auto& table = detail::kSelectors<T>;
        const auto it = std::find_if(std::begin(table), std::end(table),
                                     [&](const detail::Selector<T>& s) { return s.selector == params->what; });
        // Unlisted selectors are forwarded before any size check, so the base output sees their
        // blocks as given.
        if (it == std::end(table)) return DelegateComponentCall(params, storage->baseInstance);
        // Example: an 8-byte block holds 2 words, so the three-word GetGWorldParameters row
        // returns paramErr without calling the object; leftover bytes under 4 are dropped by the
        // division.
        if (params->paramSize / 4 < it->words) return paramErr;
        it->call(*storage, params);
        return noErr;
    } catch (...) {
        // Whatever Open, Close, CanDo, Version or a table row throws becomes the selector's result
        // and does not leave the component.
        return QYX::LWE::ResultForCurrentException();
    }
}

}  // namespace QYX::VO
