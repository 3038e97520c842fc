/*
 * Drives MyVideoOut, a client of a QuickTime video output component, against a recording output:
 * reading the display mode list, choosing a mode for a codec, size and rate, starting and stopping
 * output for a movie or a still frame, and filling the Display and VideoOut menus as their
 * delegate. Most tests call Open with ModeSpec values, then check what the client returns, what it
 * logs and which output selectors were called, in order. Mode numbers are one-based in the order
 * the specs were given. A start with mode 0 leaves the choice to the client.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "quicktime/time/timebase.h"
#include "support/recordingdecompressor.h"
#include "quicktime/movies/timecodemedia.h"
#include "videooutclientfixture.h"

namespace tarntvtest {
namespace {

using testing::ElementsAre;

// One 720x486 mode at 29.97 frames per second: 0x001DF851 is 16.16 fixed point, 29 plus
// 0xF851/65536. The fields are width, height, rate, menu name and the decompressor types the mode
// lists.
const ModeSpec kNtsc8{720, 486, 0x001DF851, "525i29.97   8 Bit", {'2vuy', '2Vuy', 'R10k', 'R10g', 'raw '}};
// Same size and rate as kNtsc8, but only 'v210' and the two RGB codecs are listed, so a codec
// search can tell the two modes apart.
const ModeSpec kNtsc10{720, 486, 0x001DF851, "525i29.97 10 Bit", {'v210', 'R10k', 'R10g'}};

// --- Opening and the mode list -------------------------------------------

TEST_F(VideoOutClientTest, OpeningFailuresLeaveOutputUnavailable) {
    // A component that refuses every open.
    ComponentDescription refusing;
    // Type, subtype and maker are the three keys the client looks up. Case "refused" names this
    // subtype so the lookup succeeds and the open fails.
    refusing.componentType = QTVideoOutputComponentType;
    refusing.componentSubType = 'rfse';
    refusing.componentManufacturer = 'test';
    // The handler answers memFullErr to every selector, open included, so no instance of this
    // component can ever be opened.
    RegisterComponent(refusing, [](ComponentParameters*, void*) -> ComponentResult { return memFullErr; }, "No");
    // A list with atoms, none of them a mode.
    QTAtomContainer noModes = nullptr;
    QTNewAtomContainer(&noModes);
    QTInsertChild(noModes, kParentAtomIsContainer, 'xtra', 1, 0, 0, nullptr, nullptr);

    // Each case fails at a different step of construction. The first two leave no open instance,
    // and a start then answers -3000. The last two have an instance but no usable mode, so a start
    // answers noErr and still does not run.
    struct Case {
        const char* what;
        OSType subType;
        QTAtomContainer list;
        const char* message;
        OSErr start;  // what a start for a movie answers
    };
    const Case cases[] = {
        {"not found", 'none', nullptr, "Error: could not find QuickTime VideoOut component vout/none/test", -3000},
        {"refused", 'rfse', nullptr, "Error: could not open instance of VideoOut component vout/rfse/test", -3000},
        {"no list", kTestOutputSubType, nullptr,
         "Error: could not get Display Mode List from VideoOut component vout/rvo /test", noErr},
        {"no modes", kTestOutputSubType, noModes, "Error: VideoOut component vout/rvo /test has only 0 modes", noErr},
    };
    const Movie movie = NewMovie({});
    for (const Case& c : cases) {
        // Must come before the client is built, because the constructor reads the list. A null
        // list makes the get-display-mode-list call fail.
        output->SetDisplayModeList(c.list);
        // Declared before the client so that messages logged by the constructor are captured.
        fnd::LogCapture log;
        MyVideoOut videoOut(QTVideoOutputComponentType, c.subType, kTestOutputMaker);
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        EXPECT_FALSE(videoOut.enabled()) << c.what;
        EXPECT_EQ(videoOut.numDisplayModes(), 0) << c.what;
        // Passes no controller and mode 0. In every case the output must stay idle whatever the
        // start answers.
        EXPECT_EQ(videoOut.StartVideoOutForMovie(movie, nullptr, 0), c.start) << c.what;
        EXPECT_FALSE(videoOut.running()) << c.what;
        // With no usable mode the menu collapses to one disabled, checked "Off" item.
        appkit::Menu menu("VideoOut");
        videoOut.menuNeedsUpdate(menu);
        ASSERT_EQ(menu.numberOfItems(), 1) << c.what;
        EXPECT_EQ(menu.itemAtIndex(0)->title(), "Off");
        EXPECT_FALSE(menu.itemAtIndex(0)->isEnabled()) << c.what;
        EXPECT_EQ(menu.itemAtIndex(0)->state(), appkit::OnState) << c.what;
    }
    // No case may reach the begin selector: each failure must stop before output starts.
    EXPECT_THAT(output->Calls(), testing::Not(testing::Contains("begin")));
}

TEST_F(VideoOutClientTest, ModesAreReadFieldByField) {
    // kNtsc10 becomes mode 1.
    QTAtomContainer list = BuildModeList({kNtsc10});
    // Other atoms between modes are passed over.
    QTInsertChild(list, kParentAtomIsContainer, 'xtra', 1, 0, 0, nullptr, nullptr);
    // A 60-character name and twelve decompressors, which are more than the mode record can hold,
    // to show where each is cut.
    AddMode(list, 2, {1920, 1080, 0x00190000, std::string(60, 'N'),
                      {'2vuy', '2Vuy', 'R10k', 'R10g', 'dvc ', 'dvcp', 'dvpp', 'dv5n', 'dv5p', 'jpeg', 'dvh6', 'raw '}});
    // A mode whose rate is missing and whose size holds one word only.
    QTAtom odd = 0;
    // A mode built by hand with id 3, to test how the reader handles incomplete atoms.
    QTInsertChild(list, kParentAtomIsContainer, 'qdmi', 3, 0, 0, nullptr, &odd);
    // 'dimn' normally holds width then height. With a single word, both come back as 0, as checked
    // below.
    InsertWords(list, odd, 'dimn', {1280});
    QTInsertChild(list, odd, 'name', 1, 0, 3, "odd", nullptr);
    output->SetDisplayModeList(list);
    // Built after SetDisplayModeList so that the constructor reads this list.
    client = std::make_unique<MyVideoOut>(QTVideoOutputComponentType, kTestOutputSubType, kTestOutputMaker);

    ASSERT_EQ(client->numDisplayModes(), 3);
    const auto& modes = client->displayModes();
    EXPECT_EQ(modes[0].width, 720);
    EXPECT_EQ(modes[0].height, 486);
    // 0x00480000 is 72.0 in 16.16 fixed point. It is expected for both resolutions, though
    // ModeSpec gives none.
    EXPECT_EQ(modes[0].horizontalResolution, 0x00480000);
    EXPECT_EQ(modes[0].verticalResolution, 0x00480000);
    EXPECT_EQ(modes[0].refreshRate, 0x001DF851);
    EXPECT_EQ(modes[0].pixelType, OSType('TarX'));
    EXPECT_STREQ(modes[0].name, "525i29.97 10 Bit");
    // The record has ten decompressor slots, and the ones not filled stay zero.
    EXPECT_THAT(modes[0].decompressorTypes,
                ElementsAre('v210', 'R10k', 'R10g', 0, 0, 0, 0, 0, 0, 0));
    // A 60-character name shows its first 49; only the first 10 decompressors count.
    EXPECT_EQ(std::string(modes[1].name), std::string(49, 'N'));
    EXPECT_THAT(modes[1].decompressorTypes,
                ElementsAre('2vuy', '2Vuy', 'R10k', 'R10g', 'dvc ', 'dvcp', 'dvpp', 'dv5n', 'dv5p', 'jpeg'));
    // With no rate atom and a one-word size, all three numbers are 0. The name is still read.
    EXPECT_EQ(modes[2].width, 0);
    EXPECT_EQ(modes[2].height, 0);
    EXPECT_EQ(modes[2].refreshRate, 0);
    EXPECT_STREQ(modes[2].name, "odd");

    appkit::Menu display("Display");
    client->menuNeedsUpdate(display);
    // The menu has an item for each mode read, the incomplete one too, and shows the cut
    // 49-character title.
    ASSERT_EQ(display.numberOfItems(), 3);
    EXPECT_EQ(display.itemAtIndex(1)->title(), std::string(49, 'N'));
}

TEST_F(VideoOutClientTest, SizeAndRateOfTheCurrentMode) {
    // The second spec lists no decompressors. Only size and rate matter here.
    Open({kNtsc8, {1920, 1080, 0x00190000, "1080i25   8 Bit"}});
    const Movie movie = NewMovie({});
    struct Case { int mode; appkit::Size size; Fixed rate; };
    // Modes 1 and 2 return their own size and rate. 3 is past the two modes and -1 is below them:
    // the start still succeeds and echoes the number, but size and rate read as zero.
    const Case cases[] = {
        {1, {720, 486}, 0x001DF851}, {2, {1920, 1080}, 0x00190000}, {3, {0, 0}, 0}, {-1, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(client->StartVideoOutForMovie(movie, nullptr, c.mode), noErr);
        EXPECT_EQ(client->displayMode(), c.mode);
        EXPECT_EQ(client->displaySize(), c.size) << c.mode;
        EXPECT_EQ(client->frameRate(), c.rate) << c.mode;
        // Stopped before each new case, so every case starts from an idle output.
        client->StopVideoOut();
    }
}

// The list reader stops at 255 modes. A list of exactly 256 is cut the same as one of 300.
TEST_F(VideoOutClientTest, LongListsAreCutAtTheReadersLimit) {
    for (const int count : {256, 300}) {
        // count copies of kNtsc8, so every mode that is read is identical.
        std::vector<ModeSpec> modes(static_cast<size_t>(count), kNtsc8);
        // Only the last mode has this size: it lies past what is read.
        modes.back() = {2048, 1556, 0x00180000, "last", {'R10k'}};
        Open(modes);
        EXPECT_TRUE(client->enabled()) << count;
        ASSERT_EQ(client->numDisplayModes(), 255) << count;
        EXPECT_EQ(client->displayModes().size(), 255u) << count;
        appkit::Menu display("Display");
        client->menuNeedsUpdate(display);
        EXPECT_EQ(display.numberOfItems(), 255) << count;
        // With the 2K mode unread, a 2K 'R10k' search can only settle on an NTSC mode. All the
        // modes read are equal, so mode 1 is chosen, the same as for the exact NTSC match.
        EXPECT_EQ(client->ChooseBestDisplayModeForFormat('R10k', 2048, 1556, 0x00180000), 1) << count;
        EXPECT_EQ(client->ChooseBestDisplayModeForFormat('2vuy', 720, 486, 0x001DF851), 1) << count;
        // count is beyond the 255 modes read, so the start runs with zero size and rate.
        ASSERT_EQ(client->StartVideoOutForMovie(NewMovie({}), nullptr, count), noErr);
        EXPECT_EQ(client->displaySize(), (appkit::Size{0, 0})) << count;
        EXPECT_EQ(client->frameRate(), 0) << count;
        // Destroys the client before the next Open builds a new one.
        client.reset();
    }
}

// --- The best mode --------------------------------------------------------

// The description of one frame of that codec and size.
std::unique_ptr<movietest::ScopedHandle> StillDescription(OSType codec, int16_t width, int16_t height,
                                                         int32_t dataSize) {
    auto description = std::make_unique<movietest::ScopedHandle>(sizeof(ImageDescription));
    // as<ImageDescription>() gives the handle. One dereference reaches the header stored in it,
    // which is then reset to zero before the fields are set.
    auto* image = *description->as<ImageDescription>();
    *image = ImageDescription{};
    // idSize equal to the struct size marks the header as complete.
    image->idSize = sizeof(ImageDescription);
    image->cType = codec;
    image->width = width;
    image->height = height;
    // Bytes of compressed data for one frame. The still-frame tests pass buffers of this length.
    image->dataSize = dataSize;
    return description;
}

// The sizes and rates the card plays, each mode listing what the video
// output lists for its pixel format.
std::vector<ModeSpec> CardModes() {
    // The 8-bit list also names the RGB codecs 'R10k' and 'R10g'. Only the RGB list names 'rle '.
    const std::vector<OSType> ycbcr8 = {'2vuy', '2Vuy', 'R10k', 'R10g', 'dvc ', 'dvcp', 'jpeg', 'raw '};
    const std::vector<OSType> ycbcr10 = {'v210', 'R10k', 'R10g'};
    const std::vector<OSType> rgb = {'raw ', 'rle '};
    // The trailing numbers are the one-based mode numbers that the expectations use.
    return {
        {720, 486, 0x001DF851, "525 10", ycbcr10},      // 1
        {720, 486, 0x001DF851, "525 8", ycbcr8},        // 2
        {720, 486, 0x001DF851, "525 RGBA", rgb},        // 3
        {720, 576, 0x00190000, "625 8", ycbcr8},        // 4
        {720, 576, 0x00190000, "625-DV 8", ycbcr8},     // 5
        {1280, 720, 0x00320000, "720p50 8", ycbcr8},    // 6
        {1280, 720, 0x003BF0A3, "720p59.94 8", ycbcr8}, // 7
        {1280, 720, 0x003C0000, "720p60 8", ycbcr8},    // 8
        {1920, 1080, 0x001DF851, "1080i29.97 10", ycbcr10},  // 9
        {1920, 1080, 0x001DF851, "1080i29.97 8", ycbcr8},    // 10
        {1920, 1080, 0x00190000, "1080i25 8", ycbcr8},       // 11
        {2048, 1080, 0x00180000, "2K RGB", {'R10k', 'R10g'}},  // 12
    };
}

// Every case traces the same priorities. The first mode at the movie's rate whose size fits and
// which lists the codec looked for wins. A codec may be looked for as another: 'rle ' as 'raw ',
// 'jpeg' as '2vuy', 'R10g' as 'R10k'. A size may be played as the next mode up.
TEST_F(VideoOutClientTest, BestModeBySizeRateAndCodec) {
    Open(CardModes());
    struct Case { const char* what; OSType codec; int32_t width, height; Fixed fps; int mode; };
    // For example, 720p at 25 and at 50 both give mode 7 at 59.94 rather than mode 6 at 50.
    // 1000x1000 at 29.97 has no size match and takes mode 10, the first 1920x1080 29.97 mode
    // listing '2vuy'. 1920x1080 at 50 takes mode 6, which is at that rate but a smaller size.
    const Case cases[] = {
        {"NTSC 8-bit", '2vuy', 720, 486, 0x001DF851, 2},
        {"320x240 plays as 720x486", '2vuy', 320, 240, 0x001DF851, 2},
        {"640x480 plays as 720x486", '2vuy', 640, 480, 0x001DF851, 2},
        {"720x480 plays as 720x486", 'dvc ', 720, 480, 0x001DF851, 2},
        {"960x720 plays as 1280x720", '2vuy', 960, 720, 0x003C0000, 8},
        {"1280x1080 plays as 1920x1080", '2vuy', 1280, 1080, 0x001DF851, 10},
        {"1440x1080 plays as 1920x1080", '2vuy', 1440, 1080, 0x00190000, 11},
        {"720p at 25 looks for 59.94", '2vuy', 1280, 720, 0x00190000, 7},
        {"720p at 50 looks for 59.94", '2vuy', 1280, 720, 0x00320000, 7},
        {"720p at 60 keeps 60", '2vuy', 1280, 720, 0x003C0000, 8},
        {"960x720 at 25 looks for 59.94", '2vuy', 960, 720, 0x00190000, 7},
        {"a still (rate 0) takes any rate", '2vuy', 1280, 720, 0, 6},
        {"'v210' wants 'v210'", 'v210', 1920, 1080, 0x001DF851, 9},
        {"'R10g' wants 'R10k'", 'R10g', 720, 486, 0x001DF851, 1},
        {"'R10k' on 2K", 'R10k', 2048, 1080, 0x00180000, 12},
        {"'rle ' wants 'raw '", 'rle ', 720, 486, 0x001DF851, 2},
        {"'raw ' wants 'raw '", 'raw ', 720, 486, 0x001DF851, 2},
        {"'jpeg' wants '2vuy'", 'jpeg', 1920, 1080, 0x001DF851, 10},
        {"'v210' on 2K, which lists only RGB", 'v210', 2048, 1080, 0x00180000, 12},
        {"'jpeg' on 2K, which lists only RGB", 'jpeg', 2048, 1080, 0x00180000, 12},
        {"no size fits: the nearest at its rate", '2vuy', 1000, 1000, 0x001DF851, 10},
        {"no rate fits: the mode at its rate first", '2vuy', 1920, 1080, 0x00320000, 6},
    };
    for (const Case& c : cases) {
        fnd::LogCapture log;
        // Each case logs into its own capture, so nothing carries over between cases.
        EXPECT_EQ(client->ChooseBestDisplayModeForFormat(c.codec, c.width, c.height, c.fps), c.mode) << c.what;
    }
}

// A picture no mode shows at its size and rate goes to the mode nearest in
// rate, then in size and shape, on a card without 2K modes.
TEST_F(VideoOutClientTest, NoModeOfItsSizeAndRateTakesTheNearest) {
    // No mode here lists 'dvc ' or 'rle '. Both 1080 psf modes are 8-bit.
    const std::vector<OSType> ycbcr8 = {'2vuy', '2Vuy', 'R10k', 'R10g', 'jpeg', 'raw '};
    const std::vector<OSType> ycbcr10 = {'v210', 'R10k', 'R10g'};
    Open({
        {720, 486, 0x001DF851, "525i29.97 8", ycbcr8},        // 1
        {720, 576, 0x00190000, "625i25 8", ycbcr8},           // 2
        {1280, 720, 0x003BF0A3, "720p59.94 8", ycbcr8},       // 3
        {1920, 1080, 0x001DF851, "1080i29.97 10", ycbcr10},   // 4
        {1920, 1080, 0x001DF851, "1080i29.97 8", ycbcr8},     // 5
        {1920, 1080, 0x0017F9DB, "1080psf23.98 8", ycbcr8},   // 6
        {1920, 1080, 0x00180000, "1080psf24 8", ycbcr8},      // 7
    });
    struct Case { const char* what; OSType codec; int32_t width, height; Fixed fps; int mode; };
    // 2K frames at 24 go to mode 7 whatever their height. 'v210' at 23.98 takes mode 6 although
    // mode 6 does not list it. SD at 23.98 also takes mode 6, because the rate counts before the
    // size. 1000x562 at 29.97 differs by 280 and 76 from 720x486 but by 920 and 518 from
    // 1920x1080, so it takes mode 1.
    const Case cases[] = {
        {"2K 1080 at 24", '2vuy', 2048, 1080, 0x00180000, 7},
        {"2K 1556 at 24", 'jpeg', 2048, 1556, 0x00180000, 7},
        {"2K 1556 'v210' at 23.98", 'v210', 2048, 1556, 0x0017F9DB, 6},
        {"1918x1080", 'v210', 1918, 1080, 0x001DF851, 4},
        {"1922x1078", '2vuy', 1922, 1078, 0x001DF851, 5},
        {"SD at 23.98: the rate first", '2vuy', 720, 486, 0x0017F9DB, 6},
        {"1000x562: nearer the SD frame", '2vuy', 1000, 562, 0x001DF851, 1},
        {"a still of no mode's size", '2vuy', 1280, 700, 0, 3},
    };
    for (const Case& c : cases) {
        fnd::LogCapture log;
        EXPECT_EQ(client->ChooseBestDisplayModeForFormat(c.codec, c.width, c.height, c.fps), c.mode) << c.what;
    }
    fnd::LogCapture log;
    // Repeats the first case so that its log lines can be checked on their own.
    client->ChooseBestDisplayModeForFormat('2vuy', 2048, 1080, 0x00180000);
    // The rates are printed with two decimals: 0x00180000 is 24.00.
    EXPECT_TRUE(log.contains("No mode is 2048x1080 at 24.00; mode 7, 1920x1080 at 24.00, is the nearest in rate, "
                             "then in size and shape\n"))
        << testing::PrintToString(log.messages());
    EXPECT_TRUE(log.contains("Couldn't find an appropriate mode - settling for mode #7\n"));
}

// Where a size or rate is played as another, the log gives the movie's own
// before the one looked for.
TEST_F(VideoOutClientTest, TheLogGivesTheMoviesOwnSizeAndRate) {
    Open(CardModes());
    // firstLines is only a prefix of the log. The later lines depend on which modes match and are
    // not checked here.
    struct Case { int32_t width, height; Fixed fps; std::vector<std::string> firstLines; };
    // When the picked mode differs in size or rate, a "The movie is" line comes first with the
    // movie's own values. The "ChooseBestDisplayMode" line then gives the values looked for. The
    // third case is an exact match, so it has no such line.
    const Case cases[] = {
        {640, 480, 0x001DF851,
         {"The movie is 640x480 at 29.97; it plays in a display mode of 720x486 at 29.97\n",
          "ChooseBestDisplayMode for Movie: 720x486, 29.97, 2vuy  (2vuy)\n"}},
        {1280, 720, 0x00190000,
         {"The movie is 1280x720 at 25.00; it plays in a display mode of 1280x720 at 59.94\n",
          "ChooseBestDisplayMode for Movie: 1280x720, 59.94, 2vuy  (2vuy)\n"}},
        {720, 486, 0x001DF851, {"ChooseBestDisplayMode for Movie: 720x486, 29.97, 2vuy  (2vuy)\n",
                                "Mode 1 is a match for frame size 720x486, rate 29.97\n"}},
    };
    for (const Case& c : cases) {
        fnd::LogCapture log;
        client->ChooseBestDisplayModeForFormat('2vuy', c.width, c.height, c.fps);
        const std::vector<std::string> lines = log.messages();
        ASSERT_GE(lines.size(), c.firstLines.size()) << c.width;
        // The cast to long makes the size usable as an iterator offset.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(c.firstLines.size())), c.firstLines)
            << c.width;
    }
}

// pal8 and palDV list the same codecs, so only their order in the list separates them. pal10 has
// the right size and rate but lists only 'v210'.
TEST_F(VideoOutClientTest, PalDVTakesTheSecondOfTwoMatches) {
    const ModeSpec pal8{720, 576, 0x00190000, "625i25   8 Bit", {'2vuy', 'dvcp'}};
    const ModeSpec palDV{720, 576, 0x00190000, "625i25-DV   8 Bit", {'2vuy', 'dvcp'}};
    const ModeSpec pal10{720, 576, 0x00190000, "625i25 10 Bit", {'v210'}};
    struct Case { const char* what; std::vector<ModeSpec> modes; int mode; std::vector<std::string> lines; };
    // The text in parentheses is the codec looked for, '2vuy' for a 'dvcp' movie. Two full matches
    // give the later one, mode 4. A single match logs the "settling" line. A size match without
    // the codec is played converted. With no size match, the nearest mode is logged.
    const Case cases[] = {
        {"two matches", {kNtsc8, pal10, pal8, palDV},
         4,
         {"ChooseBestDisplayMode for Movie: 720x576, 25.00, dvcp  (2vuy)\n",
          "Mode 2 is a match for frame size 720x576, rate 25.00\n",
          "Mode 3 is a match for frame size 720x576, rate 25.00\n", "Mode 3 is also a match for codec 2vuy\n",
          "Mode 4 is a match for frame size 720x576, rate 25.00\n", "Mode 4 is also a match for codec 2vuy\n"}},
        {"one match", {kNtsc8, pal8},
         2,
         {"ChooseBestDisplayMode for Movie: 720x576, 25.00, dvcp  (2vuy)\n",
          "Mode 2 is a match for frame size 720x576, rate 25.00\n", "Mode 2 is also a match for codec 2vuy\n",
          "Couldn't find an appropriate mode - settling for mode #2\n"}},
        {"no codec match", {kNtsc8, pal10},
         2,
         {"ChooseBestDisplayMode for Movie: 720x576, 25.00, dvcp  (2vuy)\n",
          "Mode 2 is a match for frame size 720x576, rate 25.00\n",
          "No mode of that size and rate lists codec 2vuy; mode 2 plays its pictures converted\n"}},
        {"no size match", {kNtsc8},
         1,
         {"ChooseBestDisplayMode for Movie: 720x576, 25.00, dvcp  (2vuy)\n",
          "No mode is 720x576 at 25.00; mode 1, 720x486 at 29.97, is the nearest in rate, then in size and shape\n",
          "Couldn't find an appropriate mode - settling for mode #1\n"}},
    };
    for (const Case& c : cases) {
        // Each case opens a new client on its own list, and the client is reset at the end of the
        // case.
        Open(c.modes);
        fnd::LogCapture log;
        EXPECT_EQ(client->ChooseBestDisplayModeForFormat('dvcp', 720, 576, 0x00190000), c.mode) << c.what;
        // Compares the whole log, so every line, its order and the trailing newline all count.
        EXPECT_EQ(log.messages(), c.lines) << c.what;
        client.reset();
    }
}

TEST_F(VideoOutClientTest, BestModeForAMovieAndAnImageDescription) {
    // The Picture rate argument is in hundredths of a frame per second, as 2500 for 25 shows.
    Open(CardModes());
    // 720x480 DV at 29.97 snaps into the 720x486 8-bit mode; 1440x1080 at 25 into 1080i25.
    EXPECT_EQ(client->ChooseBestDisplayModeForMovie(NewMovie(Picture('dvc ', 720, 480))), 2);
    EXPECT_EQ(client->ChooseBestDisplayModeForMovie(NewMovie(Picture('2vuy', 1440, 1080, 2500))), 11);
    // A rate of 21 fps is the output's 23.976, which no 720x486 mode has:
    // the 2K mode at 24 is the nearest in rate.
    EXPECT_EQ(client->ChooseBestDisplayModeForMovie(NewMovie(Picture('2vuy', 720, 486, 2100))), 12);

    const auto description = StillDescription('v210', 1920, 1080, 0);
    // Codec 0 uses the description's own 'v210' and gives the 10-bit mode 9. Asking for '2vuy'
    // overrides it and gives mode 10.
    EXPECT_EQ(client->ChooseBestDisplayModeForImageDescription(description->as<ImageDescription>(), 0, 0), 9);
    EXPECT_EQ(client->ChooseBestDisplayModeForImageDescription(description->as<ImageDescription>(), '2vuy', 0), 10);
    // A description shorter than its header gives no size.
    movietest::ScopedHandle shortDescription(sizeof(ImageDescription) - 1);
    // A handle one byte short of the header is treated like a null handle: both give mode 1.
    EXPECT_EQ(client->ChooseBestDisplayModeForImageDescription(shortDescription.as<ImageDescription>(), 'v210', 0), 1);
    EXPECT_EQ(client->ChooseBestDisplayModeForImageDescription(nullptr, 'v210', 0), 1);
}

TEST_F(VideoOutClientTest, MovieWithoutVideoGetsModeOne) {
    Open(CardModes());
    // A movie holding only a sound track.
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {movietest::SmallSound(100, 1)};
    movietest::ScopedMovie movie;
    ASSERT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, movie.out()), noErr);
    fnd::LogCapture log;
    EXPECT_EQ(client->ChooseBestDisplayModeForMovie(movie.get()), 1);
    // With no video track, the lookup fails with -1 and the client falls back to mode 1.
    EXPECT_THAT(log.messages(), ElementsAre("No video track found!\n", "Error -1 getting Movie specs...?\n"));
}

// --- Starting and stopping ------------------------------------------------

TEST_F(VideoOutClientTest, StartHandsTheMovieToTheOutput) {
    Open(CardModes());
    // The sound output offers 44.1 and 48 kHz, in 16.16 unsigned fixed point.
    const Component sound = AddSoundOutput({44100u << 16, 48000u << 16});
    testsupport::SettableClock clock;
    // The output hands back this clock, so the test can check that the movie's time base is slaved
    // to it.
    output->clock = clock.instance();
    const Movie movie = NewMovie(WithSound({44100, 48000}, true));
    // The movie is moved to time 150 before the start, to check that starting and stopping keep
    // its place.
    SetMovieTimeValue(movie, 150);

    fnd::LogCapture log;
    ASSERT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), noErr);
    EXPECT_TRUE(client->running());
    // The exact order matters: the mode list and client name are handled when the client is built,
    // the display mode is set before begin, and sound, clock, graphics world, echo port and
    // timecode come after it.
    EXPECT_THAT(output->Calls(), ElementsAre("get-display-mode-list", "set-client-name", "set-display-mode", "begin",
                                             "get-ind-sound-output",
                                             "get-clock", "get-gworld", "get-gworld", "set-echo-port",
                                             "set-time-code"));
    EXPECT_EQ(output->ClientName(), "TarnTV");
    EXPECT_EQ(output->DisplayMode(), 2);
    EXPECT_EQ(client->displayMode(), 2);
    // The larger track rate, which the output offers.
    EXPECT_EQ(RateSet(sound), 48000u << 16);
    for (int32_t i = 1; i <= 2; ++i) {
        Component routed = nullptr;
        MediaGetSoundOutputComponent(GetMediaHandler(movietest::MediaOfType(movie, SoundMediaType, i)), &routed);
        EXPECT_EQ(routed, sound) << "sound track " << i;
    }
    // The output's clock drives the movie, which kept its place.
    EXPECT_EQ(GetTimeBaseMasterClock(GetMovieTimeBase(movie)), clock.instance());
    EXPECT_EQ(GetMovieTime(movie, nullptr), 150);
    // The window is the echo port.
    EXPECT_THAT(output->EchoPorts(), ElementsAre(window));
    CGrafPtr drawn = nullptr;
    GetMovieGWorld(movie, &drawn, nullptr);
    EXPECT_EQ(drawn, window);
    // The start timecode, 01:00:00;00 drop frame.
    const auto timeCodes = output->TimeCodes();
    ASSERT_EQ(timeCodes.size(), 1u);
    ASSERT_TRUE(timeCodes[0]);
    EXPECT_EQ(timeCodes[0]->first.flags & tcDropFrame, tcDropFrame);
    EXPECT_EQ(timeCodes[0]->first.fTimeScale, 2997);
    EXPECT_EQ(timeCodes[0]->first.frameDuration, 100);
    EXPECT_EQ(timeCodes[0]->first.numFrames, 30);
    EXPECT_EQ(timeCodes[0]->second.hours, 1);
    EXPECT_EQ(timeCodes[0]->second.minutes, 0);
    EXPECT_EQ(timeCodes[0]->second.seconds, 0);
    EXPECT_EQ(timeCodes[0]->second.frames, 0);

    client->StopVideoOut();
    EXPECT_FALSE(client->running());
    const auto calls = output->Calls();
    // Start recorded ten calls. Stop then clears the timecode and the echo port before end.
    EXPECT_THAT(std::vector<std::string>(calls.begin() + 10, calls.end()),
                ElementsAre("set-time-code", "set-echo-port", "end"));
    // The timecode set at stop is null.
    EXPECT_FALSE(output->TimeCodes().back());
    EXPECT_THAT(output->EchoPorts(), ElementsAre(window, nullptr));
    // Each sound track is routed back off the output's sound component. routed starts as the sound
    // component so that a cleared value is seen.
    for (int32_t i = 1; i <= 2; ++i) {
        Component routed = sound;
        MediaGetSoundOutputComponent(GetMediaHandler(movietest::MediaOfType(movie, SoundMediaType, i)), &routed);
        EXPECT_EQ(routed, nullptr) << "sound track " << i;
    }
    // The master clock is no longer the output's, while the graphics world and the movie time are
    // kept.
    EXPECT_NE(GetTimeBaseMasterClock(GetMovieTimeBase(movie)), clock.instance());
    GetMovieGWorld(movie, &drawn, nullptr);
    EXPECT_EQ(drawn, window);
    EXPECT_EQ(GetMovieTime(movie, nullptr), 150);
}

TEST_F(VideoOutClientTest, SoundRateFromTheTracksAndTheOutputsList) {
    struct Case {
        // In every case the asked rate is 48 kHz only when a counted track runs at 48 kHz and the
        // output offers it. Otherwise it is the last rate offered. With no rates offered, nothing
        // is set. Only the first eight sound tracks are routed and counted.
        const char* what;
        std::vector<uint32_t> tracks;
        std::vector<UnsignedFixed> offered;
        UnsignedFixed asked;  // 0: none set
        int routed;
    };
    const Case cases[] = {
        {"48 kHz offered", {44100, 48000}, {32000u << 16, 48000u << 16, 44100u << 16}, 48000u << 16, 2},
        {"48 kHz not offered: the last", {48000, 44100}, {32000u << 16, 44100u << 16}, 44100u << 16, 2},
        {"a ninth track is neither routed nor counted",
         {44100, 44100, 44100, 44100, 44100, 44100, 44100, 44100, 48000}, {48000u << 16, 44100u << 16},
         44100u << 16, 8},
        {"nothing offered: nothing set", {48000}, {}, 0, 1},
        {"no sound tracks: the last offered", {}, {32000u << 16, 44100u << 16}, 44100u << 16, 0},
    };
    for (const Case& c : cases) {
        Open({kNtsc8});
        const Component sound = AddSoundOutput(c.offered);
        // A new movie for each case with one sound track per listed rate.
        const Movie movie = NewMovie(WithSound(c.tracks));
        ASSERT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), noErr) << c.what;
        EXPECT_EQ(RateSet(sound), c.asked) << c.what;
        int routed = 0;
        // Sound media are numbered from one. The loop counts how many tracks ended up routed to
        // the output's sound component.
        for (size_t i = 1; i <= c.tracks.size(); ++i) {
            Component to = nullptr;
            MediaGetSoundOutputComponent(
                GetMediaHandler(movietest::MediaOfType(movie, SoundMediaType, static_cast<int32_t>(i))), &to);
            routed += to == sound;
        }
        EXPECT_EQ(routed, c.routed) << c.what;
        // The client is reset so the next case's Open starts from scratch.
        client.reset();
    }
}

TEST_F(VideoOutClientTest, WithoutTheOptionalSelectorsOutputStillStarts) {
    Open({kNtsc8});
    // Turns off the sound output, clock, echo port, timecode and frame-time selectors. Start must
    // skip each of them and still succeed.
    for (const int16_t selector : {int16_t(kQTVideoOutputGetIndSoundOutputSelect), int16_t(kQTVideoOutputGetClockSelect),
                                   int16_t(kQTVideoOutputSetEchoPortSelect),
                                   testsupport::RecordingVideoOutput::kSetTimeCodeSelect,
                                   testsupport::RecordingVideoOutput::kGetCurrentFrameTimeSelect})
        output->Unimplement(selector);
    testsupport::SettableClock clock;
    output->clock = clock.instance();
    // Set so that a zero result below shows the frame-time selector was not used.
    output->frameTime = 1234;
    const Movie movie = NewMovie(WithSound({}, true));
    ASSERT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), noErr);
    // With those selectors off, only the list, name, mode, begin and two graphics-world calls
    // remain.
    EXPECT_THAT(output->Calls(),
                ElementsAre("get-display-mode-list", "set-client-name", "set-display-mode", "begin", "get-gworld",
                            "get-gworld"));
    // Without an echo port the movie draws into the window itself.
    CGrafPtr drawn = nullptr;
    GetMovieGWorld(movie, &drawn, nullptr);
    EXPECT_EQ(drawn, window);
    EXPECT_NE(GetTimeBaseMasterClock(GetMovieTimeBase(movie)), clock.instance());
    // With its selector gone, the frame time reads 0 even while running.
    EXPECT_EQ(client->GetCurrentFrameTime(), 0);
    client->StopVideoOut();
    // No timecode is set at start, and none is cleared at stop either.
    EXPECT_THAT(output->Calls(), testing::Not(testing::Contains("set-time-code")));
}

TEST_F(VideoOutClientTest, CurrentFrameTimeWhileRunning) {
    Open({kNtsc8});
    output->frameTime = 1234;
    // Idle: 0 without asking the output.
    EXPECT_EQ(client->GetCurrentFrameTime(), 0);  // idle
    ASSERT_EQ(client->StartVideoOutForMovie(NewMovie({}), nullptr, 0), noErr);
    EXPECT_EQ(client->GetCurrentFrameTime(), 1234);
    // When the selector reports an error, the client answers 0 rather than the stale 1234.
    output->frameTimeResult = paramErr;
    EXPECT_EQ(client->GetCurrentFrameTime(), 0);
}

TEST_F(VideoOutClientTest, BeginRefusedLeavesOutputIdle) {
    Open({kNtsc8});
    // The output answers videoOutputInUseErr to begin. The log shows its value, -2090.
    output->beginResult = videoOutputInUseErr;
    const Movie movie = NewMovie({});
    fnd::LogCapture log;
    EXPECT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), videoOutputInUseErr);
    EXPECT_TRUE(log.contains("QTVideoOutputBegin() returned error -2090"));
    EXPECT_FALSE(client->running());
    EXPECT_TRUE(client->enabled());
    // Nothing is called after the refused begin, so there is nothing to undo.
    EXPECT_EQ(output->Calls().back(), "begin");
    // Nothing changed: a later start goes through.
    output->beginResult = noErr;
    EXPECT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), noErr);
    EXPECT_TRUE(client->running());
}

TEST_F(VideoOutClientTest, AFailedStartClosesTheClient) {
    // A sound output that cannot say its rates, and an output without a world.
    ComponentDescription mute;
    mute.componentType = kSoundOutputDeviceType;
    mute.componentSubType = 'mute';
    mute.componentManufacturer = 'test';
    // The sound output answers only open and close. Asking for its rates fails with paramErr,
    // which becomes the start's result.
    const Component broken =
        RegisterComponent(mute, [](ComponentParameters* p, void*) -> ComponentResult {
            return p->what == kComponentOpenSelect || p->what == kComponentCloseSelect ? noErr : paramErr;
        }, "Mute");
    // brokenSound makes the sound step fail. gworld makes the graphics-world step fail with its
    // own code. Either way the start returns that error.
    struct Case { const char* what; bool brokenSound; ComponentResult gworld; OSErr result; };
    const Case cases[] = {
        {"sound rates", true, noErr, paramErr},
        {"graphics world", false, memFullErr, memFullErr},
    };
    for (const Case& c : cases) {
        Open({kNtsc8});
        // A null soundOutput lets the first case's broken component be left out of the second
        // case.
        output->soundOutput = c.brokenSound ? broken : nullptr;
        output->gworldResult = c.gworld;
        const Movie movie = NewMovie({});
        EXPECT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), c.result) << c.what;
        EXPECT_FALSE(client->running()) << c.what;
        // The output was ended before the instance closed, and the movie draws in its window again.
        EXPECT_EQ(output->Calls().back(), "end") << c.what;
        CGrafPtr drawn = nullptr;
        GetMovieGWorld(movie, &drawn, nullptr);
        EXPECT_EQ(drawn, window) << c.what;
        EXPECT_FALSE(client->enabled()) << c.what;
        // Once closed, both start methods answer kNoInstance and call nothing.
        EXPECT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), MyVideoOut::kNoInstance) << c.what;
        EXPECT_EQ(client->StartVideoOut(), MyVideoOut::kNoInstance) << c.what;
        // The menus show "Off"; choosing the output again reaches no closed instance.
        appkit::Menu menu("VideoOut");
        client->menuNeedsUpdate(menu);
        EXPECT_EQ(menu.itemWithTag(0)->state(), appkit::OnState) << c.what;
        const size_t calls = output->Calls().size();
        // The output item still has tag 1, but choosing it must add no calls on the closed
        // instance.
        menu.itemWithTag(1)->performAction();
        EXPECT_EQ(output->Calls().size(), calls) << c.what;
        EXPECT_FALSE(client->running()) << c.what;
        client.reset();
        // Restored so that the graphics-world failure does not carry into the next Open.
        output->gworldResult = noErr;
    }
}

TEST_F(VideoOutClientTest, ChangesWhileIdleAreRefused) {
    Open({kNtsc8});
    // While idle, changing the sound device or echo port is refused with videoOutputInUseErr.
    EXPECT_EQ(client->SetSoundDevice(true), videoOutputInUseErr);
    EXPECT_EQ(client->SetEchoPort(window), videoOutputInUseErr);
    EXPECT_EQ(client->SetClock(true), noErr);  // no clock: nothing to do
    fnd::LogCapture log;
    // A frame sent while idle returns -1 and is logged, before the arguments are looked at.
    EXPECT_EQ(client->SetVideoOutputFrame(nullptr, nullptr), -1);
    EXPECT_TRUE(log.contains("Error: trying to call SetVideoOutFrame() when VideoOut is not running!"));
}

TEST_F(VideoOutClientTest, AStartWhileRunningStopsFirst) {
    Open({kNtsc8});
    const Movie first = NewMovie({});
    const Movie second = NewMovie({});
    ASSERT_EQ(client->StartVideoOutForMovie(first, nullptr, 0), noErr);
    // The second start ends the first session, so end is recorded once. The first movie is back in
    // its window.
    ASSERT_EQ(client->StartVideoOutForMovie(second, nullptr, 0), noErr);
    EXPECT_EQ(std::ranges::count(output->Calls(), "end"), 1);
    CGrafPtr drawn = nullptr;
    GetMovieGWorld(first, &drawn, nullptr);
    EXPECT_EQ(drawn, window);
    client->StopVideoOut();
    // The second movie's window was its own, not the output's world.
    GetMovieGWorld(second, &drawn, nullptr);
    EXPECT_EQ(drawn, window);
}

// --- Still frames ---------------------------------------------------------

TEST_F(VideoOutClientTest, StillFramesAreDecompressedIntoTheOutput) {
    Open(CardModes());
    // Stands in for the '2vuy' decompressor and records each frame it decompresses.
    testsupport::RecordingDecompressor codec('2vuy');
    const auto description = StillDescription('2vuy', 720, 486, 16);
    // A 16-byte frame, matching the description's dataSize, filled with 7.
    std::vector<char> frame(16, 7);

    // Rate 0 and mode 0 let the client choose, which for a 720x486 '2vuy' still gives mode 2, as
    // in the best-mode table.
    ASSERT_EQ(client->StartVideoOutForFrame(frame.data(), description->as<ImageDescription>(), 0, 0, 0), noErr);
    EXPECT_TRUE(client->running());
    EXPECT_EQ(client->displayMode(), 2);
    frame[0] = 9;
    EXPECT_EQ(client->SetVideoOutputFrame(frame.data(), description->as<ImageDescription>()), noErr);
    // The first frame is recorded as 7. After its first byte is set to 9, the next is recorded as
    // 9. One open shows the decompression sequence is begun once and reused.
    EXPECT_THAT(codec.Tags(), ElementsAre(7, 9));
    EXPECT_EQ(codec.Opens(), 1);

    fnd::LogCapture log;
    // A null description returns -2 and is logged. An empty handle is refused the same way.
    EXPECT_EQ(client->SetVideoOutputFrame(frame.data(), nullptr), -2);
    EXPECT_TRUE(log.contains("Error: invalid ImageDescriptionHandle in SetVideoOutFrame()"));
    movietest::ScopedHandle empty;
    EXPECT_EQ(client->SetVideoOutputFrame(frame.data(), empty.as<ImageDescription>()), -2);
    client->StopVideoOut();
    EXPECT_FALSE(client->running());
}

TEST_F(VideoOutClientTest, AStillFrameNobodyDecompressesIsReported) {
    Open({kNtsc8});
    // 'none' names a codec no decompressor handles, so the sequence cannot begin.
    const auto description = StillDescription('none', 720, 486, 4);
    char frame[4] = {};
    fnd::LogCapture log;
    const OSErr err = client->StartVideoOutForFrame(frame, description->as<ImageDescription>(), 0, 0, 1);
    EXPECT_NE(err, noErr);
    EXPECT_TRUE(log.contains("returned from DecompressSequenceBeginS"));
    // The error returned is the one logged from decompressOneFrame().
    EXPECT_TRUE(log.contains(fnd::format("Error %d returned from decompressOneFrame()", err)));
}

// --- Menus ----------------------------------------------------------------

class Watcher : public MyVideoOutDelegate {
public:
    // Counts the delegate's change notices, so the test can check that each menu action sends one.
    void videoOutDidChange(MyVideoOut&) override { ++changes; }
    int changes = 0;
};

// Display items carry one-based mode numbers as tags. VideoOut items are tag 0 for "Off" and tag 1
// for the output, titled with the component's name.
TEST_F(VideoOutClientTest, MenusFollowTheOutput) {
    Open({kNtsc10, kNtsc8});
    Watcher watcher;
    client->setDelegate(&watcher);
    appkit::Menu display("Display");
    display.setDelegate(client.get());
    appkit::Menu videoOut("VideoOut");
    videoOut.setDelegate(client.get());

    // Idle: every mode disabled and unchecked; the output selected.
    display.update();
    ASSERT_EQ(display.numberOfItems(), 2);
    for (int i = 0; i < 2; ++i) {
        const appkit::MenuItem& item = *display.itemAtIndex(i);
        EXPECT_EQ(item.tag(), i + 1);
        EXPECT_FALSE(item.isEnabled());
        EXPECT_EQ(item.state(), appkit::OffState);
        EXPECT_EQ(item.keyEquivalent(), "");
        EXPECT_EQ(item.target(), client.get());
    }
    EXPECT_EQ(display.itemAtIndex(0)->title(), "525i29.97 10 Bit");
    videoOut.update();
    ASSERT_EQ(videoOut.numberOfItems(), 2);
    EXPECT_EQ(videoOut.itemAtIndex(0)->title(), "Off");
    EXPECT_EQ(videoOut.itemAtIndex(0)->tag(), 0);
    EXPECT_EQ(videoOut.itemAtIndex(0)->state(), appkit::OffState);
    EXPECT_TRUE(videoOut.itemAtIndex(0)->isEnabled());
    EXPECT_EQ(videoOut.itemAtIndex(1)->title(), "Recording Video Output");
    EXPECT_EQ(videoOut.itemAtIndex(1)->tag(), 1);
    EXPECT_EQ(videoOut.itemAtIndex(1)->state(), appkit::OnState);

    // Running: the current mode checked.
    const Movie movie = NewMovie({});
    ASSERT_EQ(client->StartVideoOutForMovie(movie, nullptr, 0), noErr);
    display.update();
    EXPECT_TRUE(display.itemAtIndex(0)->isEnabled());
    EXPECT_EQ(display.itemAtIndex(0)->state(), appkit::OffState);
    EXPECT_EQ(display.itemAtIndex(1)->state(), appkit::OnState);

    // Another mode restarts output in it, with the same movie.
    display.itemAtIndex(0)->performAction();
    EXPECT_TRUE(client->running());
    EXPECT_EQ(client->displayMode(), 1);
    EXPECT_EQ(output->DisplayMode(), 1);
    EXPECT_EQ(watcher.changes, 1);
    CGrafPtr drawn = nullptr;
    GetMovieGWorld(movie, &drawn, nullptr);
    EXPECT_EQ(drawn, window);

    // "Off" stops output; the next main document does not start it.
    videoOut.update();
    // "Off" stops and disables output. A later start answers noErr but does not begin, which the
    // unchanged count of begin calls shows.
    videoOut.itemWithTag(0)->performAction();
    EXPECT_FALSE(client->running());
    EXPECT_FALSE(client->enabled());
    EXPECT_EQ(watcher.changes, 2);
    videoOut.update();
    EXPECT_EQ(videoOut.itemWithTag(0)->state(), appkit::OnState);
    EXPECT_EQ(videoOut.itemWithTag(1)->state(), appkit::OffState);
    const size_t begins = std::ranges::count(output->Calls(), "begin");
    EXPECT_EQ(client->StartVideoOutForMovie(NewMovie({}), nullptr, 0), noErr);
    EXPECT_FALSE(client->running());
    EXPECT_EQ(std::ranges::count(output->Calls(), "begin"), begins);
    display.update();
    EXPECT_FALSE(display.itemAtIndex(0)->isEnabled());

    // Choosing the output again restarts the last movie in the last mode.
    videoOut.update();
    // Choosing the output again re-enables it and restarts the last movie in the last mode. The
    // window is set as the echo port again.
    videoOut.itemWithTag(1)->performAction();
    EXPECT_TRUE(client->running());
    EXPECT_EQ(output->DisplayMode(), 1);
    EXPECT_EQ(output->EchoPorts().back(), window);
    EXPECT_EQ(watcher.changes, 3);
}

TEST_F(VideoOutClientTest, AClosedMovieIsForgotten) {
    Open({kNtsc8});
    appkit::Menu display("Display");
    display.setDelegate(client.get());
    appkit::Menu videoOut("VideoOut");
    videoOut.setDelegate(client.get());
    auto movie = std::make_unique<movietest::ScopedMovie>();
    // BuildClientMovie gives a movie opened from memory.
    ASSERT_EQ(movietest::OpenFromMemory(BuildClientMovie({}), movie->out()), noErr);
    // Gives the movie a known graphics world to be restored after output stops.
    SetMovieGWorld(movie->get(), window, nullptr);
    const MovieController controller = NewMovieController(movie->get(), nullptr, 0);

    ASSERT_EQ(client->StartVideoOutForMovie(movie->get(), controller, 0), noErr);
    // A null movie is not the one playing, so nothing happens.
    client->movieWillClose(nullptr);  // not the movie: nothing
    EXPECT_TRUE(client->running());
    // Closing the playing movie stops output, ending with end, and the client stops referring to
    // it.
    client->movieWillClose(movie->get());
    EXPECT_FALSE(client->running());
    EXPECT_EQ(output->Calls().back(), "end");
    DisposeMovieController(controller);
    movie.reset();

    // Menu choices now run without a movie: no echo port is set for one.
    videoOut.update();
    ASSERT_TRUE(videoOut.itemWithTag(1)->isEnabled());
    videoOut.itemWithTag(1)->performAction();
    EXPECT_TRUE(client->running());
    display.update();
    ASSERT_TRUE(display.itemAtIndex(0)->isEnabled());
    display.itemAtIndex(0)->performAction();
    EXPECT_TRUE(client->running());
    videoOut.update();
    videoOut.itemWithTag(0)->performAction();
    EXPECT_FALSE(client->running());
    // Echo ports: the window from the first start, then null at each stop (closing the movie, the
    // mode change, "Off"). Starts without a movie set no echo port.
    EXPECT_THAT(output->EchoPorts(), ElementsAre(window, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace tarntvtest
