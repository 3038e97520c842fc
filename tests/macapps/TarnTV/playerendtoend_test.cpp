// The player on a simulated TARN 2 through the real playback components and
// the simulated Muxer in stepped mode: a movie opened as a document plays
// out while its window is main, in the best mode for it, with its start
// timecode, its frames standing in the card's output frame memory in turn;
// resigning main ends output and gives the movie its window back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TarnTV/myvideoout.h"
#include "TarnTV/playerregistration.h"
#include "playerfixture.h"
#include "quicktime/process.h"
#include "quicktime/timecode.h"
#include "support/simmuxerfixture.h"
#include "videoout/videooutput.h"

namespace {

using tarntv::MyPlayer;

constexpr uint16_t kNtscWidth = 720, kNtscHeight = 486;
constexpr size_t kNtscFrameBytes = size_t(kNtscWidth) * kNtscHeight * 2;
constexpr int kNtscFrames = 8;
constexpr uint32_t kOneHourDropFrames = 107892;  // 01:00:00;00 counted in drop frame

// Frame i: every byte of row r is (r + 5 i) & 0xFF, so frames tell apart in any row.
moviefixture::Bytes FramePicture(int i) {
    moviefixture::Bytes bytes(kNtscFrameBytes);
    for (size_t b = 0; b < kNtscFrameBytes; ++b) bytes[b] = uint8_t(b / (kNtscWidth * 2) + 5 * i);
    return bytes;
}

moviefixture::MovieRecipe NtscMovie(int frames = kNtscFrames) {
    moviefixture::TrackSpec video;
    video.width = kNtscWidth;
    video.height = kNtscHeight;
    video.timeScale = 30000;
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', kNtscWidth, kNtscHeight, {}, 24, "Component Video")};
    for (int i = 0; i < frames; ++i) {
        video.durations.push_back(1001);
        video.samples.push_back(FramePicture(i));
    }
    moviefixture::TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = 2;
    timecode.enabled = false;
    timecode.timeScale = 30000;
    timecode.descriptions = {moviefixture::StoredTimecodeDescription(tcDropFrame | tc24HourMax, 30000, 1001, 30)};
    timecode.durations = {uint32_t(1001 * frames)};
    timecode.samples = {moviefixture::FrameCounter(kOneHourDropFrames)};
    video.references = {{'tmcd', {2}}};
    moviefixture::MovieRecipe recipe;
    recipe.timeScale = 30000;
    recipe.tracks = {video, timecode};
    return recipe;
}

class PlayerEndToEnd : public simmuxertest::SimMuxerFixture, protected playertest::LaunchedPlayer {
protected:
    static void SetUpTestSuite() { StartApplication(); }
    void SetUp() override {
        SimMuxerFixture::SetUp();
        quicktime::SetProcessSignature('ZbTV');
        RegisterPlaybackComponents(true);
        launch();
    }
    void TearDown() override {
        end();
        SimMuxerFixture::TearDown();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }

    MyPlayer* Open(const std::string& name, int frames = kNtscFrames) {
        return open(writeMovie(name, NtscMovie(frames)));
    }
    // The items of a main-menu menu as it opens.
    appkit::Menu& Update(const char* title) {
        appkit::Menu& menu = *appkit::Application::mainMenu()->itemWithTitle(title)->submenu();
        menu.update();
        return menu;
    }

    std::string CardBytes(uint32_t cardFrame, size_t bytes) {
        const auto* at = reinterpret_cast<const char*>(card().FrameMemory()) +
                         size_t{cardFrame} * card().CurrentFrameBufferSize();
        return std::string(at, bytes);
    }
};

TEST_F(PlayerEndToEnd, TheMainWindowsMoviePlaysOutThroughTheCard) {
    MyPlayer* player = Open("ntsc.mov");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->movie(), nullptr);
    const Movie movie = player->movie()->qtMovie();
    CGrafPtr windowWorld = nullptr;
    GetMovieGWorld(movie, &windowWorld, nullptr);

