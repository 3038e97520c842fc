// The Set and Get pairs that are one row of the settings table each.
#include "model/cmodel.h"

using S = ModelSetting;

namespace {

// Converts a stored int32_t to the type the caller asks for, by static_cast. Getters use it to
// turn a stored int into an enum. Unsigned setters use As<int32_t>: the uint32_t argument first
// converts to the int32_t parameter, so values above INT32_MAX wrap to negatives. For example,
// 0xFFFFFFFF is stored as -1, and As<uint32_t> on read turns it back into 4294967295. Each
// unsigned setter is paired with a getter that reverses it.
template <typename T>
T As(int32_t value) {
    return static_cast<T>(value);
}

}  // namespace

// ---- Video -----------------------------------------------------------------

bool CModel::SetVideoFormat(MAVKVideoFormat format) { return StoreSetting(S::VideoFormat, format); }
// The hardware flag goes unchanged to ReadSetting, which decides where the value comes from. The
// cast keeps any integer, so a stored number that is not one of the enum's named values is
// returned as that number.
MAVKVideoFormat CModel::GetVideoFormat(bool hardware) {
    return As<MAVKVideoFormat>(ReadSetting(S::VideoFormat, hardware));
}
// Offsets are plain ints and need no cast either way. Like every setter in the Video group, this
// returns StoreSetting's bool to the caller.
bool CModel::SetVideoHOffset(int offset) { return StoreSetting(S::VideoHOffset, offset); }
int CModel::GetVideoHOffset(bool hardware) { return ReadSetting(S::VideoHOffset, hardware); }
bool CModel::SetVideoVOffset(int offset) { return StoreSetting(S::VideoVOffset, offset); }
int CModel::GetVideoVOffset(bool hardware) { return ReadSetting(S::VideoVOffset, hardware); }
// Three reference-source rows are kept separately (general, display and capture), and each has its
// own setting key. Setting one never changes the other two.
bool CModel::SetReferenceSource(MAVKReferenceSource source) {
    return StoreSetting(S::ReferenceSource, source);
}
MAVKReferenceSource CModel::GetReferenceSource(bool hardware) {
    return As<MAVKReferenceSource>(ReadSetting(S::ReferenceSource, hardware));
}
bool CModel::SetDisplayReferenceSource(MAVKReferenceSource source) {
    return StoreSetting(S::DisplayReferenceSource, source);
}
MAVKReferenceSource CModel::GetDisplayReferenceSource(bool hardware) {
    return As<MAVKReferenceSource>(ReadSetting(S::DisplayReferenceSource, hardware));
}
bool CModel::SetCaptureReferenceSource(MAVKReferenceSource source) {
    return StoreSetting(S::CaptureReferenceSource, source);
}
MAVKReferenceSource CModel::GetCaptureReferenceSource(bool hardware) {
    return As<MAVKReferenceSource>(ReadSetting(S::CaptureReferenceSource, hardware));
}
bool CModel::SetDesktopDisplayEnable(bool enable) { return StoreSetting(S::DesktopEnable, enable); }
// Any nonzero stored value reads as true, not only 1, so a value other than 0 or 1 still reports
// as enabled.
bool CModel::GetDesktopDisplayEnable(bool hardware) {
    return ReadSetting(S::DesktopEnable, hardware) != 0;
}

// ---- Output, timecode and converters ---------------------------------------

