// The video output component's private selectors and the client calls other
// components and programs make with them. 0x100, 0x101 and 0x219 hold their
// arguments last-first in the parameter words, as every platform call does;
// 0x102 and 0x103 hold them first-first.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/time/timecode.h"

namespace QYX::VO {

enum : int16_t {
    kVideoOutGetEchoPortParamsSelect = 0x100,
    kVideoOutSetTimeCodeSelect = 0x101,
    kVideoOutSetDownstreamKeyerModeSelect = 0x102,
    kVideoOutGetDownstreamKeyerModeSelect = 0x103,
    kVideoOutGetCurrentFrameTimeSelect = 0x219,
};

// What a client needs to draw into the echo port.
struct EchoPortParams {
    CGrafPtr port;
    Ptr baseAddress;
    OSType pixelFormat;
};

}  // namespace QYX::VO

ComponentResult VideoOutGetEchoPortParams(ComponentInstance ci, QYX::VO::EchoPortParams* params);
ComponentResult VideoOutSetTimeCode(ComponentInstance ci, TimeCodeDef* definition, TimeCodeRecord* record);
ComponentResult VideoOutSetDownstreamKeyerMode(ComponentInstance ci, int first, int32_t second, int third);
ComponentResult VideoOutGetDownstreamKeyerMode(ComponentInstance ci, int* first, int32_t* second, int* third);
ComponentResult VideoOutGetCurrentFrameTime(ComponentInstance ci, uint32_t* frameTime, uint32_t* timeScale,
                                            uint32_t* microseconds, uint32_t* immediate);
