// The device library's vocabulary: boards, formats, rates, rasters, pixel
// layouts, channels and the driver's kinds. Values are written to card
// registers and stored in preferences, so they never change; a value read
// from hardware may lie outside the named members.
#pragma once

#include <cstdint>

// One bit per driver family; the bits also form the board scan's type mask.
enum MAVKBoardType : uint32_t {
    BOARDTYPE_PAVON = 1,
    BOARDTYPE_TSD = 2,
    BOARDTYPE_THD = 4,
    BOARDTYPE_ZEBTARN = 8,
    BOARDTYPE_TARN2 = 16,
    BOARDTYPE_TARNX = 32,
};

// The model code the card reports in register 50.
enum MAVKBoardID : uint32_t {
    BOARD_ID_PAVON = 0x00000000,
    BOARD_ID_TARN_SD = 0x10111900,
    BOARD_ID_VORN_HD_JX = 0x10113800,
    BOARD_ID_TARNQ_JX = 0x10113801,
    BOARD_ID_VORN_SD_JX = 0x10114400,
    BOARD_ID_TARN_HD = 0x10120900,
    BOARD_ID_TARN_HD2 = 0x10120901,
    BOARD_ID_VORN_SD22_JX = 0x10128600,
    BOARD_ID_VORN_SD = 0x10133700,
    BOARD_ID_VORN_HD = 0x10133900,
    BOARD_ID_TARNQ = 0x10133901,
    BOARD_ID_VORN_HD22 = 0x10148300,
    BOARD_ID_VORN_SD22 = 0x10152100,
    BOARD_ID_PAVON2 = 0x10156100,
    BOARD_ID_VORN_HD22_JX = 0x10160100,
    BOARD_ID_PAVON2_JX = 0x10160200,
    BOARD_ID_TARN2 = 0x10174700,
    BOARD_ID_VORNLARK = 0x10182800,
    BOARD_ID_VORNLARK2 = 0x10182801,
    BOARD_ID_TARNMIRA = 0x10183400,
    BOARD_ID_TARNNOX = 0x10184500,
    BOARD_ID_VORN2 = 0x10196500,
    BOARD_ID_TARNX = 0x10203000,
    BOARD_ID_VORNX = 0x10212300,
};

// What a failed read of register 50 yields.
constexpr MAVKBoardID BOARD_ID_NOT_FOUND = static_cast<MAVKBoardID>(0xFFFFFFFF);

enum MAVKStandard : uint32_t {
    MAVK_STANDARD_1080 = 0,
    MAVK_STANDARD_720 = 1,
    MAVK_STANDARD_525 = 2,
    MAVK_STANDARD_625 = 3,
    MAVK_STANDARD_1080p = 4,
    MAVK_STANDARD_2K = 5,
    MAVK_STANDARD_UNKNOWN = 6,  // fills the format table's empty slots
};

// Rasters; 6 to 9 and 12 are the plain rasters with their vertical ancillary lines.
enum MAVKFrameGeometry : uint32_t {
    MAVK_FG_1920x1080 = 0,
    MAVK_FG_1280x720 = 1,
    MAVK_FG_720x486 = 2,
    MAVK_FG_720x576 = 3,
    MAVK_FG_720x508 = 6,
    MAVK_FG_720x598 = 7,
    MAVK_FG_1920x1112 = 8,
    MAVK_FG_1280x740 = 9,
    MAVK_FG_2048x1080 = 10,
    MAVK_FG_2048x1556 = 11,
    MAVK_FG_2048x1556_VANC = 12,  // the 2K film raster with its ancillary lines
};

enum MAVKFrameRate : uint32_t {
    MAVK_FRAMERATE_UNKNOWN = 0,  // fills the format table's empty slots
    MAVK_FRAMERATE_6000 = 1,
    MAVK_FRAMERATE_5994 = 2,
    MAVK_FRAMERATE_3000 = 3,
    MAVK_FRAMERATE_2997 = 4,
    MAVK_FRAMERATE_2500 = 5,
    MAVK_FRAMERATE_2400 = 6,
    MAVK_FRAMERATE_2398 = 7,
    MAVK_FRAMERATE_5000 = 8,
    MAVK_FRAMERATE_1500 = 13,
    MAVK_FRAMERATE_1498 = 14,
};

