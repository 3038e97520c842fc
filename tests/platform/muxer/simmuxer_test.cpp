// The simulated Muxer's answers, settings, clients, fault switches and time.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "classes/mavkboardfeatures.h"
#include "classes/mavkcard.h"
#include "iokit/ioreturn.h"
#include "simmuxertest.h"
#include "support/cardlockholder.h"

namespace simmuxertest {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

TEST_F(SimMuxerTest, CapabilitiesComeFromTheBoardsRow) {
    for (const MAVKBoardID board : MAVKSimBoardIDs()) {
        if (MAVKBoardGetBoardType(board) == kNoBoardType) continue;
        Restart({}, MAVKSimCardConfig(board));
        SimMuxer& m = muxer();
        SCOPED_TRACE(testing::Message() << std::hex << board);
        EXPECT_EQ(m.SupportsQrez(), MAVKBoardCanDoQREZ(board));
        EXPECT_EQ(m.SupportsDVCProHD(), MAVKBoardCanDoDVCProHD(board));
        EXPECT_EQ(m.SupportsAspectScaling(), MAVKBoardCanDoHDV(board));
        EXPECT_EQ(m.SupportsHardwareScaling(), MAVKBoardCanDoQuarterExpand(board));
        EXPECT_EQ(m.SupportsRGB10(), MAVKBoardCanDoDualLink(board));
        EXPECT_EQ(m.HasRP188(), MAVKBoardCanDoRP188(board));
        EXPECT_EQ(m.IsFormatSupported(MAVK_FRAMERATE_2997, MAVK_FG_720x486, MAVK_FBF_8BIT_YCBCR, MAVK_STANDARD_525, false),
                  MAVKBoardCanDoFormat(board, MAVK_FRAMERATE_2997, MAVK_FG_720x486, MAVK_STANDARD_525));
        EXPECT_EQ(m.IsFormatSupported(MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_FBF_8BIT_QREZ, MAVK_STANDARD_1080, false),
                  MAVKBoardCanDoQREZ(board) &&
                      MAVKBoardCanDoFormat(board, MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_STANDARD_1080));
        // A 2K raster fits only a 2K board's frames.
        EXPECT_EQ(m.IsFormatSupported(MAVK_FRAMERATE_2398, MAVK_FG_2048x1080, MAVK_FBF_10BIT_YCBCR, MAVK_STANDARD_1080, false),
                  MAVKBoardCanDo2KVideo(board) &&
                      MAVKBoardCanDoFormat(board, MAVK_FRAMERATE_2398, MAVK_FG_2048x1080, MAVK_STANDARD_1080));
    }
}

TEST_F(SimMuxerTest, FormatsNeedTheirFrameBufferAbilityAndVariCamA720pRaster) {
    SimMuxer& m = muxer();  // TARN2: every format rule of its row
    struct Case {
        MAVKFrameRate rate;
        MAVKFrameGeometry geometry;
        MAVKFrameBufferFormat buffer;
        MAVKStandard standard;
        bool variCam;
        bool supported;
    };
    const Case cases[] = {
        {MAVK_FRAMERATE_5994, MAVK_FG_1280x720, MAVK_FBF_8BIT_YCBCR, MAVK_STANDARD_720, true, true},
        {MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_FBF_8BIT_YCBCR, MAVK_STANDARD_1080, true, false},
        {MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_FBF_10BIT_YCBCR, MAVK_STANDARD_1080, false, true},
        {MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_FBF_10BIT_YCBCRA, MAVK_STANDARD_1080, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.IsFormatSupported(c.rate, c.geometry, c.buffer, c.standard, c.variCam), c.supported)
            << c.rate << " " << c.geometry << " " << c.buffer << " VariCam " << c.variCam;
    }
    m.ChangeAnswers([](muxersim::MuxerAnswers& a) { a.formatSupported = false; });
    EXPECT_FALSE(m.IsFormatSupported(MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_FBF_10BIT_YCBCR, MAVK_STANDARD_1080,
                                     false));
}

TEST_F(SimMuxerTest, EveryAnswerCanBeChanged) {
    SimMuxer& m = muxer();
    EXPECT_TRUE(m.IsCodecSupported('dvc ', 0));
    EXPECT_TRUE(m.IsCodecSupported('dvhp', 0));
    EXPECT_FALSE(m.IsCodecSupported('jpeg', 0)) << "foreign types only when listed";
    m.ChangeAnswers([](muxersim::MuxerAnswers& a) {
        a.acceptedCodecs.insert('jpeg');
        a.supportsQrez = !a.supportsQrez;
        a.scheduledPlayback = true;
        a.freeRunning = true;
        a.burnInEnabled = true;
        a.singleFieldStillMode = true;
        a.usesFrameCountTime = true;
        a.inputTimeCode = false;
        a.rgbOutput = false;
        a.ycbcrOutput = false;
        a.pulldownMode = 2;
        a.cadencePhase = 3;
        a.frameDelay = 4;
        a.frameDelaySkipped = true;
        a.burnInMode = 4;
        a.rateChangeBase = int64_t{1} << 40;
        a.outputTimecodeStart = 108000;
        a.outputTimecodeFormat = kTimecodeFormat25;
        a.outputTimecodeSet = true;
        a.keyerResult = -50;
        a.logThreshold = 2;
    });
    EXPECT_TRUE(m.IsCodecSupported('jpeg', 0));
    EXPECT_NE(m.SupportsQrez(), MAVKBoardCanDoQREZ(BOARD_ID_TARN2));
    EXPECT_TRUE(m.IsScheduledPlayback(0));
    EXPECT_TRUE(m.IsFreeRunning(0));
    EXPECT_TRUE(m.IsBurnInEnabled(0));
    EXPECT_TRUE(m.IsSingleFieldStillMode());
    EXPECT_TRUE(m.UsesFrameCountTime(0));
    EXPECT_FALSE(m.HasInputTimeCode(0));
    EXPECT_FALSE(m.SupportsRGBOutput(0));
    EXPECT_FALSE(m.SupportsYCbCrOutput(0));
    EXPECT_EQ(m.GetPulldownMode(), 2);
    EXPECT_EQ(m.GetCadencePhase(), 3);
    EXPECT_EQ(m.GetFrameDelay(), 4);
    EXPECT_TRUE(m.IsFrameDelaySkipped());
    EXPECT_EQ(m.GetBurnInMode(), 4);
    EXPECT_EQ(m.GetRateChangeBase(), int64_t{1} << 40);
    uint32_t start = 0;
    TimecodeFormat format = kTimecodeFormatCurrent;
    bool flag = false;
    m.GetOutputTimecodeStart(&start, &format, &flag);
    EXPECT_EQ(start, 108000u);
    EXPECT_EQ(format, kTimecodeFormat25);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(m.WillLog(2, "vout"));
    EXPECT_FALSE(m.WillLog(3, "vout"));

    // Setters change what the getters answer; the keyer keeps its mode and
    // answers its error.
    m.SetRGBRange(1);
    m.SetRGBByteOrder(0);
    EXPECT_EQ(m.GetRGBRange(), 1);
    EXPECT_EQ(m.GetRGBByteOrder(), 0);
    EXPECT_EQ(m.SetKeyerMode(3, 200, 1), -50);
    int first = 0, third = 0;
    int32_t second = 0;
    EXPECT_EQ(m.GetKeyerMode(&first, &second, &third), -50);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 200);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(m.Notes().keyerCalls.size(), 1u);
}

