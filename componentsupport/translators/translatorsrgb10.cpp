/*
 * Converts pixel rows between a packed 10-bit RGB word format and ARGB, 16-bit b64a, 2vuy and
 * r4fl, mapping samples through black and white levels. Level conversions build one lookup table
 * per call and then hand ForEachRow a per-pixel lambda that loads, unpacks, packs or stores words
 * through the rgb10words helpers. The public entry points refuse an empty source range with
 * paramErr, then combine vector permission, buffer alignment, a width multiple, a nonzero byte
 * order and a level-fit test into one flag. TakeVectorBody turns that flag into the choice between
 * the vector body and the scalar body. The ARGB outputs also resize the frame by nearest sample in
 * 16.16 steps.
 */
#include "componentsupport/translators/translatorsrgb10.h"

#include <cstdlib>

#include "componentsupport/translators/rgb10vectorlevels.h"
#include "componentsupport/translators/rgb10words.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlookup.h"
#include "quicktime/toolbox/types.h"

namespace {

constexpr int kEightOne = 65536;  // the 16.16 scales
// The unit given to LevelScale and LevelEntry for the 10-bit to 16-bit direction, used where the
// other directions pass kEightOne.
constexpr int kB64aOne = 16384;

// Each caller that uses this test returns paramErr before building a table or touching dst, since
// equal levels leave no source range to divide by.
bool EmptyRange(int black, int white) { return black == white; }

}  // namespace

// The table is indexed by an 8-bit sample and already holds the 10-bit result, so each pixel costs
// three lookups and one pack.
void ArgbToRgb10ThroughTable(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const uint16_t table[256], int byteOrder) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   for (int x = 0; x < width; ++x, s += 4, d += 4) {
                       // Bytes 1 to 3 of each ARGB pixel are red, green and blue; the alpha byte
                       // s[0] is never read.
                       StoreRgb10Word(d, PackRgb10(table[s[1]], table[s[2]], table[s[3]]), byteOrder);
                   }
               });
}

int TranslateARGBToRGB10_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             int srcBlack, int srcWhite, int dstBlack, int dstWhite, int byteOrder) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    // Scale and table depend only on the levels, so they are computed once per call rather than
    // per row.
    const int64_t scale = LevelScale(srcBlack, srcWhite, dstBlack, dstWhite, kEightOne);
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) {
        // The cap of 1023 is the largest 10-bit value, so every entry fits one packed field.
        table[i] = static_cast<uint16_t>(LevelEntry(i, srcBlack, scale, dstBlack, kEightOne, 1023));
    }
    ArgbToRgb10ThroughTable(src, dst, width, height, srcRowBytes, dstRowBytes, table, byteOrder);
    return 0;
}

int TranslateARGBToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission,
                         int byteOrder) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    // Every condition must hold for the vector body; a zero byteOrder alone forces the scalar
    // body, which handles both byte orders.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 16 == 0 &&
                        byteOrder && TwelveBitLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite);
    // Only the answer of TakeVectorBody selects the body, not the flag itself.
    if (TakeVectorBody(vector)) {
        return TranslateARGBToRGB10_Altivec(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite,
                                            dstBlack, dstWhite);
    }
    return TranslateARGBToRGB10_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite, dstBlack,
                                    dstWhite, byteOrder);
}

void Rgb10ToB64AThroughTable(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const uint16_t table[1024], int byteOrder) {
    // The destination row multiple differs from the source one because each b64a pixel takes 8
    // bytes against 4.
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kB64aRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   for (int x = 0; x < width; ++x, s += 4, d += 8) {
                       // byteOrder affects only how the source word is read; the b64a output is
                       // always written big-endian.
                       const Rgb10Components c = UnpackRgb10(LoadRgb10Word(s, byteOrder));
                       // Alpha is written fully opaque since the 10-bit word carries no alpha.
                       store_be16(d, 65535);
                       store_be16(d + 2, table[c.red]);
                       store_be16(d + 4, table[c.green]);
                       store_be16(d + 6, table[c.blue]);
                   }
               });
}

