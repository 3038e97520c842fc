// The card's register map: every field the card API reads or writes, as one
// table of (register, mask, shift) rows. The accessors of CMAVKCard name a row
// and do nothing else; a field that exists once per channel, converter or
// frame synchroniser holds the register of each and the rule that picks one.
#pragma once

#include "classes/mavktypes.h"
#include "classes/vorn2routing.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

// How an accessor's channel argument picks between a field's two registers.
enum class MAVKChannelRule : uint8_t {
    // MAVKFieldRegister returns reg for this rule, and MapIsConsistent rejects a None row whose
    // reg2 differs from reg, so a field with one register can never reach a second.
    None,         // one register
    // Pair uses this rule unless told otherwise. MAVKFieldRegister compares the select value with
    // MAVK_CHANNEL1, so a value outside the channel constants still lands on the second register.
    Channel,      // 1 picks the first register, every other value the second
    // This is the reverse of Channel: the test is against MAVK_CHANNEL2, so unknown values fall to
    // the first register. Only the RP188Source row (registers 29 and 64) uses it.
    RP188Source,  // 2 picks the second register, every other value the first
    // The test is against the literal 0, not a channel constant. The four frame-synchroniser rows
    // use this rule with registers 132 and 134.
    FrameSync,    // 0 picks the first register, every other value the second
};

