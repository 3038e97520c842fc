// A program with the Muxer of programs on the cards of TARN_SIM_CARDS: says
// whether the Muxer component answers, and with one applies a video format
// to the output and waits for the card's verticals to move the Muxer on.
//   tarn_muxer_probe [VIDEO_FORMAT RATE GEOMETRY STANDARD]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "classes/mavksimcards.h"
#include "muxer/simmuxerregistration.h"

int main(int argc, char** argv) {
    MAVKAddSimCardsFromEnvironment();
    muxersim::SimMuxer* muxer = muxersim::RegisterSimMuxerFromEnvironment();
    ComponentDescription looking;
    looking.componentType = QYX::Mux::Brisa::kMuxerComponentType;
    looking.componentSubType = QYX::Mux::Brisa::kMuxerComponentSubType;
    looking.componentManufacturer = QYX::Mux::Brisa::kMuxerComponentManufacturer;
    const Component component = FindNextComponent(nullptr, &looking);
    if (muxer == nullptr || component == nullptr || GetComponentRefcon(component) == 0) {
        std::puts("no muxer");
        return 0;
    }
    std::puts("muxer");
    if (argc >= 5) {
        QYX::Brisa::Settings settings;
        muxer->GetSettings(settings);
        settings.videoFormat = static_cast<int32_t>(std::strtol(argv[1], nullptr, 0));
        settings.frameRate = static_cast<int32_t>(std::strtol(argv[2], nullptr, 0));
        settings.frameGeometry = static_cast<int32_t>(std::strtol(argv[3], nullptr, 0));
        settings.standard = static_cast<int32_t>(std::strtol(argv[4], nullptr, 0));
        muxer->ApplySettings(0, QYX::Mux::Brisa::kMuxerOutput, settings);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (muxer->Periods() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::puts(muxer->Periods() >= 2 ? "running" : "stalled");
    return 0;
}
