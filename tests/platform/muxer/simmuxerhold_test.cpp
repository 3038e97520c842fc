// Another program holds the card's lock while the Muxer captures, for a stop
// the vertical thread waits out (late verticals) and for one past the card's
// lock wait (a card that does not answer): every vertical the card counted
// meanwhile is a captured frame dropped, the frame numbers skip exactly the
// card's count, and one line says the stop's drops.
#include <chrono>
#include <regex>
#include <thread>

#include "cardsim/simbus.h"
#include "cardsim/simcard.h"
#include "simmuxertest.h"
#include "support/cardlockholder.h"

namespace simmuxertest {
namespace {

using namespace std::chrono_literals;

// The Muxer waits a second and a half for the card's lock: 1 s of 1080i29.97
// is 30 verticals, waited out; 2 s is 60 and 8 s 240, and the card stops
// answering.
struct Hold {
    const char* name;
    uint32_t verticals;
};

class CardHeldDuringCapture : public SimMuxerTest, public testing::WithParamInterface<Hold> {
protected:
    // Waits up to a minute (beside busy programs) for the condition; answers it.
    template <typename Condition>
    static bool WaitFor(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
        return condition();
    }
};

TEST_P(CardHeldDuringCapture, EveryVerticalOfTheHoldIsACapturedFrameDroppedAndSaidOnce) {
    const Hold hold = GetParam();
    const std::string dir = CardInStateFolder(cardsim::ClockMode::RealTime);
    ASSERT_FALSE(dir.empty());
    const cardsim::SimCard& card = *cardsim::SimBus::Instance().Find(8, 0);
    {
        testsupport::CardLockHolder other(dir);
        muxersim::ScopedSimMuxer muxer(FreeRunning());
        ASSERT_TRUE(muxer);
        QYX::Brisa::Settings settings = SettingsFor(MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR);
        muxer->ApplySettings(0, kMuxerInput, settings);
        FakeClient input(*muxer.get(), kMuxerInput, 1);
        ASSERT_TRUE(WaitFor([&] { return muxer->CapturedFrames().size() >= 3; }));
        const size_t linesBefore = muxer->LoggedLines().size();
        const size_t framesBefore = muxer->CapturedFrames().size();
        const uint32_t dropsBefore = muxer->DroppedCaptures();

        other.HoldFor(card, hold.verticals);
        ASSERT_TRUE(WaitFor([&] { return muxer->CapturedFrames().size() >= framesBefore + 5; }))
            << "capture goes on after the hold";
        muxer->Stop();

        // Between any two frames the client got, the frame numbers move on as
        // the card's count did, and every number skipped is a drop counted.
        const std::vector<muxersim::CapturedFrame> frames = muxer->CapturedFrames();
        uint32_t widest = 0;
        uint64_t widestDrops = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            const muxersim::CapturedFrame& a = frames[i - 1];
            const muxersim::CapturedFrame& b = frames[i];
            const uint32_t gap = b.info.frameNumber - a.info.frameNumber;
            EXPECT_EQ(gap, b.cardVertical - a.cardVertical) << "frames " << a.info.frameNumber << " and "
                                                           << b.info.frameNumber;
            EXPECT_EQ(b.droppedBefore - a.droppedBefore, gap - 1) << "frame " << b.info.frameNumber;
            if (gap > widest) {
                widest = gap;
                widestDrops = b.droppedBefore - a.droppedBefore;
            }
        }
        EXPECT_GE(widest, hold.verticals) << "the hold's verticals are a gap in the frame numbers";

        // One line names the stop's drops, and no line names a drop a frame.
        const std::vector<muxersim::LoggedLine> lines = muxer->LoggedLines();
        const std::regex droppedCount("([0-9]+) captured frame\\(s\\) dropped");
        std::vector<std::string> stopLines;
        uint64_t said = 0;
        for (size_t i = linesBefore; i < lines.size(); ++i) {
            std::smatch m;
            if (!std::regex_search(lines[i].text, m, droppedCount)) continue;
            const uint64_t n = std::stoull(m[1].str());
            said += n;
            if (n + 1 >= hold.verticals) stopLines.push_back(lines[i].text);
        }
        EXPECT_THAT(stopLines, testing::SizeIs(1));
        EXPECT_LE(said, muxer->DroppedCaptures() - dropsBefore) << "no drop is said twice";
        if (!stopLines.empty()) {
            std::smatch m;
            std::regex_search(stopLines[0], m, droppedCount);
            EXPECT_LE(std::stoull(m[1].str()), widestDrops) << "the stop's line names its own drops";
        }
    }
    RemoveStateFolder(dir);
}

INSTANTIATE_TEST_SUITE_P(Holds, CardHeldDuringCapture,
                         testing::Values(Hold{"OneSecond", 30}, Hold{"TwoSeconds", 60}, Hold{"EightSeconds", 240}),
                         [](const testing::TestParamInfo<Hold>& info) { return info.param.name; });

}  // namespace
}  // namespace simmuxertest
