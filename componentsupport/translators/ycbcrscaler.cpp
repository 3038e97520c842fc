#include "componentsupport/translators/ycbcrscaler.h"

#include <emmintrin.h>

#include <cstring>

#include "base/byteorder.h"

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

// Rows of `count` samples mixed by the second's weight in 256ths; a loop
// the compiler makes wide.
void MixRows(const uint16_t* first, const uint16_t* second, uint32_t weight, uint16_t* mixed, size_t count) {
    for (size_t n = 0; n < count; ++n)
        mixed[n] = static_cast<uint16_t>((first[n] * (256 - weight) + second[n] * weight + 128) >> 8);
}

// A pixel pair's four samples (taps as YCbCrScaler::PairTaps holds them),
// each mixed from its two source samples by their weights, in 10 bits.
// Under AddressSanitizer each load and store is checked, which took most of
// the scaler's time: the taps are read in two loads and each two source
// samples in one.
__m128i MixPair(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, const uint32_t* at,
                const int16_t* weights) {
    const auto both = [](const uint16_t* samples) {
        uint32_t two;
        std::memcpy(&two, samples, sizeof two);
        return static_cast<int>(two);
    };
    const __m128i indexes = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    const auto index = [](__m128i lanes) { return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes)); };
    const __m128i sources =
        _mm_setr_epi32(both(cb + index(indexes)), both(luma + index(_mm_srli_si128(indexes, 4))),
                       both(cr + index(_mm_srli_si128(indexes, 8))), both(luma + index(_mm_srli_si128(indexes, 12))));
    const __m128i sums = _mm_madd_epi16(sources, _mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
    return _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(128)), 8);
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

const uint16_t* YCbCrScaler::UnpackedRow(const YCbCrPicture& from, uint32_t row, int slot) {
    std::vector<uint16_t>& out = rows_[slot];
    if (rowHeld_[slot] == row) return out.data();
    const Packing packing = FindScaledFormat(from.format)->packing;
    const uint32_t pairs = Pairs(from.width);
    const uint8_t* line = from.data + size_t{row} * from.rowBytes;
    // Luma, then Cb, then Cr, each as long as whole 'v210' groups make it.
    const size_t lumaCount = StreamSamples(Packing::V210, from.width) / 2;
    out.resize(lumaCount * 2 + 1);
    uint16_t* luma = out.data();
    uint16_t* cb = luma + lumaCount;
    uint16_t* cr = cb + lumaCount / 2;
    if (packing == Packing::Bytes) {
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint32_t pair = load_le32(line + size_t{p} * 4);
            const uint16_t twoLuma[2] = {static_cast<uint16_t>((pair >> 8 & 0xFF) << 2),
                                         static_cast<uint16_t>((pair >> 24) << 2)};
            cb[p] = static_cast<uint16_t>((pair & 0xFF) << 2);
            std::memcpy(luma + size_t{2} * p, twoLuma, sizeof twoLuma);
            cr[p] = static_cast<uint16_t>((pair >> 16 & 0xFF) << 2);
        }
    } else {
        const auto sample = [](uint32_t word, int k) { return static_cast<uint16_t>((word >> (10 * k)) & kTenBits); };
        for (size_t g = 0; g < lumaCount / kV210GroupPixels; ++g) {
            const uint8_t* group = line + g * kV210GroupBytes;
            const uint32_t w0 = load_le32(group), w1 = load_le32(group + 4), w2 = load_le32(group + 8),
                           w3 = load_le32(group + 12);
            uint16_t* y = luma + g * 6;
            uint16_t* b = cb + g * 3;
            uint16_t* r = cr + g * 3;
            b[0] = sample(w0, 0), y[0] = sample(w0, 1), r[0] = sample(w0, 2);
            y[1] = sample(w1, 0), b[1] = sample(w1, 1), y[2] = sample(w1, 2);
            r[1] = sample(w2, 0), y[3] = sample(w2, 1), b[2] = sample(w2, 2);
            y[4] = sample(w3, 0), r[2] = sample(w3, 1), y[5] = sample(w3, 2);
        }
    }
    rowHeld_[slot] = row;
    return out.data();
}

