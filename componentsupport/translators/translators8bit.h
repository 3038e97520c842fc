// The translators around 8-bit 4:2:2 ('2vuy') that need no colour matrix:
// copy, luma gamma, 'v210' both ways, 'r408' and 'r4fl' both ways, the
// quick scaler and the two alpha-key translators. The calling convention
// is translatorconvention.h's; every translator answers 0.
//
// Each entry with a vector body takes it under the rule given beside it
// ("aligned": both addresses and both row bytes multiples of 16). The
// vector bodies give the scalar values except the two formula bodies,
// TranslateR4flTo2vuy's and TranslateAlphaTo2vuy's, whose own rules round
// differently. Every body converts whole pixel pairs inside the width and
// never reads or writes past it.
#pragma once

#include <cstdint>

#include "classes/mavklut.h"

// A copy: one block when both row bytes are width × 2, else width × 2
// bytes a row with the addresses advancing by the full row bytes.
int Translate2vuyTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission);

// Each Y becomes round8(table[Y]); Cb and Cr are copied.
int Translate2vuyGamma(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       const LookUpTable& table, unsigned char vectorPermission);

// Samples cut to their top eight bits; six-pixel groups, the last partial
// group included. Vector when permitted, both addresses and the destination
// row bytes are multiples of 16 and the source row bytes of 64.
// Both bodies run the same vector steps, so the choice shows only in
// LastTranslatorBody().
int Translatev210To2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission);
int Translatev210To2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);
int Translatev210To2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);

// Samples times four in six-pixel groups; the group holding the last
// pixels of the width is written too, with 'v210' black (Y 64, Cb and Cr
// 512) for the pixels that are not converted. Vector when permitted,
// aligned and the width a multiple of 8.
// Both bodies run the same vector steps, as Translatev210To2vuy's.
int Translate2vuyTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission);
int Translate2vuyTov210_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);
int Translate2vuyTov210_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);

// Pixels (255, Y − 16 or 0, Cb, Cr); with the filter the odd pixel's chroma
// is the rounded mean with the next pair's, except on the row's last pair.
// Vector when permitted, aligned and the width a multiple of 8.
int Translate2vuyToR408(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission);
int Translate2vuyToR408_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter);
int Translate2vuyToR408_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter);

// Y = Y' + 16, at most 255; the pair's chroma is pixel 0's, or with the
// filter the rounded mean of both. Vector when permitted, aligned and the
// width a multiple of 16.
int TranslateR408To2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission);
int TranslateR408To2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter);
int TranslateR408To2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter);

// Single precision: (1.0, (Y − 16) × k, Cb × k, Cr × k), k = 1/255; the
// filter mixes the odd pixel's chroma half and half with the next pair's.
// Vector when permitted, aligned and the width a multiple of 8.
int Translate2vuyToR4fl(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission);
int Translate2vuyToR4fl_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter);
int Translate2vuyToR4fl_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter);

// Y = Y' × 255 + 16, Cb = Cb' × 255 (with the filter the mean of the
// pair's two), clamped to 0 … 255, + 0.5 and truncated; NaN gives 0.
// Vector when permitted, aligned and the width a multiple of 8: its own
// rule, the sum of two single-precision halves v × 127.5 (+ 8 for luma)
// each made by one fused multiply-add, truncated and saturated, so it
// gives one less where the scalar rounding goes up (Y' 0.5: 143, not 144).
int TranslateR4flTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char chromaFilter, unsigned char vectorPermission);
int TranslateR4flTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char chromaFilter);
int TranslateR4flTo2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter);

// A key picture of ARGB alpha: Cb = Cr = 128, Y = A × 219/255 + 16.5
// truncated. Vector when permitted, aligned and the width a multiple of 16:
// its own 16-bit rule, one higher for alphas 25, 32, 39, 117, 124, 202, 209.
int TranslateAlphaTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         unsigned char vectorPermission);
int TranslateAlphaTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);
int TranslateAlphaTo2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);

// Every ARGB pixel becomes its alpha four times. Vector when permitted and
// aligned.
int TranslateAlphaToRGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char vectorPermission);
int TranslateAlphaToRGB_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);
int TranslateAlphaToRGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes);

// Nearest-sample scaling of a '2vuy' frame by a 16.16 step along the row
// and a single-precision row scale; a destination pair carries the chroma
// of its first pixel's source pair. Equal sizes copy the frame
// (Translate2vuyTo2vuy). A source row or pixel past the last one is never read,
// and an empty source or destination is left alone. Answers 0.
int32_t QuickScale2vuy(const char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                       uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char vectorPermission);
