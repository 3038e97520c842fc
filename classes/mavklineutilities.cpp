#include "classes/mavklineutilities.h"

#include "base/byteorder.h"
#include "classes/mavkutilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t CubicKernel(int k) {
    // 65536 * K(m / 32) with m = |k - 64|, multiplied out so every entry is exact.
    const int64_t m = k < 64 ? 64 - k : k - 64;
    if (m <= 32) return static_cast<int32_t>(3 * m * m * m - 160 * m * m + 65536);
    if (m < 64) return static_cast<int32_t>(-m * m * m + 160 * m * m - 8192 * m + 131072);
    return 0;
}

constexpr std::array<int32_t, 129> MakeCubicCoef() {
    std::array<int32_t, 129> table{};
    for (int k = 0; k < 129; ++k) table[k] = CubicKernel(k);
    return table;
}

}  // namespace

constexpr std::array<int32_t, 129> CubicCoef = MakeCubicCoef();
static_assert(CubicCoef[64] == 65536 && CubicCoef[32] == 0 && CubicCoef[96] == 0);
static_assert(CubicCoef[48] == 36864 && CubicCoef[16] == -4096 && CubicCoef[0] == 0);

namespace {

constexpr uint32_t kMask10 = 0x3FF;

// Frame words are little-endian whatever the host. The word arrays here are
// typed, so plain accesses of the value in that order do, and leave the
// compiler free to vectorise the loops.
constexpr uint32_t FrameWord(uint32_t v) { return ToOrder<uint32_t, std::endian::little>(v); }

// Half away from zero, in 16.16.
int32_t Round16(int64_t v) {
    return static_cast<int32_t>(v >= 0 ? (v + 32768) >> 16 : -((32768 - v) >> 16));
}

// RGB to Y'CbCr coefficients, 16.16.
struct EncodeMatrix {
    int32_t yr, yg, yb;
    int32_t br, bg, bb;
    int32_t rr, rg, rb;
};
constexpr EncodeMatrix kEncodeSD{16828, 33039, 6416, 9713, 19070, 28784, 28784, 24103, 4681};
constexpr EncodeMatrix kEncodeHD{11914, 40095, 4050, 6388, 21595, 28073, 28017, 25349, 2566};

// Y'CbCr to RGB coefficients, 16.16, with the input's black and chroma centre.
struct DecodeMatrix {
    int32_t y, r, gb, gr, b;
};
constexpr DecodeMatrix kDecodeSameDepthSD{76309, 104597, 25674, 53279, 132201};
constexpr DecodeMatrix kDecodeSameDepthHD{76495, 122737, 14342, 35890, 141958};
constexpr DecodeMatrix kDecode10To8SD{19078, 26150, 6419, 13320, 33051};
constexpr DecodeMatrix kDecode10To8HD{19123, 30684, 3585, 8972, 35489};

struct Levels {
    int32_t black, centre, maxOut;
};
constexpr Levels k8BitIn8BitOut{16, 128, 255};
constexpr Levels k10BitIn8BitOut{64, 512, 255};
constexpr Levels k10BitIn10BitOut{64, 512, 1023};

struct RGB {
    int32_t r, g, b;
};

RGB Decode(const DecodeMatrix& m, const Levels& l, int32_t y, int32_t cb, int32_t cr) {
    const int64_t luma = int64_t{m.y} * (y - l.black);
    const int64_t dcb = cb - l.centre, dcr = cr - l.centre;
    auto clamp = [&l](int32_t v) { return std::clamp(v, 0, l.maxOut); };
    return {clamp(Round16(luma + m.r * dcr)), clamp(Round16(luma - m.gb * dcb - m.gr * dcr)),
            clamp(Round16(luma + m.b * dcb))};
}

// Walks the pixel pairs of a 4:2:2 line (samples Cb Y Cr Y per pair) and
// hands each pixel's Y, Cb and Cr to put(index, rgb). The odd pixel takes the
// mean chroma of its pair and the next; the last pair has no next and uses its own.
template <typename Sample, typename Put>
void DecodeLine(const Sample* src, uint32_t count, const DecodeMatrix& m, const Levels& l, Put put) {
    const uint32_t pairs = count / 2;
    for (uint32_t k = 0; k < pairs; ++k) {
        const Sample* pair = src + 4 * k;
        const Sample* next = (k + 1 < pairs) ? pair + 4 : pair;
        const int32_t cb = pair[0], cr = pair[2];
        put(2 * k, Decode(m, l, pair[1], cb, cr));
        put(2 * k + 1, Decode(m, l, pair[3], (cb + next[0]) / 2, (cr + next[2]) / 2));
    }
}

// The 16-bit sample index of a 4:2:2 line: odd samples are luma, then Cb and Cr alternate.
enum class Component { Y, Cb, Cr };
constexpr Component ComponentOf(uint32_t sample) {
    return (sample & 1) ? Component::Y : ((sample & 2) ? Component::Cr : Component::Cb);
}

template <typename Sample>
void MakeLine(Sample* line, Sample y, Sample cb, Sample cr, uint32_t count) {
    for (uint32_t i = 0; i < 2 * count; ++i) {
        const Component c = ComponentOf(i);
        line[i] = c == Component::Y ? y : (c == Component::Cb ? cb : cr);
    }
}

// 8-bit lines put chroma first only in the card's own 8-bit layout.
void Make8Bit(uint8_t* line, uint8_t y, uint8_t cb, uint8_t cr, uint32_t count,
              MAVKFrameBufferFormat format) {
    if (format == MAVK_FBF_8BIT_YCBCR) {
        MakeLine(line, y, cb, cr, count);
        return;
    }
    for (uint32_t i = 0; i < 2 * count; ++i) line[i] = (i & 1) ? ((i & 2) ? cr : cb) : y;
}

// Reorders each group of bytes in place: byte i of a group becomes order[i].
template <size_t N>
void Shuffle(uint8_t* bytes, uint32_t groups, const std::array<int, N>& order) {
    for (uint32_t g = 0; g < groups; ++g, bytes += N) {
        uint8_t source[N];
        std::memcpy(source, bytes, N);
        for (size_t i = 0; i < N; ++i) bytes[i] = source[order[i]];
    }
}

template <size_t N>
void Pick(const uint8_t* src, uint8_t* dst, uint32_t count, const std::array<int, N>& order) {
    for (uint32_t i = 0; i < count; ++i, src += 4, dst += N)
        for (size_t k = 0; k < N; ++k) dst[k] = src[order[k]];
}

constexpr uint32_t Rgb10Word(uint32_t r, uint32_t g, uint32_t b) {
    return (r & kMask10) | (g & kMask10) << 10 | (b & kMask10) << 20;
}

constexpr uint32_t DpxWord(uint32_t r, uint32_t g, uint32_t b) {
    return (r & kMask10) << 22 | (g & kMask10) << 12 | (b & kMask10) << 2;
}

uint32_t DpxGreen(uint32_t word) { return (word >> 12) & kMask10; }

// Each 10-bit pixel turns into one word written over the front of the same
// buffer; word i never reaches pixel i + 1, so reading ahead is safe.
template <typename MakeWord>
void PackPixelsInPlace(RGBAlpha10BitPixel* line, uint32_t count, MakeWord makeWord) {
    auto* bytes = reinterpret_cast<uint8_t*>(line);
    for (uint32_t i = 0; i < count; ++i) {
        RGBAlpha10BitPixel pixel;
        std::memcpy(&pixel, bytes + sizeof(RGBAlpha10BitPixel) * i, sizeof pixel);
        store_le32(bytes + 4 * i, makeWord(pixel));
    }
}

// The four weights of a phase; they sum to 65536.
struct Weights {
    int32_t w[4];
};
Weights WeightsOf(int phase) {
    const int f = phase & 31;
    return {{CubicCoef[32 - f], CubicCoef[64 - f], CubicCoef[96 - f], CubicCoef[128 - f]}};
}

template <typename Element, typename Interpolate>
void ReSample(Element* src, Element* dst, uint16_t first, uint16_t end, int srcWidth, int dstWidth,
              Interpolate interpolate) {
    if (srcWidth < 1 || dstWidth < 1) return;
    src[-1] = src[0];
    src[srcWidth] = src[srcWidth + 1] = src[srcWidth - 1];
    const int64_t start = int64_t{first} * dstWidth / srcWidth;
    const int64_t stop = int64_t{end} * dstWidth / srcWidth;
    const int64_t step = int64_t{srcWidth} * 65536 / dstWidth;
    int64_t position = start * step;
    for (int64_t d = start; d < stop; ++d, position += step)
        dst[d] = interpolate(src + (position >> 16), static_cast<int>((position >> 11) & 31));
}

// One component of a 4:2:2 line pulled out with the padding the
// interpolation reads: one copy of the first element before, two of the last after.
class PaddedSamples {
public:
    explicit PaddedSamples(uint32_t count) : samples_(count + 4) {}
    uint16_t* data() { return samples_.data() + 1; }
    void Pad(uint32_t count) {
        samples_[0] = samples_[1];
        samples_[count + 1] = samples_[count + 2] = samples_[count];
    }

private:
    std::vector<uint16_t> samples_;
};

// The 10-bit line buffer of the frame fill: the widest raster and one pack
// group of slack, since the last group may reach past the pixels.
constexpr uint32_t kFillMaxPixels = 2048;

struct YCbCr {
    int32_t y, cb, cr;
};

YCbCr Encode8Bit(const EncodeMatrix& m, int32_t r, int32_t g, int32_t b) {
    return {((m.yr * r + m.yg * g + m.yb * b + 32768) >> 16) + 16,
            Round16(m.bb * b - m.br * r - m.bg * g) + 128, Round16(m.rr * r - m.rg * g - m.rb * b) + 128};
}

YCbCr Encode10Bit(const EncodeMatrix& m, int32_t r, int32_t g, int32_t b) {
    return {((m.yr * r + m.yg * g + m.yb * b) >> 14) + 64,
            (((m.bb * b - m.br * r - m.bg * g) >> 14) + 512) & int32_t{kMask10},
            (((m.rr * r - m.rg * g - m.rb * b) >> 14) + 512) & int32_t{kMask10}};
}

// Even pixels write Cb, Y, Cr and odd pixels only their Y, from sample
// 2 * firstPixel rounded down to a pixel pair.
template <typename Sample, YCbCr (*Encode)(const EncodeMatrix&, int32_t, int32_t, int32_t)>
void EncodeLine(const RGBAlphaPixel* src, Sample* dst, int count, int firstPixel, bool sdMatrix) {
    const EncodeMatrix& m = sdMatrix ? kEncodeSD : kEncodeHD;
    Sample* line = dst + ((2 * firstPixel) & ~3);
    for (int i = 0; i < count; ++i) {
        const YCbCr c = Encode(m, src[i].red, src[i].green, src[i].blue);
        Sample* at = line + 2 * i;
        at[1] = static_cast<Sample>(c.y);
        if (i & 1) continue;
        at[0] = static_cast<Sample>(c.cb);
        at[2] = static_cast<Sample>(c.cr);
    }
}

}  // namespace

