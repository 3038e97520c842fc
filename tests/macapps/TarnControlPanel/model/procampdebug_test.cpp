// The proc-amp adjustments through the model's proc-amp object, and the
// driver's debug filter texts.
#include <cstring>
#include <string>

#include "modeltest.h"

namespace {

// Registers at or above 10000 are read and poked whole through VReg and PokeVReg; these name the
// proc-amp ones the tests check on the Tarnnox card.
constexpr uint32_t kSDBrightness = 10046, kSDHue = 10049, kHDBrightness = 10066, kHDContrast = 10067,
                   kHDSatCb = 10068, kHDSatCr = 10069;
// These are the driver selectors that RegisterCalls counts as register traffic.
constexpr uint32_t kReadSelector = 2, kWriteSelector = 3;

// Counts the simulated card's recorded calls on either register selector, so a test can clear the
// log and then prove that a setter or getter touched no register.
size_t RegisterCalls(const cardsim::SimCard& sim) {
    size_t calls = 0;
    for (const auto& call : sim.Calls()) {
        // The comparison yields a bool, which adds as 0 or 1.
        calls += call.selector == kReadSelector || call.selector == kWriteSelector;
    }
    return calls;
}

}  // namespace

using ModelProcAmp = ModelTest;

// Each setter writes the card in its own scale while the preference keeps the slider value: SD
// brightness 50 lands as 63 and HD brightness 50 as 510, yet both keys store 50.
TEST_F(ModelProcAmp, SettersAdjustTheCardAndStoreTheSlidersKeys) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetProcAmpBrightness(SLIDER_SD, 50);
    EXPECT_EQ(static_cast<int32_t>(on.sim().VReg(kSDBrightness)), 63);
    on.model.SetProcAmpBrightness(SLIDER_HD, 50);
    EXPECT_EQ(static_cast<int32_t>(on.sim().VReg(kHDBrightness)), 510);
    // HD saturation sets Cb and Cr alike.
    on.model.SetProcAmpSaturation(SLIDER_HD, 1.0);
    EXPECT_EQ(on.sim().VReg(kHDSatCb), 256u);
    EXPECT_EQ(on.sim().VReg(kHDSatCr), 250u);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp SD Brightness", -1), 50.0);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp HD Brightness", -1), 50.0);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp HD Saturation", -1), 1.0);

    bool isDefault = true;
    // With the hardware flag the value is converted back from the card's 63, so only near equality
    // with 50 holds, and a card value off the default clears isDefault.
    EXPECT_NEAR(on.model.GetProcAmpBrightness(SLIDER_SD, &isDefault, true), 50.0, 0.5);
    EXPECT_FALSE(isDefault);
    // Without the flag the stored value, and the default flag is left alone.
    on.sim().PokeVReg(kSDBrightness, 0);
    // Preset to false so that any write by the getter would show as true.
    isDefault = false;
    EXPECT_EQ(on.model.GetProcAmpBrightness(SLIDER_SD, &isDefault, false), 50.0);
    EXPECT_FALSE(isDefault);
    // The poked 0 is now read back from the card, and 0 is the default, so the flag turns true.
    EXPECT_EQ(on.model.GetProcAmpBrightness(SLIDER_SD, &isDefault, true), 0.0);
    EXPECT_TRUE(isDefault);
}

TEST_F(ModelProcAmp, TheHDHueIsAPreferenceOnlyAndOtherSlidersDoNothing) {
    ModelOn on(BOARD_ID_TARNNOX);
    // Clearing the call log first keeps the model's opening traffic out of the count.
    on.sim().ClearCalls();
    on.model.SetProcAmpHue(SLIDER_HD, 12.0);
    bool isDefault = false;
    EXPECT_EQ(on.model.GetProcAmpHue(SLIDER_HD, &isDefault, true), 12.0);
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(RegisterCalls(on.sim()), 0u);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp HD Hue", -1), 12.0);

    // This slider value is neither SD nor HD: setters neither store nor write, and the getter
    // answers 0.
    const auto slider = static_cast<SLIDER_TYPE>(3);
    on.model.SetProcAmpBrightness(slider, 20.0);
    on.model.SetProcAmpHue(slider, 20.0);
    EXPECT_EQ(on.model.GetProcAmpBrightness(slider, &isDefault, true), 0.0);
    EXPECT_EQ(RegisterCalls(on.sim()), 0u);
    // Flushes before OnDisk, which reads the domain's file through a separate reader.
    RegistrySynchronize();
    for (const char* key : {"ProcAmp SD Brightness", "ProcAmp HD Brightness", "ProcAmp SD Hue"}) {
        EXPECT_FALSE(OnDisk(key).has_value()) << key;
    }
}

