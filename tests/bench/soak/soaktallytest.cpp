#include "soaktally.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One look a vertical from period 1 on: the frame on air and the movie's
// restarts when it was seen.
struct Look {
    int64_t frame;
    uint64_t restarts;
};

struct Case {
    const char* name;
    uint32_t frameCount;
    std::vector<Look> looks;
    uint64_t shown, dropped, repeated, outOfOrder, doubled;
};

const Case kCases[] = {
    {"LoopWrapsAtTheEnd", 10, {{7, 0}, {8, 0}, {9, 0}, {0, 1}, {1, 1}}, 5, 0, 0, 0, 0},
    // The last frames flushed at the wrap, and the frame on air held meanwhile.
    {"LastFramesLostAtTheWrap", 10, {{6, 0}, {7, 0}, {7, 1}, {0, 1}, {1, 1}}, 4, 2, 1, 0, 0},
    // The movie's time ran to its end while the output starved: the pass
    // ended early and the next began at its start.
    {"PassEndedEarly", 300, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}}, 7, 296, 0, 0, 0},
    // A frame of the pass before, still on its way, shown after the restart.
    {"OldFrameAfterTheRestart", 10, {{6, 0}, {7, 1}, {0, 1}, {1, 1}}, 4, 2, 0, 0, 0},
    {"NoPassOnAirBetweenTwoRestarts", 10, {{8, 0}, {1, 2}}, 2, 12, 0, 0, 0},
    {"StepBackWithinAPass", 300, {{10, 0}, {11, 0}, {12, 0}, {11, 0}, {12, 0}, {13, 0}}, 5, 0, 0, 1, 2},
    {"StepBackToTheStartWithoutARestart", 300, {{0, 0}, {1, 0}, {2, 0}, {0, 0}, {1, 0}, {3, 0}}, 5, 1, 0, 1, 2},
    {"FrameTwiceAfterALaterOne", 10, {{2, 0}, {3, 0}, {5, 0}, {4, 0}, {5, 0}, {6, 0}}, 5, 1, 0, 1, 1},
};

class PlayTallyTest : public testing::TestWithParam<Case> {};

TEST_P(PlayTallyTest, CountsTheFramesOnAir) {
    const Case& c = GetParam();
    soak::PlayTally tally(c.frameCount);
    uint64_t period = 1;
    for (const Look& look : c.looks) tally.Count(period++, look.frame, look.restarts);
    const soak::PlayFigures& f = tally.Figures();
    EXPECT_EQ(f.shown, c.shown);
    EXPECT_EQ(f.dropped, c.dropped);
    EXPECT_EQ(f.repeated, c.repeated);
    EXPECT_EQ(f.outOfOrder, c.outOfOrder);
    EXPECT_EQ(f.doubled, c.doubled);
    EXPECT_EQ(f.expected, c.looks.size());
    EXPECT_EQ(f.checkedEqual, c.looks.size());
}

INSTANTIATE_TEST_SUITE_P(Looks, PlayTallyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PlayTally, VerticalsNotLookedAtAreNotDrops) {
    soak::PlayTally tally(300);
    tally.Count(1, 5, 0);
    tally.Count(4, 8, 0);  // two verticals unwatched, which showed 6 and 7
    EXPECT_EQ(tally.Figures().dropped, 0u);
    EXPECT_EQ(tally.Figures().unwatched, 2u);
}

}  // namespace