void ConvertLineToYCbCr422(const RGBAlphaPixel* src, uint8_t* dst, int count, int firstPixel,
                           bool sdMatrix) {
    EncodeLine<uint8_t, Encode8Bit>(src, dst, count, firstPixel, sdMatrix);
}

void ConvertLineToYCbCr422(const RGBAlphaPixel* src, uint16_t* dst, int count, int firstPixel,
                           bool sdMatrix) {
    EncodeLine<uint16_t, Encode10Bit>(src, dst, count, firstPixel, sdMatrix);
}

namespace {

// Callers of the decoders read no alpha from the line, so it is made opaque
// rather than left as whatever the buffer held.
auto Put8(RGBAlphaPixel* dst) {
    return [dst](uint32_t i, RGB c) {
        dst[i] = {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r), 0xFF};
    };
}

}  // namespace

void ConvertLinetoRGB(const uint8_t* src, RGBAlphaPixel* dst, uint32_t count, bool sdMatrix) {
    DecodeLine(src, count, sdMatrix ? kDecodeSameDepthSD : kDecodeSameDepthHD, k8BitIn8BitOut, Put8(dst));
}

void ConvertLinetoRGB(const uint16_t* src, RGBAlphaPixel* dst, uint32_t count, bool sdMatrix) {
    DecodeLine(src, count, sdMatrix ? kDecode10To8SD : kDecode10To8HD, k10BitIn8BitOut, Put8(dst));
}

