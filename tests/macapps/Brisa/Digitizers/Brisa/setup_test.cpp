/*
 * Exercises a video digitizer component's set-up path through a test fixture. Each test opens the
 * component on simulated card settings and drives it with component calls such as set-compression,
 * set-frame-rate, compression on/off and capture-state changes. It then checks the answers, the
 * image description built, and the calls recorded by the simulated muxer and the fake codecs. The
 * DigitizerSetUp helpers wrap set-compression and the image-description read so cases can be
 * written as tables. Order matters throughout: a refused type must be offered before the accepted
 * one, and Reopen must close the old instance before the next case opens a new one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "digitizerfixture.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/toolbox/memory.h"
#include "support/fakecodec.h"

namespace digitizertest {
namespace {

using muxersim::MuxerCall;
using muxersim::MuxerPointer;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::VDO::kVDSetCompressionSelect;
using testing::ElementsAre;

class DigitizerSetUp : public DigitizerTest {
protected:
    // Builds bounds with top-left at zero, bottom taken from height and right from width, and
    // passes a depth of 24 and zeros for the trailing arguments. The default quality serves every
    // caller except the software-compression test, which passes 0x300 to see it reach the codec.
    ComponentResult SetCompression(OSType type, int16_t height, int16_t width, CodecQ quality = 0x200) {
        Rect bounds{0, 0, height, width};
        return Call(kVDSetCompressionSelect, type, static_cast<int16_t>(24), &bounds, quality, 0u, 0);
    }
    // Passes an empty handle for the component to fill. If the handle comes back shorter than an
    // ImageDescription the result stays zero-initialised, so a test sees zero fields rather than
    // reading past the handle's end.
    ImageDescription Description() {
        Handle h = NewHandle(0);
        EXPECT_EQ(Call(QYX::VDO::kVDGetImageDescriptionSelect, reinterpret_cast<ImageDescriptionHandle>(h)), noErr);
        ImageDescription d{};
        if (GetHandleSize(h) >= static_cast<Size>(sizeof d)) std::memcpy(&d, *h, sizeof d);
        DisposeHandle(h);
        return d;
    }
    // Closes any open instance before opening on new card settings, so each table case starts from
    // a fresh component with no remembered refused type and no running sequence.
    void Reopen(const QYX::Brisa::Settings& card, OSType subtype = '2vuy') {
        if (instance) CloseComponent(instance);
        // Cleared so the fixture holds no closed instance between the close and the new open.
        instance = nullptr;
        OpenOn(card, subtype);
    }
};

// Checks that an asked frame rate is snapped, that the pulldown chosen depends on the card, the
// rate and any refused compression type, and that the preferred time scale follows. An asked rate
// of -1 is also snapped, in that case to 0x001DF851.
TEST_F(DigitizerSetUp, FrameRateSnapsAndChoosesThePulldown) {
    struct Case {
        QYX::Brisa::Settings card;
        // Zero means no type is offered before the rate is set.
        OSType refused;
        Fixed asked;
        Fixed rate;
        // Zero means no pulldown is expected, and the reported rate is then not checked.
        int32_t pulldown;
        TimeScale scale;
    };
    const Case cases[] = {
        {SettingsOf(32, 4, 2, 2), 0, 0x001DF000, 0x001DF851, 0, 2997},
        {SettingsOf(32, 4, 2, 2), 0, 0x001E0000, 0x001E0000, 0, 2997},
        {SettingsOf(32, 4, 2, 2), 0, -1, 0x001DF851, 0, 2997},
        {SettingsOf(2, 4, 0, 0), 0, 0x0017F9DB, 0x0017F9DB, 2, 2997},  // 1080i29.97 at 23.976: reverse 3:2
        {SettingsOf(2, 4, 0, 0), 0, 0x0017E000, 0x0017F9DB, 2, 2997},  // snapped first
        {SettingsOf(3, 3, 0, 0), 0, 0x00180000, 0x00180000, 2, 3000},  // 1080i30 at 24
        {SettingsOf(6, 7, 0, 4), 0, 0x0017F9DB, 0x0017F9DB, 0, 2997},  // 1080psf23.98: no pulldown
        {SettingsOf(4, 2, 1, 1, 1), 0, 0x001DF851, 0x001DF851, 1, 2997},  // VariCam at another rate
        {SettingsOf(4, 2, 1, 1, 1), 0, 0x003BF0A3, 0x003BF0A3, 1, 5994},  // VariCam at the card's rate
        {SettingsOf(5, 1, 1, 1), 'icod', 0x001E0000, 0x001E0000, 4, 3000},  // 720p60 at 30: one of 2
        {SettingsOf(4, 2, 1, 1), 'icod', 0x001DF854, 0x001DF851, 4, 2997},  // snapped, then one of 2
        {SettingsOf(4, 2, 1, 1), 'icod', 0x00190000, 0x00190000, 0, 5994},
        {SettingsOf(4, 2, 1, 1), 0, 0x001DF851, 0x001DF851, 0, 5994},
        {SettingsOf(64, 14, 11, 5), 0, 0x000EF000, 0x000EFC29, 0, 2997},
    };
    for (const Case& c : cases) {
        Reopen(c.card);
        // The refused type is offered at 720 by 1280 and its answer ignored; only its effect on
        // the later pulldown choice is tested.
        if (c.refused) SetCompression(c.refused, 720, 1280);
        ASSERT_EQ(Call(QYX::VDO::kVDSetFrameRateSelect, c.asked), noErr);
        int32_t ms = 0, bytes = 0;
        Fixed fps = 0;
        ASSERT_EQ(Call(QYX::VDO::kVDGetDataRateSelect, &ms, &fps, &bytes), noErr);
        // GetDataRate reports the chosen rate while a pulldown runs, the input's otherwise.
        if (c.pulldown) {
            EXPECT_EQ(fps, c.rate) << std::hex << c.asked;
        }
        TimeScale scale = 0;
        // The scale is checked in every case, pulldown or not. For example, with 'icod' refused
        // and 0x00190000 asked on the VariCam card, no pulldown runs and the scale stays 5994.
        ASSERT_EQ(Call(QYX::VDO::kVDGetPreferredTimeScaleSelect, &scale), noErr);
        EXPECT_EQ(scale, c.scale) << std::hex << c.asked;
    }
}

// Checks the description's width, height and data size per capture type. It then checks that
// DVCPRO HD types hand the host codec a source frame sized by the card's narrow buffer, not by the
// asked bounds.
TEST_F(DigitizerSetUp, OutputSizePerCase) {
    testsupport::FakeCodec dvhp('imco', 'dvhp', 'appl');
    testsupport::FakeCodec dvh6('imco', 'dvh6', 'appl');
    // Registered before the cases so the case after a refused 'jpeg' can capture at the smaller
    // 320 by 240 bounds.
    quicktime::RegisterHostScaler();
    struct Case {
        const char* name;
        QYX::Brisa::Settings card;
        OSType subtype;
        OSType refused;
        OSType type;
        int16_t boundsHeight, boundsWidth;
        int16_t width, height;
        int32_t dataSize;
    };
    // The data size is rows times bytes per row. For '2vuy', 720 pixels take 1440 bytes, so 480
    // rows give 691200. The 'Qrez' case counts 540 rows of 1920 bytes, and 'v210' packs 1920
    // pixels into 5120 bytes per row.
    const Case cases[] = {
        {"525 from its fifth line", SettingsOf(32, 4, 2, 2), '2vuy', 0, '2vuy', 480, 720, 720, 480, 480 * 1440},
        {"scaled after a refused 'jpeg'", SettingsOf(32, 4, 2, 2), '2vuy', 'jpeg', '2vuy', 240, 320, 320, 240, 240 * 640},
        {"'Qrez' at the raster", SettingsOf(2, 4, 0, 0), '2vuy', 0, 'Qrez', 1080, 1920, 1920, 1080, 540 * 1920},
        {"frame buffer", SettingsOf(2, 4, 0, 0, 0, 0), 'v210', 0, 'v210', 1080, 1920, 1920, 1080, 1080 * 5120},
        {"frame buffer, other bounds", SettingsOf(32, 4, 2, 2), '2vuy', 0, '2vuy', 486, 720, 720, 486, 486 * 1440},
    };
    for (const Case& c : cases) {
        Reopen(c.card, c.subtype);
        if (c.refused) {
            // A refused type answers -1. It is always offered at 240 by 320, and only the scaled
            // case then asks for those bounds again.
            EXPECT_EQ(SetCompression(c.refused, 240, 320), -1);
        }
        ASSERT_EQ(SetCompression(c.type, c.boundsHeight, c.boundsWidth), noErr) << c.name;
        const ImageDescription d = Description();
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        EXPECT_EQ(d.dataSize, c.dataSize) << c.name;
    }
    // DVCPRO HD compresses the card's narrow frame buffer on the host.
    struct HD {
        QYX::Brisa::Settings card;
        OSType type;
        testsupport::FakeCodec* codec;
        int16_t width, height;
    };
    const HD hd[] = {{SettingsOf(4, 2, 1, 1), 'dvhp', &dvhp, 960, 720}, {SettingsOf(2, 4, 0, 0), 'dvh6', &dvh6, 1280, 1080}};
    for (const HD& c : hd) {
        Reopen(c.card);
        // Bounds of 10 by 10 show that the codec's source size comes from the card and not from
        // the asked bounds.
        ASSERT_EQ(SetCompression(c.type, 10, 10), noErr);
        ASSERT_FALSE(c.codec->Compressions().empty());
        // The last compression recorded by the fake codec is the one this set-up made.
        const Rect bounds = c.codec->Compressions().back().srcPixMap.bounds;
        EXPECT_EQ(bounds.right, c.width);
        EXPECT_EQ(bounds.bottom, c.height);
    }
}

// Checks that types refused after an accepted 'dvh6' leave that set-up intact. The description
// keeps its type, width and data size, and a captured frame still goes through the host codec into
// a separate buffer.
TEST_F(DigitizerSetUp, RefusedTypesKeepTheRunningSetUp) {
    testsupport::FakeCodec dvh6('imco', 'dvh6', 'appl');
    OpenOn(SettingsOf(2, 4, 0, 0));
    ASSERT_EQ(SetCompression('dvh6', 1080, 1920), noErr);
    const ImageDescription before = Description();
    // Makes the simulated muxer deny 'Qrez', so that type is refused.
    muxer.answers.supportsQrez = false;
    EXPECT_EQ(SetCompression('Qrez', 1080, 1920), -1);
    EXPECT_EQ(SetCompression('dvc ', 480, 720), -1);
    const ImageDescription after = Description();
    EXPECT_EQ(after.cType, OSType{'dvh6'});
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.dataSize, before.dataSize);
    // The next frame is still compressed as DVCPRO HD.
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    ASSERT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), noErr);
    // Sized from the simulated muxer's settings so the delivered frame matches what the card would
    // produce.
    TestFrame frame(static_cast<size_t>(muxer.answers.settings.GetFrameSize(true)), 1);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    // Counted after delivery so only the compression done by CompressDone is measured.
    const size_t compressionsBefore = dvh6.Compressions().size();
    uint8_t queued = 0;
    Ptr data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(Call(QYX::VDO::kVDCompressDoneSelect, &queued, &data, &size, nullptr, nullptr), noErr);
    EXPECT_EQ(dvh6.Compressions().size(), compressionsBefore + 1);
    // The returned data must be the codec's output, not the captured buffer itself.
    EXPECT_NE(data, frame.frame.buffer);
    ASSERT_EQ(Call(QYX::VDO::kVDReleaseCompressBufferSelect, data), noErr);
    EXPECT_EQ(muxer.FramesOut(), 0u);
}

// Checks which refused types are remembered and how they change later set-ups until compression is
// armed. A remembered 'dvc ' keeps a 320 by 240 '2vuy' capture at full width, while a refused
// 'dvh6' is not remembered.
TEST_F(DigitizerSetUp, RefusedTypesAreRememberedUntilArmed) {
    OpenOn(SettingsOf(33, 5, 3, 3));  // 625 lines: no NTSC DV
    EXPECT_EQ(SetCompression('dvc ', 480, 720), -1);
    EXPECT_EQ(SetCompression('jpeg', 240, 320), -1);
    // 'dvc ' still remembered: the 320×240 capture is not scaled.
    ASSERT_EQ(SetCompression('2vuy', 240, 320), noErr);
    EXPECT_EQ(Description().width, 720);

    Reopen(SettingsOf(32, 4, 2, 2));
    quicktime::RegisterHostScaler();
    // Opened again after the host scaler is registered, so this instance sees it.
    Reopen(SettingsOf(32, 4, 2, 2));
    muxer.answers.supportsDVCProHD = false;
    EXPECT_EQ(SetCompression('dvh6', 1080, 1920), -1);
    EXPECT_EQ(SetCompression('jpeg', 240, 320), -1);
    ASSERT_EQ(SetCompression('2vuy', 240, 320), noErr);
    EXPECT_EQ(Description().width, 320) << "'dvh6' was not remembered, 'jpeg' was";
    // Arming goes through the compression on/off call alone; no capture or frame is needed.
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    ASSERT_EQ(SetCompression('2vuy', 240, 320), noErr);
    EXPECT_EQ(Description().width, 720) << "arming forgets the refused type";
}

// After a PAL DV type is refused on this card, '2vuy' at the same 576 by 720 bounds turns the
// muxer's PAL DV fix on exactly once with argument 1 and sets the digitizer's fudge flag.
TEST_F(DigitizerSetUp, PalDVFudgeAfterARefusedPalDVType) {
    OpenOn(SettingsOf(33, 5, 3, 3));
    EXPECT_EQ(SetCompression('dvcp', 576, 720), -1);
    ASSERT_EQ(SetCompression('2vuy', 576, 720), noErr);
    EXPECT_THAT(muxer.CallsOf("EnablePalDVFix"), ElementsAre(MuxerCall{.name = "EnablePalDVFix", .arguments = {1}}));
    EXPECT_TRUE(digitizer().DoPalDVFudge());
}

// Checks the calls into a software DV compressor. Set-up opens the codec, pre-compresses, opens
// again to ask the largest size and closes that instance, then primes with one band compression of
// the whole 480 by 720 frame at the asked quality.
TEST_F(DigitizerSetUp, SoftwareCompressionSetsUpOnceAndPrimes) {
    testsupport::FakeCodec dv('imco', 'dvc ', 'appl');
    // The value the fake answers when asked for the largest compressed size.
    dv.behaviour.maxCompressionSize = 120000;
    OpenOn(SettingsOf(32, 4, 2, 2));
    ASSERT_EQ(SetCompression('dvc ', 480, 720, 0x300), noErr);
    EXPECT_EQ(dv.Calls(), (std::vector<std::string>{"open", "pre-compress", "open", "max-size", "close",
                                                    "max-size", "band-compress"}));
    ASSERT_EQ(dv.Compressions().size(), 1u);
    EXPECT_EQ(dv.Compressions()[0].srcPixMap.bounds, (Rect{0, 0, 480, 720}));
    EXPECT_EQ(dv.Compressions()[0].spatialQuality, 0x300u);
    EXPECT_EQ(Description().cType, OSType{'dvc '});
    // The largest size is asked once per type.
    ASSERT_EQ(SetCompression('dvc ', 480, 720), noErr);
    const std::vector<std::string> calls = dv.Calls();
    // After the first set-up there are two opens and one close. The second set-up ends the first
    // sequence and starts a new one, giving three opens and two closes.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("open")), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("close")), 2) << "the first sequence ended";
}

// Checks that a failing band or pre-compress call makes set-up answer -1 and leaves no codec
// instance open.
TEST_F(DigitizerSetUp, AFailingCompressorEndsTheSequence) {
    testsupport::FakeCodec dv('imco', 'dvc ', 'appl');
    dv.behaviour.bandResult = -8960;
    OpenOn(SettingsOf(32, 4, 2, 2));
    EXPECT_EQ(SetCompression('dvc ', 480, 720), -1);
    EXPECT_EQ(CountComponentInstances(dv.component()), 0);
    dv.behaviour.bandResult = noErr;
    dv.behaviour.preResult = -8960;
    EXPECT_EQ(SetCompression('dvc ', 480, 720), -1);
    EXPECT_EQ(CountComponentInstances(dv.component()), 0);
    // Without any compressor the type is still offered nothing and refused.
    Reopen(SettingsOf(32, 4, 2, 2));
    // No 'dv5n' compressor is registered here.
    EXPECT_EQ(SetCompression('dv5n', 480, 720), -1);
}

// With 'icod' refused and 0x001E0000, 30.0 in 16.16 fixed point, asked on this card, capture state
// 0x09 prepares a session, reads transport time twice, starts streaming once and sets the capture
// time scale to 3000. Frames are then tested against the transport time.
TEST_F(DigitizerSetUp, CaptureStartForRecordSetsRecordStartAndStartCount) {
    OpenOn(SettingsOf(5, 1, 1, 1));
    // One of two from the start count on.
    ASSERT_EQ(SetCompression('icod', 720, 1280), -1);
    ASSERT_EQ(Call(QYX::VDO::kVDSetFrameRateSelect, Fixed{0x001E0000}), noErr);
    muxer.answers.transportTime = 12345;
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x09}), noErr);
    EXPECT_THAT(muxer.CallsOf("PrepareSession"), ElementsAre(MuxerCall{.name = "PrepareSession", .arguments = {1}}));
    EXPECT_THAT(muxer.CallsOf("GetTransportTime"),
                ElementsAre(MuxerCall{.name = "GetTransportTime", .arguments = {MuxerPointer::kNull, 0}},
                            MuxerCall{.name = "GetTransportTime", .arguments = {MuxerPointer::kNull, 1}}));
    EXPECT_EQ(muxer.CallsOf("StartStreaming").size(), 1u);
    EXPECT_THAT(muxer.CallsOf("SetCaptureTimeScale"),
                ElementsAre(MuxerCall{.name = "SetCaptureTimeScale", .arguments = {3000}}));

    TestFrame frame;
    muxer.answers.transportTime = 15999;
    // Below transport time 16000 every call answers true. From 16000 the answers alternate true,
    // false, true, false.
    EXPECT_TRUE(digitizer().Test1ofNDropFrame(&frame.frame));
    EXPECT_TRUE(digitizer().Test1ofNDropFrame(&frame.frame));
    muxer.answers.transportTime = 16000;
    EXPECT_TRUE(digitizer().Test1ofNDropFrame(&frame.frame));
    EXPECT_FALSE(digitizer().Test1ofNDropFrame(&frame.frame));
    EXPECT_TRUE(digitizer().Test1ofNDropFrame(&frame.frame));
    EXPECT_FALSE(digitizer().Test1ofNDropFrame(&frame.frame));
}

// Checks when settings changes restart streaming. A restart happens only once streaming has
// started, and then only when the muxer asks for it or the input changes. It runs stop, apply
// input settings, then start, and resets the capture time scale to the new input's.
TEST_F(DigitizerSetUp, SettingsChangesRestartStreaming) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    ASSERT_EQ(SetCompression('2vuy', 480, 720), noErr);
    EXPECT_TRUE(muxer.CallsOf("StopStreaming").empty()) << "not started: nothing to restart";
    // Capture state 0x01 starts streaming, so later changes have something to restart.
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x01}), noErr);
    muxer.ClearCalls();

    ASSERT_EQ(SetCompression('2vuy', 480, 720), noErr);
    EXPECT_TRUE(muxer.CallsOf("StopStreaming").empty()) << "same settings";
    // Makes the simulated muxer report that the new settings need a restart.
    muxer.restartFlag = true;
    ASSERT_EQ(SetCompression('2vuy', 480, 720), noErr);
    EXPECT_EQ(muxer.CallsOf("StopStreaming").size(), 1u) << "the Muxer asked for a restart";
    EXPECT_EQ(muxer.CallsOf("StartStreaming").size(), 1u);
    muxer.restartFlag = false;
    muxer.ClearCalls();
    ASSERT_EQ(Call(QYX::VDO::kVDSetInputSelect, static_cast<int16_t>(9)), noErr);  // 1080i29.97
    EXPECT_EQ(muxer.CallsOf("StopStreaming").size(), 1u) << "another input";
    const std::vector<MuxerCall> calls = muxer.Calls();
    const auto stop = std::ranges::find(calls, MuxerCall{.name = "StopStreaming", .client = 1});
    const auto apply =
        std::ranges::find(calls, MuxerCall{.name = "ApplySettings", .client = 1, .direction = kMuxerInput});
    const auto start = std::ranges::find(calls, MuxerCall{.name = "StartStreaming", .client = 1});
    // Positions in the recorded call list give the order in which the calls were made.
    EXPECT_TRUE(stop < apply && apply < start);
    EXPECT_THAT(muxer.CallsOf("SetCaptureTimeScale"),
                ElementsAre(MuxerCall{.name = "SetCaptureTimeScale", .arguments = {2997}}));
}

// Checks that a failed restart after an input change is retried on the next compress-one-frame.
// Each retry answers -2202 while start keeps failing and noErr once it succeeds; the calls are
// cleared after the failure, so the start counts are 1 and then 2.
TEST_F(DigitizerSetUp, AFailedRestartIsRetriedAtTheNextCaptureStart) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x01}), noErr);
    muxer.answers.startStreamingResult = -1;
    ASSERT_EQ(Call(QYX::VDO::kVDSetInputSelect, static_cast<int16_t>(9)), noErr);
    muxer.ClearCalls();
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    EXPECT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), -2202) << "asked again and refused again";
    EXPECT_EQ(muxer.CallsOf("StartStreaming").size(), 1u);
    muxer.answers.startStreamingResult = 0;
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    EXPECT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), noErr);
    EXPECT_EQ(muxer.CallsOf("StartStreaming").size(), 2u);
}

// Checks that a pattern of 3 floats is sent with count 3 at each compression-on and cleared with
// count 0 and a null pointer at compression-off. The caller's array is changed after the set.
TEST_F(DigitizerSetUp, AVSyncPatternIsCopiedAndSentWithEachStart) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    float pattern[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(Call(QYX::VDO::kVDSetAVSyncPatternSelect, pattern, 3), noErr);
    pattern[0] = 9.0f;
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    EXPECT_THAT(muxer.CallsOf("SetSyncPattern"),
                ElementsAre(MuxerCall{.name = "SetSyncPattern", .arguments = {3, MuxerPointer::kGiven}}));
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, false), noErr);
    EXPECT_EQ(muxer.CallsOf("SetSyncPattern").back().arguments,
              (muxersim::MuxerArguments{0, MuxerPointer::kNull}));
    // A null pattern with count 0 clears it, so nothing is sent at the next start.
    ASSERT_EQ(Call(QYX::VDO::kVDSetAVSyncPatternSelect, nullptr, 0), noErr);
    muxer.ClearCalls();
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    EXPECT_TRUE(muxer.CallsOf("SetSyncPattern").empty());
    // A copy that cannot be had answers the memory error, the old one gone.
    {
        // Allocations fail inside this scope, so the copy answers -108, memFullErr.
        quicktime::ScopedAllocationFailure noMemory;
        EXPECT_EQ(Call(QYX::VDO::kVDSetAVSyncPatternSelect, pattern, 3), -108);
    }
    // A count of INT32_MAX floats cannot be copied either and gives the same error.
    EXPECT_EQ(Call(QYX::VDO::kVDSetAVSyncPatternSelect, pattern, std::numeric_limits<int32_t>::max()), -108);
    muxer.ClearCalls();
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
    // Both failures leave no pattern, so none is sent at the next start.
    EXPECT_TRUE(muxer.CallsOf("SetSyncPattern").empty());
}

}  // namespace
}  // namespace digitizertest
