#include <gtest/gtest.h>

#include "appkit/application.h"
#include "appkit/textfield.h"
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

// Asked to end, answers no: the program stays for the test's next steps.
struct StayingDelegate : AppDelegate {
    int asked = 0;
    TerminateReply applicationShouldTerminate() override { return ++asked, TerminateCancel; }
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

// A value typed into a field and not yet entered is taken when the program
// is asked to quit, before the delegate decides (and saves); a field left
// as it was sends nothing.
TEST_F(AppkitApplication, QuitTakesTheEditOfAFieldStillBeingEdited) {
    StayingDelegate delegate;
    Application::setDelegate(&delegate);
    Window window(Rect{0, 0, 200, 60});
    TextField& field = window.contentView().addSubview(std::make_unique<TextField>(Rect{10, 10, 100, 24}));
    std::vector<std::string> taken;
    field.setAction([&](Object&) { taken.push_back(field.stringValue()); });
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(field);
    ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));
    Application::terminate();
    EXPECT_TRUE(taken.empty()) << "nothing typed";
    test::typeKeys(window, u"42");
    ASSERT_TRUE(taken.empty()) << "not entered yet";
    Application::terminate();
    EXPECT_EQ(delegate.asked, 2);
    EXPECT_EQ(taken, std::vector<std::string>{"42"});
    Application::terminate();
    EXPECT_EQ(taken, std::vector<std::string>{"42"}) << "taken once";
    Application::setDelegate(nullptr);
}
