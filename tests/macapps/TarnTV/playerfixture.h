// The player's document controller launched in the test harness with its
// main interface, scripted panels and sheets, and movie files written by
// the test in its own root folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TarnTV/mainnib.h"
#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/myplayer.h"
#include "TarnTV/playerregistration.h"
#include "appkit/application.h"
#include "appkit/recordingmodalservices.h"
#include "appkit/testharness.h"
#include "foundation/testroot.h"
#include "quicktime/components/components.h"
#include "quicktime/play/movieplayback.h"
#include "support/moviefixture.h"

namespace playertest {

// A '2vuy' movie of `frames` frames of 1/30 s at 600 a second, of the given
// size, each frame a flat grey of its own.
inline moviefixture::MovieRecipe GreyMovie(uint16_t width, uint16_t height, int frames) {
    moviefixture::TrackSpec video;
    video.width = width;
    video.height = height;
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', width, height, {}, 24, "Component Video")};
    for (int i = 0; i < frames; ++i) {
        video.durations.push_back(20);
        video.samples.push_back(moviefixture::Bytes(size_t(width) * height * 2, uint8_t(64 + 16 * i)));
    }
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {video};
    return recipe;
}

// The player's controller, noting when the program ends.
class EndingController : public tarntv::MyDocumentController {
public:
    void applicationWillTerminate() override {
        ended = true;
        MyDocumentController::applicationWillTerminate();
    }
    bool ended = false;
};

// The document controller launched with its interface, and what a test
// does with it; the components it plays through are the test's.
class LaunchedPlayer {
protected:
    static void StartApplication() {
        appkit::test::ensureApplication();
        EnterMovies();
    }
    void launch() {
        launchWith({});
    }
    // As the program starts with files named on its command line.
    void launchWith(const std::vector<std::string>& files) {
        controller_ = std::make_unique<EndingController>();
        appkit::Application::launch(*controller_, [this] { nib_ = tarntv::loadMainNib(*controller_); }, files);
    }
    void end() {
        controller_.reset();
        appkit::test::processEvents();
        appkit::Application::setDelegate(nullptr);
        appkit::Application::setMainMenu(nullptr);
        nib_ = {};
    }

    std::string writeMovie(const std::string& name, const moviefixture::MovieRecipe& recipe) {
        const std::string path = root_.path() + "/" + name;
        moviefixture::WriteFile(path, moviefixture::BuildMovie(recipe).movie);
        return path;
    }

    tarntv::MyPlayer* open(const std::string& path) {
        auto* player = dynamic_cast<tarntv::MyPlayer*>(controller_->openDocumentWithContentsOfFile(path, true));
        appkit::test::processEvents();
        return player;
    }

    // Makes the document's window main, as a click on it does; on an X
    // server once the server has given it the keys.
    void makeMain(tarntv::MyPlayer& player) {
        player.window()->makeKeyAndOrderFront();
        // A window manager may keep the keys where they were (openbox does
        // for a new window on a busy machine): the person then clicks it.
        appkit::test::bringToFront(*player.window());
        appkit::test::waitFor([&] { return player.window()->isMainWindow(); }, "the player's window main");
    }

    fnd::ScopedTestRoot root_;
    appkit::RecordingModalServices modal_;
    std::unique_ptr<EndingController> controller_;
    tarntv::MainNib nib_;
};

// Without a card: the player's components as the program registers them.
class PlayerTest : public ::testing::Test, protected LaunchedPlayer {
protected:
    static void SetUpTestSuite() { StartApplication(); }
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        RegisterPlayerComponents();
        launch();
    }
    void TearDown() override {
        end();
        quicktime::ResetComponentsForTests();
    }
};

}  // namespace playertest
