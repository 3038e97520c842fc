// Drawing the test patterns, one pixel at a time through writePixel.
#include "formatconverter/testpatterns.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>

#include "base/byteorder.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translatorsrgb10.h"

namespace {

// Adds 0.5 and truncates, so non-negative values round half up: 234.5 gives 235 and 234.4 gives
// 234.
int Rounded(double value) { return static_cast<int>(value + 0.5); }

// A linear blend where t 0 gives a and t 1 gives b; t 0.25 between 16 and 235 gives 70.75.
double Mix(double t, double a, double b) { return a * (1 - t) + b * t; }

// Every drawing is skipped for a null buffer or for a zero or negative size or stride, so the
// loops below only ever see positive sizes.
bool HasPixels(const unsigned char* buffer, int32_t width, int32_t height, int32_t rowBytes) {
    return buffer && width > 0 && height > 0 && rowBytes > 0;
}

// Widens y before multiplying, so a tall frame with wide rows cannot overflow int.
unsigned char* Line(unsigned char* buffer, int32_t y, int32_t rowBytes) {
    return buffer + static_cast<ptrdiff_t>(y) * rowBytes;
}

// Repeats the first line over all height lines, using rowBytes as both the source and the
// destination stride.
void CopyLineDown(unsigned char* buffer, int32_t height, int32_t rowBytes) {
    copyFirstLineToFullFrame(buffer, height, rowBytes, rowBytes);
}

// Ramps: the colours they run between, the range of code values they
// cover, the exponent of horizontal ramps and their direction.
struct RampSpec {
    TestPatternType pattern;
    TestPatternColor from;
    TestPatternColor to;
    bool videoRange;
    // A value of 1.0 leaves the fraction linear; HorizontalCurve is never applied to vertical
    // ramps.
    double exponent;
    bool vertical;
};

// DrawRampTestPattern finds an entry by its pattern, so the order of entries does not matter; a
// pattern missing from this list draws nothing there.
constexpr RampSpec kRamps[] = {
    {kTestPatternHRamp0_255Linear, kColorZeroLuma, kColorFullLuma, false, 1.0, false},
    {kTestPatternHRamp16_235Linear, kColorBlack, kColorWhite, true, 1.0, false},
    {kTestPatternHRamp16_235G18, kColorBlack, kColorWhite, true, 0.5555555555555556, false},
    {kTestPatternHRamp16_235G196, kColorBlack, kColorWhite, true, 0.5104645227156712, false},
    {kTestPatternHRamp16_235G220, kColorBlack, kColorWhite, true, 0.45454545454545453, false},
    {kTestPatternHRamp16_235Rec709, kColorBlack, kColorWhite, true, 1.0, false},
    {kTestPatternRedHRamp, kColorBlack, kColorRed, false, 1.0, false},
    {kTestPatternGreenHRamp, kColorBlack, kColorGreen, false, 1.0, false},
    {kTestPatternBlueHRamp, kColorBlack, kColorBlue, false, 1.0, false},
    {kTestPatternVRamp0_255Linear, kColorZeroLuma, kColorFullLuma, false, 1.0, true},
    {kTestPatternVRamp16_235Linear, kColorBlack, kColorWhite, true, 1.0, true},
    {kTestPatternRedVRamp, kColorBlack, kColorRed, false, 1.0, true},
    {kTestPatternGreenVRamp, kColorBlack, kColorGreen, false, 1.0, true},
    {kTestPatternBlueVRamp, kColorBlack, kColorBlue, false, 1.0, true},
    {kTestPatternHRamp16_235G04, kColorBlack, kColorWhite, true, 0.8181818181818181, false},
    {kTestPatternHRamp16_235GMinus04, kColorBlack, kColorWhite, true, 1.2222222222222223, false},
};

// Where along the ramp position p of a ramp of length L lies (0 to 1). The
// ramp restarts every 256, 512 or 1024 positions, by the length.
double RampFraction(const RampSpec& ramp, int32_t p, int32_t length) {
    // For example, a width of 720 gives m 511, so position 600 maps to v 88, and the ramp starts
    // again after position 511.
    const int m = length <= 511 ? 255 : length <= 1023 ? 511 : 1023;
    const int v = p & m;
    // In full range the fraction is v over m, so positions 0 and m give exactly 0 and 1.
    if (!ramp.videoRange) return static_cast<double>(v) / m;
    // k stretches the 16 to 235 steps over the ramp's span and is 1, 2 or 4. With m 1023, k is 4:
    // v up to 64 gives 0, v from 940 gives 1, and v 502 gives (502 − 64) / 876 = 0.5.
    const int k = (m + 1) / 256;
    if (v <= 16 * k) return 0;
    if (v >= 235 * k) return 1;
    return static_cast<double>(v - 16 * k) / (219 * k);
}

// Horizontal ramps only: a power curve, and the BT.709 camera curve of
// pattern 5.
double HorizontalCurve(const RampSpec& ramp, double t) {
    // The power curve runs first, and the Rec709 pattern's camera curve then runs on its result;
    // that curve maps 0.01 to 0.045 and 1 to 1.
    if (ramp.exponent != 1.0) t = std::pow(t, ramp.exponent);
    if (ramp.pattern == kTestPatternHRamp16_235Rec709) t = t < 0.018 ? 4.5 * t : 1.099 * std::pow(t, 0.45) - 0.099;
    return t;
}

void FillLine(uint32_t pixelFormat, unsigned char* line, int32_t width, const aColor& colour) {
    // Each line gets a fresh cursor, so the pairing of pixels starts again from x 0.
    PatternCursor cursor{line};
    for (int32_t x = 0; x < width; ++x) writePixel(pixelFormat, cursor, colour, x);
}

// The crosshatch: a 2-pixel border, a 2-pixel centre cross and a grid of 8
// columns and 6 rows. A frame too small for a grid spacing has no grid.
bool IsCrosshatchLine(int32_t x, int32_t y, int32_t width, int32_t height) {
    // At 720 by 480, the border is columns 0, 1, 718 and 719, the centre is columns 360 and 361,
    // and the grid falls on every 90th column and every 80th row.
    if (x <= 1 || x >= width - 2 || y <= 1 || y >= height - 2) return true;
    if (x == width / 2 || x == width / 2 + 1 || y == height / 2 || y == height / 2 + 1) return true;
    const int32_t columnSpacing = width / 8, rowSpacing = height / 6;
    // A spacing of 0, from a width under 8 or a height under 6, would divide by zero, so it turns
    // that part of the grid off.
    return (columnSpacing > 0 && x % columnSpacing == 0) || (rowSpacing > 0 && y % rowSpacing == 0);
}

// Every line differs, so each pixel is computed rather than copied down; this relies on
// DrawTestPattern's size checks.
int32_t DrawCrosshatch(TestPatternType, uint32_t pixelFormat, unsigned char* buffer, int32_t width, int32_t height,
                       int32_t rowBytes, int matrixType) {
    // The colours arrive already expressed in the format and matrix, so white and black are code
    // values.
    const TestPatternColorTable& colours = getColorArray(pixelFormat, matrixType);
    for (int32_t y = 0; y < height; ++y) {
        PatternCursor cursor{Line(buffer, y, rowBytes)};
        for (int32_t x = 0; x < width; ++x) {
            const bool line = IsCrosshatchLine(x, y, width, height);
            writePixel(pixelFormat, cursor, colours[line ? kColorWhite : kColorBlack], x);
        }
    }
    return 0;
}

// Each component drawn uniformly between zero and full scale. The
// generator is the C library's, left unseeded.
int32_t DrawNoise(TestPatternType, uint32_t pixelFormat, unsigned char* buffer, int32_t width, int32_t height,
                  int32_t rowBytes, int matrixType) {
    const TestPatternColorTable& colours = getColorArray(pixelFormat, matrixType);
    const aColor& zero = colours[kColorAllZero];
    const aColor& full = colours[kColorAllFull];
    // Takes 16 random bits over 65535, giving a value from 0 to 1 inclusive.
    const auto draw = [] { return static_cast<double>(random() & 0xFFFF) / 65535.0; };
    for (int32_t y = 0; y < height; ++y) {
        PatternCursor cursor{Line(buffer, y, rowBytes)};
        for (int32_t x = 0; x < width; ++x) {
            const double t1 = draw(), t2 = draw(), t3 = draw();
            // Three draws are made per pixel: the first goes to component 2, the second to
            // component 0 and the third to component 1.
            const aColor colour = {Mix(t2, zero[0], full[0]), Mix(t3, zero[1], full[1]), Mix(t1, zero[2], full[2])};
            writePixel(pixelFormat, cursor, colour, x);
        }
    }
    return 0;
}

// (x AND 255, 128, 128) as written, whatever the format.
int32_t DrawTempRamp(TestPatternType, uint32_t pixelFormat, unsigned char* buffer, int32_t width, int32_t height,
                     int32_t rowBytes, int) {
    // Writes raw values without the colour table, so the same numbers land in every format; the
    // first component repeats every 256 pixels.
    for (int32_t y = 0; y < height; ++y) {
        PatternCursor cursor{Line(buffer, y, rowBytes)};
        for (int32_t x = 0; x < width; ++x) writePixel(pixelFormat, cursor, {double(x & 255), 128, 128}, x);
    }
    return 0;
}

using PatternDrawer = int32_t (*)(TestPatternType, uint32_t, unsigned char*, int32_t, int32_t, int32_t, int);

// Which drawing each pattern number takes.
constexpr PatternDrawer kDrawers[kTestPatternCount] = {
    DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,
    DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,
    DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,  DrawRampTestPattern,  DrawCrosshatch,
    DrawRampTestPattern,  DrawRampTestPattern,  DrawMatteTestPattern, DrawMatteTestPattern, DrawMatteTestPattern,
    DrawBarsTestPattern,  DrawBarsTestPattern,  DrawBarsTestPattern,  DrawBarsTestPattern,  DrawNoise,
    DrawTempRamp,
};

// Ties a matte pattern to the single colour it fills the frame with.
struct MatteSpec {
    TestPatternType pattern;
    TestPatternColor colour;
};

constexpr MatteSpec kMattes[] = {
    {kTestPatternBlackMatte, kColorBlack},
    {kTestPatternGrayMatte, kColorMidGrey},
    {kTestPatternWhiteMatte, kColorWhite},
};

// The bars' order from left to right.
constexpr TestPatternColor kBarColours[] = {kColorWhite,   kColorYellow, kColorCyan, kColorGreen,
                                            kColorMagenta, kColorRed,    kColorBlue, kColorBlack};
// The rainbow grades into red again after its last bar.
constexpr TestPatternColor kRainbowColours[] = {kColorRed,   kColorMagenta, kColorBlue, kColorCyan,
                                                kColorGreen, kColorYellow,  kColorRed};
// The pixels at the end of every bar but the last, which blend toward the next colour at 0, 0.25,
// 0.5 and 0.75.
constexpr int kBarTransitionPixels = 4;
// The 75 percent pattern mixes each colour three quarters of the way from black.
constexpr double kBars75Level = 0.75;

// Writes a line's pixels in order and never at or past the width, however
// narrow the frame.
class LineWriter {
public:
    // Starts at x 0 on the given line.
    LineWriter(uint32_t pixelFormat, unsigned char* line, int32_t width)
        : format_(pixelFormat), cursor_{line}, width_(width) {}
    void Put(const aColor& colour) {
        // Pixels past the width are dropped without moving the cursor, so callers may ask for more
        // pixels than fit.
        if (x_ < width_) writePixel(format_, cursor_, colour, x_++);
    }
    bool Full() const { return x_ >= width_; }

private:
    uint32_t format_;
    PatternCursor cursor_;
    int32_t width_;
    int32_t x_ = 0;
};

}  // namespace

