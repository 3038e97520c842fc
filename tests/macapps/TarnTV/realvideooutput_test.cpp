// The client on the card's own video output, over a recording Muxer that
// takes every format and the DV family, with the playback codec installed
// for the types the modes list.
#include <gtest/gtest.h>

#include "clock/clockcomponent.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "playbackcodec/playbackcodec.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/time/timebase.h"
#include "videoout/videooutput.h"
#include "videooutclientfixture.h"

namespace tarntvtest {
namespace {

// Sets up the client on the card's own output and checks both how it picks modes and how it plays.
// SetUp registers the Muxer, the base video output, two clocks, the card's video output and the
// playback codec, and only then makes the client. TearDown drops the client before resetting the
// components, so the client goes first. ModeName turns the client's one-based mode number into
// that mode's name. One test checks the mode chosen for each format. The other starts output for a
// movie, checks its mode, timecode and clock, then stops it.
class RealVideoOutputTest : public testing::Test {
protected:
    void SetUp() override {
        EnterMovies();
        quicktime::SetProcessSignature('ZbTV');
        muxersim::RegisterMuxerComponent(&muxer);
        ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
        quicktime::RegisterMicrosecondClock();
        QYX::VO::Brisa::RegisterClock();
        videoOut = QYX::VO::Brisa::RegisterVideoOutput();
        ASSERT_GT(pbcodec::RegisterPlaybackCodec(), 0);
        client = std::make_unique<MyVideoOut>('vout', 'TarX', 'ZebV');
    }
    // The client is released first, while the components it opened are still registered.
    void TearDown() override {
        client.reset();
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }
    std::string ModeName(int mode) const {
        if (mode < 1 || mode > client->numDisplayModes()) return "<none>";
        return client->displayModes()[static_cast<size_t>(mode - 1)].name;
    }

    muxersim::RecordingMuxer muxer;
    Component videoOut = nullptr;
    std::unique_ptr<MyVideoOut> client;
};

TEST_F(RealVideoOutputTest, BestModesAmongTheCardsModes) {
    ASSERT_TRUE(client->enabled());
    EXPECT_EQ(client->numDisplayModes(), 59);
    appkit::Menu videoOut("VideoOut");
    client->menuNeedsUpdate(videoOut);
    ASSERT_EQ(videoOut.numberOfItems(), 2);
    EXPECT_EQ(videoOut.itemAtIndex(1)->title(), "ZEB Tarn");
    struct Case { const char* what; OSType codec; int32_t width, height; Fixed fps; const char* mode; };
    // Rates are 16.16 Fixed: 0x00190000 is 25, 0x003C0000 is 60, 0x00180000 is 24, and 0x001DF851
    // is 29 + 0xF851/65536, about 29.97. A rate of 0 is a still.
    const Case cases[] = {
        {"PAL DV: the second of two matches", 'dvcp', 720, 576, 0x00190000, "625i25-DV   8 Bit"},
        {"PAL uncompressed: the first", '2vuy', 720, 576, 0x00190000, "625i25   8 Bit"},
        {"NTSC DV plays on the 486-line raster", 'dvc ', 720, 480, 0x001DF851, "525i29.97   8 Bit"},
        {"720p at 25 plays at 59.94", '2vuy', 1280, 720, 0x00190000, "720p59.94   8 Bit"},
        {"720p at 60", '2vuy', 1280, 720, 0x003C0000, "720p60   8 Bit"},
        {"HDV-sized 1440x1080", '2vuy', 1440, 1080, 0x001DF851, "1080i29.97   8 Bit"},
        {"10-bit", 'v210', 1920, 1080, 0x00190000, "1080i25 10 Bit"},
        {"10-bit log RGB on 2K", 'R10g', 2048, 1080, 0x00180000, "1080x2Kpsf24 10 Bit"},
        // The 8-bit modes list 'raw ' past their first ten types.
        {"animation plays on RGBA", 'rle ', 720, 486, 0x001DF851, "525i29.97  RGBA"},
        {"a still takes the first mode of its size", '2vuy', 1920, 1080, 0, "1080i25   8 Bit"},
    };
    for (const Case& c : cases) {
        fnd::LogCapture log;
        EXPECT_EQ(ModeName(client->ChooseBestDisplayModeForFormat(c.codec, c.width, c.height, c.fps)), c.mode)
            << c.what;
    }
}

TEST_F(RealVideoOutputTest, StartAndStopOnTheCardsOutput) {
    // The refcon of the registered card output is its VideoOutput object, so the test can ask it
    // for its mode and timecode directly.
    auto& object = *reinterpret_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentRefcon(videoOut));
    movietest::ScopedMovie movie;
    ASSERT_EQ(movietest::OpenFromMemory(BuildClientMovie(WithSound({48000}, true)), movie.out()), noErr);
    GWorldPtr window = nullptr;
    // Rect is top, left, bottom, right: 720 wide and 486 high, the same raster as the client
    // movie's default video.
    const Rect bounds{0, 0, 486, 720};
    ASSERT_EQ(QTNewGWorld(&window, k32ARGBPixelFormat, &bounds), noErr);
    SetMovieGWorld(movie.get(), window, nullptr);

    // The movie's default video is 2vuy, 720x486 at 2997/100, which maps to the 525i29.97 8-bit
    // mode.
    ASSERT_EQ(client->StartVideoOutForMovie(movie.get(), nullptr, 0), noErr);
    EXPECT_TRUE(client->running());
    EXPECT_EQ(ModeName(client->displayMode()), "525i29.97   8 Bit");
    int32_t mode = 0;
    object.GetDisplayMode(&mode);
    EXPECT_EQ(mode, client->displayMode());
    TimeCodeDef definition;
    TimeCodeRecord record;
    ASSERT_TRUE(object.GetTimeCode(&definition, &record));
    // These come from the movie's timecode track: drop frame, starting at frame 107892, which is
    // 01:00:00;00.
    EXPECT_EQ(definition.flags & tcDropFrame, tcDropFrame);
    EXPECT_EQ(record.hours, 1);
    EXPECT_EQ(record.minutes, 0);
    // The output's clock drives the movie.
    EXPECT_NE(GetTimeBaseMasterClock(GetMovieTimeBase(movie.get())), nullptr);

    client->StopVideoOut();
    EXPECT_FALSE(client->running());
    // Once output has stopped, the card gives no timecode.
    EXPECT_FALSE(object.GetTimeCode(nullptr, nullptr));
    CGrafPtr drawn = nullptr;
    GetMovieGWorld(movie.get(), &drawn, nullptr);
    EXPECT_EQ(drawn, window);
    client.reset();
    DisposeGWorld(window);
}

}  // namespace
}  // namespace tarntvtest
