/*
 * Tests small toolbox pieces. Fixed-point multiply, ratio and conversion round to nearest and
 * saturate. Pascal strings are copied with a 255-character limit. Process information reports what
 * the program set and refuses bad requests. Gestalt, compare-and-swap and the host clocks are
 * checked too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/cpufeatures.h"
#include "quicktime/toolbox/atomic.h"
#include "quicktime/toolbox/fixmath.h"
#include "quicktime/toolbox/gestalt.h"
#include "quicktime/time/hosttime.h"
#include "quicktime/toolbox/pascalstring.h"
#include "quicktime/toolbox/process.h"

// Fixed is 16.16. The product is rounded to nearest and clamped to the int32 range.
TEST(FixedMath, FixMulRoundsToNearestAndSaturates) {
    struct Case {
        Fixed a;
        Fixed b;
        Fixed product;
    };
    const Case cases[] = {
        {0x00010000, 0x00010000, 0x00010000},
        {0x00018000, 0x00020000, 0x00030000},      // 1.5 x 2
        {-0x00018000, 0x00020000, -0x00030000},
        {0x001DF851, 100, 2997},                   // 29.97 fps x 100 units a frame
        {0x0017F9DB, 125, 2997},                   // 23.976 x 125
        {0x003BF0A3, 100, 5994},
        {0x00180000, 125, 3000},
        {1, 0x00008000, 1},                        // half a unit rounds up
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MAX, INT32_MIN},
    };
    // For example, 1 × 0x8000 is 0x8000 before the 16-bit shift, which is exactly half a unit, and
    // it rounds up to 1.
    for (const Case& c : cases) EXPECT_EQ(FixMul(c.a, c.b), c.product) << c.a << " x " << c.b;
}

// The ratio is numer × 65536 / denom, rounded to nearest. For 2/3 that is 43690.67, which becomes
// 0xAAAB. A zero denominator saturates to INT32_MIN for a negative numerator and to INT32_MAX
// otherwise, including 0/0.
TEST(FixedMath, FixRatioWithZeroDenominatorsSaturatesBySign) {
    struct Case {
        int16_t numer;
        int16_t denom;
        Fixed ratio;
    };
    const Case cases[] = {
        {1, 2, 0x00008000},
        {-1, 2, -0x00008000},
        {1, -2, -0x00008000},
        {2, 3, 0x0000AAAB},
        {-2, 3, -0x0000AAAB},
        {2, -3, -0x0000AAAB},
        {30000, 1001, 0x001DF854},
        {-32768, 1, INT32_MIN},
        {0, 0, INT32_MAX},  // the "no valid rate" mark
        {5, 0, INT32_MAX},
        {-5, 0, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(FixRatio(c.numer, c.denom), c.ratio) << c.numer << "/" << c.denom;
}

// Values beyond the int32 range clamp to it, and NaN gives 0.
TEST(FixedMath, X2FixClampsOutsideValues) {
    EXPECT_EQ(X2Fix(29.97), 0x001DF852);
    EXPECT_EQ(X2Fix(-1.5), -0x00018000);
    EXPECT_EQ(X2Fix(1e12), INT32_MAX);
    EXPECT_EQ(X2Fix(-1e12), INT32_MIN);
    EXPECT_EQ(X2Fix(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(PascalStrings, CopyKeepsAtMost255Characters) {
    Str255 text;
    c2pstrcpy(text, "ZEB Tarn");
    EXPECT_EQ(text[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "ZEB Tarn");

    const std::string longText(300, 'x');
    // 300 characters are cut to 255, so the length byte is 255 and the last character lands at
    // index 255.
    c2pstrcpy(text, longText.c_str());
    EXPECT_EQ(text[0], 255);
    EXPECT_EQ(text[255], 'x');

    c2pstrcpy(text, "");
    EXPECT_EQ(text[0], 0);
}

// Resets the signature and the injected error so that later tests see the defaults.
class ProcessSignature : public ::testing::Test {
protected:
    void TearDown() override {
        quicktime::SetProcessSignature(kUnknownProcessSignature);
        quicktime::SetProcessInformationError(noErr);
    }
};

TEST_F(ProcessSignature, IsWhatTheProgramSet) {
    ProcessSerialNumber psn;
    ASSERT_EQ(GetCurrentProcess(&psn), noErr);
    Str31 name = {};
    ProcessInfoRec info;
    info.processInfoLength = sizeof info;
    info.processName = name;

    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
    EXPECT_EQ(info.processSignature, kUnknownProcessSignature);
    EXPECT_EQ(info.processType, OSType('APPL'));
    EXPECT_GT(name[0], 0);
    EXPECT_LE(name[0], 31);

    // The one-argument form leaves the type at 'APPL'. The two-argument form sets both the
    // signature and the type.
    quicktime::SetProcessSignature('KeyG');
    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
    EXPECT_EQ(info.processSignature, OSType('KeyG'));
    EXPECT_EQ(info.processType, OSType('APPL'));

    quicktime::SetProcessSignature('MACS', 'FNDR');
    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
    EXPECT_EQ(info.processSignature, OSType('MACS'));
    EXPECT_EQ(info.processType, OSType('FNDR'));
}

TEST_F(ProcessSignature, RefusesOtherProcessesAndBadRecords) {
    ProcessSerialNumber psn;
    GetCurrentProcess(&psn);
    ProcessInfoRec info;
    // A length other than sizeof the record is refused with paramErr.
    info.processInfoLength = 60;  // the old platform's length, not this record's
    EXPECT_EQ(GetProcessInformation(&psn, &info), paramErr);

    info.processInfoLength = sizeof info;
    const ProcessSerialNumber other{0, 99};
    EXPECT_EQ(GetProcessInformation(&other, &info), procNotFound);

    // An injected error is returned even for the current process, until it is cleared.
    quicktime::SetProcessInformationError(procNotFound);
    EXPECT_EQ(GetProcessInformation(&psn, &info), procNotFound);
    quicktime::SetProcessInformationError(noErr);
    EXPECT_EQ(GetProcessInformation(&psn, &info), noErr);
}

TEST(Gestalt, AnswersTheVectorUnitAndTheVersion) {
    int32_t response = 0;
    ASSERT_EQ(Gestalt(gestaltPowerPCProcessorFeatures, &response), noErr);
    // The vector-instructions bit of the response matches what the CPU reports.
    EXPECT_EQ((response >> gestaltPowerPCHasVectorInstructions) & 1, HasVectorUnit() ? 1 : 0);
    ASSERT_EQ(Gestalt(gestaltQuickTime, &response), noErr);
    EXPECT_EQ(response, kQuickTimeVersion);
    EXPECT_EQ(Gestalt('none', &response), gestaltUndefSelectorErr);
    EXPECT_EQ(Gestalt(gestaltQuickTime, nullptr), paramErr);
}

// The value is stored only when it equals the expected value, and the result tells whether it was
// stored.
TEST(Atomic, CompareAndSwapStoresOnlyOverTheExpectedValue) {
    int32_t value = 5;
    EXPECT_FALSE(CompareAndSwap(4, 9, &value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(CompareAndSwap(5, 9, &value));
    EXPECT_EQ(value, 9);
}

TEST(HostTime, IsOneMonotonicNanosecondClock) {
    // UpTime is read first, so the later host time can be no earlier. Both readings must fall
    // within a second of each other.
    const uint64_t up = AbsoluteToNanoseconds(UpTime());
    const uint64_t host = AudioConvertHostTimeToNanos(AudioGetCurrentHostTime());
    EXPECT_GE(host, up);
    EXPECT_LT(host - up, 1000000000ull);
}