// Works component by component through Mix; a t outside 0 to 1 extrapolates past the two colours.
void pixelMix(double t, const aColor& a, const aColor& b, aColor& out) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = Mix(t, a[i], b[i]);
}

void writePixel(uint32_t pixelFormat, PatternCursor& cursor, const aColor& colour, int x) {
    // The cursor moves on by the format's pixel size, except for formats without a case.
    unsigned char*& at = cursor.at;
    const auto byte = [&](int i) { return static_cast<unsigned char>(Rounded(colour[i])); };
    switch (pixelFormat) {
        case k32ARGBPixelFormat:
        case kRawPixelFormat:
            // Alpha 0xFF comes first, then components 2, 0 and 1.
            at[0] = 0xFF, at[1] = byte(2), at[2] = byte(0), at[3] = byte(1);
            at += 4;
            return;
        case k32RGBAPixelFormat:
            // Components 2, 0 and 1 come first and alpha 0xFF last.
            at[0] = byte(2), at[1] = byte(0), at[2] = byte(1), at[3] = 0xFF;
            at += 4;
            return;
        case k2vuyPixelFormat:
        case k2VuyCodecType:
            // A pair takes both chroma values from its even pixel.
            if (x % 2 == 0) {
                // The first byte of a pair gets component 1 on the even pixel and the saved
                // component 2 on the odd one, while the second byte always gets component 0. This
                // relies on a line's pixels being written in order from an even x.
                at[0] = byte(1);
                cursor.savedC = colour[2];
            } else {
                at[0] = static_cast<unsigned char>(Rounded(cursor.savedC));
            }
            at[1] = byte(0);
            at += 2;
            return;
        case kV210PixelFormat:
            if (x % 2 == 0) {
                // The same pairing in 10 bits; the cursor goes by address to writeV210Pixel and is
                // not moved here.
                writeV210Pixel(&at, x, Rounded(colour[1]), Rounded(colour[0]));
                cursor.savedC = colour[2];
            } else {
                writeV210Pixel(&at, x, Rounded(cursor.savedC), Rounded(colour[0]));
            }
            return;
        case k64ARGBPixelFormat:
            // Writes four big-endian 16-bit words: alpha 0xFFFF, then components 2, 0 and 1, so
            // colour values can reach 65535.
            store_be16(at, 0xFFFF);
            store_be16(at + 2, static_cast<uint16_t>(Rounded(colour[2])));
            store_be16(at + 4, static_cast<uint16_t>(Rounded(colour[0])));
            store_be16(at + 6, static_cast<uint16_t>(Rounded(colour[1])));
            at += 8;
            return;
        case kR10kPixelFormat:
        case kR10gPixelFormat:
            // Both 10-bit RGB types take one 32-bit word per pixel.
            writeR10KPixel(at, Rounded(colour[2]), Rounded(colour[0]), Rounded(colour[1]));
            at += 4;
            return;
        // An unknown format writes nothing and leaves the cursor where it was.
        default:
            return;
    }
}

