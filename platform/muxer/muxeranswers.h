// What a Muxer of ours answers, and the lines it is given to log. The
// answers are one record that both the recording Muxer and the simulated
// Muxer read, so that a test sets an answer the same way for either.
// Settings change with ApplySettings, and the software codec's RGB options
// with their setters, as on the card.
//
// The simulated Muxer starts the capability answers from the board's row of
// the capability table and reads the video fields of `settings` and the
// transport time from its card; `settings` then holds only what the card
// does not (VariCam, log RGB, audio), and transportTime/transportScale are
// the recording Muxer's alone.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/types.h"
#include "classes/rp188.h"
#include "componentsupport/runtime/settings.h"
#include "quicktime/time/timebase.h"

namespace muxersim {

// The DV family, which the card's Muxer converts without being told to.
inline const std::set<OSType> kDVCodecTypes = {'dvc ', 'dvcp', 'dvpp', 'dv5n', 'dv5p', 'dvh5', 'dvh6', 'dvhp'};

struct MuxerAnswers {
    QYX::Brisa::Settings settings;
    bool willLog = true;
    // The simulated Muxer logs levels up to this one.
    int logThreshold = INT32_MAX;
    // Fault switches.
    bool refuseClients = false;
    bool refuseChannels = false;
    int32_t startStreamingResult = 0;
    bool hardwareUnavailable = false;
    bool streamError = false;
    uint32_t transportTime = 0;
    TimeScale transportScale = 29970;  // 1000 units a frame at 29.97
    int64_t rateChangeBase = 0;
    // False refuses every format; true lets the board's table decide.
    bool formatSupported = true;
    bool supportsDVCProHD = true;
    bool supportsQrez = true;
    bool supportsAspectScaling = true;
    bool supportsHardwareScaling = true;
    bool supportsRGB10 = true;
    bool frameDelaySkipped = false;
    int32_t frameDelay = 0;
    uint32_t outputTimecodeStart = 0;
    TimecodeFormat outputTimecodeFormat = kTimecodeFormat2997Drop;
    bool outputTimecodeSet = false;
    int32_t burnInMode = 0;  // 0 to 4
    int32_t cadencePhase = 0;
    bool singleFieldStillMode = false;
    bool hasRP188 = true;
    int32_t pulldownMode = 0;  // the components read 1, 2 and others
    int32_t rgbRange = 0;
    int32_t rgbByteOrder = 1;
    int32_t keyerResult = 0;
    int keyerFirst = 0;
    int32_t keyerSecond = 0;
    int keyerThird = 0;
    bool scheduledPlayback = false;
    bool freeRunning = false;
    // False refuses every codec. The simulated Muxer accepts only the types
    // listed here; the recording Muxer accepts every type.
    bool codecSupported = true;
    std::set<OSType> acceptedCodecs = kDVCodecTypes;
    bool rgbOutput = true;
    bool ycbcrOutput = true;
    bool inputTimeCode = true;
    bool burnInEnabled = false;
    bool usesFrameCountTime = false;
};

// A line a component logged through the Muxer.
struct LoggedLine {
    int level;
    int32_t category;
    int32_t flag;
    std::string text;
};

}  // namespace muxersim
