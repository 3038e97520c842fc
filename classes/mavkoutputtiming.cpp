// Output timing: the user's horizontal and vertical offsets of the output
// picture, kept in register 14 as positions relative to each format's
// nominal timing, with the limits each board family allows.
#include "classes/mavkcard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

// Nominal, minimum and maximum of H (register 14 bits 0-15) and of V (bits 16-31).
struct HVTiming {
    int nominalH, minH, maxH;
    int nominalV, minV, maxV;
};

// The timings of a run of format values for the HD boards and for the Nox;
// values in no run have all-zero timings.
struct FormatTiming {
    MAVKVideoFormat first;
    MAVKVideoFormat last;
    HVTiming hd;
    HVTiming nox;
};

constexpr HVTiming k1080HD = {1904, 0, 2192, 1123, 1, 1124};
constexpr HVTiming k1080Nox = {1975, 0, 2192, 1, 1, 1124};
constexpr HVTiming k720HD = {1263, 0, 1648, 745, 1, 746};
constexpr HVTiming k720Nox = {1383, 0, 1648, 6, 1, 746};
constexpr HVTiming k525HD = {1440, 0, 1715, 525, 1, 525};
constexpr HVTiming k525Nox = {1600, 0, 1715, 266, 1, 525};
constexpr HVTiming k625HD = {1440, 0, 1727, 623, 1, 625};
constexpr HVTiming k625Nox = {1592, 0, 1727, 313, 1, 625};
constexpr HVTiming k2KHD = {2204, 0, 2304, 1978, 1, 2048};
constexpr HVTiming kNoTiming = {0, 0, 0, 0, 0, 0};

constexpr FormatTiming kFormatTimings[] = {
    {MAVK_FORMAT_1080i_5000, MAVK_FORMAT_1080i_6000, k1080HD, k1080Nox},
    {MAVK_FORMAT_720p_5994, MAVK_FORMAT_720p_6000, k720HD, k720Nox},
    {MAVK_FORMAT_1080psf_2398, MAVK_FORMAT_1080psf_2K_2400, k1080HD, k1080Nox},
    {MAVK_FORMAT_720p_5000, MAVK_FORMAT_720p_5000, k720HD, k720Nox},
    {MAVK_FORMAT_1080p_5000, MAVK_FORMAT_1080p_6000, k1080HD, k1080Nox},
    {MAVK_FORMAT_720p_2398, MAVK_FORMAT_720p_2398, k720HD, k720Nox},
    {MAVK_FORMAT_525_5994, MAVK_FORMAT_525_5994, k525HD, k525Nox},
    {MAVK_FORMAT_625_5000, MAVK_FORMAT_625_5000, k625HD, k625Nox},
    {MAVK_FORMAT_2K_1498, MAVK_FORMAT_2K_2400, k2KHD, kNoTiming},
};

const FormatTiming* TimingRowOf(MAVKVideoFormat format) {
    for (const FormatTiming& t : kFormatTimings) {
        if (format >= t.first && format <= t.last) return &t;
    }
    return nullptr;
}

// The Mira runs its own SD timing whatever the table says.
constexpr HVTiming kMira625 = k625Nox;
constexpr HVTiming kMiraOther = k525Nox;

// Boards outside the HD families time every format alike.
constexpr HVTiming kOtherBoards = {4096, 2048, 6144, 2048, 1024, 3072};

// On these boards the register holds nominal + offset; on every other
// nominal - offset.
bool OffsetAddsToNominal(MAVKBoardID boardID) {
    return boardID == BOARD_ID_TARN2 || boardID == BOARD_ID_VORN2;
}

// The register position for an offset, within the board's limits; in 64 bits
// so that no offset from a preference can overflow.
uint32_t PositionFor(int offset, int nominal, int minimum, int maximum, bool adds) {
    const int64_t position = adds ? int64_t{nominal} + offset : int64_t{nominal} - offset;
    if (position > maximum) return static_cast<uint32_t>(maximum);
    if (position < minimum) return static_cast<uint32_t>(minimum);
    return static_cast<uint32_t>(position);
}

int OffsetOf(uint32_t position, int nominal, bool adds) {
    const int value = static_cast<int>(position);
    return adds ? value - nominal : nominal - value;
}

constexpr uint32_t kHMask = 0x0000FFFF;
constexpr uint32_t kVShift = 16;