int32_t DrawMatte(uint32_t pixelFormat, const aColor& colour, unsigned char* buffer, int32_t width, int32_t height,
                  int32_t rowBytes) {
    // A flat matte needs only one line drawn, which is then copied down.
    if (!HasPixels(buffer, width, height, rowBytes)) return 0;
    FillLine(pixelFormat, buffer, width, colour);
    CopyLineDown(buffer, height, rowBytes);
    return 0;
}

int32_t DrawRampTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                            int32_t height, int32_t rowBytes, int matrixType) {
    const RampSpec* ramp = nullptr;
    // Scans every entry; with no duplicate patterns, the single match wins.
    for (const RampSpec& r : kRamps) {
        if (r.pattern == pattern) ramp = &r;
    }
    // Returns 0 both for a pattern without a ramp and for an empty buffer.
    if (!ramp || !HasPixels(buffer, width, height, rowBytes)) return 0;
    const TestPatternColorTable& colours = getColorArray(pixelFormat, matrixType);
    aColor colour;
    if (ramp->vertical) {
        // Vertical ramps change from line to line, so each line is filled with its own colour, the
        // fraction following y over the height.
        for (int32_t y = 0; y < height; ++y) {
            pixelMix(RampFraction(*ramp, y, height), colours[ramp->from], colours[ramp->to], colour);
            FillLine(pixelFormat, Line(buffer, y, rowBytes), width, colour);
        }
        return 0;
    }
    PatternCursor cursor{buffer};
    // Horizontal ramps vary only along x, so one line is drawn and then copied to the rest.
    for (int32_t x = 0; x < width; ++x) {
        const double t = HorizontalCurve(*ramp, RampFraction(*ramp, x, width));
        pixelMix(t, colours[ramp->from], colours[ramp->to], colour);
        writePixel(pixelFormat, cursor, colour, x);
    }
    CopyLineDown(buffer, height, rowBytes);
    return 0;
}

