/*
 * Checks the modal services through the shared instance. A RecordingModalServices built in a test
 * becomes ModalServices::shared() and records every alert, sheet, open panel and beep. It answers
 * each one from a scripted answer on the next event-loop pass, or when the test calls answerAlert.
 * The tests with no recorder in scope use the Qt service that shared() then returns, and drive the
 * shown alert through the test helpers for pressing, typing and reading titles. Each test orders
 * its windows out at the end, and the titling test restores the display name it changed, so later
 * tests start from the same state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "appkit/application.h"
#include "appkit/recordingmodalservices.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;

class AppkitModalServices : public AppkitTest {
protected:
    Window window{Rect{100, 100, 400, 300}};
};

TEST_F(AppkitModalServices, RecordingServicesAnswerAlertsAsScriptedOrLater) {
    RecordingModalServices services;
    // Constructing the recorder is enough to make it the shared instance; the identity check
    // guards that every call below reaches the recorder and not the platform service.
    EXPECT_EQ(&ModalServices::shared(), &services);

    // The confirmation of a removal: Cancel first (1000), OK second (1001).
    const Alert confirm{"Are you sure you want to remove the files?",
                        "We recommend you remove these files according to the manufacture guidelines.",
                        {"Cancel", "OK"},
                        AlertStyle::Critical};
    std::vector<int> answers;
    // A scripted answer is used by the next alert begun; the second button's code is the 1001
    // expected below.
    services.scriptAlertAnswer(AlertSecondButtonReturn);
    ModalServices::shared().beginAlertSheet(window, confirm, [&](int code) { answers.push_back(code); });
    EXPECT_TRUE(answers.empty());  // answered from the event loop, as a real sheet is
    // Processing events is what delivers the scripted answer to the handler.
    test::processEvents();
    EXPECT_EQ(answers, (std::vector<int>{1001}));

    // Unscripted: it waits until the test answers; an alert without buttons has "OK".
    ModalServices::shared().beginAlertSheet(window, {"Error:", "No Tarn hardware available", {}},
                                            [&](int code) { answers.push_back(code); });
    // With no script queued, the alert stays shown until the test answers it.
    EXPECT_TRUE(services.isAlertShown());
    // alerts() keeps every alert begun, in order, answered or not, so index 0 is the confirmation
    // and index 1 the error.
    ASSERT_EQ(services.alerts().size(), 2u);
    EXPECT_EQ(services.alerts()[1].window, &window);
    // The empty button list was recorded as a single OK.
    EXPECT_EQ(services.alerts()[1].alert.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(services.alerts()[0].alert.style, AlertStyle::Critical);
    // answerAlert returns true while an alert waits and false once none is left, so the second
    // call adds no answer.
    EXPECT_TRUE(services.answerAlert(AlertFirstButtonReturn));
    EXPECT_FALSE(services.answerAlert(AlertFirstButtonReturn));
    EXPECT_EQ(answers, (std::vector<int>{1001, 1000}));

    ModalServices::shared().beep();
    EXPECT_EQ(services.beeps(), 1);
}

TEST_F(AppkitModalServices, SheetsEndWithTheirHandlerAndStayUpUntilOrderedOut) {
    RecordingModalServices services;
    Window sheet(Rect{0, 0, 200, 100});
    int ended = -1;
    // The parent is put on screen before the sheet is attached to it.
    window.makeKeyAndOrderFront();
    ModalServices::shared().beginSheet(sheet, window, [&](int code) { ended = code; });
    EXPECT_EQ(window.attachedSheet(), &sheet);
    EXPECT_EQ(services.sheets(), (std::vector<Window*>{&sheet}));
    // endSheet calls the handler with the given code and detaches the sheet but leaves it visible;
    // ordering it out is a separate step.
    ModalServices::shared().endSheet(sheet, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(window.attachedSheet(), nullptr);
    EXPECT_TRUE(sheet.isVisible());
    sheet.orderOut();
    ModalServices::shared().endSheet(sheet, 2);  // no longer a sheet: nothing
    EXPECT_EQ(ended, 1);
    window.orderOut();
}

TEST_F(AppkitModalServices, OpenPanelKeepsOnlyTheFileTypesAsked) {
    RecordingModalServices services;
    // mkdtemp fills in the trailing XXXXXX in place, so the buffer must be writable; the directory
    // is removed at the end.
    char folder[] = "/tmp/tarn-panel-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::filesystem::create_directory(dir + "/Presets");

    // Each case gives the panel options, the paths the scripted user picks (nullopt for a
    // cancelled panel), and the response and paths the handler must see.
    struct Case {
        OpenPanelOptions options;
        std::optional<std::vector<std::string>> answer;
        int response;
        std::vector<std::string> chosen;
    };
    // Bars.PNG passes a png filter despite its upper-case extension; notes.txt fails one and the
    // panel answers Cancel with no paths; with no types and the third flag off only the first of
    // two picks is kept, with it on both; a folder is refused when only files may be chosen and
    // kept when folders may; a nullopt answer cancels.
    const Case cases[] = {
        {{true, false, false, "", {"png", "tif"}}, std::vector<std::string>{dir + "/Bars.PNG"}, OKButton,
         {dir + "/Bars.PNG"}},
        {{true, false, false, "", {"png"}}, std::vector<std::string>{dir + "/notes.txt"}, CancelButton, {}},
        {{true, false, false, "", {}}, std::vector<std::string>{dir + "/a.bit", dir + "/b.bit"}, OKButton,
         {dir + "/a.bit"}},
        {{true, false, true, "", {}}, std::vector<std::string>{dir + "/a.bit", dir + "/b.bit"}, OKButton,
         {dir + "/a.bit", dir + "/b.bit"}},
        {{true, false, false, "", {"tarn"}}, std::vector<std::string>{dir + "/Presets"}, CancelButton, {}},
        {{false, true, false, "", {}}, std::vector<std::string>{dir + "/Presets"}, OKButton, {dir + "/Presets"}},
        {{true, false, false, "", {"png"}}, std::nullopt, CancelButton, {}},
    };
    for (const auto& c : cases) {
        int response = -1;
        std::vector<std::string> chosen;
        // The script is set before each run so that each panel uses its own answer.
        services.scriptOpenPanelAnswer(c.answer);
        ModalServices::shared().runOpenPanel(c.options, [&](int r, const std::vector<std::string>& paths) {
            response = r;
            chosen = paths;
        });
        // The handler is called from the event loop, so the checks wait until events are
        // processed.
        test::processEvents();
        EXPECT_EQ(response, c.response) << (c.answer ? c.answer->front() : "cancelled");
        EXPECT_EQ(chosen, c.chosen);
    }
    // Every run is recorded, refused picks included.
    EXPECT_EQ(services.openPanels().size(), std::size(cases));
    std::filesystem::remove_all(dir);
}

TEST_F(AppkitModalServices, QtAlertSheetAnswersWithThePressedButton) {
    // No recorder is constructed here, so this is the Qt service and the alert is really shown.
    ModalServices& qtServices = ModalServices::shared();
    window.makeKeyAndOrderFront();
    std::vector<int> answers;
    qtServices.beginAlertSheet(window, {"Save changes?", "", {"Save", "Cancel", "Don't Save"}},
                               [&](int code) { answers.push_back(code); });
    // Events are processed first so that the alert is on screen for pressAlertButton.
    test::processEvents();
    EXPECT_TRUE(test::pressAlertButton("Don't Save"));
    // The third button answers 1002, after 1000 and 1001 for the first two.
    EXPECT_EQ(answers, (std::vector<int>{1002}));
    test::processEvents();
    EXPECT_FALSE(test::pressAlertButton("Save"));  // gone
    window.orderOut();
}

// Tab moves the focus from button to button of an alert, the focused one
// drawn with its ring; Space presses the focused button, Return the default
// one wherever the focus is.
TEST_F(AppkitModalServices, QtAlertButtonsTakeTheFocusFromTheKeyboard) {
    window.makeKeyAndOrderFront();
    std::vector<int> answers;
    const Alert alert{"Save changes?", "", {"Save", "Cancel", "Don't Save"}};
    // Presses Tab up to three times, once per button, until the named button has the focus, and
    // reports whether it got there.
    const auto focusOn = [&](const std::string& title) {
        for (int i = 0; i < 3 && test::focusedAlertButton() != title; ++i) test::typeKeys(window, u"\t");
        return test::focusedAlertButton() == title;
    };
    ModalServices::shared().beginAlertSheet(window, alert, [&](int code) { answers.push_back(code); });
    test::processEvents();
    ASSERT_TRUE(test::shownAlert());
    ASSERT_TRUE(focusOn("Cancel"));
    EXPECT_TRUE(test::alertButtonShowsFocusRing("Cancel"));
    EXPECT_FALSE(test::alertButtonShowsFocusRing("Save"));
    test::grabShownAlertPng(test::artifactPath("alert-cancel-focused.png"));
    // Shift-Tab moves the focus back off Cancel.
    test::typeKeys(window, u"\t", ShiftKeyMask);
    EXPECT_NE(test::focusedAlertButton(), "Cancel");
    ASSERT_TRUE(focusOn("Cancel"));
    // Return answers with the first button, Save, though Cancel has the focus.
    test::typeKeys(window, u"\r");
    EXPECT_EQ(answers, (std::vector<int>{AlertFirstButtonReturn}));

    ModalServices::shared().beginAlertSheet(window, alert, [&](int code) { answers.push_back(code); });
    test::processEvents();
    ASSERT_TRUE(test::shownAlert());
    ASSERT_TRUE(focusOn("Don't Save"));
    // Space presses the focused Don't Save, the third button.
    test::typeKeys(window, u" ");
    EXPECT_EQ(answers, (std::vector<int>{AlertFirstButtonReturn, AlertThirdButtonReturn}));
    test::processEvents();
    EXPECT_FALSE(test::shownAlert());
    window.orderOut();
}

// Untitled windows and alerts carry the program's name as people know it,
// whole, not the name of its file.
TEST_F(AppkitModalServices, WindowsAndAlertsAreTitledWithTheProgramsName) {
    // Saved so the end of the test can restore it for the tests after this one.
    const std::string before = Application::displayName();
    Window titled{Rect{100, 100, 200, 100}};
    titled.setTitle("Data Rates");
    Application::setDisplayName("Tarn Data Rate Calculator");
    // An untitled window shows the display name while title() stays empty; a titled window shows
    // its own title.
    EXPECT_EQ(test::shownTitle(window), "Tarn Data Rate Calculator");
    EXPECT_EQ(window.title(), "");
    EXPECT_EQ(test::shownTitle(titled), "Data Rates");

    window.makeKeyAndOrderFront();
    // The handler may be empty, and the empty button list gives the alert an OK button.
    ModalServices::shared().beginAlertSheet(window, {"Tarn Data Rate Calculator", "", {}, AlertStyle::Informational},
                                            {});
    test::processEvents();
    const auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Tarn Data Rate Calculator");
    EXPECT_TRUE(alert->titleFits);
    EXPECT_TRUE(test::pressAlertButton("OK"));
    window.orderOut();
    Application::setDisplayName(before);
}