void ConvertLineto10BitRGB(const uint16_t* src, RGBAlpha10BitPixel* dst, uint32_t count,
                           bool sdMatrix) {
    DecodeLine(src, count, sdMatrix ? kDecodeSameDepthSD : kDecodeSameDepthHD, k10BitIn10BitOut,
               [dst](uint32_t i, RGB c) {
                   dst[i] = {static_cast<uint16_t>(c.b), static_cast<uint16_t>(c.g),
                             static_cast<uint16_t>(c.r), static_cast<uint16_t>(kMask10)};
               });
}

void ConvertLineto10BitYCbCrA(const uint16_t* src, uint32_t* dst, uint32_t count) {
    // Each pixel keeps its own chroma sample: Cb on even pixels, Cr on odd.
    constexpr uint32_t kOpaque = 940;
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = FrameWord(kOpaque << 20 | (src[2 * i] & kMask10) << 10 | (src[2 * i + 1] & kMask10));
}

void ConvertLineto10BitRGB(const RGBAlphaPixel* src, uint32_t* dst, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = FrameWord(Rgb10Word(src[i].red * 4u, src[i].green * 4u, src[i].blue * 4u));
}

void ConvertRGBLineto10BitRGB(const RGBAlphaPixel* src, RGBAlpha10BitPixel* dst, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = {static_cast<uint16_t>(src[i].blue * 4), static_cast<uint16_t>(src[i].green * 4),
                  static_cast<uint16_t>(src[i].red * 4), static_cast<uint16_t>(src[i].alpha * 4)};
}

