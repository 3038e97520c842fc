// The colour-converting translators: 8-bit 4:2:2 ('2vuy') to and from
// 32-bit ARGB and 16-bit ARGB ('b64a') through a colour matrix and a
// transfer table, and 'b64a' to ARGB through black and white levels. The
// calling convention is translatorconvention.h's; the look-up kinds and
// roundings are translatorlookup.h's.
//
// The matrix translators have one body whatever the vector permission says.
// Their rule is one pixel at a time in double precision; they run it on two
// or four pixels at once (translatorlanes.h) with the same operations in the
// same order, so the bytes are the one-pixel rule's. Decoding '2vuy'
// (twovuydecoderows.h) stages a chunk's look-up positions before reading
// the table; encoding (twovuyencoderows.h) looks the rule's own products up
// for ARGB at AVX2, and every 16-bit sample value once for large 'b64a'
// frames.
#pragma once

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"

// Decode matrix, 8-bit interpolated table, round8; pixels (255, R, G, B).
// With the filter a pair's odd pixel takes the mean of its chroma and the
// next pair's (not on the row's last pair).
int Translate2vuyToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// Encode matrix, 8-bit direct table; Y from each pixel, Cb and Cr from the
// pair's first pixel, or with the filter 0.5 of it, 0.25 of the previous
// pair's second pixel (128 at the row start) and 0.25 of its own second.
int TranslateARGBTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// As Translate2vuyToARGB with each matrix result times 4 through the 10-bit
// interpolated table and round16; 16-bit words (65535, R, G, B).
int Translate2vuyToB64A(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// Encode matrix, the table looked up 16 bits through 10; with the filter
// the chroma is the mean of the pair's two pixels.
int TranslateB64ATo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char vectorPermission);

// Every component, alpha too, through a 1025-entry level table from the
// 16-bit source levels to the 8-bit destination levels. Answers -50
// (paramErr) and writes nothing when (srcWhite − srcBlack) >> 6 is 0 (the
// levels less than one 10-bit step apart), where the scale would divide by
// zero. Vector when
// permitted, aligned, the width a multiple of 16 and the levels fit its
// 16-bit scale: its own rule gives one less than the table for about one
// component in five with full-range levels, never more.
int TranslateB64AToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission);
int TranslateB64AToARGB_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            int srcBlack, int srcWhite, int dstBlack, int dstWhite);
// Runs the scalar body for levels its 16-bit arithmetic cannot hold.
int TranslateB64AToARGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                int srcBlack, int srcWhite, int dstBlack, int dstWhite);

// Whether the vector body's 16-bit scale, offset and 32-bit sums hold the
// levels.
bool B64AToARGBVectorLevelsFit(int srcBlack, int srcWhite, int dstBlack, int dstWhite);
