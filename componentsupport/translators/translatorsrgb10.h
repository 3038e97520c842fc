// The translators around the 10-bit RGB formats 'R10k' and 'R10g' (red in
// bits 22-31, green 12-21, blue 2-11 of one word): to and from ARGB and
// 'b64a' through black and white levels, and to and from '2vuy' and 'r4fl'
// through a colour matrix, a transfer table and levels. The byte order
// argument: nonzero reads and writes each word most significant byte first,
// 0 least significant first.
//
// Levels are (source black, source white, destination black, destination
// white). Where the scale divides by source white − source black, equal
// levels (for TranslateB64AToRGB10 levels less than 16 apart) are refused
// with -50 (paramErr) and nothing is written. Otherwise every routine
// answers 0.
//
// Vector bodies run when permitted, aligned (both addresses and row bytes
// multiples of 16), the byte order nonzero and the width as given; they
// fall back to the scalar body where their 16-bit scale cannot hold the
// levels.
#pragma once

#include <cstdint>

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"

// Table T[i] = ((i − sb) × S + db × 65536 + 32768 clamped) >> 16, S =
// (dw − db) × 65536 / (sw − sb). Vector when the width is a multiple of 16:
// 12-bit scale, may give one less (213 → 854 at full range).
int TranslateARGBToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission,
                         int byteOrder);
int TranslateARGBToRGB10_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             int srcBlack, int srcWhite, int dstBlack, int dstWhite, int byteOrder);
int TranslateARGBToRGB10_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 int srcBlack, int srcWhite, int dstBlack, int dstWhite);

// Direct table, levels expanded to 0 … 1023, encode matrix, 2vuy bytes
// (v × 0.25 + 0.5). Vector when the width is a multiple of 8, the table is
// the identity and the filter set: 16-bit fixed point, within one of the
// scalar body.
int TranslateRGB10To2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                         unsigned char chromaFilter, unsigned char vectorPermission, int byteOrder);
int TranslateRGB10To2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                             unsigned char chromaFilter, int byteOrder);
int TranslateRGB10To2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 const ColorMatrix& matrix, int srcBlack, int srcWhite);

// Decode matrix on the 8-bit samples, levels, 10-bit interpolated table.
int Translate2vuyToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int dstBlack, int dstWhite,
                         unsigned char chromaFilter, unsigned char vectorPermission, int byteOrder);

// 10-bit levels to 16-bit 'b64a' (alpha 65535). Vector when the width is a
// multiple of 16: may give one more (203 → 13005 at full range).
int TranslateRGB10ToB64A(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission,
                         int byteOrder);
int TranslateRGB10ToB64A_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             int srcBlack, int srcWhite, int dstBlack, int dstWhite, int byteOrder);
int TranslateRGB10ToB64A_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 int srcBlack, int srcWhite, int dstBlack, int dstWhite);

// 16-bit levels to 10-bit through a 4097-entry table of the top 12 bits.
int TranslateB64AToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission,
                         int byteOrder);

// As TranslateRGB10To2vuy per pixel, unfiltered, then (1.0, Y', Cb, Cr) / 1023
// clamped to 0 … 1. Vector when the width is a multiple of 8 and the table
// the identity: single precision, within one code value of the scalar body.
int TranslateRGB10ToR4fl(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                         unsigned char vectorPermission, int byteOrder);
int TranslateRGB10ToR4fl_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                             int byteOrder);
int TranslateRGB10ToR4fl_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 const ColorMatrix& matrix, int srcBlack, int srcWhite);

// Samples × 1023 less the offsets, decode matrix, levels, 10-bit
// interpolated table; NaN samples count as 0.
int TranslateR4flToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int dstBlack, int dstWhite,
                         unsigned char vectorPermission, int byteOrder);
int TranslateR4flToRGB10_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const ColorMatrix& matrix, const LookUpTable& table, int dstBlack, int dstWhite,
                             int byteOrder);
int TranslateR4flToRGB10_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 const ColorMatrix& matrix, int dstBlack, int dstWhite);

// Converts and scales (nearest sample) through a level table; `table` is
// not applied, a non-null one only keeps the conversion off the vector
// body (taken for equal sizes, destination width a multiple of 8).
int ConvertRGB10ToARGB(const char* src, int srcWidth, int srcHeight, int srcRowBytes, char* dst, int dstWidth,
                       int dstHeight, int dstRowBytes, const LookUpTable* table, int srcBlack, int srcWhite,
                       int dstBlack, int dstWhite, int byteOrder, unsigned char vectorPermission);
int TranslateRGB10ToARGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 int srcBlack, int srcWhite, int dstBlack, int dstWhite);

// Nearest-sample scaling in 16.16 steps through the byte table
// (int)(entry + 0.5) clamped to 0 … 255 (one per channel for MultiLUT).
// Any size of 0 converts nothing.
int TranslateRGB10ToARGB_CPU(const char* src, int srcWidth, int srcHeight, int srcRowBytes, int byteOrder, char* dst,
                             int dstWidth, int dstHeight, int dstRowBytes, const LookUpTable* table);
int TranslateRGB10ToARGBMultiLUT_CPU(const char* src, int srcWidth, int srcHeight, int srcRowBytes, char* dst,
                                     int dstWidth, int dstHeight, int dstRowBytes, const LookUpTable* red,
                                     const LookUpTable* green, const LookUpTable* blue, int byteOrder);

// One 10-bit RGB word, most significant byte first; red is not masked.
void writeR10KPixel(unsigned char* out, int red, int green, int blue);