int TranslateRGB10ToB64A_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             int srcBlack, int srcWhite, int dstBlack, int dstWhite, int byteOrder) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    const int64_t scale = LevelScale(srcBlack, srcWhite, dstBlack, dstWhite, kB64aOne);
    // One entry per 10-bit component value, each capped at 65535 so it fits a 16-bit sample.
    uint16_t table[1024];
    for (int i = 0; i < 1024; ++i) {
        table[i] = static_cast<uint16_t>(LevelEntry(i, srcBlack, scale, dstBlack, kB64aOne, 65535));
    }
    Rgb10ToB64AThroughTable(src, dst, width, height, srcRowBytes, dstRowBytes, table, byteOrder);
    return 0;
}

int TranslateRGB10ToB64A(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission,
                         int byteOrder) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 16 == 0 &&
                        byteOrder && B64ALevelsFit(srcBlack, srcWhite, dstBlack, dstWhite);
    if (TakeVectorBody(vector)) {
        return TranslateRGB10ToB64A_Altivec(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite,
                                            dstBlack, dstWhite);
    }
    return TranslateRGB10ToB64A_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite, dstBlack,
                                    dstWhite, byteOrder);
}

int TranslateB64AToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char, int byteOrder) {
    // The scale divides by the source range in steps of 16.
    if (std::abs(static_cast<int64_t>(srcWhite) - srcBlack) < 16) return paramErr;
    // Example: levels 0, 65535, 0, 1023 give a divisor of 65535 >> 4 = 4095 and a scale of 1023 ×
    // 65536 / 4095 = 16371. With a source range of at least 16 in magnitude the shifted divisor is
    // never 0.
    const int64_t scale =
        (static_cast<int64_t>(dstWhite) - dstBlack) * kEightOne / ((static_cast<int64_t>(srcWhite) - srcBlack) >> 4);
    static constexpr int kEntries = 4096;
    uint16_t table[kEntries + 1];
    for (int i = 0; i < kEntries; ++i) {
        // Source black is shifted by 4 so it is in the same 12-bit index units as i.
        table[i] = static_cast<uint16_t>(LevelEntry(i, srcBlack >> 4, scale, dstBlack, kEightOne, 1023));
    }
    // Rounding can produce index 4096: sample 65535 gives (65535 + 8) >> 4 = 4096, so the last
    // entry is duplicated to keep that read in the table.
    table[kEntries] = table[kEntries - 1];
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kB64aRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   for (int x = 0; x < width; ++x, s += 8, d += 4) {
                       // Samples are read big-endian at byte offsets 2, 4 and 6 (red, green,
                       // blue), skipping alpha at 0; adding 8 before the shift rounds to the
                       // nearest sixteenth.
                       const auto at = [&](int offset) { return table[(load_be16(s + offset) + 8) >> 4]; };
                       StoreRgb10Word(d, PackRgb10(at(2), at(4), at(6)), byteOrder);
                   }
               });
    return 0;
}

int TranslateRGB10To2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                         unsigned char chromaFilter, unsigned char vectorPermission, int byteOrder) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    // The vector body applies no table and always filters.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0 &&
                        byteOrder && chromaFilter && IsIdentityTable(table);
    if (TakeVectorBody(vector)) {
        return TranslateRGB10To2vuy_Altivec(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, srcBlack,
                                            srcWhite);
    }
    return TranslateRGB10To2vuy_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, srcBlack,
                                    srcWhite, chromaFilter, byteOrder);
}

int TranslateRGB10ToR4fl(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                         unsigned char vectorPermission, int byteOrder) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    // Same selection as the 2vuy path minus the chroma filter, which this conversion does not
    // take.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0 &&
                        byteOrder && IsIdentityTable(table);
    if (TakeVectorBody(vector)) {
        return TranslateRGB10ToR4fl_Altivec(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, srcBlack,
                                            srcWhite);
    }
    return TranslateRGB10ToR4fl_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, srcBlack,
                                    srcWhite, byteOrder);
}

