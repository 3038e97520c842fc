// The keyer's matte word and foreground fade as the DS Keyer tab shows
// them: the matte as a colour of the well, the fade as the opacity slider.
#pragma once

#include <cstdint>

#include "appkit/color.h"

// Bits 0-9 Cb, 10-19 luma less 64 (the register's luma field), 20-29 Cr;
// BT.601 video range, worked in double precision, each component rounded to
// single precision and held to 0 ... 1; alpha 1.
appkit::Color MatteWordToColor(uint32_t word);
// The other way, in single precision, each component held to 0 ... 1023
// and truncated.
uint32_t MatteColorToWord(const appkit::Color& color);

// Opacity 1.0 (opaque) is the fade 0, 0.0 (transparent) the fade 65536.
int32_t OpacityToFade(double opacity);
double FadeToOpacity(int32_t fade);
