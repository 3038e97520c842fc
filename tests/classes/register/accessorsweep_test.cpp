// Every plain accessor of the register map on the simulated card: a setter
// changes exactly its field of the register its channel picks, and its getter
// reads the field back.
#include "opencard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using F = MAVKField;

// How the accessor's select argument picks the register, as the register
// tables state it.
enum class Sel { None, Channel, RP188Source, FrameSync };

// Picks the register an accessor is expected to reach for a select value; with reg 1 and reg2 5 a
// Channel row gives 1 for select 1 and 5 for 0, 2 or 3.
uint32_t ExpectedRegister(Sel sel, uint32_t reg, uint32_t reg2, uint32_t select) {
    switch (sel) {
        case Sel::None: return reg;
        // Only select 1 reaches the first register; every other select, 0 included, reaches the
        // second.
        case Sel::Channel: return select == 1 ? reg : reg2;
        // Only select 2 reaches the second register.
        case Sel::RP188Source: return select == 2 ? reg2 : reg;
        // Only select 0 reaches the first register.
        case Sel::FrameSync: return select == 0 ? reg : reg2;
    }
    // Reached only for a value outside the four enumerators, which the tables never use.
    return reg;
}

// Calls an accessor of any shape with the value and the select argument; the
// select goes to the parameter typed as a channel or a frame synchroniser.
template <typename P>
constexpr bool kIsSelect = std::is_same_v<P, MAVKChannel> || std::is_same_v<P, MAVKT2FrameSyncSelect>;

// Builds one argument of a setter call: the select for a parameter typed as a channel or a frame
// synchroniser, otherwise the value cast to the parameter's type. Parameters are matched by type,
// not position, so SetOutputFrame gets its arguments in whatever order it declares them.
template <typename P>
P SetterArg(uint32_t value, uint32_t select) {
    if constexpr (kIsSelect<P>) {
        return static_cast<P>(select);
    } else {
        return static_cast<P>(value);
    }
}

// Finds the first pointer among the parameter types and yields the type it points to, or void when
// none is a pointer; for (MAVKChannel, uint32_t*) it yields uint32_t.
template <typename... A>
struct OutOf;
template <>
struct OutOf<> {
    using type = void;
};
// Checks the head type and recurses into the tail only when the head is not a pointer.
template <typename H, typename... T>
struct OutOf<H, T...> {
    using type = std::conditional_t<std::is_pointer_v<H>, std::remove_pointer_t<H>, typename OutOf<T...>::type>;
};

// Builds one argument of a getter call: the select for a select-typed parameter, otherwise the out
// pointer, so each other parameter of a getter must accept that pointer.
template <typename P, typename Out>
P GetterArg(Out* out, uint32_t select) {
    if constexpr (kIsSelect<P>) {
        return static_cast<P>(select);
    } else {
        return out;
    }
}

using Setter = bool (*)(CMAVKCard&, uint32_t value, uint32_t select);
using Getter = bool (*)(CMAVKCard&, uint32_t* value, uint32_t select);

// The type_identity tag lets A... be deduced from the member-pointer type, so the parameter pack
// can expand into one argument per parameter.
template <auto M, typename... A>
bool CallSetter(std::type_identity<bool (CMAVKCard::*)(A...)>, CMAVKCard& card, uint32_t value, uint32_t select) {
    return (card.*M)(SetterArg<A>(value, select)...);
}

// Each member pointer M gets its own plain function with the Setter signature, which lets
// kBindings hold setters of any shape as one pointer type.
template <auto M>
bool Set(CMAVKCard& card, uint32_t value, uint32_t select) {
    return CallSetter<M>(std::type_identity<decltype(M)>{}, card, value, select);
}

// The out-value starts as a sentinel so a getter that stores nothing shows.
template <auto M, typename... A>
bool CallGetter(std::type_identity<bool (CMAVKCard::*)(A...)>, CMAVKCard& card, uint32_t* value, uint32_t select) {
    using Out = typename OutOf<A...>::type;
    // Cast to Out, so the sentinel fits an enum, a bool or a word, whichever type the getter
    // fills.
    Out out = static_cast<Out>(0xBAD0BAD0u);
    // The card's return value is passed on unchanged, while the out value is widened to a word for
    // comparison.
    const bool read = (card.*M)(GetterArg<A>(&out, select)...);
    *value = static_cast<uint32_t>(out);
    return read;
}

// Mirrors Set for getters, giving one pointer type of the Getter signature per accessor.
template <auto M>
bool Get(CMAVKCard& card, uint32_t* value, uint32_t select) {
    return CallGetter<M>(std::type_identity<decltype(M)>{}, card, value, select);
}

// One accessor as the register tables describe it; the sweep and the map test both read these
// rows.
struct Binding {
    // Name used in failure messages.
    const char* name;
    // Several bindings can share one field, such as the per-channel and fixed-channel forms of
    // OutputFrame.
    MAVKField field;
    // How the select argument chooses between reg and reg2, as ExpectedRegister decodes it.
    Sel sel;
    // For Channel rows this is the register that select 1 reaches, and reg2 is the one every other
    // select reaches.
    uint32_t reg;
    // Equal to reg for single-register rows, which the sweep uses to skip checking a second
    // register.
    uint32_t reg2;
    // Must be nonzero, because the sweep derives the field's shift from its lowest set bit.
    uint32_t mask;
    Setter set;  // nullptr: the field is read only
    Getter get;  // nullptr: the field is write only
    // Set when the getter reports 0 or 1 rather than the field's raw bits.
    bool isBool;
};

