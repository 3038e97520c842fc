// One tick of the control panel's poll (updateUI with the Format tab shown
// and nothing changed) on a simulated TARN 2 in instant time, beside one
// masked register read through the whole stack, measured alternately in the
// same loop. "vs_register_read" is the tick's time over the read's; the
// poll runs twice a second for as long as the panel is open, and should
// stay within 5,000 reads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "TarnControlPanel/window/mainnib.h"
#include "appkit/testharness.h"
#include "cardsim/simbus.h"
#include "classes/mavkcard.h"
#include "classes/mavkpreferences.h"
#include "classes/mavksimcards.h"
#include "foundation/testroot.h"

namespace {

constexpr int kReads = 64;  // reads per timed sample, to keep clock reads out of the figure

void PollTick(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    appkit::test::ensureApplication();  // offscreen unless QT_QPA_PLATFORM says otherwise
    fnd::ScopedTestRoot root;
    SetRegistryDomain(kTarnPreferencesDomain);
    {
        cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2)};
        auto controller = std::make_unique<MyController>();
        controlpanel::MainNib nib;
        appkit::Application::launch(*controller, [&] { nib = controlpanel::loadMainNib(*controller); }, {});
        controller->setTabView(kTabFormat);
        controller->updateUI();

        CMAVKCard card;
        if (!card.Open(0, false, BOARDTYPE_ZEBTARN)) {
            state.SkipWithError("no simulated card");
        } else {
            double pollSeconds = 0;
            double readSeconds = 0;
            for (auto _ : state) {
                const auto t0 = Clock::now();
                controller->updateUI();
                const auto t1 = Clock::now();
                for (int i = 0; i < kReads; ++i) {
                    MAVKT2UpConvertMode mode;
                    card.GetT2UpConvertMode(&mode);
                    benchmark::DoNotOptimize(mode);
                }
                const auto t2 = Clock::now();
                const double tick = std::chrono::duration<double>(t1 - t0).count();
                pollSeconds += tick;
                readSeconds += std::chrono::duration<double>(t2 - t1).count() / kReads;
                state.SetIterationTime(tick);
            }
            state.counters["vs_register_read"] = readSeconds > 0 ? pollSeconds / readSeconds : 0;
            card.Close();
        }
        appkit::Application::setDelegate(nullptr);
        nib = {};
        controller.reset();
    }
    SetRegistryDomain(kRegistryCurrentApplication);
}

BENCHMARK(PollTick)->UseManualTime();

}  // namespace