// Rows of the map, in table order.
enum class MAVKField : uint16_t {
    // Register 0, global control.
    GlobalControl, FrameRate, FrameRateHigh, FrameGeometry, Standard, ReferenceSource,
    // Enumerator order is table order: MapIsConsistent requires row i of kMap to carry enumerator
    // i. Adding, removing or moving a field here needs the same change to kMap, or the build
    // fails.
    ReferenceVoltage, Smpte372, LEDState, RegisterWritemode, DualLinkInputEnable,
    // RP188Mode1 and RP188Mode2 are bits 28 and 29 of register 0, and both rows carry the name
    // RP188Mode. The name alone therefore does not pick one row.
    DualLinkOutputEnable, RP188Mode1, RP188Mode2, ColorCorrectionHostAccessBank,
    // Registers 1 and 5, channel control.
    ChannelControl, Mode, FrameBufferFormat, AlphaFromInput2Bit, Channel2Disable,
    // NoxDownconvertInput and the TMiraInputSelect after it are single bits 14 and 15 of register
    // 1 only, not paired with register 5.
    FrameBufferOrientation, FrameBufferQuarterSizeMode, FrameBufferMode, NoxDownconvertInput,
    // T2FrameBufferSize is the two-bit field 0x300000 at shift 20, present on both channel
    // registers.
    TMiraInputSelect, DitherFor8BitInputs, T2FrameBufferSize,
    // Frame numbers.
    PCIAccessFrame, OutputFrame, InputFrame,
    // Video processing, timing and status.
    VideoProcessingControl, VideoLimiting, VideoProcessingControlCrosspoint, MixerCoefficient,
    SplitControl, FlatMatteValue, OutputTimingControl, PanControl, FlashProgramControl,
    // Force64 and Autodetect64Bit are bits 4 and 5 of register 48. Autodetect64Bit's row is named
    // 64BitAutodetect, so enumerator and name differ here.
    LineCount, StatusRegister, InputStatusRegister, Force64, Autodetect64Bit, BoardID,
    // Audio.
    AudioControl, AudioLoopBack, AudioEightChannels, AudioRate, AudioSixteenChannels,
    // AudioAnalogLevel is bit 29 and AudioBufferSize bit 31 of register 24. AudioSource,
    // AudioLastOut and AudioLastIn are whole registers 25 to 27.
    AudioAnalogLevel, AudioBufferSize, AudioSource, AudioLastOut, AudioLastIn,
    // RP-188 source and colour correction.
    RP188Source, ColorCorrectionSaturation, ColorCorrectionOutputBank, ColorCorrectionMode,
    // Second-generation outputs and converters.
    T2VideoDACMode, NoxAnalogOutputSelect, T2AnalogOutHTiming, MiraVideoADCMode,
    // SDI output 1 uses register 129 and output 2 register 130 with the same layout: standard in
    // bits 0 to 2, Nox select in bits 4 and 5, H timing in bits 8 to 15.
    T2SDI1OutStandard, NoxSDIOutput1Select, T2SDI1OutHTiming,
    T2SDI2OutStandard, NoxSDIOutput2Select, T2SDI2OutHTiming,
    T2ConverterInStandard, T2DownConvertMode, T2ConverterPulldown, T2UpConvertMode,
    // The converter fields all live in register 131: in-standard bits 0 to 2, down-convert mode 4
    // and 5, pulldown bit 6, up-convert mode 8 to 10, out-standard 12 to 14.
    T2ConverterOutStandard,
    // Frame synchronisers.
    T2FrameSyncControlFrameFormat, T2FrameSyncControlGeometry, T2FrameSyncControlStandard,
    // Frame delay is the six-bit field 0x3F000000 at shift 24. Like the other three, it picks
    // register 132 or 134 by the FrameSync rule.
    T2FrameSyncControlFrameDelay,
    // Crosspoint selects.
    T2Xpt1CompressionModInputSelect, T2Xpt1ConversionModInputSelect,
    T2Xpt1ColorSpaceConverterInputSelect, T2Xpt1LUTInputSelect,
    T2Xpt2DuallinkOutInputSelect, T2Xpt2FrameSync2InputSelect, T2Xpt2FrameSync1InputSelect,
    // The Xpt2 group lists DuallinkOut, FrameSync2, FrameSync1, FrameBuffer1 in that order. kMap
    // repeats this exact order, which the index check requires.
    T2Xpt2FrameBuffer1InputSelect,
    T2Xpt3CSC1KeyInputSelect, T2Xpt3SDIOut2InputSelect, T2Xpt3SDIOut1InputSelect,
    T2Xpt3AnalogOutInputSelect,
    T2Xpt4MixerBGKeyInputSelect, T2Xpt4MixerBGVidInputSelect, T2Xpt4MixerFGKeyInputSelect,
    T2Xpt4MixerFGVidInputSelect,
    T2Xpt5CSC2KeyInputSelect, T2Xpt5CSC2VidInputSelect, T2Xpt5XptLUT2InputSelect,
    // Each crosspoint group Xpt1 to Xpt5 has four selects. All are Single rows, so the channel
    // argument never changes their register.
    T2Xpt5FrameBuffer2InputSelect,
    // Colour-space converters.
    T2ColorSpaceVideoKeySyncFail, T2ColorSpaceMakeAlphaFromKey, T2ColorSpaceMatrixSelect,
    // RGBBlackRange is the one flag in the next register, bit 31 of 143 or 148.
    T2ColorSpaceUseCustomCoefficient, T2ColorSpaceRGBBlackRange,
    // The ten custom coefficients in order, so that coefficient k is
    // T2ColorSpaceCoefficient1 + k - 1.
    T2ColorSpaceCoefficient1, T2ColorSpaceCoefficient2, T2ColorSpaceCoefficient3,
    T2ColorSpaceCoefficient4, T2ColorSpaceCoefficient5, T2ColorSpaceCoefficient6,
    T2ColorSpaceCoefficient7, T2ColorSpaceCoefficient8, T2ColorSpaceCoefficient9,
    T2ColorSpaceCoefficient10,
    // Driver-held registers.
    T2InputVideoSelect, T2SecondaryVideoFormat, BitfileFlags, ColorSpaceMatrixOverride,
    LUTSelect, LUTTypeLoaded,
    SDProcAmpControlsInitialized, SDBrightnessAdjustment, SDContrastAdjustment,
    SDSaturationAdjustment, SDHueAdjustment, SDCbOffsetAdjustment, SDCrOffsetAdjustment,
    HDProcAmpControlsInitialized, HDBrightnessAdjustment, HDContrastAdjustment,
    HDSaturationAdjustmentCb, HDSaturationAdjustmentCr, HDCbOffsetAdjustment,
    HDCrOffsetAdjustment,
    // Count is not a row. It is the number of rows, and MapIsConsistent requires kMap to have
    // exactly this many entries.
    Count
};

