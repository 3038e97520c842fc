/*
 * Tests the video output component on a recording muxer whose answers each test sets. They cover
 * the display mode chosen at open from the card's settings, mode changes written back into those
 * settings, and Begin and End starting and stopping streaming and the frame callback. Timecode,
 * the current frame time, keyer errors, plain selector answers and the echo port are checked too.
 * Each test opens an instance through the fixture, then drives it either by selector through Call
 * or directly through object(). A separate table test checks AtomicIncrement's floor.
 */
#include "quicktime/toolbox/pixelformat.h"
#include "videooutfixture.h"

namespace videoouttest {
namespace {

using QYX::VO::Brisa::AtomicIncrement;

// Fills only rate, geometry, output format and standard, and every other field keeps its default;
// the third argument lands in videoOutFormat.
QYX::Brisa::Settings CardAt(int32_t rate, int32_t geometry, int32_t bufferFormat, int32_t standard) {
    QYX::Brisa::Settings s;
    s.frameRate = rate;
    s.frameGeometry = geometry;
    s.videoOutFormat = bufferFormat;
    s.standard = standard;
    return s;
}

TEST_F(VideoOutTest, InitialModeMatchesTheCard) {
    muxer.answers.settings = CardAt(4, 0, 1, 0);  // 1080i29.97 8-bit
    ASSERT_EQ(Open(), noErr);
    int32_t mode = 0;
    // The mode number found at open indexes the mode table, whose name and formats must agree with
    // the card's settings.
    object().GetDisplayMode(&mode);
    EXPECT_STREQ(object().ModeTable().at(mode).name, "1080i29.97   8 Bit");
    EXPECT_EQ(object().GetVideoOutCodecFormat(), '2vuy');
    EXPECT_EQ(object().GetModeFourCC(), '2vuy');
    // Construction applies nothing to the base output, only to the card.
    ASSERT_EQ(muxer.CallsOf("ApplySettings").size(), 1u);
}

TEST_F(VideoOutTest, InitialModeIsOneWhenNothingMatches) {
    // Settings that no mode in the table matches make the open fall back to mode 1.
    muxer.answers.settings = CardAt(13, 11, 0, 5);
    ASSERT_EQ(Open(), noErr);
    int32_t mode = 0;
    object().GetDisplayMode(&mode);
    EXPECT_EQ(mode, 1);
}

TEST_F(VideoOutTest, AnUnknownModeTakesTheLowestModesFormats) {
    muxer.answers.settings = CardAt(4, 0, 1, 0);
    ASSERT_EQ(Open(), noErr);
    // Mode 999 is kept as given, but the card's settings come from the lowest mode and the codec
    // format reads 0.
    ASSERT_EQ(Call(kQTVideoOutputSetDisplayModeSelect, int32_t{999}), noErr);
    int32_t mode = 0;
    ASSERT_EQ(Call(kQTVideoOutputGetDisplayModeSelect, &mode), noErr);
    EXPECT_EQ(mode, 999);
    EXPECT_EQ(muxer.answers.settings.frameGeometry, 2);  // mode 1: 525 lines, 10-bit
    EXPECT_EQ(muxer.answers.settings.videoOutFormat, 0);
    EXPECT_EQ(muxer.answers.settings.videoFormat, 32);
    EXPECT_EQ(object().GetVideoOutCodecFormat(), 0u);
}

TEST_F(VideoOutTest, ModesSetLogRGBAndTheDVFlag) {
    ASSERT_EQ(Open(), noErr);
    // Sets the first mode whose pixel format is 'R10k' and checks the card settings it writes; if
    // the table has no such mode, nothing is checked.
    for (const auto& [number, info] : object().ModeTable()) {
        if (info.pixelFormat != 'R10k') continue;
        object().SetDisplayMode(number, false);
        EXPECT_EQ(muxer.answers.settings.logRGB, 0);
        EXPECT_EQ(muxer.answers.settings.videoOutFormat, 7);
        break;
    }
}

TEST_F(VideoOutTest, BeginAndEnd) {
    ASSERT_EQ(Open(), noErr);
    ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
    EXPECT_TRUE(muxer.HasFrameCallback());
    ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
    EXPECT_FALSE(muxer.HasFrameCallback());
    // A second End with no Begin fails with paramErr, and the Begin that follows starts streaming
    // again, so start is counted twice and stop once.
    EXPECT_EQ(Call(kQTVideoOutputEndSelect), paramErr);
    ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
    EXPECT_EQ(muxer.CallsOf("StartStreaming").size(), 2u);
    EXPECT_EQ(muxer.CallsOf("StopStreaming").size(), 1u);
}

TEST_F(VideoOutTest, AFailedStartLeavesNoCallbackBehind) {
    ASSERT_EQ(Open(), noErr);
    muxer.answers.startStreamingResult = -9;
    // The muxer's start error comes back from Begin unchanged.
    EXPECT_EQ(Call(kQTVideoOutputBeginSelect), -9);
    EXPECT_FALSE(muxer.HasFrameCallback());
    // Begun but not streaming: End ends the base output and stops nothing.
    EXPECT_EQ(Call(kQTVideoOutputEndSelect), noErr);
    EXPECT_TRUE(muxer.CallsOf("StopStreaming").empty());
}

TEST_F(VideoOutTest, ClosingWhileBegunEndsTheOutput) {
    ASSERT_EQ(Open(), noErr);
    ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
    // Close goes through the fixture so TearDown does not close this instance again; closing while
    // begun stops streaming, releases the channel and closes the client, each once.
    Close(instance());
    EXPECT_FALSE(muxer.HasFrameCallback());
    EXPECT_EQ(muxer.CallsOf("StopStreaming").size(), 1u);
    EXPECT_EQ(muxer.CallsOf("ReleaseChannel").size(), 1u);
    EXPECT_EQ(muxer.CallsOf("CloseClient").size(), 1u);
}

TEST_F(VideoOutTest, StartTimecodeSetClearedAndEndedWithTheOutput) {
    ASSERT_EQ(Open(), noErr);
    TimeCodeDef definition;
    definition.fTimeScale = 2997;
    TimeCodeRecord record{1, 0, 0, 0};
    object().SetTimeCode(&definition, &record);
    TimeCodeDef d;
    TimeCodeRecord r;
    EXPECT_TRUE(object().GetTimeCode(&d, &r));
    EXPECT_EQ(d.fTimeScale, 2997);
    // A null record clears the timecode, after which GetTimeCode answers false and leaves the
    // record untouched, so hours stays 9.
    object().SetTimeCode(&definition, nullptr);
    r.hours = 9;
    EXPECT_FALSE(object().GetTimeCode(&d, &r));
    EXPECT_EQ(r.hours, 9);

    object().SetTimeCode(&definition, &record);
    ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
    ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
    // Ending the output drops the timecode, and with none set GetTimeCode accepts null outputs.
    EXPECT_FALSE(object().GetTimeCode(nullptr, nullptr));
}

TEST_F(VideoOutTest, CurrentFrameTimeIntoTheFrame) {
    muxer.answers.settings = CardAt(4, 0, 1, 0);
    ASSERT_EQ(Open(), noErr);
    muxer.answers.transportTime = 12500;
    // time starts at 1, so reading 0 afterwards shows the call wrote it.
    uint32_t time = 1, scale = 0, micro = 0, immediate = 0;
    ASSERT_EQ(VideoOutGetCurrentFrameTime(instance(), &time, &scale, &micro, &immediate), noErr);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(scale, 2997u);
    EXPECT_EQ(immediate, 1u);
    EXPECT_NEAR(micro, 16683u, 1u);
    // Every output may be null, and the call still answers noErr.
    ASSERT_EQ(VideoOutGetCurrentFrameTime(instance(), nullptr, nullptr, nullptr, nullptr), noErr);
}

TEST(AtomicIncrement, FloorsOnlyWhenAsked) {
    struct Case {
        int32_t start, delta;
        bool floor;
        int32_t result;
    };
    // Each case is start, delta, floor, result: 1 - 3 is -2, which becomes 0 only when the floor
    // is asked for; 4 - 3 is 1 and 0 + 2 is 2, both untouched by the floor.
    const Case cases[] = {{1, -3, true, 0}, {1, -3, false, -2}, {3, -3, true, 0}, {4, -3, true, 1}, {0, 2, true, 2}};
    for (const Case& c : cases) {
        int32_t value = c.start;
        EXPECT_EQ(AtomicIncrement(&value, c.delta, c.floor), c.result);
        // The new value is both returned and stored.
        EXPECT_EQ(value, c.result);
    }
}

TEST_F(VideoOutTest, KeyerErrorsKeepTheirLow16Bits) {
    ASSERT_EQ(Open(), noErr);
    // 0x12345678 keeps only its low 16 bits, 0x5678, while -2 comes through because its low 16
    // bits read back as -2.
    muxer.answers.keyerResult = 0x12345678;
    EXPECT_EQ(VideoOutSetDownstreamKeyerMode(instance(), 1, 2, 3), 0x5678);
    muxer.answers.keyerResult = -2;
    int a, c;
    int32_t b;
    EXPECT_EQ(VideoOutGetDownstreamKeyerMode(instance(), &a, &b, &c), -2);
}

TEST_F(VideoOutTest, PlainAnswers) {
    ASSERT_EQ(Open(), noErr);
    // The output and the table start non-null, so their null answers show the calls wrote them.
    Component output = reinterpret_cast<Component>(1);
    ASSERT_EQ(Call(kQTVideoOutputGetIndSoundOutputSelect, int32_t{2}, &output), noErr);
    EXPECT_EQ(output, nullptr);

    Ptr base = nullptr;
    int32_t rowBytes = 0;
    CTabHandle table = reinterpret_cast<CTabHandle>(1);
    ASSERT_EQ(Call(kQTVideoOutputGetGWorldParametersSelect, &base, &rowBytes, &table), noErr);
    // The GWorld parameters point at the VideoOutput object itself, with 256 row bytes and no
    // colour table.
    EXPECT_EQ(base, reinterpret_cast<Ptr>(&object()));
    EXPECT_EQ(rowBytes, 256);
    EXPECT_EQ(table, nullptr);

    ComponentInstance clock = nullptr;
    ASSERT_EQ(Call(kQTVideoOutputGetClockSelect, &clock), noErr);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(CallComponent(clock, kComponentVersionSelect), 0x00010100);

    // SetTimeBase with null still succeeds and is passed on to the muxer once.
    EXPECT_EQ(object().SetTimeBase(nullptr), noErr);
    EXPECT_EQ(muxer.CallsOf("AttachTimeBase").size(), 1u);
    EXPECT_EQ(object().Muxer(), &muxer);

    // 'v210' and 'TarX' are known to QuickTime as 20 bits a pixel.
    ICMPixelFormatInfo info;
    info.size = sizeof info;
    ASSERT_EQ(ICMGetPixelFormatInfo('TarX', &info), noErr);
    EXPECT_EQ(info.bitsPerPixel[0], 20);
}

TEST_F(VideoOutTest, EchoPortIsDescribedAndPassedOn) {
    ASSERT_EQ(Open(), noErr);
    QYX::VO::EchoPortParams params{};
    ASSERT_EQ(VideoOutGetEchoPortParams(instance(), &params), noErr);
    EXPECT_EQ(params.port, nullptr);

    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 48, 64};
    ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds), noErr);
    // Setting a world as the echo port records its pixel format, base address and row bytes, and a
    // null port clears the base address.
    ASSERT_EQ(Call(kQTVideoOutputSetEchoPortSelect, world), noErr);
    ASSERT_EQ(VideoOutGetEchoPortParams(instance(), &params), noErr);
    EXPECT_EQ(params.port, world);
    EXPECT_EQ(params.pixelFormat, k32ARGBPixelFormat);
    EXPECT_EQ(params.baseAddress, (*GetPortPixMap(world))->baseAddr);
    EXPECT_EQ(object().GetEchoInfo()->rowBytes, QTGetPixMapPtrRowBytes(*GetPortPixMap(world)));
    ASSERT_EQ(Call(kQTVideoOutputSetEchoPortSelect, CGrafPtr{nullptr}), noErr);
    EXPECT_EQ(object().GetEchoInfo()->baseAddress, nullptr);
    DisposeGWorld(world);
}

}  // namespace
}  // namespace videoouttest
