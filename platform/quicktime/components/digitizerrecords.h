// The records a video digitizer fills for its client: the list of
// compression types it offers and its capabilities.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/toolbox/types.h"

struct VDCompressionList {
    Component codec = nullptr;
    CodecType cType = 0;
    Str63 typeName = {};
    Str63 name = {};
    int32_t formatFlags = 0;
    int32_t compressFlags = 0;
    int32_t reserved = 0;
};
using VDCompressionListPtr = VDCompressionList*;
using VDCompressionListHandle = VDCompressionList**;

struct DigitizerInfo {
    int16_t vdigType = 0;
    int32_t inputCapabilityFlags = 0;
    int32_t outputCapabilityFlags = 0;
    int32_t inputCurrentFlags = 0;
    int32_t outputCurrentFlags = 0;
    int16_t slot = 0;
    void* gdh = nullptr;      // graphics devices: there are none here
    void* maskgdh = nullptr;
    int16_t minDestHeight = 0;
    int16_t minDestWidth = 0;
    int16_t maxDestHeight = 0;
    int16_t maxDestWidth = 0;
    int16_t blendLevels = 0;
    int32_t reserved = 0;
};
