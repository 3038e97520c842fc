/*
 * Table-driven checks of two frame-info helpers: dpxTimecodeWord, which packs a timecode record
 * into a word, and codecName, which reads the length-prefixed name in an ImageDescription.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TarnTV/frameinfo.h"

using tarntv::codecName;
using tarntv::dpxTimecodeWord;

TEST(FrameInfo, TimecodeBecomesABcdWord) {
    struct Case { TimeCodeRecord record; uint32_t word; };
    // Each field's two decimal digits become two hex digits of the word, so {23, 59, 59, 29} reads
    // 0x23595929.
    const Case cases[] = {
        {{1, 2, 3, 4}, 0x01020304},
        {{23, 59, 59, 29}, 0x23595929},
        {{0, 0, 0, 0}, 0x00000000},
        {{10, 40, 15, 24}, 0x10401524},
    };
    for (const auto& c : cases) EXPECT_EQ(dpxTimecodeWord(c.record), c.word) << std::hex << c.word;
}

TEST(FrameInfo, CodecNameIsBoundedByItsField) {
    ImageDescription description{};
    const char stored[] = "Component Video 2vuy and a name far longer than the field";
    struct Case { uint8_t lengthByte; std::string name; };
    // The name field's first byte is the length and 31 characters follow it. A length over 31,
    // such as 200, still yields only those 31 characters.
    const Case cases[] = {
        {4, "Comp"},
        {0, ""},
        {31, std::string(stored, 31)},
        {200, std::string(stored, 31)},  // a length byte that says more than the field holds
    };
    std::memcpy(description.name + 1, stored, sizeof description.name - 1);
    for (const auto& c : cases) {
        description.name[0] = c.lengthByte;
        EXPECT_EQ(codecName(description), c.name) << int(c.lengthByte);
    }
}
