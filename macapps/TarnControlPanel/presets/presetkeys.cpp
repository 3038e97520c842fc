/*
 * Holds the single table of preset rows and the list of their keys in apply order, and turns a
 * preset dictionary into settings ready to apply. Each row is built by Integer or Real from small
 * template adapters: one reads a CModel getter and one calls a MyController setter, so every row
 * stores plain function pointers. PresetSettingsToApply walks the apply order and finds each key's
 * row by name. It drops keys the file lacks or the board does not carry, and converts each value
 * with presetInteger or presetReal; a value either converts or is left out.
 */
#include "TarnControlPanel/presets/presetkeys.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "TarnControlPanel/window/mycontroller.h"
#include "model/cmodel.h"

namespace {

// Getters and setters of one integer setting: the stored number is the
// getter's value as a signed 32-bit integer.
template <auto Getter>
plist::Value ReadInteger(CModel& m) {
    // Cast to int32_t first so the stored number is signed: a getter returning an unsigned
    // 0xFFFFFFFF is saved as -1, which presetInteger maps back to the same 32 bits.
    return int64_t(static_cast<int32_t>((m.*Getter)(true)));
}

// The int32_t reaches the setter as its parameter type takes it; presetInteger has already cut the
// file's number to 32 bits.
template <auto Setter>
void ApplyInteger(MyController& c, int32_t value) {
    (c.*Setter)(value);
}

template <auto Getter>
plist::Value ReadReal(CModel& m) {
    // The getter's value is widened to double; for Float rows presetReal later clamps it to float
    // range before ApplyFloat narrows it.
    return double((m.*Getter)(true));
}

template <auto Setter>
void ApplyFloat(MyController& c, double value) {
    (c.*Setter)(float(value));
}

// The proc amp's settings: one getter and setter per control, for the SD
// (1) or HD (2) slider set.
template <auto Getter, SLIDER_TYPE Slider>
plist::Value ReadProcAmp(CModel& m) {
    // The slider set is fixed per row by the template argument, so the SD and HD rows share one
    // getter.
    return (m.*Getter)(Slider, nullptr, true);
}

// The slider is passed as int32_t beside the value, the same SD or HD set the matching read used.
template <auto Setter, SLIDER_TYPE Slider>
void ApplyProcAmp(MyController& c, double value) {
    (c.*Setter)(value, int32_t(Slider));
}

using C = MyController;
using M = CModel;
using N = PresetNumber;
using B = PresetBoards;

// Integer rows leave applyReal null and Real rows leave applyInteger null; setHardwareWithPresets
// picks the pointer by the row's number, so only the filled one is called.
constexpr PresetKey Integer(std::string_view key, plist::Value (*read)(CModel&), void (*apply)(MyController&, int32_t),
                            B boards = B::All) {
    return {key, N::Integer, boards, read, apply, nullptr};
}

// number should be Double or Float here; it decides the clamp presetReal applies.
constexpr PresetKey Real(std::string_view key, N number, plist::Value (*read)(CModel&),
                         void (*apply)(MyController&, double), B boards = B::All) {
    return {key, number, boards, read, nullptr, apply};
}

// Rows are in gather order, and a row with no board argument is carried by every board. Formats
// and pan offsets go through controller helpers that check them against the board and the live
// frame, and the two boolean setters get their own test of the 32-bit value.
constexpr PresetKey kPresetKeys[] = {
    Integer("Video Input Select", ReadInteger<&M::GetVideoInputSelect>, ApplyInteger<&C::setInputVideoSelect>),
    Integer("Analog In Type", ReadInteger<&M::GetAnalogInputType>, ApplyInteger<&C::setInputAnalogFormatpSelect>),
    Integer("Audio Input Select", ReadInteger<&M::GetAudioInputSelect>, ApplyInteger<&C::setInputAudioSelect>),
    Integer("Audio Map Select", ReadInteger<&M::GetAudioMapSelect>, ApplyInteger<&C::setInputAudioMapSelect>),
    Real("ProcAmp Brightness SD", N::Double, ReadProcAmp<&M::GetProcAmpBrightness, SLIDER_SD>,
         ApplyProcAmp<&C::setProcAmpBrightness, SLIDER_SD>),
    Real("ProcAmp Contrast SD", N::Double, ReadProcAmp<&M::GetProcAmpContrast, SLIDER_SD>,
         ApplyProcAmp<&C::setProcAmpContrast, SLIDER_SD>),
    Real("ProcAmp Saturation SD", N::Double, ReadProcAmp<&M::GetProcAmpSaturation, SLIDER_SD>,
         ApplyProcAmp<&C::setProcAmpSaturation, SLIDER_SD>),
    Real("ProcAmp HueSD", N::Double, ReadProcAmp<&M::GetProcAmpHue, SLIDER_SD>,
         ApplyProcAmp<&C::setProcAmpHue, SLIDER_SD>),
    Real("ProcAmp Brightness HD", N::Double, ReadProcAmp<&M::GetProcAmpBrightness, SLIDER_HD>,
         ApplyProcAmp<&C::setProcAmpBrightness, SLIDER_HD>),
    Real("ProcAmp Contrast HD", N::Double, ReadProcAmp<&M::GetProcAmpContrast, SLIDER_HD>,
         ApplyProcAmp<&C::setProcAmpContrast, SLIDER_HD>),
    Real("ProcAmp Saturation HD", N::Double, ReadProcAmp<&M::GetProcAmpSaturation, SLIDER_HD>,
         ApplyProcAmp<&C::setProcAmpSaturation, SLIDER_HD>),
    Real("ProcAmp HueHD", N::Double, ReadProcAmp<&M::GetProcAmpHue, SLIDER_HD>,
         ApplyProcAmp<&C::setProcAmpHue, SLIDER_HD>),
    Integer("Primary Video Format", ReadInteger<&M::GetVideoFormat>,
            [](C& c, int32_t format) { c.applyPresetFormat(format, false); }),
    Integer("Secondary Video Format", ReadInteger<&M::GetSecondaryVideoFormat>,
            [](C& c, int32_t format) { c.applyPresetFormat(format, true); }),
    Integer("Up Convert Mode", ReadInteger<&M::GetUpConvertMode>, ApplyInteger<&C::setUpConvertMode>),
    Integer("Down Convert Mode", ReadInteger<&M::GetDownConvertMode>, ApplyInteger<&C::setDownConvertMode>),
    Integer("Digital Video Out1", ReadInteger<&M::GetDigitalOutput1Select>, ApplyInteger<&C::setDig1OutFormatSelect>),
    Integer("Digital Video Out2", ReadInteger<&M::GetDigitalOutput2Select>, ApplyInteger<&C::setDig2OutFormatSelect>),
    Integer("Analog Video Out", ReadInteger<&M::GetAnalogOutputSelect>, ApplyInteger<&C::setAnlgOutFormatSelect>),
    Integer("Analog Type", ReadInteger<&M::GetAnalogOutputType>, ApplyInteger<&C::setAnlgOutTypeSelect>),
    Integer("Analog Black Level", ReadInteger<&M::GetAnalogOutBlackLevel>,
            ApplyInteger<&C::setAnalogBlackLevelSelect>),
    Integer("Default Tarn Out", ReadInteger<&M::GetDefaultVideoOutMode>, ApplyInteger<&C::setDefaultOutputMode>),
    Integer("Test Pattern",
            [](M& m) { return plist::Value(int64_t(static_cast<int32_t>(m.GetCh1TestPatternChoice()))); },
            ApplyInteger<&C::setTestPattern>),
    // The card's reference field, applied as the display reference.
    Integer("Reference Source", ReadInteger<&M::GetReferenceSource>,
            ApplyInteger<&C::setDisplayReferenceSourceSelect>),
    Integer("Horiz Timing", ReadInteger<&M::GetVideoHOffset>, ApplyInteger<&C::setHTimingSelect>),
    Integer("Vert Timing", ReadInteger<&M::GetVideoVOffset>, ApplyInteger<&C::setVTimingSelect>),
    Integer("DSK Mode", ReadInteger<&M::GetDSKMode>, ApplyInteger<&C::setDSKMode>),
    Integer("DSK Matte Color", ReadInteger<&M::GetMatteColor>, ApplyInteger<&C::setDSKMatteColor>),
    Integer("DSK Foreground Mode", ReadInteger<&M::GetDSKForegroundMode>, ApplyInteger<&C::setDSKForegroundMode>),
    Integer("DSK Audio Mode", ReadInteger<&M::GetDSKAudioMode>, ApplyInteger<&C::setDSKAudioMode>),
    Integer("DSK Foreground Fade Mode", ReadInteger<&M::GetDSKForegroundFade>,
            ApplyInteger<&C::setDSKForegroundFade>),
    // Applied as a one-byte boolean: its low 8 bits.
    Integer("Setup Audio Gain Disable", ReadInteger<&M::GetAudioGainDisable>,
            [](C& c, int32_t value) { c.setAudioGainDisableSelect((value & 0xFF) != 0); }),
    Integer("Setup Analog Level", ReadInteger<&M::GetAudioAnalogLevel>, ApplyInteger<&C::setAudioAnalogLevel>),
    Integer("Codec Video Out Pause", ReadInteger<&M::GetVideoOutPauseMode>, ApplyInteger<&C::setVideoOutPauseMode>),
    Integer("Codec Pulldown Pattern", ReadInteger<&M::GetPulldownPatternMode>,
            ApplyInteger<&C::setPulldownPatternMode>),
    Integer("Codec Pulldown Offset", ReadInteger<&M::GetReversePulldownOffset>, ApplyInteger<&C::setPulldownOffset>),
    Integer("Codec Color Space", ReadInteger<&M::GetColorSpaceMode>, ApplyInteger<&C::setColorSpaceMode>),
    Integer("Codec Gamma", ReadInteger<&M::GetGammaMode>, ApplyInteger<&C::setGammaMode>),
    Integer("Codec Gamma UI", ReadInteger<&M::GetGammaModeUI>, ApplyInteger<&C::setGammaModeUI>),
    Integer("RP188 Source", [](M& m) { return plist::Value(int64_t(m.GetRP188Source(MAVK_CHANNEL1, true))); },
            ApplyInteger<&C::setInputRP188ChannelSelect>),
    Integer("Timecode Type", ReadInteger<&M::GetOutputTimecodeType>, ApplyInteger<&C::setOutputRP188Type>),
    Integer("Output Timecode Offset", ReadInteger<&M::GetOutputTimecodeOffset>,
            ApplyInteger<&C::setOutputRP188FrameCount>),
    // Any value but 0 turns it on.
    Integer("Use QT Timecode", ReadInteger<&M::GetUseQTTimecode>,
            [](C& c, int32_t value) { c.setUseQTTimecode(value != 0); }),
    Integer("Timecode Burn In", ReadInteger<&M::GetTimecodeBurnInMode>, ApplyInteger<&C::setTimecodeBurnInMode>),
    Integer("Pan Mode", ReadInteger<&M::GetPanMode>, ApplyInteger<&C::setPanMode>, B::With2KVideo),
    Integer("Pan Mode Offset H", ReadInteger<&M::GetPanModeOffsetH>,
            [](C& c, int32_t offset) { c.applyPresetPanOffset(offset, false); }, B::With2KVideo),
    Integer("Pan Mode Offset V", ReadInteger<&M::GetPanModeOffsetV>,
            [](C& c, int32_t offset) { c.applyPresetPanOffset(offset, true); }, B::With2KVideo),
    Integer("LUT Type", ReadInteger<&M::GetUserLUTType>, ApplyInteger<&C::setUserLUTType>, B::WithColorCorrection),
    Real("LUT Red Gain", N::Float, ReadReal<&M::GetUserLUTGainRed>, ApplyFloat<&C::setRGain>, B::WithColorCorrection),
    Real("LUT Green Gain", N::Float, ReadReal<&M::GetUserLUTGainGreen>, ApplyFloat<&C::setGGain>,
         B::WithColorCorrection),
    Real("LUT Blue Gain", N::Float, ReadReal<&M::GetUserLUTGainBlue>, ApplyFloat<&C::setBGain>,
         B::WithColorCorrection),
    Integer("LUT Red Offset", ReadInteger<&M::GetUserLUTOffsetRed>, ApplyInteger<&C::setROffset>,
            B::WithColorCorrection),
    Integer("LUT Green Offset", ReadInteger<&M::GetUserLUTOffsetGreen>, ApplyInteger<&C::setGOffset>,
            B::WithColorCorrection),
    Integer("LUT Blue Offset", ReadInteger<&M::GetUserLUTOffsetBlue>, ApplyInteger<&C::setBOffset>,
            B::WithColorCorrection),
};

// Formats and Pan Mode come before the pan offsets because applyPresetPanOffset fits each offset
// to the card's live primary format and pan mode, so those must already hold the preset's values.
constexpr std::string_view kPresetApplyOrder[] = {
    "Default Tarn Out", "Test Pattern", "Primary Video Format", "Secondary Video Format", "Video Input Select",
    "Analog In Type", "Reference Source", "Horiz Timing", "Vert Timing",
    "ProcAmp Brightness SD", "ProcAmp Contrast SD", "ProcAmp Saturation SD", "ProcAmp HueSD",
    "ProcAmp Brightness HD", "ProcAmp Contrast HD", "ProcAmp Saturation HD", "ProcAmp HueHD",
    "DSK Mode", "DSK Matte Color", "DSK Foreground Mode", "DSK Audio Mode", "DSK Foreground Fade Mode",
    "Codec Video Out Pause", "Codec Pulldown Pattern", "Codec Pulldown Offset", "Codec Color Space", "Codec Gamma",
    "Codec Gamma UI",
    "Setup Audio Gain Disable", "Setup Analog Level", "Audio Input Select", "Audio Map Select",
    "Up Convert Mode", "Down Convert Mode", "Digital Video Out1", "Digital Video Out2", "Analog Video Out",
    "Analog Type", "Analog Black Level",
    "RP188 Source", "Timecode Type", "Output Timecode Offset", "Use QT Timecode", "Timecode Burn In",
    "Pan Mode", "Pan Mode Offset H", "Pan Mode Offset V",
    "LUT Type", "LUT Red Gain", "LUT Green Gain", "LUT Blue Gain", "LUT Red Offset", "LUT Green Offset",
    "LUT Blue Offset",
};

// Checks the counts only; each name here must also be a key of kPresetKeys, since
// PresetSettingsToApply uses the found row without testing it for null.
static_assert(std::size(kPresetApplyOrder) == std::size(kPresetKeys));

// Integers keep their low 32 bits, so 4294967297 gives 1 and 4294967295 gives -1. A real is
// clamped into the int32_t range and then truncated toward zero, so 3.9 gives 3 and -1e12 gives
// INT32_MIN.
std::optional<int32_t> presetInteger(const plist::Value& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<int32_t>(static_cast<uint32_t>(*i));
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&value)) {
        // A NaN would pass through the clamp unchanged and cannot be converted to an integer, so
        // the value is refused.
        if (std::isnan(*d)) return std::nullopt;
        return static_cast<int32_t>(std::clamp(*d, double(INT32_MIN), double(INT32_MAX)));
    }
    return std::nullopt;
}

