// The control panel's settings model: one object per card, itself a card
// object. Every setting has a Set and a Get. A setter stores the preference
// in the program's preference domain and, with the card open, applies the
// value to the card; a getter with the hardware flag reads the card when it
// is open and the read succeeds, and otherwise answers the stored
// preference (a missing integer is created with its default). A card call
// that fails or throws is ignored: nothing leaves the model but its answers.
//
// Several setters and getters share a name with a card operation of a base
// class; the model's own hide them, and the model reaches the card's through
// the qualified base name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/mavkboardscan.h"
#include "classes/mavkcolorcorrection.h"
#include "classes/mavkprocamp.h"
#include "classes/mavkvidproc.h"
#include "classes/rp188.h"
#include "model/modelsettings.h"
#include "model/modeltypes.h"

class CModel : public CMAVKVidProc {
public:
    // Opens the card without error dialogs; a card that cannot be opened
    // still gives a model that answers from the preferences.
    CModel(uint16_t boardNumber, MAVKBoardType boardType);
    // Flushes the preference domain before anything is closed.
    ~CModel() override;

    bool RegistrySync();
    // The card object the system test makes its card calls through.
    CMAVKVidProc* GetVidProc() const { return _vidProc; }

    // ---- Video: the setters answer their card call (false without a card)
    bool SetVideoFormat(MAVKVideoFormat format);
    MAVKVideoFormat GetVideoFormat(bool hardware);
    bool SetVideoHOffset(int offset);
    int GetVideoHOffset(bool hardware);
    bool SetVideoVOffset(int offset);
    int GetVideoVOffset(bool hardware);
    bool SetReferenceSource(MAVKReferenceSource source);
    MAVKReferenceSource GetReferenceSource(bool hardware);
    bool SetDisplayReferenceSource(MAVKReferenceSource source);
    MAVKReferenceSource GetDisplayReferenceSource(bool hardware);
    bool SetCaptureReferenceSource(MAVKReferenceSource source);
    MAVKReferenceSource GetCaptureReferenceSource(bool hardware);
    bool SetDesktopDisplayEnable(bool enable);
    bool GetDesktopDisplayEnable(bool hardware);

    // ---- Output, timecode and converters ---------------------------------
    // Tells the driver, then re-checks the FPGA bitfile for the new mode.
    void SetDefaultVideoOutMode(DefaultVideoOutMode mode);
    DefaultVideoOutMode GetDefaultVideoOutMode(bool hardware);
    void SetOutputTimecodeOffset(uint32_t frames);
    uint32_t GetOutputTimecodeOffset(bool hardware);
    void SetOutputTimecodeType(uint32_t type);
    uint32_t GetOutputTimecodeType(bool hardware);
    void SetVideoOutPauseMode(MAVKPauseModeType mode);
    MAVKPauseModeType GetVideoOutPauseMode(bool hardware);
    void SetPulldownPatternMode(MAVKPulldownPatternType mode);
    MAVKPulldownPatternType GetPulldownPatternMode(bool hardware);
    void SetReversePulldownOffset(uint32_t offset);
    uint32_t GetReversePulldownOffset(bool hardware);
    void SetColorSpaceMode(MAVKColorSpaceType mode);
    MAVKColorSpaceType GetColorSpaceMode(bool hardware);
    void SetGammaMode(MAVKGammaType mode);
    MAVKGammaType GetGammaMode(bool hardware);
    void SetGammaModeUI(MAVKGammaType mode);
    MAVKGammaType GetGammaModeUI(bool hardware);  // the stored choice, whatever the flag
    void SetRGB10CaptureRange(MAVKRGB10Range range);
    MAVKRGB10Range GetRGB10CaptureRange(bool hardware);
    void SetVideoInputSelect(MAVKT2InputVideoSelect select);
    MAVKT2InputVideoSelect GetVideoInputSelect(bool hardware);
    void SetSecondaryVideoFormat(MAVKVideoFormat format);
    MAVKVideoFormat GetSecondaryVideoFormat(bool hardware);
    void SetDigitalOutput1Select(MAVKT2OutputVideoSelect select);
    MAVKT2OutputVideoSelect GetDigitalOutput1Select(bool hardware);
    void SetDigitalOutput2Select(MAVKT2OutputVideoSelect select);
    MAVKT2OutputVideoSelect GetDigitalOutput2Select(bool hardware);
    void SetAnalogOutputSelect(MAVKT2OutputVideoSelect select);
    MAVKT2OutputVideoSelect GetAnalogOutputSelect(bool hardware);
    void SetAnalogOutputType(MAVKT2AnalogType type);
    MAVKT2AnalogType GetAnalogOutputType(bool hardware);
    void SetAnalogOutBlackLevel(MAVKT2AnalogBlackLevel level);
    MAVKT2AnalogBlackLevel GetAnalogOutBlackLevel(bool hardware);
    void SetAnalogInputType(MAVKT2AnalogType type);
    MAVKT2AnalogType GetAnalogInputType(bool hardware);
    void SetAnalogInBlackLevel(MAVKT2AnalogBlackLevel level);
    MAVKT2AnalogBlackLevel GetAnalogInBlackLevel(bool hardware);
    void SetUpConvertMode(MAVKT2UpConvertMode mode);
    MAVKT2UpConvertMode GetUpConvertMode(bool hardware);
    void SetDownConvertMode(MAVKT2DownConvertMode mode);
    MAVKT2DownConvertMode GetDownConvertMode(bool hardware);
    void SetT2ColorSpaceMatrixSelect(MAVKT2ColorSpaceMatrixType type);
    MAVKT2ColorSpaceMatrixType GetT2ColorSpaceMatrixSelect(bool hardware);

