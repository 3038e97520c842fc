/*
 * Translates 8-bit '2vuy' frames to and from 'v210', 'r408' and 'r4fl', keys ARGB alpha into
 * '2vuy' luma or grey RGB, applies a luma transfer table, copies, and scales by nearest neighbour.
 * Most public translators weigh the vector permission against alignment and width and hand RunBody
 * an _Altivec and a _CPU body. The bodies shown here walk the frame with ForEachRow and a per-row
 * routine that turns pixel pairs or six-pixel groups. The 'v210' pair's two bodies run the same
 * row code. The ...ByVectorRule functions compute, one value at a time, results that can differ
 * from the scalar rounding.
 */
#include "componentsupport/translators/translators8bit.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translators8bitrows.h"
#include "componentsupport/media/uncachedmove.h"

namespace {

// A 'v210' group is six pixels in four 32-bit words, twelve samples Cb Y' Cr Y'…; in '2vuy' the
// same pixels take twelve bytes.
constexpr int kGroupPixels = 6;
constexpr int kGroupBytes = 16;
constexpr int kGroupSamples = 12;

// The first `samples` samples of a 'v210' group, cut to eight bits; only
// the words holding them are read.
void DecodeV210Samples(const uint8_t* group, uint8_t* out, int samples) {
    for (int n = 0; n < samples; n += 3) {
        // Word n / 3 holds samples n to n + 2 at bits 0, 10 and 20. Shifting by two more and
        // casting keeps each sample's top eight bits, so 513 becomes 128 and 1023 becomes 255:
        // truncated, not rounded.
        const uint32_t word = load_le32(group + n / 3 * 4);
        for (int k = 0; k < 3 && n + k < samples; ++k) out[n + k] = static_cast<uint8_t>(word >> (10 * k + 2));
    }
}

// A 'v210' group from the first `samples` '2vuy' samples; the rest are black.
void EncodeV210Samples(const uint8_t* in, uint8_t* group, int samples) {
    std::array<uint32_t, kGroupSamples> tenBit{};
    // A shift left by two puts 8-bit values on the 10-bit scale (128 to 512, 16 to 64); missing
    // odd (luma) samples take 64 and even (chroma) samples 512, which is black.
    for (int n = 0; n < kGroupSamples; ++n) tenBit[n] = n < samples ? uint32_t{in[n]} << 2 : (n % 2 ? 64u : 512u);
    for (int w = 0; w < 4; ++w) {
        // Bits 30-31 of every word stay zero.
        store_le32(group + 4 * w, tenBit[3 * w] | tenBit[3 * w + 1] << 10 | tenBit[3 * w + 2] << 20);
    }
}

// 'r408' luma is 16 lower than '2vuy' luma: 10 goes to 0 rather than wrapping, and on the way back
// 250 stops at 255. RoundedMean rounds halves up, so 3 and 4 give 4.
inline uint8_t LumaToR408(uint8_t y) { return y < 16 ? 0 : static_cast<uint8_t>(y - 16); }
inline uint8_t R408ToLuma(uint8_t y) { return static_cast<uint8_t>(std::min(y + 16, 255)); }
inline uint8_t RoundedMean(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Clamped to 0 … 255 in single precision (NaN to 0), then + 0.5 and
// truncated; the sum is exact in double.
inline uint8_t RoundR4flValue(float v) {
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    // v is already within 0 … 255, so the sum is at most 255.5 and the cast stays in range.
    return static_cast<uint8_t>(static_cast<double>(v) + 0.5);
}

// Clamped to 0 … 255 with NaN to 0, then truncated.
inline uint8_t SaturateTruncate(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// The 'v210' pair's frames, both bodies: the rows in vector steps.
int RowsInSteps(ByteRow row, const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    // Runs the given row routine once per row at the full width and answers 0.
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { row(s, d, width); });
    return 0;
}

}  // namespace

void V210RowTo2vuy(const uint8_t* src, uint8_t* dst, int width) {
    if (width <= 0) return;
    const int groups = width / kGroupPixels;
    for (int g = 0; g < groups; ++g, src += kGroupBytes, dst += kGroupSamples) {
        DecodeV210Samples(src, dst, kGroupSamples);
    }
    // Only whole pixel pairs of a last partial group are decoded, four samples each. Width 10
    // reads eight samples from the second group; a lone last pixel of an odd width such as 7 gets
    // no output.
    const int tailPairs = width % kGroupPixels / 2;
    if (tailPairs > 0) DecodeV210Samples(src, dst, tailPairs * 4);
}

void TwoVuyRowToV210(const uint8_t* src, uint8_t* dst, int width) {
    if (width <= 0) return;
    const int groups = width / kGroupPixels;
    for (int g = 0; g < groups; ++g, src += kGroupSamples, dst += kGroupBytes) {
        EncodeV210Samples(src, dst, kGroupSamples);
    }
    // A partial last group is always written whole with its missing pixels black. Width 7 writes a
    // second, all-black group, since its one leftover pixel makes no pair.
    if (width % kGroupPixels) EncodeV210Samples(src, dst, width % kGroupPixels / 2 * 4);
}

void TwoVuyRowToR408(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter) {
    for (int j = 0; j < pairs; ++j, src += 4, dst += 8) {
        // Each pair Cb Y'0 Cr Y'1 becomes two four-byte pixels A Y' Cb Cr with alpha 255; the
        // first keeps the pair's chroma.
        const uint8_t cb = src[0], cr = src[2];
        // The second pixel mixes only when a next pair exists: with Cb 100 and the next pair's 103
        // it gets (100 + 103 + 1) >> 1 = 102, while the row's last pair copies its own.
        const bool mix = chromaFilter && j + 1 < pairs;
        dst[0] = 255;
        dst[1] = LumaToR408(src[1]);
        dst[2] = cb;
        dst[3] = cr;
        dst[4] = 255;
        dst[5] = LumaToR408(src[3]);
        dst[6] = mix ? RoundedMean(cb, src[4]) : cb;
        dst[7] = mix ? RoundedMean(cr, src[6]) : cr;
    }
}

void R408RowTo2vuy(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter) {
    for (int j = 0; j < pairs; ++j, src += 8, dst += 4) {
        // Filtering averages the two pixels' chroma, bytes 2 and 6 for Cb and 3 and 7 for Cr;
        // without it the second pixel's chroma is dropped.
        dst[0] = chromaFilter ? RoundedMean(src[2], src[6]) : src[2];
        dst[1] = R408ToLuma(src[1]);
        dst[2] = chromaFilter ? RoundedMean(src[3], src[7]) : src[3];
        dst[3] = R408ToLuma(src[5]);
    }
}

void TwoVuyRowToR4fl(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter) {
    // Each pair yields eight big-endian floats, 32 bytes: alpha 1.0, luma, Cb and Cr for each
    // pixel.
    for (int j = 0; j < pairs; ++j, src += 4, dst += 32) {
        const float cb = src[0], cr = src[2];
        const bool mix = chromaFilter && j + 1 < pairs;
        // As in the 'r408' translator, only the second pixel mixes with the next pair's chroma,
        // and the last pair copies its own.
        const float cb1 = mix ? 0.5f * cb + 0.5f * static_cast<float>(src[4]) : cb;
        const float cr1 = mix ? 0.5f * cr + 0.5f * static_cast<float>(src[6]) : cr;
        StoreBigFloat(dst, 1.0f);
        // The byte is promoted to int before the subtraction, so a luma below 16 gives a negative
        // float, not a wrapped one.
        StoreBigFloat(dst + 4, static_cast<float>(src[1] - 16) * kR4flStep);
        StoreBigFloat(dst + 8, cb * kR4flStep);
        StoreBigFloat(dst + 12, cr * kR4flStep);
        StoreBigFloat(dst + 16, 1.0f);
        StoreBigFloat(dst + 20, static_cast<float>(src[3] - 16) * kR4flStep);
        StoreBigFloat(dst + 24, cb1 * kR4flStep);
        StoreBigFloat(dst + 28, cr1 * kR4flStep);
    }
}

void AlphaRowToRGB(const uint8_t* src, uint8_t* dst, int pixels) {
    // Byte 0 of each 4-byte source pixel fills all four destination bytes: a grey pixel whose
    // alpha equals its level.
    for (int x = 0; x < pixels; ++x, src += 4, dst += 4) dst[0] = dst[1] = dst[2] = dst[3] = src[0];
}

// The vector rule's halves come from a fused single-precision multiply-add.
// The product of a float and 127.5 is exact in double, so adding 8 there and
// rounding once to single gives the fused result for every value that does
// not saturate anyway.
uint8_t R4flLumaByVectorRule(float y) {
    // Doubling a float is exact, so the result is y × 255 + 16 truncated: y 0.5 gives half 71.75
    // and then 143, where TranslateR4flTo2vuy_CPU rounds to 144.
    const float half = static_cast<float>(static_cast<double>(y) * 127.5 + 8.0);
    return SaturateTruncate(half + half);
}

// Each term is rounded to single before the sum, and nothing is added before truncating: c0 = c1 =
// 0.5 gives 127.5 and so 127, where the scalar filter rounds the same mean to 128.
uint8_t R4flChromaByVectorRule(float c0, float c1) { return SaturateTruncate(c0 * 127.5f + c1 * 127.5f); }

uint8_t AlphaLumaByVectorRule(uint8_t alpha) {
    // (a × b + 0x4000) >> 15 plus 264, saturated, then a logical shift: the
    // values never reach the 16-bit limits, so plain ints give the same.
    const int scaled = (alpha * 16 * 28141 + 16384) >> 15;
    // Alpha 255 gives (114815280 + 16384) >> 15 = 3504, then (3504 + 264) >> 4 = 235; alpha 0
    // gives 16. These match the scalar key's ends, and the largest product fits in int.
    return static_cast<uint8_t>((scaled + 264) >> 4);
}

int Translate2vuyTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char) {
    TakeVectorBody(false);
    // An empty frame copies nothing.
    if (width <= 0 || height <= 0) return 0;
    const size_t line = static_cast<size_t>(width) * 2;
    // With no row padding and equal strides the frame is one contiguous block and goes in a single
    // move; the 64-bit product keeps width × 2 from overflowing in the comparison.
    if (static_cast<int64_t>(width) * 2 == srcRowBytes && srcRowBytes == dstRowBytes) {
        MoveBytesUncached(src, dst, line * static_cast<size_t>(height));
        return 0;
    }
    // Otherwise each row moves only width × 2 bytes, and the destination's padding bytes are left
    // untouched.
    for (int y = 0; y < height; ++y) {
        MoveBytesUncached(src + static_cast<ptrdiff_t>(y) * srcRowBytes, dst + static_cast<ptrdiff_t>(y) * dstRowBytes,
                          line);
    }
    return 0;
}

