/*
 * Checks that opening the digitizer opens one Muxer instance and one host scaler instance and
 * acquires one input channel for client 1, and that closing undoes all three. It also checks that
 * each failed open (refused client, refused channel, a zero Muxer refcon, no Muxer component at
 * all) leaves no Muxer instance behind. OpenDirectly calls the entry without the component manager
 * so the full 32-bit result can be compared. The last test checks which input, preferred time
 * scale and data-rate frame rate the digitizer settles on for several card set-ups.
 */
#include <gtest/gtest.h>

#include "Brisa/vdodispatch.h"
#include "quicktime/codecs/hostscaler.h"
#include "digitizerfixture.h"

namespace digitizertest {
namespace {

using QYX::VDO::Brisa::Entry;

class DigitizerConstruction : public DigitizerTest {
protected:
    // Opens through the entry itself, which sees a 32-bit answer whole.
    ComponentResult OpenDirectly() {
        // An instance for the entry to read its description from.
        ComponentInstance probe = nullptr;
        // The holder exists only to yield an instance with a 'vdig' '2vuy' description for the
        // entry to read; its own entry answers noErr to every selector.
        const Component holder = RegisterComponent(
            ComponentDescription{'vdig', '2vuy', 'Hold', 0, 0},
            [](ComponentParameters*, void*) -> ComponentResult { return noErr; }, "holder");
        EXPECT_EQ(OpenAComponent(holder, &probe), noErr);
        ComponentParameters params;
        params.what = kComponentOpenSelect;
        // The open call carries one 4-byte word: the instance being opened.
        params.paramSize = 4;
        params.params[0] = reinterpret_cast<uintptr_t>(probe);
        // Storage is null because the open itself creates the Digitizer object.
        const ComponentResult result = Entry(&params, nullptr);
        // Close goes through the entry only after a successful open, handing it the storage the
        // open attached to the probe, so the Digitizer releases its Muxer connection before the
        // probe instance is closed.
        if (result == noErr) {
            params.what = kComponentCloseSelect;
            Entry(&params, static_cast<Digitizer*>(GetComponentInstanceStorage(probe)));
        }
        CloseComponent(probe);
        return result;
    }
    // Counts live instances of the Muxer component registered in SetUp; a leaked connection shows
    // up here as a non-zero count.
    int32_t MuxerInstances() { return CountComponentInstances(muxerComponent); }
};

TEST_F(DigitizerConstruction, OpensConnectedToTheMuxer) {
    const Component scaler = quicktime::RegisterHostScaler();
    ASSERT_EQ(Open(), noErr);
    EXPECT_EQ(MuxerInstances(), 1);
    EXPECT_EQ(CountComponentInstances(scaler), 1);
    const auto acquired = muxer.CallsOf("AcquireChannel");
    ASSERT_EQ(acquired.size(), 1u);
    // The channel is acquired for client 1 in the Muxer's input direction, once per open.
    EXPECT_EQ(acquired[0].client, 1);
    EXPECT_EQ(acquired[0].direction, QYX::Mux::Brisa::kMuxerInput);
    // The instance is cleared after closing so TearDown does not close it a second time.
    CloseComponent(instance);
    instance = nullptr;
    EXPECT_EQ(MuxerInstances(), 0);
    EXPECT_EQ(CountComponentInstances(scaler), 0);
    EXPECT_EQ(muxer.CallsOf("ReleaseChannel").size(), 1u);
    EXPECT_EQ(muxer.CallsOf("CloseClient").size(), 1u);
}

TEST_F(DigitizerConstruction, AMissingClientAnswersTheTransportCodeAndLeavesNothingOpen) {
    muxer.answers.refuseClients = true;
    // Called directly, the entry returns the Muxer's 32-bit refusal code unchanged.
    EXPECT_EQ(OpenDirectly(), static_cast<int32_t>(0xE00002C0));
    EXPECT_EQ(MuxerInstances(), 0);
    // The component manager hands an opener the low 16 bits only.
    EXPECT_NE(Open(), noErr);
    // The failed open leaves no digitizer instance either.
    EXPECT_EQ(CountComponentInstances(components.twoVuy), 0);
}

TEST_F(DigitizerConstruction, ARefusedChannelClosesTheClientTheMuxerAndTheScaler) {
    const Component scaler = quicktime::RegisterHostScaler();
    muxer.answers.refuseChannels = true;
    // A refused channel fails the open with -1 after the client was already opened, so that client
    // must be closed again.
    EXPECT_EQ(OpenDirectly(), -1);
    EXPECT_EQ(MuxerInstances(), 0);
    EXPECT_EQ(CountComponentInstances(scaler), 0);
    EXPECT_EQ(muxer.CallsOf("CloseClient").size(), 1u);
    // No channel was ever acquired, so none is released.
    EXPECT_TRUE(muxer.CallsOf("ReleaseChannel").empty());
}

TEST_F(DigitizerConstruction, ANullRefconClosesTheMuxerInstance) {
    // With the Muxer component's refcon set to zero, the open is refused after the Muxer instance
    // was opened, and that instance must be closed again.
    SetComponentRefcon(muxerComponent, 0);
    EXPECT_EQ(OpenDirectly(), -1);
    EXPECT_EQ(MuxerInstances(), 0);
}

TEST_F(DigitizerConstruction, NoMuxerComponentRefusesTheOpen) {
    // The reset drops every registration, the Muxer from SetUp included; only the digitizer is
    // registered again.
    quicktime::ResetComponentsForTests();
    components = QYX::VDO::Brisa::RegisterDigitizer();
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(CountComponentInstances(components.twoVuy), 0);
}

TEST_F(DigitizerConstruction, PicksTheInputTheCardRuns) {
    struct Case {
        QYX::Brisa::Settings card;
        int16_t input;
        TimeScale scale;
        Fixed rate;
    };
    // Rates are 16.16 Fixed: 0x001DF851 is 29 plus 0xF851/65536, about 29.97, and 0x003BF0A3 is
    // about 59.94.
    const Case cases[] = {
        {SettingsOf(32, 4, 2, 2), 0, 2997, 0x001DF851},
        {SettingsOf(4, 2, 1, 1, 1), 5, 5994, 0x003BF0A3},  // VariCam 720p59.94
        {SettingsOf(6, 7, 0, 4), 11, 2997, 0x0017F9DB},    // 1080psf23.98
        {SettingsOf(99, 12, 9, 9), 0, 2997, 0x001DF851},   // nothing matches
    };
    for (const Case& c : cases) {
        // The settings must be in place before the open, because the input is picked while
        // opening.
        OpenOn(c.card);
        // Starting at -1 makes an output the call never wrote fail the check.
        int16_t input = -1;
        ASSERT_EQ(Call(QYX::VDO::kVDGetInputSelect, &input), noErr);
        EXPECT_EQ(input, c.input);
        TimeScale scale = 0;
        ASSERT_EQ(Call(QYX::VDO::kVDGetPreferredTimeScaleSelect, &scale), noErr);
        EXPECT_EQ(scale, c.scale) << "input " << c.input;
        int32_t ms = -1, bytes = -1;
        Fixed fps = 0;
        ASSERT_EQ(Call(QYX::VDO::kVDGetDataRateSelect, &ms, &fps, &bytes), noErr);
        EXPECT_EQ(fps, c.rate);
        // Each case closes its instance so the next case opens fresh on its own settings.
        CloseComponent(instance);
        instance = nullptr;
    }
}

}  // namespace
}  // namespace digitizertest
