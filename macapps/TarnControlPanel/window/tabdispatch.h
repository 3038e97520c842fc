// What the controller does for each setting tab: its initialiser at start-up
// (in the table's order), its refresh on every poll while it shows, and
// what choosing it does. Each tab adds its row; a tag without one does
// nothing at those moments.
#pragma once

#include <span>

class MyController;

struct TabHandlers {
    int tag;
    void (MyController::*init)();    // once, at start-up
    void (MyController::*update)();  // every poll while the tab shows
    void (MyController::*show)();    // when the tab is chosen; null: nothing
};

// In the order the tabs are initialised.
std::span<const TabHandlers> TabHandlerTable();
// The row of a tag, or null.
const TabHandlers* TabHandlersFor(int tag);
