/*
 * Tests the lookup of a sound output component by audio device name and manufacturer, run against
 * simulated audio devices and registered HAL sound outputs. The fixture resets the devices before
 * and after each test, and the components after. It also presets found and device to non-zero
 * values, so each test can see what the lookup wrote.
 */
#include <gtest/gtest.h>

#include <string>

#include "quicktime/toolbox/audiodevices.h"
#include "videoout/soundlookup.h"

namespace {

using QYX::QTA::GetAssociatedAudioDeviceByNameAndManufacturer;

class SoundLookupTest : public testing::Test {
protected:
    void SetUp() override { quicktime::ResetAudioDevicesForTests(); }
    void TearDown() override {
        quicktime::ResetAudioDevicesForTests();
        quicktime::ResetComponentsForTests();
    }
    // Every test but the last looks for the same name, manufacturer and 'sdev' type.
    int32_t Lookup() { return GetAssociatedAudioDeviceByNameAndManufacturer("ZEB Tarn", "ZEB Video", 'sdev', &found, &device); }

    Component found = reinterpret_cast<Component>(1);
    uint32_t device = 77;
};

TEST_F(SoundLookupTest, TheFirstMatchingDeviceAndItsOutput) {
    quicktime::AddSimulatedAudioDevice({7, "Built-in Output", "Platform", "builtin-uid"});
    quicktime::AddSimulatedAudioDevice({41, "ZEB Tarn", "ZEB Video", "tarn-uid-1"});
    quicktime::AddSimulatedAudioDevice({42, "ZEB Tarn", "ZEB Video", "tarn-uid-2"});
    quicktime::RegisterHALSoundOutput("builtin-uid");
    const Component second = quicktime::RegisterHALSoundOutput("tarn-uid-2");
    const Component first = quicktime::RegisterHALSoundOutput("tarn-uid-1");
    ASSERT_EQ(Lookup(), noErr);
    // Devices are searched in their own order, so device 41's output wins even though device 42's
    // output was registered first.
    EXPECT_EQ(found, first);
    EXPECT_NE(found, second);
    EXPECT_EQ(device, 41u);
}

TEST_F(SoundLookupTest, AnUnreadableNameDoesNotDisqualify) {
    quicktime::AddSimulatedAudioDevice({5, "Other", "ZEB Video", "tarn-uid"});
    quicktime::MakeAudioDevicePropertyUnreadable(5, kAudioDevicePropertyDeviceName);
    const Component output = quicktime::RegisterHALSoundOutput("tarn-uid");
    // The device's name cannot be read, yet its matching manufacturer is enough for it to be
    // chosen.
    ASSERT_EQ(Lookup(), noErr);
    EXPECT_EQ(found, output);
    EXPECT_EQ(device, 5u);
}

TEST_F(SoundLookupTest, NoMatchingDeviceOrOutput) {
    // With no devices, the lookup fails with paramErr and clears found.
    EXPECT_EQ(Lookup(), paramErr);
    EXPECT_EQ(found, nullptr);

    quicktime::AddSimulatedAudioDevice({41, "ZEB Tarn", "ZEB Video", "tarn-uid"});
    const Component other = quicktime::RegisterHALSoundOutput("builtin-uid");
    found = reinterpret_cast<Component>(1);
    testing::internal::CaptureStdout();
    // A matching device whose UID no registered output carries gives -200, clears found, leaves
    // device at 77 and prints the components it saw, the other output among them.
    EXPECT_EQ(Lookup(), -200);
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(device, 77u);
    char line[64];
    std::snprintf(line, sizeof line, "component %x sdev halx ",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(other)));
    EXPECT_NE(dump.find(line), std::string::npos) << dump;

    // An unreadable UID fails the same way.
    quicktime::MakeAudioDevicePropertyUnreadable(41, kAudioDevicePropertyDeviceUID);
    EXPECT_EQ(Lookup(), -200);
}

TEST_F(SoundLookupTest, ALongNameIsCutAndDoesNotMatch) {
    // A 300-character name is cut: asking for its first 255 characters matches, while asking for
    // all 300 does not.
    quicktime::AddSimulatedAudioDevice({1, std::string(300, 'n'), "ZEB Video", "u"});
    quicktime::RegisterHALSoundOutput("u");
    EXPECT_EQ(GetAssociatedAudioDeviceByNameAndManufacturer(std::string(255, 'n').c_str(), "ZEB Video", 'sdev',
                                                             &found, &device),
              noErr);
    EXPECT_EQ(GetAssociatedAudioDeviceByNameAndManufacturer(std::string(300, 'n').c_str(), "ZEB Video", 'sdev',
                                                             &found, &device),
              paramErr);
}

}  // namespace
