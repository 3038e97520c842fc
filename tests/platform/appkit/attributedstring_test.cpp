#include <gtest/gtest.h>

#include "appkit/attributedstring.h"
#include "appkittest.h"

using namespace appkit;

namespace {
const Color kDarkBlue = Color::calibrated(0, 0, 0.5f, 1);
const Color kDarkRed = Color::calibrated(0.6f, 0, 0, 1);
}  // namespace

TEST(AppkitAttributedString, ReplacingAndColouringKeepRunsExact) {
    AttributedString report("Heading\n", TextAttributes::systemFont(10, Color::blackColor()));
    report.append(AttributedString("\tline one\n", TextAttributes::systemFont(10, kDarkBlue)));
    ASSERT_EQ(report.length(), 18u);
    Range run;
    EXPECT_EQ(report.attributesAt(3, &run).foregroundColor, Color::blackColor());
    EXPECT_EQ(run, (Range{0, 8}));
    EXPECT_EQ(report.attributesAt(8, &run).foregroundColor, kDarkBlue);
    EXPECT_EQ(run, (Range{8, 10}));

    // Replace "one" in place with a warning in red: three runs, then the tail.
    report.replaceCharacters({14, 3}, AttributedString("TWO!", TextAttributes::systemFont(10, kDarkRed)));
    EXPECT_EQ(report.string(), "Heading\n\tline TWO!\n");
    const auto runs = report.runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].range, (Range{8, 6}));
    EXPECT_EQ(runs[2].range, (Range{14, 4}));
    EXPECT_EQ(runs[2].attributes.foregroundColor, kDarkRed);
    EXPECT_EQ(runs[3].range, (Range{18, 1}));

    // Colouring the red part blue again merges the runs back into one.
    report.addForegroundColor(kDarkBlue, {14, 4});
    EXPECT_EQ(report.runs().size(), 2u);

    // Ranges past the end are clamped rather than trusted.
    report.replaceCharacters({100, 5}, AttributedString("!"));
    EXPECT_EQ(report.string().back(), '!');
    report.addForegroundColor(kDarkRed, {18, 1000});
    EXPECT_EQ(report.attributesAt(1000).foregroundColor, kDarkRed);
}

// Appending text with attributes in place gives what appending the same
// pieces as attributed strings gives: the text, and runs merged where
// neighbours agree, for plain, accented and empty pieces.
TEST(AppkitAttributedString, AppendingTextInPlaceIsAppendingItsString) {
    struct Piece {
        const char* utf8;
        Color color;
    };
    const Piece pieces[] = {{"0001.0      ", Color::blackColor()}, {"400.0      ", kDarkBlue}, {"", kDarkRed},
                            {"300.0 \xC2\xB0", kDarkBlue}, {"\n", Color::blackColor()}, {"\xF0\x9F\x8E\x9E", kDarkRed}};
    AttributedString inPlace, made;
    for (const Piece& piece : pieces) {
        const TextAttributes attributes = TextAttributes::systemFont(10, piece.color);
        inPlace.append(piece.utf8, attributes);
        made.append(AttributedString(piece.utf8, attributes));
    }
    EXPECT_EQ(inPlace, made);
    EXPECT_EQ(inPlace.runs().size(), 4u);  // black, blue (the accented piece joins it), black, red
    EXPECT_EQ(inPlace.string(), made.string());

    // A report rewritten whole takes the new text's runs.
    AttributedString report("old report", TextAttributes::systemFont(12, kDarkRed));
    report.replaceCharacters({0, 100}, inPlace);
    EXPECT_EQ(report, made);
}

// Strings are equal by their text and runs, whatever order their
// attributes were first met in, and runs taken from another string keep
// their own attributes.
TEST(AppkitAttributedString, EqualRunsAreEqualWhateverTheirHistory) {
    const TextAttributes blue = TextAttributes::systemFont(10, kDarkBlue);
    const TextAttributes red = TextAttributes::systemFont(10, kDarkRed);
    AttributedString recoloured("ab", red);
    recoloured.addForegroundColor(kDarkBlue, {0, 1});
    AttributedString appended("a", blue);
    appended.append("b", red);
    EXPECT_EQ(recoloured, appended);

    AttributedString allRed = appended;
    allRed.addForegroundColor(kDarkRed, {0, 1});
    EXPECT_FALSE(allRed == appended);
    EXPECT_EQ(allRed.runs().size(), 1u);

    AttributedString framed("zz", TextAttributes::systemFont(12));
    framed.replaceCharacters({1, 0}, recoloured);
    EXPECT_EQ(framed.string(), "zabz");
    const auto runs = framed.runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].attributes, blue);
    EXPECT_EQ(runs[2].attributes, red);
    EXPECT_EQ(runs[3].attributes, TextAttributes::systemFont(12));
    framed.append(allRed);
    EXPECT_EQ(framed.runs().back().attributes, red);
    EXPECT_EQ(framed.runs().size(), 5u);
}

TEST(AppkitAttributedString, CountsUtf16UnitsAndSurvivesBadUtf8) {
    EXPECT_EQ(AttributedString("\u2022 caf\u00e9").length(), 6u);
    EXPECT_EQ(AttributedString("\U0001F600").length(), 2u) << "outside the basic plane: two units";
    EXPECT_EQ(AttributedString("\U0001F600x").string(), "\U0001F600x");
    const AttributedString bad(std::string("a\xA5\xC3") + "b");  // a Mac Roman bullet, a cut sequence
    EXPECT_EQ(bad.string(), "a\uFFFD\uFFFDb");
    EXPECT_EQ(AttributedString().attributesAt(5), TextAttributes{});
}

class AppkitTextMeasuring : public AppkitTest {};

TEST_F(AppkitTextMeasuring, GrowsWithLengthAndFontSize) {
    float lastWidth = 0;
    for (const char* text : {"1", "1080", "1080i29.97", "1080i29.97 Frame Buffer"}) {
        const Size size = AttributedString(text, TextAttributes::systemFont(10)).size();
        EXPECT_GT(size.width, lastWidth) << text;
        lastWidth = size.width;
    }
    Size last{};
    for (float fontSize : {10.0f, 11.0f, 13.0f, 20.0f}) {
        const Size size = AttributedString("SDI In 1", TextAttributes::systemFont(fontSize)).size();
        EXPECT_GT(size.width, last.width) << fontSize;
        EXPECT_GT(size.height, last.height) << fontSize;
        last = size;
    }
    EXPECT_EQ(AttributedString().size(), (Size{0, 0}));
    // A leading blank counts, as in the "%4.0f" captions.
    EXPECT_GT(AttributedString(" 720").size().width, AttributedString("720").size().width);
    // Two lines are as tall as two single lines.
    const float line = AttributedString("x").size().height;
    EXPECT_NEAR(AttributedString("x\ny").size().height, 2 * line, 0.01);
}

TEST_F(AppkitTextMeasuring, TabStopsPlaceTheColumn) {
    TextAttributes routing = TextAttributes::systemFont(13);
    routing.leftTabStops = std::vector<float>{110};
    const float width = AttributedString("LUT 1\t<=", routing).size().width;
    const float column = AttributedString("<=", routing).size().width;
    EXPECT_NEAR(width, 110 + column, 0.5);
    // The default style stops every 28 points.
    EXPECT_NEAR(AttributedString("ab\tx").size().width, 28 + AttributedString("x").size().width, 0.5);
}
