/*
 * Tests plainTextFromRtf, which returns the text of an RTF document, or nothing when the bytes do
 * not start one. The cases show control words turned into characters, hex and Unicode escapes
 * decoded, and groups such as the font table, info and pictures skipped. Unclosed groups still
 * give their text, and text after the top group closes is dropped.
 */
#include <gtest/gtest.h>

#include "appkit/rtf.h"

using appkit::plainTextFromRtf;

TEST(AppkitRtf, PlainTextOfDocuments) {
    struct Case {
        const char* rtf;
        const char* text;
    };
    const Case cases[] = {
        {"{\\rtf1 Hello}", "Hello"},
        {"  {\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}\\f0 A\\par\nB}",
         "A\nB"},
        {"{\\rtf1 a\\tab b\\line c\\\nd}", "a\tb\nc\nd"},
        {"{\\rtf1 \\{braces\\} and \\\\}", "{braces} and \\"},
        {"{\\rtf1\\ansi caf\\'e9 \\'93q\\'94}", "caf\u00e9 \u201cq\u201d"},
        {"{\\rtf1\\mac \\'a5 item}", "\u2022 item"},
        {"{\\rtf1\\uc1 \\u8226? bullet \\u-10179?\\u-8704?}", "\u2022 bullet \U0001F600"},
        {"{\\rtf1 {\\*\\generator Writer;}{\\info{\\title T}}Body}", "Body"},
        {"{\\rtf1 x{\\pict\\pngblip 89504e47}y}", "xy"},
        {"{\\rtf1 a\\bin3 {}}b}", "ab"},
        {"{\\rtf1 unterminated {group", "unterminated group"},
        {"{\\rtf1 done} after", "done"},
    };
    for (const auto& c : cases) {
        const auto text = plainTextFromRtf(c.rtf);
        ASSERT_TRUE(text) << c.rtf;
        EXPECT_EQ(*text, c.text) << c.rtf;
    }
}

TEST(AppkitRtf, OtherBytesAreNoDocument) {
    EXPECT_FALSE(plainTextFromRtf(""));
    EXPECT_FALSE(plainTextFromRtf("Hello"));
    EXPECT_FALSE(plainTextFromRtf("{\\rt"));
    // Leading spaces are allowed, as in the second case above, but any other text before the group
    // is not.
    EXPECT_FALSE(plainTextFromRtf("<html>{\\rtf1 x}"));
}
