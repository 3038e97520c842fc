/*
 * One table row per ModelSetting, kept in the enum's order, gives each setting its preference key,
 * kind, defaults and the way its value reaches the card. The way is one of three: a pair of card
 * functions, a register with a field mask, or nothing, meaning stored only. ModelSettingRow
 * indexes the table directly. WriteSettingToCard and ReadSettingFromCard try a row's card function
 * first, then its register, and fail when it has neither. A follow-up function attached to a row
 * runs after every write made through its function or register, so settings that drive others,
 * such as colour space, gamma and output mode, can update what depends on them.
 */
#include "model/modelsettings.h"

#include <bit>
#include <iterator>

#include "model/cmodel.h"

namespace {

using S = ModelSetting;
// As a mask, all ones means the whole register, and std::countr_zero of it is 0, so the value is
// written and read unshifted.
constexpr uint32_t kWhole = 0xFFFFFFFF;

// ---- Card operations of the rows that are not one register field --------

template <typename>
struct SetterArg;
// This picks out the parameter type of a member function that takes one value and returns bool, so
// WriteVia can cast the int32_t to it. Any other signature hits the undefined primary template and
// fails to compile.
template <typename C, typename T>
struct SetterArg<bool (C::*)(T)> {
    using type = T;
};
template <typename>
struct GetterArg;
// This is the same as SetterArg, for getters that return bool and write through a pointer.
template <typename C, typename T>
struct GetterArg<bool (C::*)(T*)> {
    using type = T;
};

// A card accessor of one value.
template <auto Set>
bool WriteVia(CModel& m, int32_t value) {
    using T = typename SetterArg<decltype(Set)>::type;
    // The member pointer names a base-class accessor and is called on the model itself.
    return (m.*Set)(static_cast<T>(value));
}

template <auto Get>
bool ReadVia(CModel& m, int32_t* value) {
    // read starts value-initialized. When the getter fails, false is answered and *value is left
    // untouched.
    typename GetterArg<decltype(Get)>::type read{};
    if (!(m.*Get)(&read)) return false;
    *value = static_cast<int32_t>(read);
    return true;
}

// A card query that answers its value and no success.
template <auto Get>
bool ReadUnchecked(CModel& m, int32_t* value) {
    *value = static_cast<int32_t>((m.*Get)());
    // There is no way to detect failure here, so the answer is always true.
    return true;
}

// The driver's timecode settings read as 0 when the call fails.
template <auto Get>
bool ReadOrZero(CModel& m, int32_t* value) {
    uint32_t read = 0;
    // A failed call counts as the value 0 and still answers true. For example, a failing offset
    // getter makes the setting read back as 0.
    if (!(m.*Get)(&read)) read = 0;
    *value = static_cast<int32_t>(read);
    return true;
}

template <MAVKChannel Channel>
bool WriteRP188Source(CModel& m, int32_t value) {
    // The base-qualified call goes to the card's own RP188 setter with the channel fixed by the
    // template.
    return m.CMAVKCard::SetRP188Source(Channel, static_cast<uint32_t>(value));
}

template <MAVKChannel Channel>
bool ReadRP188Source(CModel& m, int32_t* value) {
    uint32_t source = 0;
    if (!m.CMAVKCard::GetRP188Source(Channel, &source)) return false;
    *value = static_cast<int32_t>(source);
    return true;
}

// The test-pattern part keeps one mask, that of the channel selected.
template <MAVKChannel Channel>
bool ReadSignalMask(CModel& m, int32_t* value) {
    // Reading a mask selects that channel in the model as a side effect, and the answer is always
    // true.
    m.SetChannel(Channel);
    *value = m.GetSignalMask();
    return true;
}

bool WriteColorSpaceMatrix(CModel& m, int32_t value) {
    // The matrix is only ever written and read for channel 1.
    return m.CMAVKCard::SetT2ColorSpaceMatrixSelect(static_cast<MAVKT2ColorSpaceMatrixType>(value),
                                                    MAVK_CHANNEL1);
}

bool ReadColorSpaceMatrix(CModel& m, int32_t* value) {
    MAVKT2ColorSpaceMatrixType type{};
    if (!m.CMAVKCard::GetT2ColorSpaceMatrixSelect(&type, MAVK_CHANNEL1)) return false;
    *value = static_cast<int32_t>(type);
    return true;
}

// The desktop takes channel 1's frame 0; without it the host gets frame 1.
bool WriteDesktopEnable(CModel& m, int32_t value) {
    const bool enable = value != 0;
    // Each call is placed before && written, so all three run even when an earlier one fails. The
    // answer is true only when all three succeed.
    bool written = m.CMAVKMacDriverInterface::SetDesktopDisplayMode(enable, 1, 0, 0);
    written = m.SetOutputFrame(MAVK_CHANNEL1, 0) && written;
    // The output frame is always 0. The host gets frame 0 when the desktop is enabled and frame 1
    // when it is not.
    written = m.SetPCIAccessFrame(MAVK_CHANNEL1, enable ? 0 : 1, true) && written;
    return written;
}

bool WriteDefaultVideoOutMode(CModel& m, int32_t value) {
    return m.CMAVKMacDriverInterface::SetDefaultVideoOutMode(static_cast<uint32_t>(value), 1, 0, 0);
}

// The new output mode may need another FPGA image.
void CheckRunningBitfile(CModel& m) { m.CheckBitfile(MAVK_FORMAT_UNKNOWN); }
// The matrix and LUT the driver picks follow its colour-space and gamma modes.
void UpdateColorSpaceMatrix(CModel& m) { m.UpdateT2ColorSpaceMatrixSelect(MAVK_FORMAT_UNKNOWN); }
// The follow-ups pass MAVK_FORMAT_UNKNOWN rather than any particular format.
void UpdateLUT(CModel& m) { m.UpdateT2LUTSelect(MAVK_FORMAT_UNKNOWN); }

// ---- Row builders ----------------------------------------------------------

constexpr SettingRow Row(S s, const char* key, int32_t def, CardOrder order, uint32_t reg,
                         uint32_t mask, CardWrite write, CardRead read, CardFollowUp then) {
    // Every row made through Row is an Int row with a double default of 0.0.
    return {s, key, SettingKind::Int, def, 0.0, order, reg, mask, write, read, then};
}

// Stored only.
constexpr SettingRow Stored(S s, const char* key, int32_t def) {
    // With no register and no card functions, both card read and card write answer false for these
    // rows.
    return Row(s, key, def, CardOrder::CardFirst, kNoRegister, kWhole, nullptr, nullptr, nullptr);
}

// Stored, and read back from the card by the getter.
constexpr SettingRow StoredReadBack(S s, const char* key, int32_t def, CardRead read) {
    // These rows can be read back from the card but have no writer or register, so
    // WriteSettingToCard answers false for them.
    return Row(s, key, def, CardOrder::PreferenceFirst, kNoRegister, kWhole, nullptr, read, nullptr);
}

// A whole driver-held register, or a field of a card register.
constexpr SettingRow Register(S s, const char* key, int32_t def, uint32_t reg, uint32_t mask = kWhole,
                              CardOrder order = CardOrder::CardFirst, CardFollowUp then = nullptr) {
    // The mask defaults to the whole register; a narrower mask also sets the shift through its
    // lowest set bit.
    return Row(s, key, def, order, reg, mask, nullptr, nullptr, then);
}

constexpr SettingRow Card(S s, const char* key, int32_t def, CardWrite write, CardRead read,
                          CardOrder order = CardOrder::CardFirst, CardFollowUp then = nullptr) {
    // Rows built here reach the card only through their functions; their register is left unset.
    return Row(s, key, def, order, kNoRegister, kWhole, write, read, then);
}

constexpr SettingRow Double(S s, const char* key, double def) {
    // Double rows keep their default in the double field, and their int default is 0.
    return {s, key, SettingKind::Double, 0, def, CardOrder::CardFirst, kNoRegister, kWhole,
            nullptr, nullptr, nullptr};
}

constexpr SettingRow Text(S s, const char* key) {
    // Text rows carry no card access here. The debug filter texts are sent by CModel's own
    // functions.
    return {s, key, SettingKind::Text, 0, 0.0, CardOrder::PreferenceFirst, kNoRegister, kWhole,
            nullptr, nullptr, nullptr};
}

// All video rows share PreferenceFirst, so changing it here moves the whole group at once.
constexpr CardOrder kVideoGroup = CardOrder::PreferenceFirst;

// Rows must appear in ModelSetting's order, which RowsInOrder enforces. In a masked row such as
// Analog Audio Monitor Out (register 24, mask 0x3000000), the shift is 24, so a value of 2 lands
// as 0x2000000 in the register.
constexpr SettingRow kRows[] = {
    Card(S::VideoFormat, "Video Format", MAVK_FORMAT_525_5994, &WriteVia<&CMAVKCard::SetVideoFormat>,
         &ReadVia<&CMAVKCard::GetVideoFormat>, kVideoGroup),
    Card(S::VideoHOffset, "Video hOffset", 0, &WriteVia<&CMAVKCard::SetVideoHOffset>,
         &ReadVia<&CMAVKCard::GetVideoHOffset>, kVideoGroup),
    Card(S::VideoVOffset, "Video vOffset", 0, &WriteVia<&CMAVKCard::SetVideoVOffset>,
         &ReadVia<&CMAVKCard::GetVideoVOffset>, kVideoGroup),
    Card(S::ReferenceSource, "Reference Source", MAVK_REFERENCE_FREERUN,
         &WriteVia<&CMAVKCard::SetReferenceSource>, &ReadVia<&CMAVKCard::GetReferenceSource>,
         kVideoGroup),
    Register(S::DisplayReferenceSource, "Display Reference Source", MAVK_REFERENCE_FREERUN, 10032,
             kWhole, kVideoGroup),
    Register(S::CaptureReferenceSource, "Capture Reference Source", MAVK_REFERENCE_INPUT1, 10033,
             kWhole, kVideoGroup),
    Card(S::DesktopEnable, "Desktop Enable", 0, &WriteDesktopEnable,
         &ReadUnchecked<&CMAVKMacDriverInterface::GetDesktopDisplayMode>, kVideoGroup),

    Card(S::DefaultVideoOutMode, "Default Video Output Mode", kDefaultVideoOutTestPattern,
         &WriteDefaultVideoOutMode, &ReadUnchecked<&CMAVKMacDriverInterface::GetDefaultVideoOutMode>,
         CardOrder::CardFirst, &CheckRunningBitfile),
    Card(S::OutputTimecodeOffset, "Output Timecode Offset", 0,
         &WriteVia<&CMAVKMacDriverInterface::SetOutputTimecodeOffset>,
         &ReadOrZero<&CMAVKMacDriverInterface::GetOutputTimecodeOffset>),
    Card(S::OutputTimecodeType, "Output Timecode Type", 0,
         &WriteVia<&CMAVKMacDriverInterface::SetOutputTimecodeType>,
         &ReadOrZero<&CMAVKMacDriverInterface::GetOutputTimecodeType>),
    Register(S::VideoOutPauseMode, "VideoOut Pause Mode", 0, 10024),
    Register(S::PulldownPattern, "Pulldown Pattern", 0, 10025),
    Register(S::ReversePulldownOffset, "Reverse Pulldown Offset", 0, 10034),
    Register(S::ColorSpaceMode, "Color Space Mode", MAVK_COLORSPACE_AUTO, 10026, kWhole,
             CardOrder::CardFirst, &UpdateColorSpaceMatrix),
    Register(S::GammaMode, "Gamma Mode", 1, 10027, kWhole, CardOrder::CardFirst, &UpdateLUT),
    Stored(S::GammaModeUI, "Gamma Mode UI", 1),
    Register(S::RGBCaptureRange, "RGB Capture Range", 1, 10029),
    Card(S::VideoInput, "Video Input", 0, &WriteVia<&CMAVKCard::SetT2InputVideoSelect>,
         &ReadVia<&CMAVKCard::GetT2InputVideoSelect>),
    Card(S::SecondaryVideoFormat, "Secondary Video Format", MAVK_FORMAT_525_5994,
         &WriteVia<&CMAVKCard::SetT2SecondaryVideoFormat>,
         &ReadVia<&CMAVKCard::GetT2SecondaryVideoFormat>),
    Register(S::DigitalOutput1, "Digital Output 1", 0, 10012),
    Register(S::DigitalOutput2, "Digital Output 2", 0, 10013),
    Register(S::AnalogOutput, "Analog Output", 0, 10014),
    Register(S::AnalogOutputType, "Analog Output Type", 1, 10015),
    Register(S::AnalogOutBlackLevel, "Analog Out Black Level", 0, 10016),
    Register(S::AnalogInputType, "Analog Input Type", 1, 10018),
    Register(S::AnalogInBlackLevel, "Analog In Black Level", 0, 10019),
    Register(S::AudioGainDisable, "Audio Gain Disable", 1, 10021),
    Register(S::AudioMapSelect, "Audio Map Select", 0, 10008),
    Card(S::AnalogAudioLevel, "Analog Audio Level", 0, &WriteVia<&CMAVKCard::SetAudioAnalogLevel>,
         &ReadVia<&CMAVKCard::GetAudioAnalogLevel>),
    // The source word and connector bit are the audio operations' own.
    Stored(S::AudioInput, "Audio Input", MAVK_AUDIO_INPUT_AES_XLR),
    Card(S::UpConvertMode, "Up Convert Mode", 0, &WriteVia<&CMAVKCard::SetT2UpConvertMode>,
         &ReadVia<&CMAVKCard::GetT2UpConvertMode>),
    Card(S::DownConvertMode, "Down Convert Mode", 0, &WriteVia<&CMAVKCard::SetT2DownConvertMode>,
         &ReadVia<&CMAVKCard::GetT2DownConvertMode>),
    Register(S::AnalogAudioMonitorOut, "Analog Audio Monitor Out", 0, 24, 0x3000000),
    Card(S::ColorSpaceMatrix, "Color Space Matrix", MAVK_T2_CSC_MATRIX_REC709, &WriteColorSpaceMatrix,
         &ReadColorSpaceMatrix),
    Register(S::MatteColor, "Matte Color", 0x20080200, 13),
    Register(S::DSKMode, "DSK Mode", MAVK_DSK_MODE_OFF, 10035),
    Register(S::DSKForegroundMode, "DSK Foreground Mode", 0, 10036),
    Register(S::DSKForegroundFade, "DSK Foreground Fade", 0, 10037),
    Register(S::DSKAudioMode, "DSK Audio Mode", 1, 10038),
    Register(S::DSKGraphicFileIndex, "DSK Graphic File Index", 0, 10039),
    Register(S::TimecodeBurnInMode, "Timecode BurnIn Mode", 0, 10040),
    Register(S::UseQTTimecode, "Use QT Timecode", 0, 10041),
    Register(S::FCPCompatibleMode, "FCP Compatibile Mode", 1, 10044),
    Register(S::PanMode, "PanMode", MAVK_PANMODE_OFF, 10074),
    Register(S::PanModeOffsetH, "PanMode Offset H", 64, 10075),
    Register(S::PanModeOffsetV, "PanMode Offset V", 238, 10076),
    Card(S::RP188Ch1Source, "RP188 Ch1 Source", 0, &WriteRP188Source<MAVK_CHANNEL1>,
         &ReadRP188Source<MAVK_CHANNEL1>),
    Card(S::RP188Ch2Source, "RP188 Ch2 Source", 0, &WriteRP188Source<MAVK_CHANNEL2>,
         &ReadRP188Source<MAVK_CHANNEL2>),

    Card(S::AppDebugLevel, "App Debug Level", 3,
         &WriteVia<&CMAVKMacDriverInterface::SetUserModeDebugLevel>,
         &ReadVia<&CMAVKMacDriverInterface::GetUserModeDebugLevel>),
    Card(S::KernelDebugLevel, "Kernel Debug Level", 0,
         &WriteVia<&CMAVKMacDriverInterface::SetKernelModeDebugLevel>,
         &ReadVia<&CMAVKMacDriverInterface::GetKernelModeDebugLevel>),
    Card(S::AppPingLevel, "App Ping Level", 3,
         &WriteVia<&CMAVKMacDriverInterface::SetUserModePingLevel>,
         &ReadVia<&CMAVKMacDriverInterface::GetUserModePingLevel>),
    Card(S::KernelPingLevel, "Kernel Ping Level", 0,
         &WriteVia<&CMAVKMacDriverInterface::SetKernelModePingLevel>,
         &ReadVia<&CMAVKMacDriverInterface::GetKernelModePingLevel>),
    Text(S::IncludeString, "Include String"),
    Text(S::ExcludeString, "Exclude String"),

    // The proc amp's defaults are its ranges' when they can be read.
    Double(S::ProcAmpSDBrightness, "ProcAmp SD Brightness", 0.0),
    Double(S::ProcAmpHDBrightness, "ProcAmp HD Brightness", 0.0),
    Double(S::ProcAmpSDContrast, "ProcAmp SD Contrast", 1.0),
    Double(S::ProcAmpHDContrast, "ProcAmp HD Contrast", 1.0),
    Double(S::ProcAmpSDSaturation, "ProcAmp SD Saturation", 1.0),
    Double(S::ProcAmpHDSaturation, "ProcAmp HD Saturation", 1.0),
    Double(S::ProcAmpSDHue, "ProcAmp SD Hue", 0.0),
    Double(S::ProcAmpHDHue, "ProcAmp HD Hue", 0.0),

    Stored(S::VidProcEnable, "VideoProcessing Enable", 0),
    StoredReadBack(S::ForegroundVideoCrosspoint, "ForegroundVideoCrosspoint", 0,
                   &ReadUnchecked<&CMAVKVidProc::GetForegroundVideoCrosspoint>),
    StoredReadBack(S::ForegroundKeyCrosspoint, "ForegroundKeyCrosspoint", 0,
                   &ReadUnchecked<&CMAVKVidProc::GetForegroundKeyCrosspoint>),
    StoredReadBack(S::BackgroundVideoCrosspoint, "BackgroundVideoCrosspoint", 0,
                   &ReadUnchecked<&CMAVKVidProc::GetBackgroundVideoCrosspoint>),
    StoredReadBack(S::BackgroundKeyCrosspoint, "BackgroundKeyCrosspoint", 0,
                   &ReadUnchecked<&CMAVKVidProc::GetBackgroundKeyCrosspoint>),
    Stored(S::VidProcMode, "VidProcMode", MAVK_CH1VIDPROC_MIX),
    StoredReadBack(S::Ch2OutputMode, "Ch2OutputMode", 0,
                   &ReadUnchecked<&CMAVKVidProc::GetCh2OutputMode>),
    StoredReadBack(S::SplitMode, "SplitMode", 0, &ReadUnchecked<&CMAVKVidProc::GetSplitMode>),
    StoredReadBack(S::MixCoefficient, "MixCoefficient", 0,
                   &ReadUnchecked<&CMAVKVidProc::GetMixCoefficient>),
    Stored(S::WipePosition, "WipePosition", 0x8000),
    Stored(S::WipeSoftness, "WipeSoftness", 0),
    Stored(S::SlitStart, "SlitStart", 0x5555),
    Stored(S::SlitWidth, "SlitWidth", 0x8000),

    Stored(S::ActiveTab, "Tab Choice", 1),
    Stored(S::Ch1TestPatternChoice, "Channel 1 TestPattern Choice", MAVK_TESTPATTERN_COLORBARS_75),
    Stored(S::Ch2TestPatternChoice, "Channel 2 TestPattern Choice", MAVK_TESTPATTERN_COLORBARS_75),
    StoredReadBack(S::Ch1SignalMask, "Channel 1 Signal Mask", 7, &ReadSignalMask<MAVK_CHANNEL1>),
    StoredReadBack(S::Ch2SignalMask, "Channel 2 Signal Mask", 7, &ReadSignalMask<MAVK_CHANNEL2>),
    Stored(S::Ch1TestPatternFrame, "Channel 1 Test Pattern Frame", 0),
    Stored(S::Ch2TestPatternFrame, "Channel 2 Test Pattern Frame", 0),
    Stored(S::UserLUTType, "User LUT Type", 0),
    Double(S::UserLUTGainRed, "User LUT Gain Red", 1.0),
    Double(S::UserLUTGainGreen, "User LUT Gain Green", 1.0),
    Double(S::UserLUTGainBlue, "User LUT Gain Blue", 1.0),
    Stored(S::UserLUTOffsetRed, "User LUT Offset Red", 0),
    Stored(S::UserLUTOffsetGreen, "User LUT Offset Green", 0),
    Stored(S::UserLUTOffsetBlue, "User LUT Offset Blue", 0),
};

constexpr bool RowsInOrder() {
    // The count must equal S::Count, and each row's setting must equal its index.
    if (std::size(kRows) != static_cast<size_t>(S::Count)) return false;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        if (static_cast<size_t>(kRows[i].setting) != i) return false;
    }
    return true;
}
// Adding, removing or reordering a row without matching the enum stops the build here.
static_assert(RowsInOrder());

}  // namespace

