/*
 * Registers one sound output device component per audio device UID. Every instance of a component
 * shares one DeviceOutput, kept in a process-wide list for the life of the process. It holds the
 * UID string, the rates offered (44.1 and 48 kHz until set), and the rate last set. When an
 * instance opens, the component's refcon is stored as the instance's storage, so the dispatched
 * get-info and set-info routines receive that DeviceOutput. GetSoundOutputInfo and
 * SetSoundOutputInfo open a fresh instance of the given component for each call and close it
 * afterward.
 */
#include "quicktime/play/soundoutput.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/toolbox/memory.h"

ComponentResult SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr) {
    return CallComponent(ti, kSoundComponentGetInfoSelect, sourceID, selector, infoPtr);
}

ComponentResult SoundComponentSetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr) {
    return CallComponent(ti, kSoundComponentSetInfoSelect, sourceID, selector, infoPtr);
}

namespace {

// An open failure is returned without making the call. Otherwise the call is made with a null
// source, the instance is closed, and the call's result is answered.
OSErr WithInstance(Component outputDevice, OSType selector, void* infoPtr,
                   ComponentResult (*call)(ComponentInstance, SoundSource, OSType, void*)) {
    ComponentInstance ci = nullptr;
    if (const OSErr err = OpenAComponent(outputDevice, &ci)) return err;
    const auto result = static_cast<OSErr>(call(ci, nullptr, selector, infoPtr));
    CloseComponent(ci);
    return result;
}

}  // namespace

OSErr GetSoundOutputInfo(Component outputDevice, OSType selector, void* infoPtr) {
    return WithInstance(outputDevice, selector, infoPtr, SoundComponentGetInfo);
}

OSErr SetSoundOutputInfo(Component outputDevice, OSType selector, const void* infoPtr) {
    // The const is cast away only to fit the shared call. For siSampleRate the set routine reads
    // the rate from the pointer's own bits and does not dereference it.
    return WithInstance(outputDevice, selector, const_cast<void*>(infoPtr), SoundComponentSetInfo);
}

namespace {

struct ReleaseString {
    void operator()(CFStringRef s) const { CFRelease(s); }
};

// Unsigned 16.16 values, so 44100 Hz is 44100 << 16.
constexpr UnsignedFixed kDefaultRates[] = {44100u << 16, 48000u << 16};

// One audio device's output, kept for the life of the process: the
// component's refcon points at it, and every instance shares it.
struct DeviceOutput {
    std::unique_ptr<const __CFString, ReleaseString> uid;
    std::mutex lock;
    std::vector<UnsignedFixed> rates{std::begin(kDefaultRates), std::end(kDefaultRates)};
    UnsignedFixed rate = 0;
};

// Each output sits behind its own unique_ptr, so its address stays fixed when the vector grows.
// Component refcons point at these addresses.
std::vector<std::unique_ptr<DeviceOutput>>& Outputs() {
    static std::vector<std::unique_ptr<DeviceOutput>> outputs;
    return outputs;
}

std::mutex& OutputsLock() {
    static std::mutex lock;
    return lock;
}

ComponentResult SoundOpen(DeviceOutput*, ComponentInstance self) {
    // The refcon is copied into the instance storage, and dispatch hands that pointer to each
    // routine as its DeviceOutput.
    SetComponentInstanceStorage(self, reinterpret_cast<void*>(GetComponentRefcon(self)));
    return noErr;
}
ComponentResult SoundClose(DeviceOutput*, ComponentInstance) { return noErr; }
// Declared ahead because its definition reads kSoundRoutes, which lists it.
ComponentResult SoundCanDo(DeviceOutput*, int16_t selector);

OSErr AvailableRates(DeviceOutput* output, SoundInfoList* list) {
    std::lock_guard guard(output->lock);
    // The caller receives a new handle holding a copy of the rates, with the count as int16_t. An
    // empty list gives a zero-byte handle and no copy.
    const Size bytes = static_cast<Size>(output->rates.size() * sizeof(UnsignedFixed));
    const Handle h = NewHandle(bytes);
    if (!h) return MemError();
    if (bytes) std::memcpy(*h, output->rates.data(), static_cast<size_t>(bytes));
    list->count = static_cast<int16_t>(output->rates.size());
    list->infoHandle = h;
    return noErr;
}

ComponentResult SoundGetInfo(DeviceOutput* output, SoundSource, OSType selector, void* infoPtr) {
    if (!output || !infoPtr) return paramErr;
    switch (selector) {
    case siHardwareUID:
        *static_cast<CFStringRef*>(infoPtr) = output->uid.get();
        return noErr;
    case siSampleRateAvailable:
        return AvailableRates(output, static_cast<SoundInfoList*>(infoPtr));
    case siSampleRate: {
        std::lock_guard guard(output->lock);
        *static_cast<UnsignedFixed*>(infoPtr) = output->rate;
        return noErr;
    }
    default:
        return paramErr;
    }
}

ComponentResult SoundSetInfo(DeviceOutput* output, SoundSource, OSType selector, void* infoPtr) {
    // Only the sample rate can be set. The value is the pointer's bits themselves, and it is not
    // checked against the offered rates.
    if (!output || selector != siSampleRate) return paramErr;
    std::lock_guard guard(output->lock);
    output->rate = static_cast<UnsignedFixed>(reinterpret_cast<uintptr_t>(infoPtr));
    return noErr;
}

constexpr ComponentRoute kSoundRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<SoundOpen>},
    {kComponentCloseSelect, ComponentFunction<SoundClose>},
    {kComponentCanDoSelect, ComponentFunction<SoundCanDo>},
    {kSoundComponentGetInfoSelect, ComponentFunction<SoundGetInfo>},
    {kSoundComponentSetInfoSelect, ComponentFunction<SoundSetInfo>},
};

ComponentResult SoundCanDo(DeviceOutput*, int16_t selector) {
    // Answers 1 for each selector in the route table and 0 for any other.
    return FindComponentRoute(kSoundRoutes, selector) ? 1 : 0;
}

ComponentResult HALSoundOutputEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kSoundRoutes, params, storage);
}

}  // namespace

namespace quicktime {

Component RegisterHALSoundOutput(const char* deviceUID) {
    // A UID that cannot be made into a string returns null before anything is kept or registered.
    CFStringRef uid = CFStringCreateWithCString(kCFAllocatorDefault, deviceUID, kCFStringEncodingUTF8);
    if (!uid) return nullptr;
    auto output = std::make_unique<DeviceOutput>();
    output->uid.reset(uid);
    DeviceOutput* kept = output.get();
    {
        std::lock_guard guard(OutputsLock());
        Outputs().push_back(std::move(output));
    }
    ComponentDescription description;
    description.componentType = kSoundOutputDeviceType;
    description.componentSubType = kHALSoundOutputSubType;
    description.componentManufacturer = kAppleManufacturer;
    const Component c = RegisterComponent(description, HALSoundOutputEntry, "Audio Device Output");
    // The refcon is set after registration. Instances opened from here on get this output in
    // SoundOpen.
    SetComponentRefcon(c, reinterpret_cast<intptr_t>(kept));
    return c;
}

void SetHALSoundOutputRates(Component output, std::vector<UnsignedFixed> rates) {
    // A component with no refcon is ignored. Otherwise the offered list is replaced as a whole,
    // and the rate already set is left as it is.
    auto* device = reinterpret_cast<DeviceOutput*>(GetComponentRefcon(output));
    if (!device) return;
    std::lock_guard guard(device->lock);
    device->rates = std::move(rates);
}

}  // namespace quicktime