TEST_F(SimMuxerTest, FaultSwitchesTakeEffectAtOnce) {
    SimMuxer& m = muxer();
    const auto client = m.OpenClient();
    ASSERT_EQ(client, 1);
    EXPECT_EQ(m.OpenClient(), 2);
    EXPECT_TRUE(m.AcquireChannel(client, kMuxerOutput));
    EXPECT_FALSE(m.AcquireChannel(2, kMuxerOutput)) << "one owner per direction";
    EXPECT_TRUE(m.AcquireChannel(2, kMuxerInput));
    EXPECT_FALSE(m.IsHardwareUnavailable());
    EXPECT_FALSE(m.HasStreamError());

    m.ChangeAnswers([](muxersim::MuxerAnswers& a) {
        a.refuseClients = true;
        a.refuseChannels = true;
        a.startStreamingResult = -2202;
        a.hardwareUnavailable = true;
        a.streamError = true;
    });
    EXPECT_EQ(m.OpenClient(), 0);
    m.ReleaseChannel(client);
    EXPECT_FALSE(m.AcquireChannel(client, kMuxerOutput));
    EXPECT_EQ(m.StartStreaming(client), -2202);
    EXPECT_TRUE(m.IsHardwareUnavailable());
    EXPECT_TRUE(m.HasStreamError());
    m.CloseClient(client);
    m.CloseClient(2);
}