// Pixel layouts of a frame buffer.
enum MAVKFrameBufferFormat : uint32_t {
    MAVK_FBF_10BIT_YCBCR = 0,
    MAVK_FBF_8BIT_YCBCR = 1,
    MAVK_FBF_ARGB = 2,
    MAVK_FBF_RGBA = 3,
    MAVK_FBF_10BIT_RGB = 4,
    MAVK_FBF_8BIT_YCBCR_YUY2 = 5,
    MAVK_FBF_ABGR = 6,
    MAVK_FBF_10BIT_DPX = 7,
    MAVK_FBF_10BIT_YCBCR_DPX = 8,
    MAVK_FBF_8BIT_DVCPRO = 9,
    MAVK_FBF_8BIT_QREZ = 10,
    MAVK_FBF_8BIT_HDV = 11,
    MAVK_FBF_24BIT_RGB = 12,
    MAVK_FBF_24BIT_BGR = 13,
    MAVK_FBF_10BIT_YCBCRA = 14,
    MAVK_FBF_10BIT_DPX_LITTLEENDIAN = 15,
};

// 1 to 21 HD and 2K-over-HD, 32 to 35 SD, 64 to 67 film 2K.
enum MAVKVideoFormat : uint32_t {
    MAVK_FORMAT_UNKNOWN = 0,
    MAVK_FORMAT_1080i_5000 = 1,
    MAVK_FORMAT_1080i_5994 = 2,
    MAVK_FORMAT_1080i_6000 = 3,
    MAVK_FORMAT_720p_5994 = 4,
    MAVK_FORMAT_720p_6000 = 5,
    MAVK_FORMAT_1080psf_2398 = 6,
    MAVK_FORMAT_1080psf_2400 = 7,
    MAVK_FORMAT_1080p_2997 = 8,
    MAVK_FORMAT_1080p_3000 = 9,
    MAVK_FORMAT_1080p_2500 = 10,
    MAVK_FORMAT_1080p_2398 = 11,
    MAVK_FORMAT_1080p_2400 = 12,
    MAVK_FORMAT_1080p_2K_2398 = 13,
    MAVK_FORMAT_1080p_2K_2400 = 14,
    MAVK_FORMAT_1080psf_2K_2398 = 15,
    MAVK_FORMAT_1080psf_2K_2400 = 16,
    MAVK_FORMAT_720p_5000 = 17,
    // 18 to 20 travel as dual-link (SMPTE 372) 1080 rasters.
    MAVK_FORMAT_1080p_5000 = 18,
    MAVK_FORMAT_1080p_5994 = 19,
    MAVK_FORMAT_1080p_6000 = 20,
    MAVK_FORMAT_720p_2398 = 21,
    MAVK_FORMAT_525_5994 = 32,
    MAVK_FORMAT_625_5000 = 33,
    MAVK_FORMAT_525_2398 = 34,
    MAVK_FORMAT_525_2400 = 35,
    MAVK_FORMAT_2K_1498 = 64,
    MAVK_FORMAT_2K_1500 = 65,
    MAVK_FORMAT_2K_2398 = 66,
    MAVK_FORMAT_2K_2400 = 67,
};

// Register pairs pick the channel-1 register for 1 and the channel-2
// register for every other value.
enum MAVKChannel : uint32_t {
    MAVK_CHANNEL1 = 1,
    MAVK_CHANNEL2 = 2,
};

// The genlock reference, a two-bit register field.
enum MAVKReferenceSource : uint32_t {
    MAVK_REFERENCE_EXTERNAL = 0,
    MAVK_REFERENCE_INPUT1 = 1,
    MAVK_REFERENCE_INPUT2 = 2,
    MAVK_REFERENCE_FREERUN = 3,
};

// A source of the auto-circulate engine, the RP-188 transfer and the mixer's
// four-bit crosspoint fields (0 to 15); the mixer's default keys channel 1
// over input 1.
enum MAVKCrosspoint : uint32_t {
    MAVK_CROSSPOINT_CHANNEL1 = 0,
    MAVK_CROSSPOINT_CHANNEL2 = 1,
    MAVK_CROSSPOINT_INPUT1 = 2,
    MAVK_CROSSPOINT_INPUT2 = 3,
    MAVK_CROSSPOINT_LAST = 15,
};

// Source codes of the second-generation crosspoint (registers 136 to 140).
// A code below 128 is a block's YCbCr-side output, the same code plus 128
// its RGB-side output.
enum MAVKT2CrosspointSelections : uint32_t {
    MAVK_XptBlack = 0,
    MAVK_XptSDIIn1 = 1,
    MAVK_XptSDIIn2 = 2,
    MAVK_XptLUT1YUV = 4,
    MAVK_XptCSC1VidYUV = 5,
    MAVK_XptConversionModule = 6,
    MAVK_XptCompressionModule = 7,
    MAVK_XptFrameBuffer1YUV = 8,
    MAVK_XptFrameSync1YUV = 9,
    MAVK_XptFrameSync2YUV = 10,
    MAVK_XptDuallinkOut = 11,
    MAVK_XptAlphaOut = 12,
    MAVK_XptCSC1KeyYUV = 14,
    MAVK_XptFrameBuffer2YUV = 15,
    MAVK_XptCSC2VidYUV = 16,
    MAVK_XptCSC2KeyYUV = 17,
    MAVK_XptMixerVidYUV = 18,
    MAVK_XptMixerKeyYUV = 19,
    MAVK_XptDuallinkInRGB = 131,
    MAVK_XptLUT1RGB = 132,
    MAVK_XptCSC1VidRGB = 133,
    MAVK_XptFrameBuffer1RGB = 136,
    MAVK_XptFrameSync1RGB = 137,
    MAVK_XptFrameSync2RGB = 138,
    MAVK_XptDuallinkOutRGB = 139,
    MAVK_XptLUT2RGB = 141,
    MAVK_XptFrameBuffer2RGB = 143,
    MAVK_XptCSC2VidRGB = 144,
};

