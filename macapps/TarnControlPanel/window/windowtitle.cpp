/*
 * Maps a board ID to the name the window title starts with, by a linear search of a fixed table.
 * Three rows carry a second name for a PCIe edition. Callers ask BoardHasPCIeEdition first and
 * pass the result, together with what the card reports, as the flag to WindowTitleName.
 */
#include "TarnControlPanel/window/windowtitle.h"

#include "classes/mavktypes.h"

namespace {

struct TitleRow {
    MAVKBoardID boardID;
    const char* name;
    const char* pcieName;  // null: no PCIe edition
};

constexpr TitleRow kTitleRows[] = {
    {BOARD_ID_PAVON, "PAVON", nullptr},
    {BOARD_ID_TARN_SD, "TARN SD", nullptr},
    {BOARD_ID_VORN_HD_JX, "THD11", nullptr},
    {BOARD_ID_TARNQ_JX, "TARN Q JX", nullptr},
    {BOARD_ID_VORN_SD_JX, "TSD11", nullptr},
    {BOARD_ID_TARN_HD, "TARN HD", nullptr},
    {BOARD_ID_TARN_HD2, "TARN HD2", nullptr},
    {BOARD_ID_VORN_SD22_JX, "TSD22", nullptr},
    {BOARD_ID_VORN_SD, "VORN SD", nullptr},
    {BOARD_ID_VORN_HD, "VORN HD", nullptr},
    {BOARD_ID_TARNQ, "TARN Q", nullptr},
    {BOARD_ID_VORN_HD22, "VORN HD22", nullptr},
    {BOARD_ID_VORN_SD22, "VORN SD22", nullptr},
    {BOARD_ID_PAVON2, "PAVON2", nullptr},
    {BOARD_ID_VORN_HD22_JX, "VORN THD22JX", nullptr},
    {BOARD_ID_PAVON2_JX, "PAVON2 JX", nullptr},
    {BOARD_ID_TARN2, "TARN 2", nullptr},
    {BOARD_ID_TARNMIRA, "TARN Mira", "TARN Mirel"},
    {BOARD_ID_TARNNOX, "TARN Nox", "TARN Noxel"},
    {BOARD_ID_VORN2, "TARN 3 (PCI-X)", "TARN 3"},
};

// Returns the first row with this ID, or null when no row matches.
const TitleRow* RowOf(uint32_t boardID) {
    for (const TitleRow& row : kTitleRows) {
        if (row.boardID == boardID) return &row;
    }
    return nullptr;
}

}  // namespace

bool BoardHasPCIeEdition(uint32_t boardID) {
    const TitleRow* row = RowOf(boardID);
    // True only for the rows that carry a PCIe name.
    return row != nullptr && row->pcieName != nullptr;
}

std::string WindowTitleName(uint32_t boardID, bool pcieEdition) {
    const TitleRow* row = RowOf(boardID);
    if (row == nullptr) return "TARN";
    // The flag has no effect on a row without a PCIe name: BOARD_ID_TARN2 with true still gives
    // "TARN 2".
    return pcieEdition && row->pcieName != nullptr ? row->pcieName : row->name;
}
