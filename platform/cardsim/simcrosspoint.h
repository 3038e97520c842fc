// The crosspoint of the second-generation boards as their driver sets it:
// from the channel's mode and frame-buffer format, the input and output
// selects and the gamma the programs chose, which source feeds each block
// input (registers 136 to 140, four one-byte selects each).
#pragma once

#include <array>
#include <cstdint>

namespace cardsim {

constexpr uint32_t kFirstCrosspointRegister = 136;
constexpr uint32_t kCrosspointRegisters = 5;

// What the driver routes by: register 0's dual-link output bit, register
// 1's mode and format, the driver-held input select, output selects, gamma
// and secondary format, and the format on the selected input.
struct CrosspointSettings {
    bool capture = false;
    uint32_t frameBufferFormat = 0;
    uint32_t inputSelect = 0;                  // 0 input 1, 1 input 2, 2 dual link
    // The selected input carries the secondary format: captured, it goes
    // through the converter, which brings it to the primary format on its
    // way to the frame buffer (the card runs the bitfile that converts that
    // way round), and the outputs at the secondary format show it as it came.
    bool inputAtSecondary = false;
    std::array<uint32_t, 3> outputSelects{};   // SDI 1, SDI 2, analog: 0 primary, 1 secondary, 2 dual link, 3 video plus key
    uint32_t gamma = 0;                        // 2 is the identity: the LUT stays out of the path
    bool dualLinkOutput = false;
};

// Registers 136 to 140 for the settings.
std::array<uint32_t, kCrosspointRegisters> RouteCrosspoint(const CrosspointSettings& settings);

struct SimCardState;

// The registers whose change makes the driver route again (and so does a
// change of the signal on an input).
bool RoutesCrosspoint(uint32_t reg);

// Routes the card's crosspoint from its registers (lock held). What a
// program wrote there itself stays until a setting changes.
void RouteCrosspointOf(SimCardState& state);

}  // namespace cardsim
