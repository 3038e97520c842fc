// The second-generation crosspoint as the routing window reads it: module
// numbers (below 128 a source's YUV side, plus 128 its RGB side, 192 and up
// the destinations), their names, and which byte of crosspoint registers
// 136 to 140 selects each module's input.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr uint32_t kFirstCrosspointRegister = 136;
constexpr int kCrosspointRegisters = 5;
using CrosspointRegisters = std::array<uint32_t, kCrosspointRegisters>;

constexpr int32_t kRGBSide = 128;       // modules from here are RGB outputs
constexpr int32_t kFirstDestination = 192;

// "??? Unknown output %02x" for a module without a name.
std::string RoutingModuleName(int32_t module);
// The module feeding this one's input, as the registers select it; -1 for
// a module whose input is not selectable (a trace ends there).
int32_t RoutingModuleSource(int32_t module, const CrosspointRegisters& registers);
