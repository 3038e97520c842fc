// The preference domain the model leaves behind: keys, value kinds and
// defaults as another program reads them from the file.
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/plist.h"
#include "modeltest.h"

namespace {

// One integer setting: its key, its default and the getter that reads it.
struct IntDefault {
    const char* key;
    int64_t defaultValue;
    // A plain function pointer, which captureless lambdas convert to, so the RP188 and frame rows
    // can take a channel argument.
    int64_t (*get)(CModel&);
};

// Adapts a getter that takes one bool by always passing false. ReadNoFlag serves the getters that
// take no argument.
template <auto Get>
int64_t Read(CModel& m) {
    return static_cast<int64_t>((m.*Get)(false));
}

template <auto Get>
int64_t ReadNoFlag(CModel& m) {
    return static_cast<int64_t>((m.*Get)());
}

// Row order does not matter. The count is compared with the written dictionary's size, so any key
// the model writes on a default read must appear here, and each key here must be written.
constexpr IntDefault kIntDefaults[] = {
    {"Video Format", 32, &Read<&CModel::GetVideoFormat>},
    {"Video hOffset", 0, &Read<&CModel::GetVideoHOffset>},
    {"Video vOffset", 0, &Read<&CModel::GetVideoVOffset>},
    {"Reference Source", 3, &Read<&CModel::GetReferenceSource>},
    {"Display Reference Source", 3, &Read<&CModel::GetDisplayReferenceSource>},
    {"Capture Reference Source", 1, &Read<&CModel::GetCaptureReferenceSource>},
    {"Desktop Enable", 0, &Read<&CModel::GetDesktopDisplayEnable>},
    {"Default Video Output Mode", 4, &Read<&CModel::GetDefaultVideoOutMode>},
    {"Output Timecode Offset", 0, &Read<&CModel::GetOutputTimecodeOffset>},
    {"Output Timecode Type", 0, &Read<&CModel::GetOutputTimecodeType>},
    {"VideoOut Pause Mode", 0, &Read<&CModel::GetVideoOutPauseMode>},
    {"Pulldown Pattern", 0, &Read<&CModel::GetPulldownPatternMode>},
    {"Reverse Pulldown Offset", 0, &Read<&CModel::GetReversePulldownOffset>},
    {"Color Space Mode", 0, &Read<&CModel::GetColorSpaceMode>},
    {"Gamma Mode", 1, &Read<&CModel::GetGammaMode>},
    {"Gamma Mode UI", 1, &Read<&CModel::GetGammaModeUI>},
    {"RGB Capture Range", 1, &Read<&CModel::GetRGB10CaptureRange>},
    {"Video Input", 0, &Read<&CModel::GetVideoInputSelect>},
    {"Secondary Video Format", 32, &Read<&CModel::GetSecondaryVideoFormat>},
    {"Digital Output 1", 0, &Read<&CModel::GetDigitalOutput1Select>},
    {"Digital Output 2", 0, &Read<&CModel::GetDigitalOutput2Select>},
    {"Analog Output", 0, &Read<&CModel::GetAnalogOutputSelect>},
    {"Analog Output Type", 1, &Read<&CModel::GetAnalogOutputType>},
    {"Analog Out Black Level", 0, &Read<&CModel::GetAnalogOutBlackLevel>},
    {"Analog Input Type", 1, &Read<&CModel::GetAnalogInputType>},
    {"Analog In Black Level", 0, &Read<&CModel::GetAnalogInBlackLevel>},
    {"Audio Gain Disable", 1, &Read<&CModel::GetAudioGainDisable>},
    {"Audio Map Select", 0, &Read<&CModel::GetAudioMapSelect>},
    {"Analog Audio Level", 0, &Read<&CModel::GetAudioAnalogLevel>},
    {"Audio Input", 0, &Read<&CModel::GetAudioInputSelect>},
    {"Up Convert Mode", 0, &Read<&CModel::GetUpConvertMode>},
    {"Down Convert Mode", 0, &Read<&CModel::GetDownConvertMode>},
    {"Analog Audio Monitor Out", 0, &Read<&CModel::GetAnalogMonitorOut>},
    {"Color Space Matrix", 0, &Read<&CModel::GetT2ColorSpaceMatrixSelect>},
    {"Matte Color", 0x20080200, &Read<&CModel::GetMatteColor>},
    {"DSK Mode", 0, &Read<&CModel::GetDSKMode>},
    {"DSK Foreground Mode", 0, &Read<&CModel::GetDSKForegroundMode>},
    {"DSK Foreground Fade", 0, &Read<&CModel::GetDSKForegroundFade>},
    {"DSK Audio Mode", 1, &Read<&CModel::GetDSKAudioMode>},
    {"DSK Graphic File Index", 0, &Read<&CModel::GetDSKGraphicFileIndex>},
    {"Timecode BurnIn Mode", 0, &Read<&CModel::GetTimecodeBurnInMode>},
    {"Use QT Timecode", 0, &Read<&CModel::GetUseQTTimecode>},
    {"FCP Compatibile Mode", 1, &Read<&CModel::GetFCPCompatibleMode>},
    {"PanMode", 0, &Read<&CModel::GetPanMode>},
    {"PanMode Offset H", 64, &Read<&CModel::GetPanModeOffsetH>},
    {"PanMode Offset V", 238, &Read<&CModel::GetPanModeOffsetV>},
    {"RP188 Ch1 Source", 0, [](CModel& m) -> int64_t { return m.GetRP188Source(MAVK_CHANNEL1, false); }},
    {"RP188 Ch2 Source", 0, [](CModel& m) -> int64_t { return m.GetRP188Source(MAVK_CHANNEL2, false); }},
    {"App Debug Level", 3, &Read<&CModel::GetAppDebugLevel>},
    {"Kernel Debug Level", 0, &Read<&CModel::GetKernelDebugLevel>},
    {"App Ping Level", 3, &Read<&CModel::GetAppPingLevel>},
    {"Kernel Ping Level", 0, &Read<&CModel::GetKernelPingLevel>},
    {"VideoProcessing Enable", 0, &ReadNoFlag<&CModel::GetVidProcEnable>},
    {"ForegroundVideoCrosspoint", 0, &Read<&CModel::GetForegroundVideoCrosspoint>},
    {"ForegroundKeyCrosspoint", 0, &Read<&CModel::GetForegroundKeyCrosspoint>},
    {"BackgroundVideoCrosspoint", 0, &Read<&CModel::GetBackgroundVideoCrosspoint>},
    {"BackgroundKeyCrosspoint", 0, &Read<&CModel::GetBackgroundKeyCrosspoint>},
    {"VidProcMode", 0, &Read<&CModel::GetVidProcMode>},
    {"Ch2OutputMode", 0, &Read<&CModel::GetCh2OutputMode>},
    {"SplitMode", 0, &Read<&CModel::GetSplitMode>},
    {"MixCoefficient", 0, &Read<&CModel::GetMixCoefficient>},
    {"WipePosition", 0x8000, &Read<&CModel::GetWipePosition>},
    {"WipeSoftness", 0, &Read<&CModel::GetWipeSoftness>},
    {"SlitStart", 0x5555, &Read<&CModel::GetSlitStart>},
    {"SlitWidth", 0x8000, &Read<&CModel::GetSlitWidth>},
    {"Tab Choice", 1, &ReadNoFlag<&CModel::GetActiveTab>},
    {"Channel 1 TestPattern Choice", 1, &ReadNoFlag<&CModel::GetCh1TestPatternChoice>},
    {"Channel 2 TestPattern Choice", 1, &ReadNoFlag<&CModel::GetCh2TestPatternChoice>},
    {"Channel 1 Signal Mask", 7, &Read<&CModel::GetCh1SignalMask>},
    {"Channel 2 Signal Mask", 7, &Read<&CModel::GetCh2SignalMask>},
    {"Channel 1 Test Pattern Frame", 0,
     [](CModel& m) -> int64_t { return m.GetTestPatternFrame(MAVK_CHANNEL1); }},
    {"Channel 2 Test Pattern Frame", 0,
     [](CModel& m) -> int64_t { return m.GetTestPatternFrame(MAVK_CHANNEL2); }},
    {"User LUT Type", 0, &Read<&CModel::GetUserLUTType>},
    {"User LUT Offset Red", 0, &Read<&CModel::GetUserLUTOffsetRed>},
    {"User LUT Offset Green", 0, &Read<&CModel::GetUserLUTOffsetGreen>},
    {"User LUT Offset Blue", 0, &Read<&CModel::GetUserLUTOffsetBlue>},
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, and
    // the XML checks that follow then fail.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

using SettingsDomain = ModelTest;

// Reading every setting of an empty domain leaves a property list file that
// holds each integer setting, under its key, at its default, and nothing else.
TEST_F(SettingsDomain, ReadingEveryIntegerSettingWritesItsKeyAndDefault) {
    {
        CModel model(0, BOARDTYPE_ZEBTARN);
        ASSERT_FALSE(model.BoardOpened());
        // Each getter is called with false on an empty domain and must answer the default shown in
        // its row.
        for (const auto& d : kIntDefaults) EXPECT_EQ(d.get(model), d.defaultValue) << d.key;
        // Doubles and texts are not written back when missing.
        EXPECT_EQ(model.GetUserLUTGainRed(false), 1.0f);
        EXPECT_EQ(model.GetProcAmpContrast(SLIDER_SD, nullptr, false), 1.0);
        char text[8] = "keep";
        // The buffer already holds "keep", and it must come back unchanged when no include string
        // is stored.
        model.GetIncludeString(text, sizeof text, false);
        EXPECT_STREQ(text, "keep");
    }  // the model synchronises the domain as it goes

    const auto path = fnd::PreferenceDomain::filePath(kTarnPreferencesDomain, kAnyUserCurrentHost);
    ASSERT_TRUE(path.has_value());
    const std::string text = FileText(*path);
    // rfind from position 0 only tests whether the text begins with the XML declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << "not an XML property list";
    EXPECT_NE(text.find("<!DOCTYPE plist"), std::string::npos);
    std::string error;
    const auto dict = plist::readDict(*path, &error);
    ASSERT_TRUE(dict.has_value()) << error;

    // Equal size plus each key found means the file holds these settings and nothing else.
    EXPECT_EQ(dict->size(), std::size(kIntDefaults));
    for (const auto& d : kIntDefaults) {
        const auto found = dict->find(d.key);
        ASSERT_NE(found, dict->end()) << d.key;
        EXPECT_EQ(plist::integerValue(found->second), std::optional<int64_t>(d.defaultValue)) << d.key;
    }
}

TEST_F(SettingsDomain, DoublesAndTextsAreStoredAsRealsAndStrings) {
    {
        CModel model(0, BOARDTYPE_ZEBTARN);
        // The gains are floats. 1.25, 0.5 and 2.0 are exact in float, so the reals on disk can be
        // compared for equality with doubles.
        model.SetUserLUTGainRed(1.25f);
        model.SetUserLUTGainGreen(0.5f);
        model.SetUserLUTGainBlue(2.0f);
        model.SetProcAmpBrightness(SLIDER_SD, 12.5);
        model.SetProcAmpContrast(SLIDER_HD, 1.5);
        model.SetProcAmpSaturation(SLIDER_SD, 0.75);
        model.SetProcAmpHue(SLIDER_HD, -3.0);
        // Both string setters return false without a card, yet the strings must still be stored.
        EXPECT_FALSE(model.SetIncludeString("CModel"));
        EXPECT_FALSE(model.SetExcludeString("poll"));
    }
    const struct {
        const char* key;
        double value;
    } doubles[] = {
        {"User LUT Gain Red", 1.25},       {"User LUT Gain Green", 0.5},
        {"User LUT Gain Blue", 2.0},       {"ProcAmp SD Brightness", 12.5},
        {"ProcAmp HD Contrast", 1.5},      {"ProcAmp SD Saturation", 0.75},
        {"ProcAmp HD Hue", -3.0},
    };
    for (const auto& d : doubles) EXPECT_EQ(OnDisk(d.key), plist::Value(d.value)) << d.key;
    EXPECT_EQ(OnDisk("Include String"), plist::Value(std::string("CModel")));
    EXPECT_EQ(OnDisk("Exclude String"), plist::Value(std::string("poll")));
}

// The system test's use: a model made and destroyed on board 0.
TEST_F(SettingsDomain, TheModelOpensItsCardAndSynchronisesWhenDestroyed) {
    // Held in a unique_ptr so that reset destroys the model partway through the test. The value is
    // absent before the reset and present after it, which shows the write happens at destruction.
    auto card = std::make_unique<ModelOn>(BOARD_ID_TARN2);
    EXPECT_TRUE(card->model.BoardOpened());
    // GetVidProc answers the model itself, so the video-processing calls share its card.
    EXPECT_EQ(card->model.GetVidProc(), &card->model);
    EXPECT_TRUE(card->model.GetVidProc()->BoardOpened());
    card->model.SetPanModeOffsetH(96);
    EXPECT_FALSE(OnDisk("PanMode Offset H").has_value());
    card.reset();
    EXPECT_EQ(OnDisk("PanMode Offset H"), plist::Value(int64_t{96}));
}

TEST_F(SettingsDomain, WithoutACardSettersStoreAndGettersAnswerTheStoredValue) {
    {
        CModel model(0, BOARDTYPE_ZEBTARN);
        // Without a card the setters return false or 0, but the getters with true still answer the
        // value just stored.
        EXPECT_FALSE(model.SetVideoFormat(MAVK_FORMAT_1080i_5994));
        EXPECT_EQ(model.GetVideoFormat(true), MAVK_FORMAT_1080i_5994);
        EXPECT_FALSE(model.SetDesktopDisplayEnable(true));
        EXPECT_TRUE(model.GetDesktopDisplayEnable(true));
        model.SetDefaultVideoOutMode(kDefaultVideoOutDesktop);
        EXPECT_EQ(model.GetDefaultVideoOutMode(true), kDefaultVideoOutDesktop);
        model.SetAudioInputSelect(MAVK_AUDIO_INPUT_AES_BNC);
        EXPECT_EQ(model.GetAudioInputSelect(true), MAVK_AUDIO_INPUT_AES_BNC);
        model.SetAudioSourceSelects(MAVK_AUDIO_INPUT_EMBEDDED_9_16, static_cast<MAVKT2AudioMapSelect>(2));
        MAVKT2InputAudioSelect input{};
        MAVKT2AudioMapSelect map{};
        model.GetAudioSourceSelects(true, &input, &map);
        EXPECT_EQ(input, MAVK_AUDIO_INPUT_EMBEDDED_9_16);
        EXPECT_EQ(map, 2u);
        // Channel 3's source is stored under "RP188 Ch1 Source", and nothing is written for
        // channel 2, as checked after the block.
        model.SetRP188Source(static_cast<MAVKChannel>(3), 5);
        model.SetTestPatternFrame(MAVK_CHANNEL2, 6);
        EXPECT_EQ(model.SetVidProcEnable(true), 0);
        EXPECT_EQ(model.SetupVidProcHardware(), 0);

        // The read-only card state has its values for no card.
        EXPECT_EQ(model.GetLUTType(), 0u);
        EXPECT_FALSE(model.SetLUTType(MAVK_LUT_REC709));
        EXPECT_EQ(model.GetDesktopFrameBufferStatus(), 255u);
        EXPECT_EQ(model.GetDesktopDisplayInUseByQuicktime(), 0u);
        EXPECT_EQ(model.IsPCIeTarn(), 0);
        EXPECT_EQ(model.GetLatency(), 255);
        EXPECT_EQ(model.GetBreakoutHardware(), kBreakoutNone);
        model.SetLatency(40);
        RP188_STRUCT record{};
        EXPECT_FALSE(model.GetRP188(MAVK_CHANNEL1, &record));
        std::string timecode = "unchanged";
        // With no card the model returns 0 and leaves the string as it was.
        EXPECT_EQ(model.GetRP188String(MAVK_CHANNEL1, timecode, kTimecodeFormat30), 0);
        EXPECT_EQ(timecode, "unchanged");

        // The operations that need a card do nothing.
        EXPECT_FALSE(model.ExportTestPattern(MAVK_CHANNEL1));
        EXPECT_FALSE(model.InitTestPattern());
        EXPECT_EQ(model.InitBoard(), 0);
        EXPECT_FALSE(model.InitDebugSettingsFromRegistry());
        const uint8_t bits[4] = {1, 2, 3, 4};
        EXPECT_FALSE(model.loadBitData(bits, sizeof bits));
        model.SetGammaMode(MAVK_GAMMA_CUSTOM_LUT);
        EXPECT_EQ(model.UploadUserLUT(nullptr), 0);
        // No brightness default reaches the file, as the last check shows.
        model.SetProcAmpDefaults(SLIDER_SD, false);
    }
    // The model is gone, so these reads see what its destruction synchronised.
    EXPECT_EQ(OnDisk("Video Format"), plist::Value(int64_t{MAVK_FORMAT_1080i_5994}));
    EXPECT_EQ(OnDisk("Audio Input"), plist::Value(int64_t{MAVK_AUDIO_INPUT_EMBEDDED_9_16}));
    EXPECT_EQ(OnDisk("Audio Map Select"), plist::Value(int64_t{2}));
    EXPECT_EQ(OnDisk("RP188 Ch1 Source"), plist::Value(int64_t{5}));
    EXPECT_FALSE(OnDisk("RP188 Ch2 Source").has_value());
    EXPECT_EQ(OnDisk("Channel 2 Test Pattern Frame"), plist::Value(int64_t{6}));
    EXPECT_EQ(OnDisk("VideoProcessing Enable"), plist::Value(int64_t{1}));
    // Restoring the proc amp's defaults needs its card.
    EXPECT_FALSE(OnDisk("ProcAmp SD Brightness").has_value());
}

// Open throws for a driver of the wrong version or a failed connection; the
// model catches it and works from the preferences.
TEST_F(SettingsDomain, ACardThatFailsToOpenLeavesAUsableModel) {
    // Each code makes the simulated card's next open fail with it, and the model must catch the
    // failure.
    for (const int32_t code : {kMAVKErrorWrongDriverVersion, int32_t{-536870212}}) {
        cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARNNOX)};
        sims[0].FailNextOpen(code);
        CModel model(0, BOARDTYPE_ZEBTARN);
        EXPECT_FALSE(model.BoardOpened()) << code;
        model.SetMatteColor(0x100);
        EXPECT_EQ(model.GetMatteColor(true), 0x100u) << code;
        // The brightness is answered from the empty domain as 0.0. No connection may stay open
        // after the failed attempt.
        EXPECT_EQ(model.GetProcAmpBrightness(SLIDER_SD, nullptr, true), 0.0) << code;
        EXPECT_EQ(sims[0].OpenConnections(), 0u) << code;
    }
}
