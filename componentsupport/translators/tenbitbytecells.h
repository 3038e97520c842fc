// The byte of the 10-bit interpolated look-up and ARGB's rounding,
// ClampTruncate(T(x) + 2, 1023) >> 2, read from cells for a value x
// computed in single precision within a known error of the rule's double
// x. The position q = 4096 × (x + 2), truncated and clamped to 0 … 4096 ×
// 1028 − 1, names cell q >> 12 (cell 0: x < −1, where T(x) = T[0]; cell 1:
// −1 ≤ x < 0, segment 0 extended; cells 2 … 1025: segment i = cell − 2;
// then T[1024]) and a fraction q & 4095 in it.
//
// On each cell the exact look-up is linear, so the values of x where it
// comes within δ of a rounding edge 4k − 2 (and the jump at x = −1) form
// short zones, found exactly; widened by the error of q, each zone is one
// cell's `centre` ± `window`, and the byte is constant from the zone to the
// cell's either end, `below` and `above` it (computed at a point there).
// A q outside its cell's zone therefore gives the rule's byte: the rule's x
// lies where the look-up is at least δ from every edge, more than the
// double look-up's own error, on the same side as the point the byte was
// taken at. A q inside the zone, or in a cell with more than one zone (a
// steep or flat stretch), goes to the double rule.
//
// The bytes, made on request, hold one entry a key q >> kKeyShift: the
// byte every q of the key gives, or kDoubtful where one of them goes to the
// double rule. They answer with a read what the words answer with the
// fraction's compare and choice, but take 514 KB against the words' 4 KB.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class TenBitByteCells {
public:
    static constexpr int kFractionBits = 12;
    static constexpr int kCells = 1028;
    static constexpr int kLastPosition = (kCells << kFractionBits) - 1;

    // For a table of 1025 finite entries and |q / 4096 − (x + 2)| ≤
    // `error` for the caller's q; none for a table with an entry that is not
    // finite, or differences too large to bound.
    static std::optional<TenBitByteCells> Make(const double* table, double error);

    // Cell c's word: bits 0-7 the byte below the zone, 8-15 above it, 16-30
    // the zone's centre in 4096ths of a cell from the cell's start (signed,
    // far outside the cell when it has none), bit 31 set for a cell whose
    // every q goes to the double rule.
    const int32_t* words() const { return words_.data(); }
    // q goes to the double rule when |fraction − centre| ≤ window.
    int32_t window() const { return window_; }

    static constexpr int kKeyShift = 4;
    static constexpr int kKeys = (kLastPosition >> kKeyShift) + 1;
    static constexpr uint16_t kDoubtful = 0x8000;
    void MakeBytes();
    // Entry q >> kKeyShift; none before MakeBytes.
    const uint16_t* bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }

    static int Below(int32_t word) { return word & 0xFF; }
    static int Above(int32_t word) { return (word >> 8) & 0xFF; }
    static int Centre(int32_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word) << 1) >> 17; }

private:
    std::vector<int32_t> words_;
    std::vector<uint16_t> bytes_;
    int32_t window_ = 0;
};

// The rule's byte for a looked-up value v.
inline int TenBitLookUpByte(double v) {
    const double w = v + 2.0;
    if (!(w > 0)) return 0;
    return (w >= 1023 ? 1023 : static_cast<int>(w)) >> 2;
}
