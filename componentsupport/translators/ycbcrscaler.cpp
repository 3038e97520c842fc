#include "componentsupport/translators/ycbcrscaler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "base/byteorder.h"
#include "base/sanitizers.h"

namespace {

// Both formats hold one stream of samples in the order Cb Y' Cr Y' (two
// samples a pixel): '2vuy' a byte each, 'v210' three 10-bit samples to a
// little-endian word, in groups of six pixels.
enum class Packing { Bytes, V210 };

struct ScaledFormat {
    OSType format;
    Packing packing;
};

constexpr ScaledFormat kScaledFormats[] = {
    {'2vuy', Packing::Bytes},
    {'Qrez', Packing::Bytes},
    {'v210', Packing::V210},
};

const ScaledFormat* FindScaledFormat(OSType format) {
    for (const ScaledFormat& f : kScaledFormats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

constexpr uint32_t kV210GroupPixels = 6;
constexpr uint32_t kV210GroupBytes = 16;
constexpr uint32_t kTenBits = 0x3FF;

uint32_t Pairs(uint32_t width) { return (width + 1) / 2; }

// The second pixel of pair `p` of a row of the width; the first again in
// an odd width's last pair. Worked by value: std::min would take its
// arguments by reference, which under AddressSanitizer fences two stack
// slots for every pixel pair of the frame.
uint32_t SecondOfPair(uint32_t p, uint32_t width) { return 2 * p + 1 < width ? 2 * p + 1 : width - 1; }

// The samples a row of the width holds: whole pairs, and whole groups of
// 'v210'.
uint32_t StreamSamples(Packing packing, uint32_t width) {
    if (packing == Packing::Bytes) return Pairs(width) * 4;
    return (width + kV210GroupPixels - 1) / kV210GroupPixels * kV210GroupPixels * 2;
}

uint64_t PackedLineBytes(Packing packing, uint32_t width) {
    if (packing == Packing::Bytes) return uint64_t{Pairs(width)} * 4;
    return uint64_t{(width + kV210GroupPixels - 1) / kV210GroupPixels} * kV210GroupBytes;
}

// Rows of `count` samples mixed by the second's weight in 256ths, eight
// at a time: each sample beside its partner, multiplied by the two weights
// and summed in one step. (The compiler's own wide loop multiplied in 32
// bits, which SSE2 does a pair at a time: a third of a 2K picture's scale
// into a shorter frame went there.)
void MixRows(const uint16_t* first, const uint16_t* second, uint32_t weight, uint16_t* mixed, size_t count) {
    const __m128i weights = _mm_set1_epi32(static_cast<int>(weight << 16 | (256 - weight)));
    const __m128i half = _mm_set1_epi32(128);
    const auto mix = [&](__m128i pairs) { return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), half), 8); };
    size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + n));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + n),
                         _mm_packs_epi32(mix(_mm_unpacklo_epi16(a, b)), mix(_mm_unpackhi_epi16(a, b))));
    }
    for (; n < count; ++n)
        mixed[n] = static_cast<uint16_t>((first[n] * (256 - weight) + second[n] * weight + 128) >> 8);
}

// A pixel pair's four samples in stream order (Cb, Y', Cr, Y'), each mixed
// from its two source samples by their weights, in 10 bits. Under
// AddressSanitizer each load and store is checked, which took most of the
// scaler's time: the taps are read in one load, and Cb and Cr with the two
// after them in another, as the row holds them side by side.
__m128i MixPair(const uint16_t* luma, const uint16_t* chroma, const YCbCrScaler::PairTaps& taps) {
    const auto both = [](const uint16_t* samples) {
        uint32_t two;
        std::memcpy(&two, samples, sizeof two);
        return _mm_cvtsi32_si128(static_cast<int>(two));
    };
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(&taps));
    const auto index = [](__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)); };
    // Cb Cb' Cr Cr' beside Y'0 Y'0' Y'1 Y'1'.
    const __m128i chromaPairs = _mm_shufflelo_epi16(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chroma + size_t{2} * index(lanes))), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i lumaPairs = _mm_unpacklo_epi32(both(luma + index(_mm_srli_si128(lanes, 4))),
                                                 both(luma + index(_mm_srli_si128(lanes, 8))));
    const __m128i sources = _mm_unpacklo_epi32(chromaPairs, lumaPairs);
    // Each sample's weight w beside 256 - w for the one before.
    const __m128i after = _mm_unpacklo_epi8(_mm_srli_si128(lanes, 12), _mm_setzero_si128());
    const __m128i weights = _mm_unpacklo_epi16(_mm_sub_epi16(_mm_set1_epi16(256), after), after);
    const __m128i sums = _mm_madd_epi16(sources, weights);
    return _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(128)), 8);
}