    MyVideoOut& out = *controller_->videoOut();
    ASSERT_TRUE(out.enabled());
    player->window()->makeKeyAndOrderFront();
    appkit::test::processEvents();
    ASSERT_TRUE(player->videoOutRunning());
    ASSERT_GE(out.displayMode(), 1);
    EXPECT_STREQ(out.displayModes()[size_t(out.displayMode() - 1)].name, "525i29.97   8 Bit");

    // The start timecode reached the output: 01:00:00;00 in drop frame.
    ComponentDescription looking{};
    looking.componentType = 'vout';
    looking.componentSubType = 'TarX';
    looking.componentManufacturer = 'ZebV';
    auto* output = reinterpret_cast<QYX::VO::Brisa::VideoOutput*>(
        GetComponentRefcon(FindNextComponent(nullptr, &looking)));
    ASSERT_NE(output, nullptr);
    TimeCodeDef definition{};
    TimeCodeRecord start{};
    ASSERT_TRUE(output->GetTimeCode(&definition, &start));
    EXPECT_TRUE(definition.flags & tcDropFrame);
    EXPECT_EQ(start.hours, 1);
    EXPECT_EQ(start.minutes, 0);
    EXPECT_EQ(start.seconds, 0);
    EXPECT_EQ(start.frames, 0);

    // Play, a period at a time, and keep what stands in the card's frames.
    player->movieView()->start();
    std::vector<int> framesSeen;
    size_t known = muxer().ShownFrames().size();
    for (int period = 0; period < 40 && (framesSeen.empty() || framesSeen.back() != kNtscFrames - 1); ++period) {
        MoviesTask(movie, 0);
        appkit::test::processEvents();
        muxer().Step(1);
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        if (shown.size() > known && shown.back().picture) {
            const std::string row = CardBytes(shown.back().cardFrame, kNtscWidth * 2);
            for (int i = 0; i < kNtscFrames; ++i)
                if (row == std::string(kNtscWidth * 2, char(5 * i))) framesSeen.push_back(i);
        }
        known = shown.size();
    }
    // Once playing, one frame a period in order to the last. The first
    // frame, drawn as output starts, may stand before or among the first
    // scheduled ones.
    const std::string seen = testing::PrintToString(framesSeen);
    ASSERT_GE(framesSeen.size(), 5u) << seen;
    EXPECT_EQ(std::vector<int>(framesSeen.end() - 5, framesSeen.end()), (std::vector<int>{3, 4, 5, 6, 7})) << seen;
    EXPECT_EQ(std::count(framesSeen.begin(), framesSeen.end(), 2), 1) << seen;

    player->ShowInfo();
    appkit::test::runUntil([&] { return player->drawer()->state() == appkit::Drawer::Open; }, 2);
    player->movieView()->stop();
    player->updateInfoWindow();
    appkit::test::processEvents();
    appkit::test::grabPng(player->drawer()->panel(), appkit::test::artifactPath("tarntv-tarn2-info-drawer.png"));

    // Resigning main ends output and gives the movie its window's world back.
    player->window()->orderOut();
    appkit::test::processEvents();
    EXPECT_FALSE(player->videoOutRunning());
    EXPECT_FALSE(out.running());
    CGrafPtr after = nullptr;
    GetMovieGWorld(movie, &after, nullptr);
    EXPECT_EQ(after, windowWorld);
    EXPECT_EQ(player->lastVidOutDisplayMode(), out.displayMode());
    // The window shows the movie again.
    player->movieView()->stepBack();
    MoviesTask(movie, 0);
    player->movieView()->setNeedsDisplay(true);
    appkit::test::processEvents();
    appkit::test::grabPng(*player->window(), appkit::test::artifactPath("tarntv-tarn2-window.png"));
}

