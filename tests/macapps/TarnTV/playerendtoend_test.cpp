// The player on a simulated TARN 2 through the real playback components and
// the simulated Muxer in stepped mode: a movie opened as a document plays
// out while its window is main, in the best mode for it, with its start
// timecode, its frames standing in the card's output frame memory in turn;
// resigning main ends output and gives the movie its window back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "endtoendfixture.h"
#include "quicktime/play/moviecontroller.h"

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
    const moviefixture::TrackSpec timecode =
        moviefixture::NtscTimecodeTrack(video, 2, tcDropFrame | tc24HourMax, kOneHourDropFrames);
    moviefixture::MovieRecipe recipe;
    recipe.timeScale = 30000;
    recipe.tracks = {video, timecode};
    return recipe;
}

// The frame whose first row stands in the card frame, or -1.
int NtscFrameOnCard(const uint8_t* cardFrame) {
    for (int i = 0; i < kNtscFrames; ++i)
        if (std::all_of(cardFrame, cardFrame + kNtscWidth * 2, [i](uint8_t b) { return b == uint8_t(5 * i); })) return i;
    return -1;
}

// The end-to-end fixture with movies of the writer's own.
class PlayerEndToEnd : public playertest::PlayerEndToEnd {
protected:
    MyPlayer* Open(const std::string& name, int frames = kNtscFrames) {
        return open(writeMovie(name, NtscMovie(frames)));
    }
    // The main window's movie in loop play, its first frame on the card.
    MyPlayer* OpenLooping(const std::string& name) {
        MyPlayer* player = Open(name);
        makeMain(*player);
        EXPECT_TRUE(player->videoOutRunning());
        player->LoopPlay();
        MoviesTask(player->movie()->qtMovie(), 0);
        muxer().Step(1);
        EXPECT_EQ(OnScreen(NtscFrameOnCard), 0);
        return player;
    }
};

// The card stops answering while the movie plays (its video output fails):
// the movie stops where it stands, with a line across its picture and no
// alert; once the card answers, the movie plays on from there by itself,
// prerolled, and the line goes.
TEST_F(PlayerEndToEnd, PlayTheCardStoppedGoesOnFromWhereItStoodOnceTheCardAnswers) {
    MyPlayer* player = Open("resume.mov", 120);
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    ASSERT_TRUE(player->videoOutRunning());
    const Movie movie = player->movie()->qtMovie();
    tarntv::MyMovieView& view = *player->movieView();
    // The event loop runs the movie's tasks; the card's periods pass as it does.
    const auto stepUntil = [&](const std::function<bool()>& done, const char* what) {
        return appkit::test::waitFor(
            [&] {
                muxer().Step(1);
                return done();
            },
            what);
    };
    view.start();
    ASSERT_TRUE(stepUntil([&] { return GetMovieTime(movie, nullptr) >= 10 * 1001; }, "ten frames played"));
    muxer().ChangeAnswers([](muxersim::MuxerAnswers& a) { a.streamError = true; });
    ASSERT_TRUE(stepUntil([&] { return !view.isPlaying(); }, "the movie stopped"));
    const TimeValue stood = GetMovieTime(movie, nullptr);
    EXPECT_TRUE(view.resumesPlay());
    EXPECT_EQ(view.notice(), "The card is not answering (error -50): play goes on when it answers.");
    EXPECT_TRUE(modal_.alerts().empty()) << "no alert to be put away";

    muxer().ChangeAnswers([](muxersim::MuxerAnswers& a) { a.streamError = false; });
    ASSERT_TRUE(stepUntil([&] { return view.isPlaying(); }, "play going on by itself"));
    EXPECT_EQ(view.notice(), "");
    EXPECT_GE(GetMovieTime(movie, nullptr), stood) << "from where it stood, not from the start";
    EXPECT_TRUE(stepUntil([&] { return GetMovieTime(movie, nullptr) >= stood + 5 * 1001; }, "five frames more"));
    view.stop();
}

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
    ExpectStartTimecode(true, {1, 0, 0, 0});

    // Played a period at a time, each frame stands in the card's frame memory.
    const std::vector<int> framesSeen = PlayAndWatch(*player, kNtscFrames, NtscFrameOnCard);
    // Frame 1 comes too soon after the standing frame to be handed over a
    // period ahead: the playback codec lets it go and frame 0 stays a period longer.
    EXPECT_EQ(framesSeen, (std::vector<int>{0, 2, 3, 4, 5, 6, 7}));

    ShowInfoAndGrab(*player, "tarntv-tarn2-info-drawer.png");
    ExpectResignEndsOutput(*player, windowWorld);
    EXPECT_EQ(player->lastVidOutDisplayMode(), out.displayMode());
    // The window shows the movie again.
    player->movieView()->stepBack();
    MoviesTask(movie, 0);
    player->movieView()->setNeedsDisplay(true);
    appkit::test::processEvents();
    appkit::test::grabPng(*player->window(), appkit::test::artifactPath("tarntv-tarn2-window.png"));
}

