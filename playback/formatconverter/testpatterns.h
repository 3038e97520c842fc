// Test patterns drawn straight into a frame of one pixel format: ramps, a
// crosshatch, mattes, colour bars, rainbows, noise and a temporary ramp.
// Colours come from one table per format, so every pattern is drawn with the
// code values of the format it lands in. The format converter draws them in
// its destination type.
//
// Patterns that are the same on every line draw line 0 and copy it down;
// the others go pixel by pixel. A pixel format writePixel does not know
// gets no pixels, but the line copy still runs.
#pragma once

#include <array>
#include <cstdint>

enum TestPatternType : int32_t {
    kTestPatternHRamp0_255Linear = 0,
    kTestPatternHRamp16_235Linear = 1,
    kTestPatternHRamp16_235G18 = 2,
    kTestPatternHRamp16_235G196 = 3,
    kTestPatternHRamp16_235G220 = 4,
    kTestPatternHRamp16_235Rec709 = 5,
    kTestPatternRedHRamp = 6,
    kTestPatternGreenHRamp = 7,
    kTestPatternBlueHRamp = 8,
    kTestPatternVRamp0_255Linear = 9,
    kTestPatternVRamp16_235Linear = 10,
    kTestPatternRedVRamp = 11,
    kTestPatternGreenVRamp = 12,
    kTestPatternBlueVRamp = 13,
    kTestPatternCrosshatch = 14,
    kTestPatternHRamp16_235G04 = 15,
    kTestPatternHRamp16_235GMinus04 = 16,
    kTestPatternBlackMatte = 17,
    kTestPatternGrayMatte = 18,
    kTestPatternWhiteMatte = 19,
    kTestPatternColorBars100 = 20,
    kTestPatternColorBars75 = 21,
    kTestPatternRainbow = 22,
    kTestPatternRainbowGrad = 23,
    kTestPatternRandomNoise = 24,
    kTestPatternTemp = 25,
};

constexpr int kTestPatternCount = 26;

// 'nclc' matrix codes: 1 picks the Rec. 709 colours and matrices, any other
// value (the default 2, or 6) the Rec. 601 ones.
constexpr int kNclcMatrixRec709 = 1;
constexpr int kNclcMatrixDefault = 2;
constexpr int kNclcMatrixRec601 = 6;

// Components 0, 1, 2: Y', Cb, Cr in the Y'CbCr formats; green, blue, red in
// the RGB formats.
using aColor = std::array<double, 3>;

// Indices into a colour table.
enum TestPatternColor : int {
    kColorWhite = 0,
    kColorYellow = 1,
    kColorCyan = 2,
    kColorGreen = 3,
    kColorMagenta = 4,
    kColorRed = 5,
    kColorBlue = 6,
    kColorBlack = 7,
    kColorAllZero = 8,       // every component 0
    kColorAllFull = 9,       // every component at full scale
    kColorZeroLuma = 10,     // neutral chroma
    kColorFullLuma = 11,     // neutral chroma
    kColorMidGrey = 12,
};

constexpr int kTestPatternColorCount = 13;
using TestPatternColorTable = std::array<aColor, kTestPatternColorCount>;

// The table of a pixel format: Rec. 709 colours for the Y'CbCr formats when
// the 'nclc' matrix type is 1, Rec. 601 otherwise; 8-bit RGB for every
// format without a table of its own.
const TestPatternColorTable& getColorArray(uint32_t pixelFormat, int matrixType);

// out = a × (1 − t) + b × t, component by component.
void pixelMix(double t, const aColor& a, const aColor& b, aColor& out);

// Where writePixel stores the next pixel of a line, and the Cr of the line's
// last even pixel, which the odd pixel of a 4:2:2 pair takes. Each line
// drawn has its own, so lines drawn at once on two threads keep their own
// chroma.
struct PatternCursor {
    unsigned char* at = nullptr;
    double savedC = 0;
};

// Writes pixel x of a line at the cursor, each component rounded as
// (int)(value + 0.5), and moves the cursor past what it wrote.
void writePixel(uint32_t pixelFormat, PatternCursor& cursor, const aColor& colour, int x);

// Each draws its patterns into the frame and answers 0; a pattern number
// outside 0 to 25 (or outside the function's own patterns) draws nothing,
// and so do a null buffer and a frame without pixels.
int32_t DrawTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                        int32_t height, int32_t rowBytes, int matrixType);
int32_t DrawRampTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                            int32_t height, int32_t rowBytes, int matrixType);
int32_t DrawMatteTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                             int32_t height, int32_t rowBytes, int matrixType);
int32_t DrawBarsTestPattern(TestPatternType pattern, uint32_t pixelFormat, unsigned char* buffer, int32_t width,
                            int32_t height, int32_t rowBytes, int matrixType);

// Fills line 0 with one colour and copies it down.
int32_t DrawMatte(uint32_t pixelFormat, const aColor& colour, unsigned char* buffer, int32_t width, int32_t height,
                  int32_t rowBytes);

// "UnknownPattern" for a number outside 0 to 25.
const char* testPatternMenuName(int n);
const char* testPatternFileName(int n);