TEST_F(ModelProcAmp, DefaultsComeFromTheRangesOrTheFixedFallback) {
    {
        ModelOn nox(BOARD_ID_TARNNOX);
        // Poking the card to 0 shows that the getter without the hardware flag ignores the card.
        nox.sim().PokeVReg(kHDContrast, 0);
        // The stored value is missing: the range's default, not written back.
        EXPECT_EQ(nox.model.GetProcAmpContrast(SLIDER_HD, nullptr, false), 1.0);
        EXPECT_EQ(nox.model.GetProcAmpBrightness(SLIDER_HD, nullptr, false), 0.0);
    }
    // Without a proc amp the getters answer fixed fallbacks (1 for contrast and saturation, 0 for
    // hue), or a stored preference such as 30, even with the hardware flag.
    ModelOn tarn2(BOARD_ID_TARN2);  // no proc amp
    EXPECT_EQ(tarn2.model.GetProcAmpContrast(SLIDER_SD, nullptr, true), 1.0);
    EXPECT_EQ(tarn2.model.GetProcAmpSaturation(SLIDER_HD, nullptr, true), 1.0);
    EXPECT_EQ(tarn2.model.GetProcAmpHue(SLIDER_SD, nullptr, true), 0.0);
    tarn2.model.SetProcAmpBrightness(SLIDER_SD, 30.0);
    EXPECT_EQ(tarn2.model.GetProcAmpBrightness(SLIDER_SD, nullptr, true), 30.0);
    RegistrySynchronize();
    // None of the fallback reads above wrote its default back.
    EXPECT_FALSE(OnDisk("ProcAmp SD Contrast").has_value());
}

TEST_F(ModelProcAmp, ResettingASetStoresTheCardsDefaultsUnlessThePreferencesAreKept) {
    ModelOn on(BOARD_ID_TARNNOX);
    on.model.SetProcAmpBrightness(SLIDER_HD, 50);
    on.model.SetProcAmpContrast(SLIDER_HD, 2.0);
    // With the keep flag the card gets its defaults, 61 for HD brightness and 250 for contrast,
    // while the stored 50 stays.
    on.model.SetProcAmpDefaults(SLIDER_HD, true);
    EXPECT_EQ(on.sim().VReg(kHDBrightness), 61u);
    EXPECT_EQ(on.sim().VReg(kHDContrast), 250u);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp HD Brightness", -1), 50.0);

    on.model.SetProcAmpBrightness(SLIDER_HD, 50);
    // Any slider but the SD one resets the HD set.
    on.model.SetProcAmpDefaults(static_cast<SLIDER_TYPE>(5), false);
    EXPECT_EQ(on.sim().VReg(kHDBrightness), 61u);
    // Near rather than equal because the stored defaults are converted from the card's values; the
    // SD key still answers the fallback -1, so it was never stored.
    EXPECT_NEAR(GetRegistryDoubleValue("ProcAmp HD Brightness", -1), 0.0, 1e-9);
    EXPECT_NEAR(GetRegistryDoubleValue("ProcAmp HD Contrast", -1), 1.0, 1e-9);
    EXPECT_NEAR(GetRegistryDoubleValue("ProcAmp HD Saturation", -1), 1.0, 1e-9);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp HD Hue", -1), 0.0);
    EXPECT_EQ(GetRegistryDoubleValue("ProcAmp SD Brightness", -1), -1.0);

    on.model.SetProcAmpBrightness(SLIDER_SD, -50);
    on.model.SetProcAmpDefaults(SLIDER_SD, false);
    // The SD reset writes 0 to the card for both brightness and hue.
    EXPECT_EQ(on.sim().VReg(kSDBrightness), 0u);
    EXPECT_EQ(on.sim().VReg(kSDHue), 0u);
    EXPECT_NEAR(GetRegistryDoubleValue("ProcAmp SD Brightness", -1), 0.0, 1e-9);
}

