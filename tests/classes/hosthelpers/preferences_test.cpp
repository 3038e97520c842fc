/*
 * Exercises the registry helpers, which keep typed values in a preference domain and write them
 * out only on RegistrySynchronize. Each test selects the suite's domain in SetUp under a fresh
 * root and goes back to the current application's domain in TearDown. Stored and StoreElsewhere
 * read and write the file through a separate PreferenceDomain, so a test can see what really
 * reached disk or plant values the helpers must reject.
 */
#include "classes/mavkpreferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/preferences.h"
#include "foundation/testroot.h"

namespace {

// The fixture's reader and writer both use this scope, so they address the same file that the
// registry writes.
constexpr fnd::PreferenceScope kAnyUserCurrentHost{fnd::PreferenceUser::Any, fnd::PreferenceHost::Current};

// Each test writes the suite's domain in a fresh root.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryDomain(kTarnPreferencesDomain); }
    void TearDown() override { SetRegistryDomain(kRegistryCurrentApplication); }

    // What another program finds in the domain's file.
    static std::optional<plist::Value> Stored(const std::string& key,
                                              const std::string& domain = kTarnPreferencesDomain) {
        fnd::PreferenceDomain reader(domain);
        return reader.value(key, kAnyUserCurrentHost);
    }
    // Another program writes the domain's file.
    static void StoreElsewhere(const std::string& key, plist::Value value) {
        fnd::PreferenceDomain writer(kTarnPreferencesDomain);
        writer.setValue(key, std::move(value), kAnyUserCurrentHost);
        // Synchronising here puts the value in the file before the registry reads it.
        ASSERT_TRUE(writer.synchronize(kAnyUserCurrentHost));
    }

    fnd::ScopedTestRoot root;
};

TEST_F(RegistryTest, AMissingIntegerStoresItsDefault) {
    // A missing key takes the first default and keeps it: the second call, with 9, still returns
    // the stored 7.
    EXPECT_EQ(GetRegistryIntValue("Video Format", 7), 7);
    EXPECT_EQ(GetRegistryIntValue("Video Format", 9), 7);
    ASSERT_TRUE(RegistrySynchronize());
    EXPECT_EQ(Stored("Video Format"), plist::Value(int64_t{7}));
}

TEST_F(RegistryTest, AnIntegerOfAnotherTypeOrRangeIsReplacedByTheDefault) {
    struct Case {
        const char* key;
        plist::Value stored;
    };
    // A text, a double, and integers of ±2^40, which don't fit 32 bits, are all refused, and the
    // file ends up holding the default, -3, in their place.
    const Case cases[] = {
        {"text", plist::Value("12")},
        {"double", plist::Value(1.5)},
        {"too large", plist::Value(int64_t{1} << 40)},
        {"too small", plist::Value(-(int64_t{1} << 40))},
    };
    for (const auto& c : cases) StoreElsewhere(c.key, c.stored);
    // The domain is selected again once the file holds the planted values, so the registry reads
    // start from that file.
    SetRegistryDomain(kTarnPreferencesDomain);
    for (const auto& c : cases) {
        EXPECT_EQ(GetRegistryIntValue(c.key, -3), -3) << c.key;
    }
    ASSERT_TRUE(RegistrySynchronize());
    for (const auto& c : cases) EXPECT_EQ(Stored(c.key), plist::Value(int64_t{-3})) << c.key;
}

TEST_F(RegistryTest, IntegersRoundTripAtTheirLimits) {
    for (const int32_t value : {INT32_MIN, -1, 0, INT32_MAX}) {
        SetRegistryIntValue("limit", value);
        EXPECT_EQ(GetRegistryIntValue("limit", 5), value);
    }
}

TEST_F(RegistryTest, AMissingDoubleIsNotStored) {
    EXPECT_EQ(GetRegistryDoubleValue("Gamma", 2.2), 2.2);
    SetRegistryIntValue("other", 1);  // so that the domain's file is written
    ASSERT_TRUE(RegistrySynchronize());
    // Unlike an integer, a missing double's default is only returned and never written; the int
    // write makes sure a file exists to check.
    EXPECT_FALSE(Stored("Gamma").has_value());
    SetRegistryDoubleValue("Gamma", 1.8);
    EXPECT_EQ(GetRegistryDoubleValue("Gamma", 2.2), 1.8);
}

TEST_F(RegistryTest, NothingReachesTheFileBeforeSynchronising) {
    SetRegistryIntValue("Board", 2);
    SetRegistryDoubleValue("Mix", 0.25);
    SetRegistryStringValue("Include String", "*");
    // Before RegistrySynchronize the values live only in the registry, so another reader finds
    // none.
    EXPECT_FALSE(Stored("Board").has_value());
    ASSERT_TRUE(RegistrySynchronize());
    EXPECT_EQ(Stored("Board"), plist::Value(int64_t{2}));
    EXPECT_EQ(Stored("Mix"), plist::Value(0.25));
    EXPECT_EQ(Stored("Include String"), plist::Value("*"));
}

TEST_F(RegistryTest, StringsFitTheBufferWithTheirZeroOrAreRefused) {
    SetRegistryStringValue("Exclude String", "abcde");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // abcde needs 6 bytes with its zero, so a size of 5 is refused and the buffer stays as it was.
    // A missing key, a zero or negative size, and an integer value are refused too.
    EXPECT_FALSE(GetRegistryStringValue("Exclude String", buffer, 5));
    EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx");
    EXPECT_FALSE(GetRegistryStringValue("missing", buffer, sizeof buffer));
    EXPECT_FALSE(GetRegistryStringValue("Exclude String", buffer, 0));
    EXPECT_FALSE(GetRegistryStringValue("Exclude String", buffer, -1));
    EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx");
    ASSERT_TRUE(GetRegistryStringValue("Exclude String", buffer, 6));
    EXPECT_STREQ(buffer, "abcde");

    SetRegistryIntValue("number", 4);
    EXPECT_FALSE(GetRegistryStringValue("number", buffer, sizeof buffer));
}

TEST_F(RegistryTest, TextsKeepTheirBytes) {
    SetRegistryStringValue("Include String", "caf\xC3\xA9 \xA5");
    // A null text leaves the earlier value in place.
    SetRegistryStringValue("Include String", nullptr);
    ASSERT_TRUE(RegistrySynchronize());
    SetRegistryDomain(kTarnPreferencesDomain);
    char buffer[16];
    ASSERT_TRUE(GetRegistryStringValue("Include String", buffer, sizeof buffer));
    // The bytes come back unchanged after a round trip through the file.
    EXPECT_STREQ(buffer, "caf\xC3\xA9 \xA5");
}

TEST_F(RegistryTest, TheCurrentApplicationsDomainUntilAProgramChooses) {
    const std::string previous = fnd::currentApplicationIdentifier();
    fnd::setCurrentApplicationIdentifier("com.zeb.TarnSystemTest");
    // The current application's domain is resolved while the test identifier is set, so the value
    // lands in that identifier's file and not in the suite's.
    SetRegistryDomain(kRegistryCurrentApplication);
    SetRegistryIntValue("Frames", 30);
    ASSERT_TRUE(RegistrySynchronize());
    fnd::setCurrentApplicationIdentifier(previous);
    EXPECT_EQ(Stored("Frames", "com.zeb.TarnSystemTest"), plist::Value(int64_t{30}));
    EXPECT_FALSE(Stored("Frames").has_value());
}

}  // namespace
