// The options: shared through the Muxer, the settings block and its text,
// the gamma request and the colour property.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/dialogs.h"
#include "quicktime/toolbox/pixelformat.h"
#include "swcodectest.h"

using muxersim::MuxerCall;
using swcodectest::SoftwareCodecTest;
using testing::ElementsAre;

namespace {

class OptionsTest : public SoftwareCodecTest {
protected:
    // The signature 'FTch' is set before registering because registration reads it, and only in
    // that host do the 'v210' and '2vuy' components, used by the gamma and colour tests, get
    // registered.
    void SetUp() override {
        SoftwareCodecTest::SetUp();
        quicktime::SetProcessSignature('FTch');
        RegisterSoftwareCodec();
    }

    // The stored words of the codec's settings.
    static std::vector<uint32_t> Settings(ComponentInstance ci) {
        const OwnedHandle settings(NewHandle(0));
        EXPECT_EQ(CallComponent(ci, kImageCodecGetSettingsSelect, settings.get()), noErr);
        std::vector<uint32_t> words;
        // Words are read in 4-byte big-endian steps; a trailing partial word is dropped by the `at
        // + 4 <=` bound.
        for (Size at = 0; at + 4 <= GetHandleSize(settings.get()); at += 4) words.push_back(load_be32(*settings + at));
        return words;
    }

    static ComponentResult SetSettings(ComponentInstance ci, const std::vector<uint32_t>& words) {
        // The handle is sized to exactly 4 bytes per word, so the codec sees the word count
        // through the handle size.
        const OwnedHandle settings(NewHandle(static_cast<Size>(4 * words.size())));
        for (size_t i = 0; i < words.size(); ++i) store_be32(*settings + 4 * i, words[i]);
        return CallComponent(ci, kImageCodecSetSettingsSelect, settings.get());
    }

    static std::string Text(ComponentInstance ci) {
        Handle text = nullptr;
        EXPECT_EQ(CallComponent(ci, kImageCodecGetSettingsAsTextSelect, &text), noErr);
        // The returned handle is owned here so it is disposed on every path; a null handle gives
        // an empty string.
        const OwnedHandle owned(text);
        return text ? std::string(*text) : std::string();
    }
};

}  // namespace

// Without a Muxer the options keep their defaults.
TEST_F(OptionsTest, DefaultsWithoutAMuxer) {
    const ComponentInstance r10k = Open(compressorComponentType, kR10kPixelFormat);
    const ComponentInstance r10g = Open(compressorComponentType, kR10gPixelFormat);
    // The words are manufacturer, version, video range and byte order. 'R10k' defaults to video
    // range 1 (64 - 940) and 'R10g' to 0 (full 0 - 1023); both default to byte order 1.
    EXPECT_EQ(Settings(r10k), (std::vector<uint32_t>{'ZebV', 1, 1, 1}));
    EXPECT_EQ(Settings(r10g), (std::vector<uint32_t>{'ZebV', 1, 0, 1}));
    EXPECT_EQ(Text(r10k), "Range: 64 - 940");
    EXPECT_EQ(Text(r10g), "Range: 0 - 1023");
    // Both getters need a handle to write into and return paramErr on null.
    EXPECT_EQ(CallComponent(r10k, kImageCodecGetSettingsSelect, nullptr), paramErr);
    EXPECT_EQ(CallComponent(r10k, kImageCodecGetSettingsAsTextSelect, nullptr), paramErr);
    EXPECT_EQ(CallComponent(r10k, kImageCodecRequestSettingsSelect, nullptr, nullptr, nullptr), -32766);
}

// The Muxer holds the options: read at open and before the settings are
// given out, written whenever they change.
TEST_F(OptionsTest, SharedThroughTheMuxer) {
    // The card's components must be registered before the codec is opened, since the codec finds
    // the Muxer at open; the answers set here are what open reads.
    swcodectest::CardComponents card(kR10kPixelFormat, nullptr);
    card.muxer.answers.rgbRange = 0;
    card.muxer.answers.rgbByteOrder = 0;
    const ComponentInstance ci = Open(compressorComponentType, kR10kPixelFormat);
    EXPECT_EQ(Globals(ci)->options.videoRange, 0u);
    EXPECT_EQ(Globals(ci)->options.byteOrder, 0u);

    // The Muxer's range answer is changed after open, so a range word of 1 shows the range is read
    // again before the settings are given out; the byte-order word stays at the 0 read at open.
    card.muxer.answers.rgbRange = 1;
    EXPECT_EQ(Settings(ci), (std::vector<uint32_t>{'ZebV', 1, 1, 0}));

    // Earlier calls, including the reads made at open and by Settings, are cleared so that only
    // the calls made by this set are checked.
    card.muxer.ClearCalls();
    ASSERT_EQ(SetSettings(ci, {'ZebV', 1, 0, 1}), noErr);
    EXPECT_THAT(card.muxer.CallsOf("SetRGBRange"), ElementsAre(MuxerCall{.name = "SetRGBRange", .arguments = {0}}));
    // The byte-order word is not read back.
    EXPECT_THAT(card.muxer.CallsOf("SetRGBByteOrder"),
                ElementsAre(MuxerCall{.name = "SetRGBByteOrder", .arguments = {0}}));
    // The recording Muxer keeps the value it was set to, so its range answer is now 0.
    EXPECT_EQ(card.muxer.answers.rgbRange, 0);
}