TEST_F(SimMuxerTest, SettingsAreMergedPerDirectionAndReadFromTheCard) {
    SimMuxer& m = muxer();
    QYX::Brisa::Settings input = SettingsFor(MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR, MAVK_FBF_RGBA);
    input.audioInSampleRate = 96000;
    input.audioOutSampleRate = 44100;  // not the input's to apply
    input.variCam = 0;
    m.restartFlag = true;
    m.ApplySettings(1, kMuxerInput, input);
    EXPECT_FALSE(m.restartFlag) << "an input apply clears the restart flag";
    QYX::Brisa::Settings output = SettingsFor(MAVK_FORMAT_1080i_5994, MAVK_FBF_RGBA, MAVK_FBF_8BIT_YCBCR);
    m.restartFlag = true;
    m.ApplySettings(2, kMuxerOutput, output);
    EXPECT_TRUE(m.restartFlag) << "an output apply leaves it";

    QYX::Brisa::Settings read;
    m.GetSettings(read);
    EXPECT_EQ(read.videoFormat, MAVK_FORMAT_1080i_5994);
    EXPECT_EQ(read.videoInFormat, MAVK_FBF_10BIT_YCBCR);
    EXPECT_EQ(read.videoOutFormat, MAVK_FBF_8BIT_YCBCR);
    EXPECT_EQ(read.audioInSampleRate, 96000);
    EXPECT_EQ(read.audioOutSampleRate, 48000);
    ASSERT_EQ(m.Applied().size(), 2u);
    EXPECT_EQ(m.Applied()[0].direction, kMuxerInput);

    // A change made on the card by someone else (the control panel) shows.
    CMAVKCard panel(0, false, 0xF);
    ASSERT_TRUE(panel.SetVideoFormat(MAVK_FORMAT_525_5994));
    ASSERT_TRUE(panel.SetFrameBufferFormat(SimMuxer::kInputChannel, MAVK_FBF_8BIT_YCBCR));
    m.GetSettings(read);
    EXPECT_EQ(read.videoFormat, MAVK_FORMAT_525_5994);
    EXPECT_EQ(read.frameGeometry, MAVK_FG_720x486);
    EXPECT_EQ(read.videoInFormat, MAVK_FBF_8BIT_YCBCR);
}

// The card's set-up is read through the driver only when a register it
// comes from has changed, however it changed; a read that failed is not kept.
TEST_F(SimMuxerTest, TheCardIsReadAgainOnlyWhenItsSetUpRegistersChanged) {
    constexpr uint32_t kReadRegisterSelector = 2;
    SimMuxer& m = muxer();
    m.Stop();  // no periods reading the card beside the test
    const auto registerReads = [&] {
        const auto calls = card().Calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const cardsim::SimCall& c) { return c.selector == kReadRegisterSelector; });
    };
    Apply(kMuxerOutput, MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR);
    QYX::Brisa::Settings read;
    m.GetSettings(read);
    card().ClearCalls();
    m.GetSettings(read);
    EXPECT_EQ(registerReads(), 0);
    EXPECT_EQ(read.videoFormat, MAVK_FORMAT_1080i_5994);
    EXPECT_EQ(read.videoOutFormat, MAVK_FBF_8BIT_YCBCR);

    // Written on the card's side, not through the driver.
    CMAVKCard panel(0, false, 0xF);
    panel.SetFrameBufferFormat(SimMuxer::kOutputChannel, MAVK_FBF_10BIT_YCBCR);
    const uint32_t channelControl = card().Reg(5);
    card().PokeReg(5, 0);
    card().PokeReg(5, channelControl);  // the same word again: nothing to read
    card().ClearCalls();
    m.GetSettings(read);
    EXPECT_EQ(read.videoOutFormat, MAVK_FBF_10BIT_YCBCR);
    EXPECT_GT(registerReads(), 0);

    // One field unreadable: it keeps the held answer, and the card is read
    // again next time.
    panel.SetVideoFormat(MAVK_FORMAT_525_5994);
    card().FailRegisterRead(5, 1);
    m.GetSettings(read);
    EXPECT_EQ(read.videoFormat, MAVK_FORMAT_525_5994);
    EXPECT_EQ(read.videoOutFormat, MAVK_FBF_8BIT_YCBCR) << "the held answer";
    card().ClearCalls();
    m.GetSettings(read);
    EXPECT_GT(registerReads(), 0);
    EXPECT_EQ(read.videoOutFormat, MAVK_FBF_10BIT_YCBCR);
}

