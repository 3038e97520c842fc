/*
 * Converts between the card's 10-bit 4:2:2 'v210' rows and other layouts. The matrix decoders hand
 * DecodeV210Frame a padded 10-bit transfer table. The key translator builds each six-pixel group
 * from ARGB alpha. The two scalers double a frame by repeating each source pixel and copying every
 * finished row to the next. The sample writers place one pixel or one pair into a group's packed
 * words and advance a caller-held cursor, so a row is built by calling them with consecutive pixel
 * numbers.
 */
#include "componentsupport/translators/translators10bit.h"

#include <cassert>

#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translators10bitrows.h"
#include "componentsupport/media/uncachedmove.h"
#include "componentsupport/translators/v210decoderows.h"
#include "componentsupport/translators/v210groups.h"

namespace {

constexpr int kLumaOffset = kV210LumaOffset;
constexpr int kChromaOffset = kV210ChromaOffset;
constexpr int kArgbBytes = 4;

}  // namespace

// The vector permission is unused; the padded table is a temporary rebuilt on every call, alive
// until the decode returns.
int Translatev210ToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    DecodeV210Frame(src, dst, width, height, srcRowBytes, dstRowBytes, matrix,
                    InterpolationTable(table, kTenBitTableTop), chromaFilter != 0, V210DecodedPixels::kArgb);
    return 0;
}

int Translatev210ToB64A(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    DecodeV210Frame(src, dst, width, height, srcRowBytes, dstRowBytes, matrix,
                    InterpolationTable(table, kTenBitTableTop), chromaFilter != 0, V210DecodedPixels::kB64A);
    return 0;
}

// Alpha 255 gives 255 × 4 × 0.8588… + 64 = 940 and alpha 0 gives 64; alpha 1 gives 67.44, rounded
// to 67.
int AlphaLumaScalar(uint8_t alpha) { return Round10(alpha * 4 * 0.8588235294117647 + kLumaOffset); }

void AlphaRowToV210(const uint8_t* s, uint8_t* d, int width) {
    // Each step moves six ARGB pixels (24 bytes) on the source and one packed group on the
    // destination, so (width + 5) / 6 groups are written; a width of 0 or less writes nothing.
    for (int first = 0; first < width;
         first += kV210GroupPixels, s += kV210GroupPixels * kArgbBytes, d += kV210GroupBytes) {
        V210Samples out;
        for (int n = 0; n < kV210GroupPixels; ++n) {
            out[2 * n] = kChromaOffset;
            // Even samples are chroma, alternately Cb and Cr, all at the chroma offset. Alpha is
            // byte 0 of each ARGB pixel; pixels past the width count as alpha 0, luma 64, and
            // their bytes are not read.
            out[2 * n + 1] = AlphaLumaScalar(first + n < width ? s[n * kArgbBytes] : 0);
        }
        PackV210Group(d, out);
    }
}

int TranslateAlphaTov210_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { AlphaRowToV210(s, d, width); });
    return 0;
}

int TranslateAlphaTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         unsigned char vectorPermission) {
    // The vector body's luma differs from the scalar rule for some alphas, so the output depends
    // on which body these conditions select.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0;
    return RunBody(vector, TranslateAlphaTov210_Altivec, TranslateAlphaTov210_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes);
}

int Scalev210(const char* src, [[maybe_unused]] int srcWidth, [[maybe_unused]] int srcHeight, int srcRowBytes,
              char* dst, int dstWidth, int dstHeight, int dstRowBytes, unsigned char) {
    // Both callers check that the destination is exactly twice the source.
    assert(dstWidth == 2 * srcWidth && dstHeight == 2 * srcHeight);
    if (dstWidth <= 0) return 0;
    const uint32_t rowBytes = GetRowBytesForFormat('v210', static_cast<uint32_t>(dstWidth), 0, 0, 0);
    // Each source group becomes two destination groups, 32 bytes, so the destination row length
    // over 32 counts the source groups read, padding included.
    const int groups = static_cast<int>(rowBytes / 32);
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes), dstStep = RowAdvance(dstRowBytes);
    for (int row = 0; row < dstHeight; row += 2) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + (row / 2) * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * dstStep;
        for (int g = 0; g < groups; ++g) {
            const V210Samples v = UnpackV210Group(s + g * kV210GroupBytes, kV210GroupPixels);
            V210Samples left, right;
            // Pixel pair p of the source becomes pixels 2p and 2p + 1 of the
            // destination, both with its chroma.
            for (int n = 0; n < kV210GroupPixels; ++n) {
                // n & ~1 drops to the pair's first pixel: pixels 0 and 1 share samples 0 and 2,
                // pixels 2 and 3 samples 4 and 6, pixels 4 and 5 samples 8 and 10.
                const int pair = 2 * (n & ~1);  // the source pixel's chroma samples
                for (int half = 0; half < 2; ++half) {
                    const int k = 2 * n + half;  // destination pixel within the two groups
                    V210Samples& out = k < kV210GroupPixels ? left : right;
                    const int m = k % kV210GroupPixels;
                    out[2 * m + 1] = v[2 * n + 1];
                    // Only half 0 lands on an even m, since k = 2n + half and a group holds six
                    // pixels. So each doubled pixel forms one destination pair and writes its Cb
                    // and Cr once; source pixel 3, for instance, gives k 6 and 7, pixels 0 and 1
                    // of the right group.
                    if (m % 2 == 0) {
                        out[2 * m] = v[pair];
                        out[2 * m + 2] = v[pair + 2];
                    }
                }
            }
            PackV210Group(d + 2 * g * kV210GroupBytes, left);
            PackV210Group(d + (2 * g + 1) * kV210GroupBytes, right);
        }
        // With an odd destination height the last row is built but has no row below to copy into.
        if (row + 1 < dstHeight) MoveBytesUncached(d, d + dstStep, rowBytes);
    }
    return 0;
}