    // ---- Audio -------------------------------------------------------------
    void SetAudioGainDisable(bool disable);
    bool GetAudioGainDisable(bool hardware);
    void SetAudioMapSelect(MAVKT2AudioMapSelect map);
    MAVKT2AudioMapSelect GetAudioMapSelect(bool hardware);
    void SetAudioAnalogLevel(MAVKAudioLevel level);
    MAVKAudioLevel GetAudioAnalogLevel(bool hardware);
    void SetAnalogMonitorOut(MAVKT2AudioMonitorSelect select);
    MAVKT2AudioMonitorSelect GetAnalogMonitorOut(bool hardware);
    // The card's audio source word and the AES connector bit.
    void SetAudioInputSelect(MAVKT2InputAudioSelect select);
    // 7 when the card's word is not one the model writes.
    MAVKT2InputAudioSelect GetAudioInputSelect(bool hardware);
    void SetAudioSourceSelects(MAVKT2InputAudioSelect input, MAVKT2AudioMapSelect map);
    void GetAudioSourceSelects(bool hardware, MAVKT2InputAudioSelect* input,
                               MAVKT2AudioMapSelect* map);
    // MAVKBreakoutHardware: 0 without a card or when the read fails.
    int GetBreakoutHardware();

    // ---- Keyer, timecode burn-in and pan mode --------------------------
    void SetMatteColor(uint32_t color);
    uint32_t GetMatteColor(bool hardware);
    void SetDSKMode(MAVKDSKMode mode);
    MAVKDSKMode GetDSKMode(bool hardware);
    void SetDSKForegroundMode(MAVKDSKForegroundMode mode);
    MAVKDSKForegroundMode GetDSKForegroundMode(bool hardware);
    void SetDSKForegroundFade(int32_t fade);
    int32_t GetDSKForegroundFade(bool hardware);
    void SetDSKAudioMode(MAVKDSKAudioMode mode);
    MAVKDSKAudioMode GetDSKAudioMode(bool hardware);
    void SetDSKGraphicFileIndex(uint32_t index);
    uint32_t GetDSKGraphicFileIndex(bool hardware);
    void SetTimecodeBurnInMode(MAVKTimecodeBurnInModeType mode);
    MAVKTimecodeBurnInModeType GetTimecodeBurnInMode(bool hardware);
    void SetUseQTTimecode(bool use);
    bool GetUseQTTimecode(bool hardware);
    void SetFCPCompatibleMode(FCPCompatibileMode mode);
    FCPCompatibileMode GetFCPCompatibleMode(bool hardware);
    void SetPanMode(MAVKPanMode mode);
    MAVKPanMode GetPanMode(bool hardware);
    void SetPanModeOffsetH(uint32_t offset);
    uint32_t GetPanModeOffsetH(bool hardware);
    void SetPanModeOffsetV(uint32_t offset);
    uint32_t GetPanModeOffsetV(bool hardware);

    // ---- RP-188 ------------------------------------------------------------
    // Channel 2 has a key of its own; every other channel is channel 1's.
    void SetRP188Source(MAVKChannel channel, uint8_t source);
    uint8_t GetRP188Source(MAVKChannel channel, bool hardware);
    bool GetRP188(MAVKChannel channel, RP188_STRUCT* record);
    // 0 when nothing fresh was read, 1 when the reading repeats the last
    // one reported, 2 for a new reading.
    int GetRP188String(MAVKChannel channel, std::string& text, TimecodeFormat format);
    // 0 for a reading that is not fresh, 1 when it has not moved since
    // *previous, 2 when it has; a fresh reading becomes *previous.
    static int RP188ReadingState(const CRP188& reading, const RP188_STRUCT& record, RP188_STRUCT* previous);
    void ResetRP188();