int TranslateR4flToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int dstBlack, int dstWhite,
                         unsigned char vectorPermission, int byteOrder) {
    // Only destination levels are taken here, so there is no source-range test before the
    // selection.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 8 == 0 &&
                        byteOrder && IsIdentityTable(table);
    if (TakeVectorBody(vector)) {
        return TranslateR4flToRGB10_Altivec(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, dstBlack,
                                            dstWhite);
    }
    return TranslateR4flToRGB10_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, dstBlack,
                                    dstWhite, byteOrder);
}

namespace {

// The byte table of a 10-bit table: (int)(entry + 0.5), clamped to 0 … 255.
void MakeByteTable(const LookUpTable& table, uint8_t bytes[1024]) {
    // Only indices 0 to 1023 are read, one per 10-bit component value.
    for (int i = 0; i < 1024; ++i) bytes[i] = static_cast<uint8_t>(ClampTruncate(table[i] + 0.5, 255));
}

// Nearest-sample scaling in 16.16 steps; pixel(d, word) writes one pixel.
template <class PixelFunction>
void ScaleRgb10Frame(const char* src, int srcWidth, int srcHeight, int srcRowBytes, int byteOrder, char* dst,
                     int dstWidth, int dstHeight, int dstRowBytes, PixelFunction pixel) {
    // Example: source 1920 wide into 960 gives xStep 131072 (2.0), so column k reads source column
    // 2k; 960 into 1920 gives 32768, reading columns 0, 0, 1, 1, and so on. The 64-bit product
    // keeps width × 65536 from overflowing.
    const int64_t xStep = static_cast<int64_t>(srcWidth) * 65536 / dstWidth;
    const int64_t yStep = static_cast<int64_t>(srcHeight) * 65536 / dstHeight;
    const ptrdiff_t srcAdvance = RowAdvance(srcRowBytes), dstAdvance = RowAdvance(dstRowBytes);
    int64_t y = 0;
    for (int row = 0; row < dstHeight; ++row, y += yStep) {
        // The source row is the integer part of the running 16.16 position y, so rows are repeated
        // or skipped as the sizes demand.
        const auto* s = reinterpret_cast<const uint8_t*>(src) + (y >> 16) * srcAdvance;
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * dstAdvance;
        int64_t x = 0;
        // Both formats use 4 bytes per pixel, so source column x >> 16 sits at byte offset 4 × (x
        // >> 16).
        for (int k = 0; k < dstWidth; ++k, x += xStep, d += 4) pixel(d, LoadRgb10Word(s + (x >> 16) * 4, byteOrder));
    }
}

// Zero or negative sizes count as empty; the step divisions in ScaleRgb10Frame depend on this test
// having passed.
bool AnyEmpty(int a, int b, int c, int d) { return a <= 0 || b <= 0 || c <= 0 || d <= 0; }

}  // namespace

int TranslateRGB10ToARGB_CPU(const char* src, int srcWidth, int srcHeight, int srcRowBytes, int byteOrder, char* dst,
                             int dstWidth, int dstHeight, int dstRowBytes, const LookUpTable* table) {
    // The size test comes first, so an empty frame returns 0 even with a null table.
    if (AnyEmpty(srcWidth, srcHeight, dstWidth, dstHeight)) return 0;
    if (!table) return paramErr;
    uint8_t bytes[1024];
    MakeByteTable(*table, bytes);
    ScaleRgb10Frame(src, srcWidth, srcHeight, srcRowBytes, byteOrder, dst, dstWidth, dstHeight, dstRowBytes,
                    [&](uint8_t* d, uint32_t word) {
                        const Rgb10Components c = UnpackRgb10(word);
                        // Alpha is written opaque; the three colour bytes come from one shared
                        // byte table.
                        d[0] = 255;
                        d[1] = bytes[c.red];
                        d[2] = bytes[c.green];
                        d[3] = bytes[c.blue];
                    });
    return 0;
}

