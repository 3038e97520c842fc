#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "cardsim/simbus.h"
#include "simconnection.h"

namespace {

using cardsim::ScopedSimCards;
using cardsim::SimCardConfig;

SimCardConfig RoutingBoard() {
    SimCardConfig c;
    c.routesCrosspoint = true;
    return c;
}

std::array<uint32_t, 5> Crosspoint(SimConnection& c) {
    std::array<uint32_t, 5> words{};
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = c.Read(136 + i);
    return words;
}

// Settings written through the driver, in order, then registers 136 to 140.
struct RouteCase {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    std::array<uint32_t, 5> crosspoint;
};

TEST(SimCrosspoint, TheDriverRoutesFromTheModeFormatSelectsAndGamma) {
    constexpr uint32_t kGamma = 10027, kInput = 10010, kOut1 = 10012, kOut2 = 10013, kAnalog = 10014;
    const RouteCase cases[] = {
        // Frame buffer 1 (8) through CSC 1 (133 on its RGB side), LUT 1 (132) and CSC 2 (16) to every output.
        {"power-up, the LUT in the path", {}, {0x00100885, 0, 0x00101010, 0, 0x00840000}},
        {"identity gamma: straight out", {{kGamma, 2}}, {0x00080000, 0, 0x00080808, 0, 0}},
        {"output 2 shows the converter", {{kGamma, 2}, {kOut2, 1}}, {0x00080000, 0, 0x00060808, 0, 0}},
        {"analog output shows the converter", {{kGamma, 2}, {kAnalog, 1}}, {0x00080000, 0, 0x00080806, 0, 0}},
        {"RGB frame buffer through CSC 1", {{kGamma, 2}, {1, 2 << 1}}, {0x00058800, 0, 0x00050505, 0, 0}},
        {"RGB dual link out", {{kGamma, 2}, {1, 2 << 1}, {kOut1, 2}},
         {0x00058800, 0x88000000, 0x000B0B05, 0, 0}},
        {"video plus key: the key on output 2", {{kGamma, 2}, {kOut1, 3}}, {0x00080800, 0, 0x000E0808, 0, 0}},
        {"capture from input 2", {{kInput, 1}, {1, 1}}, {0x00020000, 0x00000002, 0x00020202, 0, 0}},
        {"RGB capture from the dual-link input", {{kInput, 2}, {1, 1 | 4 << 1}},
         {0x00058300, 0x00000083, 0x00020105, 0, 0}},
        {"compressed capture from input 1", {{1, 1 | 9 << 1}}, {0x01010000, 0x00000007, 0x00010101, 0, 0}},
    };
    for (const auto& k : cases) {
        ScopedSimCards cards{RoutingBoard()};
        SimConnection c;
        for (const auto& [reg, value] : k.writes) ASSERT_EQ(c.Write(reg, value), iokit::kIOReturnSuccess) << k.what;
        EXPECT_EQ(Crosspoint(c), k.crosspoint) << k.what;
    }
}

// Capturing from an input at the secondary format, the card brings it to
// the primary through its one converter on the way to the frame buffer; the
// outputs at the secondary format show the input as it came. Otherwise, and
// when playing out, the converter works on the outputs.
TEST(SimCrosspoint, AnInputAtTheSecondaryFormatIsCapturedThroughTheConverter) {
    ScopedSimCards cards{RoutingBoard()};
    SimConnection c;
    constexpr uint32_t kSD525 = 32, k1080i = 1;
    cards[0].SetInputFormat(1, kSD525);
    for (const auto& [reg, value] : {std::pair{10027u, 2u}, {10011u, kSD525}, {10013u, 1u}, {1u, 1u}})
        ASSERT_EQ(c.Write(reg, value), iokit::kIOReturnSuccess) << reg;
    EXPECT_EQ(Crosspoint(c), (std::array<uint32_t, 5>{0x00010000, 0x00000006, 0x00010606, 0, 0}));
    cards[0].SetInputFormat(1, k1080i);
    EXPECT_EQ(Crosspoint(c), (std::array<uint32_t, 5>{0x00010000, 0x00000001, 0x00060101, 0, 0}));
    cards[0].SetInputFormat(1, kSD525);
    ASSERT_EQ(c.Write(1, 0), iokit::kIOReturnSuccess);
    EXPECT_EQ(Crosspoint(c), (std::array<uint32_t, 5>{0x00080000, 0, 0x00060808, 0, 0}));
}

TEST(SimCrosspoint, AProgramsOwnRouteStaysUntilASettingChanges) {
    ScopedSimCards cards{RoutingBoard()};
    SimConnection c;
    ASSERT_EQ(c.Write(138, 0x04, 0x0000FF00), iokit::kIOReturnSuccess);
    ASSERT_EQ(c.Write(9, 1), iokit::kIOReturnSuccess);  // no setting the driver routes by
    EXPECT_EQ(c.Read(138, 0x0000FF00), 0x04u);
    ASSERT_EQ(c.Write(10027, 2), iokit::kIOReturnSuccess);
    EXPECT_EQ(c.Read(138, 0x0000FF00), 0x08u);
}

TEST(SimCrosspoint, BoardsWithoutACrosspointLeaveTheRegistersAlone) {
    ScopedSimCards cards{SimCardConfig{}};
    SimConnection c;
    for (uint32_t reg : {1u, 10012u, 10027u}) ASSERT_EQ(c.Write(reg, 2), iokit::kIOReturnSuccess);
    EXPECT_EQ(Crosspoint(c), (std::array<uint32_t, 5>{}));
}

}  // namespace
