// Whole-frame converters that move one frame between two sizes without a
// colour matrix: a copy or translation when the sizes match, the 720 × 480
// into 720 × 486 pad (rows 4 to 483, black of the destination format
// above and below), and per converter a scaled or cropped copy. Sizes they
// cannot convert (a zero size among them) answer -903 with nothing written.
#pragma once

#include <cstdint>

#include "quicktime/components.h"

// MoveFrame as ARGB; other sizes copy the overlapping area.
int32_t ConvertARGBToARGB(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
// MoveFrame as 'R10k'; other sizes copy the overlapping area.
int32_t ConvertRGB10ToRGB10(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                            uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
// MoveFrame as 'v210'; exactly twice the width and height doubles with
// Scalev210.
int32_t Convertv210Tov210(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
// Same sizes only.
int32_t Convertv210To2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t Convert2vuyTov210(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);

// '2vuy' to '2vuy', in this order: a copy at the same size; the pad; with
// a scaler, 360 or 320 × 240 stretched into the picture rows of a 720 × 486
// frame between its black rows; 1440 × 1080 copied into the left of a
// 1920 × 1080 frame whose other 480 pixels a row are black; twice the size
// both ways with QuickTranslateQrezTo2vuy; a width that is a whole multiple
// of the destination's with QuickScale2vuy; with a scaler, the scaler; else
// a copy of the overlapping area. The scaler's 16-bit result is answered
// sign-extended.
int32_t Convert2vuyTo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);

// Through the BT.601 matrices and the 8-bit power tables (decode 2.2 to
// 1.8, encode 1.8 to 2.2) with the chroma filter: same size or the pad.
int32_t Convert2vuyToARGB(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t ConvertARGBTo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