    // ---- Driver debug settings ----------------------------------------------
    // The debug levels go no higher than 7.
    void SetAppDebugLevel(uint8_t level);
    uint8_t GetAppDebugLevel(bool hardware);
    void SetKernelDebugLevel(uint8_t level);
    uint8_t GetKernelDebugLevel(bool hardware);
    void SetAppPingLevel(uint8_t level);
    uint8_t GetAppPingLevel(bool hardware);
    void SetKernelPingLevel(uint8_t level);
    uint8_t GetKernelPingLevel(bool hardware);
    // Each sends both filter texts; false without a card.
    bool SetIncludeString(const char* text);
    bool SetExcludeString(const char* text);
    // At most size - 1 bytes and a terminating zero; the buffer is left as
    // it was when nothing is stored or the card cannot be read.
    void GetIncludeString(char* buffer, int size, bool hardware);
    void GetExcludeString(char* buffer, int size, bool hardware);
    bool InitDebugSettingsFromRegistry();

    // ---- Proc amp ------------------------------------------------------------
    // Slider 1 is the SD set, 2 the HD set; any other slider does nothing
    // and reads 0. The HD hue exists only as a preference.
    void SetProcAmpBrightness(SLIDER_TYPE slider, double value);
    void SetProcAmpContrast(SLIDER_TYPE slider, double value);
    void SetProcAmpSaturation(SLIDER_TYPE slider, double value);
    void SetProcAmpHue(SLIDER_TYPE slider, double value);
    // isDefault (may be null) is set only when the value comes from the card.
    double GetProcAmpBrightness(SLIDER_TYPE slider, bool* isDefault, bool hardware);
    double GetProcAmpContrast(SLIDER_TYPE slider, bool* isDefault, bool hardware);
    double GetProcAmpSaturation(SLIDER_TYPE slider, bool* isDefault, bool hardware);
    double GetProcAmpHue(SLIDER_TYPE slider, bool* isDefault, bool hardware);
    // Resets the card's set (any slider but 1 is the HD set); unless the
    // preferences are kept, the card's defaults are then stored as them.
    void SetProcAmpDefaults(SLIDER_TYPE slider, bool keepPreferences);
    // The proc-amp card object, whose ranges the sliders take; null when
    // the board has none.
    CMAVKProcAmp* ProcAmpObject() const { return _procAmp.get(); }

    // ---- Video processing: each setter answers SetupVidProcHardware --------
    int SetVidProcEnable(bool enable);
    bool GetVidProcEnable();
    int SetForegroundVideoCrosspoint(MAVKCrosspoint crosspoint);
    MAVKCrosspoint GetForegroundVideoCrosspoint(bool hardware);
    int SetForegroundKeyCrosspoint(MAVKCrosspoint crosspoint);
    MAVKCrosspoint GetForegroundKeyCrosspoint(bool hardware);
    int SetBackgroundVideoCrosspoint(MAVKCrosspoint crosspoint);
    MAVKCrosspoint GetBackgroundVideoCrosspoint(bool hardware);
    int SetBackgroundKeyCrosspoint(MAVKCrosspoint crosspoint);
    MAVKCrosspoint GetBackgroundKeyCrosspoint(bool hardware);
    int SetVidProcMode(MAVKCh1VidProcMode mode);
    MAVKCh1VidProcMode GetVidProcMode(bool hardware);  // the stored mode
    int SetCh2OutputMode(MAVKCh2OutputMode mode);
    MAVKCh2OutputMode GetCh2OutputMode(bool hardware);
    int SetSplitMode(MAVKSplitMode mode);
    MAVKSplitMode GetSplitMode(bool hardware);
    int SetMixCoefficient(int32_t coefficient);
    int32_t GetMixCoefficient(bool hardware);
    // The wipe and slit values are stored only; the getters ignore the flag.
    int SetWipePosition(int32_t position);
    int32_t GetWipePosition(bool hardware);
    int SetWipeSoftness(int32_t softness);
    int32_t GetWipeSoftness(bool hardware);
    int SetSlitStart(int32_t start);
    int32_t GetSlitStart(bool hardware);
    int SetSlitWidth(int32_t width);
    int32_t GetSlitWidth(bool hardware);
    // Drives the mixer, keyer and wipe from the stored values.
    int SetupVidProcHardware();

