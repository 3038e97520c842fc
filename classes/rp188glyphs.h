// The burn-in font: fourteen glyphs of 18 rows by 24 dots, each dot a level
// from 0 (background) to 3 (full), with levels 1 and 2 softening the edges of
// the strokes. Digits 0 to 9 are glyphs 0 to 9 and sit in rows 2 to 15.
#pragma once

#include <cstdint>

constexpr int kGlyphCount = 14;
constexpr int kGlyphRows = 18;
constexpr int kGlyphDots = 24;

enum BurnInGlyph : int {
    kGlyphColon = 10,
    kGlyphSemicolon = 11,
    kGlyphDash = 12,
    kGlyphBlank = 13,
};

// The level of one dot; glyph, row and dot must lie inside the font.
uint8_t GlyphDotLevel(int glyph, int row, int dot);
