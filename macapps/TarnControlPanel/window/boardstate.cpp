/*
 * Builds the snapshot shown when there is no card, and decides whether a new snapshot differs from
 * the last one in any field the block diagram draws.
 */
#include "TarnControlPanel/window/boardstate.h"

#include <tuple>

// Every field stays at its zero default except these three, which are set to 1.
BoardState NoCardBoardState() {
    BoardState state;
    state.frameBufferFormat = 1;
    state.analogOutType = 1;
    state.gammaMode = 1;
    return state;
}

namespace {

// std::tie makes a tuple of const references, so != compares the fields one by one without copying
// them. inputAutoTime and miraVideoAdcMode are not listed, so a change in those alone never
// triggers a redraw. A new BoardState field is also ignored until it is added here.
auto DrawnFields(const BoardState& s) {
    return std::tie(s.primaryFormat, s.secondaryFormat, s.primaryOutFormat, s.frameBufferFormat, s.fbQuarterSize,
                    s.inputFormat[0], s.inputFormat[1], s.referenceFormat, s.inputSelect, s.outputFormatSelect[0],
                    s.outputFormatSelect[1], s.outputFormatSelect[2], s.boardMode, s.qtApp, s.qtMode,
                    s.analogOutType, s.analogOutBlackLevel, s.analogAudioLevel, s.panMode, s.panModeOffsetH,
                    s.panModeOffsetV, s.panModeEnabled, s.gammaMode, s.lutType);
}

}  // namespace

bool BoardStateChanged(const BoardState& now, const BoardState& before) {
    return DrawnFields(now) != DrawnFields(before);
}