TEST_F(PlayerEndToEnd, PlayStartedAsOutputStartsNeverStepsBack) {
    // The frame standing goes to the output at once, as play starts; the
    // frames after it must not reach the card before it.
    MyPlayer* player = Open("at-once.mov");
    makeMain(*player);
    ASSERT_TRUE(player->videoOutRunning());
    const std::vector<int> seen = WatchPlay(*player, kNtscFrames, NtscFrameOnCard);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0) << testing::PrintToString(seen);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << testing::PrintToString(seen);
    EXPECT_EQ(seen.back(), kNtscFrames - 1) << testing::PrintToString(seen);
}

TEST_F(PlayerEndToEnd, PrerollAndPlayLosesNoFrameWhenTheFirstTaskComesLate) {
    MyPlayer* player = Open("preroll.mov");
    makeMain(*player);
    ASSERT_TRUE(player->videoOutRunning());
    const Movie movie = player->movie()->qtMovie();
    MoviesTask(movie, 0);
    muxer().Step(1);
    std::vector<int> seen{OnScreen(NtscFrameOnCard)};

    // Play starts from a standstill and the card runs three periods before
    // the movie's next task, as behind first frames that cost many periods.
    ASSERT_EQ(MCDoAction(player->movieView()->movieController(), mcActionPrerollAndPlay,
                         reinterpret_cast<void*>(intptr_t{fixed1})),
              noErr);
    for (int period = 0; period < 3; ++period) {
        muxer().Step(1);
        seen.push_back(OnScreen(NtscFrameOnCard));
    }
    const std::vector<int> played = WatchPlay(*player, kNtscFrames, NtscFrameOnCard);
    seen.insert(seen.end(), played.begin(), played.end());
    // The prerolled frames were handed over before the clock started, so
    // none is late, frame 1 neither: every frame reaches the card in its period.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(muxer().RepeatedOutputs(), 0u);
}

TEST_F(PlayerEndToEnd, LoopPlayShowsEveryFrameOfEachPass) {
    MyPlayer* player = OpenLooping("loop.mov");
    const Movie movie = player->movie()->qtMovie();

    // The movie stops at its end and the loop, on the main thread, plays it
    // again from the start.
    player->movieView()->setMovieRate(1);
    std::vector<int> seen;
    for (int period = 0; period < 3 * kNtscFrames; ++period) {
        MoviesTask(movie, 0);
        appkit::test::processEvents();
        muxer().Step(1);
        seen.push_back(OnScreen(NtscFrameOnCard));
    }
    player->movieView()->stop();
    // The first pass, from the standing frame, kept step with the clock: its
    // last frame's period ended as the clock reached the end, which is when
    // the loop starts the next pass, so the card held frame 7 a period (-1:
    // no new picture). The second pass ran that period behind the clock:
    // its last frame was still on its way as the loop started the third
    // pass, which followed it with nothing held and nothing lost.
    std::vector<int> expected;
    for (int frame = 1; frame < kNtscFrames; ++frame) expected.push_back(frame);
    expected.push_back(-1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int frame = 0; frame < kNtscFrames; ++frame) expected.push_back(frame);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(muxer().RepeatedOutputs(), 1u);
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

TEST_F(PlayerEndToEnd, ALoopWhoseTurnComesAfterTheLastFrameWasShownOutShowsEveryFrameOfTheNextPass) {
    MyPlayer* player = OpenLooping("loop.mov");
    const Movie movie = player->movie()->qtMovie();
    player->movieView()->setMovieRate(1);
    // Played to the task that stops the movie at its end; the loop's turn on
    // the main thread comes a period later, with nothing left in flight.
    std::vector<int> seen;
    for (int period = 0; period < 3 * kNtscFrames && GetMovieRate(movie) != 0; ++period) {
        MoviesTask(movie, 0);
        muxer().Step(1);
        seen.push_back(OnScreen(NtscFrameOnCard));
    }
    ASSERT_EQ(GetMovieRate(movie), 0);
    // The loop shows the first frame now and prerolls the rest, behind it
    // once the output has taken it for the card, or with it when the output
    // has not yet (a busy machine): either way before the clock starts. The
    // vertical comes once the first frame waits on the card.
    appkit::test::processEvents();
    ASSERT_NE(GetMovieRate(movie), 0);
    ASSERT_TRUE(appkit::test::waitFor([&] { return muxer().QueuedOutputs() > 0; }, "the loop's first frame on the card"));
    for (int period = 0; period < kNtscFrames; ++period) {
        MoviesTask(movie, 0);
        muxer().Step(1);
        seen.push_back(OnScreen(NtscFrameOnCard));
    }
    player->movieView()->stop();
    // The first pass from the standing frame; the card holds its last frame
    // (-1: no new picture) until the loop's turn; then the whole next pass,
    // none of its frames refused as late.
    std::vector<int> expected;
    for (int frame = 1; frame < kNtscFrames; ++frame) expected.push_back(frame);
    expected.insert(expected.end(), {-1, -1});
    for (int frame = 0; frame < kNtscFrames; ++frame) expected.push_back(frame);
    EXPECT_EQ(seen, expected);
}

}  // namespace