TEST_F(PlayerEndToEnd, OutputFollowsTheMainWindowAndKeepsTheModeChosen) {
    MyPlayer* first = Open("first.mov");
    MyPlayer* second = Open("second.mov");
    MyVideoOut& out = *controller_->videoOut();
    makeMain(*first);
    ASSERT_TRUE(first->videoOutRunning());
    const int best = out.displayMode();

    // The old window resigns before the new one becomes main, so the hand-over
    // stops the first movie's output before the second's begins.
    makeMain(*second);
    EXPECT_FALSE(first->videoOutRunning());
    EXPECT_TRUE(second->videoOutRunning());
    EXPECT_EQ(first->lastVidOutDisplayMode(), best);

    // A mode chosen from the Display menu is the one the document starts in next time.
    appkit::Menu& display = Update("Display");
    ASSERT_GT(display.numberOfItems(), 2);
    appkit::MenuItem* other = display.itemWithTag(best == 1 ? 2 : 1);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->performAction());
    EXPECT_EQ(out.displayMode(), other->tag());
    makeMain(*first);
    EXPECT_EQ(second->lastVidOutDisplayMode(), other->tag());
    makeMain(*second);
    EXPECT_EQ(out.displayMode(), other->tag());

    // "Off" stops output, and the next main document does not start it again.
    appkit::Menu& videoOut = Update("VideoOut");
    ASSERT_NE(videoOut.itemWithTitle("Off"), nullptr);
    ASSERT_TRUE(videoOut.itemWithTitle("Off")->performAction());
    EXPECT_FALSE(out.running());
    makeMain(*first);
    EXPECT_FALSE(out.running());
}

TEST_F(PlayerEndToEnd, LoopPlayStartsAgainFromTheExtremesCallback) {
    MyPlayer* player = Open("loop.mov", 4);
    makeMain(*player);
    ASSERT_TRUE(player->videoOutRunning());
    const Movie movie = player->movie()->qtMovie();
    player->LoopPlay();
    ASSERT_TRUE(player->loopMode());

    // Played to its end, it stops there; the callback's work comes later
    // from the event loop and plays it again from the beginning.
    const auto playToEndAndBack = [&](TimeValue from, TimeValue end) {
        player->movieView()->gotoTime(from);
        player->movieView()->start();
        bool reachedEnd = false, cameBack = false;
        for (int period = 0; period < 30 && !cameBack; ++period) {
            muxer().Step(1);
            MoviesTask(movie, 0);
            const TimeValue at = GetMovieTime(movie, nullptr);
            reachedEnd = reachedEnd || at == end;
            appkit::test::processEvents();
            cameBack = reachedEnd && GetMovieTime(movie, nullptr) < at;
        }
        EXPECT_TRUE(reachedEnd);
        return cameBack ? GetMovieTime(movie, nullptr) : -1;
    };
    EXPECT_EQ(playToEndAndBack(3003, 4004), 0);
    EXPECT_TRUE(player->movieView()->isPlaying());

    // Playing the selection only, it starts again from the mark in.
    player->movieView()->setMarkIn(1001);
    player->movieView()->setMarkOut(3003);
    player->PlaySelectionOnly();
    EXPECT_EQ(playToEndAndBack(2002, 3003), 1001);

    // Without loop play it stays stopped at the end.
    player->LoopPlay();
    player->PlaySelectionOnly();
    EXPECT_EQ(playToEndAndBack(3003, 4004), -1);
    EXPECT_FALSE(player->movieView()->isPlaying());
}

TEST_F(PlayerEndToEnd, ACallbackJustBeforeACloseAndMenusAfterTheLastDocumentTouchNothingGone) {
    MyPlayer* player = Open("closing.mov", 4);
    makeMain(*player);
    ASSERT_TRUE(player->videoOutRunning());
    player->LoopPlay();
    const TimeBase timeBase = GetMovieTimeBase(player->movie()->qtMovie());
    // The callback fires, then the document closes before its work runs.
    quicktime::FireExtremesCallBacks(timeBase, triggerAtStop);
    player->close();
    appkit::test::processEvents();
    EXPECT_TRUE(controller_->documents().empty());

    // The output no longer holds the closed movie: its menus restart without it.
    MyVideoOut& out = *controller_->videoOut();
    EXPECT_FALSE(out.running());
    appkit::Menu& display = Update("Display");
    if (appkit::MenuItem* item = display.itemWithTag(1)) item->performAction();
    appkit::Menu& videoOut = Update("VideoOut");
    ASSERT_GE(videoOut.numberOfItems(), 2);
    videoOut.itemWithTitle("Off")->performAction();
    videoOut.itemAtIndex(1)->performAction();
    appkit::test::processEvents();
}

}  // namespace
