// The passes of the half-size filters in double lanes (translatorlanes.h):
// two (SSE2) or four (AVX2) neighbouring columns, or neighbouring outputs of
// a row, at once. Each lane runs the one-line steps' operations in their
// order, so every byte equals what loadArray, filterAndDecimate,
// loadInterpArray and filterAndInterpolate give.
//
// Between its two passes a picture is held in split rows: the row's luma
// samples, then its chroma samples (Cb and Cr alternating), so that each
// kind is filtered over contiguous samples with its own kernel. Widths are
// whole 'Qrez' pixel pairs (multiples of 4).
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of `width` pixels: `width` luma bytes, then `width` chroma bytes.
struct SplitPlane {
    uint8_t* base;
    int width;
    uint8_t* luma(int row) const { return base + static_cast<ptrdiff_t>(row) * 2 * width; }
    uint8_t* chroma(int row) const { return luma(row) + width; }
};

// Rows first, first + step, first + 2 × step … of a frame: `count` of them.
struct RowSet {
    int first, step, count;
};

// Work memory of the passes, in doubles: the column passes' and the row
// passes' for pictures `width` pixels wide.
size_t ColumnWorkDoubles();
size_t RowWorkDoubles(int width);

// Vertical decimation of the '2vuy' lines first + i × step (i < count):
// output k, centred on line 2k, goes to plane row out.first + k × out.step
// for k < out.count.
void DecimateColumns(const uint8_t* first, ptrdiff_t step, int count, SplitPlane plane, RowSet out, double* work);

// Horizontal decimation of plane rows 0 … rows − 1 to 'Qrez' rows of
// plane.width bytes, dstStep apart.
void DecimateRows(SplitPlane plane, int rows, uint8_t* dst, ptrdiff_t dstStep, double* work);

// Horizontal interpolation of 'Qrez' rows (plane.width bytes, srcStep apart)
// to plane rows 0 … rows − 1.
void InterpolateRows(const uint8_t* src, ptrdiff_t srcStep, int rows, SplitPlane plane, double* work);

// Vertical interpolation of the plane rows `samples` to the '2vuy' lines
// dst + o × dstStep, o < outputs: even ones are the samples themselves,
// odd ones new.
void InterpolateColumns(SplitPlane plane, RowSet samples, uint8_t* dst, ptrdiff_t dstStep, int outputs,
                        double* work);