// Longest wait for the line counter to come round: more than a frame at any
// rate, and a bound for a counter that never moves back.
constexpr auto kLineCounterWait = std::chrono::milliseconds(100);

// The timing of a format on a board, by the board's family.
HVTiming TimingOf(MAVKBoardID boardID, int boardType, MAVKVideoFormat format) {
    const FormatTiming* row = TimingRowOf(format);
    if (boardID == BOARD_ID_TARNMIRA) return format == MAVK_FORMAT_625_5000 ? kMira625 : kMiraOther;
    if (boardID == BOARD_ID_TARNNOX) return row != nullptr ? row->nox : kNoTiming;
    if (boardType == BOARDTYPE_THD || boardType == BOARDTYPE_TSD || boardID == BOARD_ID_VORNLARK ||
        boardID == BOARD_ID_VORNLARK2) {
        return row != nullptr ? row->hd : kNoTiming;
    }
    return kOtherBoards;
}

// The running format's timing on this board, the board's offset sense and
// register 14; false when the format or the register cannot be read.
bool RunningTiming(CMAVKCard& card, HVTiming* t, bool* adds, uint32_t* timing) {
    *adds = OffsetAddsToNominal(card.GetBoardID());
    return card.GetNominalMinMaxHV(&t->nominalH, &t->minH, &t->maxH, &t->nominalV, &t->minV,
                                   &t->maxV) &&
           card.ReadOutputTimingControl(timing);
}

}  // namespace

bool CMAVKCard::GetNominalMinMaxHV(int* nominalH, int* minH, int* maxH, int* nominalV, int* minV,
                                   int* maxV) {
    MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
    if (!GetVideoFormat(&format)) return false;
    const HVTiming t = TimingOf(GetBoardID(), _boardType, format);
    *nominalH = t.nominalH;
    *minH = t.minH;
    *maxH = t.maxH;
    *nominalV = t.nominalV;
    *minV = t.minV;
    *maxV = t.maxV;
    return true;
}

uint32_t MAVKNominalOutputTiming(MAVKBoardID boardID, int boardType, MAVKVideoFormat format) {
    const HVTiming t = TimingOf(boardID, boardType, format);
    return (static_cast<uint32_t>(t.nominalH) & kHMask) | static_cast<uint32_t>(t.nominalV) << kVShift;
}

bool CMAVKCard::SetVideoHOffset(int offset) {
    HVTiming t{};
    bool adds = false;
    uint32_t timing = 0;
    if (!RunningTiming(*this, &t, &adds, &timing)) return false;
    const uint32_t h = PositionFor(offset, t.nominalH, t.minH, t.maxH, adds);
    const uint32_t current = timing & kHMask;
    const uint32_t v = timing & ~kHMask;
    if (current == h) return true;

    const auto writeH = [&](uint32_t position) {
        return WriteOutputTimingControl(v | (position & kHMask));
    };
    // The card latches the H offset only when it changes by more than one
    // pixel, so a one-pixel move is made as two writes a line apart.
    if (h == current + 1 || h == current - 1) {
        writeH(h == current + 1 ? current + 3 : current - 3);
        uint32_t first = 0;
        if (ReadLineCount(&first)) {
            const auto deadline = std::chrono::steady_clock::now() + kLineCounterWait;
            uint32_t line = first;
            do {
                if (!ReadLineCount(&line)) break;
            } while (line != first && std::chrono::steady_clock::now() < deadline);
        }
    }
    return writeH(h);
}

bool CMAVKCard::GetVideoHOffset(int* offset) {
    HVTiming t{};
    bool adds = false;
    uint32_t timing = 0;
    if (!RunningTiming(*this, &t, &adds, &timing)) return false;
    *offset = OffsetOf(timing & kHMask, t.nominalH, adds);
    return true;
}

bool CMAVKCard::SetVideoVOffset(int offset) {
    HVTiming t{};
    bool adds = false;
    uint32_t timing = 0;
    if (!RunningTiming(*this, &t, &adds, &timing)) return false;
    const uint32_t v = PositionFor(offset, t.nominalV, t.minV, t.maxV, adds);
    return WriteOutputTimingControl(v << kVShift | (timing & kHMask));
}

bool CMAVKCard::GetVideoVOffset(int* offset) {
    HVTiming t{};
    bool adds = false;
    uint32_t timing = 0;
    if (!RunningTiming(*this, &t, &adds, &timing)) return false;
    *offset = OffsetOf(timing >> kVShift, t.nominalV, adds);
    return true;
}
