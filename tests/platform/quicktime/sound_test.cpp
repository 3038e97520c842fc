/*
 * Tests a simulated audio hardware layer and the HAL sound output component built on it. Devices
 * added with AddSimulatedAudioDevice appear in the device list in the order they were added. Their
 * name, manufacturer and UID properties are read the way the sound lookup reads them: a size query
 * first, then the read. The fixture clears simulated devices before and after each test, and
 * clears registered components afterwards. A registered sound output component answers its UID
 * through SoundComponentGetInfo and its sample rates through GetSoundOutputInfo. The last test
 * covers CFString reference counting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quicktime/toolbox/audiodevices.h"
#include "quicktime/toolbox/cfstring.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/soundoutput.h"

namespace {

// SetUp clears simulated devices so each test starts with none. TearDown also clears components,
// because some tests register sound outputs with RegisterHALSoundOutput.
class AudioDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { quicktime::ResetAudioDevicesForTests(); }
    void TearDown() override {
        quicktime::ResetAudioDevicesForTests();
        quicktime::ResetComponentsForTests();
    }

    // Reads the list in two steps: the info call gives the byte size, and dividing by
    // sizeof(AudioDeviceID) gives the count. Two devices give 2 * sizeof(AudioDeviceID) bytes and
    // a vector of two.
    static std::vector<AudioDeviceID> DeviceList() {
        uint32_t size = 0;
        EXPECT_EQ(AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr), noErr);
        std::vector<AudioDeviceID> ids(size / sizeof(AudioDeviceID));
        EXPECT_EQ(AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, ids.data()), noErr);
        // The read writes back the number of bytes it filled. Comparing that to the vector's byte
        // size checks that the read returned exactly the count the info call promised.
        EXPECT_EQ(size, ids.size() * sizeof(AudioDeviceID));
        return ids;
    }

    // The text property as the sound lookup reads it: size, then a
    // 256-byte buffer.
    static OSStatus Text(AudioDeviceID id, AudioDevicePropertyID property, std::string* text) {
        uint32_t size = 0;
        // The info call comes first, so a missing device, an unknown property or an unreadable
        // property fails here before any buffer is touched. The size it reports is not used.
        if (const OSStatus err = AudioDeviceGetPropertyInfo(id, 0, false, property, &size, nullptr); err) return err;
        char buffer[256];
        // The capacity passed is 256 bytes, so longer texts are cut to fit. The long-name test
        // expects 255 characters, which leaves room for the terminator.
        size = sizeof buffer;
        if (const OSStatus err = AudioDeviceGetProperty(id, 0, false, property, &size, buffer); err) return err;
        *text = buffer;
        return noErr;
    }
};

}  // namespace

// No simulated device was added, so the info call reports size 0 and the vector is empty.
TEST_F(AudioDevicesTest, ProgramsSeeNoDevice) { EXPECT_TRUE(DeviceList().empty()); }

TEST_F(AudioDevicesTest, DevicesInListOrderWithTheirProperties) {
    quicktime::AddSimulatedAudioDevice({41, "ZEB Tarn", "ZEB Video", "tarn-uid"});
    quicktime::AddSimulatedAudioDevice({7, "Built-in Output", "Platform", "builtin-uid"});
    EXPECT_EQ(DeviceList(), (std::vector<AudioDeviceID>{41, 7}));

    std::string text;
    ASSERT_EQ(Text(41, kAudioDevicePropertyDeviceName, &text), noErr);
    EXPECT_EQ(text, "ZEB Tarn");
    ASSERT_EQ(Text(7, kAudioDevicePropertyDeviceManufacturer, &text), noErr);
    EXPECT_EQ(text, "Platform");
    // Id 99 was never added, so the device check fails before the property is looked up.
    EXPECT_EQ(Text(99, kAudioDevicePropertyDeviceName, &text), kAudioHardwareBadDeviceError);
    EXPECT_EQ(Text(41, 'what', &text), kAudioHardwareUnknownPropertyError);

    CFStringRef uid = nullptr;
    // The UID property is returned as a CFStringRef, so the size passed in is the size of one
    // pointer.
    uint32_t size = sizeof uid;
    ASSERT_EQ(AudioDeviceGetProperty(41, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid), noErr);
    CFStringRef same = CFStringCreateWithCString(kCFAllocatorDefault, "tarn-uid", kCFStringEncodingUTF8);
    CFStringRef other = CFStringCreateWithCString(kCFAllocatorDefault, "builtin-uid", kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringCompare(uid, same, 0), kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompare(uid, other, 0), kCFCompareGreaterThan);
    EXPECT_EQ(CFStringCompare(other, uid, 0), kCFCompareLessThan);
    // The UID read from the device is released along with the two strings the test created, so the
    // test treats that string as the caller's to release.
    for (CFStringRef s : {uid, same, other}) CFRelease(s);
    EXPECT_EQ(SndManagerStatus(6, nullptr), noErr);
}

// A 300-character name comes back as 255 characters, because the 256-byte buffer keeps its last
// byte for the terminator.
TEST_F(AudioDevicesTest, LongTextsAreCutAndStillTerminated) {
    quicktime::AddSimulatedAudioDevice({1, std::string(300, 'n'), "m", "u"});
    std::string text;
    ASSERT_EQ(Text(1, kAudioDevicePropertyDeviceName, &text), noErr);
    EXPECT_EQ(text, std::string(255, 'n'));
}

// The name and UID are marked unreadable while the manufacturer is left readable. The name must
// fail at both the info call and the read.
TEST_F(AudioDevicesTest, UnreadablePropertiesFailBothWays) {
    quicktime::AddSimulatedAudioDevice({5, "ZEB Tarn", "ZEB Video", "tarn-uid"});
    quicktime::MakeAudioDevicePropertyUnreadable(5, kAudioDevicePropertyDeviceName);
    quicktime::MakeAudioDevicePropertyUnreadable(5, kAudioDevicePropertyDeviceUID);
    uint32_t size = 0;
    EXPECT_NE(AudioDeviceGetPropertyInfo(5, 0, false, kAudioDevicePropertyDeviceName, &size, nullptr), noErr);
    std::string text;
    EXPECT_NE(Text(5, kAudioDevicePropertyDeviceName, &text), noErr);
    ASSERT_EQ(Text(5, kAudioDevicePropertyDeviceManufacturer, &text), noErr);
    EXPECT_EQ(text, "ZEB Video");
    CFStringRef uid = nullptr;
    size = sizeof uid;
    EXPECT_NE(AudioDeviceGetProperty(5, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid), noErr);
    // A failed UID read leaves the caller's pointer as it was, which here is null.
    EXPECT_EQ(uid, nullptr);
}

// The component is found by its type and subtype alone. Once opened, it answers siHardwareUID with
// a CFString equal to the UID it was registered with, and answers an unknown selector with
// paramErr.
TEST_F(AudioDevicesTest, TheDevicesSoundOutputAnswersItsUID) {
    quicktime::ResetComponentsForTests();
    const Component output = quicktime::RegisterHALSoundOutput("tarn-uid");
    ASSERT_NE(output, nullptr);
    ComponentDescription looking;
    looking.componentType = kSoundOutputDeviceType;
    looking.componentSubType = kHALSoundOutputSubType;
    EXPECT_EQ(FindNextComponent(nullptr, &looking), output);
    ComponentInstance ci = OpenComponent(output);
    ASSERT_NE(ci, nullptr);
    CFStringRef uid = nullptr;
    ASSERT_EQ(SoundComponentGetInfo(ci, nullptr, siHardwareUID, &uid), noErr);
    CFStringRef expected = CFStringCreateWithCString(kCFAllocatorDefault, "tarn-uid", kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringCompare(uid, expected, 0), kCFCompareEqualTo);
    CFRelease(expected);
    EXPECT_EQ(SoundComponentGetInfo(ci, nullptr, 'xxxx', &uid), paramErr);
    CloseComponent(ci);
}

TEST_F(AudioDevicesTest, TheSoundOutputListsItsRatesAndRecordsTheRateSet) {
    quicktime::ResetComponentsForTests();
    const Component output = quicktime::RegisterHALSoundOutput("tarn-uid");
    // The caller passes a SoundInfoList and gets back a count plus a handle holding that many
    // UnsignedFixed rates. The helper copies the rates out, checks that the handle is exactly that
    // size, and disposes of the handle.
    const auto rates = [&] {
        SoundInfoList list;
        EXPECT_EQ(GetSoundOutputInfo(output, siSampleRateAvailable, &list), noErr);
        std::vector<UnsignedFixed> found(static_cast<size_t>(list.count));
        // The copy is skipped when the count is zero, because found.data() need not point anywhere
        // for an empty vector.
        if (list.count) std::memcpy(found.data(), *list.infoHandle, found.size() * sizeof(UnsignedFixed));
        EXPECT_EQ(GetHandleSize(list.infoHandle), static_cast<Size>(found.size() * sizeof(UnsignedFixed)));
        DisposeHandle(list.infoHandle);  // the caller's to dispose of
        return found;
    };
    // Rates are 16.16 fixed point: 44100 << 16 stands for 44100.0 Hz. The two rates listed here
    // are the defaults before any SetHALSoundOutputRates call.
    EXPECT_EQ(rates(), (std::vector<UnsignedFixed>{44100u << 16, 48000u << 16}));
    quicktime::SetHALSoundOutputRates(output, {32000u << 16});
    EXPECT_EQ(rates(), (std::vector<UnsignedFixed>{32000u << 16}));
    // An empty rate list gives count 0 and a handle of size 0, which the size check in the helper
    // confirms.
    quicktime::SetHALSoundOutputRates(output, {});
    EXPECT_TRUE(rates().empty());

    EXPECT_EQ(SetSoundOutputInfo(output, siSampleRate, reinterpret_cast<void*>(uintptr_t{48000u << 16})), noErr);
    UnsignedFixed rate = 0;
    ASSERT_EQ(GetSoundOutputInfo(output, siSampleRate, &rate), noErr);
    EXPECT_EQ(rate, 48000u << 16);
    // siHardwareUID can be read but not set, so setting it gives paramErr.
    EXPECT_EQ(SetSoundOutputInfo(output, siHardwareUID, nullptr), paramErr);
    EXPECT_EQ(GetSoundOutputInfo(nullptr, siSampleRate, &rate), invalidComponentID);
    EXPECT_EQ(CountComponentInstances(output), 0);  // each call closes what it opened
}

// CFRetain returns the same reference and adds one count. After the first release the string is
// still usable for the comparison, and the second release balances the create. A null C string
// creates nothing.
TEST(CFString, ReferencesKeepTheStringAlive) {
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, "kept", kCFStringEncodingUTF8);
    EXPECT_EQ(CFRetain(s), s);
    CFRelease(s);
    CFStringRef t = CFStringCreateWithCString(kCFAllocatorDefault, "kept", kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringCompare(s, t, 0), kCFCompareEqualTo);  // still alive after one release
    CFRelease(s);
    CFRelease(t);
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
}
