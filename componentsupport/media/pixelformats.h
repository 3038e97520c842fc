// The pixel formats frames travel in between the card, QuickTime and the
// components: how many bytes a row and a stored frame take, black lines and
// frames, and the quick test for a black frame. Codes are compared as 32-bit
// values; multi-byte samples are big-endian except the little-endian words
// of 'v210'.
#pragma once

#include <cstdint>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/pixelformat.h"

constexpr OSType kRawPixelFormat = 'raw ';        // 32-bit ARGB, as k32ARGBPixelFormat
constexpr OSType k2VuyCodecType = '2Vuy';         // the suite's own 8-bit 4:2:2; frames padded to 4096
constexpr OSType kV210PixelFormat = 'v210';       // 10-bit 4:2:2, 6 pixels in 4 little-endian words
constexpr OSType kR10kPixelFormat = 'R10k';       // 10-bit RGB in one 32-bit word
constexpr OSType kR10gPixelFormat = 'R10g';       // log 10-bit RGB, the same word
constexpr OSType kQrezPixelFormat = 'Qrez';       // half-size '2vuy'

// Row bytes of a frame in `format`. A nonzero dataSize (the stored frame's
// size) can widen 32-bit and '2vuy' rows, and caps every row at
// dataSize / height. Unknown formats answer 0.
uint32_t GetRowBytesForFormat(uint32_t format, uint32_t width, uint32_t height, uint32_t dataSize, uint32_t depth);

// The description's row bytes: its last 'rowb' extension when that holds at
// least the bytes of one row's pixels, otherwise GetRowBytesForFormat of its
// codec type and sizes. 0 for a null or unusable description.
int32_t GetRowBytesForImageDescriptionHandle(ImageDescriptionHandle description);

// Bytes of one stored frame: '2Vuy' frames are padded to a multiple of 4096,
// 'Qrez' frames hold half the raster. Saturates at INT32_MAX.
int32_t GetFileFrameSizeForFormat(uint32_t format, uint32_t width, uint32_t height);

// The bytes that one row's pixels occupy (and that a black line writes):
// 'v210' in whole 6-pixel groups, 'Qrez' in (width + 1) / 2 pixels of the
// full raster width. 0 for unknown formats.
uint32_t GetPackedLineBytes(uint32_t format, uint32_t width);

// One line of `width` pixels of the format's black. `level` is the 10-bit
// black of 10-bit RGB and 'b64a' (clipped to 1023). Unknown formats and
// 'r408'/'r4fl' leave the line as it was.
void makeBlackLine(uint32_t format, char* line, uint32_t width, uint32_t level);
void makeARGBBlackLine(char* line, uint32_t width);
void makeRGBABlackLine(char* line, uint32_t width);
void make2vuyBlackLine(char* line, uint32_t width);
void makeRGB10BlackLine(char* line, uint32_t width, uint32_t level);
void makeB64ABlackLine(char* line, uint32_t width, uint32_t level);
void makev210BlackLine(char* line, uint32_t width);

// `rows` rows of black, `rowBytes` apart. Each row gets the bytes a black
// line writes, but never more than rowBytes, so short rows stay in their
// frame.
void makeBlackFrame(uint32_t format, char* frame, uint32_t width, uint32_t rowBytes, uint32_t rows, uint32_t level);

// Copies the first `bytes` bytes of row 0 into rows 1 to rows - 1.
void copyFirstLineToFullFrame(unsigned char* frame, int32_t rows, int32_t rowBytes, int32_t bytes);

// True when the '2vuy' luma bytes at 100 points 400 bytes apart from the
// start are all at most 128; only the points within `length` are tested.
// True for a null frame.
bool VideoFrameIsBlack(const char* frame, uint32_t length);