int Translate2vuyGamma(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       const LookUpTable& table, unsigned char) {
    TakeVectorBody(false);
    std::array<uint8_t, 256> luma;
    // Only the first 256 table entries are read, each rounded and clamped to 0 … 255 once per
    // call, so the row loop is a byte look-up.
    for (int y = 0; y < 256; ++y) luma[y] = static_cast<uint8_t>(Round8(table[y]));
    const int pairs = width / 2;
    // Two pairs a step as one little-endian word, bytes Cb Y Cr Y Cb Y Cr Y:
    // the chroma bytes stay where they are and the four lumas are looked up.
    // The vectoriser leaves a word like this alone; byte by byte it made
    // slow emulated gathers of the look-ups.
    constexpr uint64_t kChroma = 0x00FF00FF00FF00FF;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   int j = 0;
                   for (; j + 2 <= pairs; j += 2, s += 8, d += 8) {
                       const uint64_t p = load_le64(s);
                       uint64_t out = p & kChroma;
                       // Shifts 8, 24, 40 and 56 pick the four luma bytes out of the word, and
                       // their look-ups go back to the same places.
                       for (int shift = 8; shift < 64; shift += 16) out |= uint64_t{luma[p >> shift & 0xFF]} << shift;
                       store_le64(d, out);
                   }
                   // An odd number of pairs leaves one pair, done byte by byte; the last pixel of
                   // an odd width is never written.
                   if (j < pairs) {
                       d[0] = s[0];
                       d[1] = luma[s[1]];
                       d[2] = s[2];
                       d[3] = luma[s[3]];
                   }
               });
    return 0;
}

