// The digitizer's records and codes: one input of its numbered input list,
// one buffer handed to the client, the capture-state flags, the pulldown
// modes and the results it answers.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "quicktime/toolbox/types.h"

namespace QYX::VDO::Brisa {

struct VideoInputInfo {
    char name[256] = {};
    int32_t videoFormat = 0;      // MAVKVideoFormat
    Fixed frameRate = 0;
    int32_t frameDuration = 0;    // in time-scale units
    int32_t muxFrameRate = 0;     // MAVKFrameRate
    int32_t frameGeometry = 0;    // MAVKFrameGeometry
    int32_t standard = 0;         // MAVKStandard
    int32_t variCam = 0;
};

struct BufferInfo {
    char* buffer = nullptr;
    int32_t own = 0;  // 1: the digitizer's buffer; 0: the frame's own
    QYX::Mux::Brisa::FrameIn* frame = nullptr;
};

// The media framework's capture-state flags.
enum : uint32_t {
    kCaptureStarting = 0x01,
    kCaptureStopping = 0x02,
    kCaptureForRecord = 0x08,
    kCaptureSettingsBegin = 0x40,
    kCaptureSettingsEnd = 0x80,
};

enum PulldownMode : int32_t {
    kPulldownNone = 0,
    kPulldownVariCam = 1,
    kPulldownReverse32 = 2,
    kPulldownOneOfN = 4,
};

// Results.
constexpr int32_t kDigitizerNotImplemented = -2201;  // also: no timecode yet
constexpr int32_t kDigitizerBadArgument = -2202;     // rectangle, standard, streaming refused
constexpr int32_t kDigitizerNoMuxer = -2209;
constexpr int32_t kDigitizerHardwareUnavailable = -2211;
constexpr int32_t kDigitizerUnknownUniqueID = -2212;
constexpr int32_t kDigitizerNoMuxerClient = static_cast<int32_t>(0xE00002C0);

// Fixed frame rates the digitizer compares exactly.
constexpr Fixed kRate14_985 = 0x000EFC29;
constexpr Fixed kRate15 = 0x000F0000;
constexpr Fixed kRate23_976 = 0x0017F9DB;
constexpr Fixed kRate24 = 0x00180000;
constexpr Fixed kRate25 = 0x00190000;
constexpr Fixed kRate29_97 = 0x001DF851;
constexpr Fixed kRate30 = 0x001E0000;
constexpr Fixed kRate50 = 0x00320000;
constexpr Fixed kRate59_94 = 0x003BF0A3;
constexpr Fixed kRate60 = 0x003C0000;

// Frame-rate bands that pick a 125 (film) or 200 (15 fps) frame duration.
constexpr bool InFilmBand(Fixed rate) { return rate >= 0x00178000 && rate <= kRate24; }
constexpr bool InFifteenBand(Fixed rate) { return rate >= 0x000EC000 && rate <= kRate15; }

// Video formats of the 720-line inputs and of 525i29.97.
constexpr bool Is720pFormat(int32_t videoFormat) {
    return videoFormat == 17 || videoFormat == 4 || videoFormat == 5;
}
constexpr int32_t kVideoFormat525i2997 = 32;

}  // namespace QYX::VDO::Brisa