void YCbCrScaler::Scale(const YCbCrPicture& from, const YCbCrFrame& to) {
    if (!Fits(from, to)) return;
    const Packing packing = FindScaledFormat(to.format)->packing;
    rowHeld_[0] = rowHeld_[1] = -1;

    const size_t lumaCount = StreamSamples(Packing::V210, from.width) / 2;
    const size_t rowSamples = lumaCount * 2;
    Taps(from.height, to.height, &down_);
    Taps(from.width, to.width, &across_);
    Taps(Pairs(from.width), Pairs(to.width), &acrossChroma_);
    // A row's pairs, and those that fill out its last 'v210' group, which
    // repeat its last pair.
    const uint32_t toPairs = Pairs(to.width);
    const uint32_t rowPairs = StreamSamples(packing, to.width) / 4;
    pairTaps_.resize(rowPairs);
    for (uint32_t p = 0; p < rowPairs; ++p) {
        const uint32_t q = p < toPairs ? p : toPairs - 1;
        const Tap taps[4] = {acrossChroma_[q], across_[2 * q], acrossChroma_[q], across_[SecondOfPair(q, to.width)]};
        for (int k = 0; k < 4; ++k) {
            const auto weight = static_cast<int16_t>(taps[k] & 0xFF);
            pairTaps_[p].at[k] = static_cast<uint32_t>(taps[k] >> 8);
            pairTaps_[p].weights[2 * k] = static_cast<int16_t>(256 - weight);
            pairTaps_[p].weights[2 * k + 1] = weight;
        }
    }
    mixed_.resize(rowSamples + 1);

    for (uint32_t y = 0; y < to.height; ++y) {
        const Tap down = down_[y];
        const auto first = static_cast<uint32_t>(down >> 8);
        const auto weight = static_cast<uint32_t>(down & 0xFF);
        // Down first, at the source's width; a row that falls on a source row is
        // that row.
        const uint16_t* row = UnpackedRow(from, first, static_cast<int>(first % 2));
        if (weight != 0) {
            const uint16_t* next = UnpackedRow(from, first + 1, static_cast<int>((first + 1) % 2));
            MixRows(row, next, weight, mixed_.data(), rowSamples);
            row = mixed_.data();
        }
        // Then across, into the frame's stream of samples.
        const uint16_t* luma = row;
        const uint16_t* cb = luma + lumaCount;
        const uint16_t* cr = cb + lumaCount / 2;
        uint8_t* line = to.data + size_t{y} * to.rowBytes;
        const PairTaps* taps = pairTaps_.data();
        if (packing == Packing::Bytes) {
            // Rounded to 8 bits, 1023 made 255 by the narrowing.
            for (uint32_t p = 0; p < rowPairs; ++p) {
                const __m128i bytes = _mm_srli_epi32(
                    _mm_add_epi32(MixPair(luma, cb, cr, taps[p].at, taps[p].weights), _mm_set1_epi32(2)), 2);
                const __m128i words = _mm_packs_epi32(bytes, bytes);
                const __m128i narrowed = _mm_packus_epi16(words, words);
                store_le32(line + size_t{p} * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(narrowed)));
            }
            continue;
        }
        // Three pairs make a group of four words.
        for (uint32_t g = 0; g < rowPairs / 3; ++g) {
            uint64_t pairs[3];
            for (uint32_t k = 0; k < 3; ++k) {
                const __m128i mixed = MixPair(luma, cb, cr, taps[g * 3 + k].at, taps[g * 3 + k].weights);
                pairs[k] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packs_epi32(mixed, mixed)));
            }
            const auto sample = [&](uint32_t n) {
                return static_cast<uint32_t>(pairs[n / 4] >> (16 * (n % 4))) & kTenBits;
            };
            uint8_t* group = line + size_t{g} * kV210GroupBytes;
            for (uint32_t w = 0; w < 4; ++w)
                store_le32(group + w * 4, sample(w * 3) | sample(w * 3 + 1) << 10 | sample(w * 3 + 2) << 20);
        }
    }
}