void CModel::SetDefaultVideoOutMode(DefaultVideoOutMode mode) {
    // From here through the control panel group, setters are void and drop StoreSetting's result.
    // Callers of these setters cannot tell whether the store succeeded, unlike the Video setters
    // above.
    StoreSetting(S::DefaultVideoOutMode, mode);
}
DefaultVideoOutMode CModel::GetDefaultVideoOutMode(bool hardware) {
    return As<DefaultVideoOutMode>(ReadSetting(S::DefaultVideoOutMode, hardware));
}
void CModel::SetOutputTimecodeOffset(uint32_t frames) {
    // The frame count goes through the unsigned round trip described at As. A count of 3000000000
    // is stored as -1294967296, and GetOutputTimecodeOffset returns 3000000000 again.
    StoreSetting(S::OutputTimecodeOffset, As<int32_t>(frames));
}
uint32_t CModel::GetOutputTimecodeOffset(bool hardware) {
    return As<uint32_t>(ReadSetting(S::OutputTimecodeOffset, hardware));
}
// The timecode type is an unsigned number rather than an enum, so it takes the same signed storage
// and unsigned read as the offset above.
void CModel::SetOutputTimecodeType(uint32_t type) {
    StoreSetting(S::OutputTimecodeType, As<int32_t>(type));
}
uint32_t CModel::GetOutputTimecodeType(bool hardware) {
    return As<uint32_t>(ReadSetting(S::OutputTimecodeType, hardware));
}
void CModel::SetVideoOutPauseMode(MAVKPauseModeType mode) { StoreSetting(S::VideoOutPauseMode, mode); }
MAVKPauseModeType CModel::GetVideoOutPauseMode(bool hardware) {
    return As<MAVKPauseModeType>(ReadSetting(S::VideoOutPauseMode, hardware));
}
void CModel::SetPulldownPatternMode(MAVKPulldownPatternType mode) {
    StoreSetting(S::PulldownPattern, mode);
}
MAVKPulldownPatternType CModel::GetPulldownPatternMode(bool hardware) {
    return As<MAVKPulldownPatternType>(ReadSetting(S::PulldownPattern, hardware));
}
void CModel::SetReversePulldownOffset(uint32_t offset) {
    // The offset is kept unsigned on both sides. Storage wraps values above INT32_MAX, and the
    // getter restores them.
    StoreSetting(S::ReversePulldownOffset, As<int32_t>(offset));
}
uint32_t CModel::GetReversePulldownOffset(bool hardware) {
    return As<uint32_t>(ReadSetting(S::ReversePulldownOffset, hardware));
}
void CModel::SetColorSpaceMode(MAVKColorSpaceType mode) { StoreSetting(S::ColorSpaceMode, mode); }
MAVKColorSpaceType CModel::GetColorSpaceMode(bool hardware) {
    return As<MAVKColorSpaceType>(ReadSetting(S::ColorSpaceMode, hardware));
}
void CModel::SetGammaMode(MAVKGammaType mode) { StoreSetting(S::GammaMode, mode); }
MAVKGammaType CModel::GetGammaMode(bool hardware) {
    return As<MAVKGammaType>(ReadSetting(S::GammaMode, hardware));
}
void CModel::SetGammaModeUI(MAVKGammaType mode) { StoreSetting(S::GammaModeUI, mode); }
// The hardware argument is unnamed and ignored. This getter always reads the stored value through
// ReadStoredSetting, whereas GetGammaMode passes its flag to ReadSetting. The two gamma rows are
// separate settings and can hold different values.
MAVKGammaType CModel::GetGammaModeUI(bool) {
    return As<MAVKGammaType>(ReadStoredSetting(S::GammaModeUI));
}
// The range enum is stored and read as a plain int. Its meaning lies only in MAVKRGB10Range.
void CModel::SetRGB10CaptureRange(MAVKRGB10Range range) { StoreSetting(S::RGBCaptureRange, range); }
MAVKRGB10Range CModel::GetRGB10CaptureRange(bool hardware) {
    return As<MAVKRGB10Range>(ReadSetting(S::RGBCaptureRange, hardware));
}
void CModel::SetVideoInputSelect(MAVKT2InputVideoSelect select) { StoreSetting(S::VideoInput, select); }
MAVKT2InputVideoSelect CModel::GetVideoInputSelect(bool hardware) {
    return As<MAVKT2InputVideoSelect>(ReadSetting(S::VideoInput, hardware));
}
void CModel::SetSecondaryVideoFormat(MAVKVideoFormat format) {
    StoreSetting(S::SecondaryVideoFormat, format);
}
MAVKVideoFormat CModel::GetSecondaryVideoFormat(bool hardware) {
    return As<MAVKVideoFormat>(ReadSetting(S::SecondaryVideoFormat, hardware));
}
// The two digital outputs and the analog output share the MAVKT2OutputVideoSelect type, but each
// writes its own row. A value set for one output is not copied to the others.
void CModel::SetDigitalOutput1Select(MAVKT2OutputVideoSelect select) {
    StoreSetting(S::DigitalOutput1, select);
}
MAVKT2OutputVideoSelect CModel::GetDigitalOutput1Select(bool hardware) {
    return As<MAVKT2OutputVideoSelect>(ReadSetting(S::DigitalOutput1, hardware));
}
void CModel::SetDigitalOutput2Select(MAVKT2OutputVideoSelect select) {
    StoreSetting(S::DigitalOutput2, select);
}
MAVKT2OutputVideoSelect CModel::GetDigitalOutput2Select(bool hardware) {
    return As<MAVKT2OutputVideoSelect>(ReadSetting(S::DigitalOutput2, hardware));
}
void CModel::SetAnalogOutputSelect(MAVKT2OutputVideoSelect select) {
    StoreSetting(S::AnalogOutput, select);
}
MAVKT2OutputVideoSelect CModel::GetAnalogOutputSelect(bool hardware) {
    return As<MAVKT2OutputVideoSelect>(ReadSetting(S::AnalogOutput, hardware));
}
// The analog output and analog input use the same MAVKT2AnalogType enum yet separate setting keys,
// and so do their black levels further down.
void CModel::SetAnalogOutputType(MAVKT2AnalogType type) { StoreSetting(S::AnalogOutputType, type); }
MAVKT2AnalogType CModel::GetAnalogOutputType(bool hardware) {
    return As<MAVKT2AnalogType>(ReadSetting(S::AnalogOutputType, hardware));
}
void CModel::SetAnalogOutBlackLevel(MAVKT2AnalogBlackLevel level) {
    StoreSetting(S::AnalogOutBlackLevel, level);
}
MAVKT2AnalogBlackLevel CModel::GetAnalogOutBlackLevel(bool hardware) {
    return As<MAVKT2AnalogBlackLevel>(ReadSetting(S::AnalogOutBlackLevel, hardware));
}
void CModel::SetAnalogInputType(MAVKT2AnalogType type) { StoreSetting(S::AnalogInputType, type); }
MAVKT2AnalogType CModel::GetAnalogInputType(bool hardware) {
    return As<MAVKT2AnalogType>(ReadSetting(S::AnalogInputType, hardware));
}
void CModel::SetAnalogInBlackLevel(MAVKT2AnalogBlackLevel level) {
    StoreSetting(S::AnalogInBlackLevel, level);
}
MAVKT2AnalogBlackLevel CModel::GetAnalogInBlackLevel(bool hardware) {
    return As<MAVKT2AnalogBlackLevel>(ReadSetting(S::AnalogInBlackLevel, hardware));
}
// The up-convert and down-convert modes are independent rows. Nothing here keeps them consistent
// with each other or with the video format.
void CModel::SetUpConvertMode(MAVKT2UpConvertMode mode) { StoreSetting(S::UpConvertMode, mode); }
MAVKT2UpConvertMode CModel::GetUpConvertMode(bool hardware) {
    return As<MAVKT2UpConvertMode>(ReadSetting(S::UpConvertMode, hardware));
}
void CModel::SetDownConvertMode(MAVKT2DownConvertMode mode) { StoreSetting(S::DownConvertMode, mode); }
MAVKT2DownConvertMode CModel::GetDownConvertMode(bool hardware) {
    return As<MAVKT2DownConvertMode>(ReadSetting(S::DownConvertMode, hardware));
}
void CModel::SetT2ColorSpaceMatrixSelect(MAVKT2ColorSpaceMatrixType type) {
    StoreSetting(S::ColorSpaceMatrix, type);
}
MAVKT2ColorSpaceMatrixType CModel::GetT2ColorSpaceMatrixSelect(bool hardware) {
    return As<MAVKT2ColorSpaceMatrixType>(ReadSetting(S::ColorSpaceMatrix, hardware));
}