// One masked field of one register, or of one register of a pair.
struct MAVKRegisterField {
    // This must equal the row's index in kMap. MAVKRegisterFieldOf indexes by the enumerator and
    // never searches.
    MAVKField field;
    // Channel rules and FrameSync hand this register to select values MAVK_CHANNEL1 and 0.
    // RP188Source hands it to every value except MAVK_CHANNEL2.
    uint32_t reg;     // the register, or the first of the pair
    uint32_t reg2;    // the second of the pair; reg for a single register
    // The mask is written in register position, not shifted down. For example, FrameGeometry's
    // 0x78 with shift 3 covers bits 3 to 6. The mask is never zero, and driver registers always
    // use the whole mask.
    uint32_t mask;
    uint32_t shift;   // always the mask's lowest set bit
    // A rule other than None is what lets reg2 differ from reg. MapIsConsistent does not require a
    // paired row's two registers to differ.
    MAVKChannelRule rule;
    // Names are not unique, as with FrameRate and FrameRateHigh, both named FrameRate, and the ten
    // coefficients, which share one name.
    const char* name; // the accessors' name without Set, Get, Write or Read, or what
                      // a row without accessors of its own holds
};

// Registers from this number up are held by the driver, always whole.
constexpr uint32_t kMAVKFirstVirtualRegister = 10000;

