// The outputs' selects as their actions receive them: from a tab's matrix,
// or from an item of an output's context menu, whose tag is the output's
// base plus the select.
#pragma once

#include <cstdint>
#include <optional>

#include "appkit/object.h"

constexpr int kDig1OutMenuBase = 1000;
constexpr int kDig2OutMenuBase = 2000;
constexpr int kAnlgOutMenuBase = 3000;
// The menus' two headings, which send output 1's action but are never enabled.
constexpr int kOutputMenuHeadingTag = 4000;

// The matrix's selected cell, or a menu item's tag less the output's base;
// primary from any other sender. Nothing for a heading, whose tag would
// make no select.
std::optional<int32_t> OutputSelectOfSender(const appkit::Object& sender, int menuBase);

bool DrivesOutput2(int32_t output1Select);
// Output 2's select as one of its own: primary for the modes output 1 drives.
int32_t OwnOutput2Select(int32_t output2Select);
