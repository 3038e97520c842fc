// '2vuy' frames decoded to 32-bit ARGB or 16-bit 'b64a' through a decoding
// matrix and an interpolated look-up, the one-pixel double-precision rule
// run on two or four pixels at once (translatorlanes.h) with the same
// operations in the same order, so every pixel gets the bytes the one-pixel
// rule gives. A row runs a chunk of pairs at a time in two passes
// (stagedlookup.h): the samples through the matrix to their look-up
// positions, then the table, the rounding and the stores. ARGB without the
// look-up (RoundsWithoutLookUp) runs in single precision, four pixels at
// once at SSE2 and eight at AVX2 and above, and takes the double rule only
// for a value within the single-precision error bound of a rounding edge,
// so it too gives the rule's bytes.
#pragma once

#include <array>

#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translatorlookup.h"

enum class TwoVuyDecodedPixels { kArgb, kB64A };

// ARGB: the 8-bit table and round8, pixels (255, R, G, B). 'b64a': each
// matrix result times 4 through the 10-bit table and round16, 16-bit
// (65535, R, G, B) big-endian. Rows advance by their row bytes rounded down
// to a multiple of 4 ('2vuy', ARGB) or 8 ('b64a'); a row decodes its
// width / 2 whole pairs. With the filter a pair's second pixel takes the
// mean of its chroma and the next pair's (not on the row's last pair).
void DecodeTwoVuyFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       const ColorMatrix& matrix, const InterpolationTable& table, bool chromaFilter,
                       TwoVuyDecodedPixels pixels);

// The decode matrices for which an identity 8-bit table's interpolated
// look-up never moves round8's result: every (Y', Cb, Cr), plain and
// filtered, rounds the matrix's value itself to the same byte (the
// translators' tests sweep them all). The ARGB decode then leaves the
// look-up out.
std::array<ColorMatrix, 2> MatricesRoundingWithoutLookUp();
bool RoundsWithoutLookUp(const ColorMatrix& matrix, const InterpolationTable& table);
