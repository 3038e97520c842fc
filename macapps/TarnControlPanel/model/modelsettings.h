// The settings of the control panel as one table: each row names its
// preference key, how the value is stored, its default, and how it reaches
// the card. The settings model's Set and Get pairs name a row and share the
// logic that walks it.
#pragma once

#include <cstdint>

class CModel;

enum class ModelSetting : uint8_t {
    // The video group: the preference is stored before the card is touched.
    VideoFormat, VideoHOffset, VideoVOffset, ReferenceSource, DisplayReferenceSource,
    CaptureReferenceSource, DesktopEnable,
    // Output, converters, audio and keyer.
    DefaultVideoOutMode, OutputTimecodeOffset, OutputTimecodeType, VideoOutPauseMode,
    PulldownPattern, ReversePulldownOffset, ColorSpaceMode, GammaMode, GammaModeUI,
    RGBCaptureRange, VideoInput, SecondaryVideoFormat, DigitalOutput1, DigitalOutput2,
    AnalogOutput, AnalogOutputType, AnalogOutBlackLevel, AnalogInputType, AnalogInBlackLevel,
    AudioGainDisable, AudioMapSelect, AnalogAudioLevel, AudioInput, UpConvertMode,
    DownConvertMode, AnalogAudioMonitorOut, ColorSpaceMatrix, MatteColor, DSKMode,
    DSKForegroundMode, DSKForegroundFade, DSKAudioMode, DSKGraphicFileIndex, TimecodeBurnInMode,
    UseQTTimecode, FCPCompatibleMode, PanMode, PanModeOffsetH, PanModeOffsetV, RP188Ch1Source,
    RP188Ch2Source,
    // Debug settings of the driver.
    AppDebugLevel, KernelDebugLevel, AppPingLevel, KernelPingLevel, IncludeString, ExcludeString,
    // Proc amp, through the model's proc-amp object.
    ProcAmpSDBrightness, ProcAmpHDBrightness, ProcAmpSDContrast, ProcAmpHDContrast,
    ProcAmpSDSaturation, ProcAmpHDSaturation, ProcAmpSDHue, ProcAmpHDHue,
    // Video processing, applied as a whole by SetupVidProcHardware.
    VidProcEnable, ForegroundVideoCrosspoint, ForegroundKeyCrosspoint, BackgroundVideoCrosspoint,
    BackgroundKeyCrosspoint, VidProcMode, Ch2OutputMode, SplitMode, MixCoefficient, WipePosition,
    WipeSoftness, SlitStart, SlitWidth,
    // The control panel's own choices, stored only.
    ActiveTab, Ch1TestPatternChoice, Ch2TestPatternChoice, Ch1SignalMask, Ch2SignalMask,
    Ch1TestPatternFrame, Ch2TestPatternFrame, UserLUTType, UserLUTGainRed, UserLUTGainGreen,
    UserLUTGainBlue, UserLUTOffsetRed, UserLUTOffsetGreen, UserLUTOffsetBlue,
    Count
};

enum class SettingKind : uint8_t { Int, Double, Text };

// Which place a setter writes first.
enum class CardOrder : uint8_t { CardFirst, PreferenceFirst };

// A row's own card operations, for settings that are not one register field.
// Each answers whether the card took or gave the value.
using CardWrite = bool (*)(CModel& model, int32_t value);
using CardRead = bool (*)(CModel& model, int32_t* value);
// What the card must do once the value is in.
using CardFollowUp = void (*)(CModel& model);

// The row has no register; its card side, if any, is its operations.
constexpr uint32_t kNoRegister = 0xFFFFFFFF;

struct SettingRow {
    ModelSetting setting;
    const char* key;
    SettingKind kind;
    int32_t defaultValue;   // integer rows
    double doubleDefault;   // double rows (for the proc amp, used when the range cannot be read)
    CardOrder order;
    uint32_t reg;           // a register field, read and written with its mask
    uint32_t mask;
    CardWrite write;        // or operations of its own
    CardRead read;
    CardFollowUp then;
};

const SettingRow& ModelSettingRow(ModelSetting setting);

// The card side of a row; false for a row that has none. Both may throw
// the driver's codes.
bool WriteSettingToCard(CModel& model, const SettingRow& row, int32_t value);
bool ReadSettingFromCard(CModel& model, const SettingRow& row, int32_t* value);
