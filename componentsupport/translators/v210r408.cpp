// 'v210' to and from 'r408': integer sample steps with the neighbours' chroma.
// The lanes do each row's whole blocks of groups; the rest of the row goes
// through the one-pixel rule here.
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/v210groups.h"
#include "componentsupport/translators/v210r408lanes.h"

namespace {

constexpr int kArgbBytes = 4;

inline uint8_t LumaToR408(int y10) {
    const int y = TenToEight(y10);
    return static_cast<uint8_t>(y < 16 ? 0 : y - 16);
}

inline int R408LumaTo10(uint8_t y) { return y >= 240 ? kV210TenBitMax : (y + 16) * 4; }

// Groups from `firstGroup` to the row's end, by the one-pixel rule.
void V210ToR408Groups(const uint8_t* s, uint8_t* d, int width, int firstGroup) {
    s += firstGroup * kV210GroupBytes;
    for (int first = firstGroup * kV210GroupPixels; first < width; first += kV210GroupPixels, s += kV210GroupBytes) {
        const int pixels = PixelsInGroup(width, first);
        const V210Samples v = UnpackV210Group(s, pixels);
        const bool nextGroup = first + kV210GroupPixels < width;
        for (int n = 0; n < pixels; ++n) {
            const int chroma = 2 * (n & ~1);
            uint8_t cb = TenToEight(v[chroma]), cr = TenToEight(v[chroma + 2]);
            if (n % 2 == 1 && (n + 1 < pixels || nextGroup)) {
                const ChromaPair right = RightChroma(v, s, n, pixels);
                cb = static_cast<uint8_t>((cb + TenToEight(right.cb) + 1) >> 1);
                cr = static_cast<uint8_t>((cr + TenToEight(right.cr) + 1) >> 1);
            }
            uint8_t* p = d + (first + n) * kArgbBytes;
            p[0] = 255;
            p[1] = LumaToR408(v[2 * n + 1]);
            p[2] = cb;
            p[3] = cr;
        }
    }
}

void R408ToV210Groups(const uint8_t* s, uint8_t* d, int width, int firstGroup) {
    static constexpr uint8_t kMissingPixel[kArgbBytes] = {0, 0, 128, 128};
    const int start = firstGroup * kV210GroupPixels;
    if (start >= width) return;
    // The pixel left of the first group; the row's first pixel is its own.
    const uint8_t* left = s + (start > 0 ? start - 1 : 0) * kArgbBytes;
    int leftCb = left[2], leftCr = left[3];
    s += start * kArgbBytes;
    d += firstGroup * kV210GroupBytes;
    for (int first = start; first < width;
         first += kV210GroupPixels, s += kV210GroupPixels * kArgbBytes, d += kV210GroupBytes) {
        const uint8_t* p[kV210GroupPixels];
        for (int n = 0; n < kV210GroupPixels; ++n) p[n] = first + n < width ? s + n * kArgbBytes : kMissingPixel;
        V210Samples out;
        for (int n = 0; n < kV210GroupPixels; ++n) {
            out[2 * n + 1] = R408LumaTo10(p[n][1]);
            if (n % 2 == 1) continue;
            const int lcb = n == 0 ? leftCb : p[n - 1][2], lcr = n == 0 ? leftCr : p[n - 1][3];
            out[2 * n] = lcb + 2 * p[n][2] + p[n + 1][2];
            out[2 * n + 2] = lcr + 2 * p[n][3] + p[n + 1][3];
        }
        leftCb = p[kV210GroupPixels - 1][2];
        leftCr = p[kV210GroupPixels - 1][3];
        PackV210Group(d, out);
    }
}

}  // namespace

// The lanes give the rule's bytes at every level, so the vector permission
// changes nothing and is not asked.
int Translatev210ToR408(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char) {
    const R408LanesRow lanes = V210ToR408LanesRow();
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { V210ToR408Groups(s, d, width, lanes(s, d, width)); });
    return 0;
}

int TranslateR408Tov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char) {
    const R408LanesRow lanes = R408ToV210LanesRow();
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { R408ToV210Groups(s, d, width, lanes(s, d, width)); });
    return 0;
}
