// The description line shows the whole of each test's description, in lines
// that fit the window.
#include "systemtestfixture.h"

namespace {

// Width of the text when drawn in the 13-point system font; every check that a line fits the
// window uses this measure.
float widthOf(const std::string& text) {
    return appkit::AttributedString(text, appkit::TextAttributes::systemFont(13)).size().width;
}

// Rejoins the lines with single spaces and skips empty lines, so a correct break returns the
// source text: {"one two", "", "three"} gives "one two three".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

}  // namespace

using Description = SystemTestProgram;

// For each test, sets its description and requires three things: the lines rejoin to the whole
// description, they span more than one line, and none is wider than the field's frame. The
// kTestOuter description is then put back for the screenshot.
TEST_F(Description, EveryTestsDescriptionShowsWholeWithinTheWindow) {
    launch();
    const float width = controller->m_descText->frame().size.width;
    for (int test = 0; test < kTestCount; ++test) {
        controller->m_descText->setStringValue(kTestDescriptions[test]);
        const auto lines = controller->m_descText->lines();
        EXPECT_EQ(joined(lines), kTestDescriptions[test]) << "test " << test;
        EXPECT_GT(lines.size(), 1u);
        for (const auto& line : lines) EXPECT_LE(widthOf(line), width) << "test " << test << ": " << line;
    }
    controller->m_descText->setStringValue(kTestDescriptions[kTestOuter]);
    EXPECT_TRUE(appkit::test::grabPng(*nib.mainWindow, appkit::test::artifactPath("systemtest-description.png")));
}

TEST(DescriptionLines, BreakBetweenWordsAndKeepTheRestOnTheLast) {
    const std::string text = "one two three four five six seven eight nine ten";
    // One point more than "one two three", so the first line holds exactly those three words and
    // the fourth does not fit.
    const float width = widthOf("one two three") + 1;
    const auto lines = breakIntoLines(text, width, 10);
    EXPECT_EQ(joined(lines), text);
    for (const auto& line : lines) EXPECT_LE(widthOf(line), width) << line;
    EXPECT_GT(lines.size(), 3u);

    // With only two lines allowed, the first is still cut at the width and the second takes every
    // remaining word, however wide that makes it.
    const auto two = breakIntoLines(text, width, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], "one two three");
    EXPECT_EQ(joined(two), text) << "what does not fit stands on the last line";
    // A word wider than the width is never split; it stands whole on its own line.
    EXPECT_EQ(breakIntoLines("unbreakable", 1, 3), std::vector<std::string>{"unbreakable"});
    EXPECT_TRUE(breakIntoLines("", 100, 3).empty());
    // Leading, trailing and repeated spaces collapse to single spaces between the words.
    EXPECT_EQ(breakIntoLines("  spaced   out  ", 1000, 3), std::vector<std::string>{"spaced out"});
}