// ---- Audio -------------------------------------------------------------------

void CModel::SetAudioGainDisable(bool disable) { StoreSetting(S::AudioGainDisable, disable); }
// Any nonzero stored value reports the gain as disabled.
bool CModel::GetAudioGainDisable(bool hardware) {
    return ReadSetting(S::AudioGainDisable, hardware) != 0;
}
void CModel::SetAudioMapSelect(MAVKT2AudioMapSelect map) { StoreSetting(S::AudioMapSelect, map); }
MAVKT2AudioMapSelect CModel::GetAudioMapSelect(bool hardware) {
    return As<MAVKT2AudioMapSelect>(ReadSetting(S::AudioMapSelect, hardware));
}
// The level enum is stored under the AnalogAudioLevel key. The getter reads that same key, so the
// pair round-trips.
void CModel::SetAudioAnalogLevel(MAVKAudioLevel level) { StoreSetting(S::AnalogAudioLevel, level); }
MAVKAudioLevel CModel::GetAudioAnalogLevel(bool hardware) {
    return As<MAVKAudioLevel>(ReadSetting(S::AnalogAudioLevel, hardware));
}
void CModel::SetAnalogMonitorOut(MAVKT2AudioMonitorSelect select) {
    StoreSetting(S::AnalogAudioMonitorOut, select);
}
MAVKT2AudioMonitorSelect CModel::GetAnalogMonitorOut(bool hardware) {
    return As<MAVKT2AudioMonitorSelect>(ReadSetting(S::AnalogAudioMonitorOut, hardware));
}

