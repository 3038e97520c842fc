// The encoders from 32-bit ARGB and 16-bit 'b64a' to 'v210': the transfer table, the
// encode matrix and the chroma rule, one group of six pixels at a time.
#include <array>

#include "componentsupport/translators10bit.h"
#include "componentsupport/translatorconvention.h"
#include "componentsupport/v210groups.h"

namespace {

constexpr int kLumaOffset = kV210LumaOffset;
constexpr int kChromaOffset = kV210ChromaOffset;
constexpr int kArgbBytes = 4;
constexpr int kB64aBytes = 8;

// Writes a row of (width + 5) / 6 groups; rgb(pixel) gives a pixel's blue,
// green, red on the 10-bit scale, and pixels past the width are `zero`.
template <int kPixelBytes, class RgbFunction>
void EncodeV210Row(const uint8_t* s, uint8_t* d, int width, const ColorMatrix& matrix, bool chromaFilter,
                   RgbFunction rgb) {
    static constexpr uint8_t kZeroPixel[kPixelBytes] = {};
    double leftCb = kChromaOffset, leftCr = kChromaOffset;  // pixel 5 of the previous group
    for (int first = 0; first < width;
         first += kV210GroupPixels, s += kV210GroupPixels * kPixelBytes, d += kV210GroupBytes) {
        std::array<double, 3> ycc[kV210GroupPixels];  // Cb, Y', Cr with their offsets
        for (int n = 0; n < kV210GroupPixels; ++n) {
            ycc[n] = ApplyColorMatrix(matrix, rgb(first + n < width ? s + n * kPixelBytes : kZeroPixel));
            ycc[n][0] += kChromaOffset;
            ycc[n][1] += kLumaOffset;
            ycc[n][2] += kChromaOffset;
        }
        V210Samples out;
        for (int n = 0; n < kV210GroupPixels; ++n) {
            out[2 * n + 1] = Round10(ycc[n][1]);
            if (n % 2 == 1) continue;
            double cb = ycc[n][0], cr = ycc[n][2];
            if (chromaFilter) {
                const double lcb = n == 0 ? leftCb : ycc[n - 1][0];
                const double lcr = n == 0 ? leftCr : ycc[n - 1][2];
                cb = 0.5 * cb + 0.25 * lcb + 0.25 * ycc[n + 1][0];
                cr = 0.5 * cr + 0.25 * lcr + 0.25 * ycc[n + 1][2];
            }
            out[2 * n] = Round10(cb);
            out[2 * n + 2] = Round10(cr);
        }
        leftCb = ycc[kV210GroupPixels - 1][0];
        leftCr = ycc[kV210GroupPixels - 1][2];
        PackV210Group(d, out);
    }
}

// The 16-bit interpolated look-up, on the table's own 10-bit scale.
inline double LookUp16(const LookUpTable& table, uint16_t c) {
    const int i = c / 64;
    const double f = (c % 64) / 64.0;
    return table[i] * (1 - f) + table[i + 1] * f;
}

}  // namespace

int TranslateARGBTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   EncodeV210Row<kArgbBytes>(s, d, width, matrix, chromaFilter != 0, [&](const uint8_t* p) {
                       return std::array<double, 3>{table[p[3]] * 4, table[p[2]] * 4, table[p[1]] * 4};
                   });
               });
    return 0;
}

int TranslateB64ATov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    ForEachRow(
        src, dst, height, srcRowBytes, dstRowBytes, kB64aRowMultiple, kRowMultiple, [&](const uint8_t* s, uint8_t* d) {
            EncodeV210Row<kB64aBytes>(s, d, width, matrix, chromaFilter != 0, [&](const uint8_t* p) {
                return std::array<double, 3>{LookUp16(table, load_be16(p + 6)), LookUp16(table, load_be16(p + 4)),
                                             LookUp16(table, load_be16(p + 2))};
            });
        });
    return 0;
}
