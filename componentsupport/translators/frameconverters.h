// Whole-frame converters that move one frame between two sizes without a
// colour matrix: a copy or translation when the sizes match, the 720 × 480
// into 720 × 486 pad (rows 4 to 483, black of the destination format
// above and below), and per converter a scaled or cropped copy. Sizes they
// cannot convert (a zero size among them) answer -903 with nothing written.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"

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

// Through the BT.601 matrices with the chroma filter: decoding from
// Y'CbCr with the power table 2.2 to 1.8, encoding with 1.8 to 2.2, 8-bit
// tables between '2vuy' or 'v210' and ARGB's 8-bit side where ARGB is the
// source, else 10-bit. Same size, or the pad where the destination has a
// black ('b64a' has none here); the 'b64a' sources always answer 0.
int32_t Convert2vuyToARGB(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t Convert2vuyToB64A(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t Convertv210ToARGB(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t Convertv210ToB64A(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t ConvertARGBTo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t ConvertARGBTov210(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t ConvertB64ATo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);
int32_t ConvertB64ATov210(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler);

// The 10-bit RGB converters: levels 0 and 1023, the 10-bit power table in
// the matrix's direction, same size or the pad; `byteOrder` is the 10-bit
// RGB word order handed to the translator. 'r4fl' padding rows hold
// MakeR4flBlackLine's black.
int32_t Convert2vuyToRGB10(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler,
                           int byteOrder);
int32_t ConvertR4flToRGB10(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler,
                           int byteOrder);
int32_t ConvertRGB10To2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler,
                           int byteOrder);
int32_t ConvertRGB10ToR4fl(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler,
                           int byteOrder);

// One line of 'r4fl' black: A 1.0, Y' 64/1023, Cb and Cr 512/1023.
void MakeR4flBlackLine(char* line, uint32_t width);
