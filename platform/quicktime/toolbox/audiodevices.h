// Audio devices and the sound manager, as the card's sound lookup reads
// them: the device list ('dev#'), each device's name ('name'),
// manufacturer ('makr') and UID ('uid ', a string the caller releases).
// There is no audio hardware here: programs see no device, and tests add
// simulated ones and can make a property unreadable.
#pragma once

#include <cstdint>
#include <string>

#include "quicktime/toolbox/cfstring.h"
#include "quicktime/toolbox/types.h"

using AudioDeviceID = uint32_t;
using AudioHardwarePropertyID = uint32_t;
using AudioDevicePropertyID = uint32_t;

constexpr AudioHardwarePropertyID kAudioHardwarePropertyDevices = 'dev#';
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceName = 'name';
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceManufacturer = 'makr';
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceUID = 'uid ';

constexpr OSStatus kAudioHardwareUnknownPropertyError = 'who?';
constexpr OSStatus kAudioHardwareBadPropertySizeError = '!siz';
constexpr OSStatus kAudioHardwareBadDeviceError = '!dev';

// Sizes in bytes: the device list is one AudioDeviceID per device; a name or
// manufacturer is its text with a terminating zero (cut to the buffer, still
// terminated); the UID one CFStringRef.
OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID inPropertyID, uint32_t* outSize,
                                      Boolean* outWritable);
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, uint32_t* ioPropertyDataSize,
                                  void* outPropertyData);
OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID inDevice, uint32_t inChannel, Boolean isInput,
                                    AudioDevicePropertyID inPropertyID, uint32_t* outSize, Boolean* outWritable);
OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, uint32_t inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, uint32_t* ioPropertyDataSize,
                                void* outPropertyData);

struct SMStatus {
    int16_t smMaxCPULoad = 0;
    int16_t smNumChannels = 0;
    int16_t smCurCPULoad = 0;
};
// Nothing to report: the record is left as it is.
OSErr SndManagerStatus(int16_t length, SMStatus* status);

namespace quicktime {

struct SimulatedAudioDevice {
    AudioDeviceID id = 0;
    std::string name;
    std::string manufacturer;
    std::string uid;
};

// Appends a device to the list, in list order.
void AddSimulatedAudioDevice(const SimulatedAudioDevice& device);
// Reading this property of this device fails from now on, both the size
// and the value.
void MakeAudioDevicePropertyUnreadable(AudioDeviceID device, AudioDevicePropertyID property);
// Forgets every simulated device.
void ResetAudioDevicesForTests();

}  // namespace quicktime
