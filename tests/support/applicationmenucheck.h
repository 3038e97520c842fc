// The application's menu as a person uses it, for every program's tests: its
// title clicked in the window's bar (twice, the menu dismissed between), About
// chosen by click showing the program's sheet on its window, and Command-Q
// typed in the freshly shown window ending the application.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "appkit/application.h"
#include "appkit/menu.h"
#include "appkit/recordingmodalservices.h"
#include "appkit/testharness.h"
#include "appkit/window.h"

namespace testsupport {

// Command-Q typed in the window reaches the application's end; the
// program's delegate is kept.
inline void ExpectCommandQEndsTheApplication(appkit::Window& window) {
    struct Ending : appkit::AppDelegate {
        bool terminated = false;
        void applicationWillTerminate() override { terminated = true; }
    } ending;
    appkit::AppDelegate* delegate = appkit::Application::delegate();
    appkit::Application::setDelegate(&ending);
    appkit::test::typeKeys(window, u"q", appkit::CommandKeyMask);
    appkit::test::processEvents();
    EXPECT_TRUE(ending.terminated);
    appkit::Application::setDelegate(delegate);
}

inline void ExpectApplicationMenuWorks(appkit::Window& window, const std::string& name) {
    ASSERT_TRUE(window.showsMainMenu());
    // The program's name titles its untitled windows and alerts.
    EXPECT_EQ(appkit::Application::displayName(), name);
    for (int look = 0; look < 2; ++look) {
        ASSERT_TRUE(appkit::test::openMenuBarMenu(window, name)) << look;
        const appkit::Menu* shown = appkit::test::shownMenu();
        ASSERT_NE(shown, nullptr) << look;
        ASSERT_NE(shown->itemWithTitle("About " + name), nullptr);
        ASSERT_NE(shown->itemWithTitle("Quit " + name), nullptr);
        EXPECT_TRUE(shown->itemWithTitle("Quit " + name)->isEnabled());
        appkit::test::dismissMenu();
    }

    appkit::RecordingModalServices modal;
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window, name));
    ASSERT_TRUE(appkit::test::chooseMenuItem("About " + name));
    ASSERT_EQ(modal.alerts().size(), 1u);
    EXPECT_EQ(modal.alerts()[0].alert.messageText, name);
    EXPECT_EQ(modal.alerts()[0].window, &window);
    EXPECT_TRUE(modal.answerAlert(appkit::AlertFirstButtonReturn));

    window.makeKeyAndOrderFront();
    ExpectCommandQEndsTheApplication(window);
}

}  // namespace testsupport
