// The player on a simulated TARN 2 through the real playback components and
// the simulated Muxer in stepped mode, and what its end-to-end tests read
// back: the card's frames and output frame register, the start timecode the
// video output was given, the player window beside its info drawer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TarnTV/myvideoout.h"
#include "TarnTV/playerregistration.h"
#include "platform/quicktime/movietestsupport.h"
#include "playerfixture.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/time/timecode.h"
#include "support/simmuxerfixture.h"
#include "videoout/videooutput.h"

namespace playertest {

class PlayerEndToEnd : public simmuxertest::SimMuxerFixture, protected LaunchedPlayer {
protected:
    // The output frame register of channel 2, which the Muxer plays out on.
    static constexpr uint32_t kOutputFrameRegister = 7;
    static_assert(muxersim::SimMuxer::kOutputChannel == MAVK_CHANNEL2);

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

    // The items of a main-menu menu as it opens.
    appkit::Menu& Update(const char* title) {
        appkit::Menu& menu = *appkit::Application::mainMenu()->itemWithTitle(title)->submenu();
        menu.update();
        return menu;
    }

    const uint8_t* CardFrame(uint32_t cardFrame) {
        return card().FrameMemory() + size_t{cardFrame} * card().CurrentFrameBufferSize();
    }

    // The video output component's object, which keeps the start timecode it was given.
    static QYX::VO::Brisa::VideoOutput* Output() {
        ComponentDescription looking{};
        looking.componentType = 'vout';
        looking.componentSubType = 'TarX';
        looking.componentManufacturer = 'ZebV';
        return reinterpret_cast<QYX::VO::Brisa::VideoOutput*>(
            GetComponentRefcon(FindNextComponent(nullptr, &looking)));
    }
    // Checks the start timecode the output holds: drop frame or not, and its fields.
    static void ExpectStartTimecode(bool dropFrame, const TimeCodeRecord& expected) {
        QYX::VO::Brisa::VideoOutput* output = Output();
        ASSERT_NE(output, nullptr);
        TimeCodeDef definition{};
        TimeCodeRecord start{};
        ASSERT_TRUE(output->GetTimeCode(&definition, &start));
        EXPECT_EQ((definition.flags & tcDropFrame) != 0, dropFrame);
        EXPECT_EQ(start.hours, expected.hours);
        EXPECT_EQ(start.minutes, expected.minutes);
        EXPECT_EQ(start.seconds, expected.seconds);
        EXPECT_EQ(start.frames, expected.frames);
    }

    // The card frame now on screen, named by `identify` (-1 for none); the
    // card's output frame register must name the frame the Muxer shows.
    int OnScreen(const std::function<int(const uint8_t*)>& identify) {
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        if (shown.empty() || !shown.back().picture) return -1;
        EXPECT_EQ(card().Reg(kOutputFrameRegister), shown.back().cardFrame);
        return identify(CardFrame(shown.back().cardFrame));
    }

    // Plays the movie from where it stands, a period at a time, until the
    // last of `frames` is on screen or 40 periods have passed. Answers the
    // frames named while it played, in the order the card showed them.
    std::vector<int> WatchPlay(tarntv::MyPlayer& player, int frames,
                               const std::function<int(const uint8_t*)>& identify) {
        const Movie movie = player.movie()->qtMovie();
        player.movieView()->start();
        std::vector<int> seen;
        size_t known = muxer().ShownFrames().size();
        for (int period = 0; period < 40 && (seen.empty() || seen.back() != frames - 1); ++period) {
            MoviesTask(movie, 0);
            appkit::test::processEvents();
            muxer().Step(1);
            if (muxer().ShownFrames().size() > known) seen.push_back(OnScreen(identify));
            known = muxer().ShownFrames().size();
        }
        player.movieView()->stop();
        return seen;
    }

    // Shows the frame where the movie stands, as the output does within a
    // period of starting, then plays it (WatchPlay). Answers the frame
    // standing and those played.
    std::vector<int> PlayAndWatch(tarntv::MyPlayer& player, int frames,
                                  const std::function<int(const uint8_t*)>& identify) {
        MoviesTask(player.movie()->qtMovie(), 0);
        muxer().Step(1);
        std::vector<int> seen{OnScreen(identify)};
        const std::vector<int> played = WatchPlay(player, frames, identify);
        seen.insert(seen.end(), played.begin(), played.end());
        return seen;
    }

    // Opens the document's info drawer and writes the window with the drawer beside it.
    void ShowInfoAndGrab(tarntv::MyPlayer& player, const std::string& fileName) {
        player.ShowInfo();
        appkit::test::waitFor([&] { return player.drawer()->state() == appkit::Drawer::Open; });
        player.updateInfoWindow();
        player.movieView()->setNeedsDisplay(true);
        appkit::test::processEvents();
        EXPECT_TRUE(appkit::test::grabPng({player.window(), &player.drawer()->panel()},
                                          appkit::test::artifactPath(fileName)));
    }

    // Resigning main ends output and gives the movie its window's world back.
    void ExpectResignEndsOutput(tarntv::MyPlayer& player, CGrafPtr windowWorld) {
        player.window()->orderOut();
        appkit::test::processEvents();
        EXPECT_FALSE(player.videoOutRunning());
        EXPECT_FALSE(controller_->videoOut()->running());
        CGrafPtr after = nullptr;
        GetMovieGWorld(player.movie()->qtMovie(), &after, nullptr);
        EXPECT_EQ(after, windowWorld);
    }
};

// The same with movies the 'ffmpeg' program writes; skipped without it.
class PlayerFfmpeg : public PlayerEndToEnd {
protected:
    void SetUp() override {
        if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
        PlayerEndToEnd::SetUp();
    }

    // A movie of ffmpeg's test picture at 29.97, 720 wide and `rows` tall,
    // panned 32 pixels a frame so that every frame differs everywhere;
    // `options` name its codec and whatever else it carries.
    std::string WriteTestPicture(const std::string& name, int rows, int frames, const std::string& options) {
        const std::string path = root_.path() + "/" + name;
        EXPECT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=1440x" + std::to_string(rows) +
                                          ":rate=30000/1001 -vf crop=720:" + std::to_string(rows) +
                                          ":x=32*n -frames:v " + std::to_string(frames) + " " + options + " " + path));
        return path;
    }
};

}  // namespace playertest
