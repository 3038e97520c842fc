/*
 * Builds look-up tables that map input codes to output values, and applies a table to 8-bit
 * four-byte pixels. Each builder fills a caller-owned LookUpTable: identity, power-law gamma over
 * full or legal ranges, the BT.709 video curve, Cineon or film-stream log to linear, linear gain
 * and offset, and legal to full range and back. Several builders copy entry top into entry top +
 * 1. TranslateGammaARGB8_CPU only reads a table once it has been built.
 */
#include "classes/mavklut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int kTenBitTop = 1023;
constexpr int kEightBitTop = 255;

double Clamp(double v, double top) { return std::clamp(v, 0.0, top); }

// Both gammas are 16.16 fixed point, and the exponent is their ratio; for example 144179 over
// 65536 gives about 2.2. A gamma of zero or below gives exponent 1, which makes the curve the
// identity.
double PowerExponent(int32_t gammaA, int32_t gammaB) {
    const double a = gammaA / 65536.0;
    const double b = gammaB / 65536.0;
    return (a <= 0.0 || b <= 0.0) ? 1.0 : a / b;
}

// Codes below black and from black + span up to top map to themselves; the
// span between follows the power curve. Entry top + 1 repeats entry top.
void FillPowerCurve(LookUpTable& table, int black, int span, int top, double exponent) {
    for (int i = 0; i < black; ++i) table[i] = i;
    // j runs from 0 to span - 1, so the curve starts at black and ends just below black + span,
    // where the identity resumes. For MakePowerLUT8_219, codes 16 to 234 follow the curve and
    // codes 235 to 255 keep their value.
    for (int j = 0; j < span; ++j)
        table[black + j] = black + span * std::pow(static_cast<double>(j) / span, exponent);
    for (int i = black + span; i <= top; ++i) table[i] = i;
    table[top + 1] = table[top];
}

}  // namespace

void MakeLinearLUT(LookUpTable& table) {
    for (int i = 0; i <= kTenBitTop; ++i) table[i] = i;
    table[kTenBitTop + 1] = table[kTenBitTop];
}

// value is normalised to 0 to 1. The video branch pairs a linear segment of slope 4.5 with a power
// segment; the decode threshold 0.081 is 4.5 times the encode threshold 0.018.
double getGammaValue(double gamma, bool videoCurve, double value, bool encode) {
    if (videoCurve) {
        if (encode) return value < 0.018 ? 4.5 * value : 1.099 * std::pow(value, 0.45) - 0.099;
        // The literal 2.22222, not 1 / 0.45: a decode and re-encode comes back
        // within about a quarter of a code, not exactly.
        return value < 0.081 ? value / 4.5 : std::pow((value + 0.099) / 1.099, 2.22222);
    }
    return encode ? std::pow(value, 1.0 / gamma) : std::pow(value, gamma);
}

void MakeGammaLUT(LookUpTable& table, int32_t gammaIn, int32_t gammaOut, bool eightBit) {
    if (gammaIn == gammaOut) MakeLinearLUT(table);
    const bool videoIn = gammaIn == kRec709Gamma;
    const bool videoOut = gammaOut == kRec709Gamma;
    // With neither side on the video curve, a full-range power table with exponent gammaIn /
    // gammaOut replaces the decode and re-encode below.
    if (!videoIn && !videoOut) {
        if (eightBit)
            MakePowerLUT8_255(table, gammaIn, gammaOut);
        else
            MakePowerLUT10_1023(table, gammaIn, gammaOut);
        return;
    }
    const int last = eightBit ? kEightBitTop + 1 : kTenBitTop + 1;
    const double scale = last - 1;
    // Each code is normalised, decoded to linear with the input curve, re-encoded with the output
    // curve and scaled back, without rounding. At 10 bits, code 1023 becomes 1.0 and maps back to
    // 1023.
    for (int i = 0; i < last; ++i) {
        const double linear = getGammaValue(gammaIn / 65536.0, videoIn, i / scale, false);
        table[i] = getGammaValue(gammaOut / 65536.0, videoOut, linear, true) * scale;
    }
    table[last] = table[last - 1];
}

void MakePowerLUT8_255(LookUpTable& table, int32_t gammaA, int32_t gammaB) {
    FillPowerCurve(table, 0, kEightBitTop, kEightBitTop, PowerExponent(gammaA, gammaB));
}