// ---- Keyer, timecode burn-in and pan mode --------------------------------------

void CModel::SetMatteColor(uint32_t color) { StoreSetting(S::MatteColor, As<int32_t>(color)); }
uint32_t CModel::GetMatteColor(bool hardware) {
    return As<uint32_t>(ReadSetting(S::MatteColor, hardware));
}
void CModel::SetDSKMode(MAVKDSKMode mode) { StoreSetting(S::DSKMode, mode); }
MAVKDSKMode CModel::GetDSKMode(bool hardware) {
    return As<MAVKDSKMode>(ReadSetting(S::DSKMode, hardware));
}
void CModel::SetDSKForegroundMode(MAVKDSKForegroundMode mode) {
    StoreSetting(S::DSKForegroundMode, mode);
}
MAVKDSKForegroundMode CModel::GetDSKForegroundMode(bool hardware) {
    return As<MAVKDSKForegroundMode>(ReadSetting(S::DSKForegroundMode, hardware));
}
// The fade is already int32_t, so it is stored and returned with no conversion, and negative
// values pass through as they are.
void CModel::SetDSKForegroundFade(int32_t fade) { StoreSetting(S::DSKForegroundFade, fade); }
int32_t CModel::GetDSKForegroundFade(bool hardware) {
    return ReadSetting(S::DSKForegroundFade, hardware);
}
void CModel::SetDSKAudioMode(MAVKDSKAudioMode mode) { StoreSetting(S::DSKAudioMode, mode); }
MAVKDSKAudioMode CModel::GetDSKAudioMode(bool hardware) {
    return As<MAVKDSKAudioMode>(ReadSetting(S::DSKAudioMode, hardware));
}
// The file index round-trips through signed storage like the other uint32_t settings.
void CModel::SetDSKGraphicFileIndex(uint32_t index) {
    StoreSetting(S::DSKGraphicFileIndex, As<int32_t>(index));
}
uint32_t CModel::GetDSKGraphicFileIndex(bool hardware) {
    return As<uint32_t>(ReadSetting(S::DSKGraphicFileIndex, hardware));
}
void CModel::SetTimecodeBurnInMode(MAVKTimecodeBurnInModeType mode) {
    StoreSetting(S::TimecodeBurnInMode, mode);
}
MAVKTimecodeBurnInModeType CModel::GetTimecodeBurnInMode(bool hardware) {
    return As<MAVKTimecodeBurnInModeType>(ReadSetting(S::TimecodeBurnInMode, hardware));
}
void CModel::SetUseQTTimecode(bool use) { StoreSetting(S::UseQTTimecode, use); }
// Any nonzero stored value reads as true.
bool CModel::GetUseQTTimecode(bool hardware) { return ReadSetting(S::UseQTTimecode, hardware) != 0; }
void CModel::SetFCPCompatibleMode(FCPCompatibileMode mode) { StoreSetting(S::FCPCompatibleMode, mode); }
FCPCompatibileMode CModel::GetFCPCompatibleMode(bool hardware) {
    return As<FCPCompatibileMode>(ReadSetting(S::FCPCompatibleMode, hardware));
}
void CModel::SetPanMode(MAVKPanMode mode) { StoreSetting(S::PanMode, mode); }
MAVKPanMode CModel::GetPanMode(bool hardware) {
    return As<MAVKPanMode>(ReadSetting(S::PanMode, hardware));
}
// The horizontal and vertical pan offsets are separate rows, and both take the unsigned-to-signed
// storage described at As.
void CModel::SetPanModeOffsetH(uint32_t offset) {
    StoreSetting(S::PanModeOffsetH, As<int32_t>(offset));
}
uint32_t CModel::GetPanModeOffsetH(bool hardware) {
    return As<uint32_t>(ReadSetting(S::PanModeOffsetH, hardware));
}
void CModel::SetPanModeOffsetV(uint32_t offset) {
    StoreSetting(S::PanModeOffsetV, As<int32_t>(offset));
}
uint32_t CModel::GetPanModeOffsetV(bool hardware) {
    return As<uint32_t>(ReadSetting(S::PanModeOffsetV, hardware));
}

