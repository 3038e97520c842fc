// 32-bit ARGB and 16-bit 'b64a' frames encoded to '2vuy' through an
// encoding matrix and a transfer table, the one-pixel double-precision rule
// run on two or four pixels at once (translatorlanes.h) with the same
// operations in the same order, so every pair gets the bytes the one-pixel
// rule gives. ARGB at AVX2 sums the rule's own products from a table;
// 'b64a' frames of 65536 pixels and more look every 16-bit sample value up
// once, by the rule's own operations, and the pixels only fetch it.
#pragma once

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"

enum class TwoVuyEncodedSource { kArgb, kB64A };

// ARGB: the 8-bit direct table; with the filter the chroma is 0.5 of the
// pair's first pixel's, 0.25 of the previous pair's second (128 at the row
// start) and 0.25 of its own second. 'b64a': the table looked up 16 bits
// through 10; with the filter the chroma is the mean of the pair's two
// pixels. Without it, the first pixel's. Rows advance by their row bytes
// rounded down to a multiple of 4 (ARGB, '2vuy') or 8 ('b64a'); a row
// encodes its width / 2 whole pairs.
void EncodeTwoVuyFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter,
                       TwoVuyEncodedSource source);
