// Value types of single card-register fields. Each is carried unchanged into
// and out of its field; members are named only where the library gives a
// value a meaning of its own. A value read from hardware may be any value
// the field can hold.
#pragma once

#include <cstdint>

// Register 0.
enum MAVKRefVoltage : uint32_t {};
enum MAVKRegWriteMode : uint32_t {};
enum MAVK_RP188Mode : uint32_t {};
enum MAVKColorCorrectionHostAccessBank : uint32_t {};

// Channel control, registers 1 and 5.
enum MAVKMode : uint32_t {
    MAVK_MODE_DISPLAY = 0,
    MAVK_MODE_CAPTURE = 1,
};
enum MAVKVideoFrameBufferOrientation : uint32_t {
    MAVK_FRAMEBUFFER_ORIENTATION_TOPDOWN = 0,
};
enum MAVKT2QuarterSizeExpandMode : uint32_t {};
enum MAVKFrameBufferMode : uint32_t {};
enum MAVKInputSource : uint32_t {};
enum MAVKT2Framesize : uint32_t {};

// Video processing, register 9.
enum MAVKVideoLimiting : uint32_t {};

// Audio control, register 24.
enum MAVKAudioLoopBack : uint32_t {};
enum MAVKAudioRate : uint32_t {
    MAVK_AUDIO_48K = 0,
    MAVK_AUDIO_96K = 1,
};
enum MAVKAudioLevel : uint32_t {};
// Selects the audio buffer geometry (wrap address and read offset).
enum MAVKAudioBufferSize : uint32_t {
    MAVK_AUDIO_BUFFER_STANDARD = 0,
    MAVK_AUDIO_BUFFER_BIG = 1,
};

// Colour correction, registers 68 and 69.
enum MAVKColorCorrectionMode : uint32_t {
    MAVK_COLORCORRECTION_OFF = 0,
    MAVK_COLORCORRECTION_ON = 1,
};

// Second-generation outputs and converters, registers 128 to 131.
enum MAVKT2VideoDACMode : uint32_t {};
enum MAVKNoxOutputSelect : uint32_t {};
// The converters' modes: register 131 bits 4-5 and 8-10.
enum MAVKT2DownConvertMode : uint32_t {
    MAVK_T2_DOWNCONVERT_MODE_LAST = 3,
};
enum MAVKT2UpConvertMode : uint32_t {
    MAVK_T2_UPCONVERT_MODE_LAST = 7,
};

// Picks frame synchroniser 1 (0) or 2 (every other value).
enum MAVKT2FrameSyncSelect : uint32_t {
    MAVK_T2_FRAMESYNC_1 = 0,
    MAVK_T2_FRAMESYNC_2 = 1,
};

// Colour-space converters, registers 142 to 151.
enum MAVKT2ColorSpaceMatrixType : uint32_t {
    MAVK_T2_CSC_MATRIX_REC709 = 0,
    MAVK_T2_CSC_MATRIX_REC601 = 1,  // the SD matrix
};
enum MAVKT2RGBBlackRange : uint32_t {};

// Driver-held register 10010.
enum MAVKT2InputVideoSelect : uint32_t {
    MAVK_INPUT_SELECT_INPUT1 = 0,
    MAVK_INPUT_SELECT_INPUT2 = 1,  // or the analog input
    MAVK_INPUT_SELECT_DUAL_LINK = 2,
};

// The up/down converter's conversion modes, 0 to 21; reading back a pair of
// standards no mode writes answers MAVK_T2_CONVERSION_UNKNOWN.
enum MAVKT2ConversionMode : uint32_t {
    MAVK_T2_CONVERSION_UNKNOWN = 22,
};

// The curve loaded into the output LUT (driver-held register 10028).
enum MAVKLutType : uint32_t {
    MAVK_LUT_NONE = 1,
    MAVK_LUT_IDENTITY = 2,
    // Pictures made for a 1.8 gamma shown as video: a plain power to 2.2
    // (SD), or the Rec. 709 transfer (HD); direction 1 is the inverse.
    MAVK_LUT_POWER = 3,
    MAVK_LUT_REC709 = 4,
};

// The ten custom coefficients of one colour-space converter, coefficient 1 first.
struct ColorSpaceConverterCustomCoefficients {
    uint32_t coefficients[10];
};