int32_t DrawMatteTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                             int32_t height, int32_t rowBytes, int matrixType) {
    // A matte pattern missing from kMattes draws nothing and still returns 0.
    for (const MatteSpec& matte : kMattes) {
        if (matte.pattern == pattern) {
            return DrawMatte(pixelFormat, getColorArray(pixelFormat, matrixType)[matte.colour], buffer, width, height,
                             rowBytes);
        }
    }
    return 0;
}

int32_t DrawBarsTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                            int32_t height, int32_t rowBytes, int matrixType) {
    const bool rainbow = pattern == kTestPatternRainbow || pattern == kTestPatternRainbowGrad;
    if ((!rainbow && pattern != kTestPatternColorBars100 && pattern != kTestPatternColorBars75) ||
        !HasPixels(buffer, width, height, rowBytes)) {
        return 0;
    }
    const TestPatternColorTable& colours = getColorArray(pixelFormat, matrixType);
    const double level = pattern == kTestPatternColorBars75 ? kBars75Level : 1.0;
    const TestPatternColor* order = rainbow ? kRainbowColours : kBarColours;
    // The rainbow has six bars over seven colours, the seventh serving only as the end of the last
    // bar; the colour bars number eight.
    const int bars = rainbow ? std::size(kRainbowColours) - 1 : std::size(kBarColours);
    // At 720 pixels this gives 90 per colour bar or 120 per rainbow bar; a width under the bar
    // count gives w 0.
    const int32_t w = width / bars;
    // Black mixed toward each bar's colour by the level.
    const auto bar = [&](int i) {
        aColor c;
        pixelMix(level, colours[kColorBlack], colours[order[i]], c);
        return c;
    };

    LineWriter line(pixelFormat, buffer, width);
    aColor mixed;
    // Stops early once the line is full.
    for (int i = 0; i < bars && !line.Full(); ++i) {
        // The last colour bar is repeated until the line is full, so it also takes the remainder
        // of width / bars: at 725 pixels it gets 95.
        const aColor colour = bar(i);
        if (rainbow) {
            const aColor next = bar(i + 1);
            // Each rainbow bar grades over its w pixels from its colour toward the next, ending at
            // j / w = (w − 1) / w of the way.
            for (int32_t j = 0; j < w; ++j) {
                pixelMix(static_cast<double>(j) / w, colour, next, mixed);
                line.Put(mixed);
            }
        } else if (i == bars - 1) {
            while (!line.Full()) line.Put(colour);
        } else {
            // Writes w − 4 solid pixels and then the four-pixel blend; at w 90 that is 86 and 4.
            for (int32_t j = 0; j < w - kBarTransitionPixels; ++j) line.Put(colour);
            const aColor next = bar(i + 1);
            for (int j = 0; j < kBarTransitionPixels; ++j) {
                pixelMix(j * 0.25, colour, next, mixed);
                line.Put(mixed);
            }
        }
    }
    // The finished first line is repeated over the whole frame.
    CopyLineDown(buffer, height, rowBytes);
    return 0;
}

int32_t DrawTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                        int32_t height, int32_t rowBytes, int matrixType) {
    // Checks the pattern range before indexing kDrawers, and checks the buffer before any drawer
    // runs.
    if (pattern < 0 || pattern >= kTestPatternCount || !HasPixels(buffer, width, height, rowBytes)) return 0;
    return kDrawers[pattern](pattern, pixelFormat, buffer, width, height, rowBytes, matrixType);
}
