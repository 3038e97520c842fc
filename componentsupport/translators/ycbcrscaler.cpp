#include "componentsupport/translators/ycbcrscaler.h"

#include <algorithm>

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

std::vector<YCbCrScaler::Tap> YCbCrScaler::Taps(uint32_t from, uint32_t to) {
    // Output sample i's centre, (i + 1/2) * from / to, lies at that position
    // minus a half in source samples; in 256ths.
    std::vector<Tap> taps(to);
    const uint32_t last = from - 1;
    for (uint32_t i = 0; i < to; ++i) {
        const int64_t at = (int64_t{2 * i + 1} * from - to) * 256 / (int64_t{2} * to);
        const auto position = static_cast<uint64_t>(std::max<int64_t>(at, 0));
        Tap& tap = taps[i];
        tap.first = static_cast<uint32_t>(std::min<uint64_t>(position >> 8, last));
        tap.weight = tap.first == last ? 0 : static_cast<uint32_t>(position & 0xFF);
        tap.second = std::min(tap.first + 1, last);
    }
    return taps;
}

const uint16_t* YCbCrScaler::UnpackedRow(const YCbCrPicture& from, uint32_t row, int slot) {
    std::vector<uint16_t>& out = rows_[slot];
    if (rowHeld_[slot] == row) return out.data();
    const Packing packing = FindScaledFormat(from.format)->packing;
    const uint32_t pairs = Pairs(from.width);
    const uint8_t* line = from.data + size_t{row} * from.rowBytes;
    // Luma, then Cb, then Cr, each as long as whole 'v210' groups make it.
    const size_t lumaCount = StreamSamples(Packing::V210, from.width) / 2;
    out.resize(lumaCount * 2);
    uint16_t* luma = out.data();
    uint16_t* cb = luma + lumaCount;
    uint16_t* cr = cb + lumaCount / 2;
    if (packing == Packing::Bytes) {
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint8_t* pair = line + size_t{p} * 4;
            cb[p] = static_cast<uint16_t>(pair[0] << 2);
            luma[2 * p] = static_cast<uint16_t>(pair[1] << 2);
            cr[p] = static_cast<uint16_t>(pair[2] << 2);
            luma[2 * p + 1] = static_cast<uint16_t>(pair[3] << 2);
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

    const uint32_t toPairs = Pairs(to.width);
    const std::vector<Tap> down = Taps(from.height, to.height);
    const std::vector<Tap> across = Taps(from.width, to.width);
    const std::vector<Tap> acrossChroma = Taps(Pairs(from.width), toPairs);
    const size_t lumaCount = StreamSamples(Packing::V210, from.width) / 2;
    mixed_.resize(lumaCount * 2);
    const uint32_t samples = StreamSamples(packing, to.width);
    scaled_.resize(samples);

    const auto mix = [](const uint16_t* s, const Tap& t) {
        return static_cast<uint16_t>((s[t.first] * (256 - t.weight) + s[t.second] * t.weight + 128) >> 8);
    };
    for (uint32_t y = 0; y < to.height; ++y) {
        const Tap& v = down[y];
        // Down first, at the source's width; a row that falls on a source row is that row.
        const uint16_t* row = UnpackedRow(from, v.first, static_cast<int>(v.first % 2));
        if (v.weight != 0) {
            const uint16_t* next = UnpackedRow(from, v.second, static_cast<int>(v.second % 2));
            for (size_t n = 0; n < mixed_.size(); ++n)
                mixed_[n] = static_cast<uint16_t>((row[n] * (256 - v.weight) + next[n] * v.weight + 128) >> 8);
            row = mixed_.data();
        }
        // Then across, into the frame's stream of samples.
        const uint16_t* luma = row;
        const uint16_t* cb = luma + lumaCount;
        const uint16_t* cr = cb + lumaCount / 2;
        uint8_t* line = to.data + size_t{y} * to.rowBytes;
        if (packing == Packing::Bytes) {
            const auto level = [](uint16_t sample) {
                const int byte = (sample + 2) >> 2;
                return static_cast<uint8_t>(byte < 255 ? byte : 255);
            };
            for (uint32_t p = 0; p < toPairs; ++p) {
                uint8_t* pair = line + size_t{p} * 4;
                pair[0] = level(mix(cb, acrossChroma[p]));
                pair[1] = level(mix(luma, across[2 * p]));
                pair[2] = level(mix(cr, acrossChroma[p]));
                pair[3] = level(mix(luma, across[SecondOfPair(p, to.width)]));
            }
            continue;
        }
        for (uint32_t p = 0; p < toPairs; ++p) {
            scaled_[p * 4] = mix(cb, acrossChroma[p]);
            scaled_[p * 4 + 1] = mix(luma, across[2 * p]);
            scaled_[p * 4 + 2] = mix(cr, acrossChroma[p]);
            scaled_[p * 4 + 3] = mix(luma, across[SecondOfPair(p, to.width)]);
        }
        // A row's last group is filled out with its last pixel pair.
        for (uint32_t n = toPairs * 4; n < samples; ++n) scaled_[n] = scaled_[n - 4];
        for (uint32_t n = 0; n < samples; n += 3)
            store_le32(line + n / 3 * 4,
                       uint32_t{scaled_[n]} | uint32_t{scaled_[n + 1]} << 10 | uint32_t{scaled_[n + 2]} << 20);
    }
}
