/*
 * Registers the components the player plays through. RegisterPlayerComponents boots the simulated
 * cards first, then registers the playback components. The card's sound output is included only
 * when a simulated Muxer was registered from the environment.
 */
#include "TarnTV/playerregistration.h"

#include "clock/clockcomponent.h"
#include "model/simcardstartup.h"
#include "muxer/simmuxerregistration.h"
#include "playbackcodec/playbackcodec.h"
#include "quicktime/toolbox/audiodevices.h"
#include "quicktime/platformcomponents.h"
#include "quicktime/play/soundoutput.h"
#include "softwarecodec/swcodec.h"
#include "videoout/videooutput.h"

namespace {

// The card's audio device as the video output's sound lookup finds it, with
// the rates its embedded audio runs at.
void RegisterCardSoundOutput() {
    constexpr const char* kCardAudioUID = "tarn-card-0-audio";
    quicktime::AddSimulatedAudioDevice({1, "ZEB Tarn", "ZEB Video", kCardAudioUID});
    // The device is added before its UID is looked up. The rates are written as 16.16 fixed-point
    // values and are set only when the sound output registered.
    if (const Component output = quicktime::RegisterHALSoundOutput(kCardAudioUID))
        quicktime::SetHALSoundOutputRates(output, {UnsignedFixed(44100) << 16, UnsignedFixed(48000) << 16});
}

}  // namespace

void RegisterPlayerComponents() {
    AddSimCardsAndBoot();
    RegisterPlaybackComponents(muxersim::RegisterSimMuxerFromEnvironment() != nullptr);
}

void RegisterPlaybackComponents(bool withCard) {
    quicktime::RegisterPlatformComponents();
    if (withCard) RegisterCardSoundOutput();
    QYX::VO::Brisa::RegisterClock();
    QYX::VO::Brisa::RegisterVideoOutput();
    pbcodec::RegisterPlaybackCodec();
    RegisterSoftwareCodec();
}