// The stored FPGA images a board can switch between; 0 asks for no switch.
enum MAVKBitfileType : uint32_t {
    MAVK_BITFILE_NONE = 0,
    MAVK_BITFILE_LARK_SD = 1,
    MAVK_BITFILE_LARK_HD = 2,
    MAVK_BITFILE_TARN2_DOWNCONVERT = 3,
    MAVK_BITFILE_TARN2_UPCONVERT = 4,
    MAVK_BITFILE_NOX_SD = 5,
    MAVK_BITFILE_NOX_HD = 6,
    MAVK_BITFILE_TARN3_DOWNCONVERT = 9,
    MAVK_BITFILE_TARN3_UPCONVERT = 10,
    MAVK_BITFILE_TARN3_1080_TO_720 = 11,
    MAVK_BITFILE_TARN3_720_TO_1080 = 12,
    MAVK_BITFILE_NOX_QREZ_HD = 13,
    MAVK_BITFILE_LARK2_SD = 15,
    MAVK_BITFILE_LARK2_HD = 16,
};

// Which of the card's two FPGAs a bitfile information block describes.
enum MAVKT2BitFileType : uint32_t {
    MAVK_T2_BITFILE_VIDEO = 0,
    MAVK_T2_BITFILE_PCI = 1,
};

// 1 to 4 are the card's DMA engines; the system test also names a
// programmed copy (0) and a register copy (5) that never reach the driver.
enum MAVKDMAEngine : uint32_t {
    MAVK_PIO = 0,
    MAVK_DMA1 = 1,
    MAVK_DMA2 = 2,
    MAVK_DMA3 = 3,
    MAVK_DMA4 = 4,
    MAVK_REGISTER_COPY = 5,
};

enum MAVKFieldID : uint32_t {
    MAVK_FIELD0 = 0,
    MAVK_FIELD1 = 1,
};

// Interrupt kinds as the driver counts and waits for them. (The driver's own
// name for this set begins with an underscore and a capital, which C++
// reserves, so it is spelt without them here.)
enum INTERRUPT_ENUMS : uint32_t {
    eOutputVerticalInterrupt = 0,
    eInput1VerticalInterrupt = 2,
    eInput2VerticalInterrupt = 3,
    eAudioInterrupt = 4,
    eAudioInWrapInterrupt = 5,
    eAudioOutWrapInterrupt = 6,
    eDMA1Interrupt = 7,
    eDMA2Interrupt = 8,
    eDMA3Interrupt = 9,
    eDMA4Interrupt = 10,
    eChangeEvent = 11,
    eUartTxInterrupt = 14,
    eUartRxInterrupt = 15,
};

// Register 20 read whole.
using MAVKInterruptMask = uint32_t;

// The driver's debug message sets; the library only passes one through and
// names none.
enum MAVK_DriverDebugMessageSet : uint32_t {};

// The Mira's analog video ADC mode, a four-bit field: 0 to 11 SD, 12 to 15 HD.
enum MAVKMiraVideoADCMode : uint32_t {
    MAVK_MIRA_ADC_FIRST_SD_MODE = 0,
    MAVK_MIRA_ADC_LAST_SD_MODE = 11,
    MAVK_MIRA_ADC_FIRST_HD_MODE = 12,
    MAVK_MIRA_ADC_LAST_HD_MODE = 15,
};

// Downstream keyer modes: which foreground is keyed over which background.
enum MAVKDSKMode : uint32_t {
    MAVK_DSK_MODE_OFF = 0,
    MAVK_DSK_MODE_FB_OVER_MATTE = 1,
    MAVK_DSK_MODE_FB_OVER_VIDEO_IN = 2,
    MAVK_DSK_MODE_GRAPHIC_OVER_MATTE = 3,
    MAVK_DSK_MODE_GRAPHIC_OVER_VIDEO_IN = 4,
    MAVK_DSK_MODE_GRAPHIC_OVER_FB = 5,
};