// A row's 10-bit samples rounded to 8 bits, 1023 made 255 by the narrowing;
// sixteen to a store.
void PackBytes(const uint16_t* samples, size_t count, uint8_t* line) {
    size_t n = 0;
    const __m128i two = _mm_set1_epi16(2);
    for (; n + 16 <= count; n += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + n));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + n + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n),
                         _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(low, two), 2),
                                          _mm_srli_epi16(_mm_add_epi16(high, two), 2)));
    }
    for (; n < count; ++n) line[n] = static_cast<uint8_t>(std::min((samples[n] + 2) >> 2, 255));
}

// A row's 10-bit samples as 'v210' groups: three pairs make four words.
void PackV210(const uint16_t* samples, size_t groups, uint8_t* line) {
    for (size_t g = 0; g < groups; ++g) {
        uint16_t s[12];
        std::memcpy(s, samples + g * 12, sizeof s);
        const auto word = [&](int w) {
            return static_cast<int>(uint32_t{s[3 * w]} | uint32_t{s[3 * w + 1]} << 10 | uint32_t{s[3 * w + 2]} << 20);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + g * kV210GroupBytes),
                         _mm_setr_epi32(word(0), word(1), word(2), word(3)));
    }
}

}  // namespace

bool YCbCrScaler::Takes(OSType format) { return FindScaledFormat(format) != nullptr; }

uint64_t YCbCrScaler::LineBytes(OSType format, uint32_t width) {
    const ScaledFormat* f = FindScaledFormat(format);
    return f ? PackedLineBytes(f->packing, width) : 0;
}

bool YCbCrScaler::Fits(const YCbCrPicture& from, const YCbCrFrame& to) {
    if (!Takes(from.format) || !Takes(to.format)) return false;
    if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return false;
    const uint64_t line = LineBytes(from.format, from.width);
    return from.data != nullptr && from.rowBytes >= line &&
           uint64_t{from.height - 1} * from.rowBytes + line <= from.bytes && to.data != nullptr &&
           to.rowBytes >= LineBytes(to.format, to.width);
}

void YCbCrScaler::Taps(uint32_t from, uint32_t to, std::vector<Tap>* taps) {
    // Output sample i's centre, (i + 1/2) * from / to, lies at that position
    // minus a half in source samples; in 256ths.
    taps->resize(to);
    const uint64_t last = from - 1;
    for (uint32_t i = 0; i < to; ++i) {
        const int64_t at = (int64_t{2 * i + 1} * from - to) * 256 / (int64_t{2} * to);
        const uint64_t position = at > 0 ? static_cast<uint64_t>(at) : 0;
        (*taps)[i] = (position >> 8) >= last ? last << 8 : position;
    }
}

const uint16_t* YCbCrScaler::UnpackedRow(const YCbCrPicture& from, uint32_t row) {
    const Packing packing = FindScaledFormat(from.format)->packing;
    const uint32_t pairs = Pairs(from.width);
    const uint8_t* line = from.data + size_t{row} * from.rowBytes;
    CheckAccess(line, PackedLineBytes(packing, from.width), Access::Read);
    // The luma, then Cb and Cr side by side, each as long as whole 'v210'
    // groups make it, and the pair after the last, which a tap of weight 0
    // reads.
    const size_t lumaCount = StreamSamples(Packing::V210, from.width) / 2;
    unpacked_.resize(lumaCount * 2 + 2);
    uint16_t* luma = unpacked_.data();
    uint16_t* chroma = luma + lumaCount;
    if (packing == Packing::Bytes) {
        // Four pairs at a time: in 16-bit lanes the luma lies in the high
        // bytes, Cb and Cr alternate in the low ones.
        uint32_t p = 0;
        for (; p + 4 <= pairs; p += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + size_t{p} * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + size_t{2} * p), _mm_slli_epi16(_mm_srli_epi16(v, 8), 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + size_t{2} * p),
                             _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), 2));
        }
        for (; p < pairs; ++p) {
            const uint32_t pair = load_le32(line + size_t{p} * 4);
            const auto sample = [&](int shift) { return static_cast<uint16_t>((pair >> shift & 0xFF) << 2); };
            const uint16_t twoLuma[2] = {sample(8), sample(24)}, twoChroma[2] = {sample(0), sample(16)};
            std::memcpy(luma + size_t{2} * p, twoLuma, sizeof twoLuma);
            std::memcpy(chroma + size_t{2} * p, twoChroma, sizeof twoChroma);
        }
        return unpacked_.data();
    }
    // A group's samples gathered first and stored a run at a time.
    const auto sample = [](uint32_t word, int k) { return static_cast<uint16_t>((word >> (10 * k)) & kTenBits); };
    for (size_t g = 0; g < lumaCount / kV210GroupPixels; ++g) {
        const uint8_t* group = line + g * kV210GroupBytes;
        const uint32_t w0 = load_le32(group), w1 = load_le32(group + 4), w2 = load_le32(group + 8),
                       w3 = load_le32(group + 12);
        const uint16_t y[6] = {sample(w0, 1), sample(w1, 0), sample(w1, 2),
                               sample(w2, 1), sample(w3, 0), sample(w3, 2)};
        const uint16_t c[6] = {sample(w0, 0), sample(w0, 2), sample(w1, 1),
                               sample(w2, 0), sample(w2, 2), sample(w3, 1)};
        std::memcpy(luma + g * 6, y, sizeof y);
        std::memcpy(chroma + g * 6, c, sizeof c);
    }
    return unpacked_.data();
}

