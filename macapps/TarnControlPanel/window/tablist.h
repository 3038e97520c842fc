// The setting tabs: their tags (each tag is also the index of its page in
// the main window's tab view) and which of them a board gets.
#pragma once

#include <string>
#include <vector>

#include "classes/mavkboardscan.h"

enum TabTag : int {
    kTabFormat = 0,
    kTabInputs = 1,
    kTabDigitalOut = 2,
    kTabAnalogOut = 3,
    kTabControl = 4,
    kTabInfo = 5,
    kTabTimecode = 6,
    kTabCodec = 7,
    kTabSetup = 8,
    kTabDSKeyer = 9,
    kTabProcAmp = 10,
    kTab2KCrop = 11,
};

constexpr int kTabCount = 12;
// The cells of the tab selector.
constexpr int kTabSelectorCells = 7;

struct TabButton {
    std::string label;  // "TabButtonLabel"
    int tag;            // "TabButtonTag"
    friend bool operator==(const TabButton&, const TabButton&) = default;
};

// The tabs the board has, in selector order.
std::vector<TabButton> TabButtonsForBoard(const OurBoardInfo& board);
