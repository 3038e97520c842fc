// What the tests of the two folder-scan wizards share: a fresh root folder
// with an installation tree made in it, scripted alerts and authorization, the
// log captured, and the wizard's buttons found by their titles.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "appkit/button.h"
#include "appkit/recordingmodalservices.h"
#include "appkit/testharness.h"
#include "appkit/view.h"
#include "foundation/log.h"
#include "foundation/testroot.h"
#include "security/authorization.h"
#include "support/outsidefolder.h"

namespace testsupport {

class WizardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { appkit::test::ensureApplication(); }

    // The host path of an old-platform path.
    std::filesystem::path inRoot(const std::string& platformPath) const {
        return std::filesystem::path(root.path()) / platformPath.substr(1);
    }
    bool existsInRoot(const std::string& platformPath) const {
        return std::filesystem::symlink_status(inRoot(platformPath)).type() != std::filesystem::file_type::not_found;
    }
    // A file with its folders.
    void makeFile(const std::string& platformPath) {
        std::filesystem::create_directories(inRoot(platformPath).parent_path());
        std::ofstream(inRoot(platformPath)) << "installed";
    }
    void makeFolder(const std::string& platformPath) { std::filesystem::create_directories(inRoot(platformPath)); }

    // The button of that title among the view's subviews, wherever they nest.
    static appkit::Button* buttonTitled(appkit::View& view, const std::string& title) {
        for (appkit::View* sub : view.subviews()) {
            if (auto* button = dynamic_cast<appkit::Button*>(sub); button && button->title() == title) return button;
            if (appkit::Button* found = buttonTitled(*sub, title)) return found;
        }
        return nullptr;
    }
    // Clicks the button as the user does; false when the page has none of that title.
    static bool clickButton(appkit::View& page, const std::string& title) {
        appkit::Button* button = buttonTitled(page, title);
        if (!button) return false;
        appkit::test::click(*button, {button->bounds().midX(), button->bounds().midY()});
        appkit::test::processEvents();
        return true;
    }

    fnd::ScopedTestRoot root;
    appkit::RecordingModalServices modal;
    security::ScriptedAuthorizer authorizer;
    fnd::LogCapture log;
};

}  // namespace testsupport