// ---- RP-188 source ---------------------------------------------------------------

namespace {
// Only MAVK_CHANNEL2 selects the channel 2 row. Every other channel value falls to the channel 1
// row, including any channel beyond two.
ModelSetting RP188SourceOf(MAVKChannel channel) {
    return channel == MAVK_CHANNEL2 ? S::RP188Ch2Source : S::RP188Ch1Source;
}
}  // namespace

// The 8-bit source widens on store. The getter's cast to uint8_t keeps only the low 8 bits, so if
// the row held 300 it would return 44.
void CModel::SetRP188Source(MAVKChannel channel, uint8_t source) {
    StoreSetting(RP188SourceOf(channel), source);
}
uint8_t CModel::GetRP188Source(MAVKChannel channel, bool hardware) {
    return static_cast<uint8_t>(ReadSetting(RP188SourceOf(channel), hardware));
}

// ---- Video processing ----------------------------------------------------------

int CModel::SetVidProcEnable(bool enable) { return StoreVidProcSetting(S::VidProcEnable, enable); }
// This takes no hardware flag and reads only the stored value, unlike the other video processing
// getters, which pass their flag to ReadSetting.
bool CModel::GetVidProcEnable() { return ReadStoredSetting(S::VidProcEnable) != 0; }
// Every video processing setter stores through StoreVidProcSetting rather than StoreSetting, and
// passes its int result back to the caller.
int CModel::SetForegroundVideoCrosspoint(MAVKCrosspoint crosspoint) {
    return StoreVidProcSetting(S::ForegroundVideoCrosspoint, crosspoint);
}
MAVKCrosspoint CModel::GetForegroundVideoCrosspoint(bool hardware) {
    return As<MAVKCrosspoint>(ReadSetting(S::ForegroundVideoCrosspoint, hardware));
}
int CModel::SetForegroundKeyCrosspoint(MAVKCrosspoint crosspoint) {
    return StoreVidProcSetting(S::ForegroundKeyCrosspoint, crosspoint);
}
MAVKCrosspoint CModel::GetForegroundKeyCrosspoint(bool hardware) {
    return As<MAVKCrosspoint>(ReadSetting(S::ForegroundKeyCrosspoint, hardware));
}
int CModel::SetBackgroundVideoCrosspoint(MAVKCrosspoint crosspoint) {
    return StoreVidProcSetting(S::BackgroundVideoCrosspoint, crosspoint);
}
MAVKCrosspoint CModel::GetBackgroundVideoCrosspoint(bool hardware) {
    return As<MAVKCrosspoint>(ReadSetting(S::BackgroundVideoCrosspoint, hardware));
}
int CModel::SetBackgroundKeyCrosspoint(MAVKCrosspoint crosspoint) {
    return StoreVidProcSetting(S::BackgroundKeyCrosspoint, crosspoint);
}
MAVKCrosspoint CModel::GetBackgroundKeyCrosspoint(bool hardware) {
    return As<MAVKCrosspoint>(ReadSetting(S::BackgroundKeyCrosspoint, hardware));
}
// The mode is cast to the Ch1 enum on read. Channel 2's output mode is a separate row with its own
// enum.
int CModel::SetVidProcMode(MAVKCh1VidProcMode mode) {
    return StoreVidProcSetting(S::VidProcMode, mode);
}
MAVKCh1VidProcMode CModel::GetVidProcMode(bool hardware) {
    return As<MAVKCh1VidProcMode>(ReadSetting(S::VidProcMode, hardware));
}
int CModel::SetCh2OutputMode(MAVKCh2OutputMode mode) {
    return StoreVidProcSetting(S::Ch2OutputMode, mode);
}
MAVKCh2OutputMode CModel::GetCh2OutputMode(bool hardware) {
    return As<MAVKCh2OutputMode>(ReadSetting(S::Ch2OutputMode, hardware));
}
int CModel::SetSplitMode(MAVKSplitMode mode) { return StoreVidProcSetting(S::SplitMode, mode); }
MAVKSplitMode CModel::GetSplitMode(bool hardware) {
    return As<MAVKSplitMode>(ReadSetting(S::SplitMode, hardware));
}
// The coefficient is signed and is stored and returned without conversion. No range is enforced
// here.
int CModel::SetMixCoefficient(int32_t coefficient) {
    return StoreVidProcSetting(S::MixCoefficient, coefficient);
}
int32_t CModel::GetMixCoefficient(bool hardware) { return ReadSetting(S::MixCoefficient, hardware); }
// Wipe position and softness are plain signed ints passed straight to StoreVidProcSetting and read
// back unchanged.
int CModel::SetWipePosition(int32_t position) {
    return StoreVidProcSetting(S::WipePosition, position);
}
int32_t CModel::GetWipePosition(bool hardware) { return ReadSetting(S::WipePosition, hardware); }
int CModel::SetWipeSoftness(int32_t softness) {
    return StoreVidProcSetting(S::WipeSoftness, softness);
}
int32_t CModel::GetWipeSoftness(bool hardware) { return ReadSetting(S::WipeSoftness, hardware); }
// Slit start and width are stored independently. Nothing here checks that start plus width stays
// inside any bound.
int CModel::SetSlitStart(int32_t start) { return StoreVidProcSetting(S::SlitStart, start); }
int32_t CModel::GetSlitStart(bool hardware) { return ReadSetting(S::SlitStart, hardware); }
int CModel::SetSlitWidth(int32_t width) { return StoreVidProcSetting(S::SlitWidth, width); }
int32_t CModel::GetSlitWidth(bool hardware) { return ReadSetting(S::SlitWidth, hardware); }