using C = CMAVKCard;
// Short names that keep the table rows readable.
constexpr Sel kNo = Sel::None;
constexpr Sel kCh = Sel::Channel;
constexpr Sel kFs = Sel::FrameSync;
// Whole-register mask, used by the Write/Read accessor pairs.
constexpr uint32_t kAll = 0xFFFFFFFF;

// The register tables, accessor by accessor.
const Binding kBindings[] = {
    {"GlobalControl", F::GlobalControl, kNo, 0, 0, kAll, Set<&C::WriteGlobalControl>, Get<&C::ReadGlobalControl>, false},
    {"FrameGeometry", F::FrameGeometry, kNo, 0, 0, 0x78, nullptr, Get<&C::GetFrameGeometry>, false},
    {"Standard", F::Standard, kNo, 0, 0, 0x380, Set<&C::SetStandard>, Get<&C::GetStandard>, false},
    {"ReferenceVoltage", F::ReferenceVoltage, kNo, 0, 0, 0x1000, Set<&C::SetReferenceVoltage>, Get<&C::GetReferenceVoltage>, false},
    {"Smpte372", F::Smpte372, kNo, 0, 0, 0x8000, Set<&C::SetSmpte372>, Get<&C::GetSmpte372>, false},
    {"LEDState", F::LEDState, kNo, 0, 0, 0xF0000, Set<&C::SetLEDState>, Get<&C::GetLEDState>, false},
    {"RegisterWritemode", F::RegisterWritemode, kNo, 0, 0, 0x300000, Set<&C::SetRegisterWritemode>, Get<&C::GetRegisterWritemode>, false},
    {"DualLinkInputEnable", F::DualLinkInputEnable, kNo, 0, 0, 0x800000, Set<&C::SetDualLinkInputEnable>, Get<&C::GetDualLinkInputEnable>, true},
    {"DualLinkOutputEnable", F::DualLinkOutputEnable, kNo, 0, 0, 0x8000000, Set<&C::SetDualLinkOutputEnable>, Get<&C::GetDualLinkOutputEnable>, true},
    {"ColorCorrectionHostAccessBank", F::ColorCorrectionHostAccessBank, kNo, 0, 0, 0xC0000000, Set<&C::SetColorCorrectionHostAccessBank>, Get<&C::GetColorCorrectionHostAccessBank>, false},

    {"Ch1Control", F::ChannelControl, kNo, 1, 1, kAll, Set<&C::WriteCh1Control>, Get<&C::ReadCh1Control>, false},
    {"Ch2Control", F::ChannelControl, kNo, 5, 5, kAll, Set<&C::WriteCh2Control>, Get<&C::ReadCh2Control>, false},
    {"Mode", F::Mode, kCh, 1, 5, 0x1, nullptr, Get<&C::GetMode>, false},
    {"FrameBufferFormat", F::FrameBufferFormat, kCh, 1, 5, 0x1E, nullptr, Get<&C::GetFrameBufferFormat>, false},
    {"AlphaFromInput2Bit", F::AlphaFromInput2Bit, kNo, 1, 1, 0x20, Set<&C::SetAlphaFromInput2Bit>, Get<&C::GetAlphaFromInput2Bit>, false},
    {"Channel2Disable", F::Channel2Disable, kNo, 5, 5, 0x80, Set<&C::SetChannel2Disable>, Get<&C::GetChannel2Disable>, true},
    {"FrameBufferOrientation", F::FrameBufferOrientation, kCh, 1, 5, 0x400, Set<&C::SetFrameBufferOrientation>, Get<&C::GetFrameBufferOrientation>, false},
    {"FrameBufferQuarterSizeMode", F::FrameBufferQuarterSizeMode, kCh, 1, 5, 0x800, Set<&C::SetFrameBufferQuarterSizeMode>, Get<&C::GetFrameBufferQuarterSizeMode>, false},
    {"FrameBufferMode", F::FrameBufferMode, kCh, 1, 5, 0x1000, Set<&C::SetFrameBufferMode>, Get<&C::GetFrameBufferMode>, false},
    {"NoxDownconvertInput", F::NoxDownconvertInput, kNo, 1, 1, 0x4000, Set<&C::SetNoxDownconvertInput>, Get<&C::GetNoxDownconvertInput>, true},
    {"TMiraInputSelect", F::TMiraInputSelect, kNo, 1, 1, 0x8000, Set<&C::SetTMiraInputSelect>, Get<&C::GetTMiraInputSelect>, false},
    {"DitherFor8BitInputs", F::DitherFor8BitInputs, kCh, 1, 5, 0x10000, Set<&C::SetDitherFor8BitInputs>, Get<&C::GetDitherFor8BitInputs>, false},
    {"T2FrameBufferSize", F::T2FrameBufferSize, kCh, 1, 5, 0x300000, Set<&C::SetT2FrameBufferSize>, Get<&C::GetT2FrameBufferSize>, false},

    {"PCIAccessFrame", F::PCIAccessFrame, kCh, 2, 6, kAll, nullptr, Get<&C::GetPCIAccessFrame>, false},
    {"Ch1PCIAccessFrame", F::PCIAccessFrame, kNo, 2, 2, kAll, Set<&C::WriteCh1PCIAccessFrame>, Get<&C::ReadCh1PCIAccessFrame>, false},
    {"Ch2PCIAccessFrame", F::PCIAccessFrame, kNo, 6, 6, kAll, Set<&C::WriteCh2PCIAccessFrame>, Get<&C::ReadCh2PCIAccessFrame>, false},
    {"OutputFrame", F::OutputFrame, kCh, 3, 7, kAll, Set<&C::SetOutputFrame>, Get<&C::GetOutputFrame>, false},
    {"Ch1OutputFrame", F::OutputFrame, kNo, 3, 3, kAll, Set<&C::WriteCh1OutputFrame>, Get<&C::ReadCh1OutputFrame>, false},
    {"Ch2OutputFrame", F::OutputFrame, kNo, 7, 7, kAll, Set<&C::WriteCh2OutputFrame>, Get<&C::ReadCh2OutputFrame>, false},
    {"InputFrame", F::InputFrame, kCh, 4, 8, kAll, Set<&C::SetInputFrame>, Get<&C::GetInputFrame>, false},
    {"Ch1InputFrame", F::InputFrame, kNo, 4, 4, kAll, Set<&C::WriteCh1InputFrame>, Get<&C::ReadCh1InputFrame>, false},
    {"Ch2InputFrame", F::InputFrame, kNo, 8, 8, kAll, Set<&C::WriteCh2InputFrame>, Get<&C::ReadCh2InputFrame>, false},

    {"VideoProcessingControl", F::VideoProcessingControl, kNo, 9, 9, kAll, Set<&C::WriteVideoProcessingControl>, Get<&C::ReadVideoProcessingControl>, false},
    {"VideoLimiting", F::VideoLimiting, kNo, 9, 9, 0x1800, Set<&C::SetVideoLimiting>, Get<&C::GetVideoLimiting>, false},
    {"VideoProcessingControlCrosspoint", F::VideoProcessingControlCrosspoint, kNo, 10, 10, kAll, Set<&C::WriteVideoProcessingControlCrosspoint>, Get<&C::ReadVideoProcessingControlCrosspoint>, false},
    {"MixerCoefficient", F::MixerCoefficient, kNo, 11, 11, kAll, Set<&C::WriteMixerCoefficient>, Get<&C::ReadMixerCoefficient>, false},
    {"SplitControl", F::SplitControl, kNo, 12, 12, kAll, Set<&C::WriteSplitControl>, Get<&C::ReadSplitControl>, false},
    {"FlatMatteValue", F::FlatMatteValue, kNo, 13, 13, kAll, Set<&C::WriteFlatMatteValue>, Get<&C::ReadFlatMatteValue>, false},
    {"OutputTimingControl", F::OutputTimingControl, kNo, 14, 14, kAll, Set<&C::WriteOutputTimingControl>, Get<&C::ReadOutputTimingControl>, false},
    {"PanControl", F::PanControl, kNo, 15, 15, kAll, Set<&C::WritePanControl>, Get<&C::ReadPanControl>, false},
    {"FlashProgramControl", F::FlashProgramControl, kNo, 17, 17, kAll, nullptr, Get<&C::ReadFlashProgramControl>, false},
    {"LineCount", F::LineCount, kNo, 18, 18, kAll, nullptr, Get<&C::ReadLineCount>, false},
    {"StatusRegister", F::StatusRegister, kNo, 21, 21, kAll, nullptr, Get<&C::ReadStatusRegister>, false},
    {"InputStatusRegister", F::InputStatusRegister, kNo, 22, 22, kAll, nullptr, Get<&C::ReadInputStatusRegister>, false},
    {"Force64", F::Force64, kNo, 48, 48, 0x10, Set<&C::SetForce64>, Get<&C::GetForce64>, false},
    {"64BitAutodetect", F::Autodetect64Bit, kNo, 48, 48, 0x20, nullptr, Get<&C::Get64BitAutodetect>, false},

    {"AudioControl", F::AudioControl, kNo, 24, 24, kAll, Set<&C::WriteAudioControl>, Get<&C::ReadAudioControl>, false},
    {"AudioLoopBack", F::AudioLoopBack, kNo, 24, 24, 0x8, Set<&C::SetAudioLoopBack>, Get<&C::GetAudioLoopBack>, false},
    {"AudioRate", F::AudioRate, kNo, 24, 24, 0x40000, Set<&C::SetAudioRate>, Get<&C::GetAudioRate>, false},
    {"AudioAnalogLevel", F::AudioAnalogLevel, kNo, 24, 24, 0x20000000, Set<&C::SetAudioAnalogLevel>, Get<&C::GetAudioAnalogLevel>, false},
    {"AudioBufferSize", F::AudioBufferSize, kNo, 24, 24, 0x80000000, Set<&C::SetAudioBufferSize>, Get<&C::GetAudioBufferSize>, false},
    {"AudioSource", F::AudioSource, kNo, 25, 25, kAll, Set<&C::WriteAudioSource>, Get<&C::ReadAudioSource>, false},
    {"AudioLastOut", F::AudioLastOut, kNo, 26, 26, kAll, Set<&C::WriteAudioLastOut>, nullptr, false},
    {"AudioLastIn", F::AudioLastIn, kNo, 27, 27, kAll, nullptr, Get<&C::ReadAudioLastIn>, false},

    {"RP188Source", F::RP188Source, Sel::RP188Source, 29, 64, 0xFF000000, Set<&C::SetRP188Source>, Get<&C::GetRP188Source>, false},
    {"ColorCorrectionSaturation", F::ColorCorrectionSaturation, kCh, 68, 69, 0x3FF, Set<&C::SetColorCorrectionSaturation>, Get<&C::GetColorCorrectionSaturation>, false},
    {"ColorCorrectionOutputBank", F::ColorCorrectionOutputBank, kCh, 68, 69, 0x10000, Set<&C::SetColorCorrectionOutputBank>, Get<&C::GetColorCorrectionOutputBank>, false},
    {"ColorCorrectionMode", F::ColorCorrectionMode, kCh, 68, 69, 0x60000, Set<&C::SetColorCorrectionMode>, Get<&C::GetColorCorrectionMode>, false},

    {"T2VideoDACMode", F::T2VideoDACMode, kNo, 128, 128, 0x1F, Set<&C::SetT2VideoDACMode>, Get<&C::GetT2VideoDACMode>, false},
    {"NoxAnalogOutputSelect", F::NoxAnalogOutputSelect, kNo, 128, 128, 0x300, Set<&C::SetNoxAnalogOutputSelect>, Get<&C::GetNoxAnalogOutputSelect>, false},
    {"T2AnalogOutHTiming", F::T2AnalogOutHTiming, kNo, 128, 128, 0xFF00, Set<&C::SetT2AnalogOutHTiming>, Get<&C::GetT2AnalogOutHTiming>, false},
    {"MiraVideoADCMode", F::MiraVideoADCMode, kNo, 128, 128, 0xF0000, nullptr, Get<&C::GetMiraVideoADCMode>, false},
    {"T2SDI1OutStandard", F::T2SDI1OutStandard, kNo, 129, 129, 0x7, Set<&C::SetT2SDI1OutStandard>, Get<&C::GetT2SDI1OutStandard>, false},
    {"NoxSDIOutput1Select", F::NoxSDIOutput1Select, kNo, 129, 129, 0x30, Set<&C::SetNoxSDIOutput1Select>, Get<&C::GetNoxSDIOutput1Select>, false},
    {"T2SDI1OutHTiming", F::T2SDI1OutHTiming, kNo, 129, 129, 0xFF00, Set<&C::SetT2SDI1OutHTiming>, Get<&C::GetT2SDI1OutHTiming>, false},
    {"T2SDI2OutStandard", F::T2SDI2OutStandard, kNo, 130, 130, 0x7, Set<&C::SetT2SDI2OutStandard>, Get<&C::GetT2SDI2OutStandard>, false},
    {"NoxSDIOutput2Select", F::NoxSDIOutput2Select, kNo, 130, 130, 0x30, Set<&C::SetNoxSDIOutput2Select>, Get<&C::GetNoxSDIOutput2Select>, false},
    {"T2SDI2OutHTiming", F::T2SDI2OutHTiming, kNo, 130, 130, 0xFF00, Set<&C::SetT2SDI2OutHTiming>, Get<&C::GetT2SDI2OutHTiming>, false},
    {"T2ConverterInStandard", F::T2ConverterInStandard, kNo, 131, 131, 0x7, Set<&C::SetT2ConverterInStandard>, Get<&C::GetT2ConverterInStandard>, false},
    {"T2DownConvertMode", F::T2DownConvertMode, kNo, 131, 131, 0x30, Set<&C::SetT2DownConvertMode>, Get<&C::GetT2DownConvertMode>, false},
    {"T2ConverterPulldown", F::T2ConverterPulldown, kNo, 131, 131, 0x40, Set<&C::SetT2ConverterPulldown>, Get<&C::GetT2ConverterPulldown>, false},
    {"T2UpConvertMode", F::T2UpConvertMode, kNo, 131, 131, 0x700, Set<&C::SetT2UpConvertMode>, Get<&C::GetT2UpConvertMode>, false},
    {"T2ConverterOutStandard", F::T2ConverterOutStandard, kNo, 131, 131, 0x7000, Set<&C::SetT2ConverterOutStandard>, Get<&C::GetT2ConverterOutStandard>, false},

    {"T2FrameSyncControlFrameFormat", F::T2FrameSyncControlFrameFormat, kFs, 132, 134, 0xF, Set<&C::SetT2FrameSyncControlFrameFormat>, Get<&C::GetT2FrameSyncControlFrameFormat>, false},
    {"T2FrameSyncControlGeometry", F::T2FrameSyncControlGeometry, kFs, 132, 134, 0xF0, Set<&C::SetT2FrameSyncControlGeometry>, Get<&C::GetT2FrameSyncControlGeometry>, false},
    {"T2FrameSyncControlStandard", F::T2FrameSyncControlStandard, kFs, 132, 134, 0x700, Set<&C::SetT2FrameSyncControlStandard>, Get<&C::GetT2FrameSyncControlStandard>, false},
    {"T2FrameSyncControlFrameDelay", F::T2FrameSyncControlFrameDelay, kFs, 132, 134, 0x3F000000, Set<&C::SetT2FrameSyncControlFrameDelay>, Get<&C::GetT2FrameSyncControlFrameDelay>, false},

    {"T2Xpt1CompressionModInputSelect", F::T2Xpt1CompressionModInputSelect, kNo, 136, 136, 0xFF000000, Set<&C::SetT2Xpt1CompressionModInputSelect>, Get<&C::GetT2Xpt1CompressionModInputSelect>, false},
    {"T2Xpt1ConversionModInputSelect", F::T2Xpt1ConversionModInputSelect, kNo, 136, 136, 0xFF0000, Set<&C::SetT2Xpt1ConversionModInputSelect>, Get<&C::GetT2Xpt1ConversionModInputSelect>, false},
    {"T2Xpt1ColorSpaceConverterInputSelect", F::T2Xpt1ColorSpaceConverterInputSelect, kNo, 136, 136, 0xFF00, Set<&C::SetT2Xpt1ColorSpaceConverterInputSelect>, Get<&C::GetT2Xpt1ColorSpaceConverterInputSelect>, false},
    {"T2Xpt1LUTInputSelect", F::T2Xpt1LUTInputSelect, kNo, 136, 136, 0xFF, Set<&C::SetT2Xpt1LUTInputSelect>, Get<&C::GetT2Xpt1LUTInputSelect>, false},
    {"T2Xpt2DuallinkOutInputSelect", F::T2Xpt2DuallinkOutInputSelect, kNo, 137, 137, 0xFF000000, Set<&C::SetT2Xpt2DuallinkOutInputSelect>, Get<&C::GetT2Xpt2DuallinkOutInputSelect>, false},
    {"T2Xpt2FrameSync2InputSelect", F::T2Xpt2FrameSync2InputSelect, kNo, 137, 137, 0xFF0000, Set<&C::SetT2Xpt2FrameSync2InputSelect>, Get<&C::GetT2Xpt2FrameSync2InputSelect>, false},
    {"T2Xpt2FrameSync1InputSelect", F::T2Xpt2FrameSync1InputSelect, kNo, 137, 137, 0xFF00, Set<&C::SetT2Xpt2FrameSync1InputSelect>, Get<&C::GetT2Xpt2FrameSync1InputSelect>, false},
    {"T2Xpt2FrameBuffer1InputSelect", F::T2Xpt2FrameBuffer1InputSelect, kNo, 137, 137, 0xFF, Set<&C::SetT2Xpt2FrameBuffer1InputSelect>, Get<&C::GetT2Xpt2FrameBuffer1InputSelect>, false},
    {"T2Xpt3CSC1KeyInputSelect", F::T2Xpt3CSC1KeyInputSelect, kNo, 138, 138, 0xFF000000, Set<&C::SetT2Xpt3CSC1KeyInputSelect>, Get<&C::GetT2Xpt3CSC1KeyInputSelect>, false},
    {"T2Xpt3SDIOut2InputSelect", F::T2Xpt3SDIOut2InputSelect, kNo, 138, 138, 0xFF0000, Set<&C::SetT2Xpt3SDIOut2InputSelect>, Get<&C::GetT2Xpt3SDIOut2InputSelect>, false},
    {"T2Xpt3SDIOut1InputSelect", F::T2Xpt3SDIOut1InputSelect, kNo, 138, 138, 0xFF00, Set<&C::SetT2Xpt3SDIOut1InputSelect>, Get<&C::GetT2Xpt3SDIOut1InputSelect>, false},
    {"T2Xpt3AnalogOutInputSelect", F::T2Xpt3AnalogOutInputSelect, kNo, 138, 138, 0xFF, Set<&C::SetT2Xpt3AnalogOutInputSelect>, Get<&C::GetT2Xpt3AnalogOutInputSelect>, false},
    {"T2Xpt4MixerBGKeyInputSelect", F::T2Xpt4MixerBGKeyInputSelect, kNo, 139, 139, 0xFF000000, Set<&C::SetT2Xpt4MixerBGKeyInputSelect>, Get<&C::GetT2Xpt4MixerBGKeyInputSelect>, false},
    {"T2Xpt4MixerBGVidInputSelect", F::T2Xpt4MixerBGVidInputSelect, kNo, 139, 139, 0xFF0000, Set<&C::SetT2Xpt4MixerBGVidInputSelect>, Get<&C::GetT2Xpt4MixerBGVidInputSelect>, false},
    {"T2Xpt4MixerFGKeyInputSelect", F::T2Xpt4MixerFGKeyInputSelect, kNo, 139, 139, 0xFF00, Set<&C::SetT2Xpt4MixerFGKeyInputSelect>, Get<&C::GetT2Xpt4MixerFGKeyInputSelect>, false},
    {"T2Xpt4MixerFGVidInputSelect", F::T2Xpt4MixerFGVidInputSelect, kNo, 139, 139, 0xFF, Set<&C::SetT2Xpt4MixerFGVidInputSelect>, Get<&C::GetT2Xpt4MixerFGVidInputSelect>, false},
    {"T2Xpt5CSC2KeyInputSelect", F::T2Xpt5CSC2KeyInputSelect, kNo, 140, 140, 0xFF000000, Set<&C::SetT2Xpt5CSC2KeyInputSelect>, Get<&C::GetT2Xpt5CSC2KeyInputSelect>, false},
    {"T2Xpt5CSC2VidInputSelect", F::T2Xpt5CSC2VidInputSelect, kNo, 140, 140, 0xFF0000, Set<&C::SetT2Xpt5CSC2VidInputSelect>, Get<&C::GetT2Xpt5CSC2VidInputSelect>, false},
    {"T2Xpt5XptLUT2InputSelect", F::T2Xpt5XptLUT2InputSelect, kNo, 140, 140, 0xFF00, Set<&C::SetT2Xpt5XptLUT2InputSelect>, Get<&C::GetT2Xpt5XptLUT2InputSelect>, false},
    {"T2Xpt5FrameBuffer2InputSelect", F::T2Xpt5FrameBuffer2InputSelect, kNo, 140, 140, 0xFF, Set<&C::SetT2Xpt5FrameBuffer2InputSelect>, Get<&C::GetT2Xpt5FrameBuffer2InputSelect>, false},

    {"T2ColorSpaceVideoKeySyncFail", F::T2ColorSpaceVideoKeySyncFail, kCh, 142, 147, 0x10000000, nullptr, Get<&C::GetT2ColorSpaceVideoKeySyncFail>, true},
    {"T2ColorSpaceMakeAlphaFromKey", F::T2ColorSpaceMakeAlphaFromKey, kCh, 142, 147, 0x20000000, Set<&C::SetT2ColorSpaceMakeAlphaFromKey>, Get<&C::GetT2ColorSpaceMakeAlphaFromKey>, false},
    {"T2ColorSpaceMatrixSelect", F::T2ColorSpaceMatrixSelect, kCh, 142, 147, 0x40000000, Set<&C::SetT2ColorSpaceMatrixSelect>, Get<&C::GetT2ColorSpaceMatrixSelect>, false},
    {"T2ColorSpaceUseCustomCoefficient", F::T2ColorSpaceUseCustomCoefficient, kCh, 142, 147, 0x80000000, Set<&C::SetT2ColorSpaceUseCustomCoefficient>, Get<&C::GetT2ColorSpaceUseCustomCoefficient>, false},
    {"T2ColorSpaceRGBBlackRange", F::T2ColorSpaceRGBBlackRange, kCh, 143, 148, 0x80000000, Set<&C::SetT2ColorSpaceRGBBlackRange>, Get<&C::GetT2ColorSpaceRGBBlackRange>, false},

    {"T2InputVideoSelect", F::T2InputVideoSelect, kNo, 10010, 10010, kAll, nullptr, Get<&C::GetT2InputVideoSelect>, false},
    {"T2SecondaryVideoFormat", F::T2SecondaryVideoFormat, kNo, 10011, 10011, kAll, nullptr, Get<&C::GetT2SecondaryVideoFormat>, false},
    {"SDProcAmpControlsInitialized", F::SDProcAmpControlsInitialized, kNo, 10045, 10045, kAll, Set<&C::WriteSDProcAmpControlsInitialized>, Get<&C::ReadSDProcAmpControlsInitialized>, false},
    {"SDBrightnessAdjustment", F::SDBrightnessAdjustment, kNo, 10046, 10046, kAll, Set<&C::WriteSDBrightnessAdjustment>, Get<&C::ReadSDBrightnessAdjustment>, false},
    {"SDContrastAdjustment", F::SDContrastAdjustment, kNo, 10047, 10047, kAll, Set<&C::WriteSDContrastAdjustment>, Get<&C::ReadSDContrastAdjustment>, false},
    {"SDSaturationAdjustment", F::SDSaturationAdjustment, kNo, 10048, 10048, kAll, Set<&C::WriteSDSaturationAdjustment>, Get<&C::ReadSDSaturationAdjustment>, false},
    {"SDHueAdjustment", F::SDHueAdjustment, kNo, 10049, 10049, kAll, Set<&C::WriteSDHueAdjustment>, Get<&C::ReadSDHueAdjustment>, false},
    {"SDCbOffsetAdjustment", F::SDCbOffsetAdjustment, kNo, 10050, 10050, kAll, Set<&C::WriteSDCbOffsetAdjustment>, Get<&C::ReadSDCbOffsetAdjustment>, false},
    {"SDCrOffsetAdjustment", F::SDCrOffsetAdjustment, kNo, 10051, 10051, kAll, Set<&C::WriteSDCrOffsetAdjustment>, Get<&C::ReadSDCrOffsetAdjustment>, false},
    {"HDProcAmpControlsInitialized", F::HDProcAmpControlsInitialized, kNo, 10065, 10065, kAll, Set<&C::WriteHDProcAmpControlsInitialized>, Get<&C::ReadHDProcAmpControlsInitialized>, false},
    {"HDBrightnessAdjustment", F::HDBrightnessAdjustment, kNo, 10066, 10066, kAll, Set<&C::WriteHDBrightnessAdjustment>, Get<&C::ReadHDBrightnessAdjustment>, false},
    {"HDContrastAdjustment", F::HDContrastAdjustment, kNo, 10067, 10067, kAll, Set<&C::WriteHDContrastAdjustment>, Get<&C::ReadHDContrastAdjustment>, false},
    {"HDSaturationAdjustmentCb", F::HDSaturationAdjustmentCb, kNo, 10068, 10068, kAll, Set<&C::WriteHDSaturationAdjustmentCb>, Get<&C::ReadHDSaturationAdjustmentCb>, false},
    {"HDSaturationAdjustmentCr", F::HDSaturationAdjustmentCr, kNo, 10069, 10069, kAll, Set<&C::WriteHDSaturationAdjustmentCr>, Get<&C::ReadHDSaturationAdjustmentCr>, false},
    {"HDCbOffsetAdjustment", F::HDCbOffsetAdjustment, kNo, 10071, 10071, kAll, Set<&C::WriteHDCbOffsetAdjustment>, Get<&C::ReadHDCbOffsetAdjustment>, false},
    {"HDCrOffsetAdjustment", F::HDCrOffsetAdjustment, kNo, 10072, 10072, kAll, Set<&C::WriteHDCrOffsetAdjustment>, Get<&C::ReadHDCrOffsetAdjustment>, false},
};

