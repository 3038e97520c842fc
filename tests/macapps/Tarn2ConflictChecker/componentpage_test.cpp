/*
 * Tests the conflict checker's components page, which lists registered codec components of the
 * checked formats whose makers are not accepted. The fixture resets the component registry when
 * built and when destroyed, and loads the main nib into its controller. Two Continue clicks reach
 * the page, so each test registers its components before that. The last test calls
 * appendConflictingComponentType alone; it appends one line per conflicting component and answers
 * whether it appended anything.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Tarn2ConflictChecker/componentconflicts.h"
#include "Tarn2ConflictChecker/mainnib.h"
#include "quicktime/components/components.h"
#include "support/wizardtest.h"

namespace conflictchecker {

namespace {

// Every registered component shares this entry point; the page only reads the registration data.
ComponentResult doNothing(ComponentParameters*, void*) { return noErr; }

void registerCodec(OSType type, OSType subType, OSType manufacturer, const char* name) {
    // A failed ASSERT only returns from this helper, so a failed registration is reported but the
    // test goes on.
    ASSERT_NE(RegisterComponent({type, subType, manufacturer, 0, 0}, doNothing, name), nullptr);
}

}  // namespace

class ConflictCheckerComponents : public testsupport::WizardTest {
protected:
    // Resetting on entry and exit keeps components registered by one test off every other test's
    // page.
    ConflictCheckerComponents() { quicktime::ResetComponentsForTests(); }
    ~ConflictCheckerComponents() override { quicktime::ResetComponentsForTests(); }

    // Pages 0 and 1 each need Continue, and the tab index must be 2 afterwards.
    void showComponentsPage() {
        ASSERT_TRUE(clickButton(controller.m_tabView->viewOfTabViewItem(0), "Continue"));
        ASSERT_TRUE(clickButton(controller.m_tabView->viewOfTabViewItem(1), "Continue"));
        ASSERT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 2);
    }
    // Text with no colour attribute reads as black.
    appkit::Color colourAt(size_t index) const {
        return controller.m_textView3->textStorage().attributesAt(index).foregroundColor.value_or(
            appkit::Color::blackColor());
    }

    MyController controller;
    // Declared after controller, so loadMainNib receives a controller that is already constructed.
    folderscan::WizardWindow wizard = loadMainNib(controller);
};

TEST_F(ConflictCheckerComponents, ListsOnlyOtherMakersCodecsOfTheCheckedFormats) {
    registerCodec('imdc', '2vuy', 'XYZ1', "Other 4:2:2");
    // A numeric maker with no name is printed as a padded 05 with nothing after the dash.
    registerCodec('imco', 'v210', 5, nullptr);
    registerCodec('imdc', '2vuy', 'Zebv', "Tarn 8-bit");
    registerCodec('imco', '2Vuy', 'ZebV', "Tarn 8-bit full range");
    registerCodec('imdc', '2vuy', 'KeyG', "Host 4:2:2");
    registerCodec('imdc', 'v210', 'appl', "Platform 10-bit");
    registerCodec('imdc', 'avc1', 'XYZ1', "Other H.264");  // not a checked format
    // Listed, because its maker code is not on the accepted list.
    registerCodec('imco', '2Vuy', 'Brsz', "Almost accepted");

    showComponentsPage();
    EXPECT_EQ(controller.m_textView3->string(),
              "    imdc / 2vuy / XYZ1 - Other 4:2:2\n"
              "    imco / v210 /   05 - \n"
              "    imco / 2Vuy / Brsz - Almost accepted\n");
    // Conflicts are shown in red; the no-conflict message below is blue.
    EXPECT_EQ(colourAt(0), (appkit::Color{0.8f, 0, 0, 1}));
    EXPECT_TRUE(log.contains("initTab3()"));
}

TEST_F(ConflictCheckerComponents, SaysSoWhenNothingConflicts) {
    registerCodec('imdc', 'v210', 'Zebv', "Tarn 10-bit");
    showComponentsPage();
    EXPECT_EQ(controller.m_textView3->string(), "No conflicting components found");
    EXPECT_EQ(colourAt(0), (appkit::Color{0, 0, 0.5f, 1}));

    // Back on page 1, then forward again: the page is made anew.
    ASSERT_TRUE(clickButton(controller.m_tabView->viewOfTabViewItem(2), "Back"));
    EXPECT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 1);
    registerCodec('imdc', 'v210', 'XYZ1', "Other 10-bit");
    ASSERT_TRUE(clickButton(controller.m_tabView->viewOfTabViewItem(1), "Continue"));
    EXPECT_EQ(controller.m_textView3->string(), "    imdc / v210 / XYZ1 - Other 10-bit\n");
}

TEST_F(ConflictCheckerComponents, SeesTheComponentsInstalledUnderTheRoot) {
    makeFolder("/Library/QuickTime");
    std::filesystem::copy_file(std::filesystem::path(TARN_TEST_MODULES_DIR) / "tarn_test_module.so",
                               inRoot("/Library/QuickTime/TestModule.so"));
    // The copied module is loaded from the test root's component folder, and its codec is listed.
    loadInstalledComponents();
    showComponentsPage();
    EXPECT_EQ(controller.m_textView3->string(), "    imdc / v210 / tmod - Test Module Codec\n");
}

TEST(ComponentConflicts, AppendAnswersWhetherItAppended) {
    quicktime::ResetComponentsForTests();
    registerCodec('imdc', '2vuy', 'XYZ1', "Other");
    const OSType accepted[] = {'XYZ1'};
    std::string text = "kept\n";
    // With the only conflicting maker accepted, nothing is appended and false is returned. With an
    // empty accepted list the line is appended and true is returned.
    EXPECT_FALSE(appendConflictingComponentType('imdc', '2vuy', accepted, text));
    EXPECT_EQ(text, "kept\n");
    EXPECT_TRUE(appendConflictingComponentType('imdc', '2vuy', {}, text));
    EXPECT_EQ(text, "kept\n    imdc / 2vuy / XYZ1 - Other\n");
    quicktime::ResetComponentsForTests();
}

}  // namespace conflictchecker
