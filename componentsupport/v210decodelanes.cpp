/*
 * Converts a run of decoded Y'CbCr pixels to red, green and blue in double lanes, two pixels per
 * step with SSE2 or four with AVX2. DecodeRunToRgb picks the lane width from the active vector
 * level and turns the rounding into a template argument. Run then handles each step in the same
 * order: the matrix, an optional rescale of levels, the interpolated look-up and the rounding.
 */
#include "componentsupport/v210decodelanes.h"

#include "componentsupport/translatorlanes.h"
#include "componentsupport/translatorvector.h"

// Kernels over AVX2 lanes pass 256-bit values between inlined functions;
// they never cross a real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

template <class L>
struct Rounded {
    // The rounding is fixed at compile time. kArgb adds 2 and kTenBit adds 0.5 before truncating
    // with a top of 1023, so 1021.5 gives 1023 under kArgb and 1022 under kTenBit. kB64A falls
    // through to the 16-bit rounding.
    template <DecodeRounding kRounding>
    static TARN_LANES_INLINE typename L::Int Round(typename L::Double v) {
        if constexpr (kRounding == DecodeRounding::kArgb) return LanesClampTruncate<L>(L::Add(v, L::Splat(2.0)), 1023);
        if constexpr (kRounding == DecodeRounding::kTenBit)
            return LanesClampTruncate<L>(L::Add(v, L::Splat(0.5)), 1023);
        return LanesRound16<L>(v);
    }
};

// These are aligned loads. The run's arrays are 32-byte aligned and i advances by the lane count,
// so each SSE2 load starts on a 16-byte boundary and each AVX2 load on a 32-byte one.
inline __m128d LoadLanes(const double* at, Sse2Lanes) { return _mm_load_pd(at); }
TARN_TARGET_AVX2 inline __m256d LoadLanes(const double* at, Avx2Lanes) { return _mm256_load_pd(at); }
inline __m128d Divide(__m128d a, __m128d b) { return _mm_div_pd(a, b); }
TARN_TARGET_AVX2 inline __m256d Divide(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }

// Both lane widths give their 32-bit results in one 128-bit register. Four lanes store all of it
// and two lanes only its low 64 bits, so a step writes just its own pixels.
template <class L>
TARN_LANES_INLINE void StoreLanes(int32_t* at, typename L::Int v) {
    if constexpr (L::kCount == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
    }
}

template <class L, DecodeRounding kRounding>
TARN_LANES_INLINE void Run(const DecodedRun& run, int count, const ColorMatrix& m, const InterpolationTable& table,
                           int32_t* red, int32_t* green, int32_t* blue, const DecodeLevels& levels) {
    const typename L::Double range = L::Splat(levels.range), sourceRange = L::Splat(levels.sourceRange),
                             black = L::Splat(levels.black);
    typename L::Double e[9];
    for (int i = 0; i < 9; ++i) e[i] = L::Splat(m[i]);
    // Matrix row r writes out[r], so rows 0, 1 and 2 give blue, green and red.
    int32_t* out[3] = {blue, green, red};
    for (int i = 0; i < count; i += L::kCount) {
        const typename L::Double cb = LoadLanes(run.cb + i, L{}), y = LoadLanes(run.y + i, L{}),
                                 cr = LoadLanes(run.cr + i, L{});
        for (int r = 0; r < 3; ++r) {
            typename L::Double v =
                L::Add(L::Add(L::Mul(e[3 * r], cb), L::Mul(e[3 * r + 1], y)), L::Mul(e[3 * r + 2], cr));
            // Only the 10-bit rounding rescales before the look-up. It multiplies by range, then
            // divides by sourceRange, then adds black.
            if constexpr (kRounding == DecodeRounding::kTenBit)
                v = L::Add(Divide(L::Mul(v, range), sourceRange), black);
            StoreLanes<L>(out[r] + i, Rounded<L>::template Round<kRounding>(LanesLookUpInterpolated<L>(table, v)));
        }
    }
}

template <DecodeRounding kRounding>
void RunSse2(const DecodedRun& run, int count, const ColorMatrix& m, const InterpolationTable& table, int32_t* red,
             int32_t* green, int32_t* blue, const DecodeLevels& levels) {
    Run<Sse2Lanes, kRounding>(run, count, m, table, red, green, blue, levels);
}

template <DecodeRounding kRounding>
TARN_TARGET_AVX2 void RunAvx2(const DecodedRun& run, int count, const ColorMatrix& m, const InterpolationTable& table,
                              int32_t* red, int32_t* green, int32_t* blue, const DecodeLevels& levels) {
    Run<Avx2Lanes, kRounding>(run, count, m, table, red, green, blue, levels);
}

}  // namespace

void DecodeRunToRgb(const DecodedRun& run, int count, const ColorMatrix& matrix, const InterpolationTable& table,
                    DecodeRounding rounding, int32_t red[kDecodeRun], int32_t green[kDecodeRun],
                    int32_t blue[kDecodeRun], const DecodeLevels& levels) {
    // Any level other than AVX2 runs the SSE2 lanes.
    const bool avx2 = ActiveVectorLevel() == VectorLevel::kAVX2;
    // Each case calls its own instantiation, so the rounding test in Round is resolved at compile
    // time.
    switch (rounding) {
        case DecodeRounding::kArgb:
            (avx2 ? RunAvx2<DecodeRounding::kArgb> : RunSse2<DecodeRounding::kArgb>)(run, count, matrix, table, red,
                                                                                     green, blue, levels);
            break;
        case DecodeRounding::kB64A:
            (avx2 ? RunAvx2<DecodeRounding::kB64A> : RunSse2<DecodeRounding::kB64A>)(run, count, matrix, table, red,
                                                                                     green, blue, levels);
            break;
        case DecodeRounding::kTenBit:
            (avx2 ? RunAvx2<DecodeRounding::kTenBit> : RunSse2<DecodeRounding::kTenBit>)(run, count, matrix, table, red,
                                                                                         green, blue, levels);
            break;
    }
}
