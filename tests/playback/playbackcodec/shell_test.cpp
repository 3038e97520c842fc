// The codec shell: dispatch, open and its gates, codec information,
// decompression set-up, gamma, the size property, latency and the memory
// pool.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "pbcodectest.h"
#include "quicktime/toolbox/gworld.h"

namespace pbcodectest {
namespace {

using muxersim::MuxerCall;
using testing::ElementsAre;

// The codec is asked, through kComponentCanDoSelect, whether it handles each selector in the
// table, and must answer 1 for each routed selector and 0 for each other one; selectors it does
// not route, called directly, come back with -32766.
TEST_F(PlaybackCodecTest, OnlyRoutedSelectorsAreAnswered) {
    OpenVideoOut();
    ComponentInstance ci = nullptr;
    // The video output is opened first because the codec's open fails without it, as the next test
    // shows.
    ASSERT_EQ(OpenCodec('2vuy', &ci), noErr);
    struct Case {
        int16_t selector;
        bool routed;
    };
    // Raw numbers (-14, 0x2A, 0x2C) sit beside named selectors, and all three are expected to be
    // unrouted.
    constexpr Case cases[] = {
        {kComponentOpenSelect, true},          {kComponentVersionSelect, true},
        {kComponentRegisterSelect, false},     {kQTSetComponentPropertySelect, true},
        {-14, false},                          {kImageCodecBandDecompressSelect, true},
        {kImageCodecNewMemorySelect, false},   {kImageCodecDisposeMemorySelect, false},
        {kImageCodecSourceChangedSelect, false}, {kImageCodecGetDecompressLatencySelect, true},
        {0x2A, false},                         {0x2C, false},
        {kImageCodecDrawBandSelect, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallComponent(ci, kComponentCanDoSelect, c.selector), c.routed ? 1 : 0) << c.selector;
    }
    // NewMemory is not routed through dispatch, although the test at the end reaches the pool by
    // calling myCodecNewMemory directly.
    EXPECT_EQ(CallComponent(ci, kImageCodecNewMemorySelect, static_cast<Ptr*>(nullptr), 4096, 0), -32766);
    EXPECT_EQ(CallComponent(ci, 0x2C), -32766);
    EXPECT_EQ(CallComponent(ci, kComponentVersionSelect), 0x00010100);
    EXPECT_EQ(pbcodec::GetCodecSelectorString(kImageCodecNewMemorySelect), "kImageCodecNewMemorySelect");
    EXPECT_EQ(pbcodec::GetCodecSelectorString(0x1ABC), "??? 0xabc ???");
}

// With no video output open the open returns noCodecErr and leaves the instance null, so OpenCodec
// records nothing for TearDown to close.
TEST_F(PlaybackCodecTest, WithoutTheVideoOutputNothingOpens) {
    ComponentInstance ci = nullptr;
    EXPECT_EQ(OpenCodec('2vuy', &ci), noCodecErr);
    EXPECT_EQ(ci, nullptr);
}

// While the muxer refuses codecs, 'dvc ' and 'jpeg' fail but 'v210' still opens, so only some
// subtypes consult the muxer's codecSupported answer.
TEST_F(PlaybackCodecTest, ForeignTypesOpenOnlyWhenTheMuxerTakesThem) {
    muxer.answers.codecSupported = false;
    OpenVideoOut();
    EXPECT_EQ(OpenCodec('dvc '), codecOpenErr);
    EXPECT_EQ(OpenCodec('jpeg'), codecOpenErr);
    EXPECT_EQ(OpenCodec('v210'), noErr);
    muxer.answers.codecSupported = true;
    ComponentInstance dv = nullptr;
    ASSERT_EQ(OpenCodec('dvc ', &dv), noErr);
    CodecInfo info{};
    ASSERT_EQ(ImageCodecGetCodecInfo(dv, &info), noErr);
    // typeName is a Pascal string, so its first byte is the length and the text starts one byte
    // later.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.typeName) + 1, info.typeName[0]), "Tarn DV NTSC");
    EXPECT_EQ(info.vendor, static_cast<int32_t>('ZebV'));
    EXPECT_EQ(ImageCodecGetCodecInfo(dv, nullptr), paramErr);
}

// RGB subtypes fail to open until a display mode whose pixel format is 'raw ' is selected; '2vuy'
// opens in the starting mode.
TEST_F(PlaybackCodecTest, RGBSourcesNeedAnRGBMode) {
    OpenVideoOut();
    for (OSType subtype : {'raw ', 'rle ', 'tga ', 'tiff'}) EXPECT_EQ(OpenCodec(subtype), codecOpenErr) << subtype;
    EXPECT_EQ(OpenCodec('2vuy'), noErr);
    SelectMode('raw ');
    for (OSType subtype : {'raw ', 'rle ', 'tga ', 'tiff'}) EXPECT_EQ(OpenCodec(subtype), noErr) << subtype;
}

TEST_F(PlaybackCodecTest, TheEchoPortGetsAReducedBuffer) {
    OpenVideoOut();
    std::vector<char> pixels(size_t{1920} * 1080 * 2);
    const Rect bounds{0, 0, 1080, 1920};
    CGrafPtr echo = nullptr;
    // The echo port is a 1920x1080 '2vuy' surface, and its 3840 row bytes are 1920 pixels times 2
    // bytes.
    ASSERT_EQ(quicktime::NewOnScreenPort(&echo, '2vuy', &bounds, pixels.data(), 3840), noErr);
    ASSERT_EQ(QTVideoOutputSetEchoPort(videoOut, echo), noErr);
    struct Case {
        OSType type;
        int16_t width, height;
        int16_t wantedWidth, wantedHeight;
        OSType echoType;
    };
    // Worked sizes: '2vuy' 1920x1080 asks for a 1920x270 buffer, a quarter of the height, and
    // 'Qrez' asks for 960x540, half of each side. A 720x486 source asks for 0x0, meaning no
    // reduced buffer, and 'R10k' wants pixel type 32 for the echo.
    constexpr Case cases[] = {
        {'2vuy', 1920, 1080, 1920, 270, '2vuy'}, {'dvh5', 1920, 1080, 1440, 270, '2vuy'},
        {'dvh6', 1920, 1080, 1280, 270, '2vuy'}, {'dvhp', 1280, 720, 960, 180, '2vuy'},
        {'Qrez', 1920, 1080, 960, 540, '2vuy'},  {'2vuy', 720, 486, 0, 0, '2vuy'},
        {'R10k', 1920, 1080, 0, 0, 32},
    };
    // Each case opens a fresh instance; every instance stays in codecs until TearDown closes it.
    for (const Case& c : cases) {
        ComponentInstance ci = nullptr;
        ASSERT_EQ(OpenCodec(c.type, &ci), noErr) << c.type;
        Description description(c.type, c.width, c.height);
        CodecCapabilities capabilities;
        CodecDecompressParams params;
        params.imageDescription = description.get();
        params.capabilities = &capabilities;
        params.port = params.finalDestinationPort = echo;
        params.dstPixMap = **GetPortPixMap(echo);
        ASSERT_EQ(ImageCodecPreDecompress(ci, &params), noErr) << c.type;
        EXPECT_EQ(params.requestedBufferWidth, c.wantedWidth) << c.type;
        EXPECT_EQ(params.requestedBufferHeight, c.wantedHeight) << c.type;
        // codecWantsSpecialScaling must be set exactly when a reduced width is requested.
        EXPECT_EQ((capabilities.flags & codecWantsSpecialScaling) != 0, c.wantedWidth != 0) << c.type;
        // bandMin equals the source height, so the whole frame is one band.
        EXPECT_EQ(capabilities.bandMin, c.height);
        // The wanted list is 'TarX' first, then the echo's type, then a terminating zero.
        const OSType* wanted = *params.wantedDestinationPixelTypes;
        EXPECT_EQ(wanted[0], static_cast<OSType>('TarX'));
        EXPECT_EQ(wanted[1], c.echoType) << c.type;
        EXPECT_EQ(wanted[2], 0u);
    }
    // The echo port is detached from the video output before its world is disposed.
    QTVideoOutputSetEchoPort(videoOut, nullptr);
    DisposeGWorld(echo);
}

TEST_F(PlaybackCodecTest, SetUpForTheCardOnlyWantsItsPixelType) {
    OpenVideoOut();
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenCodec('raw ', &ci), codecOpenErr);
    ASSERT_EQ(OpenCodec('2vuy', &ci), noErr);
    Description description('2vuy', 1440, 1080);
    CodecCapabilities capabilities;
    CodecDecompressParams params;
    params.imageDescription = description.get();
    params.capabilities = &capabilities;
    params.dstPixMap.pixelFormat = 'TarX';
    // With 'TarX' as the destination, the flags must match this exact set, and the wanted list
    // holds only one type.
    ASSERT_EQ(ImageCodecPreDecompress(ci, &params), noErr);
    EXPECT_EQ(capabilities.flags, codecCanAsync | codecCanAsyncWhen | codecCanShieldCursor | codecCanScale);
    EXPECT_EQ((*params.wantedDestinationPixelTypes)[1], 0u);
    Boolean same = false;
    EXPECT_EQ(CallComponent(ci, kImageCodecIsImageDescriptionEquivalentSelect, description.get(), &same), noErr);
    EXPECT_TRUE(same);
    Description other('2vuy', 1920, 1080);
    // A description differing only in width (1920 against 1440) is not equivalent.
    EXPECT_EQ(CallComponent(ci, kImageCodecIsImageDescriptionEquivalentSelect, other.get(), &same), noErr);
    EXPECT_FALSE(same);
    // A null description makes PreDecompress return paramErr.
    params.imageDescription = nullptr;
    EXPECT_EQ(ImageCodecPreDecompress(ci, &params), paramErr);
}

TEST_F(PlaybackCodecTest, AnRGBSourceOfTheWrongDepthIsRefused) {
    OpenVideoOut();
    SelectMode('raw ');
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenCodec('raw ', &ci), noErr);
    Description description('raw ', 720, 486, 24);
    CodecCapabilities capabilities;
    CodecDecompressParams params;
    params.imageDescription = description.get();
    params.capabilities = &capabilities;
    // A 24-bit 'raw ' source gives codecConditionErr. The description is then changed in place
    // through its handle, so the same params are resent at depth 32.
    EXPECT_EQ(ImageCodecPreDecompress(ci, &params), codecConditionErr);
    (*description).depth = 32;
    EXPECT_EQ(ImageCodecPreDecompress(ci, &params), noErr);
}