// The card's set-up registers damaged (a failing card, another hand on its
// state): values no format has are not given to the clients, whose every
// frame would then be a caller's error said twice on the console, but the
// values applied last; the Muxer says so once for each change of what is
// wrong, and once when the set-up is sound again.
TEST_F(SimMuxerTest, ASetUpNoFormatHasIsSaidOnceAndTheClientsKeepTheOneApplied) {
    struct Damage {
        const char* name;
        std::array<uint32_t, 3> bits;  // set in the global control and both channels' control registers
        const char* said;
    };
    const Damage damages[] = {
        {"every bit set", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         "frame rate 15, frame geometry 15, input frame-buffer format 15, output frame-buffer format 15"},
        {"the rate alone", {0x00400007, 0, 0}, "frame rate 15"},
        {"the output's format alone", {0, 0, 0xFFFFFFFF}, "output frame-buffer format 15"},
    };
    constexpr uint32_t kSetUpRegisters[] = {0, 1, 5};
    Apply(kMuxerOutput, MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR);
    std::vector<uint32_t> sound;
    for (const uint32_t reg : kSetUpRegisters) sound.push_back(card().Reg(reg));
    const auto setUpLines = [&] {
        std::vector<std::string> lines;
        for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
            if (line.text.find("set-up reads as") != std::string::npos) lines.push_back(line.text);
        }
        return lines;
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const size_t said = setUpLines().size();
        for (size_t i = 0; i < std::size(kSetUpRegisters); ++i) card().PokeReg(kSetUpRegisters[i], sound[i] | damage.bits[i]);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < 30; ++frame) {
            QYX::Brisa::Settings read;
            muxer().GetSettings(read);
            // What the video output asks of every frame.
            EXPECT_EQ(read.GetFourCC(false), 'v210');
            EXPECT_EQ(read.GetRowBytes(false), 5120);
            EXPECT_EQ(read.GetScale(), 2997);
            muxer().Step(1);
        }
        const std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(console, "");
        const std::vector<std::string> lines = setUpLines();
        ASSERT_EQ(lines.size(), said + 1);
        EXPECT_EQ(lines.back(), "SimMuxer: the card's set-up reads as " + std::string(damage.said) +
                                    ", which no format has: those applied last stand for them");
    }
    for (size_t i = 0; i < std::size(kSetUpRegisters); ++i) card().PokeReg(kSetUpRegisters[i], sound[i]);
    const size_t said = setUpLines().size();
    muxer().Step(3);
    EXPECT_THAT(setUpLines(), testing::SizeIs(said + 1));
    EXPECT_EQ(setUpLines().back(), "SimMuxer: the card's set-up reads as one a format has again");
}

TEST_F(SimMuxerTest, TransportTimeCountsPeriodsAtTenTimesTheRecordsScale) {
    struct Case {
        MAVKVideoFormat format;
        TimeScale scale;
    };
    const Case cases[] = {
        {MAVK_FORMAT_525_5994, 29970},    {MAVK_FORMAT_625_5000, 25000}, {MAVK_FORMAT_720p_5994, 59940},
        {MAVK_FORMAT_720p_6000, 60000},   {MAVK_FORMAT_1080psf_2398, 23980},
    };
    TimeBase base = reinterpret_cast<TimeBase>(0x1234);
    muxer().AttachTimeBase(base);
    for (const Case& c : cases) {
        Apply(kMuxerOutput, c.format, MAVK_FBF_8BIT_YCBCR);
        TimeRecord time;
        const uint32_t before = muxer().GetTransportTime(&time, 1);
        EXPECT_EQ(time.scale, c.scale) << "format " << c.format;
        EXPECT_EQ(time.base, base);
        muxer().Step(3);
        EXPECT_EQ(muxer().GetTransportTime(&time, 0), before + 3000) << "format " << c.format;
        EXPECT_EQ(time.value.value(), before + 3000);
    }
    muxer().SetSubFrame(345);
    const uint64_t periods = muxer().Periods();
    EXPECT_EQ(muxer().GetTransportTime(nullptr, 0), 1000 * periods + 345);

    // A rate the record does not know, applied: 29.97 stands in, and it is logged.
    QYX::Brisa::Settings unknownRate = SettingsFor(MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR);
    unknownRate.frameRate = 0;
    muxer().ApplySettings(0, kMuxerOutput, unknownRate);
    TimeRecord time;
    muxer().Step(1);
    muxer().GetTransportTime(&time, 1);
    EXPECT_EQ(time.scale, 29970);
    bool logged = false;
    for (const muxersim::LoggedLine& line : muxer().LoggedLines())
        logged = logged || line.text.find("unknown frame rate") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_THAT(muxer().Notes().transportTimeFlags, ElementsAre(0, 1));
}