namespace mavkregister_detail {

// A field with this mask covers all 32 bits, so its shift is 0.
constexpr uint32_t kWhole = 0xFFFFFFFF;

// Setting reg2 to reg together with rule None is exactly the pairing MapIsConsistent accepts for
// one-register rows.
constexpr MAVKRegisterField Single(MAVKField f, uint32_t reg, uint32_t mask, uint32_t shift,
                                   const char* name) {
    return {f, reg, reg, mask, shift, MAVKChannelRule::None, name};
}

// The rule defaults to Channel. Only the RP188Source and frame-synchroniser rows pass another
// rule.
constexpr MAVKRegisterField Pair(MAVKField f, uint32_t reg, uint32_t reg2, uint32_t mask,
                                 uint32_t shift, const char* name,
                                 MAVKChannelRule rule = MAVKChannelRule::Channel) {
    return {f, reg, reg2, mask, shift, rule, name};
}

// The crosspoint fields are the routing builders' own entries.
constexpr MAVKRegisterField Crosspoint(MAVKField f, const Vorn2RoutingEntry& entry,
                                       const char* name) {
    // The routing entry's fields are copied into a one-register row. A routing entry whose shift
    // is not its mask's lowest set bit fails the build here.
    return Single(f, entry.registerNumber, entry.mask, entry.shift, name);
}

// Coefficient k of a colour-space converter: register 142 or 147 plus
// (k - 1) / 2, low half for odd k and high half for even k.
constexpr MAVKRegisterField Coefficient(MAVKField f, uint32_t k, const char* name) {
    // For k = 1, offset 0 gives register 142 or 147 with the low 11 bits 0x7FF. For k = 2 it gives
    // the same registers with 0x7FF0000 at shift 16. For k = 10, offset 4 gives registers 146 or
    // 151, high half.
    const uint32_t offset = (k - 1) / 2;
    // Odd k picks the low half and even k the high half. Two coefficients share each register, and
    // five registers hold the ten coefficients for each converter.
    return k % 2 == 1 ? Pair(f, 142 + offset, 147 + offset, 0x7FF, 0, name)
                      : Pair(f, 142 + offset, 147 + offset, 0x7FF0000, 16, name);
}

// Driver rows take the whole register with no channel rule, which matches both the
// virtual-register and the None checks in MapIsConsistent.
constexpr MAVKRegisterField Driver(MAVKField f, uint32_t reg, const char* name) {
    return Single(f, reg, kWhole, 0, name);
}

using F = MAVKField;
using R = MAVKChannelRule;

// Rows are laid out in MAVKField order, so a row's position is its enumerator's value. The
// static_assert below enforces this.
inline constexpr MAVKRegisterField kMap[] = {
    Single(F::GlobalControl, 0, kWhole, 0, "GlobalControl"),
    Single(F::FrameRate, 0, 0x7, 0, "FrameRate"),
    Single(F::FrameRateHigh, 0, 0x400000, 22, "FrameRate"),
    Single(F::FrameGeometry, 0, 0x78, 3, "FrameGeometry"),
    Single(F::Standard, 0, 0x380, 7, "Standard"),
    Single(F::ReferenceSource, 0, 0xC00, 10, "ReferenceSource"),
    Single(F::ReferenceVoltage, 0, 0x1000, 12, "ReferenceVoltage"),
    Single(F::Smpte372, 0, 0x8000, 15, "Smpte372"),
    Single(F::LEDState, 0, 0xF0000, 16, "LEDState"),
    Single(F::RegisterWritemode, 0, 0x300000, 20, "RegisterWritemode"),
    Single(F::DualLinkInputEnable, 0, 0x800000, 23, "DualLinkInputEnable"),
    Single(F::DualLinkOutputEnable, 0, 0x8000000, 27, "DualLinkOutputEnable"),
    Single(F::RP188Mode1, 0, 0x10000000, 28, "RP188Mode"),
    Single(F::RP188Mode2, 0, 0x20000000, 29, "RP188Mode"),
    Single(F::ColorCorrectionHostAccessBank, 0, 0xC0000000, 30, "ColorCorrectionHostAccessBank"),

    Pair(F::ChannelControl, 1, 5, kWhole, 0, "ChControl"),
    Pair(F::Mode, 1, 5, 0x1, 0, "Mode"),
    Pair(F::FrameBufferFormat, 1, 5, 0x1E, 1, "FrameBufferFormat"),
    Single(F::AlphaFromInput2Bit, 1, 0x20, 5, "AlphaFromInput2Bit"),
    Single(F::Channel2Disable, 5, 0x80, 7, "Channel2Disable"),
    Pair(F::FrameBufferOrientation, 1, 5, 0x400, 10, "FrameBufferOrientation"),
    Pair(F::FrameBufferQuarterSizeMode, 1, 5, 0x800, 11, "FrameBufferQuarterSizeMode"),
    Pair(F::FrameBufferMode, 1, 5, 0x1000, 12, "FrameBufferMode"),
    Single(F::NoxDownconvertInput, 1, 0x4000, 14, "NoxDownconvertInput"),
    Single(F::TMiraInputSelect, 1, 0x8000, 15, "TMiraInputSelect"),
    Pair(F::DitherFor8BitInputs, 1, 5, 0x10000, 16, "DitherFor8BitInputs"),
    Pair(F::T2FrameBufferSize, 1, 5, 0x300000, 20, "T2FrameBufferSize"),

    Pair(F::PCIAccessFrame, 2, 6, kWhole, 0, "PCIAccessFrame"),
    Pair(F::OutputFrame, 3, 7, kWhole, 0, "OutputFrame"),
    Pair(F::InputFrame, 4, 8, kWhole, 0, "InputFrame"),

    Single(F::VideoProcessingControl, 9, kWhole, 0, "VideoProcessingControl"),
    Single(F::VideoLimiting, 9, 0x1800, 11, "VideoLimiting"),
    Single(F::VideoProcessingControlCrosspoint, 10, kWhole, 0, "VideoProcessingControlCrosspoint"),
    Single(F::MixerCoefficient, 11, kWhole, 0, "MixerCoefficient"),
    Single(F::SplitControl, 12, kWhole, 0, "SplitControl"),
    Single(F::FlatMatteValue, 13, kWhole, 0, "FlatMatteValue"),
    Single(F::OutputTimingControl, 14, kWhole, 0, "OutputTimingControl"),
    Single(F::PanControl, 15, kWhole, 0, "PanControl"),
    Single(F::FlashProgramControl, 17, kWhole, 0, "FlashProgramControl"),
    Single(F::LineCount, 18, kWhole, 0, "LineCount"),
    Single(F::StatusRegister, 21, kWhole, 0, "StatusRegister"),
    Single(F::InputStatusRegister, 22, kWhole, 0, "InputStatusRegister"),
    Single(F::Force64, 48, 0x10, 4, "Force64"),
    Single(F::Autodetect64Bit, 48, 0x20, 5, "64BitAutodetect"),
    Single(F::BoardID, 50, kWhole, 0, "BoardID"),

    Single(F::AudioControl, 24, kWhole, 0, "AudioControl"),
    Single(F::AudioLoopBack, 24, 0x8, 3, "AudioLoopBack"),
    Single(F::AudioEightChannels, 24, 0x10000, 16, "NumberAudioChannels"),
    Single(F::AudioRate, 24, 0x40000, 18, "AudioRate"),
    Single(F::AudioSixteenChannels, 24, 0x100000, 20, "NumberAudioChannels"),
    Single(F::AudioAnalogLevel, 24, 0x20000000, 29, "AudioAnalogLevel"),
    Single(F::AudioBufferSize, 24, 0x80000000, 31, "AudioBufferSize"),
    Single(F::AudioSource, 25, kWhole, 0, "AudioSource"),
    Single(F::AudioLastOut, 26, kWhole, 0, "AudioLastOut"),
    Single(F::AudioLastIn, 27, kWhole, 0, "AudioLastIn"),

    Pair(F::RP188Source, 29, 64, 0xFF000000, 24, "RP188Source", R::RP188Source),
    Pair(F::ColorCorrectionSaturation, 68, 69, 0x3FF, 0, "ColorCorrectionSaturation"),
    Pair(F::ColorCorrectionOutputBank, 68, 69, 0x10000, 16, "ColorCorrectionOutputBank"),
    Pair(F::ColorCorrectionMode, 68, 69, 0x60000, 17, "ColorCorrectionMode"),

    Single(F::T2VideoDACMode, 128, 0x1F, 0, "T2VideoDACMode"),
    // The Nox's output select lies inside the field the other boards use for
    // the analog output's H timing; each board uses one of the two.
    Single(F::NoxAnalogOutputSelect, 128, 0x300, 8, "NoxAnalogOutputSelect"),
    Single(F::T2AnalogOutHTiming, 128, 0xFF00, 8, "T2AnalogOutHTiming"),
    Single(F::MiraVideoADCMode, 128, 0xF0000, 16, "MiraVideoADCMode"),
    Single(F::T2SDI1OutStandard, 129, 0x7, 0, "T2SDI1OutStandard"),
    Single(F::NoxSDIOutput1Select, 129, 0x30, 4, "NoxSDIOutput1Select"),
    Single(F::T2SDI1OutHTiming, 129, 0xFF00, 8, "T2SDI1OutHTiming"),
    Single(F::T2SDI2OutStandard, 130, 0x7, 0, "T2SDI2OutStandard"),
    Single(F::NoxSDIOutput2Select, 130, 0x30, 4, "NoxSDIOutput2Select"),
    Single(F::T2SDI2OutHTiming, 130, 0xFF00, 8, "T2SDI2OutHTiming"),
    Single(F::T2ConverterInStandard, 131, 0x7, 0, "T2ConverterInStandard"),
    Single(F::T2DownConvertMode, 131, 0x30, 4, "T2DownConvertMode"),
    Single(F::T2ConverterPulldown, 131, 0x40, 6, "T2ConverterPulldown"),
    Single(F::T2UpConvertMode, 131, 0x700, 8, "T2UpConvertMode"),
    Single(F::T2ConverterOutStandard, 131, 0x7000, 12, "T2ConverterOutStandard"),

    Pair(F::T2FrameSyncControlFrameFormat, 132, 134, 0xF, 0, "T2FrameSyncControlFrameFormat", R::FrameSync),
    Pair(F::T2FrameSyncControlGeometry, 132, 134, 0xF0, 4, "T2FrameSyncControlGeometry", R::FrameSync),
    Pair(F::T2FrameSyncControlStandard, 132, 134, 0x700, 8, "T2FrameSyncControlStandard", R::FrameSync),
    Pair(F::T2FrameSyncControlFrameDelay, 132, 134, 0x3F000000, 24, "T2FrameSyncControlFrameDelay",
         R::FrameSync),

    Crosspoint(F::T2Xpt1CompressionModInputSelect, CompressionModInputSelectEntry,
               "T2Xpt1CompressionModInputSelect"),
    Crosspoint(F::T2Xpt1ConversionModInputSelect, ConversionModInputSelectEntry,
               "T2Xpt1ConversionModInputSelect"),
    Crosspoint(F::T2Xpt1ColorSpaceConverterInputSelect, CSC1VidInputSelectEntry,
               "T2Xpt1ColorSpaceConverterInputSelect"),
    Crosspoint(F::T2Xpt1LUTInputSelect, XptLUTInputSelectEntry, "T2Xpt1LUTInputSelect"),
    Crosspoint(F::T2Xpt2DuallinkOutInputSelect, DuallinkOutInputSelectEntry,
               "T2Xpt2DuallinkOutInputSelect"),
    Crosspoint(F::T2Xpt2FrameSync2InputSelect, FrameSync2InputSelectEntry,
               "T2Xpt2FrameSync2InputSelect"),
    Crosspoint(F::T2Xpt2FrameSync1InputSelect, FrameSync1InputSelectEntry,
               "T2Xpt2FrameSync1InputSelect"),
    Crosspoint(F::T2Xpt2FrameBuffer1InputSelect, FrameBuffer1InputSelectEntry,
               "T2Xpt2FrameBuffer1InputSelect"),
    Crosspoint(F::T2Xpt3CSC1KeyInputSelect, CSC1KeyInputSelectEntry, "T2Xpt3CSC1KeyInputSelect"),
    Crosspoint(F::T2Xpt3SDIOut2InputSelect, SDIOut2InputSelectEntry, "T2Xpt3SDIOut2InputSelect"),
    Crosspoint(F::T2Xpt3SDIOut1InputSelect, SDIOut1InputSelectEntry, "T2Xpt3SDIOut1InputSelect"),
    Crosspoint(F::T2Xpt3AnalogOutInputSelect, AnalogOutInputSelectEntry,
               "T2Xpt3AnalogOutInputSelect"),
    Crosspoint(F::T2Xpt4MixerBGKeyInputSelect, MixerBGKeyInputSelectEntry,
               "T2Xpt4MixerBGKeyInputSelect"),
    Crosspoint(F::T2Xpt4MixerBGVidInputSelect, MixerBGVidInputSelectEntry,
               "T2Xpt4MixerBGVidInputSelect"),
    Crosspoint(F::T2Xpt4MixerFGKeyInputSelect, MixerFGKeyInputSelectEntry,
               "T2Xpt4MixerFGKeyInputSelect"),
    Crosspoint(F::T2Xpt4MixerFGVidInputSelect, MixerFGVidInputSelectEntry,
               "T2Xpt4MixerFGVidInputSelect"),
    Crosspoint(F::T2Xpt5CSC2KeyInputSelect, CSC2KeyInputSelectEntry, "T2Xpt5CSC2KeyInputSelect"),
    Crosspoint(F::T2Xpt5CSC2VidInputSelect, CSC2VidInputSelectEntry, "T2Xpt5CSC2VidInputSelect"),
    Crosspoint(F::T2Xpt5XptLUT2InputSelect, XptLUT2InputSelectEntry, "T2Xpt5XptLUT2InputSelect"),
    Crosspoint(F::T2Xpt5FrameBuffer2InputSelect, FrameBuffer2InputSelectEntry,
               "T2Xpt5FrameBuffer2InputSelect"),

    Pair(F::T2ColorSpaceVideoKeySyncFail, 142, 147, 0x10000000, 28, "T2ColorSpaceVideoKeySyncFail"),
    Pair(F::T2ColorSpaceMakeAlphaFromKey, 142, 147, 0x20000000, 29, "T2ColorSpaceMakeAlphaFromKey"),
    Pair(F::T2ColorSpaceMatrixSelect, 142, 147, 0x40000000, 30, "T2ColorSpaceMatrixSelect"),
    Pair(F::T2ColorSpaceUseCustomCoefficient, 142, 147, 0x80000000, 31,
         "T2ColorSpaceUseCustomCoefficient"),
    Pair(F::T2ColorSpaceRGBBlackRange, 143, 148, 0x80000000, 31, "T2ColorSpaceRGBBlackRange"),
    Coefficient(F::T2ColorSpaceCoefficient1, 1, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient2, 2, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient3, 3, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient4, 4, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient5, 5, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient6, 6, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient7, 7, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient8, 8, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient9, 9, "T2ColorSpaceCustomCoefficients"),
    Coefficient(F::T2ColorSpaceCoefficient10, 10, "T2ColorSpaceCustomCoefficients"),

    Driver(F::T2InputVideoSelect, 10010, "T2InputVideoSelect"),
    Driver(F::T2SecondaryVideoFormat, 10011, "T2SecondaryVideoFormat"),
    Driver(F::BitfileFlags, 10022, "BitfileFlags"),
    Driver(F::ColorSpaceMatrixOverride, 10026, "ColorSpaceMatrixOverride"),
    Driver(F::LUTSelect, 10027, "LUTSelect"),
    Driver(F::LUTTypeLoaded, 10028, "LUTTypeLoaded"),
    Driver(F::SDProcAmpControlsInitialized, 10045, "SDProcAmpControlsInitialized"),
    Driver(F::SDBrightnessAdjustment, 10046, "SDBrightnessAdjustment"),
    Driver(F::SDContrastAdjustment, 10047, "SDContrastAdjustment"),
    Driver(F::SDSaturationAdjustment, 10048, "SDSaturationAdjustment"),
    Driver(F::SDHueAdjustment, 10049, "SDHueAdjustment"),
    Driver(F::SDCbOffsetAdjustment, 10050, "SDCbOffsetAdjustment"),
    Driver(F::SDCrOffsetAdjustment, 10051, "SDCrOffsetAdjustment"),
    Driver(F::HDProcAmpControlsInitialized, 10065, "HDProcAmpControlsInitialized"),
    Driver(F::HDBrightnessAdjustment, 10066, "HDBrightnessAdjustment"),
    Driver(F::HDContrastAdjustment, 10067, "HDContrastAdjustment"),
    Driver(F::HDSaturationAdjustmentCb, 10068, "HDSaturationAdjustmentCb"),
    Driver(F::HDSaturationAdjustmentCr, 10069, "HDSaturationAdjustmentCr"),
    Driver(F::HDCbOffsetAdjustment, 10071, "HDCbOffsetAdjustment"),
    Driver(F::HDCrOffsetAdjustment, 10072, "HDCrOffsetAdjustment"),
};

// Every row sits at its own index, its shift is its mask's lowest bit, and
// the driver's registers are accessed whole.
constexpr bool MapIsConsistent() {
    // A missing or extra row changes the array's size against Count and fails here, before any
    // index check.
    if (std::size(kMap) != static_cast<size_t>(MAVKField::Count)) return false;
    for (size_t i = 0; i < std::size(kMap); ++i) {
        const MAVKRegisterField& f = kMap[i];
        // This catches a row placed out of order even when the count is right, for example two
        // rows swapped.
        if (static_cast<size_t>(f.field) != i) return false;
        // A zero mask is rejected first, since countr_zero of 0 is 32. For example,
        // FrameRateHigh's 0x400000 must have shift 22. Only the lowest bit is checked, not whether
        // the mask's bits are contiguous.
        if (f.mask == 0 || f.shift != static_cast<uint32_t>(std::countr_zero(f.mask))) return false;
        // Any register at kMAVKFirstVirtualRegister or above must use kWhole, so driver-held
        // fields are never partial.
        if (f.reg >= kMAVKFirstVirtualRegister && f.mask != kWhole) return false;
        // Only None rows are checked here. A Pair row may use any reg2.
        if (f.rule == MAVKChannelRule::None && f.reg2 != f.reg) return false;
    }
    return true;
}
// The check runs at compile time, so a table that breaks any rule stops the build rather than
// misbehaving at run time.
static_assert(MapIsConsistent());

}  // namespace mavkregister_detail