// Unlike presetInteger, an integer keeps its whole value here, converted to double.
std::optional<double> presetReal(const plist::Value& value, PresetNumber kind) {
    double number = 0;
    if (const auto* i = std::get_if<int64_t>(&value)) {
        number = double(*i);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        number = *b ? 1 : 0;
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (std::isnan(*d)) return std::nullopt;
        number = *d;
    } else {
        return std::nullopt;
    }
    // Float rows clamp to the float maximum so ApplyFloat's narrowing stays finite: 1e40 becomes
    // about 3.4e38. Infinities clamp to the largest finite value of the kind.
    const double most = kind == PresetNumber::Float ? double(std::numeric_limits<float>::max())
                                                    : std::numeric_limits<double>::max();
    return std::clamp(number, -most, most);
}

}  // namespace

// These are views of the static tables and stay valid for the whole run.
std::span<const PresetKey> PresetKeys() { return kPresetKeys; }

std::span<const std::string_view> PresetApplyOrder() { return kPresetApplyOrder; }

// A linear search by exact key that returns the first matching row, or null for an unknown key.
const PresetKey* FindPresetKey(std::string_view key) {
    const auto* row = std::find_if(std::begin(kPresetKeys), std::end(kPresetKeys),
                                   [key](const PresetKey& k) { return k.key == key; });
    return row == std::end(kPresetKeys) ? nullptr : row;
}

