/*
 * Finds the sound output component that drives an audio device with a given name and manufacturer.
 * It lists the audio hardware's devices and picks the first whose readable name and manufacturer
 * equal the given strings. It reads that device's UID, then walks the components of the requested
 * type and HAL subtype, opening each one in turn to compare its hardware UID with the device's.
 * When no component matches, every installed component is printed before noHardwareErr is
 * returned. The UID read from the device is released on both return paths that follow the read.
 */
#include "videoout/soundlookup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quicktime/toolbox/audiodevices.h"
#include "quicktime/toolbox/cfstring.h"

namespace QYX::QTA {

namespace {

// Text properties are read into a stack buffer of this size, so a longer name is compared only up
// to its first 255 characters.
constexpr uint32_t kTextBufferSize = 256;

// A text property differs from `expected` only when it can be read; an
// unreadable one does not disqualify the device. The read is capped at the
// buffer, whatever size the device states.
bool PropertyDiffers(AudioDeviceID device, AudioDevicePropertyID property, const char* expected) {
    uint32_t size = 0;
    Boolean writable = false;
    // This call only tests that the property can be queried; the size it reports is not used for
    // the read.
    if (AudioDeviceGetPropertyInfo(device, 0, false, property, &size, &writable) != noErr) return false;
    char text[kTextBufferSize] = {};
    uint32_t readSize = kTextBufferSize;
    if (AudioDeviceGetProperty(device, 0, false, property, &readSize, text) != noErr) return false;
    // readSize holds the bytes the device wrote; the terminator goes there or in the last slot, so
    // a full 256-byte read still ends with a zero at index 255.
    text[std::min(readSize, kTextBufferSize - 1)] = 0;
    return std::strcmp(text, expected) != 0;
}

// One byte of a four-character code: shift 24 gives its first character and shift 0 its last.
char Printable(OSType code, int shift) { return static_cast<char>((code >> shift) & 0xFF); }

// Every installed component, for whoever wonders why no output matched.
void DumpComponents() {
    const ComponentDescription everything;
    // A null component starts the search, and each component found is where the next search
    // resumes.
    for (Component c = FindNextComponent(nullptr, &everything); c; c = FindNextComponent(c, &everything)) {
        ComponentDescription d;
        if (GetComponentInfo(c, &d, nullptr, nullptr, nullptr) != noErr) continue;
        std::printf("component %x %1c%1c%1c%1c %1c%1c%1c%1c %1c%1c%1c%1c\n",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(c)), Printable(d.componentType, 24),
                    Printable(d.componentType, 16), Printable(d.componentType, 8), Printable(d.componentType, 0),
                    Printable(d.componentSubType, 24), Printable(d.componentSubType, 16),
                    Printable(d.componentSubType, 8), Printable(d.componentSubType, 0),
                    Printable(d.componentManufacturer, 24), Printable(d.componentManufacturer, 16),
                    Printable(d.componentManufacturer, 8), Printable(d.componentManufacturer, 0));
    }
    std::fflush(stdout);
}

// Whether the output component drives the device of that UID.
bool DrivesDevice(Component c, CFStringRef deviceUID) {
    ComponentInstance instance = OpenComponent(c);
    // A component that cannot be opened counts as not driving the device.
    if (!instance) return false;
    CFStringRef uid = nullptr;
    // The UID is compared only when the info call succeeds and returns a non-null string.
    const bool drives = SoundComponentGetInfo(instance, nullptr, siHardwareUID, &uid) == noErr && uid &&
                        CFStringCompare(uid, deviceUID, 0) == kCFCompareEqualTo;
    // The instance is closed whether it matched or not, so no instance outlives this call.
    CloseComponent(instance);
    return drives;
}

}  // namespace

int32_t GetAssociatedAudioDeviceByNameAndManufacturer(const char* deviceName, const char* manufacturer,
                                                      OSType componentType, Component* outComponent,
                                                      uint32_t* outDevice) {
    *outComponent = nullptr;
    SMStatus status;
    SndManagerStatus(sizeof status, &status);

    uint32_t listSize = 0;
    Boolean writable = false;
    // The first call only sizes the device list in bytes.
    if (const OSStatus err = AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &listSize, &writable))
        return err;
    std::vector<AudioDeviceID> devices(listSize / sizeof(AudioDeviceID));
    uint32_t readSize = static_cast<uint32_t>(devices.size() * sizeof(AudioDeviceID));
    if (const OSStatus err = AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &readSize, devices.data()))
        return err;
    // The second read may write fewer bytes than were sized, for example when a device goes away
    // between the calls; the vector is trimmed to the count written and never grown.
    devices.resize(std::min<size_t>(devices.size(), readSize / sizeof(AudioDeviceID)));

    const AudioDeviceID* match = nullptr;
    for (const AudioDeviceID& device : devices) {
        // A property that cannot be read never rules a device out, so a device with an unreadable
        // name is judged on its manufacturer alone.
        if (PropertyDiffers(device, kAudioDevicePropertyDeviceName, deviceName)) continue;
        if (PropertyDiffers(device, kAudioDevicePropertyDeviceManufacturer, manufacturer)) continue;
        // The pointer into devices stays valid to the end of the function, because the vector is
        // not resized after this.
        match = &device;
        break;
    }
    // paramErr: no device has both that name and that manufacturer.
    if (!match) return paramErr;

    CFStringRef deviceUID = nullptr;
    uint32_t uidSize = sizeof deviceUID;
    if (AudioDeviceGetProperty(*match, 0, false, kAudioDevicePropertyDeviceUID, &uidSize, &deviceUID) != noErr ||
        !deviceUID) {
        return noHardwareErr;
    }

    ComponentDescription looking;
    looking.componentType = componentType;
    looking.componentSubType = kHALSoundOutputSubType;
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
        if (!DrivesDevice(c, deviceUID)) continue;
        *outComponent = c;
        *outDevice = *match;
        CFRelease(deviceUID);
        // The outputs are written only here; every other path leaves *outComponent null and
        // *outDevice untouched.
        return noErr;
    }
    // Nothing drove the device, so every installed component is listed before the error is
    // returned.
    DumpComponents();
    CFRelease(deviceUID);
    return noHardwareErr;
}

}  // namespace QYX::QTA
