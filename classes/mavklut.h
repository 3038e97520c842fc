// Transfer curves as tables of output code values, and one routine that runs
// 8-bit ARGB pixels through such a table. Pure functions on caller storage:
// nothing is allocated, any thread.
//
// A 10-bit curve fills entries 0-1023 with codes 0-1023, an 8-bit one entries
// 0-255 with codes 0-255; the entry just past the used range repeats the one
// before it, so an interpolating reader may look one entry ahead. A builder
// leaves every entry it does not name as it was.
#pragma once

#include <array>
#include <cstdint>

constexpr int kLookUpTableSize = 1025;
using LookUpTable = std::array<double, kLookUpTableSize>;

// Gammas are 16.16 fixed point (65536 = 1.0). This one stands for the BT.709
// video transfer curve, not a pure power.
constexpr int32_t kRec709Gamma = 0x000238E4;  // 2.22222900390625

void MakeLinearLUT(LookUpTable& table);

// From the input gamma to the output gamma; 257 entries with eightBit, else
// 1025. With eightBit and equal gammas, entries 257-1024 are left holding the
// identity; with eightBit and the BT.709 curve they are left as they were.
void MakeGammaLUT(LookUpTable& table, int32_t gammaIn, int32_t gammaOut, bool eightBit);

// One point (0-1) of a transfer curve: encode goes from linear light to the
// coded value. With videoCurve the BT.709 curve is used and gamma ignored.
double getGammaValue(double gamma, bool videoCurve, double value, bool encode);

// Power curves with exponent gammaA / gammaB (1 when either is 0 or below).
// The video-range ones keep the codes below black and above white unchanged.
void MakePowerLUT8_255(LookUpTable& table, int32_t gammaA, int32_t gammaB);
void MakePowerLUT8_219(LookUpTable& table, int32_t gammaA, int32_t gammaB);
void MakePowerLUT10_1023(LookUpTable& table, int32_t gammaA, int32_t gammaB);
void MakePowerLUT10_876(LookUpTable& table, int32_t gammaA, int32_t gammaB);

// The builders below fill all 1025 entries by their formula, clamped to the
// output range.
void MakeCineonToLinear8LUT(LookUpTable& table);
void MakeFilmStreamToLinear8LUT(LookUpTable& table, double gain, double offset);
void MakeFilmStreamToLinear10LUT(LookUpTable& table, double gain, double offset);
void MakeLinearVariableLUT(LookUpTable& table, double gain, double offset);
void MakeSMPTEToFullRangeLUT(LookUpTable& table);
// Not clamped: entry 1024 lies a little above white.
void MakeFullRangeToSMPTELUT(LookUpTable& table);

// Runs the colour bytes of ARGB pixels through entries 0-255 of the table,
// rounded and clamped to 0-255 (NaN counts as 0); alpha is copied. Row starts
// advance by the row bytes rounded down to a multiple of 4. Returns 0.
int TranslateGammaARGB8_CPU(const char* source, char* destination, int width, int height,
                            int sourceRowBytes, int destinationRowBytes, const LookUpTable& table);