// ---- Control panel choices -------------------------------------------------------

void CModel::SetActiveTab(int tab) { StoreSetting(S::ActiveTab, tab); }
// The active tab is read only from stored settings, with no hardware option.
int CModel::GetActiveTab() { return ReadStoredSetting(S::ActiveTab); }
void CModel::SetCh1TestPatternChoice(TestPatternSelect choice) {
    StoreSetting(S::Ch1TestPatternChoice, choice);
}
// Test pattern choices have stored-only getters, so these values never depend on a hardware flag.
TestPatternSelect CModel::GetCh1TestPatternChoice() {
    return As<TestPatternSelect>(ReadStoredSetting(S::Ch1TestPatternChoice));
}
void CModel::SetCh2TestPatternChoice(TestPatternSelect choice) {
    StoreSetting(S::Ch2TestPatternChoice, choice);
}
TestPatternSelect CModel::GetCh2TestPatternChoice() {
    return As<TestPatternSelect>(ReadStoredSetting(S::Ch2TestPatternChoice));
}
// A signal mask is a bit set held in a signed int. For example, mask 0xFFFF0000 is stored as
// -65536 and read back as 0xFFFF0000.
void CModel::SetCh1SignalMask(uint32_t mask) { StoreSetting(S::Ch1SignalMask, As<int32_t>(mask)); }
uint32_t CModel::GetCh1SignalMask(bool hardware) {
    return As<uint32_t>(ReadSetting(S::Ch1SignalMask, hardware));
}
void CModel::SetCh2SignalMask(uint32_t mask) { StoreSetting(S::Ch2SignalMask, As<int32_t>(mask)); }
uint32_t CModel::GetCh2SignalMask(bool hardware) {
    return As<uint32_t>(ReadSetting(S::Ch2SignalMask, hardware));
}

