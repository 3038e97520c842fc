// The sound output that goes with the card: the sound output component
// driving the audio device of the card's name and maker.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/play/soundoutput.h"

namespace QYX::QTA {

// 0 with the component and its device; -50 when no device has that name and
// maker, -200 when the device's UID cannot be read or no component of the
// type (subtype 'halx') drives it; or the error of reading the device list.
// *outComponent is 0 unless one is found; *outDevice is written only then.
int32_t GetAssociatedAudioDeviceByNameAndManufacturer(const char* deviceName, const char* manufacturer,
                                                      OSType componentType, Component* outComponent,
                                                      uint32_t* outDevice);

}  // namespace QYX::QTA
