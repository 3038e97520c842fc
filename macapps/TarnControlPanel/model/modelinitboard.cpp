// Restoring a freshly started card from the stored settings.
#include <cstdio>

#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

// The frames each channel plays, gives the host and captures into.
struct ChannelFrames {
    // The channel these frame numbers apply to.
    MAVKChannel channel;
    // The frame number passed to SetOutputFrame.
    uint32_t output;
    // The frame number passed to SetPCIAccessFrame, with its flag set to true.
    uint32_t host;
    // The frame number passed to SetInputFrame.
    uint32_t input;
};
// For example, channel 1 plays frame 1, gives the host frame 2 and captures into frame 3; channel
// 2 uses frames 4, 5 and 7.
constexpr ChannelFrames kFrames[] = {
    {MAVK_CHANNEL1, 1, 2, 3},
    {MAVK_CHANNEL2, 4, 5, 7},
};

}  // namespace

// Answers 0 on a closed board; otherwise it answers whatever UploadUserLUT answers at the end. The
// results of all earlier steps are not checked.
int CModel::InitBoard() {
    if (!BoardOpened()) return 0;
    // The format last, so that the offsets it keeps are the stored ones.
    const int hOffset = GetVideoHOffset(false);
    const int vOffset = GetVideoVOffset(false);
    const MAVKVideoFormat format = GetVideoFormat(false);
    const MAVKReferenceSource reference = GetReferenceSource(false);
    // The qualified calls reach CMAVKCard's own setters, not any CModel function of the same name,
    // so only the card is written here.
    CardCall([&] { return CMAVKCard::SetVideoHOffset(hOffset); });
    CardCall([&] { return CMAVKCard::SetVideoVOffset(vOffset); });
    CardCall([&] { return CMAVKCard::SetVideoFormat(format); });
    CardCall([&] { return CMAVKCard::SetReferenceSource(reference); });
    SetDisplayReferenceSource(GetDisplayReferenceSource(false));
    SetCaptureReferenceSource(GetCaptureReferenceSource(false));

    // One CardCall sets channel 1 to RGBA display, disables channel 2 and sets its mode, and
    // assigns each channel's frames from kFrames. Only WritePanControl's result is returned from
    // the lambda.
    CardCall([&] {
        SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_RGBA);
        SetMode(MAVK_CHANNEL1, MAVK_MODE_DISPLAY);
        SetChannel2Disable(true);
        SetMode(MAVK_CHANNEL2, MAVK_MODE_DISPLAY);
        for (const ChannelFrames& f : kFrames) {
            SetOutputFrame(f.channel, f.output);
            SetPCIAccessFrame(f.channel, f.host, true);
            SetInputFrame(f.channel, f.input);
        }
        return WritePanControl(0);
    });

    SetupVidProcHardware();

    // The stored RP188 sources and timecode settings are read first and then written with the
    // base-class setters, as the video settings were above.
    const uint8_t rp188Source1 = GetRP188Source(MAVK_CHANNEL1, false);
    const uint8_t rp188Source2 = GetRP188Source(MAVK_CHANNEL2, false);
    const uint32_t timecodeOffset = GetOutputTimecodeOffset(false);
    const uint32_t timecodeType = GetOutputTimecodeType(false);
    CardCall([&] { return CMAVKCard::SetRP188Source(MAVK_CHANNEL1, rp188Source1); });
    CardCall([&] { return CMAVKCard::SetRP188Source(MAVK_CHANNEL2, rp188Source2); });
    CardCall([&] { return CMAVKMacDriverInterface::SetOutputTimecodeOffset(timecodeOffset); });
    CardCall([&] { return CMAVKMacDriverInterface::SetOutputTimecodeType(timecodeType); });
    InitDebugSettingsFromRegistry();

    // Each pair from here on reads a stored value and passes it back through the model's own
    // setter. For the audio input, that setter also writes the source word and AES connector bit.
    SetVideoInputSelect(GetVideoInputSelect(false));
    SetSecondaryVideoFormat(GetSecondaryVideoFormat(false));
    SetDigitalOutput1Select(GetDigitalOutput1Select(false));
    SetDigitalOutput2Select(GetDigitalOutput2Select(false));
    SetAnalogOutputSelect(GetAnalogOutputSelect(false));
    SetAudioInputSelect(GetAudioInputSelect(false));
    SetAudioGainDisable(GetAudioGainDisable(false));
    SetAudioMapSelect(GetAudioMapSelect(false));
    SetUpConvertMode(GetUpConvertMode(false));
    SetDownConvertMode(GetDownConvertMode(false));
    SetAnalogOutputType(GetAnalogOutputType(false));
    SetAnalogInputType(GetAnalogInputType(false));
    SetAnalogOutBlackLevel(GetAnalogOutBlackLevel(false));
    SetAnalogInBlackLevel(GetAnalogInBlackLevel(false));
    SetAnalogMonitorOut(GetAnalogMonitorOut(false));
    SetT2ColorSpaceMatrixSelect(GetT2ColorSpaceMatrixSelect(false));
    SetVideoOutPauseMode(GetVideoOutPauseMode(false));
    SetPulldownPatternMode(GetPulldownPatternMode(false));
    SetReversePulldownOffset(GetReversePulldownOffset(false));
    SetColorSpaceMode(GetColorSpaceMode(false));
    SetGammaMode(GetGammaMode(false));
    SetGammaModeUI(GetGammaModeUI(false));
    SetRGB10CaptureRange(GetRGB10CaptureRange(false));

    // The keyer always starts off, its stored mode kept for the DS Keyer tab.
    GetDSKMode(false);
    // The keyer is written as off whatever mode is stored.
    SetDSKMode(MAVK_DSK_MODE_OFF);
    SetDSKForegroundMode(GetDSKForegroundMode(false));
    SetDSKForegroundFade(GetDSKForegroundFade(false));
    SetFCPCompatibleMode(GetFCPCompatibleMode(false));
    SetDSKAudioMode(GetDSKAudioMode(false));
    SetMatteColor(GetMatteColor(false));
    // The graphic file index is always reset to 0 rather than restored.
    SetDSKGraphicFileIndex(0);
    SetTimecodeBurnInMode(GetTimecodeBurnInMode(false));
    SetUseQTTimecode(GetUseQTTimecode(false));

    // Choices past the slant ramp name image files that may be gone.
    if (GetCh1TestPatternChoice() > MAVK_TESTPATTERN_SLANTRAMP) {
        SetCh1TestPatternChoice(MAVK_TESTPATTERN_BLACK);
    }

    // With keepPreferences true, this loads the card's proc-amp defaults without overwriting the
    // stored values. The loop then writes each stored value, or the range default when none is
    // stored, back through SetProcAmp.
    SetProcAmpDefaults(SLIDER_SD, true);
    SetProcAmpDefaults(SLIDER_HD, true);
    for (const ProcAmpControl control : {ProcAmpControl::Brightness, ProcAmpControl::Contrast,
                                         ProcAmpControl::Saturation, ProcAmpControl::Hue}) {
        for (const SLIDER_TYPE slider : {SLIDER_SD, SLIDER_HD}) {
            SetProcAmp(control, slider, GetProcAmp(control, slider, nullptr, false));
        }
    }

    SetPanMode(GetPanMode(false));
    SetPanModeOffsetH(GetPanModeOffsetH(false));
    SetPanModeOffsetV(GetPanModeOffsetV(false));
    SetUserLUTType(GetUserLUTType(false));
    SetUserLUTGainRed(GetUserLUTGainRed(false));
    SetUserLUTGainGreen(GetUserLUTGainGreen(false));
    SetUserLUTGainBlue(GetUserLUTGainBlue(false));
    SetUserLUTOffsetRed(GetUserLUTOffsetRed(false));
    SetUserLUTOffsetGreen(GetUserLUTOffsetGreen(false));
    SetUserLUTOffsetBlue(GetUserLUTOffsetBlue(false));
    // With a null corrector, UploadUserLUT builds its own. It answers the gamma mode's value when
    // that is not the custom LUT, and otherwise 1 or 0.
    return UploadUserLUT(nullptr);
}