const SettingRow& ModelSettingRow(ModelSetting setting) {
    // There is no bounds check; S::Count itself, or any value beyond it, would index past the
    // table.
    return kRows[static_cast<size_t>(setting)];
}

bool WriteSettingToCard(CModel& model, const SettingRow& row, int32_t value) {
    bool written = false;
    if (row.write != nullptr) {
        // A row's own write function takes precedence over any register it also names.
        written = row.write(model, value);
    } else if (row.reg != kNoRegister) {
        // The driver shifts the value into the field by the mask's lowest bit.
        written = model.WriteRegister(row.reg, static_cast<uint32_t>(value), row.mask,
                                      std::countr_zero(row.mask));
    } else {
        // A row with neither a function nor a register answers false and skips its follow-up.
        return false;
    }
    // The follow-up runs even when the write failed. For example, writing Color Space Mode to
    // register 10026 always goes on to update the colour-space matrix.
    if (row.then != nullptr) row.then(model);
    return written;
}

bool ReadSettingFromCard(CModel& model, const SettingRow& row, int32_t* value) {
    // Reads also prefer the row's own function. On failure, *value is left as the caller set it.
    if (row.read != nullptr) return row.read(model, value);
    if (row.reg == kNoRegister) return false;
    uint32_t read = 0;
    // The shift matches the one used on write. With mask 0x3000000, the shift of 24 brings a field
    // written as 2 back as 2.
    if (!model.ReadRegister(row.reg, &read, row.mask, std::countr_zero(row.mask))) return false;
    *value = static_cast<int32_t>(read);
    return true;
}
