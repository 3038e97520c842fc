// The soak's capture across a stop of the card: another program holds the
// card's lock for a while, and the movie written shows it. Every frame the
// card's input gave and the movie lacks is counted as dropped, the same by
// the soak (from the movie) as by the Muxer, and each frame stands at the
// time the input gave it, as our reader and ffprobe read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cardsim/simbus.h"
#include "cardsim/simcard.h"
#include "classes/mavksimcards.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/components/components.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/toolbox/process.h"
#include "soakcapture.h"
#include "soakframes.h"
#include "support/cardlockholder.h"
#include "support/simmuxerfixture.h"

namespace {

using namespace std::chrono_literals;

// Verticals of the 1080i29.97 input: 1 s the Muxer waits out; 2 s and 8 s
// past its wait for the card's lock, when the card stops answering.
struct Hold {
    const char* name;
    uint32_t verticals;
};

class SoakCaptureAcrossAHold : public testing::TestWithParam<Hold> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarn-soak-hold-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::string error;
        ASSERT_TRUE(MAVKAddSimCards("8:TARN2", folder_, cardsim::ClockMode::RealTime, &error)) << error;
        EnterMovies();
        quicktime::SetProcessSignature('ZbTV');
    }
    void TearDown() override {
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
        cardsim::SimBus::Instance().Clear();
        std::filesystem::remove_all(folder_);
    }
    // Waits up to a minute (beside busy programs) for the condition; answers it.
    template <typename Condition>
    static bool WaitFor(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
        return condition();
    }

    std::string folder_;
};

TEST_P(SoakCaptureAcrossAHold, TheMovieCountsTheHoldsFramesAsDroppedAndItsTimeShowsTheGap) {
    const Hold hold = GetParam();
    cardsim::SimCard& card = *cardsim::SimBus::Instance().Find(8, 0);
    testsupport::CardLockHolder other(folder_);
    muxersim::ScopedSimMuxer muxer(simmuxertest::FreeRunning());
    ASSERT_TRUE(muxer);
    muxer->ChangeSignal([](muxersim::InputSignal& signal) { signal.SetKind(muxersim::SignalKind::FrameNumber); });
    const std::string path = folder_ + "/capture.mov";
    soak::CaptureRun run(*muxer.get(), path);
    ASSERT_TRUE(run.Start()) << run.Figures().failure;
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        while (!stop) {
            run.Poll();
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto lent = [&] { return muxer->CapturedFrames().size(); };
    EXPECT_TRUE(WaitFor([&] { return lent() >= 10; })) << "capture began";
    const size_t before = lent();
    other.HoldFor(card, hold.verticals);
    EXPECT_TRUE(WaitFor([&] { return lent() >= before + 10; })) << "capture goes on after the hold";
    stop = true;
    poller.join();
    run.StopRecording();

    QYX::Brisa::Settings input;
    muxer->GetSettings(input);
    soak::SignalFrames sent(input);
    run.Finish(sent);
    std::string probe;
    const bool probeSilent = run.Check(sent, &probe);
    const soak::CaptureFigures& f = run.Figures();
    ASSERT_EQ(f.failure, "");
    EXPECT_GE(f.dropped + 1, hold.verticals) << "the hold's frames are dropped";
    EXPECT_EQ(f.muxerDropped, f.dropped) << "the Muxer counts the movie's drops";
    EXPECT_EQ(f.expected, f.captured + f.dropped);
    EXPECT_EQ(f.mistimed, 0u) << "each frame at the input's time, across the gap too";
    EXPECT_EQ(f.checkedEqual, f.captured) << "each frame the input's at that time";
    EXPECT_EQ(f.outOfOrder + f.doubled, 0u);
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        EXPECT_TRUE(probeSilent) << probe;
        EXPECT_NE(probe.find("presentation times skip " + std::to_string(f.dropped) + " frame(s)"), std::string::npos)
            << probe;
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, SoakCaptureAcrossAHold,
                         testing::Values(Hold{"OneSecond", 30}, Hold{"TwoSeconds", 60}, Hold{"EightSeconds", 240}),
                         [](const testing::TestParamInfo<Hold>& info) { return info.param.name; });

}  // namespace
