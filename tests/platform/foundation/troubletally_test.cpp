// Trouble that comes again and again: its first line as it comes, the rest
// in running totals when the run ends or a minute after the last line.
#include "foundation/troubletally.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;

constexpr fnd::TroubleTally::Describe kKinds[] = {
    [](uint64_t times, uint64_t amount) { return std::to_string(times) + " late (" + std::to_string(amount) + ")"; },
    [](uint64_t times, uint64_t amount) { return std::to_string(times) + " lost (" + std::to_string(amount) + ")"; },
};
constexpr uint64_t kSecond = 1'000'000'000;

struct Said {
    std::vector<std::string> lines;
    fnd::TroubleTally tally{kKinds, "since: ", [this](const std::string& line) { lines.push_back(line); }};
    void Note(size_t kind, uint64_t amount, uint64_t at) {
        tally.Note(kind, amount, [&] { return "first " + std::to_string(kind) + " at " + std::to_string(at); }, at);
    }
};

TEST(TroubleTally, TheFirstOfARunIsSaidAndTheRestInOneLineOfTotalsWhenItEnds) {
    Said said;
    said.Note(0, 2, 1);
    said.Note(0, 3, 2);
    said.Note(1, 1, 3);
    said.Note(0, 4, 4);
    EXPECT_THAT(said.lines, ElementsAre("first 0 at 1"));
    said.tally.End();
    EXPECT_THAT(said.lines, ElementsAre("first 0 at 1", "since: 2 late (7); 1 lost (1)"));
    said.tally.End();
    EXPECT_THAT(said.lines, testing::SizeIs(2)) << "nothing counted, nothing said";
    // A run of one trouble is its first line alone; the next run begins afresh.
    said.Note(1, 5, 10);
    said.tally.End();
    said.Note(1, 6, 11);
    EXPECT_THAT(said.lines, ElementsAre("first 0 at 1", "since: 2 late (7); 1 lost (1)", "first 1 at 10", "first 1 at 11"));
}

TEST(TroubleTally, TroubleThatGoesOnIsTotalledAMinuteAfterTheLastLine) {
    Said said;
    said.Note(0, 1, 0);
    for (uint64_t s = 1; s < 60; ++s) said.Note(0, 1, s * kSecond);
    EXPECT_THAT(said.lines, testing::SizeIs(1));
    said.Note(0, 1, 60 * kSecond);
    EXPECT_THAT(said.lines, ElementsAre("first 0 at 0", "since: 60 late (60)"));
    said.Note(1, 1, 61 * kSecond);
    said.tally.End();
    EXPECT_THAT(said.lines, ElementsAre("first 0 at 0", "since: 60 late (60)", "since: 1 lost (1)"));
}

}  // namespace