int Translatev210To2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission) {
    // Any failed condition picks the scalar body. Both bodies call the same row code with the same
    // arguments, so the output does not depend on the choice.
    const bool vector = vectorPermission && IsVectorAligned(src) && IsVectorAligned(dst) &&
                        IsVectorAligned(dstRowBytes) && (srcRowBytes & 63) == 0;
    return RunBody(vector, Translatev210To2vuy_Altivec, Translatev210To2vuy_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes);
}

int Translatev210To2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    return RowsInSteps(V210RowTo2vuyInSteps(), src, dst, width, height, srcRowBytes, dstRowBytes);
}

int Translatev210To2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    return RowsInSteps(V210RowTo2vuyInSteps(), src, dst, width, height, srcRowBytes, dstRowBytes);
}

int Translate2vuyTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission) {
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0,
                   Translate2vuyTov210_Altivec, Translate2vuyTov210_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes);
}

int Translate2vuyTov210_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    return RowsInSteps(TwoVuyRowToV210InSteps(), src, dst, width, height, srcRowBytes, dstRowBytes);
}

int Translate2vuyTov210_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    return RowsInSteps(TwoVuyRowToV210InSteps(), src, dst, width, height, srcRowBytes, dstRowBytes);
}

int Translate2vuyToR408(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission) {
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0,
                   Translate2vuyToR408_Altivec, Translate2vuyToR408_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes, chromaFilter);
}