TEST_F(OptionsTest, SetSettingsWords) {
    struct Case {
        OSType subtype;
        std::vector<uint32_t> words;
        uint32_t videoRange;
        uint32_t version;
    };
    // Worked case: on 'R10g', {'ZebV', 3, 1, 0} gives range 1 from word 2 and version 3 from word
    // 1, while {'ZebV', 1, 7} gives the 'R10g' default range 0.
    const Case kCases[] = {
        // A range word other than 0 or 1 takes the subtype's default.
        {kR10kPixelFormat, {'ZebV', 1, 7}, 1, 1},
        {kR10gPixelFormat, {'ZebV', 1, 7}, 0, 1},
        {kR10gPixelFormat, {'ZebV', 3, 1, 0}, 1, 3},
        // Version 0 changes nothing.
        {kR10gPixelFormat, {'ZebV', 0, 1}, 0, 1},
        // Too short for a range: back to the defaults.
        {kR10kPixelFormat, {'ZebV', 2}, 1, 1},
    };
    for (const Case& c : kCases) {
        const ComponentInstance ci = Open(compressorComponentType, c.subtype);
        // The range is forced to 0 before each set, so a result of 1 can only have come from the
        // set.
        Globals(ci)->options.videoRange = 0;
        ASSERT_EQ(SetSettings(ci, c.words), noErr);
        EXPECT_EQ(Globals(ci)->options.videoRange, c.videoRange) << c.words.size();
        EXPECT_EQ(Globals(ci)->options.version, c.version) << c.words.size();
    }
    const ComponentInstance ci = Open(compressorComponentType, kR10kPixelFormat);
    // With a null handle the set returns noErr and restores the defaults. The odd values stored
    // here show that the manufacturer and range are both rewritten, the range to 1 for 'R10k'.
    Globals(ci)->options = {'abcd', 5, 0, 0};
    ASSERT_EQ(CallComponent(ci, kImageCodecSetSettingsSelect, nullptr), noErr);
    EXPECT_EQ(Globals(ci)->options.manufacturer, OSType{'ZebV'});
    EXPECT_EQ(Globals(ci)->options.videoRange, 1u);
}

// Can match when the gammas are equal, when exactly one side is RGB, or for
// 10-bit RGB; the destination gamma is kept either way.
TEST_F(OptionsTest, GammaRequest) {
    struct Case {
        OSType subtype, destination;
        Fixed src, dst;
        int32_t canMatch;
    };
    // 'v210' to '2vuy' is YUV on both sides, so it matches only with equal gammas; 'v210' to
    // 32-bit ARGB has RGB on one side, and 'R10k' to 64-bit ARGB is 10-bit RGB, so both of these
    // match even with different gammas.
    constexpr Case kCases[] = {
        {kV210PixelFormat, k2vuyPixelFormat, 0x00020000, 0x00020000, 1},
        {kV210PixelFormat, k2vuyPixelFormat, 0x00020000, 0x00023333, 0},
        {kV210PixelFormat, k32ARGBPixelFormat, 0x00020000, 0x00023333, 1},
        {kR10kPixelFormat, k64ARGBPixelFormat, 0x00020000, 0x00023333, 1},
    };
    for (const Case& c : kCases) {
        const ComponentInstance ci = Open(decompressorComponentType, c.subtype);
        // The destination type is set on the instance's converter first, because the answer
        // depends on the source subtype and the destination format together.
        Globals(ci)->converter->SetDestinationType(c.destination);
        // canMatch starts at -1 so the test can tell that the call wrote it.
        int32_t canMatch = -1;
        ASSERT_EQ(CallComponent(ci, kImageCodecRequestGammaLevelSelect, c.src, c.dst, &canMatch), noErr);
        EXPECT_EQ(canMatch, c.canMatch);
        EXPECT_EQ(Globals(ci)->converter->GetDestinationGamma(), c.dst);
    }
    const ComponentInstance ci = Open(decompressorComponentType, kV210PixelFormat);
    // The reported source gamma is whatever the converter holds, not a fixed value of the codec.
    Globals(ci)->converter->SetSourceGamma(0x00021111);
    Fixed source = 0;
    ASSERT_EQ(CallComponent(ci, kImageCodecGetSourceDataGammaLevelSelect, &source), noErr);
    EXPECT_EQ(source, 0x00021111);
}