// This is a reference to the array itself, so its size stays part of the type for std::size and
// range loops outside the namespace.
inline constexpr auto& kMAVKRegisterMap = mavkregister_detail::kMap;

// The enumerator's value is used as the table index, which MapIsConsistent proves is the row's
// position. The argument must be a real field, not Count, because the index is not checked.
constexpr const MAVKRegisterField& MAVKRegisterFieldOf(MAVKField field) {
    return kMAVKRegisterMap[static_cast<size_t>(field)];
}

// The register a field's accessor reaches for a channel, converter or frame
// synchroniser select value.
constexpr uint32_t MAVKFieldRegister(const MAVKRegisterField& f, uint32_t select) {
    // The select value only matters for rows whose rule is not None. Each case returns either reg
    // or reg2, never another register.
    switch (f.rule) {
        // For example, ChannelControl with MAVK_CHANNEL1 gives register 1, and any other select
        // gives 5.
        case MAVKChannelRule::Channel: return select == MAVK_CHANNEL1 ? f.reg : f.reg2;
        // RP188Source with MAVK_CHANNEL2 gives register 64, and every other select, including
        // MAVK_CHANNEL1, gives 29.
        case MAVKChannelRule::RP188Source: return select == MAVK_CHANNEL2 ? f.reg2 : f.reg;
        // A frame-synchroniser field with select 0 gives register 132, and any non-zero select
        // gives 134.
        case MAVKChannelRule::FrameSync: return select == 0 ? f.reg : f.reg2;
        case MAVKChannelRule::None: break;
    }
    // None rows reach this line, and so do rule values that match no case. Both return the first
    // register.
    return f.reg;
}

// The card registers that have names: 0 to 151.
constexpr uint32_t kMAVKNamedRegisterCount = 152;