    // ---- Control panel choices and test patterns --------------------------
    void SetActiveTab(int tab);
    int GetActiveTab();
    void SetCh1TestPatternChoice(TestPatternSelect choice);
    TestPatternSelect GetCh1TestPatternChoice();
    void SetCh2TestPatternChoice(TestPatternSelect choice);
    TestPatternSelect GetCh2TestPatternChoice();
    // Stored only; with a card the getters read the test-pattern part's mask.
    void SetCh1SignalMask(uint32_t mask);
    uint32_t GetCh1SignalMask(bool hardware);
    void SetCh2SignalMask(uint32_t mask);
    uint32_t GetCh2SignalMask(bool hardware);
    void SetTestPatternFrame(MAVKChannel channel, uint32_t frame);
    uint32_t GetTestPatternFrame(MAVKChannel channel);
    // Pictures go to the card by DMA (true) or through the mapped frame.
    void SetDownloadByDMA(bool dma) { _bDMAtoBoard = dma; }
    // Draws the channel's stored choice; false only without a card.
    bool ExportTestPattern(MAVKChannel channel);
    // Puts the card in test-pattern mode and draws channel 1's pattern.
    bool InitTestPattern();

    // ---- Output LUT ------------------------------------------------------
    // No preference: the LUT loaded, as the driver keeps it.
    bool SetLUTType(MAVKLutType type);
    MAVKLutType GetLUTType();
    void SetUserLUTType(int type);
    int GetUserLUTType(bool hardware);
    void SetUserLUTGainRed(float gain);
    float GetUserLUTGainRed(bool hardware);
    void SetUserLUTGainGreen(float gain);
    float GetUserLUTGainGreen(bool hardware);
    void SetUserLUTGainBlue(float gain);
    float GetUserLUTGainBlue(bool hardware);
    void SetUserLUTOffsetRed(int offset);
    int GetUserLUTOffsetRed(bool hardware);
    void SetUserLUTOffsetGreen(int offset);
    int GetUserLUTOffsetGreen(bool hardware);
    void SetUserLUTOffsetBlue(int offset);
    int GetUserLUTOffsetBlue(bool hardware);
    // In gamma mode 0, builds the user's tables and loads them into both
    // banks; otherwise answers the gamma mode. A null corrector makes one.
    int UploadUserLUT(CMAVKColorCorrection* corrector);

    // ---- The whole card ----------------------------------------------------
    // Pushes the stored settings into a freshly started card; 0 without one.
    int InitBoard();
    bool loadBitData(const void* data, unsigned long size);
    bool GetBoardInfo(OurBoardInfo& info);

    // ---- Read-only card state ------------------------------------------------
    uint32_t GetDesktopDisplayInUseByQuicktime();  // 0 without a card
    uint32_t GetDesktopFrameBufferStatus();        // 255 without a card
    int IsPCIeTarn();
    void SetLatency(uint8_t value);
    uint8_t GetLatency();  // 255 without a card or when the read fails

private:
    // The shared logic of the settings table. StoreSetting answers the card
    // write, false without a card; ReadCardSetting answers false without a
    // card, for a row with no card side, and when the read fails.
    bool StoreSetting(ModelSetting setting, int32_t value);
    void StorePreference(ModelSetting setting, int32_t value);
    // The video-processing settings are applied together from the preferences.
    int StoreVidProcSetting(ModelSetting setting, int32_t value);
    int32_t ReadSetting(ModelSetting setting, bool hardware);
    bool ReadCardSetting(ModelSetting setting, int32_t* value);
    int32_t ReadStoredSetting(ModelSetting setting);
    void StoreDouble(ModelSetting setting, double value);
    double ReadStoredDouble(ModelSetting setting);
    double ReadStoredDouble(ModelSetting setting, double defaultValue);
    uint8_t ReadDebugLevel(ModelSetting setting, bool hardware);
    void ReadDebugFilter(ModelSetting setting, char* buffer, int size, bool hardware);

    // The AES input's connector, register 24 bit 26: set for the AES
    // selects, read as a select (7 when the read fails).
    void SelectAESConnector(MAVKT2InputAudioSelect select);
    MAVKT2InputAudioSelect AESConnectorInput();

    // The proc-amp adjustments, by control and slider.
    enum class ProcAmpControl : uint8_t { Brightness, Contrast, Saturation, Hue };
    void SetProcAmp(ProcAmpControl control, SLIDER_TYPE slider, double value);
    double GetProcAmp(ProcAmpControl control, SLIDER_TYPE slider, bool* isDefault, bool hardware);
    bool ProcAmpOpen() const;

    CMAVKVidProc* _vidProc = nullptr;
    CRP188 _rp188Formatter;
    RP188_STRUCT _lastRP188 = {};
    int32_t _openedBoardNumber = 0;
    std::unique_ptr<CMAVKProcAmp> _procAmp;
};
