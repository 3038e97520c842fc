// The whole-frame work of the 'v210' encoders in double lanes
// (translatorlanes.h): the transfer table, the encode matrix with its
// offsets, the chroma rule and the 10-bit rounding, with the same
// operations in the same order as one pixel at a time, so the samples are
// the one-pixel rule's. SSE2 runs two pixels in its lanes; AVX2 runs one
// pixel's Cb, Y', Cr and Y' in its four for ARGB and for 'b64a' frames of
// 65536 pixels and more, four pixels for smaller 'b64a' frames. Rows go
// twelve pixels (two groups) at a step; a row's last step reads its pixels
// from a scratch step whose missing pixels are zero.
#pragma once

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"

// ARGB through the 8-bit direct table times 4; alpha is not read.
void EncodeArgbFrameToV210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                           const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter);

// 'b64a' through the 16-bit interpolated table; alpha is not read.
void EncodeB64AFrameToV210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                           const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter);