using ModelDebugSettings = ModelTest;

TEST_F(ModelDebugSettings, EachFilterSetterSendsBothTexts) {
    ModelOn on(BOARD_ID_TARN2);
    // The simulated card holds both filter texts in one buffer, include in the first 128 bytes and
    // exclude in the next; strnlen keeps each read inside its half when no zero ends it.
    const auto sent = [&] {
        const auto filters = on.sim().Settings().debugFilters;
        const char* bytes = reinterpret_cast<const char*>(filters.data());
        return std::make_pair(std::string(bytes, strnlen(bytes, 128)),
                              std::string(bytes + 128, strnlen(bytes + 128, 128)));
    };
    EXPECT_TRUE(on.model.SetExcludeString("vertical"));
    // Setting only the exclude text still sends the include text, here "*" because no include was
    // set.
    EXPECT_EQ(sent(), std::make_pair(std::string("*"), std::string("vertical")));
    EXPECT_TRUE(on.model.SetIncludeString("dma"));
    EXPECT_EQ(sent(), std::make_pair(std::string("dma"), std::string("vertical")));
    // With selector 16 failing, the send fails and the setter returns false, yet the preference
    // keeps "audio" while the card still holds "dma".
    on.sim().FailSelector(16, iokit::kIOReturnError);
    EXPECT_FALSE(on.model.SetIncludeString("audio"));
    char text[16] = {};
    on.model.GetIncludeString(text, sizeof text, false);
    EXPECT_STREQ(text, "audio");
    on.model.GetIncludeString(text, sizeof text, true);
    EXPECT_STREQ(text, "dma");
}

// The driver's field may be full with no terminating zero.
TEST_F(ModelDebugSettings, FilterTextsFromTheCardAreBoundedByTheCallersBuffer) {
    ModelOn on(BOARD_ID_TARN2);
    const std::string full(128, 'x');
    // Calls the driver interface's method directly to put an unterminated 128-byte include text on
    // the card.
    ASSERT_TRUE(on.model.CMAVKMacDriverInterface::SetDebugFilterStrings(full.c_str(), "poll"));
    char small[12];
    std::memset(small, '#', sizeof small);
    // Size 10 leaves room for 9 characters and the zero; bytes past the size, such as small[10],
    // stay as memset left them.
    on.model.GetIncludeString(small, 10, true);
    EXPECT_EQ(std::string(small), std::string(9, 'x'));
    EXPECT_EQ(small[10], '#');
    char large[200];
    on.model.GetIncludeString(large, sizeof large, true);
    EXPECT_EQ(std::string(large), full);
    on.model.GetExcludeString(large, sizeof large, true);
    EXPECT_STREQ(large, "poll");
    // A zero size writes nothing, so the earlier "poll" remains.
    on.model.GetExcludeString(large, 0, true);
    EXPECT_STREQ(large, "poll");
}

TEST_F(ModelDebugSettings, InitialisingFromThePreferencesSendsTheStoredLevelsAndTexts) {
    ModelOn on(BOARD_ID_TARN2);
    // App Debug Level 12 reaches the card clamped to 7; Kernel Ping Level was never stored, so 0
    // is sent.
    SetRegistryIntValue("App Debug Level", 12);
    SetRegistryIntValue("Kernel Debug Level", 2);
    SetRegistryIntValue("App Ping Level", 9);
    EXPECT_TRUE(on.model.InitDebugSettingsFromRegistry());
    EXPECT_EQ(on.sim().VReg(10000), 7u);
    EXPECT_EQ(on.sim().VReg(10001), 2u);
    EXPECT_EQ(on.sim().VReg(10002), 9u);
    EXPECT_EQ(on.sim().VReg(10003), 0u);
    char include[8] = {};
    char exclude[8] = "x";
    // With no stored texts the include filter is "*" and the exclude one empty, which overwrites
    // the "x".
    on.model.GetIncludeString(include, sizeof include, true);
    on.model.GetExcludeString(exclude, sizeof exclude, true);
    EXPECT_STREQ(include, "*");
    EXPECT_STREQ(exclude, "");
}
