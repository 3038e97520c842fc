// The translators around the card's 10-bit 4:2:2 format 'v210': to and from
// 32-bit ARGB and 16-bit 'b64a' through a colour matrix and a transfer
// table, a key picture from ARGB alpha, 'r408' both ways, the two doubling
// scalers and the single-sample writers. The calling convention is
// translatorconvention.h's; every translator and scaler answers 0.
//
// Decoding reads width / 6 whole groups and then the pixels of a last
// partial group, from only the words that hold them; the row's last odd
// pixel takes its left neighbour's chroma. Encoding writes (width + 5) / 6
// groups, the pixels missing from the last one taken as zero (ARGB, 'b64a')
// or as A 0, Y' 0, Cb and Cr 128 ('r408').
//
// Only TranslateAlphaTov210 has a separate vector body. The matrix
// translators to and from ARGB and 'b64a' run their one-pixel
// double-precision rule on several pixels at once with the same operations,
// and the 'r408' pair its integer rule on several groups at once, so the
// permission changes nothing there.
#pragma once

#include <cstdint>

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"

// Decode matrix on (Cb − 512, Y' − 64, Cr − 512), the 10-bit interpolated
// table, then (int)(v + 2) clamped to 0 … 1023 and shifted right by 2;
// pixels (255, R, G, B). With the filter an odd pixel's chroma is the mean
// of its neighbours', else its left neighbour's.
int Translatev210ToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// 8-bit direct table times 4, encode matrix plus 64 / 512, 10-bit rounding.
// With the filter an even pixel's chroma is 0.5 of its own and 0.25 of each
// neighbour's (512 left of a row's first pixel); without it odd pixels'
// chroma is dropped.
int TranslateARGBTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// As Translatev210ToARGB up to the table, then v × 64 + 0.5 clamped to
// 0 … 65535; 16-bit words (65535, R, G, B).
int Translatev210ToB64A(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// As TranslateARGBTov210 with the 16-bit interpolated table (no factor 4).
int TranslateB64ATov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// Y' = A × 4 × 0.8588235294117647 + 64 by the 10-bit rounding, Cb = Cr =
// 512. Vector when permitted, aligned and the width a multiple of 8: its
// own 16-bit rule, one higher for 28 of the 256 alphas (A 1: 68, not 67);
// whole twelve-pixel steps up to the width, the rest by the scalar rule.
int TranslateAlphaTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         unsigned char vectorPermission);
int TranslateAlphaTov210_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);
int TranslateAlphaTov210_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);

// Samples (s + 2) >> 2, at most 255; Y' written less 16 (0 below 16); odd
// pixels' chroma the rounded mean of their neighbours'; alpha 255.
int Translatev210ToR408(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission);

// Y' 240 and above 1023, else (Y' + 16) × 4; an even pixel's chroma
// C[k − 1] + 2 C[k] + C[k + 1] (the row's first pixel its own left).
int TranslateR408Tov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission);

// Doubles a 'v210' frame both ways; the destination must be twice the
// source (the source sizes are not read). Each finished row is copied to
// the row below.
int Scalev210(const char* src, int srcWidth, int srcHeight, int srcRowBytes, char* dst, int dstWidth, int dstHeight,
              int dstRowBytes, unsigned char vectorPermission);

// Doubles a 'v210' frame into '2vuy', samples rounded to 8 bits.
int Scalev210To2vuy(const char* src, int srcWidth, int srcHeight, int srcRowBytes, char* dst, int dstWidth,
                    int dstHeight, int dstRowBytes, unsigned char vectorPermission);

// Writes pixel n's chroma (first) and luma (second) into a 'v210' row at
// the cursor, changing only their bits (and bits 30-31, cleared when bits
// 20-29 are written), and moves the cursor on after n mod 3 = 1 and 2. A
// negative n writes nothing.
void writeV210Pixel(unsigned char** cursor, int n, int first, int second);

// Writes the four samples of the pixel pair starting at pixel n (cursor at
// the group's word n mod 6 / 2) and moves the cursor on.
void writeV210PixelPair(unsigned char** cursor, int n, int cb, int y0, int cr, int y1);
