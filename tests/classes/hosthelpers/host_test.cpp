/*
 * Checks the host helpers against stubbed toolbox state. The system version is read from a
 * property list written under a per-test root. The current application's signature and errors come
 * from process-information setters. QuickTime's version comes through Gestalt, and components come
 * from a registry that is emptied around each test. Fixtures restore the shared stub state in
 * TearDown so that one case's settings don't reach the next, and each table-driven test writes its
 * input, calls the helper and compares the answer.
 */
#include "classes/mavkhost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/fourcc.h"
#include "foundation/files.h"
#include "foundation/plist.h"
#include "foundation/root.h"
#include "foundation/testroot.h"
#include "quicktime/toolbox/gestalt.h"
#include "quicktime/toolbox/process.h"

namespace {

// Each test gets a fresh root through the root field, so the version file exists only once a test
// writes it.
class SystemVersion : public ::testing::Test {
protected:
    // The version file's host path, its folder made.
    static std::string Path() {
        // Maps the system path into the test root; create_directories makes its folders so that
        // the atomic writes below can succeed.
        const std::string path = *fnd::pathInRoot("/System/Library/CoreServices/SystemVersion.plist");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }
    // Write stores raw bytes, which lets a test plant a truncated or keyless list; WriteVersion
    // stores a well-formed list whose ProductVersion may be of any plist type.
    void Write(const std::string& bytes) { ASSERT_TRUE(fnd::writeFileAtomically(Path(), bytes)); }
    void WriteVersion(const plist::Value& version) {
        ASSERT_TRUE(plist::writeAtomically(Path(), plist::Dict{{"ProductName", "Mac OS X"}, {"ProductVersion", version}}));
    }

    fnd::ScopedTestRoot root;
};

TEST_F(SystemVersion, ComparedNumericallyWithTiger) {
    struct Case {
        const char* version;
        bool tigerOrLater;
    };
    // Versions compare part by part as numbers, not as text: 10.10 and 10.39 are later than 10.4
    // although they sort before it as strings, 10.04 counts as 10.4, and a bare 10 or anything
    // below 10.4 is earlier.
    constexpr Case cases[] = {
        {"10.4", true},   {"10.10", true}, {"10.3.9", false}, {"10.4.11", true}, {"10.39", true},
        {"10.04", true},  {"9.2.2", false}, {"11.0", true},   {"10", false},     {"10.3", false},
    };
    for (const auto& c : cases) {
        WriteVersion(c.version);
        // The version comes back exactly as stored, so the comparison works on the same text the
        // file holds.
        ASSERT_EQ(GetMacOSVersion(), std::optional<std::string>(c.version));
        EXPECT_EQ(MacOSIsTigerOrLater(), c.tigerOrLater) << c.version;
    }
}

// Each of these gives no version and a false Tiger answer: no file, a non-string ProductVersion,
// an unterminated document, and a dict without the key.
TEST_F(SystemVersion, NoVersionWithoutAReadableText) {
    EXPECT_FALSE(GetMacOSVersion().has_value());
    EXPECT_FALSE(MacOSIsTigerOrLater());
    WriteVersion(int64_t{10});
    EXPECT_FALSE(GetMacOSVersion().has_value());
    Write("<?xml version=\"1.0\"?><plist><dict><key>ProductVersion</key>");
    EXPECT_FALSE(GetMacOSVersion().has_value());
    Write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductName</key><string>x</string></dict></plist>");
    EXPECT_FALSE(GetMacOSVersion().has_value());
    EXPECT_FALSE(MacOSIsTigerOrLater());
}

class ProcessSignature : public ::testing::Test {
protected:
    // The process stubs are shared by every test, so the error code and signature go back to their
    // resting values after each one.
    void TearDown() override {
        quicktime::SetProcessInformationError(noErr);
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }
};

TEST_F(ProcessSignature, ApplicationsAndTheFinderAreKnownByTheirSignature) {
    struct Case {
        const char* creator;
        const char* type;
        const char* answer;
    };
    constexpr Case cases[] = {
        {"KeyG", "APPL", "KeyG"}, {"MACS", "FNDR", "FNDR"}, {"KeyG", "FNDR", "????"},
        {"MACS", "APPL", "MACS"}, {"KeyG", "appe", "????"},
    };
    for (const auto& c : cases) {
        quicktime::SetProcessSignature(FourCCFromText(c.creator), FourCCFromText(c.type));
        EXPECT_EQ(FourCCText(GetCurrentAppID()), c.answer) << c.creator << "/" << c.type;
    }
}

TEST_F(ProcessSignature, AFailedProcessQueryIsReportedAndUnknown) {
    quicktime::SetProcessSignature(FourCC("KeyG"));
    // With the query failing, the stored signature is ignored: the error number is printed with
    // the function's name, and the unknown signature comes back.
    quicktime::SetProcessInformationError(procNotFound);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetCurrentAppID(), kUnknownProcessSignature);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error -600 returned from GetProcessInformation()!\n");
}