// Rows that the sweep does not reach: accessors with logic of their own,
// tested on their own, and rows that only the video format and converter
// operations use.
const std::set<MAVKField> kNotSwept = {
    F::RP188Mode1, F::RP188Mode2, F::AudioEightChannels, F::AudioSixteenChannels, F::BoardID,
    F::FrameRate, F::FrameRateHigh, F::ReferenceSource,
    F::T2ColorSpaceCoefficient1, F::T2ColorSpaceCoefficient2, F::T2ColorSpaceCoefficient3,
    F::T2ColorSpaceCoefficient4, F::T2ColorSpaceCoefficient5, F::T2ColorSpaceCoefficient6,
    F::T2ColorSpaceCoefficient7, F::T2ColorSpaceCoefficient8, F::T2ColorSpaceCoefficient9,
    F::T2ColorSpaceCoefficient10, F::BitfileFlags, F::ColorSpaceMatrixOverride, F::LUTSelect,
    F::LUTTypeLoaded,
};

// Checks each binding against the map row and then that every field is either swept or listed in
// kNotSwept, but not both.
TEST(RegisterMap, EveryRowMatchesTheTablesAndIsSwept) {
    std::set<MAVKField> swept;
    for (const Binding& b : kBindings) {
        // The row is looked up from the map itself, so any disagreement between the test table and
        // the map fails here.
        const MAVKRegisterField& row = MAVKRegisterFieldOf(b.field);
        EXPECT_EQ(row.mask, b.mask) << b.name;
        // A fixed-channel binding such as Ch2Control names one register of a pair, so it may match
        // either reg or reg2 of the row.
        if (b.sel == Sel::None) {
            // One register, or one of a pair reached through a fixed channel.
            EXPECT_TRUE(b.reg == row.reg || b.reg == row.reg2) << b.name;
        } else {
            // Selects 0 to 3 cover every branch of ExpectedRegister.
            for (const uint32_t select : {0u, 1u, 2u, 3u}) {
                EXPECT_EQ(MAVKFieldRegister(row, select), ExpectedRegister(b.sel, b.reg, b.reg2, select))
                    << b.name << " select " << select;
            }
        }
        // A field bound by several rows counts once in the set.
        swept.insert(b.field);
    }
    // Assumes the map lists its rows in enumerator order up to F::Count, since the name is taken
    // by the same index.
    for (size_t i = 0; i < static_cast<size_t>(F::Count); ++i) {
        const auto field = static_cast<MAVKField>(i);
        // Two bools that differ act as an exclusive or: a field both swept and excused, or
        // neither, fails.
        EXPECT_NE(swept.contains(field), kNotSwept.contains(field)) << kMAVKRegisterMap[i].name;
    }
}

