// The half-size filters as their one-line steps compose them, plane by plane
// and column by column: what the whole-frame bodies must equal to the bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "componentsupport/translators/halfsizefilters.h"

namespace testsupport {

// Byte c of pixel pair p (Cb 0, Y0 1, Cr 2, Y1 3): its kernel and taps.
inline const double* VKernel(int c) { return c % 2 ? pVFilterKernelY : pVFilterKernelC; }
inline int TapsOf(int c) { return c % 2 ? kLumaTaps : kChromaTaps; }

// The field (or frame) f of a column: its first sample's offset in lines,
// its line step and count.
struct ColumnPart {
    int first, step, count;
};
inline ColumnPart PartOf(int lines, bool interlaced, int f) {
    if (!interlaced) return {0, 1, lines};
    return {f, 2, f == 0 ? (lines + 1) / 2 : lines / 2};
}

// '2vuy' width × height (width a multiple of 4) to 'Qrez' rows of width bytes.
inline std::vector<uint8_t> ReferenceQrez(const uint8_t* src, int width, int height, int srcRowBytes, bool interlaced) {
    const int planeRows = height / 2;
    std::vector<uint8_t> plane(static_cast<size_t>(planeRows) * width * 2);  // decimated '2vuy' rows
    std::vector<double> work(2 * (width + height) + kLumaTaps);
    std::vector<uint8_t> column(height + 1);
    for (int b = 0; b < width * 2; ++b) {
        const int c = b % 4;
        for (int f = 0; f < (interlaced ? 2 : 1); ++f) {
            const ColumnPart part = PartOf(height, interlaced, f);
            loadArray(src + static_cast<ptrdiff_t>(part.first) * srcRowBytes + b, part.step * srcRowBytes, work.data(),
                      part.count, TapsOf(c));
            filterAndDecimate(work.data(), column.data(), 1, part.count, VKernel(c), TapsOf(c));
            for (int k = 0; 2 * k < part.count; ++k) {
                const int row = part.first + part.step * k;
                if (row < planeRows) plane[static_cast<size_t>(row) * width * 2 + b] = column[k];
            }
        }
    }
    std::vector<uint8_t> out(static_cast<size_t>(planeRows) * width);
    for (int r = 0; r < planeRows; ++r) {
        const uint8_t* in = plane.data() + static_cast<size_t>(r) * width * 2;
        uint8_t* o = out.data() + static_cast<size_t>(r) * width;
        loadArray(in, 4, work.data(), width / 2, kChromaTaps);
        filterAndDecimate(work.data(), o, 4, width / 2, pHFilterKernelC, kChromaTaps);
        loadArray(in + 1, 2, work.data(), width, kLumaTaps);
        filterAndDecimate(work.data(), o + 1, 2, width, pHFilterKernelY, kLumaTaps);
        loadArray(in + 2, 4, work.data(), width / 2, kChromaTaps);
        filterAndDecimate(work.data(), o + 2, 4, width / 2, pHFilterKernelC, kChromaTaps);
    }
    return out;
}

// 'Qrez' of nominal width × height (width a multiple of 4) to '2vuy' rows
// of 2 × width bytes.
inline std::vector<uint8_t> ReferenceFull(const uint8_t* src, int width, int height, int srcRowBytes, bool interlaced) {
    const int planeRows = height / 2;
    const size_t planeRowBytes = static_cast<size_t>(width) * 2;
    // At least one row, so that a field of no samples still has an address.
    std::vector<uint8_t> plane(std::max(planeRows, 1) * planeRowBytes);
    std::vector<double> work(2 * (width + height) + kLumaTaps);
    for (int r = 0; r < planeRows; ++r) {
        const uint8_t* in = src + static_cast<ptrdiff_t>(r) * srcRowBytes;
        uint8_t* o = plane.data() + r * planeRowBytes;
        loadInterpArray(in, 4, work.data(), width / 4, kChromaTaps);
        filterAndInterpolate(work.data(), o, 4, width / 2, pHFilterKernelC, kChromaTaps);
        loadInterpArray(in + 1, 2, work.data(), width / 2, kLumaTaps);
        filterAndInterpolate(work.data(), o + 1, 2, width, pHFilterKernelY, kLumaTaps);
        loadInterpArray(in + 2, 4, work.data(), width / 4, kChromaTaps);
        filterAndInterpolate(work.data(), o + 2, 4, width / 2, pHFilterKernelC, kChromaTaps);
    }
    std::vector<uint8_t> out(static_cast<size_t>(height) * planeRowBytes);
    for (size_t b = 0; b < planeRowBytes; ++b) {
        const int c = b % 4;
        for (int f = 0; f < (interlaced ? 2 : 1); ++f) {
            const ColumnPart samples = PartOf(planeRows, interlaced, f);
            const ColumnPart lines = PartOf(height, interlaced, f);
            loadInterpArray(plane.data() + samples.first * planeRowBytes + b,
                            static_cast<int>(samples.step * planeRowBytes), work.data(), samples.count, TapsOf(c));
            filterAndInterpolate(work.data(), out.data() + lines.first * planeRowBytes + b,
                                 static_cast<int>(lines.step * planeRowBytes), lines.count, VKernel(c), TapsOf(c));
        }
    }
    return out;
}

}  // namespace testsupport
