// The values of the control panel's own settings, as the settings model
// stores them: plain integers in the preference domain and, for most, in a
// driver-held register. Members are named only where the model or its
// callers give a value a meaning; any other value is carried unchanged.
#pragma once

#include <cstdint>

// What the card shows when no application plays through it.
enum DefaultVideoOutMode : uint32_t {
    kDefaultVideoOutDesktop = 0,
    kDefaultVideoOutTestPattern = 4,
};

// 2K crop of the frame buffer; 0 shows the whole frame.
enum MAVKPanMode : uint32_t {
    MAVK_PANMODE_OFF = 0,
    MAVK_PANMODE_2048x1080 = 2,
    MAVK_PANMODE_1920x1080 = 3,
};

// The output LUT's curve; 0 takes the user's custom tables.
enum MAVKGammaType : uint32_t {
    MAVK_GAMMA_CUSTOM_LUT = 0,
    MAVK_GAMMA_BY_FORMAT = 1,  // SD takes the 9/11 power curve, HD Rec. 709
    MAVK_GAMMA_IDENTITY = 2,
    MAVK_GAMMA_POWER_9_11 = 3,
    MAVK_GAMMA_REC709 = 4,
};

// The colour-space matrix choice; 0 follows the video format.
enum MAVKColorSpaceType : uint32_t {
    MAVK_COLORSPACE_AUTO = 0,
    MAVK_COLORSPACE_SD = 1,  // the Rec. 601 matrix whatever the format
    MAVK_COLORSPACE_HD = 2,  // the Rec. 709 matrix whatever the format
};

// The audio input, as the Inputs tab offers it. Selects 4 and 5 are the
// embedded groups of input 2; 7 is what the decoders give for a source word
// they do not recognise.
enum MAVKT2InputAudioSelect : uint32_t {
    MAVK_AUDIO_INPUT_AES_XLR = 0,
    MAVK_AUDIO_INPUT_AES_BNC = 1,
    MAVK_AUDIO_INPUT_EMBEDDED_1_8 = 2,
    MAVK_AUDIO_INPUT_EMBEDDED_9_16 = 3,
    MAVK_AUDIO_INPUT2_EMBEDDED_1_8 = 4,
    MAVK_AUDIO_INPUT2_EMBEDDED_9_16 = 5,
    MAVK_AUDIO_INPUT_ANALOG = 6,
    MAVK_AUDIO_INPUT_UNKNOWN = 7,
};

// Which pair of embedded channels comes first, 0 to 3.
enum MAVKT2AudioMapSelect : uint32_t {
    MAVK_AUDIO_MAP_LAST = 3,
};

// The proc-amp slider set.
enum SLIDER_TYPE : uint32_t {
    SLIDER_SD = 1,
    SLIDER_HD = 2,
};

// Whether the keyer shapes its foreground by the foreground's own key.
enum MAVKDSKForegroundMode : uint32_t {
    MAVK_DSK_FOREGROUND_UNSHAPED = 0,
    MAVK_DSK_FOREGROUND_SHAPED = 1,
};

// The breakout hardware on the card's audio connector.
enum MAVKBreakoutHardware : int32_t {
    kBreakoutNone = 0,
    kBreakoutXLRCable = 1,
    kBreakoutBNCCable = 2,
    kBreakoutTBox = 3,
    kBreakoutTWBox = 4,
};

// What a digital or analog output sends; dual link and video plus key
// take both digital outputs and are chosen on output 1.
enum MAVKT2OutputVideoSelect : uint32_t {
    MAVK_OUTPUT_SELECT_PRIMARY = 0,
    MAVK_OUTPUT_SELECT_SECONDARY = 1,
    MAVK_OUTPUT_SELECT_DUAL_LINK = 2,
    MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY = 3,
};

// The signal of the analog video input and output, as the Inputs and
// Analog Out tabs tag their items.
enum MAVKT2AnalogType : uint32_t {
    MAVK_ANALOG_COMPOSITE = 0,
    MAVK_ANALOG_COMPONENT_N10 = 1,  // SMPTE/EBU N10
    MAVK_ANALOG_COMPONENT_BETA = 2,
    MAVK_ANALOG_COMPONENT_RGB = 3,
    MAVK_ANALOG_COMPONENT_RGB_HV = 4,
    MAVK_ANALOG_YC = 5,
};

// Values that only the tabs' item tags give.
enum MAVKT2AnalogBlackLevel : uint32_t {};
enum MAVKPauseModeType : uint32_t {};
enum MAVKPulldownPatternType : uint32_t {};
enum MAVKRGB10Range : uint32_t {};
// The channel pair the analog audio monitor output plays: two bits of the
// audio control register.
enum MAVKT2AudioMonitorSelect : uint32_t {
    MAVK_AUDIO_MONITOR_1_2 = 0,
    MAVK_AUDIO_MONITOR_3_4 = 1,
    MAVK_AUDIO_MONITOR_5_6 = 2,
    MAVK_AUDIO_MONITOR_7_8 = 3,
};
enum MAVKTimecodeBurnInModeType : uint32_t {
    MAVK_BURNIN_OFF = 0,
    MAVK_BURNIN_TIMECODE = 1,
    MAVK_BURNIN_USER_BITS = 2,
    MAVK_BURNIN_FRAME_COUNT = 3,
    MAVK_BURNIN_QUICKTIME = 4,
};
enum FCPCompatibileMode : uint32_t {};
// The audio that goes out with a frame buffer keyed over the video input.
enum MAVKDSKAudioMode : uint32_t {
    MAVK_DSK_AUDIO_FRAME_BUFFER = 0,
    MAVK_DSK_AUDIO_VIDEO_IN = 1,
};