namespace {
// The default here is the opposite of RP188SourceOf. Only MAVK_CHANNEL1 selects the channel 1 row,
// and every other value, including any third channel, goes to channel 2.
ModelSetting TestPatternFrameOf(MAVKChannel channel) {
    return channel == MAVK_CHANNEL1 ? S::Ch1TestPatternFrame : S::Ch2TestPatternFrame;
}
}  // namespace

void CModel::SetTestPatternFrame(MAVKChannel channel, uint32_t frame) {
    StoreSetting(TestPatternFrameOf(channel), As<int32_t>(frame));
}
// The frame is read from stored settings only and returned through the unsigned conversion.
uint32_t CModel::GetTestPatternFrame(MAVKChannel channel) {
    return As<uint32_t>(ReadStoredSetting(TestPatternFrameOf(channel)));
}

// ---- User LUT ------------------------------------------------------------------

void CModel::SetUserLUTType(int type) { StoreSetting(S::UserLUTType, type); }
// Every User LUT getter ignores its unnamed bool and reads the stored row directly.
int CModel::GetUserLUTType(bool) { return ReadStoredSetting(S::UserLUTType); }
// Gains are stored as doubles through StoreDouble. The float widens exactly, and the getter's cast
// back to float returns the same value, for example 1.1f in and 1.1f out.
void CModel::SetUserLUTGainRed(float gain) { StoreDouble(S::UserLUTGainRed, gain); }
float CModel::GetUserLUTGainRed(bool) { return static_cast<float>(ReadStoredDouble(S::UserLUTGainRed)); }
void CModel::SetUserLUTGainGreen(float gain) { StoreDouble(S::UserLUTGainGreen, gain); }
float CModel::GetUserLUTGainGreen(bool) {
    return static_cast<float>(ReadStoredDouble(S::UserLUTGainGreen));
}
void CModel::SetUserLUTGainBlue(float gain) { StoreDouble(S::UserLUTGainBlue, gain); }
float CModel::GetUserLUTGainBlue(bool) { return static_cast<float>(ReadStoredDouble(S::UserLUTGainBlue)); }
// Offsets are ints stored under their own keys through StoreSetting, unlike the gains, which go
// through StoreDouble.
void CModel::SetUserLUTOffsetRed(int offset) { StoreSetting(S::UserLUTOffsetRed, offset); }
int CModel::GetUserLUTOffsetRed(bool) { return ReadStoredSetting(S::UserLUTOffsetRed); }
void CModel::SetUserLUTOffsetGreen(int offset) { StoreSetting(S::UserLUTOffsetGreen, offset); }
int CModel::GetUserLUTOffsetGreen(bool) { return ReadStoredSetting(S::UserLUTOffsetGreen); }
void CModel::SetUserLUTOffsetBlue(int offset) { StoreSetting(S::UserLUTOffsetBlue, offset); }
int CModel::GetUserLUTOffsetBlue(bool) { return ReadStoredSetting(S::UserLUTOffsetBlue); }