TEST_F(PlaybackCodecTest, GammaCanBeMatchedAcrossFamiliesAndFor10BitRGB) {
    OpenVideoOut();
    struct Case {
        OSType subtype;
        OSType destination;
        Fixed source, wanted;
        int32_t canMatch;
    };
    // In 16.16 Fixed, 0x23333 is about 2.2 and 0x1CCCC about 1.8. '2vuy' to '2vuy' can match only
    // equal gammas, while a '2vuy' or 'R10k' source drawn to 32 can match a different gamma.
    constexpr Case cases[] = {
        {'2vuy', '2vuy', 0x23333, 0x1CCCC, 0}, {'2vuy', '2vuy', 0x23333, 0x23333, 1},
        {'2vuy', 32, 0x23333, 0x1CCCC, 1},     {'R10k', 32, 0x23333, 0x1CCCC, 1},
        {'v210', 'v210', 0x23333, 0x1CCCC, 0},
    };
    for (const Case& c : cases) {
        ComponentInstance ci = nullptr;
        ASSERT_EQ(OpenCodec(c.subtype, &ci), noErr);
        // destinationFormat is written straight into the globals, so PreDecompress is not needed
        // to set it.
        Globals(ci)->destinationFormat = c.destination;
        // canMatch starts at -1 so a call that never writes it fails the check.
        int32_t canMatch = -1;
        EXPECT_EQ(CallComponent(ci, kImageCodecRequestGammaLevelSelect, c.source, c.wanted, &canMatch), noErr);
        EXPECT_EQ(canMatch, c.canMatch) << c.subtype << " to " << c.destination;
        // The wanted gamma is stored even when it cannot be matched.
        EXPECT_EQ(Globals(ci)->requestedGamma, c.wanted);
    }
}

