// The half-size format 'Qrez': a picture of nominal size width × height
// held as height / 2 rows of width / 2 pixels in '2vuy' order. Half-band
// filters make one from a full-size '2vuy' picture (2:1 vertically, per
// field when interlaced, then horizontally) and back (1:2 horizontally, then
// vertically); a fast enlarger replicates pixels instead.
//
// Cb and Cr are filtered around 128: the chroma kernel's taps sum to
// 1.0055842, so filtering the raw samples would tint every grey. Luma's taps
// sum to 1 and it is filtered as it is.
//
// The frame is walked in whole 'Qrez' pixel pairs: width / 4 pairs a row, so
// a width that is not a multiple of 4 leaves its last columns alone rather
// than writing past a 'Qrez' row of width bytes.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"

// Half-band kernels: the V tables serve the vertical passes, the H tables
// the horizontal ones. Every odd-numbered tap but the centre is zero.
constexpr int kLumaTaps = 23;
constexpr int kChromaTaps = 11;
// Both kernels' centre tap: half-band filters keep half of the sample.
constexpr double kHalfBandCentre = 0.5;
extern const double pVFilterKernelY[kLumaTaps];
extern const double pHFilterKernelY[kLumaTaps];
extern const double pVFilterKernelC[kChromaTaps];
extern const double pHFilterKernelC[kChromaTaps];

// One line of the filters (taps 11 for chroma, 23 for luma). The loaders
// replicate the edge samples into taps / 2 margins; chroma lines are stored
// less 128 and the filters add it back.
void loadArray(const unsigned char* samples, int stride, double* work, int count, int taps);
void filterAndDecimate(const double* work, unsigned char* out, int outStride, int count, const double* kernel,
                       int taps);
void loadInterpArray(const unsigned char* samples, int stride, double* work, int count, int taps);
void filterAndInterpolate(const double* work, unsigned char* out, int outStride, int count, const double* kernel,
                          int taps);

// '2vuy' to 'Qrez' of the same nominal size; 0, or memFullErr (-108) with
// nothing written when the work memory cannot be had. The vector flag is
// not read.
int Translate2vuyToQrez(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char interlaced, unsigned char vectorPermission);
int Translate2vuyToQrez_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char interlaced);

// 'Qrez' of nominal size width × height to '2vuy', interpolating; 0 or -108
// as above. The vector flag is not read.
int TranslateQrezTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char interlaced, unsigned char vectorPermission);
int TranslateQrezTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char interlaced);

// Replication (each 'Qrez' pixel twice along the row, each row twice) when
// permitted, aligned and the width a multiple of 16; else the interpolating
// body. Writes exactly 2 × width bytes of every destination row.
int QuickTranslateQrezTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             unsigned char interlaced, unsigned char vectorPermission);
int TranslateQrezTo2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes,
                                int dstRowBytes);

// Frame converters around 'Qrez', sizes nominal. -903 for sizes they cannot
// convert and memFullErr when the intermediate frame cannot be had, both
// with nothing written; else the first step's result, the second step run
// only when it is 0.
int32_t ConvertQrezTo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance scaler);
// Through ConvertARGBTo2vuy into a '2vuy' frame of the destination size
// (the 720 × 480 into 720 × 486 pad included), all of which is filtered.
int32_t ConvertARGBToQrez(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance scaler);
int32_t ConvertR408ToQrez(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance scaler);
int32_t ConvertQrezToR408(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance scaler);
