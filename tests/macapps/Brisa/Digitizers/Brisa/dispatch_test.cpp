/*
 * Checks the digitizer entry's dispatch and its fixed answers. Selectors it does not handle answer
 * -2201, and CanDo answers 1 for a fixed list of selectors only. An entry call without a Digitizer
 * object answers -1 and still closes. ResultForThrown turns a caught exception into the selector's
 * result. Further tests check the error codes of several setters, the constant capability and
 * default answers, the current flags per input, the bounds check on the digitizer rect, and how
 * the device name is read from the subtype's string list.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Brisa/vdodispatch.h"
#include "componentsupport/runtime/exceptions.h"
#include "digitizerfixture.h"

namespace digitizertest {
namespace {

using QYX::VDO::Brisa::Entry;

TEST_F(DigitizerTest, UnknownSelectorsReachPrivateDispatchAndAreNotImplemented) {
    ASSERT_EQ(Open(), noErr);
    // Zero, negative, in-between and out-of-range selectors all answer -2201.
    for (const int16_t selector : {0, 98, -5, 12, 600})
        EXPECT_EQ(Call(selector, 0), -2201) << "selector " << selector;
    // The private selectors take their words from word 0 in argument order.
    EXPECT_EQ(Call(QYX::VDO::kVDSetAVSyncPatternSelect, nullptr, 0), noErr);
    // Setting the compressed frame size with two words answers noErr.
    EXPECT_EQ(Call(QYX::VDO::kVDSetCompressedFrameSizeSelect, 1, 2), noErr);
    uint32_t words[3];
    // Reading the RP-188 words answers -2201 before any frame has been delivered.
    EXPECT_EQ(Call(QYX::VDO::kVDGetRP188Select, nullptr, words), -2201) << "no timecode yet";
}

TEST_F(DigitizerTest, CanDoAnswersTheListedSelectorsOnly) {
    ASSERT_EQ(Open(), noErr);
    // These are exactly the selectors CanDo answers 1 for; the loop from -10 to 600 covers every
    // listed selector and its neighbours, and every other selector must answer 0.
    const std::set<int> listed = {-4, -3, -2, -1, 1,  2,  3,  4,  5,  25, 26, 59, 60, 61, 62, 63, 64, 68, 69, 70,
                                  71, 72, 74, 75, 76, 77, 78, 81, 88, 92, 94, 95, 96, 97, 563, 564, 565};
    for (int selector = -10; selector <= 600; ++selector) {
        EXPECT_EQ(Call(kComponentCanDoSelect, static_cast<int16_t>(selector)), listed.count(selector) ? 1 : 0)
            << "selector " << selector;
    }
    // The version selector answers 0x00010100.
    EXPECT_EQ(Call(kComponentVersionSelect), 0x00010100);
}

// With null storage, an ordinary selector answers -1 and close still answers noErr, so a failed
// open can always be closed.
TEST_F(DigitizerTest, AnInstanceWithoutAnObjectAnswersMinusOneAndClosesCleanly) {
    ComponentParameters params;
    params.what = QYX::VDO::kVDGetInputSelect;
    params.paramSize = 4;
    int16_t input = 0;
    params.params[0] = reinterpret_cast<uintptr_t>(&input);
    EXPECT_EQ(Entry(&params, nullptr), -1);
    params.what = kComponentCloseSelect;
    EXPECT_EQ(Entry(&params, nullptr), noErr);
}

TEST(DigitizerDispatch, ThrownResultsAreMappedToTheSelectorsResult) {
    // ResultForThrown takes no argument and reads the exception in flight, so it is called inside
    // catch(...); 12345 marks a thrower that did not throw.
    const auto resultOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return QYX::VDO::ResultForThrown();
        }
        return ComponentResult{12345};
    };
    EXPECT_EQ(resultOf([] { throw QYX::LWE::OSErr(-50); }), -50);
    // 0x8001 as a 16-bit OSErr is -32767, and it stays negative once widened to a 32-bit result.
    EXPECT_EQ(resultOf([] { throw QYX::LWE::OSErr(static_cast<OSErr>(0x8001)); }), -32767) << "sign-extended";
    EXPECT_EQ(resultOf([] { throw QYX::LWE::OSStatus(-2202); }), -2202);
    EXPECT_EQ(resultOf([] { throw QYX::LWE::IOReturn(static_cast<int32_t>(0xE00002C0)); }),
              static_cast<int32_t>(0xE00002C0));
    // A bare long is passed through as its value.
    EXPECT_EQ(resultOf([] { throw static_cast<long>(static_cast<int32_t>(0xE00002BC)); }),
              static_cast<int32_t>(0xE00002BC));
    // Allocation failures, parameter errors and any exception of another type all answer -1.
    EXPECT_EQ(resultOf([] { throw QYX::LWE::BadAllocation(); }), -1);
    EXPECT_EQ(resultOf([] { throw QYX::LWE::ParameterError(); }), -1);
    EXPECT_EQ(resultOf([] { throw std::string("other"); }), -1);
}

TEST_F(DigitizerTest, FailuresOfOperationsAnswerTheirCodes) {
    ASSERT_EQ(Open(), noErr);
    uint16_t value = 0;
    // Brightness cannot be set and answers -2201.
    EXPECT_EQ(Call(QYX::VDO::kVDSetBrightnessSelect, &value), -2201);
    // Input 99 lies past the inputs, so the call answers -1.
    EXPECT_EQ(Call(QYX::VDO::kVDSetInputSelect, static_cast<int16_t>(99)), -1);
    // Standard 2 is refused with -2202 while standard 1 is accepted.
    EXPECT_EQ(Call(QYX::VDO::kVDSetInputStandardSelect, static_cast<int16_t>(2)), -2202);
    EXPECT_EQ(Call(QYX::VDO::kVDSetInputStandardSelect, static_cast<int16_t>(1)), noErr);
    uint64_t id = 0;
    // A zero ID is refused with -2212 whether or not the other pointer is null; a non-zero device
    // ID with a null input pointer is accepted.
    EXPECT_EQ(Call(QYX::VDO::kVDSelectUniqueIDsSelect, &id, &id), -2212);
    EXPECT_EQ(Call(QYX::VDO::kVDSelectUniqueIDsSelect, nullptr, &id), -2212);
    id = 7;
    EXPECT_EQ(Call(QYX::VDO::kVDSelectUniqueIDsSelect, &id, nullptr), noErr);
}

TEST_F(DigitizerTest, FixedAnswers) {
    ASSERT_EQ(Open(), noErr);
    DigitizerInfo info;
    ASSERT_EQ(Call(QYX::VDO::kVDGetDigitizerInfoSelect, &info), noErr);
    EXPECT_EQ(info.inputCapabilityFlags, 0x1783);
    EXPECT_EQ(info.outputCapabilityFlags, 0x18000038);
    EXPECT_EQ(info.outputCurrentFlags, 0x18000038);
    EXPECT_EQ(info.inputCurrentFlags, static_cast<int32_t>(0x80001001)) << "525i29.97";
    EXPECT_EQ(info.minDestHeight, 24);
    EXPECT_EQ(info.minDestWidth, 32);
    EXPECT_EQ(info.maxDestHeight, 4096);
    EXPECT_EQ(info.maxDestWidth, 4096);

    uint16_t d[7];
    // The seven defaults are two zeros, four 0x8000 and a final zero.
    ASSERT_EQ(Call(QYX::VDO::kVDGetVideoDefaultsSelect, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]), noErr);
    EXPECT_EQ((std::vector<uint16_t>(d, d + 7)), (std::vector<uint16_t>{0, 0, 0x8000, 0x8000, 0x8000, 0x8000, 0}));

    Rect rect{1, 2, 3, 4};
    // The rect starts at {1, 2, 3, 4} so the check shows the call wrote zeros into it.
    ASSERT_EQ(Call(QYX::VDO::kVDGetVBlankRectSelect, static_cast<int16_t>(0), &rect), noErr);
    EXPECT_EQ(rect, (Rect{0, 0, 0, 0}));
    ASSERT_EQ(Call(QYX::VDO::kVDGetMaxSrcRectSelect, static_cast<int16_t>(5), &rect), noErr);
    // For input 5 the maximum source rect is the 486 by 720 raster.
    EXPECT_EQ(rect, (Rect{0, 0, 486, 720}));
    int16_t format = 0;
    ASSERT_EQ(Call(QYX::VDO::kVDGetInputFormatSelect, static_cast<int16_t>(3), &format), noErr);
    EXPECT_EQ(format, 7);

    Str255 driver;
    ASSERT_EQ(Call(QYX::VDO::kVDGetSoundInputDriverSelect, driver), noErr);
    // The driver name is a Pascal string: byte 0 is its length and the characters follow.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(driver + 1), driver[0]), "ZEB Tarn");
    uint64_t device = 5, input = 6;
    // Both IDs start non-zero so the zeros are shown to have been written.
    ASSERT_EQ(Call(QYX::VDO::kVDGetUniqueIDsSelect, &device, &input), noErr);
    EXPECT_EQ(device, 0u);
    EXPECT_EQ(input, 0u);

    CodecQ spatial = 77, temporal = 77;
    uint32_t time = 77;
    // Only the temporal quality and time are written (both zero); spatial quality keeps its 77.
    ASSERT_EQ(Call(QYX::VDO::kVDGetCompressionTimeSelect, OSType{'2vuy'}, static_cast<int16_t>(24), nullptr,
                   &spatial, &temporal, &time),
              noErr);
    EXPECT_EQ(spatial, 77u) << "untouched";
    EXPECT_EQ(temporal, 0u);
    EXPECT_EQ(time, 0u);
}

TEST_F(DigitizerTest, CurrentFlagsFollowTheInputsRate) {
    ASSERT_EQ(Open(), noErr);
    struct Case {
        int16_t input;  // with every row supported, the table's row - 1
        int32_t flags;
    };
    const Case cases[] = {{2, static_cast<int32_t>(0x80001002)},   // 720p50
                          {10, static_cast<int32_t>(0x80001000)},  // 1080i30
                          {4, static_cast<int32_t>(0x80001001)},   // 720p59.94
                          {8, static_cast<int32_t>(0x80001002)}};  // 1080i25
    for (const Case& c : cases) {
        ASSERT_EQ(Call(QYX::VDO::kVDSetInputSelect, c.input), noErr);
        int32_t in = 0, out = 0;
        ASSERT_EQ(Call(QYX::VDO::kVDGetCurrentFlagsSelect, &in, &out), noErr);
        EXPECT_EQ(in, c.flags) << "input " << c.input;
        // The output flags stay at 0x18000038 for every input.
        EXPECT_EQ(out, 0x18000038);
    }
}

TEST_F(DigitizerTest, DigitizerRectMustLieInsideTheRaster) {
    ASSERT_EQ(Open(), noErr);
    Rect tooWide{0, 0, 486, 721};
    // 721 is one column past the 720-wide raster and is refused with -2202.
    EXPECT_EQ(Call(QYX::VDO::kVDSetDigitizerRectSelect, &tooWide), -2202);
    Rect inside{10, 10, 100, 100};
    EXPECT_EQ(Call(QYX::VDO::kVDSetDigitizerRectSelect, &inside), noErr);
    Rect exact{0, 0, 486, 720};
    // A rect equal to the full raster is accepted and read back unchanged.
    EXPECT_EQ(Call(QYX::VDO::kVDSetDigitizerRectSelect, &exact), noErr);
    Rect got;
    ASSERT_EQ(Call(QYX::VDO::kVDGetDigitizerRectSelect, &got), noErr);
    EXPECT_EQ(got, exact);
}

TEST_F(DigitizerTest, DeviceNameOfTwoHundredFiftyFiveCharactersKeepsItsTerminatorInside) {
    ComponentResources resources;
    // String list 2032 holds a 255-character device name followed by a second string.
    resources.stringLists.push_back({2032, {std::string(255, 'x'), "codec"}});
    ComponentDescription description;
    description.componentType = 'vdig';
    description.componentSubType = '2vuy';
    description.componentManufacturer = 'Test';
    const Component longName = RegisterComponent(
        description, [](ComponentParameters* p, void* s) { return Entry(p, static_cast<Digitizer*>(s)); }, "Long",
        resources);
    ASSERT_EQ(OpenAComponent(longName, &instance), noErr);
    unsigned char name[257];
    // name[256] is a guard byte just past the 256 bytes of a Str255.
    name[256] = 0xAB;  // one past a Str255
    uint32_t flags = 0;
    ASSERT_EQ(Call(QYX::VDO::kVDGetDeviceNameAndFlagsSelect, name, &flags), noErr);
    // The 255-character name is cut to 254 so its zero terminator lands at byte 255 inside the
    // Str255, and the guard byte is left untouched.
    EXPECT_EQ(name[0], 254);
    EXPECT_EQ(name[255], 0);
    EXPECT_EQ(name[256], 0xAB);
    // The flags come back as 1.
    EXPECT_EQ(flags, 1u);
}

TEST_F(DigitizerTest, DeviceNameComesFromTheSubtypesList) {
    for (const OSType subtype : {OSType{'v210'}, OSType{'2vuy'}}) {
        ASSERT_EQ(Open(subtype), noErr);
        Str255 name;
        uint32_t flags = 0;
        ASSERT_EQ(Call(QYX::VDO::kVDGetDeviceNameAndFlagsSelect, name, &flags), noErr);
        // The subtype picks the string list the name is read from.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]),
                  subtype == 'v210' ? "ZEB Tarn 10-bit 4:2:2" : "ZEB Tarn 8-bit 4:2:2");
        // The name is followed by a zero byte right after its last character.
        EXPECT_EQ(name[name[0] + 1], 0);
        CloseComponent(instance);
        instance = nullptr;
    }
}

}  // namespace
}  // namespace digitizertest
