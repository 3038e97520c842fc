// The settings with a card side, as a table for the tests that walk them.
#pragma once

#include <cstdint>
#include <vector>

#include "classes/mavkregister.h"
#include "model/cmodel.h"

// Maps a pointer to a one-argument CModel member to that argument's type; only the specialisation
// is defined, so any other shape fails to compile.
template <typename>
struct ArgOf;
// Matches a non-const, non-noexcept member that takes exactly one parameter; getters taking a bool
// never go through it.
template <typename R, typename T>
struct ArgOf<R (CModel::*)(T)> {
    using type = T;
};

// Lets every setter, whatever its parameter type, share the row's one function-pointer type: the
// uint32_t is cast to the setter's parameter, so an enum or signed setter gets the row's small
// values unchanged.
template <auto Set>
void SetVia(CModel& m, uint32_t value) {
    (m.*Set)(static_cast<typename ArgOf<decltype(Set)>::type>(value));
}

// Calls a getter with the hardware flag and casts its result to uint32_t, so it compares directly
// with value, cardValue and the card field.
template <auto Get>
uint32_t GetVia(CModel& m, bool hardware) {
    return static_cast<uint32_t>((m.*Get)(hardware));
}

// Describes one setting with a card side: its preference key, how to set and get it through the
// model, and its register field. rows_test sets value, checks the preference, card and getter,
// then pokes cardValue and fails a read.
struct CardRow {
    const char* key;
    // Takes uint32_t so that SetVia instances and capture-free lambdas, as in the RP188 rows,
    // convert to this one pointer type.
    void (*set)(CModel&, uint32_t);
    // The RP188 rows' lambdas pass MAVK_CHANNEL1 or MAVK_CHANNEL2 and land in the top byte,
    // 0xFF000000, of the description's reg or reg2.
    uint32_t (*get)(CModel&, bool);
    // At or above 10000 the test helpers read and poke the whole virtual register and ignore the
    // mask; below it they use the masked bits of the real register.
    uint32_t reg;
    // The value is shifted by the mask's trailing zero count: for mask 0x3000000 the value 2 sits
    // as 0x2000000 in register 24.
    uint32_t mask;
    // rows_test compares the stored preference with this value cast to int32_t.
    uint32_t value;        // differs from the default
    uint32_t cardValue;    // what the card is then made to hold
    bool zeroWhenUnread;   // the getter answers 0, not the preference, when the read fails
    // What restoring a fresh card from the preferences leaves on it.
    enum class Restored { Value, Zero, Untouched } restored = Restored::Value;
};

// A full mask means shift 0 and every bit, for whole-register rows such as Matte Color in register
// 13.
constexpr uint32_t kWhole = 0xFFFFFFFF;

// Builds a row from the register description for the field, so its register and mask follow that
// table; the getter answers the preference on a failed read, and restoring writes the value back.
inline CardRow Field(const char* key, void (*set)(CModel&, uint32_t), uint32_t (*get)(CModel&, bool),
              MAVKField field, uint32_t value, uint32_t cardValue) {
    const MAVKRegisterField& f = MAVKRegisterFieldOf(field);
    return {key, set, get, f.reg, f.mask, value, cardValue, false, CardRow::Restored::Value};
}