// Status bits the card reports in registers that the host also writes.
uint32_t CardStatusBits(uint32_t reg) {
    // Registers not listed here have no such bits.
    switch (reg) {
        case 24: return 0x18200000;  // AES present, breakout sense
        case 48: return 0xFFFFFFEF;  // everything but Force64
        case 142:
        case 147: return 0x10000000;  // key sync fail
    }
    return 0;
}

// The rows that only the video format and converter operations use, as the
// register tables give them.
TEST(RegisterMap, RowsOfTheFormatAndConverterOperations) {
    struct Case {
        MAVKField field;
        uint32_t reg;
        uint32_t reg2;
        uint32_t mask;
    };
    // Each row gives its register pair and mask as the tables state them; single-register rows
    // repeat the register in reg2.
    constexpr Case cases[] = {
        {F::FrameRate, 0, 0, 0x7},
        {F::FrameRateHigh, 0, 0, 0x400000},
        {F::ReferenceSource, 0, 0, 0xC00},
        {F::BitfileFlags, 10022, 10022, kAll},
        {F::ColorSpaceMatrixOverride, 10026, 10026, kAll},
        {F::LUTSelect, 10027, 10027, kAll},
        {F::LUTTypeLoaded, 10028, 10028, kAll},
    };
    for (const auto& c : cases) {
        // Each field's row is read from the map and compared part by part.
        const MAVKRegisterField& row = MAVKRegisterFieldOf(c.field);
        EXPECT_EQ(row.reg, c.reg) << row.name;
        EXPECT_EQ(row.reg2, c.reg2) << row.name;
        EXPECT_EQ(row.mask, c.mask) << row.name;
    }
    // Coefficient k: register 142 or 147 plus (k - 1) / 2, bits 0-10 for odd k
    // and 16-26 for even k, converter 1 for channel 1 only.
    for (uint32_t k = 1; k <= 10; ++k) {
        // Relies on the ten coefficient enumerators being consecutive.
        const auto field = static_cast<MAVKField>(static_cast<uint32_t>(F::T2ColorSpaceCoefficient1) + k - 1);
        const MAVKRegisterField& row = MAVKRegisterFieldOf(field);
        const uint32_t offset = (k - 1) / 2;
        EXPECT_EQ(row.mask, k % 2 == 1 ? 0x7FFu : 0x7FF0000u) << "coefficient " << k;
        EXPECT_EQ(MAVKFieldRegister(row, 1), 142 + offset) << "coefficient " << k;
        EXPECT_EQ(MAVKFieldRegister(row, 2), 147 + offset) << "coefficient " << k;
        // Select 0 behaves like select 2 and reaches the second converter.
        EXPECT_EQ(MAVKFieldRegister(row, 0), 147 + offset) << "coefficient " << k;
    }
}

