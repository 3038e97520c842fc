// Sound output components ('sdev'). The platform's output for an audio
// device ('sdev'/'halx') answers which device it drives: its hardware UID,
// asked with SoundComponentGetInfo(ci, 0, 'huid', &uid). The string stays the
// component's; the caller does not release it.
//
// Through the Sound Manager's GetSoundOutputInfo it answers the sample rates
// the device offers ('srav': a SoundInfoList whose handle of UnsignedFixed
// rates the caller disposes of; 44.1 and 48 kHz unless a test sets others)
// and the rate last set ('srat'); SetSoundOutputInfo(c, 'srat', rate) takes
// the rate itself in the pointer, as the Sound Manager does, and records it.
// No sound is played here: there is no audio device to play it on.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/toolbox/cfstring.h"
#include "quicktime/components/components.h"

constexpr OSType kSoundOutputDeviceType = 'sdev';
constexpr OSType kHALSoundOutputSubType = 'halx';
constexpr OSType siHardwareUID = 'huid';
constexpr OSType siSampleRateAvailable = 'srav';
constexpr OSType siSampleRate = 'srat';

using SoundSource = void*;
using UnsignedFixed = uint32_t;

// What a list-valued selector answers: `count` entries in a handle.
struct SoundInfoList {
    int16_t count = 0;
    Handle infoHandle = nullptr;
};

constexpr int16_t kSoundComponentGetInfoSelect = 0x0107;
constexpr int16_t kSoundComponentSetInfoSelect = 0x0108;

// What the card's sound lookup answers when no output drives its device.
constexpr OSErr noHardwareErr = -200;

ComponentResult SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr);
ComponentResult SoundComponentSetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr);

// The Sound Manager's calls on an output component: an instance is opened
// for the call and closed after it.
OSErr GetSoundOutputInfo(Component outputDevice, OSType selector, void* infoPtr);
OSErr SetSoundOutputInfo(Component outputDevice, OSType selector, const void* infoPtr);

namespace quicktime {

// Registers an output for the audio device of that UID.
Component RegisterHALSoundOutput(const char* deviceUID);
// The rates the output offers from now on.
void SetHALSoundOutputRates(Component output, std::vector<UnsignedFixed> rates);

}  // namespace quicktime
