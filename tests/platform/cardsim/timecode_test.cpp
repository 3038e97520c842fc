#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cardsim/simbus.h"
#include "simconnection.h"

namespace {

using cardsim::ScopedSimCards;
using cardsim::SimCardConfig;

constexpr uint32_t kFresh = 1u << 17;

struct Reading {
    uint32_t dbb, low, high;
};

Reading ReadTimecode(SimConnection& c, int input) {
    const uint32_t first = input == 2 ? 64 : 29;
    return {c.Read(first), c.Read(first + 1), c.Read(first + 2)};
}

// The words after n frames of each input format: BCD frames and seconds in
// the low word, minutes and hours in the high word, drop-frame at 29.97 and
// 59.94, two frames to a timecode above 30 told apart by the field ID.
TEST(SimTimecode, AStepAdvancesTheInputsTimecodeByOneFrameOfItsFormat) {
    struct Case {
        uint32_t format;
        uint32_t frames;
        uint32_t low;
        uint32_t high;
    };
    const Case cases[] = {
        {2, 1, 0x00000401, 0},              // 1080i 29.97: 00:00:00;01
        {2, 1800, 0x00000402, 0x00000001},  // the first minute skips ;00 and ;01
        {2, 17982, 0x00000400, 0x00000100}, // the tenth does not: 00:10:00;00
        {1, 25, 0x00010000, 0},             // 1080i 25: 00:00:01:00
        {3, 2700000, 0, 0x00010000},        // 25 hours at 30 wrap to 01:00:00:00
        {4, 1, 0x08000400, 0},              // 720p 59.94: the pair's second frame
        {4, 2, 0x00000401, 0},
        {17, 1, 0, 0x08000000},             // 720p 50: the field ID is in the high word
        {17, 50, 0x00010000, 0},
    };
    for (const Case& k : cases) {
        ScopedSimCards cards{SimCardConfig{}};
        SimConnection c;
        cards[0].SetInputFormat(1, k.format);
        ASSERT_EQ(c.Write(29, 0x5A, 0xFF000000), iokit::kIOReturnSuccess);  // the source the host chose
        cards[0].StepInputTimecode(1, k.frames);
        const Reading r = ReadTimecode(c, 1);
        EXPECT_EQ(r.dbb, 0x5A000000 | kFresh) << "format " << k.format << " frames " << k.frames;
        EXPECT_EQ(r.low, k.low) << "format " << k.format << " frames " << k.frames;
        EXPECT_EQ(r.high, k.high) << "format " << k.format << " frames " << k.frames;
    }
}

TEST(SimTimecode, EachInputHasItsChannelsRegistersAndNeedsASignal) {
    ScopedSimCards cards{SimCardConfig{}};
    SimConnection c;
    cards[0].StepInputTimecode(2, 3);
    EXPECT_EQ(ReadTimecode(c, 2).dbb & kFresh, 0u) << "no signal, nothing fresh";

    cards[0].SetInputFormat(2, 3);
    EXPECT_EQ(ReadTimecode(c, 2).dbb, kFresh);
    EXPECT_EQ(ReadTimecode(c, 2).low, 3u);
    EXPECT_EQ(ReadTimecode(c, 1).dbb, 0u) << "input 1 has no signal";
    // The host writes only the source byte.
    ASSERT_EQ(c.Write(64, 0xFFFFFFFF), iokit::kIOReturnSuccess);
    ASSERT_EQ(c.Write(65, 0x12345678), iokit::kIOReturnSuccess);
    EXPECT_EQ(ReadTimecode(c, 2).dbb, 0xFF000000 | kFresh);
    EXPECT_EQ(ReadTimecode(c, 2).low, 3u);

    // The signal goes: the last timecode stays, stale; the source stays.
    cards[0].SetInputFormat(2, 0);
    const Reading gone = ReadTimecode(c, 2);
    EXPECT_EQ(gone.dbb, 0xFF000000u);
    EXPECT_EQ(gone.low, 3u);
    cards[0].SetInputFormat(2, 3);
    EXPECT_EQ(ReadTimecode(c, 2).dbb, 0xFF000000 | kFresh);
}

// In real time the timecode runs with the clock, one frame a frame.
TEST(SimTimecode, InRealTimeTheTimecodeRuns) {
    SimCardConfig config;
    config.clock = cardsim::ClockMode::RealTime;
    ScopedSimCards cards{config};
    SimConnection c;
    cards[0].SetInputFormat(1, 5);  // 720p 60: a new timecode every 2 frames, 33 ms
    const Reading first = ReadTimecode(c, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const Reading later = ReadTimecode(c, 1);
    EXPECT_EQ(first.dbb & kFresh, kFresh);
    EXPECT_EQ(later.dbb & kFresh, kFresh);
    EXPECT_NE(first.low & 0x00FFFFFF, later.low & 0x00FFFFFF);
}

}  // namespace