const uint16_t* YCbCrScaler::AcrossRow(const YCbCrPicture& from, uint32_t row, int slot) {
    std::vector<uint16_t>& out = rows_[slot];
    if (rowHeld_[slot] == row) return out.data();
    const size_t lumaCount = StreamSamples(Packing::V210, from.width) / 2;
    const uint16_t* luma = UnpackedRow(from, row);
    const uint16_t* chroma = luma + lumaCount;
    // Two pairs to a store; the taps come in whole twos.
    const PairTaps* taps = pairTaps_.data();
    for (size_t p = 0; p < pairTaps_.size(); p += 2) {
        const __m128i first = MixPair(luma, chroma, taps[p]);
        const __m128i second = MixPair(luma, chroma, taps[p + 1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + 4 * p), _mm_packs_epi32(first, second));
    }
    rowHeld_[slot] = row;
    return out.data();
}

void YCbCrScaler::Scale(const YCbCrPicture& from, const YCbCrFrame& to) {
    if (!Fits(from, to)) return;
    const Packing packing = FindScaledFormat(to.format)->packing;
    rowHeld_[0] = rowHeld_[1] = -1;

    Taps(from.height, to.height, &down_);
    Taps(from.width, to.width, &across_);
    Taps(Pairs(from.width), Pairs(to.width), &acrossChroma_);
    // A row's pairs, and those that fill out its last 'v210' group and
    // make their count even, which repeat its last pair.
    const uint32_t toPairs = Pairs(to.width);
    const uint32_t rowPairs = StreamSamples(packing, to.width) / 4;
    pairTaps_.resize(rowPairs + rowPairs % 2);
    for (uint32_t p = 0; p < pairTaps_.size(); ++p) {
        const uint32_t q = p < toPairs ? p : toPairs - 1;
        const Tap chroma = acrossChroma_[q], first = across_[2 * q], second = across_[SecondOfPair(q, to.width)];
        const auto weight = [](Tap tap) { return static_cast<uint8_t>(tap & 0xFF); };
        pairTaps_[p] = {static_cast<uint32_t>(chroma >> 8),
                        {static_cast<uint32_t>(first >> 8), static_cast<uint32_t>(second >> 8)},
                        {weight(chroma), weight(first), weight(chroma), weight(second)}};
    }
    const size_t rowSamples = pairTaps_.size() * 4;
    for (std::vector<uint16_t>& row : rows_) row.resize(rowSamples);
    mixed_.resize(rowSamples);

    for (uint32_t y = 0; y < to.height; ++y) {
        const Tap down = down_[y];
        const auto first = static_cast<uint32_t>(down >> 8);
        const auto weight = static_cast<uint32_t>(down & 0xFF);
        // A row that falls on a source row is that row scaled across.
        const uint16_t* row = AcrossRow(from, first, static_cast<int>(first % 2));
        if (weight != 0) {
            const uint16_t* next = AcrossRow(from, first + 1, static_cast<int>((first + 1) % 2));
            MixRows(row, next, weight, mixed_.data(), rowSamples);
            row = mixed_.data();
        }
        uint8_t* line = to.data + size_t{y} * to.rowBytes;
        CheckAccess(line, PackedLineBytes(packing, to.width), Access::Write);
        if (packing == Packing::Bytes) {
            PackBytes(row, size_t{rowPairs} * 4, line);
        } else {
            PackV210(row, rowPairs / 3, line);
        }
    }
}