bool PresetKeyOnBoard(const PresetKey& row, bool has2KVideo, bool hasColorCorrection) {
    switch (row.boards) {
        case PresetBoards::All: return true;
        case PresetBoards::With2KVideo: return has2KVideo;
        case PresetBoards::WithColorCorrection: return hasColorCorrection;
    }
    // Reached only for a value outside the three enumerators; such a row is treated as carried by
    // no board.
    return false;
}

// The dictionary's own order plays no part: the result follows kPresetApplyOrder, with at most one
// entry per key.
std::vector<PresetSetting> PresetSettingsToApply(const plist::Dict& presets, bool has2KVideo,
                                                 bool hasColorCorrection) {
    std::vector<PresetSetting> settings;
    // Keys in the file that match no known name are never looked at, since the walk covers known
    // names only.
    for (std::string_view key : kPresetApplyOrder) {
        const PresetKey* row = FindPresetKey(key);
        const auto found = presets.find(key);
        if (found == presets.end() || !PresetKeyOnBoard(*row, has2KVideo, hasColorCorrection)) continue;
        if (row->number == PresetNumber::Integer) {
            // A value that fails to convert drops only this key and the others still apply; the
            // unused field stays 0.
            if (const auto value = presetInteger(found->second)) settings.push_back({row, *value, 0});
        } else if (const auto value = presetReal(found->second, row->number)) {
            settings.push_back({row, 0, *value});
        }
    }
    return settings;
}
