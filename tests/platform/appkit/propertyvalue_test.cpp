/*
 * Tests reading a PropertyValue as int, double, float and string: numbers truncate and clamp,
 * strings are read from their leading number, and values with no number, such as a colour or an
 * empty value, read as zero and an empty string.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "appkit/propertyvalue.h"

using namespace appkit;

TEST(AppkitPropertyValue, ReadsAsThePlatformsObjectsAnswer) {
    struct Case {
        PropertyValue value;
        int asInt;
        double asDouble;
        const char* asString;
    };
    // -7.9 truncates to -7; "  12abc" skips the spaces and stops at the letter; "-3.5e2x" reads as
    // -350 but as int -3; 11-digit strings and 1e30 clamp to INT_MAX or INT_MIN; NaN reads as int
    // 0.
    const Case cases[] = {
        {PropertyValue(42), 42, 42, "42"},
        {PropertyValue(-7.9), -7, -7.9, "-7.9"},
        {PropertyValue(0.1f), 0, double(0.1f), "0.1"},
        {PropertyValue(true), 1, 1, "1"},
        {PropertyValue("  12abc"), 12, 12, "  12abc"},
        {PropertyValue("-3.5e2x"), -3, -350, "-3.5e2x"},
        {PropertyValue("abc"), 0, 0, "abc"},
        {PropertyValue("99999999999"), INT_MAX, 99999999999.0, "99999999999"},
        {PropertyValue("-99999999999"), INT_MIN, -99999999999.0, "-99999999999"},
        {PropertyValue(1e30), INT_MAX, 1e30, "1e+30"},
        {PropertyValue(std::nan("")), 0, std::nan(""), "nan"},
        {PropertyValue(Color::redColor()), 0, 0, ""},
        {PropertyValue(), 0, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string label = stringValue(c.value);
        EXPECT_EQ(intValue(c.value), c.asInt) << label;
        // NaN never compares equal to itself, so it is checked with isnan.
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(doubleValue(c.value))) << label;
        } else {
            EXPECT_DOUBLE_EQ(doubleValue(c.value), c.asDouble) << label;
        }
        EXPECT_EQ(stringValue(c.value), c.asString);
    }
}

TEST(AppkitPropertyValue, FloatReadingStaysInRangeAndDictionariesFindTheirKeys) {
    // Doubles beyond float range saturate to plus or minus HUGE_VALF.
    EXPECT_EQ(floatValue(PropertyValue(1e300)), HUGE_VALF);
    EXPECT_EQ(floatValue(PropertyValue(-1e300)), -HUGE_VALF);
    EXPECT_EQ(floatValue(PropertyValue("1024")), 1024.0f);

    PropertyDict dict{{"GraphXTicks", 9}, {"GraphColor", Color::greenColor()}};
    ASSERT_NE(find(dict, "GraphXTicks"), nullptr);
    EXPECT_EQ(intValue(*find(dict, "GraphXTicks")), 9);
    // A missing key gives null, not a default value.
    EXPECT_EQ(find(dict, "GraphYTicks"), nullptr);
    EXPECT_TRUE(answersIntValue(PropertyValue("12")));
    EXPECT_FALSE(answersIntValue(PropertyValue(Color::greenColor())));
}