// Built once on first call as a function-local static and handed out by reference, so every test
// walks the same rows in the same order.
inline const std::vector<CardRow>& Rows() {
    // Values stay within each setter's limits: the debug levels 5 and 2 stay under the clamp of 7,
    // and the Kernel Debug Level's card value 6 passes the getter's low-byte read unchanged; the
    // ping levels are unclamped, so 200 can sit on the card.
    static const std::vector<CardRow> rows = {
        // The driver applies the display reference to the card's field, so
        // the two are stored alike.
        Field("Reference Source", &SetVia<&CModel::SetReferenceSource>,
              &GetVia<&CModel::GetReferenceSource>, MAVKField::ReferenceSource, 2, 1),
        {"Display Reference Source", &SetVia<&CModel::SetDisplayReferenceSource>,
         &GetVia<&CModel::GetDisplayReferenceSource>, 10032, kWhole, 2, 0, false},
        {"Capture Reference Source", &SetVia<&CModel::SetCaptureReferenceSource>,
         &GetVia<&CModel::GetCaptureReferenceSource>, 10033, kWhole, 2, 3, false},
        {"Output Timecode Offset", &SetVia<&CModel::SetOutputTimecodeOffset>,
         &GetVia<&CModel::GetOutputTimecodeOffset>, 10006, kWhole, 12, 30, true},
        {"Output Timecode Type", &SetVia<&CModel::SetOutputTimecodeType>,
         &GetVia<&CModel::GetOutputTimecodeType>, 10007, kWhole, 2, 1, true},
        {"VideoOut Pause Mode", &SetVia<&CModel::SetVideoOutPauseMode>,
         &GetVia<&CModel::GetVideoOutPauseMode>, 10024, kWhole, 1, 2, false},
        {"Pulldown Pattern", &SetVia<&CModel::SetPulldownPatternMode>,
         &GetVia<&CModel::GetPulldownPatternMode>, 10025, kWhole, 2, 1, false},
        {"Reverse Pulldown Offset", &SetVia<&CModel::SetReversePulldownOffset>,
         &GetVia<&CModel::GetReversePulldownOffset>, 10034, kWhole, 3, 4, false},
        {"Color Space Mode", &SetVia<&CModel::SetColorSpaceMode>,
         &GetVia<&CModel::GetColorSpaceMode>, 10026, kWhole, 1, 2, false},
        {"Gamma Mode", &SetVia<&CModel::SetGammaMode>, &GetVia<&CModel::GetGammaMode>, 10027,
         kWhole, 0, 3, false},
        {"RGB Capture Range", &SetVia<&CModel::SetRGB10CaptureRange>,
         &GetVia<&CModel::GetRGB10CaptureRange>, 10029, kWhole, 0, 1, false},
        {"Video Input", &SetVia<&CModel::SetVideoInputSelect>, &GetVia<&CModel::GetVideoInputSelect>,
         10010, kWhole, 1, 2, false},
        {"Secondary Video Format", &SetVia<&CModel::SetSecondaryVideoFormat>,
         &GetVia<&CModel::GetSecondaryVideoFormat>, 10011, kWhole, 33, 2, false},
        {"Digital Output 1", &SetVia<&CModel::SetDigitalOutput1Select>,
         &GetVia<&CModel::GetDigitalOutput1Select>, 10012, kWhole, 2, 3, false},
        {"Digital Output 2", &SetVia<&CModel::SetDigitalOutput2Select>,
         &GetVia<&CModel::GetDigitalOutput2Select>, 10013, kWhole, 3, 1, false},
        {"Analog Output", &SetVia<&CModel::SetAnalogOutputSelect>,
         &GetVia<&CModel::GetAnalogOutputSelect>, 10014, kWhole, 1, 4, false},
        {"Analog Output Type", &SetVia<&CModel::SetAnalogOutputType>,
         &GetVia<&CModel::GetAnalogOutputType>, 10015, kWhole, 3, 2, false},
        {"Analog Out Black Level", &SetVia<&CModel::SetAnalogOutBlackLevel>,
         &GetVia<&CModel::GetAnalogOutBlackLevel>, 10016, kWhole, 1, 0, false},
        {"Analog Input Type", &SetVia<&CModel::SetAnalogInputType>,
         &GetVia<&CModel::GetAnalogInputType>, 10018, kWhole, 2, 3, false},
        {"Analog In Black Level", &SetVia<&CModel::SetAnalogInBlackLevel>,
         &GetVia<&CModel::GetAnalogInBlackLevel>, 10019, kWhole, 1, 0, false},
        {"Audio Gain Disable", &SetVia<&CModel::SetAudioGainDisable>,
         &GetVia<&CModel::GetAudioGainDisable>, 10021, kWhole, 0, 1, false},
        {"Audio Map Select", &SetVia<&CModel::SetAudioMapSelect>, &GetVia<&CModel::GetAudioMapSelect>,
         10008, kWhole, 2, 3, false},
        {"Analog Audio Level", &SetVia<&CModel::SetAudioAnalogLevel>,
         &GetVia<&CModel::GetAudioAnalogLevel>, 24, 0x20000000, 1, 0, false,
         CardRow::Restored::Untouched},
        Field("Up Convert Mode", &SetVia<&CModel::SetUpConvertMode>, &GetVia<&CModel::GetUpConvertMode>,
              MAVKField::T2UpConvertMode, 2, 5),
        Field("Down Convert Mode", &SetVia<&CModel::SetDownConvertMode>,
              &GetVia<&CModel::GetDownConvertMode>, MAVKField::T2DownConvertMode, 1, 3),
        {"Analog Audio Monitor Out", &SetVia<&CModel::SetAnalogMonitorOut>,
         &GetVia<&CModel::GetAnalogMonitorOut>, 24, 0x3000000, 2, 3, false},
        Field("Color Space Matrix", &SetVia<&CModel::SetT2ColorSpaceMatrixSelect>,
              &GetVia<&CModel::GetT2ColorSpaceMatrixSelect>, MAVKField::T2ColorSpaceMatrixSelect, 1, 0),
        {"Matte Color", &SetVia<&CModel::SetMatteColor>, &GetVia<&CModel::GetMatteColor>, 13, kWhole,
         0x30040100, 0x1FF, false},
        {"DSK Mode", &SetVia<&CModel::SetDSKMode>, &GetVia<&CModel::GetDSKMode>, 10035, kWhole, 3, 5,
         false, CardRow::Restored::Zero},
        {"DSK Foreground Mode", &SetVia<&CModel::SetDSKForegroundMode>,
         &GetVia<&CModel::GetDSKForegroundMode>, 10036, kWhole, 1, 0, false},
        {"DSK Foreground Fade", &SetVia<&CModel::SetDSKForegroundFade>,
         &GetVia<&CModel::GetDSKForegroundFade>, 10037, kWhole, 0x8000, 0x10000, false},
        {"DSK Audio Mode", &SetVia<&CModel::SetDSKAudioMode>, &GetVia<&CModel::GetDSKAudioMode>,
         10038, kWhole, 0, 2, false},
        {"DSK Graphic File Index", &SetVia<&CModel::SetDSKGraphicFileIndex>,
         &GetVia<&CModel::GetDSKGraphicFileIndex>, 10039, kWhole, 4, 2, false,
         CardRow::Restored::Zero},
        {"Timecode BurnIn Mode", &SetVia<&CModel::SetTimecodeBurnInMode>,
         &GetVia<&CModel::GetTimecodeBurnInMode>, 10040, kWhole, 2, 4, false},
        {"Use QT Timecode", &SetVia<&CModel::SetUseQTTimecode>, &GetVia<&CModel::GetUseQTTimecode>,
         10041, kWhole, 1, 0, false},
        {"FCP Compatibile Mode", &SetVia<&CModel::SetFCPCompatibleMode>,
         &GetVia<&CModel::GetFCPCompatibleMode>, 10044, kWhole, 0, 2, false},
        {"PanMode", &SetVia<&CModel::SetPanMode>, &GetVia<&CModel::GetPanMode>, 10074, kWhole, 2, 3,
         false},
        {"PanMode Offset H", &SetVia<&CModel::SetPanModeOffsetH>, &GetVia<&CModel::GetPanModeOffsetH>,
         10075, kWhole, 100, 80, false},
        {"PanMode Offset V", &SetVia<&CModel::SetPanModeOffsetV>, &GetVia<&CModel::GetPanModeOffsetV>,
         10076, kWhole, 200, 250, false},
        {"RP188 Ch1 Source",
         [](CModel& m, uint32_t v) { m.SetRP188Source(MAVK_CHANNEL1, static_cast<uint8_t>(v)); },
         [](CModel& m, bool hw) -> uint32_t { return m.GetRP188Source(MAVK_CHANNEL1, hw); },
         MAVKRegisterFieldOf(MAVKField::RP188Source).reg, 0xFF000000, 5, 6, false},
        {"RP188 Ch2 Source",
         [](CModel& m, uint32_t v) { m.SetRP188Source(MAVK_CHANNEL2, static_cast<uint8_t>(v)); },
         [](CModel& m, bool hw) -> uint32_t { return m.GetRP188Source(MAVK_CHANNEL2, hw); },
         MAVKRegisterFieldOf(MAVKField::RP188Source).reg2, 0xFF000000, 7, 2, false},
        {"App Debug Level", &SetVia<&CModel::SetAppDebugLevel>, &GetVia<&CModel::GetAppDebugLevel>,
         10000, kWhole, 5, 6, false},
        {"Kernel Debug Level", &SetVia<&CModel::SetKernelDebugLevel>,
         &GetVia<&CModel::GetKernelDebugLevel>, 10001, kWhole, 2, 6, false},
        {"App Ping Level", &SetVia<&CModel::SetAppPingLevel>, &GetVia<&CModel::GetAppPingLevel>, 10002,
         kWhole, 9, 200, false},
        {"Kernel Ping Level", &SetVia<&CModel::SetKernelPingLevel>,
         &GetVia<&CModel::GetKernelPingLevel>, 10003, kWhole, 1, 2, false},
    };
    return rows;
}
