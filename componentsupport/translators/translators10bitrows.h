// Rows of the 'v210' key translator shared by its two bodies: the vector
// body finishes each row through the scalar row code.
#pragma once

#include <cstdint>

// The scalar luma of an alpha, and the vector body's own 16-bit rule.
int AlphaLumaScalar(uint8_t alpha);
int AlphaLuma10ByVectorRule(uint8_t alpha);

// `width` ARGB pixels from the start of a six-pixel group, by the scalar rule.
void AlphaRowToV210(const uint8_t* src, uint8_t* dst, int width);
