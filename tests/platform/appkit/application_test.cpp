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

class ApplicationTest : public AppkitTest {};

TEST_F(ApplicationTest, LaunchBuildsTheInterfaceThenOpensFilesThenFinishes) {
    LaunchRecorder recorder;
    std::unique_ptr<Window> window;
    Application::launch(recorder, [&] {
        recorder.log.push_back("interface");
        window = std::make_unique<Window>(Rect{0, 0, 100, 100});
    }, {"/presets/a.tarn", "/presets/b.tarn"});
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"will finish", "interface", "open /presets/a.tarn",
                                                      "open /presets/b.tarn", "did finish"}));

    // A window brought to the front makes the application active, once. (The
    // offscreen platform never takes the focus away again, so resigning
    // cannot be shown here.)
    recorder.log.clear();
    window->makeKeyAndOrderFront();
    test::runUntil([&] { return !recorder.log.empty(); }, 5);
    Window other(Rect{0, 0, 50, 50});
    other.makeKeyAndOrderFront();
    test::runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"active"}));
    Application::setDelegate(nullptr);
}