// Register numbers from kMAVKFirstVirtualRegister up are kept in the simulator's separate virtual
// store, so writes are routed by number.
void Poke(cardsim::SimCard& sim, uint32_t reg, uint32_t value) {
    if (reg >= kMAVKFirstVirtualRegister) {
        sim.PokeVReg(reg, value);
    } else {
        sim.PokeReg(reg, value);
    }
}

// Reads through the same split as Poke, so a value poked into a register reads back from the same
// store.
uint32_t Peek(const cardsim::SimCard& sim, uint32_t reg) {
    return reg >= kMAVKFirstVirtualRegister ? sim.VReg(reg) : sim.Reg(reg);
}

// Parameterised by board ID, so each simulated board runs the whole sweep.
class AccessorSweep : public testing::TestWithParam<MAVKBoardID> {};

TEST_P(AccessorSweep, SettersChangeOnlyTheirFieldAndGettersReadItBack) {
    // Opens the simulated card for the board under test; the sweep writes its registers through
    // sim directly.
    OpenCard<> open(GetParam());
    ASSERT_TRUE(open.card.BoardOpened());
    cardsim::SimCard& sim = open.sim();
    // With all bits clear the field is set to all ones, with all bits set it is cleared, and with
    // the alternating pattern it takes the complement, so each field bit is driven both ways.
    constexpr uint32_t kBackgrounds[] = {0x00000000, 0xFFFFFFFF, 0xA5A5A5A5};
    // Marker for the other register of a pair, so a write that lands on the wrong channel shows
    // up.
    constexpr uint32_t kOtherRegister = 0x3C3C3C3C;

    for (const Binding& b : kBindings) {
        // Shift is the lowest set bit of the mask and width the mask shifted down to it; mask
        // 0x380 gives shift 7 and width 0x7.
        const uint32_t shift = static_cast<uint32_t>(std::countr_zero(b.mask));
        const uint32_t width = b.mask >> shift;
        const std::vector<uint32_t> selects =
            b.sel == Sel::None ? std::vector<uint32_t>{1} : std::vector<uint32_t>{0, 1, 2, 3};
        for (const uint32_t select : selects) {
            const uint32_t reg = ExpectedRegister(b.sel, b.reg, b.reg2, select);
            // The pair's other register; for single-register rows it equals reg and the checks on
            // it are skipped.
            const uint32_t other = reg == b.reg ? b.reg2 : b.reg;
            for (const uint32_t background : kBackgrounds) {
                SCOPED_TRACE(testing::Message() << b.name << " select " << select << " background 0x"
                                                << std::hex << background);
                // Resets the register before each write, so each background starts the same
                // whatever the previous row left behind.
                Poke(sim, reg, background);
                if (other != reg) Poke(sim, other, kOtherRegister);
                // Every bit of the field flips; the card's own status bits keep
                // their value whatever is written.
                const uint32_t writable = b.mask & ~CardStatusBits(reg);
                // The complement of the background's field bits; for mask 0x380 and background
                // 0xA5A5A5A5 the field holds 3, so value is 4.
                uint32_t value = (~background >> shift) & width;
                // Bits outside the writable part keep the background; in the 0x380 example the
                // expected word is 0xA5A5A625.
                uint32_t expected = (background & ~writable) | ((value << shift) & writable);
                // Without a setter nothing is written, so the register should still hold the
                // background, and the getter is checked against that.
                if (b.set == nullptr) {
                    expected = Peek(sim, reg);
                } else if (b.field == F::RegisterWritemode && GetParam() == 0) {
                    // Never written on a board whose ID reads 0.
                    EXPECT_FALSE(b.set(open.card, value, select));
                    expected = background;
                } else {
                    // Every other setter must report success.
                    EXPECT_TRUE(b.set(open.card, value, select));
                }
                // The whole register is compared, so a setter that touches bits outside its field
                // fails here.
                EXPECT_EQ(Peek(sim, reg), expected);
                if (other != reg) {
                    // The other register of the pair must keep the marker.
                    EXPECT_EQ(Peek(sim, other), kOtherRegister);
                }
                if (b.get != nullptr) {
                    // Taken from expected rather than value, so read-only and refused rows read
                    // back the background's field.
                    const uint32_t field = (expected & b.mask) >> shift;
                    uint32_t read = 0;
                    EXPECT_TRUE(b.get(open.card, &read, select));
                    // Bool getters are expected to give 1 for any nonzero field, whatever the
                    // field's width.
                    EXPECT_EQ(read, b.isBool ? (field != 0 ? 1u : 0u) : field);
                }
            }
        }
    }
}

// Instantiates the sweep once for each board ID the simulator provides.
INSTANTIATE_TEST_SUITE_P(AllBoards, AccessorSweep, testing::ValuesIn(MAVKSimBoardIDs()),
                         [](const testing::TestParamInfo<MAVKBoardID>& info) {
                             // "ID" plus eight hex digits and the terminating null take 11 of the
                             // 16 bytes; board 0x10 is named ID00000010.
                             char name[16];
                             std::snprintf(name, sizeof name, "ID%08X", static_cast<unsigned>(info.param));
                             return std::string(name);
                         });

}  // namespace
