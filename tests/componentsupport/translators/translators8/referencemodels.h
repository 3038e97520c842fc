// Reference models of the translators whose bodies are not simply "the
// scalar one": literal one-pixel transcriptions of the matrix translators,
// and one-value models of the vector bodies that follow rules of their own.
// Each takes the same calling form as the harness's body calls.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/byteorder.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translatorconvention.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"
#include "support/translatorreference.h"

namespace models {

namespace ref = testsupport::reference;
using testsupport::Geometry;

// Row y starts at y times the rounded-down advance from RowAdvance; the 'b64a' and 'r4fl' sides
// pass their own multiple.
inline const uint8_t* SourceRow(const char* src, const Geometry& g, int y, int multiple = kRowMultiple) {
    return reinterpret_cast<const uint8_t*>(src) + y * RowAdvance(g.srcRowBytes, multiple);
}
inline uint8_t* DestinationRow(char* dst, const Geometry& g, int y, int multiple = kRowMultiple) {
    return reinterpret_cast<uint8_t*>(dst) + y * RowAdvance(g.dstRowBytes, multiple);
}

// ---- decoding '2vuy' (Translate2vuyToARGB, Translate2vuyToB64A) ----

struct Decoded {
    double red, green, blue;
};

// The columns weight (cb, y, cr). Entries 0–2 give blue, 3–5 green and 6–8 red, but the result
// lists red first.
inline Decoded DecodeMatrix(const ColorMatrix& m, double cb, double y, double cr) {
    return {m[6] * cb + m[7] * y + m[8] * cr, m[3] * cb + m[4] * y + m[5] * cr, m[0] * cb + m[1] * y + m[2] * cr};
}

// Calls pixel(x, c_b, y, c_r) for both pixels of every pair, with the chroma
// filter's mix on the second one except on the row's last pair.
template <typename Pixel>
void Walk2vuyPairs(const uint8_t* s, int width, bool filter, Pixel pixel) {
    // An odd width drops its last pixel: width 5 makes 2 pairs.
    const int pairs = width / 2;
    for (int j = 0; j < pairs; ++j) {
        // Each pair is four bytes: cb, y0, cr, y1. Before the matrix, luma loses its 16 offset and
        // chroma its 128 centre.
        const uint8_t* p = s + 4 * j;
        const double cb = p[0] - 128, cr = p[2] - 128;
        pixel(2 * j, cb, p[1] - 16, cr);
        double cb1 = cb, cr1 = cr;
        // The second pixel's chroma averages its own pair with the next pair; the last pair has no
        // neighbour and keeps its own chroma.
        if (filter && j + 1 < pairs) {
            cb1 = 0.5 * cb + 0.5 * (p[4] - 128);
            cr1 = 0.5 * cr + 0.5 * (p[6] - 128);
        }
        pixel(2 * j + 1, cb1, p[3] - 16, cr1);
    }
}

inline void Model2vuyToARGB(const char* src, char* dst, const Geometry& g, const ColorMatrix& m,
                            const LookUpTable& table, bool filter) {
    for (int y = 0; y < g.height; ++y) {
        uint8_t* d = DestinationRow(dst, g, y);
        Walk2vuyPairs(SourceRow(src, g, y), g.width, filter, [&](int x, double cb, double luma, double cr) {
            const Decoded v = DecodeMatrix(m, cb, luma, cr);
            testsupport::PutARGB(d, x,
                                 {255, static_cast<uint8_t>(ref::Round8(ref::LookUp8Interpolated(table, v.red))),
                                  static_cast<uint8_t>(ref::Round8(ref::LookUp8Interpolated(table, v.green))),
                                  static_cast<uint8_t>(ref::Round8(ref::LookUp8Interpolated(table, v.blue)))});
        });
    }
}

inline void Model2vuyToB64A(const char* src, char* dst, const Geometry& g, const ColorMatrix& m,
                            const LookUpTable& table, bool filter) {
    for (int y = 0; y < g.height; ++y) {
        uint8_t* d = DestinationRow(dst, g, y, kB64aRowMultiple);
        Walk2vuyPairs(SourceRow(src, g, y), g.width, filter, [&](int x, double cb, double luma, double cr) {
            const Decoded v = DecodeMatrix(m, cb, luma, cr);
            auto component = [&](double c) {
                // The decoded value, scaled by 4, goes through the 10-bit interpolated lookup and
                // is then rounded to 16 bits.
                return static_cast<uint16_t>(ref::Round16(ref::LookUp10Interpolated(table, c * 4)));
            };
            testsupport::PutB64A(d, x, {65535, component(v.red), component(v.green), component(v.blue)});
        });
    }
}

// ---- encoding into '2vuy' (TranslateARGBTo2vuy, TranslateB64ATo2vuy) ----

struct Encoded {
    double y, cb, cr;
};

// (blue, green, red) through the encode matrix, offsets added.
inline Encoded EncodeMatrix(const ColorMatrix& m, double blue, double green, double red) {
    // Entries 0–2 give cb, 3–5 luma and 6–8 cr, each weighting blue, green and red in that order.
    return {m[3] * blue + m[4] * green + m[5] * red + 16, m[0] * blue + m[1] * green + m[2] * red + 128,
            m[6] * blue + m[7] * green + m[8] * red + 128};
}

inline void StorePair(uint8_t* d, int pair, double cb, double y0, double cr, double y1) {
    testsupport::Put2vuyPair(d, pair,
                             {static_cast<uint8_t>(ref::Round8(cb)), static_cast<uint8_t>(ref::Round8(y0)),
                              static_cast<uint8_t>(ref::Round8(cr)), static_cast<uint8_t>(ref::Round8(y1))});
}

inline void ModelARGBTo2vuy(const char* src, char* dst, const Geometry& g, const ColorMatrix& m,
                            const LookUpTable& table, bool filter) {
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* s = SourceRow(src, g, y);
        uint8_t* d = DestinationRow(dst, g, y);
        // The neutral 128 stands for the pixel before the row, and it is reset on every row.
        double previousCb = 128, previousCr = 128;
        for (int j = 0; j < g.width / 2; ++j) {
            const testsupport::Argb8 p0 = testsupport::GetARGB(s, 2 * j), p1 = testsupport::GetARGB(s, 2 * j + 1);
            // Components go through the table by direct 8-bit lookup before the matrix.
            const Encoded e0 = EncodeMatrix(m, ref::LookUp8Direct(table, p0.b), ref::LookUp8Direct(table, p0.g),
                                            ref::LookUp8Direct(table, p0.r));
            const Encoded e1 = EncodeMatrix(m, ref::LookUp8Direct(table, p1.b), ref::LookUp8Direct(table, p1.g),
                                            ref::LookUp8Direct(table, p1.r));
            double cb = e0.cb, cr = e0.cr;
            if (filter) {
                // The three taps are half of this pair's first pixel, and a quarter each of the
                // previous pair's second pixel and this pair's second pixel; that second pixel
                // then becomes the next pair's "previous".
                cb = 0.5 * cb + 0.25 * previousCb + 0.25 * e1.cb;
                cr = 0.5 * cr + 0.25 * previousCr + 0.25 * e1.cr;
                previousCb = e1.cb;
                previousCr = e1.cr;
            }
            StorePair(d, j, cb, e0.y, cr, e1.y);
        }
    }
}

