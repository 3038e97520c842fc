// The on and off states of buttons, cells and menu items.
#pragma once

namespace appkit {

enum CellState : int { OffState = 0, OnState = 1 };

}  // namespace appkit
