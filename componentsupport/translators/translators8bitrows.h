// One row of each scalar body of translators8bit.h. The vector bodies run
// whole blocks and finish each row through these, so both bodies write the
// same pixels. A row segment always ends at the row's end, so its last pair
// is the row's last pair.
#pragma once

#include <cstdint>

#include "componentsupport/translators/translatorconvention.h"

// `width` pixels from the start of a six-pixel group.
void V210RowTo2vuy(const uint8_t* src, uint8_t* dst, int width);
void TwoVuyRowToV210(const uint8_t* src, uint8_t* dst, int width);

// The same rows in whole SSE2 or AVX2 steps at the active vector level,
// finished by the rows above. Both bodies of the 'v210' pair run these:
// a caller that turns the vector unit off chooses the scalar body, whose
// bytes are the same, not a slower copy (these rows carry the capture
// path's 'v210' frames to '2vuy').
using ByteRow = void (*)(const uint8_t* src, uint8_t* dst, int width);
ByteRow V210RowTo2vuyInSteps();
ByteRow TwoVuyRowToV210InSteps();

void TwoVuyRowToR408(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter);
void R408RowTo2vuy(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter);
void TwoVuyRowToR4fl(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter);
void AlphaRowToRGB(const uint8_t* src, uint8_t* dst, int pixels);

// The vector bodies' own rules, one value at a time.
uint8_t R4flLumaByVectorRule(float y);
uint8_t R4flChromaByVectorRule(float c0, float c1);  // c1 = c0 without the filter
uint8_t AlphaLumaByVectorRule(uint8_t alpha);

// 1/255 rounded to single precision.
constexpr float kR4flStep = 1.0f / 255.0f;
