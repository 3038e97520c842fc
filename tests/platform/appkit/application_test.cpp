#include <gtest/gtest.h>

#include "appkit/application.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;

namespace {

struct LaunchRecorder : AppDelegate {
    std::vector<std::string> log;
    void applicationWillFinishLaunching() override { log.push_back("will finish"); }
    void applicationDidFinishLaunching() override { log.push_back("did finish"); }
    bool applicationOpenFile(const std::string& path) override { return log.push_back("open " + path), true; }
    void applicationWillBecomeActive() override { log.push_back("active"); }
    void applicationWillResignActive() override { log.push_back("inactive"); }
};

}  // namespace

class AppkitApplication : public AppkitTest {};

TEST_F(AppkitApplication, LaunchBuildsTheInterfaceThenOpensFilesThenFinishes) {
    LaunchRecorder recorder;
    std::unique_ptr<Window> window;
    Application::launch(recorder, [&] {
        recorder.log.push_back("interface");
        window = std::make_unique<Window>(Rect{0, 0, 100, 100});
    }, {"/presets/a.tarn", "/presets/b.tarn"});
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"will finish", "interface", "open /presets/a.tarn",
                                                      "open /presets/b.tarn", "did finish"}));

    // The launched application is active: its first window's activation is no change.
    window->makeKeyAndOrderFront();
    test::processEvents();
    test::setApplicationActive(true);
    EXPECT_EQ(recorder.log.back(), "did finish");

    // The delegate hears each change of activation once.
    test::setApplicationActive(false);
    recorder.log.clear();
    test::setApplicationActive(true);
    test::setApplicationActive(true);
    test::setApplicationActive(false);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"active", "inactive"}));
    Application::setDelegate(nullptr);
}