TEST(HostApplications, NamesAndTheirFallback) {
    struct Case {
        OSType code;
        const char* name;
    };
    // Known codes map to fixed names, and two codes can share one name. A code with no entry falls
    // back to its own characters; lookup is case sensitive, so keyg misses KeyG. Small numbers
    // such as 5 and 63 print as a right-aligned two-digit value.
    const Case cases[] = {
        {FourCC("KeyG"), "Final Cut Pro"},
        {FourCC("????"), "Unknown application"},
        {FourCC("SAc2"), "Color Finesse"},
        {FourCC("SAp2"), "Color Finesse"},
        {FourCC("fez!"), "iChat"},
        {FourCC("svos"), "SimpleVideoOut"},
        {FourCC("ZbTV"), "ZEB TARN TV"},
        {5, "QuickTime Application (  05)"},
        {63, "QuickTime Application (  63)"},
        {FourCC("abcd"), "QuickTime Application (abcd)"},
        {FourCC("keyg"), "QuickTime Application (keyg)"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetApplicationString(c.code), c.name) << FourCCText(c.code);
    }
}

TEST(QuickTimeVersion, AnsweredThroughGestalt) {
    int32_t version = 0;
    EXPECT_EQ(GetQuickTimeVersion(&version), noErr);
    EXPECT_EQ(version, kQuickTimeVersion);
    // A null out-pointer is accepted and still reports success.
    EXPECT_EQ(GetQuickTimeVersion(nullptr), noErr);
    // Until missing goes out of scope, Gestalt fails for the QuickTime selector; that error is
    // passed back, and version keeps the value it had.
    quicktime::ScopedGestaltFailure missing(gestaltQuickTime);
    version = 1;
    EXPECT_EQ(GetQuickTimeVersion(&version), gestaltUndefSelectorErr);
    EXPECT_EQ(version, 1);
}

// This component entry answers noErr to every request, so opening and closing instances succeed.
ComponentResult OpenAndCloseEntry(ComponentParameters*, void*) { return noErr; }

class ComponentLookUp : public ::testing::Test {
protected:
    // The registry is emptied first so that registrations from earlier tests can't match. The two
    // imdc components differ only in subtype and maker, and the vout one falls outside every imdc
    // query.
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        scaler = Register("imdc", "2vuy", "KeyG");
        codec = Register("imdc", "v210", "ZebV");
        Register("vout", "TarX", "ZebV");
    }
    void TearDown() override { quicktime::ResetComponentsForTests(); }

    // The array references of size 5 let only four-character literals, plus their zero, compile.
    static Component Register(const char (&type)[5], const char (&subType)[5], const char (&maker)[5]) {
        ComponentDescription d;
        d.componentType = FourCC(type);
        d.componentSubType = FourCC(subType);
        d.componentManufacturer = FourCC(maker);
        return RegisterComponent(d, OpenAndCloseEntry, "test");
    }

    Component scaler = nullptr;
    Component codec = nullptr;
};

TEST_F(ComponentLookUp, FindsByAllThreeCodes) {
    EXPECT_EQ(FindSpecifiedComponent(FourCC("imdc"), FourCC("2vuy"), FourCC("KeyG")), scaler);
    EXPECT_EQ(FindSpecifiedComponent(FourCC("imdc"), FourCC("v210"), FourCC("ZebV")), codec);
    EXPECT_EQ(FindSpecifiedComponent(FourCC("imdc"), FourCC("2vuy"), FourCC("ZebV")), nullptr);
    // A zero subtype and maker match anything; of the two imdc components, the scaler, registered
    // first, is returned.
    EXPECT_EQ(FindSpecifiedComponent(FourCC("imdc"), 0, 0), scaler);
}

TEST_F(ComponentLookUp, OpenInstancesAreCountedAndListed) {
    EXPECT_FALSE(ComponentHasOpenInstance(FourCC("imdc"), FourCC("v210"), FourCC("ZebV")));
    ComponentInstance first = OpenComponent(codec);
    ComponentInstance second = OpenComponent(codec);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(ComponentHasOpenInstance(FourCC("imdc"), FourCC("v210"), FourCC("ZebV")));
    EXPECT_FALSE(ComponentHasOpenInstance(FourCC("imdc"), FourCC("2vuy"), FourCC("KeyG")));
    EXPECT_FALSE(ComponentHasOpenInstance(FourCC("imdc"), FourCC("none"), FourCC("ZebV")));

    testing::internal::CaptureStdout();
    // With the last argument false, only components that have instances are listed; true also
    // lists the scaler with 0. Zero codes show as 00 in the heading, and the vout component is
    // left out by its type.
    listOpenComponents(FourCC("imdc"), 0, 0, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   Open instances of imdc /   00 /   00:\n"
              "      imdc / v210 / ZebV  - 2 instance(s)\n");
    testing::internal::CaptureStdout();
    listOpenComponents(FourCC("imdc"), 0, 0, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   Open instances of imdc /   00 /   00:\n"
              "      imdc / 2vuy / KeyG  - 0 instance(s)\n"
              "      imdc / v210 / ZebV  - 2 instance(s)\n");
    CloseComponent(first);
    CloseComponent(second);
    // Closing both instances clears the count, so each open adds one instance and each close
    // releases one.
    EXPECT_FALSE(ComponentHasOpenInstance(FourCC("imdc"), FourCC("v210"), FourCC("ZebV")));
}

}  // namespace
