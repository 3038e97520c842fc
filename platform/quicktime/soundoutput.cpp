/*
 * Registers one 'sdev'/'halx' sound output component per audio device and answers which device it
 * drives. RegisterHALSoundOutput makes a CFString of the UID, keeps it in a process-lifetime list
 * and sets it as the new component's refcon. Open copies that refcon into the instance's storage,
 * so dispatch hands every route the UID as its storage pointer. GetInfo answers the hardware UID
 * selector with that pointer, unretained.
 */
#include "quicktime/soundoutput.h"

#include <memory>
#include <mutex>
#include <vector>

#include "quicktime/clockcomponent.h"
#include "quicktime/componentcall.h"
#include "quicktime/componentroutes.h"

ComponentResult SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr) {
    return CallComponent(ti, kSoundComponentGetInfoSelect, sourceID, selector, infoPtr);
}

namespace {

// Deleter for the kept list, so each UID string is released once, when the list itself is
// destroyed at process exit.
struct ReleaseString {
    void operator()(CFStringRef s) const { CFRelease(s); }
};

// The UIDs of the registered outputs, kept for the life of the process:
// a component's refcon points at its own.
std::vector<std::unique_ptr<const __CFString, ReleaseString>>& UIDs() {
    static std::vector<std::unique_ptr<const __CFString, ReleaseString>> uids;
    return uids;
}

// An instance's storage is its component's refcon: the device's UID.
using DeviceUID = const __CFString;

// The refcon is set right after RegisterComponent returns, so an instance opened later finds the
// UID there.
ComponentResult Open(DeviceUID*, ComponentInstance self) {
    SetComponentInstanceStorage(self, reinterpret_cast<void*>(GetComponentRefcon(self)));
    return noErr;
}
ComponentResult Close(DeviceUID*, ComponentInstance) { return noErr; }
// Declared ahead because it looks up kRoutes, which must itself name CanDo.
ComponentResult CanDo(DeviceUID*, int16_t selector);

// The sound source is ignored. Any selector other than siHardwareUID, or a null infoPtr, gives
// paramErr.
ComponentResult GetInfo(DeviceUID* uid, SoundSource, OSType selector, void* infoPtr) {
    if (selector != siHardwareUID || !infoPtr) return paramErr;
    *static_cast<CFStringRef*>(infoPtr) = uid;
    return noErr;
}

constexpr ComponentRoute kRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<Open>},
    {kComponentCloseSelect, ComponentFunction<Close>},
    {kComponentCanDoSelect, ComponentFunction<CanDo>},
    {kSoundComponentGetInfoSelect, ComponentFunction<GetInfo>},
};

// Answers 1 for each of the four selectors in kRoutes, including Open, Close and CanDo itself, and
// 0 otherwise.
ComponentResult CanDo(DeviceUID*, int16_t selector) { return FindComponentRoute(kRoutes, selector) ? 1 : 0; }

ComponentResult HALSoundOutputEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kRoutes, params, storage);
}

}  // namespace

namespace quicktime {

Component RegisterHALSoundOutput(const char* deviceUID) {
    // Guards only the shared list; registration itself runs outside it.
    static std::mutex lock;
    CFStringRef uid = CFStringCreateWithCString(kCFAllocatorDefault, deviceUID, kCFStringEncodingUTF8);
    // A UID that cannot be made into a string registers nothing and returns null.
    if (!uid) return nullptr;
    {
        std::lock_guard guard(lock);
        // Ownership moves into the list before the refcon points at the string, so the refcon
        // never outlives it.
        UIDs().emplace_back(uid);
    }
    ComponentDescription description;
    description.componentType = kSoundOutputDeviceType;
    description.componentSubType = kHALSoundOutputSubType;
    description.componentManufacturer = kAppleManufacturer;
    const Component c = RegisterComponent(description, HALSoundOutputEntry, "Audio Device Output");
    SetComponentRefcon(c, reinterpret_cast<intptr_t>(uid));
    return c;
}

}  // namespace quicktime