// Same as TranslateRGB10ToARGB_CPU but with one byte table per channel; note byteOrder is the last
// argument here, not the fifth.
int TranslateRGB10ToARGBMultiLUT_CPU(const char* src, int srcWidth, int srcHeight, int srcRowBytes, char* dst,
                                     int dstWidth, int dstHeight, int dstRowBytes, const LookUpTable* red,
                                     const LookUpTable* green, const LookUpTable* blue, int byteOrder) {
    if (AnyEmpty(srcWidth, srcHeight, dstWidth, dstHeight)) return 0;
    // All three tables must be present; one null table fails the whole call with paramErr.
    if (!red || !green || !blue) return paramErr;
    uint8_t redBytes[1024], greenBytes[1024], blueBytes[1024];
    MakeByteTable(*red, redBytes);
    MakeByteTable(*green, greenBytes);
    MakeByteTable(*blue, blueBytes);
    ScaleRgb10Frame(src, srcWidth, srcHeight, srcRowBytes, byteOrder, dst, dstWidth, dstHeight, dstRowBytes,
                    [&](uint8_t* d, uint32_t word) {
                        const Rgb10Components c = UnpackRgb10(word);
                        d[0] = 255;
                        d[1] = redBytes[c.red];
                        d[2] = greenBytes[c.green];
                        d[3] = blueBytes[c.blue];
                    });
    return 0;
}

int ConvertRGB10ToARGB(const char* src, int srcWidth, int srcHeight, int srcRowBytes, char* dst, int dstWidth,
                       int dstHeight, int dstRowBytes, const LookUpTable* table, int srcBlack, int srcWhite,
                       int dstBlack, int dstWhite, int byteOrder, unsigned char vectorPermission) {
    if (EmptyRange(srcBlack, srcWhite)) return paramErr;
    // A table only keeps the conversion off the vector body; the levels alone convert.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) &&
                        srcWidth == dstWidth && srcHeight == dstHeight && dstWidth % 8 == 0 && byteOrder && !table &&
                        TwelveBitLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite);
    if (TakeVectorBody(vector)) {
        return TranslateRGB10ToARGB_Altivec(src, dst, dstWidth, dstHeight, srcRowBytes, dstRowBytes, srcBlack, srcWhite,
                                            dstBlack, dstWhite);
    }
    LookUpTable levels{};
    for (int i = 0; i < 1024; ++i) {
        // Example: levels 64, 940, 0, 1023 map i = 64 to 0, i = 940 to 1023 and i = 502 to 438 ×
        // 1023 / 876 = 511.5; values outside 0 to 1023 are clamped on the next line.
        const double v = (static_cast<double>(i) - srcBlack) * (static_cast<double>(dstWhite) - dstBlack) /
                             (static_cast<double>(srcWhite) - srcBlack) +
                         dstBlack;
        levels[i] = v < 0 ? 0 : (v > 1023 ? 1023 : v);
    }
    // The entry past 1023 repeats the last value, the same end padding the b64a table gets.
    levels[1024] = levels[1023];
    return TranslateRGB10ToARGB_CPU(src, srcWidth, srcHeight, srcRowBytes, byteOrder, dst, dstWidth, dstHeight,
                                    dstRowBytes, &levels);
}

void writeR10KPixel(unsigned char* out, int red, int green, int blue) {
    // Green and blue are masked to bits 12-21 and 2-11, and bits 0-1 stay 0. Example: red 1023,
    // green 512, blue 1 give 0xFFC00000 + 0x200000 + 0x4 = 0xFFE00004, stored as FF E0 00 04.
    const uint32_t word = (static_cast<uint32_t>(red) << 22) + ((static_cast<uint32_t>(green) << 12) & 0x3FF000) +
                          ((static_cast<uint32_t>(blue) << 2) & 0xFFC);
    store_be32(out, word);
}
