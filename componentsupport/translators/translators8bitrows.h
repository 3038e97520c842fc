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

// The same rows in SSE2, four groups a step, finished by the rows above.
// SSE2 is part of every x86-64 processor, so the scalar bodies of the
// 'v210' pair run these too: "no vector unit" is the caller's choice of
// body, and the bytes are the same either way; only the vector bodies go
// on to AVX2.
void V210RowTo2vuySse2(const uint8_t* src, uint8_t* dst, int width);
void TwoVuyRowToV210Sse2(const uint8_t* src, uint8_t* dst, int width);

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
