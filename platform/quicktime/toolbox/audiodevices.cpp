/*
 * Simulates the audio device list and each device's text properties from one process-wide store
 * guarded by a single mutex. Tests fill the store by adding devices and marking device and
 * property pairs unreadable, and ResetAudioDevicesForTests empties it. The device calls go through
 * DeviceText, which finds the device by id and picks its field. Each size query reports the same
 * byte count that the matching value call writes, so a caller can ask for the size first and then
 * pass a buffer. Name and manufacturer are copied out as zero-terminated text; the UID comes back
 * as a newly created CFString.
 */
#include "quicktime/toolbox/audiodevices.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// The list keeps the order devices were added in, which is the order ids are reported. Device ids
// are not checked for duplicates.
struct Devices {
    std::mutex lock;
    std::vector<quicktime::SimulatedAudioDevice> list;
    std::set<std::pair<AudioDeviceID, AudioDevicePropertyID>> unreadable;
};

// A function-local static, built on first use. Every entry point takes its lock before touching
// the list or the marks.
Devices& TheDevices() {
    static Devices devices;
    return devices;
}

// The property's text, or an error: no such device, an unreadable or
// unknown property.
OSStatus DeviceText(AudioDeviceID id, AudioDevicePropertyID property, std::string* text) {
    Devices& devices = TheDevices();
    std::lock_guard guard(devices.lock);
    // A linear search in which the first device with the id wins, so a later duplicate is never
    // read.
    const auto it = std::find_if(devices.list.begin(), devices.list.end(),
                                 [&](const quicktime::SimulatedAudioDevice& d) { return d.id == id; });
    if (it == devices.list.end()) return kAudioHardwareBadDeviceError;
    // The mark is checked before the switch, so a marked name fails with the same error as a
    // property that has no case below.
    if (devices.unreadable.count({id, property})) return kAudioHardwareUnknownPropertyError;
    switch (property) {
    case kAudioDevicePropertyDeviceName:
        *text = it->name;
        return noErr;
    case kAudioDevicePropertyDeviceManufacturer:
        *text = it->manufacturer;
        return noErr;
    case kAudioDevicePropertyDeviceUID:
        *text = it->uid;
        return noErr;
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

uint32_t SizeOf(AudioDevicePropertyID property, const std::string& text) {
    // A UID's value is a CFStringRef, so its size is a pointer's. Text counts its terminating
    // zero, so "Mic" gives 4.
    return property == kAudioDevicePropertyDeviceUID ? sizeof(CFStringRef) : static_cast<uint32_t>(text.size() + 1);
}

}  // namespace

OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID inPropertyID, uint32_t* outSize,
                                      Boolean* outWritable) {
    if (inPropertyID != kAudioHardwarePropertyDevices) return kAudioHardwareUnknownPropertyError;
    Devices& devices = TheDevices();
    std::lock_guard guard(devices.lock);
    // With AudioDeviceID four bytes wide, three devices give 12; no devices give 0.
    if (outSize) *outSize = static_cast<uint32_t>(devices.list.size() * sizeof(AudioDeviceID));
    if (outWritable) *outWritable = false;
    return noErr;
}

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, uint32_t* ioPropertyDataSize,
                                  void* outPropertyData) {
    if (inPropertyID != kAudioHardwarePropertyDevices) return kAudioHardwareUnknownPropertyError;
    // A zero size with no buffer is accepted and reports zero devices.
    if (!ioPropertyDataSize || (*ioPropertyDataSize && !outPropertyData)) return kAudioHardwareBadPropertySizeError;
    Devices& devices = TheDevices();
    std::lock_guard guard(devices.lock);
    // Only whole ids that fit are written. A 10-byte buffer with three devices gets two ids and a
    // reported size of 8.
    const size_t count = std::min<size_t>(devices.list.size(), *ioPropertyDataSize / sizeof(AudioDeviceID));
    auto* ids = static_cast<AudioDeviceID*>(outPropertyData);
    for (size_t i = 0; i < count; ++i) ids[i] = devices.list[i].id;
    *ioPropertyDataSize = static_cast<uint32_t>(count * sizeof(AudioDeviceID));
    return noErr;
}

OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID inDevice, uint32_t, Boolean, AudioDevicePropertyID inPropertyID,
                                    uint32_t* outSize, Boolean* outWritable) {
    std::string text;
    if (const OSStatus err = DeviceText(inDevice, inPropertyID, &text); err != noErr) return err;
    if (outSize) *outSize = SizeOf(inPropertyID, text);
    if (outWritable) *outWritable = false;
    return noErr;
}

OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, uint32_t, Boolean, AudioDevicePropertyID inPropertyID,
                                uint32_t* ioPropertyDataSize, void* outPropertyData) {
    // Unlike the list call, this always needs a buffer, even for a zero size.
    if (!ioPropertyDataSize || !outPropertyData) return kAudioHardwareBadPropertySizeError;
    std::string text;
    if (const OSStatus err = DeviceText(inDevice, inPropertyID, &text); err != noErr) return err;
    if (inPropertyID == kAudioDevicePropertyDeviceUID) {
        if (*ioPropertyDataSize < sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
        *static_cast<CFStringRef*>(outPropertyData) =
            CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
        *ioPropertyDataSize = sizeof(CFStringRef);
        return noErr;
    }
    // A zero-byte buffer has no room even for the terminator.
    if (*ioPropertyDataSize == 0) return kAudioHardwareBadPropertySizeError;
    // The text is cut to leave room for the zero. "Speaker" in a 5-byte buffer becomes "Spea" and
    // reports 5.
    const size_t length = std::min<size_t>(text.size(), *ioPropertyDataSize - 1);
    std::memcpy(outPropertyData, text.data(), length);
    static_cast<char*>(outPropertyData)[length] = '\0';
    *ioPropertyDataSize = static_cast<uint32_t>(length + 1);
    return noErr;
}

OSErr SndManagerStatus(int16_t, SMStatus*) { return noErr; }

namespace quicktime {

void AddSimulatedAudioDevice(const SimulatedAudioDevice& device) {
    Devices& devices = TheDevices();
    std::lock_guard guard(devices.lock);
    // The device is copied in.
    devices.list.push_back(device);
}

void MakeAudioDevicePropertyUnreadable(AudioDeviceID device, AudioDevicePropertyID property) {
    Devices& devices = TheDevices();
    std::lock_guard guard(devices.lock);
    // A mark may name a device not yet added, and it stays until the reset.
    devices.unreadable.insert({device, property});
}

void ResetAudioDevicesForTests() {
    Devices& devices = TheDevices();
    std::lock_guard guard(devices.lock);
    devices.list.clear();
    // Both are cleared, so a mark cannot carry over to a later device with the same id.
    devices.unreadable.clear();
}

}  // namespace quicktime
