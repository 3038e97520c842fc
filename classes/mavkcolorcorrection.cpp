/*
 * Keeps three host tables of 10-bit entries, one per colour, filled either by BuildTables from
 * each colour's gamma, gain and offset or by SetTables from caller arrays. The tables are packed
 * two entries to a little-endian word, either into the card's three mapped table windows or into a
 * caller buffer. SetupColorCorrectionPointers has to succeed before any hardware transfer, because
 * the transfers test the pointers it sets. The gamma, gain and offset setters only store
 * parameters: nothing reaches the tables until BuildTables runs, and nothing reaches the card
 * until a transfer is made.
 */
#include "classes/mavkcolorcorrection.h"

#include <cmath>
#include <iterator>

#include "base/byteorder.h"

namespace {

// Register numbers of the red, green and blue table windows, in the order _hwTables is filled.
constexpr uint32_t kTableRegisters[3] = {512, 1024, 1536};
constexpr double kTopEntry = 1023.0;

// Host tables hold 0-1023. Values from user gains and offsets can be anything,
// so they are clamped as doubles before the conversion (NaN becomes 0).
uint16_t TableEntry(double v) {
    // The negated comparison sends NaN, which fails every comparison, down the zero path along
    // with the negatives.
    if (!(v >= 0.0)) return 0;
    // The cast truncates, so 511.9 becomes 511; anything at or above 1023 becomes 1023.
    return static_cast<uint16_t>(v < kTopEntry ? v : kTopEntry);
}

// Adding a half before truncating rounds to nearest: 511.6 gives 512, and -0.4 gives 0.
uint16_t RoundedEntry(double v) { return TableEntry(v + 0.5); }

// Two entries to a word: the even one in bits 6-15, the odd one in bits 22-31.
uint32_t PackEntries(uint32_t even, uint32_t odd) { return (odd << 22) + (even << 6); }

// Table words are little-endian on the bus.
void PackTable(const uint16_t* entries, uint32_t* words) {
    // Word j takes entries 2j and 2j+1, so only entries 0-1023 are packed and the 1025th host
    // entry is never read. Entries 1023 and 1 pack to 0x0040FFC0.
    for (int j = 0; j < CMAVKColorCorrection::kWordsPerTable; ++j)
        store_le32(words + j, PackEntries(entries[2 * j], entries[2 * j + 1]));
}

// Each ping-pong puts the bank just written on its channel's output and moves
// the host to the other bank of the pair; indexed by the host bank before.
struct PingPongStep {
    MAVKChannel channel;
    uint32_t outputBank;
    uint32_t hostBankAfter;
};
// Host bank 2, for example, selects the third row: channel 2's output switches to bank 0 and the
// host moves to bank 3.
constexpr PingPongStep kPingPong[] = {
    {MAVK_CHANNEL1, 0, 1},
    {MAVK_CHANNEL1, 1, 0},
    {MAVK_CHANNEL2, 0, 3},
    {MAVK_CHANNEL2, 1, 2},
};

}  // namespace

// No pointers are looked up here, so _hwTables stays null and the table transfers do nothing or
// return false.
CMAVKColorCorrection::CMAVKColorCorrection() { Init(); }

CMAVKColorCorrection::CMAVKColorCorrection(uint16_t boardNumber, bool displayErrors,
                                           uint16_t boardType)
    : CMAVKStatus(boardNumber, displayErrors, boardType) {
    Init();
    // Init must come first, because the host bank chosen during setup depends on the _channel that
    // Init sets.
    SetupColorCorrectionPointers();
}

CMAVKColorCorrection::~CMAVKColorCorrection() = default;

// With gamma 1, gain 1 and offset 0, BuildTables makes entry i equal i, up to the 1023 clamp.
void CMAVKColorCorrection::Init() {
    _channel = MAVK_CHANNEL1;
    for (int c = 0; c < 3; ++c) {
        _gamma[c] = 1.0;
        _gain[c] = 1.0;
        _offset[c] = 0.0;
    }
}

bool CMAVKColorCorrection::SetBoard(uint16_t boardNumber) {
    CMAVKStatus::SetBoard(boardNumber);
    return SetupColorCorrectionPointers();
}

bool CMAVKColorCorrection::SetupColorCorrectionPointers() {
    uint32_t* found[3] = {nullptr, nullptr, nullptr};
    bool mapped = _boardOpened;
    // On a closed board mapped starts false and no mapping is tried. Otherwise the loop stops at
    // the first window that fails to map.
    for (int c = 0; c < 3 && mapped; ++c) mapped = GetRegisterBaseAddress(kTableRegisters[c], &found[c]);
    // The hardware copies test these pointers, so a window that could not be
    // mapped leaves none behind.
    for (int c = 0; c < 3; ++c) _hwTables[c] = mapped ? found[c] : nullptr;
    if (!mapped) return false;
    // Host bank 1 for channel 1 and bank 3 for channel 2, so tables written now land in the second
    // bank of the pair, and the next ping-pong puts that bank on the output.
    SetColorCorrectionHostAccessBank(
        static_cast<MAVKColorCorrectionHostAccessBank>(_channel == MAVK_CHANNEL1 ? 1 : 3));
    return true;
}

bool CMAVKColorCorrection::SetColorCorrectionEnable(bool enable) {
    if (!_boardOpened) return false;
    return SetColorCorrectionMode(_channel, enable ? MAVK_COLORCORRECTION_ON : MAVK_COLORCORRECTION_OFF);
}