TEST_F(SimMuxerTest, AudioFollowsTheCadenceOfEachDirection) {
    QYX::Brisa::Settings settings = SettingsFor(MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR);
    settings.audioOutSampleRate = 96000;
    muxer().ApplySettings(0, kMuxerOutput, settings);
    muxer().Step(5);
    EXPECT_EQ(muxer().AudioSamples(kMuxerOutput), 16016u) << "3204 + 4 x 3203";
    EXPECT_EQ(muxer().AudioSamples(kMuxerInput), 8008u) << "48 kHz: 1602, 1601, 1602, 1601, 1602";
}

TEST_F(SimMuxerTest, WhatComponentsTellIsRecorded) {
    SimMuxer& m = muxer();
    float pattern[] = {1.0f, 0.5f};
    m.SetSyncPattern(2, pattern);
    m.SetSyncPattern(0, nullptr);
    m.SetCaptureTimeScale(2997);
    m.SetInputOption(2, 1);
    m.PrepareSession(1);
    m.EnablePalDVFix(1);
    TimeRecord preferred;
    preferred.value = wide::from(600);
    m.NotifyRateChange(0, 0x10000, &preferred);
    m.LogLine(1, 8, 1, "vout: hello");
    const muxersim::MuxerNotes notes = m.Notes();
    EXPECT_THAT(notes.syncPatterns, ElementsAre(std::vector<float>{1.0f, 0.5f}, std::vector<float>{}));
    EXPECT_THAT(notes.captureTimeScales, ElementsAre(2997));
    EXPECT_THAT(notes.inputOptions, ElementsAre(std::pair<int32_t, int32_t>{2, 1}));
    EXPECT_THAT(notes.prepareSessions, ElementsAre(1));
    EXPECT_THAT(notes.palDVFixes, ElementsAre(1));
    ASSERT_EQ(notes.rateChanges.size(), 1u);
    EXPECT_EQ(notes.rateChanges[0].newRate, 0x10000);
    EXPECT_EQ(notes.rateChanges[0].preferredValue, 600);
    ASSERT_FALSE(m.LoggedLines().empty());
    EXPECT_EQ(m.LoggedLines().back().text, "vout: hello");
}

// A free-running Muxer on a real-time card, its input set to 720p at 60.
class FreeSimMuxerTest : public SimMuxerTest {
protected:
    void RestartFreeCapturing720p() {
        muxersim::SimMuxerOptions options;
        options.mode = muxersim::SimMuxerMode::Free;
        cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
        config.clock = cardsim::ClockMode::RealTime;
        Restart(options, config);
        Apply(kMuxerInput, MAVK_FORMAT_720p_6000, MAVK_FBF_8BIT_YCBCR);
    }
    // Waits up to five seconds for the condition; answers it.
    template <typename Condition>
    static bool WaitFor(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
        return condition();
    }
    // The card stops answering, as when its state file is cut short.
    void SilenceTheCard() {
        card().FailSelector(4, iokit::kIOReturnNotResponding);  // the interrupt wait
        card().FailSelector(5, iokit::kIOReturnNotResponding);  // the interrupt count
    }
    std::vector<std::string> LinesWith(const std::string& text) {
        std::vector<std::string> lines;
        for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
            if (line.text.find(text) != std::string::npos) lines.push_back(line.text);
        }
        return lines;
    }
};

