// Sound output components ('sdev'). The platform's output for an audio
// device ('sdev'/'halx') answers which device it drives: its hardware UID,
// asked with SoundComponentGetInfo(ci, 0, 'huid', &uid). The string stays the
// component's; the caller does not release it.
#pragma once

#include "quicktime/cfstring.h"
#include "quicktime/components.h"

constexpr OSType kSoundOutputDeviceType = 'sdev';
constexpr OSType kHALSoundOutputSubType = 'halx';
constexpr OSType siHardwareUID = 'huid';

using SoundSource = void*;

constexpr int16_t kSoundComponentGetInfoSelect = 0x0107;

// What the card's sound lookup answers when no output drives its device.
constexpr OSErr noHardwareErr = -200;

ComponentResult SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr);

namespace quicktime {

// Registers an output for the audio device of that UID.
Component RegisterHALSoundOutput(const char* deviceUID);

}  // namespace quicktime
