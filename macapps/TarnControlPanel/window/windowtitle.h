// The board names the main window's title starts with.
#pragma once

#include <cstdint>
#include <string>

// Three boards came in a PCIe edition with a name of its own.
bool BoardHasPCIeEdition(uint32_t boardID);
// "TARN" for any board not in the table, and for -1 (no card).
std::string WindowTitleName(uint32_t boardID, bool pcieEdition);