void ConvertLineto8BitYCbCr(const uint16_t* __restrict__ src, uint8_t* __restrict__ dst,
                            uint32_t count) {
    // Byte stores could alias the samples as far as the compiler knows; the
    // two lines never overlap.
    for (uint32_t i = 0; i < 2 * count; ++i) dst[i] = static_cast<uint8_t>(src[i] >> 2);
}

void Convert8BitYCbCrToYUY2(uint8_t* line, uint32_t count) {
    Shuffle<4>(line, count / 2, {1, 0, 3, 2});
}

void ConvertARGBYCbCrToRGBA(uint8_t* line, uint32_t count) { Shuffle<4>(line, count, {3, 2, 1, 0}); }

void ConvertARGBYCbCrToABGR(uint8_t* line, uint32_t count) { Shuffle<4>(line, count, {2, 1, 0, 3}); }

void ConvertARGBToRGB(const uint8_t* src, uint8_t* dst, uint32_t count) {
    Pick<3>(src, dst, count, {2, 1, 0});
}

void ConvertARGBToBGR(const uint8_t* src, uint8_t* dst, uint32_t count) {
    Pick<3>(src, dst, count, {0, 1, 2});
}

void PackRGB10BitFor10BitRGB(RGBAlpha10BitPixel* line, uint32_t count) {
    PackPixelsInPlace(line, count, [](const RGBAlpha10BitPixel& p) { return Rgb10Word(p.red, p.green, p.blue); });
}

void PackRGB10BitFor10BitDPX(RGBAlpha10BitPixel* line, uint32_t count, bool byteSwap) {
    PackPixelsInPlace(line, count, [byteSwap](const RGBAlpha10BitPixel& p) {
        const uint32_t word = DpxWord(p.red, p.green, p.blue);
        return byteSwap ? ByteSwap(word) : word;
    });
}

void UnPackLineData(const uint32_t* src, uint16_t* dst, uint32_t count) {
    for (uint32_t written = 0; written < 2 * count; written += 3, dst += 3) {
        const uint32_t word = FrameWord(*src++);
        dst[0] = static_cast<uint16_t>(word & kMask10);
        dst[1] = static_cast<uint16_t>((word >> 10) & kMask10);
        dst[2] = static_cast<uint16_t>((word >> 20) & kMask10);
    }
}

