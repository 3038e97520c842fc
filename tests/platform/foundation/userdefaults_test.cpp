/*
 * Tests UserDefaults, which keeps its values in a preference domain. Registered defaults answer
 * for keys with no stored value but are never written. Stored values last through synchronize in
 * the current-user, any-host file, and typed readers convert between kinds of value. standard()
 * follows the current application identifier and the current root.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/files.h"
#include "foundation/preferences.h"
#include "foundation/testroot.h"
#include "foundation/userdefaults.h"

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    fnd::ScopedTestRoot root;
};

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsStored) {
    fnd::UserDefaults defaults("com.zeb.TarnControlPanel");
    defaults.registerDefaults({{"TabSelect", int64_t{-1}},
                               {"Tab Offset", int64_t{0}},
                               {"WindowZoom", false},
                               {"TestPatternFiles", plist::Array{}},
                               {"Multiplier", 1.0}});
    EXPECT_EQ(defaults.integerForKey("TabSelect"), -1);
    EXPECT_FALSE(defaults.boolForKey("WindowZoom"));
    EXPECT_TRUE(defaults.arrayForKey("TestPatternFiles").empty());
    EXPECT_EQ(defaults.doubleForKey("Multiplier"), 1.0);

    defaults.setInteger("TabSelect", 4);
    defaults.setBool("WindowZoom", true);
    defaults.setObject("TestPatternFiles", plist::Array{"/a.png", "/b.tif"});
    defaults.setDouble("Multiplier", 2.5);
    EXPECT_EQ(defaults.integerForKey("TabSelect"), 4);
    EXPECT_TRUE(defaults.boolForKey("WindowZoom"));
    EXPECT_EQ(defaults.arrayForKey("TestPatternFiles"), (plist::Array{"/a.png", "/b.tif"}));
    EXPECT_EQ(defaults.doubleForKey("Multiplier"), 2.5);

    // Removing the stored value lets the registered -1 answer again.
    defaults.removeObject("TabSelect");
    EXPECT_EQ(defaults.integerForKey("TabSelect"), -1);
}

TEST_F(UserDefaultsTest, ValuesSurviveSynchronizeButRegisteredOnesAreNotWritten) {
    {
        fnd::UserDefaults defaults("com.zeb.TarnTV");
        defaults.registerDefaults({{"PromptForSave", int64_t{1}}});
        defaults.setInteger("PromptForSave", 0);
        defaults.setObject("Name", "Tarn \xc3\xa9");
        // Registered after values were stored; registration still writes nothing.
        defaults.registerDefaults({{"Unstored", int64_t{9}}});
        ASSERT_TRUE(defaults.synchronize());
    }
    fnd::UserDefaults later("com.zeb.TarnTV");
    EXPECT_EQ(later.integerForKey("PromptForSave"), 0);
    EXPECT_EQ(later.stringForKey("Name"), "Tarn \xc3\xa9");
    // A new object does not have the first object's registrations, and "Unstored" never reached
    // disk.
    EXPECT_FALSE(later.objectForKey("Unstored"));
    // The stored values go to the current-user, any-host scope.
    const auto path = fnd::PreferenceDomain::filePath(
        "com.zeb.TarnTV", {fnd::PreferenceUser::Current, fnd::PreferenceHost::Any});
    EXPECT_TRUE(fnd::fileExists(*path));
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsTheOldPlatformDid) {
    fnd::UserDefaults defaults("conversions");
    struct Case {
        const char* key;
        plist::Value stored;
        int64_t integer;
        bool flag;
        double number;
    };
    // A real is cut toward zero (-2.75 gives -2) and 1e300 is clamped to INT64_MAX. NaN gives
    // integer 0 but flag true. Text "12abc" reads its leading 12, and "YES" gives true with
    // integer 0. Arrays read as zero and false.
    const Case cases[] = {
        {"int", int64_t{7}, 7, true, 7.0},
        {"zero", int64_t{0}, 0, false, 0.0},
        {"real", -2.75, -2, true, -2.75},
        {"huge real", 1e300, INT64_MAX, true, 1e300},
        {"not a number", std::nan(""), 0, true, std::nan("")},
        {"yes", true, 1, true, 1.0},
        {"text YES", "YES", 0, true, 0.0},
        {"text 12abc", "12abc", 12, true, 12.0},
        {"text", "abc", 0, false, 0.0},
        {"array", plist::Array{int64_t{1}}, 0, false, 0.0},
    };
    for (const auto& c : cases) {
        defaults.setObject(c.key, c.stored);
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.flag) << c.key;
        const double number = defaults.doubleForKey(c.key);
        // NaN never equals itself, so it is checked with isnan.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(number)) << c.key;
        } else {
            EXPECT_EQ(number, c.number) << c.key;
        }
    }
    // A missing key reads as 0; a string read of an integer is empty, and so is an array read of
    // text.
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_FALSE(defaults.stringForKey("int"));
    EXPECT_TRUE(defaults.arrayForKey("text").empty());
}

TEST_F(UserDefaultsTest, StandardDefaultsBelongToTheProgramAndTheRoot) {
    fnd::setCurrentApplicationIdentifier("com.zeb.TarnDataRateCalculator");
    // Resetting makes standard() be built anew for the identifier just set.
    fnd::UserDefaults::resetStandard();
    fnd::UserDefaults::standard().setInteger("Preset", 5);
    ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());
    EXPECT_EQ(fnd::UserDefaults("com.zeb.TarnDataRateCalculator").integerForKey("Preset"), 5);
    {
        // A new root starts with no stored value, and the old root's is back after.
        fnd::ScopedTestRoot other;
        // standard() reads from the current root, where "Preset" is not stored.
        EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("Preset"), 0);
    }
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("Preset"), 5);
    // Clears the identifier and resets standard() so later tests do not inherit them.
    fnd::setCurrentApplicationIdentifier("");
    fnd::UserDefaults::resetStandard();
}

}  // namespace
