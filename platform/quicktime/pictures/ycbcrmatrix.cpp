#include "quicktime/pictures/ycbcrmatrix.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byteorder.h"

namespace quicktime::pictures {

namespace {

struct LumaWeights {
    double kr, kb;
};
constexpr LumaWeights kRec601{0.299, 0.114};
constexpr LumaWeights kRec709{0.2126, 0.0722};

// What a colour difference of one (Cb or Cr, the other 0) in one matrix
// is in the other: its luma, Cb and Cr. The luma itself passes unchanged,
// since the weights of either matrix sum to one.
struct Differences {
    double y, cb, cr;
};
constexpr Differences Convert(double cb, double cr, LumaWeights from, LumaWeights to) {
    const double r = 2 * (1 - from.kr) * cr;
    const double b = 2 * (1 - from.kb) * cb;
    const double g = -(from.kr * r + from.kb * b) / (1 - from.kr - from.kb);
    const double y = to.kr * r + (1 - to.kr - to.kb) * g + to.kb * b;
    return {y, (b - y) / (2 * (1 - to.kb)), (r - y) / (2 * (1 - to.kr))};
}

constexpr int kShift = 16;
constexpr int32_t Fixed16(double v) { return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }

constexpr Differences kFromCb = Convert(1, 0, kRec601, kRec709);
constexpr Differences kFromCr = Convert(0, 1, kRec601, kRec709);
// Luma spans 219 codes and colour differences 224.
constexpr double kLumaPerChroma = 219.0 / 224.0;
constexpr int32_t kYCb = Fixed16(kFromCb.y * kLumaPerChroma), kYCr = Fixed16(kFromCr.y * kLumaPerChroma);
constexpr int32_t kCbCb = Fixed16(kFromCb.cb), kCbCr = Fixed16(kFromCr.cb);
constexpr int32_t kCrCb = Fixed16(kFromCb.cr), kCrCr = Fixed16(kFromCr.cr);
constexpr int32_t kHalf = 1 << (kShift - 1);

// Codes 0 and 255 are the interface's own.
uint8_t Code(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 1, 254)); }

// Each Cb,Cr pair's new pair and what its luma moves by, looked up rather
// than worked out: the table (256 KB) stays in the cache, the sums would
// cost three times the decoding's own pass.
struct PairChange {
    uint8_t cb, cr;
    int16_t dy;
};

struct PairTable {
    PairTable() : pairs(256 * 256) {
        for (int32_t cb = -128; cb < 128; ++cb) {
            for (int32_t cr = -128; cr < 128; ++cr) {
                PairChange& change = pairs[static_cast<size_t>((cb + 128) << 8 | (cr + 128))];
                change.cb = Code(128 + ((kCbCb * cb + kCbCr * cr + kHalf) >> kShift));
                change.cr = Code(128 + ((kCrCb * cb + kCrCr * cr + kHalf) >> kShift));
                change.dy = static_cast<int16_t>((kYCb * cb + kYCr * cr + kHalf) >> kShift);
            }
        }
        for (int32_t i = 0; i < kLumaCodes; ++i) luma[static_cast<size_t>(i)] = Code(i - kLumaBias);
    }
    // Luma moved by at most a chroma difference's range, clamped.
    static constexpr int32_t kLumaBias = 256;
    static constexpr int32_t kLumaCodes = 256 + 2 * kLumaBias;
    std::vector<PairChange> pairs;
    uint8_t luma[kLumaCodes];
};

const PairTable& Pairs() {
    static const PairTable table;
    return table;
}

}  // namespace

void Rec601To709(const DecompressDestination& picture) {
    const PairTable& table = Pairs();
    const uint8_t* luma = table.luma + PairTable::kLumaBias;
    for (int row = 0; row < picture.height; ++row) {
        uint8_t* p = picture.base + static_cast<ptrdiff_t>(row) * picture.rowBytes;
        // A pair read and written as one word (Cb Y'0 Cr Y'1 from its low
        // byte): a quarter of the memory accesses of byte-wise ones.
        for (int pair = 0; pair < picture.width / 2; ++pair, p += 4) {
            const uint32_t word = load_le32(p);
            const PairChange change = table.pairs[(word & 0xFF) << 8 | (word >> 16 & 0xFF)];
            const auto moved = [&](int shift) {
                return uint32_t{luma[static_cast<int>(word >> shift & 0xFF) + change.dy]};
            };
            store_le32(p, uint32_t{change.cb} | moved(8) << 8 | uint32_t{change.cr} << 16 | moved(24) << 24);
        }
    }
}

}  // namespace quicktime::pictures
