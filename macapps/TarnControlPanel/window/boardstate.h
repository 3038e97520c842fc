// The snapshot of the card that each poll takes: what the block diagram,
// the tabs and the shared rules read. Every field is 32 bits wide.
#pragma once

#include <cstdint>

struct BoardState {
    int32_t primaryFormat = 0;     // MAVKVideoFormat
    int32_t secondaryFormat = 0;   // MAVKVideoFormat
    int32_t primaryOutFormat = 0;  // the primary format, or its pan-mode format while pan mode applies
    int32_t frameBufferFormat = 0; // MAVKFrameBufferFormat, channel 1
    int32_t fbQuarterSize = 0;     // MAVKT2QuarterSizeExpandMode, channel 1
    int32_t inputFormat[2] = {};   // inputs 1 and 2
    bool inputAutoTime[2] = {};
    int32_t referenceFormat = 0;
    int32_t inputSelect = 0;            // MAVKT2InputVideoSelect
    int32_t outputFormatSelect[3] = {}; // MAVKT2OutputVideoSelect: digital 1, digital 2, analog
    int32_t boardMode = 0;              // MAVKMode, channel 1
    uint32_t qtApp = 0;                 // the application playing through the card, 0 for none
    uint32_t qtMode = 0;                // driver-held register 10031
    int32_t analogOutType = 0;
    int32_t analogOutBlackLevel = 0;
    int32_t analogAudioLevel = 0;
    int32_t miraVideoAdcMode = 0;
    int32_t panMode = 0;  // MAVKPanMode, 0 on cards without 2K
    uint32_t panModeOffsetH = 0;
    uint32_t panModeOffsetV = 0;
    bool panModeEnabled = false;  // pan mode on and the primary format one it can crop
    int32_t gammaMode = 0;
    int32_t lutType = 0;
};

// What the poll shows without a card.
BoardState NoCardBoardState();

// Whether the diagram must be redrawn: any field differs, except the
// auto-timed flags and the Mira ADC mode, which nothing draws.
bool BoardStateChanged(const BoardState& now, const BoardState& before);