// The 'nclc' property under either spelling of its class: 10 bytes, set
// only with an 'nclc' record, read back once set.
TEST_F(OptionsTest, ColourProperty) {
    // A 'v210' compressor is used, which registers only because the fixture's host is 'FTch'.
    const ComponentInstance ci = Open(compressorComponentType, kV210PixelFormat);
    const NCLCColorInfoImageDescriptionExtension given{kNCLCColorParamType, 1, 1, 1};
    uint32_t size = 0;
    for (OSType propClass : {OSType{'KEYG'}, OSType{'KeyG'}}) {
        // Both class spellings report the same 10-byte size; an unknown class or an unknown
        // property id gives paramErr.
        EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertyInfoSelect, propClass, OSType{'nclc'}, nullptr, &size,
                                nullptr),
                  noErr);
        EXPECT_EQ(size, 10u);
    }
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertyInfoSelect, OSType{'abcd'}, OSType{'nclc'}, nullptr, &size,
                            nullptr),
              paramErr);
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertyInfoSelect, OSType{'KEYG'}, OSType{'colr'}, nullptr, &size,
                            nullptr),
              paramErr);

    NCLCColorInfoImageDescriptionExtension read{};
    uint32_t used = 0;
    // A get before any set still succeeds but reports 0 bytes used and leaves the record
    // untouched.
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertySelect, OSType{'KEYG'}, OSType{'nclc'}, uint32_t{10}, &read,
                            &used),
              noErr);
    EXPECT_EQ(used, 0u);  // nothing set yet: nothing written

    NCLCColorInfoImageDescriptionExtension wrongKind = given;
    wrongKind.colorParamType = 'prof';
    // A set is refused unless the record's colorParamType is 'nclc' and the size is exactly 10
    // bytes; neither refused set marks the colour info as set.
    EXPECT_EQ(CallComponent(ci, kQTSetComponentPropertySelect, OSType{'KEYG'}, OSType{'nclc'}, uint32_t{10},
                            &wrongKind),
              paramErr);
    EXPECT_EQ(CallComponent(ci, kQTSetComponentPropertySelect, OSType{'KEYG'}, OSType{'nclc'}, uint32_t{8}, &given),
              paramErr);
    EXPECT_FALSE(Globals(ci)->colorInfoSet);
    ASSERT_EQ(CallComponent(ci, kQTSetComponentPropertySelect, OSType{'KEYG'}, OSType{'nclc'}, uint32_t{10}, &given),
              noErr);
    // The record is set under 'KEYG' and read back under 'KeyG', so the two spellings share one
    // stored record.
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertySelect, OSType{'KeyG'}, OSType{'nclc'}, uint32_t{10}, &read,
                            &used),
              noErr);
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(std::memcmp(&read, &given, sizeof given), 0);
    // The get also wants exactly 10 bytes; a larger buffer of 12 is refused.
    EXPECT_EQ(CallComponent(ci, kQTGetComponentPropertySelect, OSType{'KeyG'}, OSType{'nclc'}, uint32_t{12}, &read,
                            &used),
              paramErr);
}

// The settings items: two popups for 'R10k', one for 'R10g', none for the
// rest; the host asks with a width of -1.
TEST_F(OptionsTest, DialogItemsForSize) {
    struct Case {
        OSType subtype;
        int16_t items;
    };
    for (const Case& c : {Case{kR10kPixelFormat, 2}, Case{kR10gPixelFormat, 1}}) {
        const ComponentInstance ci = Open(compressorComponentType, c.subtype);
        Handle ditl = nullptr;
        // Point is vertical then horizontal; only a horizontal value of -1 is answered with items,
        // and 200 gets -32766.
        Point size{-1, -1};
        ASSERT_EQ(CallComponent(ci, kImageCodecGetDITLForSizeSelect, &ditl, &size), noErr);
        const OwnedHandle owned(ditl);
        const DialogRef dialog = NewItemDialog();
        // Appending the returned item list to an empty dialog makes the dialog's item count the
        // number of items the codec supplied.
        AppendDITL(dialog, ditl, appendDITLBottom);
        EXPECT_EQ(CountDITL(dialog), c.items);
        DisposeDialog(dialog);
        size.h = 200;
        EXPECT_EQ(CallComponent(ci, kImageCodecGetDITLForSizeSelect, &ditl, &size), -32766);
        EXPECT_EQ(CallComponent(ci, kImageCodecGetDITLForSizeSelect, nullptr, &size), paramErr);
    }
    // 'Qrez' has no settings items, so it returns the error and leaves the handle null.
    const ComponentInstance qrez = Open(compressorComponentType, kQrezPixelFormat);
    Handle ditl = nullptr;
    Point size{-1, -1};
    EXPECT_EQ(CallComponent(qrez, kImageCodecGetDITLForSizeSelect, &ditl, &size), -32766);
    EXPECT_EQ(ditl, nullptr);
}