void PackLineData(const uint16_t* src, uint32_t* dst, uint32_t count) {
    for (uint32_t consumed = 0; consumed < 2 * count; consumed += kSamplesPerPackGroup) {
        for (uint32_t w = 0; w < kWordsPerPackGroup; ++w, src += 3)
            *dst++ = FrameWord(Rgb10Word(src[0], src[1], src[2]));
    }
}

void RePackLineDataForYCbCrDPX(uint32_t* words, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i) words[i] = FrameWord(ByteSwap(FrameWord(words[i]) << 2));
}

void UnPack10BitDPXtoRGBAlpha10BitPixel(RGBAlpha10BitPixel* dst, const uint32_t* src,
                                        uint32_t count, bool byteSwapped) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = FrameWord(src[i]);
        if (byteSwapped) word = ByteSwap(word);
        dst[i].red = static_cast<uint16_t>(word >> 22);
        dst[i].green = static_cast<uint16_t>(DpxGreen(word));
        dst[i].blue = static_cast<uint16_t>((word >> 2) & kMask10);
    }
}

void UnPack10BitDPXtoForRP215withEndianSwap(uint16_t* dst, const uint32_t* src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) dst[i] = static_cast<uint16_t>(DpxGreen(ByteSwap(FrameWord(src[i]))));
}

void UnPack10BitDPXtoForRP215(uint16_t* dst, const uint32_t* src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) dst[i] = static_cast<uint16_t>(DpxGreen(FrameWord(src[i])));
}

void MaskYCbCrLine(uint16_t* line, uint16_t mask, uint32_t count) {
    if (mask > 7) return;
    for (uint32_t i = 0; i < 2 * count; ++i) {
        const Component c = ComponentOf(i);
        const uint16_t keep = c == Component::Y ? 1 : (c == Component::Cb ? 2 : 4);
        if (!(mask & keep)) line[i] = c == Component::Y ? 64 : 512;
    }
}

void Make10BitBlackLine(uint16_t* line, uint32_t count) { MakeLine<uint16_t>(line, 64, 512, 512, count); }

void Make10BitWhiteLine(uint16_t* line, uint32_t count) { MakeLine<uint16_t>(line, 940, 512, 512, count); }

void Make10BitLine(uint16_t* line, uint16_t y, uint16_t cb, uint16_t cr, uint32_t count) {
    MakeLine(line, y, cb, cr, count);
}

void Make8BitBlackLine(uint8_t* line, uint32_t count, MAVKFrameBufferFormat format) {
    Make8Bit(line, 16, 128, 128, count, format);
}

void Make8BitWhiteLine(uint8_t* line, uint32_t count, MAVKFrameBufferFormat format) {
    Make8Bit(line, 235, 128, 128, count, format);
}

void Make8BitLine(uint8_t* line, uint8_t y, uint8_t cb, uint8_t cr, uint32_t count,
                  MAVKFrameBufferFormat format) {
    Make8Bit(line, y, cb, cr, count, format);
}

void Fill10BitYCbCrVideoFrame(uint32_t* frame, MAVKStandard standard, MAVKFrameBufferFormat format,
                              YCbCr10BitPixel colour, bool vanc, bool wide2K) {
    const FormatDescriptor fd = GetFormatDescriptor(standard, format, vanc, wide2K);
    const uint32_t pixels = std::min(fd.numPixels, kFillMaxPixels);
    std::array<uint16_t, 2 * kFillMaxPixels + kSamplesPerPackGroup> samples;
    std::array<uint32_t, 2 * kFillMaxPixels / 3 + kWordsPerPackGroup> words;
    Make10BitBlackLine(samples.data(), static_cast<uint32_t>(samples.size() / 2));
    Make10BitLine(samples.data(), colour.y, colour.cb, colour.cr, pixels);
    PackLineData(samples.data(), words.data(), pixels);
    // Whole groups, but never past the line: an 8-bit layout's pitch is
    // shorter than the packed 10-bit line.
    const uint32_t packed = (2 * pixels + kSamplesPerPackGroup - 1) / kSamplesPerPackGroup * kWordsPerPackGroup;
    const size_t bytes = sizeof(uint32_t) * std::min(packed, fd.linePitch);
    for (uint32_t line = 0; line < fd.numLines; ++line)
        std::memcpy(frame + static_cast<size_t>(line) * fd.linePitch, words.data(), bytes);
}

