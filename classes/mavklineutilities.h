// Single video lines in the layouts of the card's frame buffers: RGB to and
// from 4:2:2 Y'CbCr, packing of the 10-bit words, DPX and 10-bit RGB words,
// byte-order shuffles, component masks, solid lines and frames, and cubic
// resampling. Free functions on caller buffers: no state, any thread. None
// checks buffer sizes; the limits stated are the caller's to keep.
//
// Frame words (packed 10-bit 4:2:2, 10-bit RGB, DPX) are stored little-endian,
// as the card holds them; a "byte-reversed" word is the reversed value, stored
// the same way. Unpacked lines are host-order 16-bit samples Cb0 Y0 Cr0 Y1
// Cb2 Y2 ..., two per pixel, each pair of pixels sharing the chroma of the first.
#pragma once

#include "classes/mavktypes.h"

#include <array>
#include <cstdint>

struct RGBAlphaPixel {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
};

struct RGBAlpha10BitPixel {  // 10-bit values
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;
};

struct YCbCr10BitPixel {  // 10-bit values
    uint16_t cb;
    uint16_t y;
    uint16_t cr;
};

struct YCbCrPixel {
    uint8_t cb;
    uint8_t y;
    uint8_t cr;
};

static_assert(sizeof(RGBAlphaPixel) == 4 && sizeof(RGBAlpha10BitPixel) == 8);

// Packing works in groups: twelve samples into four words. A line whose
// sample count is not a multiple of twelve makes PackLineData read and write
// up to one group past the line, and UnPackLineData write up to two samples
// past it, so line buffers keep that much room.
constexpr uint32_t kSamplesPerPackGroup = 12;
constexpr uint32_t kWordsPerPackGroup = 4;

// RGB to 4:2:2, count pixels of src written from sample 2 * firstPixel rounded
// down to a multiple of 4. Chroma is the even pixel's, unfiltered.
void ConvertLineToYCbCr422(const RGBAlphaPixel* src, uint8_t* dst, int count, int firstPixel,
                           bool sdMatrix);
void ConvertLineToYCbCr422(const RGBAlphaPixel* src, uint16_t* dst, int count, int firstPixel,
                           bool sdMatrix);

// 4:2:2 to RGB in pixel pairs (an odd last pixel is left alone); the odd
// pixel takes the mean chroma of its pair and the next. Alpha is made opaque.
void ConvertLinetoRGB(const uint8_t* src, RGBAlphaPixel* dst, uint32_t count, bool sdMatrix);
void ConvertLinetoRGB(const uint16_t* src, RGBAlphaPixel* dst, uint32_t count, bool sdMatrix);
void ConvertLineto10BitRGB(const uint16_t* src, RGBAlpha10BitPixel* dst, uint32_t count,
                           bool sdMatrix);

// Re-layouts, count pixels each.
void ConvertLineto10BitYCbCrA(const uint16_t* src, uint32_t* dst, uint32_t count);
void ConvertLineto10BitRGB(const RGBAlphaPixel* src, uint32_t* dst, uint32_t count);
void ConvertRGBLineto10BitRGB(const RGBAlphaPixel* src, RGBAlpha10BitPixel* dst, uint32_t count);
void ConvertLineto8BitYCbCr(const uint16_t* src, uint8_t* dst, uint32_t count);
void Convert8BitYCbCrToYUY2(uint8_t* line, uint32_t count);  // in place
void ConvertARGBYCbCrToRGBA(uint8_t* line, uint32_t count);  // in place
void ConvertARGBYCbCrToABGR(uint8_t* line, uint32_t count);  // in place
void ConvertARGBToRGB(const uint8_t* src, uint8_t* dst, uint32_t count);
void ConvertARGBToBGR(const uint8_t* src, uint8_t* dst, uint32_t count);

// Pixel i becomes word i of the same buffer.
void PackRGB10BitFor10BitRGB(RGBAlpha10BitPixel* line, uint32_t count);
void PackRGB10BitFor10BitDPX(RGBAlpha10BitPixel* line, uint32_t count, bool byteSwap);

void UnPackLineData(const uint32_t* src, uint16_t* dst, uint32_t count);
void PackLineData(const uint16_t* src, uint32_t* dst, uint32_t count);
void RePackLineDataForYCbCrDPX(uint32_t* words, uint32_t wordCount);  // in place
void UnPack10BitDPXtoRGBAlpha10BitPixel(RGBAlpha10BitPixel* dst, const uint32_t* src,
                                        uint32_t count, bool byteSwapped);
// The green component of each DPX word.
void UnPack10BitDPXtoForRP215withEndianSwap(uint16_t* dst, const uint32_t* src, uint32_t count);
void UnPack10BitDPXtoForRP215(uint16_t* dst, const uint32_t* src, uint32_t count);

// Bit 0 keeps Y, bit 1 Cb, bit 2 Cr; a cleared component turns black. A mask
// above 7 changes nothing.
void MaskYCbCrLine(uint16_t* line, uint16_t mask, uint32_t count);

void Make10BitBlackLine(uint16_t* line, uint32_t count);
void Make10BitWhiteLine(uint16_t* line, uint32_t count);
void Make10BitLine(uint16_t* line, uint16_t y, uint16_t cb, uint16_t cr, uint32_t count);
// Cb Y Cr Y for MAVK_FBF_8BIT_YCBCR, Y Cb Y Cr for every other format.
void Make8BitBlackLine(uint8_t* line, uint32_t count, MAVKFrameBufferFormat format);
void Make8BitWhiteLine(uint8_t* line, uint32_t count, MAVKFrameBufferFormat format);
void Make8BitLine(uint8_t* line, uint8_t y, uint8_t cb, uint8_t cr, uint32_t count,
                  MAVKFrameBufferFormat format);

// One colour in every line of a frame laid out as the standard and format
// say; a line never runs into the next.
void Fill10BitYCbCrVideoFrame(uint32_t* frame, MAVKStandard standard, MAVKFrameBufferFormat format,
                              YCbCr10BitPixel colour, bool vanc, bool wide2K);
void Fill8BitYCbCrVideoFrame(uint32_t* frame, MAVKStandard standard, MAVKFrameBufferFormat format,
                             YCbCrPixel colour, bool vanc, bool wide2K);

// Cubic convolution (a = -0.5) in 32 phases: entry k = 65536 * K((k - 64) / 32).
extern const std::array<int32_t, 129> CubicCoef;

// The value at phase/32 of the way from s[0] to s[1], from s[-1] to s[2],
// clamped to 0-1023.
uint16_t CubicInterPolateWord(const uint16_t* s, int phase);
void CubicInterPolate(RGBAlphaPixel* dst, const RGBAlphaPixel* s, int phase);

// Resamples destination pixels first to end of the source's span into dst.
// Writes src[-1], src[width] and src[width + 1] as padding first, so the
// caller leaves room for them. Widths below 1 do nothing.
void ReSampleLine(RGBAlphaPixel* src, RGBAlphaPixel* dst, uint16_t first, uint16_t end,
                  int srcWidth, int dstWidth);
void ReSampleLine(uint16_t* src, uint16_t* dst, uint16_t first, uint16_t end, int srcWidth,
                  int dstWidth);
// A 4:2:2 line of srcCount pixels to dstCount pixels; fewer than two source
// pixels or no destination pixels do nothing.
void ReSampleYCbCrSampleLine(const uint16_t* src, uint16_t* dst, uint32_t srcCount,
                             uint32_t dstCount);