// Installed after the host's own items, the popups show the options; a
// change of either, and the items' removal, reach the options and the Muxer.
TEST_F(OptionsTest, DialogItemsChangeTheOptions) {
    swcodectest::CardComponents card(kR10kPixelFormat, nullptr);
    // The Muxer answers 1 for both options, and open copies them into the instance's options.
    card.muxer.answers.rgbRange = 1;
    card.muxer.answers.rgbByteOrder = 1;
    const ComponentInstance ci = Open(compressorComponentType, kR10kPixelFormat);

    const DialogRef dialog = NewItemDialog();
    DialogItemTemplate hostText;
    hostText.kind = kStaticTextDialogItem;
    // One static text item stands in for the host's own items, so the codec's items start after it
    // and kOffset, 1, is the number of host items before them.
    const std::vector<uint8_t> hostItems = BuildDialogItemList(std::span(&hostText, 1));
    const OwnedHandle host(NewHandle(static_cast<Size>(hostItems.size())));
    std::memcpy(*host, hostItems.data(), hostItems.size());
    AppendDITL(dialog, host.get(), appendDITLBottom);
    Handle ditl = nullptr;
    Point size{-1, -1};
    ASSERT_EQ(CallComponent(ci, kImageCodecGetDITLForSizeSelect, &ditl, &size), noErr);
    const OwnedHandle owned(ditl);
    AppendDITL(dialog, ditl, appendDITLBottom);
    constexpr int16_t kOffset = 1;

    ASSERT_EQ(CallComponent(ci, kImageCodecDITLInstallSelect, dialog, kOffset), noErr);
    ControlRef byteOrder = nullptr, range = nullptr;
    // The byte-order popup is the first codec item, kOffset + 1, and the range popup the second,
    // kOffset + 2.
    ASSERT_EQ(GetDialogItemAsControl(dialog, kOffset + 1, &byteOrder), noErr);
    ASSERT_EQ(GetDialogItemAsControl(dialog, kOffset + 2, &range), noErr);
    // Popup values are one above the option, so options of 1 show as 2.
    EXPECT_EQ(GetControlValue(byteOrder), 2);
    EXPECT_EQ(GetControlValue(range), 2);

    // The control is changed directly and then reported as a hit on the range item; the codec
    // reads the popup value 1 into range 0 and passes it on to the Muxer.
    SetControlValue(range, 1);
    ASSERT_EQ(CallComponent(ci, kImageCodecDITLItemSelect, dialog, kOffset, int16_t{kOffset + 2}), noErr);
    EXPECT_EQ(Globals(ci)->options.videoRange, 0u);
    EXPECT_EQ(card.muxer.answers.rgbRange, 0);

    // handled starts true and ok false, so the results show that the event was left unhandled and
    // the input accepted.
    Boolean handled = true, ok = false;
    int16_t hit = 0;
    EXPECT_EQ(CallComponent(ci, kImageCodecDITLEventSelect, dialog, kOffset, nullptr, &hit, &handled), noErr);
    EXPECT_FALSE(handled);
    EXPECT_EQ(CallComponent(ci, kImageCodecDITLValidateInputSelect, &ok), noErr);
    EXPECT_TRUE(ok);

    // The byte-order popup is changed without an item call, so only removal can carry it over:
    // removal reads the popup, stores byte order 0, tells the Muxer and forgets the popup.
    SetControlValue(byteOrder, 1);
    ASSERT_EQ(CallComponent(ci, kImageCodecDITLRemoveSelect, dialog, kOffset), noErr);
    EXPECT_EQ(Globals(ci)->options.byteOrder, 0u);
    EXPECT_EQ(card.muxer.answers.rgbByteOrder, 0);
    EXPECT_EQ(Globals(ci)->byteOrderPopup, nullptr);
    DisposeDialog(dialog);

    // Installed into a dialog without the items: the lookup's error.
    const DialogRef empty = NewItemDialog();
    EXPECT_EQ(CallComponent(ci, kImageCodecDITLInstallSelect, empty, kOffset), paramErr);
    DisposeDialog(empty);
}
