// The card's video processor: a mixer/keyer on channel 1 with foreground and
// background video and key crosspoints, a mix coefficient, a split or slit
// wipe with position and softness, a flat matte colour, and channel 2's
// output mode. All state lives in card registers 9 to 13; each setter reads
// its register, changes its field and writes the register back.
#pragma once

#include <cstdint>

#include "classes/mavklineutilities.h"
#include "classes/mavktestpattern.h"

// Channel 1's processing as the settings model numbers it; the register holds
// codes 5, 9 and 1 for them. Code 3 of the read-back field has no mode.
enum MAVKCh1VidProcMode : uint32_t {
    MAVK_CH1VIDPROC_MIX = 0,
    MAVK_CH1VIDPROC_SPLIT = 1,
    MAVK_CH1VIDPROC_MODE2 = 2,
    MAVK_CH1VIDPROC_UNKNOWN = 3,
};

// Register 9 bits 8-9.
enum MAVKCh2OutputMode : uint32_t {
    MAVK_CH2OUTPUT_MODE0 = 0,
    MAVK_CH2OUTPUT_MODE1 = 1,
    MAVK_CH2OUTPUT_MODE2 = 2,
};

// A split wipes at one position, a slit shows a band; each is measured
// along the line (across the picture) or down the frame.
enum MAVKSplitMode : uint32_t {
    MAVK_SPLIT_ALONG_LINE = 0,
    MAVK_SPLIT_DOWN_FRAME = 1,
    MAVK_SLIT_ALONG_LINE = 2,
    MAVK_SLIT_DOWN_FRAME = 3,
};

class CMAVKVidProc : public CMAVKTestPattern {
public:
    CMAVKVidProc(uint16_t boardNumber, bool displayErrors, uint16_t boardType);
    ~CMAVKVidProc() override;

    // Setters answer their register write: false without a board, and false
    // with nothing written when the register cannot be read first. Getters
    // answer 0 (the unknown mode for GetCh1VidProcMode) when the read fails.

    // Crosspoints are four-bit fields; higher bits of the value are dropped.
    bool SetForegroundVideoCrosspoint(MAVKCrosspoint crosspoint);
    bool SetBackgroundVideoCrosspoint(MAVKCrosspoint crosspoint);
    bool SetForegroundKeyCrosspoint(MAVKCrosspoint crosspoint);
    bool SetBackgroundKeyCrosspoint(MAVKCrosspoint crosspoint);
    MAVKCrosspoint GetForegroundVideoCrosspoint();
    MAVKCrosspoint GetBackgroundVideoCrosspoint();
    MAVKCrosspoint GetForegroundKeyCrosspoint();
    MAVKCrosspoint GetBackgroundKeyCrosspoint();

    // A mode outside 0-2 leaves the processing code clear.
    bool SetCh1VidProcMode(MAVKCh1VidProcMode mode);
    MAVKCh1VidProcMode GetCh1VidProcMode();
    bool SetCh2OutputMode(MAVKCh2OutputMode mode);
    MAVKCh2OutputMode GetCh2OutputMode();
    bool SetSplitMode(MAVKSplitMode mode);
    MAVKSplitMode GetSplitMode();

    // 16.16 fractions of the span. Each writes only in its own kind of
    // mode (split: 0 and 1, slit: 2 and 3) and answers false in the other.
    bool SetSplitParameters(int32_t position, int32_t softness);
    bool SetSlitParameters(int32_t start, int32_t width);

    bool SetMixCoefficient(int32_t coefficient);
    int32_t GetMixCoefficient();
    // Components are 10-bit; higher bits are dropped.
    bool SetMatteColor(YCbCr10BitPixel color);

    bool SetupDefaultVidProc();
    bool DisableVidProc();

private:
    struct WipeSpan;
    bool ModifyRegister(bool (CMAVKCard::*read)(uint32_t*), bool (CMAVKCard::*write)(uint32_t),
                        uint32_t clearMask, uint32_t setBits);
    uint32_t ReadOrZero(bool (CMAVKCard::*read)(uint32_t*));
    bool SetCrosspoint(uint32_t shift, MAVKCrosspoint crosspoint);
    MAVKCrosspoint GetCrosspoint(uint32_t shift);
    // The span and position offset of the wipe in the current mode and raster.
    WipeSpan SpanOf(MAVKSplitMode mode);
};
