// 'v210' frames decoded to 32-bit ARGB or 16-bit 'b64a' through a decoding
// matrix and the 10-bit interpolated look-up. Groups are unpacked with
// integer vector operations a chunk at a time and the one-pixel
// double-precision rule runs on two, four or eight pixels at once
// (translatorlanes.h) with the same operations in the same order, so every
// pixel gets the bytes the one-pixel rule gives. ARGB runs the matrix in
// single precision and reads the bytes from cells of the table
// (tenbitbytecells.h), which send every value within the single-precision
// error of a rounding edge to the double rule: the same bytes again. A table
// with an entry that is not finite keeps the double lanes. ARGB takes four
// groups at once at SSE2 and eight above, transposed so that each sample
// fills a vector, and reads each byte from a table by key.
#pragma once

#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translatorlookup.h"

enum class V210DecodedPixels { kArgb, kB64A };

// Rows advance by their row bytes rounded down to a multiple of 4 ('v210',
// ARGB) or 8 ('b64a'). Each row reads only the words holding its width's
// pixels; an odd pixel's chroma is the mean of its neighbours' under the
// filter, else (and always for the row's last pixel) its left neighbour's.
void DecodeV210Frame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                     const ColorMatrix& matrix, const InterpolationTable& table, bool chromaFilter,
                     V210DecodedPixels pixels);
