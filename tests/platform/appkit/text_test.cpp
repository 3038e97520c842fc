/*
 * Tests text fields and text views. Values set on a TextField pass through its formatter both
 * ways. Typed keys go through the formatter's partial check one at a time, and the value is read
 * only when editing ends. Fields and views that are not editable ignore typing. The TextView tests
 * cover colour runs kept across replacements, typing, a long text scrolled and copied, RTF files
 * read as plain text, and Return and Escape reaching a sheet's key-equivalent buttons.
 * FramesFormatter is the tests' own seconds:frames formatter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "appkit/button.h"
#include "appkit/formatter.h"
#include "appkit/textfield.h"
#include "appkit/textview.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;
using appkit::test::typeKeys;

namespace {

// Frame counts shown as "seconds:frames" at 30 frames a second. While the
// user types it lets digits and separators in, writes every separator as
// ':' and refuses a third separator, the way the timecode field judges.
class FramesFormatter : public Formatter {
public:
    // 95 frames gives 95/30 = 3 and 95%30 = 5, so "3:5"; a value with no int reading shows as
    // empty.
    std::string stringForObjectValue(const PropertyValue& value) override {
        if (!answersIntValue(value)) return {};
        const int frames = intValue(value);
        return std::to_string(frames / 30) + ":" + std::to_string(frames % 30);
    }
    // Only text with a colon parses: "2:10" becomes 2*30 + 10 = 70. The error argument is never
    // set.
    bool getObjectValue(PropertyValue& value, const std::string& text, std::string*) override {
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return false;
        value = intFromString(text.substr(0, colon)) * 30 + intFromString(text.substr(colon + 1));
        return true;
    }
    // A character other than digits, ':' and '.' refuses with a message, and more than two
    // separators refuse without one. Otherwise every '.' in partial is rewritten to ':', and the
    // result is true only when no '.' had to be rewritten, so the caller sees the string changed.
    bool isPartialStringValid(std::string& partial, Range&, const std::string&, Range, std::string* error) override {
        // The inverted set holds every character that is not allowed, so membership means refusal.
        const CharacterSet allowed = CharacterSet::characterSetWithCharactersInString("0123456789:.").invertedSet();
        for (char c : partial)
            if (allowed.characterIsMember(char32_t(c))) {
                if (error) *error = "Input is not an integer or ':'";
                return false;
            }
        std::string rebuilt;
        int separators = 0;
        bool allColons = true;
        for (char c : partial) {
            if (c == ':' || c == '.') {
                ++separators;
                allColons = allColons && c == ':';
                rebuilt += ':';
            } else {
                rebuilt += c;
            }
        }
        // Typing "12:15:" gives two separators; a further '.' makes three and is refused.
        if (separators > 2) return false;
        partial = rebuilt;
        return allColons;
    }
};

}  // namespace

class AppkitText : public AppkitTest {
protected:
    Window window{Rect{100, 100, 400, 300}};
};

TEST_F(AppkitText, FieldValuesPassThroughTheFormatter) {
    // addSubview returns the added field, now owned by the content view.
    TextField& field = window.contentView().addSubview(std::make_unique<TextField>(Rect{10, 10, 200, 22}));
    field.setIntValue(12);
    EXPECT_EQ(field.stringValue(), "12");
    field.setDoubleValue(0.5);
    EXPECT_EQ(field.text(), "0.5");
    field.setStringValue("42 frames");
    // Without a formatter, intValue reads the leading number of the text.
    EXPECT_EQ(field.intValue(), 42);

    field.setFormatter(std::make_shared<FramesFormatter>());
    field.setIntValue(95);
    EXPECT_EQ(field.text(), "3:5");
    EXPECT_EQ(field.intValue(), 95);
    field.setStringValue("2:10");  // read through the formatter
    // "2:10" is read as 70, while the text stays as it was set.
    EXPECT_EQ(field.intValue(), 70);
    EXPECT_EQ(field.text(), "2:10");

    field.setTextColor(Color::calibrated(0.6f, 0, 0, 1));
    EXPECT_EQ(field.attributedStringValue().attributesAt(0).foregroundColor, Color::calibrated(0.6f, 0, 0, 1));
    field.setAttributedStringValue(AttributedString("1080i25", TextAttributes::systemFont(10, Color::redColor())));
    EXPECT_EQ(field.stringValue(), "1080i25");
    EXPECT_EQ(field.attributedStringValue().attributesAt(0).fontSize, 10);
}

TEST_F(AppkitText, FormatterJudgesEachTypedCharacterAndEndingSendsTheAction) {
    TextField& field = window.contentView().addSubview(std::make_unique<TextField>(Rect{10, 10, 200, 22}));
    field.setFormatter(std::make_shared<FramesFormatter>());
    field.setIntValue(0);
    int actions = 0;
    field.setAction([&](Object&) { ++actions; });
    window.makeKeyAndOrderFront();
    // Selecting the text first makes the typed keys replace it.
    field.selectText();

    // The letter is refused, the '.' becomes ':', the third separator is refused.
    typeKeys(window, u"1x2.15:");
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(field.intValue(), 0);  // nothing read until the edit ends
    typeKeys(window, u".\r");
    EXPECT_EQ(actions, 1);
    // "12:15" reads as 12*30 + 15 = 375 once Return ends the edit.
    EXPECT_EQ(field.intValue(), 12 * 30 + 15);
    EXPECT_EQ(field.text(), "12:15");  // written back by the formatter
    window.orderOut();
}

TEST_F(AppkitText, PlainFieldsTakeTypedTextAndLabelsTakeNone) {
    TextField& field = window.contentView().addSubview(std::make_unique<TextField>(Rect{10, 10, 200, 22}));
    field.setStringValue("MyPreset1");
    window.makeKeyAndOrderFront();
    field.selectText();
    typeKeys(window, u"Studio\r");
    EXPECT_EQ(field.stringValue(), "Studio");

    field.setEditable(false);
    // A field that is not editable refuses first responder, so the next keys reach no field.
    EXPECT_FALSE(field.acceptsFirstResponder());
    typeKeys(window, u"x\r");
    EXPECT_EQ(field.stringValue(), "Studio");
    window.orderOut();
}

TEST_F(AppkitText, TextViewKeepsColourRunsThroughReplacements) {
    TextView& view = window.contentView().addSubview(std::make_unique<TextView>(Rect{0, 0, 400, 300}));
    const Color darkBlue = Color::calibrated(0, 0, 0.5f, 1);
    const Color darkRed = Color::calibrated(0.6f, 0, 0, 1);

    // The program's editing works only while the view is editable.
    view.insertText("refused");
    // insertText while not editable leaves the view empty.
    EXPECT_EQ(view.length(), 0u);
    view.setEditable(true);
    view.selectAll();
    view.deleteSelection();
    view.insertText("Board:\n");
    // The range {0, 7} covers "Board:\n".
    view.setTextColor(Color::blackColor(), {0, 7});
    const size_t pos = view.length();
    view.insertText("Bitfile 2005/01/02\n");
    view.setTextColor(darkBlue, {pos, view.length() - pos});
    view.setEditable(false);

    // The in-place refresh of the bitfile line, with a warning colour.
    view.replaceCharacters({pos + 8, 10}, "2006/03/04 (old)");
    EXPECT_EQ(view.string(), "Board:\nBitfile 2006/03/04 (old)\n");
    auto runs = view.textStorage().runs();
    // One black run for the first line, one dark blue run for the bitfile line.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].attributes.foregroundColor, darkBlue);  // the replacement took the replaced text's colour
    view.setTextColor(darkRed, {pos + 8, 16});
    runs = view.textStorage().runs();
    // Colouring the 16 new characters splits the blue run: black, blue "Bitfile ", red, then blue
    // for the newline.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2].range, (Range{pos + 8, 16}));
    EXPECT_EQ(runs[2].attributes.foregroundColor, darkRed);
    EXPECT_EQ(runs[3].attributes.foregroundColor, darkBlue);

    // Plain text typed after a coloured piece takes its colour.
    view.setEditable(true);
    view.setSelectedRange({view.length(), 0});
    view.insertText("more");
    // "more" follows the blue newline, so it takes dark blue.
    EXPECT_EQ(view.textStorage().attributesAt(view.length() - 1).foregroundColor, darkBlue);

    view.scrollPoint({0, 0});
    EXPECT_EQ(view.scrollOrigin(), (Point{0, 0}));
    test::processEvents();  // the widget takes the text over
}

TEST_F(AppkitText, UserTypingInAnEditableViewReachesItsText) {
    TextView& view = window.contentView().addSubview(std::make_unique<TextView>(Rect{0, 0, 400, 300}));
    view.setString("abc");
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(view);
    test::processEvents();
    view.setSelectedRange({3, 0});
    test::processEvents();
    typeKeys(window, u"d");
    // This first "d" went nowhere, since the view was still not editable.
    EXPECT_EQ(view.string(), "abc");  // not editable
    view.setEditable(true);
    test::processEvents();
    // \x7f deletes the "d" just typed, leaving "abce" with the caret after it.
    typeKeys(window, u"d\x7f" u"e");
    EXPECT_EQ(view.string(), "abce");
    EXPECT_EQ(view.selectedRange(), (Range{4, 0}));
    window.orderOut();
}

TEST_F(AppkitText, ALongTextIsShownSelectedAndCopiedAtBothEnds) {
    TextView& view = window.contentView().addSubview(std::make_unique<TextView>(Rect{0, 0, 400, 300}));
    std::string text;
    // 40000 rows make the text far taller than the 300-point view.
    for (int i = 0; i < 40000; ++i) text += "row " + std::to_string(i) + "\n";
    text += "last";
    view.setString(text);
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(view);
    test::processEvents();
    // What the view shows, dragged over from its top left to the far end of
    // its foot (its y runs up) and copied.
    const auto copyShown = [&] {
        // The view's y runs up, so y 290 is near its top edge and y 5 near its foot.
        test::drag(view, {10, 290}, {370, 5});
        typeKeys(window, u"c", CommandKeyMask);
        return test::clipboardString();
    };

    std::string shown = copyShown();
    EXPECT_LE(text.find(shown), 2u) << shown;  // from within the first row's first characters
    EXPECT_NE(shown.find("row 1\nrow 2\nrow 3\n"), std::string::npos) << shown;
    EXPECT_EQ(view.scrollOrigin(), (Point{0, 0}));

    // End scrolls to the bottom, so the origin moves off zero.
    typeKeys(window, std::u16string(1, EndFunctionKey));
    EXPECT_GT(view.scrollOrigin().y, 0);
    shown = copyShown();
    ASSERT_GT(shown.size(), 30u);
    // The copy must be a suffix of the text, running up to its very end.
    EXPECT_EQ(text.substr(text.size() - shown.size()), shown);
    const std::string end = "row 39998\nrow 39999\nlast";
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end);

    typeKeys(window, std::u16string(1, HomeFunctionKey));
    EXPECT_EQ(view.scrollOrigin(), (Point{0, 0}));
    // Command-A then Command-C selects the whole text and copies it.
    typeKeys(window, u"ac", CommandKeyMask);
    EXPECT_EQ(test::clipboardString(), text);
    EXPECT_EQ(view.selectedRange(), (Range{0, view.length()}));
    window.orderOut();
}

TEST_F(AppkitText, TextViewReadsRtfResourcesAsText) {
    char folder[] = "/tmp/tarn-rtf-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Screen1Text.rtf";
    // The \'93 and \'94 escapes become curly quotes in the text read.
    std::ofstream(path) << "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\n"
                           "\\f0\\fs24 \\cf0 Welcome\\par Remove \\'93old\\'94 files.}";
    TextView& view = window.contentView().addSubview(std::make_unique<TextView>(Rect{0, 0, 400, 300}));
    EXPECT_TRUE(view.readRTFFromFile(path));
    EXPECT_EQ(view.string(), "Welcome\nRemove \u201Cold\u201D files.");
    EXPECT_FALSE(view.readRTFFromFile(path + ".missing"));
    // The failed read leaves the earlier text; 27 counts each curly quote as one, where its UTF-8
    // bytes would make 31.
    EXPECT_EQ(view.length(), 27u);
    std::filesystem::remove_all(folder);
}

TEST_F(AppkitText, ReturnPressesTheSheetsDefaultButtonWithTheTypedTextAndEscapeCancels) {
    // The fixture's window is the sheet here, and parent is the window it attaches to.
    Window parent(Rect{100, 100, 400, 300});
    TextField& name = window.contentView().addSubview(std::make_unique<TextField>(Rect{10, 60, 200, 22}));
    name.setEditable(true);
    std::vector<std::string> pressed;
    // Escape is Cancel's key equivalent and Return is Save's.
    for (const auto& [title, key, x] : {std::tuple{"Cancel", "\033", 10.f}, std::tuple{"Save", "\r", 110.f}}) {
        Button& button = window.contentView().addSubview(std::make_unique<Button>(Rect{x, 10, 90, 28}));
        button.setKeyEquivalent(key);
        // The title is copied into the closure so the action keeps it after the loop ends.
        button.setAction([&pressed, &name, title = std::string(title)](Object&) {
            pressed.push_back(title + " " + name.stringValue());
        });
    }
    parent.makeKeyAndOrderFront();
    parent.beginSheet(window);
    window.makeFirstResponder(name);

    // Return in the name field presses Save, which reads the typed name.
    typeKeys(window, u"Studio\r");
    typeKeys(window, u"\x1b");
    EXPECT_EQ(pressed, (std::vector<std::string>{"Save Studio", "Cancel Studio"}));
    // Return with Command held is no default button's.
    typeKeys(window, u"\r", CommandKeyMask);
    EXPECT_EQ(pressed.size(), 2u);
    parent.endSheet(window);
    window.orderOut();
    parent.orderOut();
}