TEST_F(PlaybackCodecTest, TheSizePropertyTakesADescriptionHandle) {
    OpenVideoOut();
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenCodec('2vuy', &ci), noErr);
    uint32_t size = 0;
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertyInfoSelect, 'KEYG', 'IMDH', static_cast<OSType*>(nullptr),
                            &size, static_cast<uint32_t*>(nullptr)),
              noErr);
    // Only property 'IMDH' of class 'KEYG' is known; its value is a Handle, and any other id
    // returns paramErr.
    EXPECT_EQ(size, sizeof(Handle));
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertyInfoSelect, 'KEYG', 'IMDX', static_cast<OSType*>(nullptr),
                            &size, static_cast<uint32_t*>(nullptr)),
              paramErr);

    auto set = [&](const void* value, uint32_t valueSize) {
        return CallComponent(ci, kQTSetComponentPropertySelect, 'KEYG', 'IMDH', valueSize, value);
    };
    Handle small = NewHandleClear(40);
    // A 40-byte cleared handle and a pointer to an int are both refused, and sizeOverride stays 0.
    EXPECT_EQ(set(small, sizeof(Handle)), paramErr);
    DisposeHandle(small);
    int notAHandle = 0;
    EXPECT_EQ(set(&notAHandle, sizeof(Handle)), paramErr);
    EXPECT_EQ(Globals(ci)->sizeOverride, 0);

    Description description('2vuy', 1280, 720);
    // The same valid handle given with size 4 is refused; with sizeof(Handle) it sets the override
    // from the description, 1280x720 with 2560 row bytes (1280 pixels times 2 bytes).
    EXPECT_EQ(set(description.get(), 4), paramErr);
    EXPECT_EQ(set(description.get(), sizeof(Handle)), noErr);
    EXPECT_EQ(Globals(ci)->sizeOverride, 1);
    EXPECT_EQ(Globals(ci)->overrideWidth, 1280);
    EXPECT_EQ(Globals(ci)->overrideHeight, 720);
    EXPECT_EQ(Globals(ci)->overrideRowBytes, 2560);
}