inline void ModelB64ATo2vuy(const char* src, char* dst, const Geometry& g, const ColorMatrix& m,
                            const LookUpTable& table, bool filter) {
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* s = SourceRow(src, g, y, kB64aRowMultiple);
        uint8_t* d = DestinationRow(dst, g, y);
        for (int j = 0; j < g.width / 2; ++j) {
            const testsupport::Argb16 p0 = testsupport::GetB64A(s, 2 * j), p1 = testsupport::GetB64A(s, 2 * j + 1);
            const Encoded e0 = EncodeMatrix(m, ref::LookUp16Through10(table, p0.b), ref::LookUp16Through10(table, p0.g),
                                            ref::LookUp16Through10(table, p0.r));
            const Encoded e1 = EncodeMatrix(m, ref::LookUp16Through10(table, p1.b), ref::LookUp16Through10(table, p1.g),
                                            ref::LookUp16Through10(table, p1.r));
            double cb = e0.cb, cr = e0.cr;
            // Unlike the ARGB model, this filter is a two-tap mean within the pair and carries no
            // state between pairs.
            if (filter) {
                cb = (cb + e1.cb) * 0.5;
                cr = (cr + e1.cr) * 0.5;
            }
            StorePair(d, j, cb, e0.y, cr, e1.y);
        }
    }
}

// ---- the rules of the formula vector bodies ----