int Scalev210To2vuy(const char* src, int srcWidth, int, int srcRowBytes, char* dst, int dstWidth, int dstHeight,
                    int dstRowBytes, unsigned char) {
    if (dstWidth <= 0 || srcWidth < 0) return 0;
    // With the destination twice the source, dstWidth / 12 equals srcWidth / 6, the whole source
    // groups; the extra iteration takes the srcWidth mod 6 leftover pixels and stops if there are
    // none.
    const int groups = dstWidth / 12;
    const int lastPixels = srcWidth % kV210GroupPixels;
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes), dstStep = RowAdvance(dstRowBytes);
    const size_t rowBytes = static_cast<size_t>(dstWidth) * 2;
    for (int row = 0; row < dstHeight; row += 2) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + (row / 2) * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * dstStep;
        for (int g = 0; g <= groups; ++g) {
            const int pixels = g < groups ? kV210GroupPixels : lastPixels;
            if (pixels == 0) break;
            const V210Samples v = UnpackV210Group(s + g * kV210GroupBytes, pixels);
            // Each source pixel becomes one 4-byte '2vuy' pair Cb Y' Cr Y', its luma written
            // twice.
            for (int n = 0; n < pixels; ++n, d += 4) {
                const int pair = 2 * (n & ~1);
                d[0] = TenToEight(v[pair]);
                d[1] = d[3] = TenToEight(v[2 * n + 1]);
                d[2] = TenToEight(v[pair + 2]);
            }
        }
        // The group loop moved d along the row, so it is reset before the row's dstWidth × 2 bytes
        // are copied down.
        d = reinterpret_cast<uint8_t*>(dst) + row * dstStep;
        if (row + 1 < dstHeight) MoveBytesUncached(d, d + dstStep, rowBytes);
    }
    return 0;
}

// Words hold samples Cb Y' Cr Y'… three at a time at bits 0, 10 and 20. Pixel 0 takes word 0 bits
// 0 and 10, pixel 1 word 0 bit 20 and word 1 bit 0, and pixel 2 word 1 bits 10 and 20. Since the
// cursor steps only after n mod 3 = 1 and 2, calls must come with consecutive n from the group's
// start.
void writeV210Pixel(unsigned char** cursor, int n, int first, int second) {
    if (n < 0) return;
    unsigned char* at = *cursor;
    switch (n % 3) {
        case 0:
            SetV210Sample(at, 0, first);
            SetV210Sample(at, 10, second);
            break;
        case 1:
            SetV210Sample(at, 20, first);
            SetV210Sample(at + 4, 0, second);
            *cursor = at + 4;
            break;
        default:
            SetV210Sample(at, 10, first);
            SetV210Sample(at, 20, second);
            *cursor = at + 4;
            break;
    }
}

// For even n: pair 0 fills word 0 and bit 0 of word 1, pair 2 the rest of word 1 and bits 0 and 10
// of word 2, and pair 4 bit 20 of word 2 and all of word 3. The cursor steps one, one and two
// words, ending on the next group.
void writeV210PixelPair(unsigned char** cursor, int n, int cb, int y0, int cr, int y1) {
    if (n < 0) return;
    unsigned char* at = *cursor;
    switch (n % 6 / 2) {
        case 0:
            SetV210Sample(at, 0, cb);
            SetV210Sample(at, 10, y0);
            SetV210Sample(at, 20, cr);
            SetV210Sample(at + 4, 0, y1);
            *cursor = at + 4;
            break;
        case 1:
            SetV210Sample(at, 10, cb);
            SetV210Sample(at, 20, y0);
            SetV210Sample(at + 4, 0, cr);
            SetV210Sample(at + 4, 10, y1);
            *cursor = at + 4;
            break;
        default:
            SetV210Sample(at, 20, cb);
            SetV210Sample(at + 4, 0, y0);
            SetV210Sample(at + 4, 10, cr);
            SetV210Sample(at + 4, 20, y1);
            *cursor = at + 8;
            break;
    }
}