TEST_F(FreeSimMuxerTest, FollowsTheCardsVerticals) {
    RestartFreeCapturing720p();
    FakeClient input(muxer(), kMuxerInput, 1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (input.Events().size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_GE(input.Events().size(), 3u) << "frames flow without Step";
    EXPECT_GE(muxer().GetTransportTime(nullptr, 0), 2000u);
    // Between verticals the counter tells how far into the frame the card is.
    bool insideAFrame = false;
    for (int i = 0; i < 20 && !insideAFrame; ++i) {
        insideAFrame = muxer().GetTransportTime(nullptr, 0) % 1000 != 0;
        std::this_thread::sleep_for(3ms);
    }
    EXPECT_TRUE(insideAFrame);
}

TEST_F(FreeSimMuxerTest, CountsTheVerticalsItWasKeptFrom) {
    RestartFreeCapturing720p();
    std::atomic<bool> gapSeen{false};
    // Transfer mode 0 captures nothing: the client's `keep` is in place
    // before its first frame comes on the Muxer thread.
    FakeClient input(muxer(), kMuxerInput, 0);
    // Each callback keeps the Muxer thread for six verticals of 60 Hz until
    // the frames show a gap: how many verticals the card's own interrupt
    // thread raises meanwhile, and how many more a loaded machine keeps the
    // thread from, depends on scheduling. The stepped tests count them
    // exactly; this one that the free-running thread runs each as a period
    // whose captured frame is dropped, and goes on.
    input.keep = [&](uint32_t, void*) {
        if (!gapSeen) std::this_thread::sleep_for(100ms);
        return false;
    };
    muxer().SetTransferMode(input.id(), 1);
    const auto skippedVerticals = [](const std::vector<muxersim::CapturedFrame>& captured) {
        uint64_t skipped = 0;
        for (size_t i = 1; i < captured.size(); ++i) skipped += captured[i].period - captured[i - 1].period - 1;
        return skipped;
    };
    EXPECT_TRUE(WaitFor([&] { return skippedVerticals(muxer().CapturedFrames()) > 0; }));
    gapSeen = true;
    muxer().Stop();
    const std::vector<muxersim::CapturedFrame> captured = muxer().CapturedFrames();
    for (size_t i = 1; i < captured.size(); ++i) {
        EXPECT_EQ(captured[i].frameNumber - captured[i - 1].frameNumber, captured[i].period - captured[i - 1].period)
            << "frame numbers count every vertical, from frame " << captured[i - 1].frameNumber;
    }
    const uint64_t skipped = skippedVerticals(captured);
    EXPECT_GE(muxer().LateVerticals(), skipped) << "each vertical between two frames was a late one";
    EXPECT_GE(muxer().DroppedCaptures(), skipped) << "and lost its captured frame";
}

// The vertical thread itself kept from running (here by the Muxer's lock,
// held while the answers change) misses verticals: the card counted them,
// and each runs as a late period.
TEST_F(FreeSimMuxerTest, CountsTheVerticalsItsOwnThreadMissed) {
    RestartFreeCapturing720p();
    ASSERT_TRUE(WaitFor([&] { return muxer().Periods() >= 2; }));
    const uint64_t before = muxer().LateVerticals();
    muxer().ChangeAnswers([](muxersim::MuxerAnswers&) { std::this_thread::sleep_for(150ms); });
    // Nine verticals of 60 Hz passed; the thread sees them at its next one.
    EXPECT_TRUE(WaitFor([&] { return muxer().LateVerticals() - before >= 6; }))
        << muxer().LateVerticals() - before << " late";
}

// The card's count rewritten under a running Muxer (its state file changed
// by another hand): a jump forwards or backwards that the time since the
// last vertical cannot explain is a reset, said once, not billions of late
// periods run under the Muxer's lock.
TEST_F(FreeSimMuxerTest, AJumpOfTheCardsCountIsAReset) {
    struct Jump {
        const char* name;
        uint32_t by;
    };
    for (const Jump jump : {Jump{"forwards", 100000}, Jump{"backwards", 0xFFFFFF00}}) {
        SCOPED_TRACE(jump.name);
        RestartFreeCapturing720p();
        FakeClient input(muxer(), kMuxerInput, 1);
        ASSERT_TRUE(WaitFor([&] { return muxer().Periods() >= 2; }));
        const auto since = std::chrono::steady_clock::now();
        const uint64_t before = muxer().LateVerticals();
        card().FireInterrupt(0, jump.by);
        ASSERT_TRUE(WaitFor([&] { return !LinesWith("vertical count jumped").empty(); }));
        const uint64_t periods = muxer().Periods();
        EXPECT_TRUE(WaitFor([&] { return muxer().Periods() >= periods + 3; })) << "periods go on";
        // Late at most for the verticals of 60 Hz that passed meanwhile (a
        // loaded machine keeps the thread from some) and for a second before
        // them that it may have been kept from, not for the jump.
        const uint64_t late = muxer().LateVerticals() - before;
        const uint64_t passed = (std::chrono::steady_clock::now() - since) / (1000ms / 60);
        EXPECT_LE(late, passed + 60);
        EXPECT_THAT(LinesWith("vertical count jumped"), testing::SizeIs(1));
    }
}

// A card that stops answering (another program keeps its lock, its state
// file cut short): the streams stop, the clients learn it from
// HasStreamError, the output's frames come back, the vertical thread asks
// the card a few times a second instead of spinning on the failures, and
// one line says why.
TEST_F(FreeSimMuxerTest, ACardThatStopsAnsweringStopsTheStreams) {
    RestartFreeCapturing720p();
    Apply(kMuxerOutput, MAVK_FORMAT_720p_6000, MAVK_FBF_8BIT_YCBCR);
    FakeClient input(muxer(), kMuxerInput, 1);
    FakeClient output(muxer(), kMuxerOutput, 1);
    ASSERT_TRUE(WaitFor([&] { return muxer().Periods() >= 3; }));
    EXPECT_FALSE(muxer().HasStreamError());
    SilenceTheCard();
    ASSERT_TRUE(WaitFor([&] { return muxer().HasStreamError(); }));
    const uint64_t periods = muxer().Periods();
    const size_t calls = card().Calls().size();
    const auto since = std::chrono::steady_clock::now();
    // Until the thread has asked three times more: two whole pauses between.
    ASSERT_TRUE(WaitFor([&] { return card().Calls().size() >= calls + 3; }));
    const auto asked = std::chrono::steady_clock::now() - since;
    // The period under way when the card stopped ended before the clients were told; none follows.
    EXPECT_EQ(muxer().Periods(), periods) << "no period runs on a card that does not answer";
    EXPECT_GE(asked, 350ms) << "the card is asked a few times a second, not in a loop";
    EXPECT_THAT(LinesWith("stopped answering"),
                ElementsAre("SimMuxer: the card stopped answering: the streams stop until it answers again"));
    EXPECT_TRUE(muxer().CheckBalanced()) << "every lent frame came back";
}

// Another program takes the card's lock while the Muxer captures (held here
// where the card's input draws the signal, after the Muxer set the input
// frame and before it moves the picture): each of the Muxer's threads waits
// out the lock once, and only once, before the streams stop: the vertical
// thread does not go on to wait as long again for the card's count, nor the
// frame road for each call of its period. Let go, the card is taken up again.
TEST_F(FreeSimMuxerTest, ACardLockedByAnotherProgramIsWaitedOutOncePerThread) {
    constexpr uint32_t kInputFrameRegister = 4;  // channel 1's
    constexpr uint32_t kInterruptCount = 5;      // the driver's selectors
    const std::string dir = CardInStateFolder(cardsim::ClockMode::RealTime);
    ASSERT_FALSE(dir.empty());
    cardsim::SimCard& card = *cardsim::SimBus::Instance().Find(8, 0);
    {
        testsupport::CardLockHolder other(dir);
        muxersim::ScopedSimMuxer muxer(FreeRunning());
        ASSERT_TRUE(muxer);
        QYX::Brisa::Settings settings = SettingsFor(MAVK_FORMAT_720p_6000, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR);
        muxer->ApplySettings(0, kMuxerInput, settings);
        std::optional<FakeClient> input;
        size_t callsBefore = 0;
        muxer->ChangeSignal([&](muxersim::InputSignal&) {
            const size_t framesSet = card.FieldWrites(kInputFrameRegister, 0xFFFFFFFF).size();
            input.emplace(*muxer.get(), kMuxerInput, 1);
            ASSERT_TRUE(WaitFor([&] { return card.FieldWrites(kInputFrameRegister, 0xFFFFFFFF).size() > framesSet; }));
            callsBefore = card.Calls().size();
            other.Take();
        });
        // Each thread's wait for the lock ends after the card's lock wait; a
        // bound only against a Muxer that never stops.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!muxer->HasStreamError() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(muxer->HasStreamError()) << "the streams stop";
        std::vector<uint32_t> failed;
        const std::vector<cardsim::SimCall> calls = card.Calls();
        for (size_t i = callsBefore; i < calls.size(); ++i) {
            if (calls[i].result != iokit::kIOReturnSuccess) failed.push_back(calls[i].selector);
        }
        EXPECT_LE(failed.size(), 2u) << "one lock wait for each thread: " << testing::PrintToString(failed);
        EXPECT_THAT(failed, testing::Not(testing::Contains(kInterruptCount)))
            << "a wait the card's silence ended is not followed by a count that waits as long";
        other.LetGo();
        const size_t captured = input->Events().size();
        EXPECT_TRUE(WaitFor([&] { return !muxer->HasStreamError(); }));
        EXPECT_TRUE(WaitFor([&] { return input->Events().size() >= captured + 3; })) << "capture goes on";
        std::vector<std::string> said;
        for (const muxersim::LoggedLine& line : muxer->LoggedLines())
            if (line.text.find("answer") != std::string::npos) said.push_back(line.text);
        EXPECT_THAT(said, ElementsAre("SimMuxer: the card stopped answering (the card's state stays locked by another "
                                      "program): the streams stop until it answers again",
                                      testing::MatchesRegex("SimMuxer: the card answers again after [0-9]+ vertical\\(s\\) "
                                                            "unanswered: the streams restart; meanwhile [0-9]+ captured "
                                                            "frame\\(s\\) dropped, .*")));
        input.reset();
    }
    RemoveStateFolder(dir);
}

// The card answers again (another program let go of its lock): one line
// says so, the streams that stopped flow again, and so does one started
// while the card was silent, which waited for it.
TEST_F(FreeSimMuxerTest, ACardThatAnswersAgainIsTakenUpAgain) {
    RestartFreeCapturing720p();
    Apply(kMuxerOutput, MAVK_FORMAT_720p_6000, MAVK_FBF_8BIT_YCBCR);
    FakeClient input(muxer(), kMuxerInput, 1);
    ASSERT_TRUE(WaitFor([&] { return muxer().Periods() >= 3; }));
    // The count fails, and goes on failing for the thread's first asks.
    card().FailSelector(5, iokit::kIOReturnNotResponding, 3);
    ASSERT_TRUE(WaitFor([&] { return muxer().HasStreamError(); }));
    std::optional<FakeClient> output;
    output.emplace(muxer(), kMuxerOutput, 1);
    EXPECT_EQ(muxer().StartStreaming(output->id()), 0) << "it streams once the card answers";
    ASSERT_TRUE(WaitFor([&] { return !muxer().HasStreamError(); }));
    const size_t captured = input.Events().size();
    EXPECT_TRUE(WaitFor([&] { return input.Events().size() >= captured + 3; })) << "capture goes on";
    EXPECT_TRUE(WaitFor([&] { return !output->Events().empty(); })) << "play goes on";
    EXPECT_THAT(LinesWith("answer"),
                ElementsAre("SimMuxer: the card stopped answering: the streams stop until it answers again",
                            testing::MatchesRegex("SimMuxer: the card answers again after [0-9]+ vertical\\(s\\) "
                                                  "unanswered: the streams restart; meanwhile [0-9]+ captured "
                                                  "frame\\(s\\) dropped, .*")));
    EXPECT_THAT(LinesWith("vertical count jumped"), testing::IsEmpty()) << "the silence is no reset";
    output.reset();
}

// A capture started while the card did not answer asked for none of the
// frames its silence passed over: none is counted as dropped for it.
TEST_F(FreeSimMuxerTest, ACaptureStartedWhileTheCardIsSilentLosesNothingToTheSilence) {
    RestartFreeCapturing720p();
    ASSERT_TRUE(WaitFor([&] { return muxer().Periods() >= 3; }));
    card().FailSelector(5, iokit::kIOReturnNotResponding, 3);
    ASSERT_TRUE(WaitFor([&] { return muxer().HasStreamError(); }));
    FakeClient input(muxer(), kMuxerInput, 1);
    ASSERT_TRUE(WaitFor([&] { return !input.Events().empty(); })) << "it captures once the card answers";
    EXPECT_THAT(LinesWith("answers again after"),
                ElementsAre(testing::MatchesRegex("SimMuxer: the card answers again after [0-9]+ vertical\\(s\\) "
                                                  "unanswered: the streams restart")));
}

// The card stops answering while a period's capture is under way (held here
// where the card's input draws the signal, after the Muxer set the input
// frame and lent a buffer for it): the card gives no picture for that frame,
// so it is dropped and its buffer taken back rather than handed on, and only
// then does HasStreamError tell that the streams have stopped, so a client
// that takes the error for the end of its frames is right to.
TEST_F(FreeSimMuxerTest, ASilentCardIsToldOnceTheCaptureUnderWayHasReachedTheClient) {
    constexpr uint32_t kInputFrameRegister = 4;  // channel 1's
    RestartFreeCapturing720p();
    std::optional<FakeClient> input;
    uint32_t dropsBefore = 0;
    muxer().ChangeSignal([&](muxersim::InputSignal&) {
        const size_t framesSet = card().FieldWrites(kInputFrameRegister, 0xFFFFFFFF).size();
        input.emplace(muxer(), kMuxerInput, 1);
        ASSERT_TRUE(WaitFor([&] { return card().FieldWrites(kInputFrameRegister, 0xFFFFFFFF).size() > framesSet; }));
        SilenceTheCard();
        ASSERT_TRUE(WaitFor([&] { return !LinesWith("stopped answering").empty(); }));
        EXPECT_FALSE(muxer().HasStreamError()) << "the capture under way has not ended";
        dropsBefore = muxer().DroppedCaptures();
    });
    ASSERT_TRUE(WaitFor([&] { return muxer().HasStreamError(); }));
    EXPECT_THAT(input->Events(), testing::IsEmpty()) << "no frame without its picture, and none after it";
    EXPECT_EQ(muxer().DroppedCaptures(), dropsBefore + 1) << "the capture under way is dropped";
    EXPECT_THAT(LinesWith("DMA"), testing::IsEmpty()) << "the card's silence says it, once it answers";
    EXPECT_TRUE(muxer().CheckBalanced()) << "its buffer came back";
}

}  // namespace
}  // namespace simmuxertest
