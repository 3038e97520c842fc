/*
 * Chooses a board's setting tabs by filtering a fixed table, in selector order, with a presence
 * test per row. Seven rows hold for every board, so a board with no optional feature gets exactly
 * the 7 selector cells and no arrows, while one with all features gets 12 and needs scrolling.
 */
#include "TarnControlPanel/window/tablist.h"

namespace {

struct TabRow {
    const char* label;
    TabTag tag;
    // Decides from the board info alone whether the board gets this tab.
    bool (*present)(const OurBoardInfo&);
};

bool EveryBoard(const OurBoardInfo&) { return true; }

// In the selector's order.
constexpr TabRow kTabRows[] = {
    {"Inputs", kTabInputs, EveryBoard},
    {"Proc Amp", kTabProcAmp, [](const OurBoardInfo& b) { return b.hasProcAmp; }},
    {"Format", kTabFormat, EveryBoard},
    {"Digital Out", kTabDigitalOut,
     [](const OurBoardInfo& b) { return b.outputConverterCount > 0 || b.hasDualLink || b.hasRGBPlusAlphaOut; }},
    {"Analog Out", kTabAnalogOut, [](const OurBoardInfo& b) { return b.analogVideoOutputCount > 0; }},
    {"Control", kTabControl, EveryBoard},
    {"DS Keyer", kTabDSKeyer, [](const OurBoardInfo& b) { return b.hasVideoProcessing; }},
    {"Setup", kTabSetup, EveryBoard},
    {"Codec", kTabCodec, EveryBoard},
    {"Timecode", kTabTimecode, EveryBoard},
    {"2K Crop", kTab2KCrop, [](const OurBoardInfo& b) { return b.has2KVideo; }},
    {"Info", kTabInfo, EveryBoard},
};

}  // namespace

std::vector<TabButton> TabButtonsForBoard(const OurBoardInfo& board) {
    std::vector<TabButton> tabs;
    // Capacity for the seven tabs every board gets; more rows simply grow the vector.
    tabs.reserve(kTabSelectorCells);
    for (const TabRow& row : kTabRows) {
        if (row.present(board)) tabs.push_back({row.label, row.tag});
    }
    return tabs;
}