bool CMAVKColorCorrection::PingPongColorCorrectionTable() {
    if (!_boardOpened) return false;
    MAVKColorCorrectionHostAccessBank bank{};
    // A bank outside 0-3 has no row, so the call fails before anything is written.
    if (!GetColorCorrectionHostAccessBank(&bank) || bank >= std::size(kPingPong)) return false;
    const PingPongStep& step = kPingPong[bank];
    SetColorCorrectionHostAccessBank(static_cast<MAVKColorCorrectionHostAccessBank>(step.hostBankAfter));
    // The host bank has already moved by this point; the result returned is only that of switching
    // the output.
    return SetColorCorrectionOutputBank(step.channel, step.outputBank);
}

void CMAVKColorCorrection::SetParameter(double* values, ColorCorrectionColor color, double value) {
    if (color == kAllColors) {
        values[kRed] = values[kGreen] = values[kBlue] = value;
    } else if (color <= kBlue) {
        values[color] = value;
    }
    // Colours beyond the enumeration would index past the three tables.
}

void CMAVKColorCorrection::SetColorCorrectionValues(ColorCorrectionColor color, double gamma,
                                                    double gain, double offset) {
    SetParameter(_gamma, color, gamma);
    SetParameter(_gain, color, gain);
    SetParameter(_offset, color, offset);
}

void CMAVKColorCorrection::SetColorCorrectionGamma(ColorCorrectionColor color, double gamma) {
    SetParameter(_gamma, color, gamma);
}

void CMAVKColorCorrection::SetColorCorrectionGain(ColorCorrectionColor color, double gain) {
    SetParameter(_gain, color, gain);
}

void CMAVKColorCorrection::SetColorCorrectionOffset(ColorCorrectionColor color, double offset) {
    SetParameter(_offset, color, offset);
}

void CMAVKColorCorrection::BuildTables() {
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < kTableEntries; ++i) {
            // The index is normalised to 0-1, raised to 1/gamma, scaled by 1023 and the gain, then
            // shifted by the offset. With gamma 2, gain 1 and offset 0, i = 256 gives
            // sqrt(256/1023) * 1023 ≈ 511.7, which is stored as 511.
            const double v = std::pow(i / kTopEntry, 1.0 / _gamma[c]) * kTopEntry * _gain[c] + _offset[c];
            _tables[c][i] = TableEntry(v);
        }
    }
}

bool CMAVKColorCorrection::TransferTablesToHardware() {
    // Setup sets all three pointers together or clears all three, so checking red covers green and
    // blue.
    if (!_boardOpened || _hwTables[kRed] == nullptr) return false;
    for (int c = 0; c < 3; ++c) PackTable(_tables[c], _hwTables[c]);
    return true;
}

void CMAVKColorCorrection::TransferTablesToBuffer(uint32_t* buffer) {
    // The buffer must hold 1536 words; green starts at word 512 and blue at word 1024.
    for (int c = 0; c < 3; ++c) PackTable(_tables[c], buffer + c * kWordsPerTable);
}

void CMAVKColorCorrection::SetTables(const double* red, const double* green, const double* blue) {
    const double* sources[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (sources[c] == nullptr) continue;
        // Only the first 1024 host entries are replaced; entry 1024 keeps whatever BuildTables
        // last put there.
        for (int i = 0; i < kHardwareEntries; ++i) _tables[c][i] = RoundedEntry(sources[c][i]);
    }
}

void CMAVKColorCorrection::GetTables(double* red, double* green, double* blue) {
    double* targets[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (targets[c] == nullptr) continue;
        for (int i = 0; i < kHardwareEntries; ++i) targets[c][i] = _tables[c][i];
    }
}

void CMAVKColorCorrection::SetTablesToHardware(const double* red, const double* green,
                                               const double* blue) {
    const double* sources[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (sources[c] == nullptr || _hwTables[c] == nullptr) continue;
        for (int j = 0; j < kWordsPerTable; ++j) {
            // The caller's values go straight to the card, and the host tables are left as they
            // were.
            store_le32(_hwTables[c] + j, PackEntries(RoundedEntry(sources[c][2 * j]),
                                                     RoundedEntry(sources[c][2 * j + 1])));
        }
    }
}

void CMAVKColorCorrection::GetTablesFromHardware(double* red, double* green, double* blue) {
    double* targets[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (targets[c] == nullptr || _hwTables[c] == nullptr) continue;
        for (int j = 0; j < kWordsPerTable; ++j) {
            const uint32_t word = load_le32(_hwTables[c] + j);
            // Reverses PackEntries: bits 6-15 give the even entry and the top ten bits the odd
            // one; bits 0-5 and 16-21 are dropped.
            targets[c][2 * j] = (word >> 6) & 0x3FF;
            targets[c][2 * j + 1] = word >> 22;
        }
    }
}

uint32_t* CMAVKColorCorrection::GetHWTableBaseAddress(ColorCorrectionColor color) {
    // kAllColors and any value above it give null.
    return color <= kBlue ? _hwTables[color] : nullptr;
}

uint16_t* CMAVKColorCorrection::GetTableBaseAddress(ColorCorrectionColor color) {
    return color <= kBlue ? _tables[color] : nullptr;
}
