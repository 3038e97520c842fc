// The test patterns' names and colour tables.
#include <iterator>

#include "componentsupport/media/pixelformats.h"
#include "formatconverter/testpatterns.h"

namespace {

// Pairs the text shown for a pattern in a menu with the shorter text used in file names; neither
// holds spaces in the same places, so they are kept apart rather than derived from each other.
struct PatternNames {
    const char* menu;
    const char* file;
};

// Entry n belongs to pattern n, so rows must stay in the order of the TestPatternType values; the
// array is sized by kTestPatternCount, so an extra row fails to compile, while a missing one would
// leave the last entries as null pointers.
constexpr PatternNames pattNames[kTestPatternCount] = {
    {"H Ramp 0-255 Linear", "HRamp0_255Linear"},
    {"H Ramp 16-235 Linear", "HRamp16_235Linear"},
    {"H Ramp 16-235 g=1.8", "HRamp16_235G18"},
    {"H Ramp 16-235 g=1.96", "HRamp16_235G196"},
    {"H Ramp 16-235 g=2.20", "HRamp16_235G220"},
    {"H Ramp 16-235 Rec709", "HRamp16_235Rec709"},
    {"H Red Ramp 0-255 Linear", "RedHRamp0_255Linear"},
    {"H Green Ramp 0-255 Linear", "GreenHRamp0_255Linear"},
    {"H Blue Ramp 0-255 Linear", "BlueHRamp0_255Linear"},
    {"V Ramp 0-255 Linear", "VRamp0_255Linear"},
    {"V Ramp 16-235 Linear", "VRamp16_235Linear"},
    {"V Red Ramp 0-255 Linear", "RedVRamp0_255Linear"},
    {"V Green Ramp 0-255 Linear", "GreenVRamp0_255Linear"},
    {"V Blue Ramp 0-255 Linear", "BlueVRamp0_255Linear"},
    {"Crosshatch", "Crosshatch"},
    {"H Ramp 16-235 g=+0.4", "HRamp16_235G04"},
    {"H Ramp 16-235 g=-0.4", "HRamp16_235G-04"},
    {"Black", "BlackMatte"},
    {"Gray", "GrayMatte"},
    {"White", "WhiteMatte"},
    {"100% Color Bars", "ColorBars_100"},
    {" 75% Color Bars", "ColorBars_75"},
    {"Rainbow", "RainbowBars"},
    {"Grad Rainbow", "RainbowGrad"},
    {"Random Noise", "RandomNoise"},
    {"TempPattern", "Temp1"},
};

// Both name lookups return this one string for any number outside the table, so callers never get
// a null pointer back.
constexpr const char* kUnknownPattern = "UnknownPattern";

// An RGB table, components (green, blue, red), from its low, high,
// full-scale and middle values.
constexpr TestPatternColorTable RGBColors(double lo, double hi, double max, double mid) {
    // Rows must follow the TestPatternColor indices exactly, since patterns index the table by
    // those values; RGB has no separate chroma, so zero luma and full luma are the same rows as
    // all zero and all full.
    return {{
        {hi, hi, hi},     // white
        {hi, lo, hi},     // yellow
        {hi, hi, lo},     // cyan
        {hi, lo, lo},     // green
        {lo, hi, hi},     // magenta
        {lo, lo, hi},     // red
        {lo, hi, lo},     // blue
        {lo, lo, lo},     // black
        {0, 0, 0},        // all zero
        {max, max, max},  // all full
        {0, 0, 0},        // zero luma
        {max, max, max},  // full luma
        {mid, mid, mid},  // mid grey
    }};
}

// The four RGB tables differ only in their code values: 8-bit full range here, and for R10k the
// bars run between 64 and 940 while all full still reaches 1023.
constexpr TestPatternColorTable colorbarsRGB_100 = RGBColors(0, 255, 255, 128);
constexpr TestPatternColorTable colorbarsR10K_100 = RGBColors(64, 940, 1023, 512);
constexpr TestPatternColorTable colorbarsR10G_100 = RGBColors(0, 1023, 1023, 512);
constexpr TestPatternColorTable colorbarsB64A_100 = RGBColors(0, 65535, 65535, 32768);

// Y'CbCr tables hold (Y', Cb, Cr).
constexpr TestPatternColorTable colorbars2vuy_100_601 = {{
    {235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34}, {106, 202, 222}, {81, 90, 240},
    {41, 240, 110}, {16, 128, 128}, {0, 0, 0}, {255, 255, 255}, {0, 128, 128}, {255, 128, 128}, {128, 128, 128},
}};
// Same row order as the RGB tables, but held as (Y', Cb, Cr); all zero clears the chroma as well,
// whereas zero luma and full luma keep it at the neutral 128.
constexpr TestPatternColorTable colorbars2vuy_100_709 = {{
    {235, 128, 128}, {219, 16, 138}, {188, 154, 16}, {173, 42, 26}, {78, 214, 230}, {63, 102, 240},
    {32, 240, 118}, {16, 128, 128}, {0, 0, 0}, {255, 255, 255}, {0, 128, 128}, {255, 128, 128}, {128, 128, 128},
}};
// The 10-bit counterpart of the 8-bit Y'CbCr tables, with neutral chroma at 512 instead of 128.
constexpr TestPatternColorTable colorbarsV210_100_601 = {{
    {940, 512, 512}, {840, 64, 585}, {678, 663, 64}, {578, 215, 137}, {426, 809, 887}, {326, 361, 960},
    {164, 960, 439}, {64, 512, 512}, {0, 0, 0}, {1023, 1023, 1023}, {0, 512, 512}, {1023, 512, 512},
    {512, 512, 512},
}};
constexpr TestPatternColorTable colorbarsV210_100_709 = {{
    {940, 512, 512}, {877, 64, 553}, {754, 615, 64}, {691, 167, 105}, {313, 857, 919}, {250, 409, 960},
    {127, 960, 471}, {64, 512, 512}, {0, 0, 0}, {1023, 1023, 1023}, {0, 512, 512}, {1023, 512, 512},
    {512, 512, 512},
}};

// Ties a pixel format to the table used under each matrix choice; the RGB formats point both
// fields at one table because the matrix type does not change RGB code values.
struct FormatColors {
    uint32_t format;
    const TestPatternColorTable* rec601;
    const TestPatternColorTable* rec709;
};

// Searched in order and the first matching format wins; both '2vuy' codes share the same pair of
// tables.
constexpr FormatColors kFormatColors[] = {
    {k2vuyPixelFormat, &colorbars2vuy_100_601, &colorbars2vuy_100_709},
    {k2VuyCodecType, &colorbars2vuy_100_601, &colorbars2vuy_100_709},
    {kV210PixelFormat, &colorbarsV210_100_601, &colorbarsV210_100_709},
    {kR10kPixelFormat, &colorbarsR10K_100, &colorbarsR10K_100},
    {kR10gPixelFormat, &colorbarsR10G_100, &colorbarsR10G_100},
    {k64ARGBPixelFormat, &colorbarsB64A_100, &colorbarsB64A_100},
};

// Guards both name lookups, so a negative number or one at or past kTestPatternCount never indexes
// pattNames.
bool IsPatternNumber(int n) { return n >= 0 && n < kTestPatternCount; }

}  // namespace

// For example, kV210PixelFormat with matrix type 6 yields colorbarsV210_100_601, and with 1 yields
// the 709 table; a format missing from kFormatColors, such as 32, gets colorbarsRGB_100 whatever
// the matrix type.
const TestPatternColorTable& getColorArray(uint32_t pixelFormat, int matrixType) {
    for (const FormatColors& f : kFormatColors) {
        if (f.format == pixelFormat) return matrixType == kNclcMatrixRec709 ? *f.rec709 : *f.rec601;
    }
    return colorbarsRGB_100;
}

// For example, 25 gives "TempPattern" and 26 gives "UnknownPattern".
const char* testPatternMenuName(int n) { return IsPatternNumber(n) ? pattNames[n].menu : kUnknownPattern; }

const char* testPatternFileName(int n) { return IsPatternNumber(n) ? pattNames[n].file : kUnknownPattern; }