TEST_F(PlaybackCodecTest, LatencyIsNeverGivenAndAnIdleCodecPreparesTheCard) {
    OpenVideoOut();
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenCodec('2vuy', &ci), noErr);
    TimeRecord latency;
    // Calls made during open are cleared, so only what the latency request triggers is counted.
    muxer.ClearCalls();
    EXPECT_EQ(CallComponent(ci, kImageCodecGetDecompressLatencySelect, &latency), -32766);
    // While idle, a latency request makes the codec send one PrepareSession(1) to the muxer. Once
    // started is set, no further PrepareSession is sent.
    EXPECT_THAT(muxer.CallsOf("PrepareSession"), ElementsAre(MuxerCall{.name = "PrepareSession", .arguments = {1}}));
    Globals(ci)->started = 1;
    EXPECT_EQ(CallComponent(ci, kImageCodecGetDecompressLatencySelect, &latency), -32766);
    EXPECT_EQ(muxer.CallsOf("PrepareSession").size(), 1u);
}

TEST_F(PlaybackCodecTest, TheMemoryPoolLendsHalfItsBlocksWhileIdle) {
    OpenVideoOut();
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenCodec('2vuy', &ci), noErr);
    CodecGlobals* glob = Globals(ci);
    std::vector<Ptr> blocks;
    // While idle the pool lends 15 blocks; the 16th request fails and nulls the pointer, which
    // starts at 1 so the nulling is visible.
    for (int i = 0; i < 15; ++i) {
        Ptr p = nullptr;
        ASSERT_EQ(pbcodec::myCodecNewMemory(glob, &p, 5000), noErr);
        std::memset(p, 0xA5, 8192);  // rounded up to whole pages
        blocks.push_back(p);
    }
    Ptr none = reinterpret_cast<Ptr>(1);
    EXPECT_EQ(pbcodec::myCodecNewMemory(glob, &none, 100), codecNoMemoryPleaseWaitErr);
    EXPECT_EQ(none, nullptr);
    glob->started = 1;
    // After started is set, 15 more blocks are lent, 30 in all, before requests fail again.
    for (int i = 15; i < 30; ++i) {
        Ptr p = nullptr;
        ASSERT_EQ(pbcodec::myCodecNewMemory(glob, &p, 100), noErr);
        blocks.push_back(p);
    }
    EXPECT_EQ(pbcodec::myCodecNewMemory(glob, &none, 100), codecNoMemoryPleaseWaitErr);
    // Kept while playing: the same block comes back for the next request.
    EXPECT_EQ(pbcodec::myCodecDisposeMemory(glob, blocks[3]), noErr);
    // A block returned while playing is not freed: it counts as in use and comes back for the next
    // request, even one of 4096 bytes.
    EXPECT_EQ(glob->memoryPool.InUseCount(), 29);
    Ptr again = nullptr;
    ASSERT_EQ(pbcodec::myCodecNewMemory(glob, &again, 4096), noErr);
    EXPECT_EQ(again, blocks[3]);
    EXPECT_EQ(pbcodec::myCodecSourceChanged(glob), noErr);
    // SourceChanged succeeds on real globals and gives paramErr on null.
    EXPECT_EQ(pbcodec::myCodecSourceChanged(nullptr), paramErr);
}

}  // namespace
}  // namespace pbcodectest
