#include "classes/mavkcard.h"

namespace {

// The order in which the opening constructor tries the board types of its mask.
constexpr MAVKBoardType kConstructorTypeOrder[] = {BOARDTYPE_TSD, BOARDTYPE_THD, BOARDTYPE_PAVON,
                                                   BOARDTYPE_ZEBTARN};

}  // namespace

CMAVKCard::CMAVKCard(uint16_t boardNumber, bool displayErrors, uint16_t boardTypeMask) {
    if (GetCompileFlag() != 0) {
        Open(boardNumber, displayErrors, GetCompileFlag());
        return;
    }
    for (const MAVKBoardType type : kConstructorTypeOrder) {
        if ((boardTypeMask & type) != 0 && Open(boardNumber, displayErrors, type)) return;
    }
}

bool CMAVKCard::SetBoard(uint16_t boardNumber) {
    return Open(boardNumber, false, static_cast<MAVKBoardType>(0));
}