// Saturated to 0 … 255 and truncated, NaN as 0.
inline uint8_t SaturateTruncate(float v) {
    // NaN is tested first because it compares false against both bounds and would otherwise reach
    // the integer cast.
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// 'r4fl' -> '2vuy': each value the sum of two halves made by a fused
// single-precision multiply-add, truncated and saturated.
inline uint8_t R4flLumaRule(float y) {
    // fmaf rounds once as a fused multiply-add. For y = 1 the half is 135.5, doubled to 271 and
    // saturated to 255; for y = 0 it is 8, doubled to 16.
    const float half = std::fmaf(y, 127.5f, 8.0f);
    return SaturateTruncate(half + half);
}
inline uint8_t R4flChromaRule(float c0, float c1) {
    // Chroma adds no offset, and each half is its own fused product before the sum.
    return SaturateTruncate(std::fmaf(c0, 127.5f, 0.0f) + std::fmaf(c1, 127.5f, 0.0f));
}

inline void ModelR4flTo2vuyVector(const char* src, char* dst, const Geometry& g, bool filter) {
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* s = SourceRow(src, g, y, kR4flRowMultiple);
        uint8_t* d = DestinationRow(dst, g, y);
        for (int j = 0; j < g.width / 2; ++j) {
            const testsupport::AyuvF p0 = testsupport::GetR4fl(s, 2 * j), p1 = testsupport::GetR4fl(s, 2 * j + 1);
            // Without the filter both halves come from the first pixel, so chroma is its value
            // times 255; with the filter the two pixels' halves add.
            testsupport::Put2vuyPair(d, j,
                                     {R4flChromaRule(p0.cb, filter ? p1.cb : p0.cb), R4flLumaRule(p0.y),
                                      R4flChromaRule(p0.cr, filter ? p1.cr : p0.cr), R4flLumaRule(p1.y)});
        }
    }
}

// Alpha -> '2vuy' luma: ((((A × 16) × 28141 + 16384) >> 15) + 264) >> 4,
// step by step in saturating signed 16-bit arithmetic.
inline int16_t Saturate16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
inline uint8_t AlphaLumaRule(uint8_t alpha) {
    // As a worked case, A = 255 gives 4080, then (4080 × 28141 + 16384) >> 15 = 3504, then 3768,
    // then >> 4 gives 235. A = 0 gives 264 >> 4 = 16.
    const int16_t sixteen = Saturate16(alpha * 16);
    const int16_t scaled = Saturate16((sixteen * 28141 + 16384) >> 15);
    const int16_t offset = Saturate16(scaled + 264);
    // Casting to uint16_t first makes the right shift logical rather than arithmetic for negative
    // values.
    return static_cast<uint8_t>(static_cast<uint16_t>(offset) >> 4);
}

// 'b64a' -> ARGB: clamp(sat16((v >> 6) − offset) × scale16 + dstBlack ×
// 4096 + 2048, 0, 0xFF000) >> 12.
struct B64AVectorRule {
    // scale16 is the output change per 6-bit input step, in units of 1/4096. offset is srcBlack
    // divided by 64, truncating toward zero. base adds dstBlack and half a unit for rounding. For
    // 0..65535 mapped to 0..255, scale16 = 255 × 4096 / 1023 = 1020.
    int64_t scale16, offset, base;
    B64AVectorRule(int srcBlack, int srcWhite, int dstBlack, int dstWhite)
        : scale16((int64_t{dstWhite} - dstBlack) * 4096 / ((int64_t{srcWhite} - srcBlack) >> 6)),
          offset(srcBlack / 64),
          base(int64_t{dstBlack} * 4096 + 2048) {}
    uint8_t operator()(uint16_t v) const {
        // The step count is saturated to signed 16 bits before the multiply, and the clamp to
        // 0xFF000 keeps the result in 0..255 after the shift.
        const int64_t steps = Saturate16(static_cast<int32_t>((v >> 6) - offset));
        return static_cast<uint8_t>(std::clamp<int64_t>(steps * scale16 + base, 0, 0xFF000) >> 12);
    }
};

// 'b64a' -> ARGB by the level table, literally.
struct B64ALevelTable {
    std::array<int, 1025> entries{};
    B64ALevelTable(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
        const int64_t range = (int64_t{srcWhite} - srcBlack) >> 6;
        // scale is in units of 1/65536 per 6-bit step, and a range of 0 would divide by zero here.
        const int64_t scale = (int64_t{dstWhite} - dstBlack) * 65536 / range;
        for (int i = 0; i < 1024; ++i) {
            // The 64-bit arithmetic keeps narrow ranges from overflowing: with range 1 the scale
            // is 16711680, and entry 1023 needs about 1.7e10 before the clamp.
            const int64_t v = (i - (srcBlack >> 6)) * scale + int64_t{dstBlack} * 65536 + 32768;
            entries[i] = static_cast<int>(std::clamp<int64_t>(v, 0, 0xFF0000) >> 16);
        }
        // Index (v + 32) / 64 reaches 1024 for v ≥ 65504, so the extra entry repeats the last one.
        entries[1024] = entries[1023];
    }
    // Rounds to the nearest table entry, unlike the vector rule's truncating v >> 6.
    uint8_t operator()(uint16_t v) const { return static_cast<uint8_t>(entries[(v + 32) / 64]); }
};

}  // namespace models