int Translate2vuyToR408_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter) {
    // width / 2 pairs, so an odd width's last pixel is not written.
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { TwoVuyRowToR408(s, d, width / 2, chromaFilter); });
    return 0;
}

int TranslateR408To2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission) {
    // The vector body is offered here only at widths that are multiples of 16, against 8 for the
    // other directions.
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 16 == 0,
                   TranslateR408To2vuy_Altivec, TranslateR408To2vuy_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes, chromaFilter);
}

int TranslateR408To2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { R408RowTo2vuy(s, d, width / 2, chromaFilter); });
    return 0;
}

int Translate2vuyToR4fl(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission) {
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0,
                   Translate2vuyToR4fl_Altivec, Translate2vuyToR4fl_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes, chromaFilter);
}

int Translate2vuyToR4fl_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kR4flRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { TwoVuyRowToR4fl(s, d, width / 2, chromaFilter); });
    return 0;
}

int TranslateR4flTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission) {
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0,
                   TranslateR4flTo2vuy_Altivec, TranslateR4flTo2vuy_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes, chromaFilter);
}

int TranslateR4flTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter) {
    const int pairs = width / 2;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kR4flRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   // Each 32-byte 'r4fl' pair gives one '2vuy' pair; the alpha floats at bytes 0
                   // and 16 are not read.
                   for (int j = 0; j < pairs; ++j, s += 32, d += 4) {
                       const float cb = LoadBigFloat(s + 8) * 255.0f;
                       const float cr = LoadBigFloat(s + 12) * 255.0f;
                       // With the filter Cb and Cr are the two pixels' mean scaled by 255; without
                       // it the second pixel's chroma is ignored.
                       d[0] = RoundR4flValue(chromaFilter ? (LoadBigFloat(s + 24) * 255.0f + cb) * 0.5f : cb);
                       // Luma is y × 255 + 16 rounded: y 0.5 gives 143.5 and, after the + 0.5,
                       // 144.
                       d[1] = RoundR4flValue(LoadBigFloat(s + 4) * 255.0f + 16.0f);
                       d[2] = RoundR4flValue(chromaFilter ? (LoadBigFloat(s + 28) * 255.0f + cr) * 0.5f : cr);
                       d[3] = RoundR4flValue(LoadBigFloat(s + 20) * 255.0f + 16.0f);
                   }
               });
    return 0;
}

int TranslateAlphaTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         unsigned char vectorPermission) {
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 16 == 0,
                   TranslateAlphaTo2vuy_Altivec, TranslateAlphaTo2vuy_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes);
}

int TranslateAlphaTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    const int pairs = width / 2;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   // Two 4-byte ARGB pixels per pair, alpha at bytes 0 and 4; chroma is fixed at
                   // 128.
                   for (int j = 0; j < pairs; ++j, s += 8, d += 4) {
                       d[0] = 128;
                       // Adding 16.5 before truncating rounds a × 0.8588… + 16: alpha 255 gives
                       // 235.5 and so 235, alpha 0 gives 16.
                       d[1] = static_cast<uint8_t>(s[0] * 0.8588235294117647 + 16.5);
                       d[2] = 128;
                       d[3] = static_cast<uint8_t>(s[4] * 0.8588235294117647 + 16.5);
                   }
               });
    return 0;
}

int TranslateAlphaToRGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission) {
    // Unlike the other translators, the width puts no condition on the vector body.
    return RunBody(vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes), TranslateAlphaToRGB_Altivec,
                   TranslateAlphaToRGB_CPU, src, dst, width, height, srcRowBytes, dstRowBytes);
}

int TranslateAlphaToRGB_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { AlphaRowToRGB(s, d, width); });
    return 0;
}

int32_t QuickScale2vuy(const char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                       uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char vectorPermission) {
    // Same-sized frames are a straight copy through Translate2vuyTo2vuy.
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        return Translate2vuyTo2vuy(src, dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                                   static_cast<int>(srcRowBytes), static_cast<int>(dstRowBytes), vectorPermission);
    }
    TakeVectorBody(false);
    // Any zero size returns with nothing written.
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) return 0;

    // A 16.16 step; the single-precision ratio times 65536 is exact, and a
    // 64-bit position cannot overflow along any row.
    const float xRatio = static_cast<float>(srcWidth) / static_cast<float>(dstWidth);
    // Scaling 720 pixels to 1920 gives ratio 0.375 and a step of 24576, three source pixels for
    // every eight destination ones.
    const auto xStep = static_cast<uint64_t>(static_cast<double>(xRatio) * 65536.0);
    const float yScale = static_cast<float>(srcHeight) / static_cast<float>(dstHeight);
    const ptrdiff_t srcStep = RowAdvance(static_cast<int>(srcRowBytes));
    const ptrdiff_t dstStep = RowAdvance(static_cast<int>(dstRowBytes));
    const uint32_t lastPixel = srcWidth - 1;
    // Pairs are written whole, so an odd destination width leaves its last pixel unwritten.
    const uint32_t pairs = dstWidth / 2;

    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (uint32_t y = 0; y < dstHeight; ++y, d += dstStep) {
        // Upward scaling by two or more would reach row srcHeight; the last
        // row is the nearest there is.
        const float sourceY = static_cast<float>(y) * yScale;
        // The nearest source row: scaling 480 rows to 1080, row 1079 reaches 479.55 + 0.5, which
        // truncates to 480 and is clamped to 479.
        const auto sourceRow =
            std::min<uint64_t>(static_cast<uint64_t>(static_cast<double>(sourceY) + 0.5), srcHeight - 1);
        const auto* row = reinterpret_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(sourceRow) * srcStep;
        uint64_t position = 0;
        uint8_t* out = d;
        for (uint32_t j = 0; j < pairs; ++j, out += 4) {
            // Each of a pair's two pixels advances the position one step; a position past the
            // row's end clamps to the last source pixel.
            const auto first = static_cast<uint32_t>(std::min<uint64_t>(position >> 16, lastPixel));
            position += xStep;
            const auto second = static_cast<uint32_t>(std::min<uint64_t>(position >> 16, lastPixel));
            position += xStep;
            // Chroma comes from the source pair holding the first pixel, at byte first / 2 × 4,
            // while each luma is its own pixel's byte at 2 × index + 1.
            const uint8_t* group = row + size_t{first / 2} * 4;
            out[0] = group[0];
            out[1] = row[size_t{first} * 2 + 1];
            out[2] = group[2];
            out[3] = row[size_t{second} * 2 + 1];
        }
    }
    return 0;
}
