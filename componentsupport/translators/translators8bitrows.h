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