void MakePowerLUT8_219(LookUpTable& table, int32_t gammaA, int32_t gammaB) {
    FillPowerCurve(table, 16, 219, kEightBitTop, PowerExponent(gammaA, gammaB));
}

void MakePowerLUT10_1023(LookUpTable& table, int32_t gammaA, int32_t gammaB) {
    FillPowerCurve(table, 0, kTenBitTop, kTenBitTop, PowerExponent(gammaA, gammaB));
}

void MakePowerLUT10_876(LookUpTable& table, int32_t gammaA, int32_t gammaB) {
    FillPowerCurve(table, 64, 876, kTenBitTop, PowerExponent(gammaA, gammaB));
}

void MakeCineonToLinear8LUT(LookUpTable& table) {
    // Black point 95, white point 685; 0.002 density per code over a negative
    // gamma of 0.6.
    constexpr double kPerCode = 0.0033333333333333335;
    constexpr int kWhite = 685;
    // Code 95 maps to 0 and code 685 to 255. Codes above 685 are pinned at 255, and codes below 95
    // come out negative and are clamped to 0.
    const double black = std::pow(10.0, (95 - kWhite) * kPerCode);
    const double gain = 255.0 / (1.0 - black);
    for (int c = 0; c < kLookUpTableSize; ++c) {
        const double v = c <= kWhite ? std::pow(10.0, (c - kWhite) * kPerCode) * gain - (gain - 255.0)
                                     : 255.0;
        table[c] = Clamp(v, 255.0);
    }
}

namespace {

void FillFilmStream(LookUpTable& table, double gain, double offset, double factor, double top) {
    for (int i = 0; i < kLookUpTableSize; ++i)
        table[i] = Clamp((std::pow(10.0, i / 500.0) / 0.02714 + offset) * gain * factor, top);
}

}  // namespace

void MakeFilmStreamToLinear8LUT(LookUpTable& table, double gain, double offset) {
    FillFilmStream(table, gain, offset, 0.0625, 255.0);
}

void MakeFilmStreamToLinear10LUT(LookUpTable& table, double gain, double offset) {
    FillFilmStream(table, gain, offset, 0.25, 1023.0);
}

void MakeLinearVariableLUT(LookUpTable& table, double gain, double offset) {
    for (int i = 0; i < kLookUpTableSize; ++i) table[i] = Clamp((i + offset) * gain, 1023.0);
}

void MakeSMPTEToFullRangeLUT(LookUpTable& table) {
    for (int k = 0; k <= 64; ++k) table[k] = 0.0;
    // For example, code 502 becomes 438 * 1.1678, about 511.5.
    for (int k = 65; k < 940; ++k) table[k] = (k - 64) * 1.167808219178082;  // 1023 / 876
    for (int k = 940; k < kLookUpTableSize; ++k) table[k] = 1023.0;
}

void MakeFullRangeToSMPTELUT(LookUpTable& table) {
    // Code 0 maps to 64 and code 1023 maps to 940.
    for (int i = 0; i < kLookUpTableSize; ++i) table[i] = i * 0.8563049853372434 + 64;  // 876 / 1023
}

int TranslateGammaARGB8_CPU(const char* source, char* destination, int width, int height,
                            int sourceRowBytes, int destinationRowBytes, const LookUpTable& table) {
    const auto apply = [&table](unsigned char c) {
        // Adding 0.5 before truncation rounds to nearest, so 127.6 becomes 128; entries above 255
        // saturate.
        const double v = table[c] + 0.5;
        // NaN fails the first test and becomes 0; the rest truncates toward zero.
        return static_cast<char>(static_cast<uint8_t>(v >= 0.0 ? std::min(v, 255.0) : 0.0));
    };
    // Row strides are rounded down to whole pixels; a stride of 1923 bytes advances 1920. Byte 0
    // of each pixel is copied unchanged.
    const ptrdiff_t sourceStep = sourceRowBytes & ~3;
    const ptrdiff_t destinationStep = destinationRowBytes & ~3;
    for (int row = 0; row < height; ++row) {
        const char* s = source;
        char* d = destination;
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            d[0] = s[0];
            d[1] = apply(static_cast<unsigned char>(s[1]));
            d[2] = apply(static_cast<unsigned char>(s[2]));
            d[3] = apply(static_cast<unsigned char>(s[3]));
        }
        source += sourceStep;
        destination += destinationStep;
    }
    return 0;
}
