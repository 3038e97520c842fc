#include "componentsupport/translators/tenbitbytecells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int kUnit = 1 << TenBitByteCells::kFractionBits;
constexpr int kNoZone = 16383;  // the largest centre bits 16-30 hold
// A zone wider than this (a flat stretch near an edge) sends its cell whole.
constexpr int kWidestWindow = 64;
constexpr int32_t kWholeCell = INT32_MIN;

using Zone = std::pair<int64_t, int64_t>;  // q from … to, inclusive, in the cell's own 4096ths

// The exact look-up on cell c as a + s × f, f the fraction of the cell.
void Piece(const double* t, int c, double& a, double& s) {
    if (c == 0) {
        a = t[0], s = 0;  // x < −1
    } else if (c == 1) {
        a = 2 * t[0] - t[1], s = t[1] - t[0];  // segment 0 for −1 < x < 0
    } else if (c <= 1025) {
        a = t[c - 2], s = t[c - 1] - t[c - 2];
    } else {
        a = t[1024], s = 0;  // x ≥ 1024
    }
}

}  // namespace

std::optional<TenBitByteCells> TenBitByteCells::Make(const double* t, double error) {
    double largest = 0;
    for (int i = 0; i <= 1024; ++i) {
        if (!std::isfinite(t[i])) return std::nullopt;
        largest = std::max(largest, std::abs(t[i]));
    }
    if (largest > 1e12) return std::nullopt;
    // Far above the double look-up's error (a few 1e-16 of the entries).
    const double delta = 1e-9 * (4 + largest);

    std::vector<std::vector<Zone>> zones(kCells);
    // A stretch of y = x + 2 (in cells) where the look-up is near an edge,
    // widened by the error of q and its truncation, into every cell it meets.
    auto addZone = [&](double from, double to) {
        const auto first = static_cast<int64_t>(std::floor((from - error) * kUnit)) - 2;
        const auto last = static_cast<int64_t>(std::ceil((to + error) * kUnit)) + 1;
        const int64_t lowCell = std::max<int64_t>(0, first >> kFractionBits);
        const int64_t highCell = std::min<int64_t>(kCells - 1, last >> kFractionBits);
        for (int64_t c = lowCell; c <= highCell; ++c) {
            zones[c].push_back({std::max<int64_t>(first - c * kUnit, 0), std::min<int64_t>(last - c * kUnit, kUnit - 1)});
        }
    };
    addZone(1, 1);  // the jump at x = −1 from the extended segment to T[0]
    for (int c = 0; c < kCells; ++c) {
        double a, s;
        Piece(t, c, a, s);
        const double low = std::min(a, a + s) - delta, high = std::max(a, a + s) + delta;
        // Edges 4k − 2, k = 1 … 255, between low and high.
        const int kFirst = static_cast<int>(std::clamp(std::ceil((low + 2) / 4), 1.0, 256.0));
        const int kLast = static_cast<int>(std::clamp(std::floor((high + 2) / 4), 0.0, 255.0));
        for (int k = kFirst; k <= kLast; ++k) {
            const double edge = 4.0 * k - 2;
            if (std::abs(s) <= delta) {
                addZone(c, c + 1);
                continue;
            }
            const double f = (edge - a) / s, half = delta / std::abs(s);
            const double from = std::max(0.0, f - half), to = std::min(1.0, f + half);
            if (from <= to) addZone(c + from, c + to);
        }
    }

    TenBitByteCells cells;
    cells.words_.resize(kCells);
    for (int c = 0; c < kCells; ++c) {
        double a, s;
        Piece(t, c, a, s);
        auto byteAt = [&](double q) { return TenBitLookUpByte(a + s * (q / kUnit)); };
        std::vector<Zone>& zs = zones[c];
        std::sort(zs.begin(), zs.end());
        std::vector<Zone> merged;
        for (const Zone& z : zs) {
            if (!merged.empty() && z.first <= merged.back().second + 1) {
                merged.back().second = std::max(merged.back().second, z.second);
            } else {
                merged.push_back(z);
            }
        }
        int32_t& word = cells.words_[c];
        if (merged.empty()) {
            const int b = byteAt(kUnit / 2);
            word = b | b << 8 | kNoZone << 16;
            continue;
        }
        const auto [from, to] = merged.front();
        const auto centre = static_cast<int32_t>((from + to) / 2);
        const auto half = static_cast<int32_t>(to - centre);
        if (merged.size() > 1 || half > kWidestWindow || (from == 0 && to == kUnit - 1)) {
            word = kWholeCell;
            continue;
        }
        const int below = from > 0 ? byteAt(from / 2.0) : -1;
        const int above = to < kUnit - 1 ? byteAt((to + kUnit) / 2.0) : -1;
        word = (below < 0 ? above : below) | (above < 0 ? below : above) << 8 | centre << 16;
        cells.window_ = std::max(cells.window_, half);
    }
    return cells;
}

void TenBitByteCells::MakeBytes() {
    constexpr int kKeysACell = kUnit >> kKeyShift;
    bytes_.resize(kKeys);
    for (int c = 0; c < kCells; ++c) {
        const int32_t word = words_[c];
        uint16_t* key = &bytes_[static_cast<size_t>(c) * kKeysACell];
        if (word < 0) {
            std::fill(key, key + kKeysACell, kDoubtful);
            continue;
        }
        // Keys wholly before the zone give the byte below it, keys wholly
        // after it the byte above, those meeting it are doubtful.
        const int zoneFrom = Centre(word) - window_, zoneTo = Centre(word) + window_;
        const int belowEnd = std::clamp(zoneFrom >> kKeyShift, 0, kKeysACell);
        const int aboveFrom = std::clamp((zoneTo >> kKeyShift) + 1, belowEnd, kKeysACell);
        std::fill(key, key + belowEnd, static_cast<uint16_t>(Below(word)));
        std::fill(key + belowEnd, key + aboveFrom, kDoubtful);
        std::fill(key + aboveFrom, key + kKeysACell, static_cast<uint16_t>(Above(word)));
    }
}