void Fill8BitYCbCrVideoFrame(uint32_t* frame, MAVKStandard standard, MAVKFrameBufferFormat format,
                             YCbCrPixel colour, bool vanc, bool wide2K) {
    const FormatDescriptor fd = GetFormatDescriptor(standard, format, vanc, wide2K);
    // Two bytes a pixel fit every layout's pitch.
    for (uint32_t line = 0; line < fd.numLines; ++line)
        Make8BitLine(reinterpret_cast<uint8_t*>(frame + static_cast<size_t>(line) * fd.linePitch),
                     colour.y, colour.cb, colour.cr, fd.numPixels, format);
}

uint16_t CubicInterPolateWord(const uint16_t* s, int phase) {
    const Weights k = WeightsOf(phase);
    const int64_t v = int64_t{s[-1]} * k.w[0] + int64_t{s[0]} * k.w[1] + int64_t{s[1]} * k.w[2] +
                      int64_t{s[2]} * k.w[3];
    // The kernel overshoots at edges; clamping keeps black from wrapping to white.
    return static_cast<uint16_t>(std::clamp<int64_t>(v >> 16, 0, kMask10));
}

void CubicInterPolate(RGBAlphaPixel* dst, const RGBAlphaPixel* s, int phase) {
    const Weights k = WeightsOf(phase);
    uint8_t in[4][4];
    for (int i = 0; i < 4; ++i) std::memcpy(in[i], s + i - 1, 4);
    uint8_t out[4];
    for (int c = 0; c < 4; ++c) {
        const int32_t v = in[0][c] * k.w[0] + in[1][c] * k.w[1] + in[2][c] * k.w[2] + in[3][c] * k.w[3];
        out[c] = static_cast<uint8_t>(std::clamp(v >> 16, 0, 255));
    }
    std::memcpy(dst, out, 4);
}

void ReSampleLine(RGBAlphaPixel* src, RGBAlphaPixel* dst, uint16_t first, uint16_t end,
                  int srcWidth, int dstWidth) {
    ReSample(src, dst, first, end, srcWidth, dstWidth, [](const RGBAlphaPixel* s, int phase) {
        RGBAlphaPixel pixel;
        CubicInterPolate(&pixel, s, phase);
        return pixel;
    });
}

void ReSampleLine(uint16_t* src, uint16_t* dst, uint16_t first, uint16_t end, int srcWidth,
                  int dstWidth) {
    ReSample(src, dst, first, end, srcWidth, dstWidth, CubicInterPolateWord);
}

void ReSampleYCbCrSampleLine(const uint16_t* src, uint16_t* dst, uint32_t srcCount,
                             uint32_t dstCount) {
    if (srcCount < 2 || dstCount == 0) return;
    const uint32_t chromaCount = srcCount / 2;
    PaddedSamples luma(srcCount), cb(chromaCount), cr(chromaCount);
    for (uint32_t i = 0; i < srcCount; ++i) luma.data()[i] = src[2 * i + 1];
    for (uint32_t k = 0; k < chromaCount; ++k) {
        cb.data()[k] = src[4 * k];
        cr.data()[k] = src[4 * k + 2];
    }
    luma.Pad(srcCount);
    cb.Pad(chromaCount);
    cr.Pad(chromaCount);

    const int64_t step = int64_t{srcCount} * 65536 / dstCount;
    auto at = [step](PaddedSamples& samples, uint32_t i) {
        const int64_t position = i * step;
        return CubicInterPolateWord(samples.data() + (position >> 16), static_cast<int>((position >> 11) & 31));
    };
    for (uint32_t i = 0; i < dstCount; ++i) dst[2 * i + 1] = at(luma, i);
    for (uint32_t i = 0; i < dstCount / 2; ++i) {
        dst[4 * i] = at(cb, i);
        dst[4 * i + 2] = at(cr, i);
    }
}
