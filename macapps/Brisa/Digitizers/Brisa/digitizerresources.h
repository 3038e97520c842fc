// The digitizer component's registrations and resources: its string lists
// (item 1 of the two subtype lists is the device name, item 2 of every list
// the codec name of a capture type) and the call that registers it.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/toolbox/types.h"

namespace QYX::VDO::Brisa {

constexpr int16_t kV210StringList = 2030;
constexpr int16_t k2vuyStringList = 2032;
constexpr int16_t kDeviceNameItem = 1;
constexpr int16_t kCodecNameItem = 2;

// A capture type's string list and the spatial quality its image
// description states (0: the quality the client asked for).
struct CaptureTypeEntry {
    OSType type;
    int16_t stringList;
    CodecQ spatialQuality;
    const char* codecName;  // item 2 of the list
};
// Null for a type outside the table.
const CaptureTypeEntry* FindCaptureType(OSType type);

// The resources both registrations carry.
const ComponentResources& DigitizerResources();

// Registers 'vdig'/'v210' and 'vdig'/'2vuy' (manufacturer 'ZebV'); each
// registration is 0 when the component manager refuses it.
struct DigitizerComponents {
    Component v210 = nullptr;
    Component twoVuy = nullptr;
};
DigitizerComponents RegisterDigitizer();

}  // namespace QYX::VDO::Brisa
