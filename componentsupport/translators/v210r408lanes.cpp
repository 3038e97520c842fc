#include "componentsupport/translators/v210r408lanes.h"

#include <immintrin.h>

#include "base/byteorder.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorvector.h"
#include "componentsupport/translators/v210groups.h"

// Kernels over AVX2 lanes pass 256-bit values between inlined functions;
// they never cross a real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kR408PixelBytes = 4;

// 32-bit lanes, one group each. Every sample sits in the low 16 bits of its
// lane with the high 16 bits zero, so the 16-bit operations (rounded mean,
// saturating subtract, minimum) act on it as on the 32-bit value. The
// transposes and shuffles stay inside 128-bit halves; at AVX2 the low half
// holds groups 0-3 and the high half groups 4-7.
struct Sse2Ints {
    using V = __m128i;
    static constexpr int kGroups = 4;

    static TARN_LANES_INLINE V Splat(int32_t v) { return _mm_set1_epi32(v); }
    static TARN_LANES_INLINE V And(V a, V b) { return _mm_and_si128(a, b); }
    static TARN_LANES_INLINE V Or(V a, V b) { return _mm_or_si128(a, b); }
    static TARN_LANES_INLINE V Add(V a, V b) { return _mm_add_epi32(a, b); }
    static TARN_LANES_INLINE V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
    // Constant counts once inlined.
    static TARN_LANES_INLINE V Right(V a, int bits) { return _mm_srli_epi32(a, bits); }
    static TARN_LANES_INLINE V Left(V a, int bits) { return _mm_slli_epi32(a, bits); }
    static TARN_LANES_INLINE V Mean(V a, V b) { return _mm_avg_epu16(a, b); }
    static TARN_LANES_INLINE V SaturatingSub(V a, V b) { return _mm_subs_epu16(a, b); }
    static TARN_LANES_INLINE V Min(V a, V b) { return _mm_min_epi16(a, b); }
    static TARN_LANES_INLINE V Low32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static TARN_LANES_INLINE V High32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static TARN_LANES_INLINE V Low64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    static TARN_LANES_INLINE V High64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
    // (a's high 64 bits, b's low 64 bits) and (a's low, b's high).
    static TARN_LANES_INLINE V HighLow64(V a, V b) {
        return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
    }
    static TARN_LANES_INLINE V LowHigh64(V a, V b) {
        return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 2));
    }
    // Lanes 0 and 2 of a, then of b; lanes 1 and 3 of a, then of b.
    static TARN_LANES_INLINE V Evens(V a, V b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static TARN_LANES_INLINE V Odds(V a, V b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // Each lane takes the next lane's word, the last lane `after`.
    static TARN_LANES_INLINE V NextGroups(V words, uint32_t after) {
        return _mm_or_si128(_mm_srli_si128(words, 4), _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(after)), 12));
    }
    // Each lane takes the previous lane's word, the first lane carry's lane 0;
    // carry's lane 0 becomes the last lane's word.
    static TARN_LANES_INLINE V PreviousGroups(V words, V& carry) {
        const V rotated = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 1, 0, 3));
        const V previous = _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(rotated), _mm_castsi128_ps(carry)));
        carry = rotated;
        return previous;
    }
    static TARN_LANES_INLINE V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static TARN_LANES_INLINE void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // v[k]: group k's 'v210' words.
    static TARN_LANES_INLINE void LoadGroups(const uint8_t* s, V v[4]) {
        for (int k = 0; k < 4; ++k) v[k] = Load(s + k * kV210GroupBytes);
    }
    static TARN_LANES_INLINE void StoreGroups(uint8_t* d, const V v[4]) {
        for (int k = 0; k < 4; ++k) Store(d + k * kV210GroupBytes, v[k]);
    }
    // v[k]: bytes 16k to 16k + 15 of the groups' 'r408' pixels.
    static TARN_LANES_INLINE void LoadPixels(const uint8_t* s, V v[6]) {
        for (int k = 0; k < 6; ++k) v[k] = Load(s + 16 * k);
    }
    static TARN_LANES_INLINE void StorePixels(uint8_t* d, const V v[6]) {
        for (int k = 0; k < 6; ++k) Store(d + 16 * k, v[k]);
    }
};

// AVX2 forms of the same steps; a 128-bit quantity of Sse2Ints is here a
// pair: the low half for groups 0-3, the high half for groups 4-7.
struct Avx2Ints {
    using V = __m256i;
    static constexpr int kGroups = 8;
    static constexpr int kHalfBytes = 4 * kV210GroupBytes;  // 'v210' bytes of groups 0-3
    static constexpr int kHalfPixelBytes = 4 * kV210GroupPixels * kR408PixelBytes;

    static TARN_TARGET_AVX2 inline V Splat(int32_t v) { return _mm256_set1_epi32(v); }
    static TARN_TARGET_AVX2 inline V And(V a, V b) { return _mm256_and_si256(a, b); }
    static TARN_TARGET_AVX2 inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static TARN_TARGET_AVX2 inline V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static TARN_TARGET_AVX2 inline V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static TARN_TARGET_AVX2 inline V Right(V a, int bits) { return _mm256_srli_epi32(a, bits); }
    static TARN_TARGET_AVX2 inline V Left(V a, int bits) { return _mm256_slli_epi32(a, bits); }
    static TARN_TARGET_AVX2 inline V Mean(V a, V b) { return _mm256_avg_epu16(a, b); }
    static TARN_TARGET_AVX2 inline V SaturatingSub(V a, V b) { return _mm256_subs_epu16(a, b); }
    static TARN_TARGET_AVX2 inline V Min(V a, V b) { return _mm256_min_epi16(a, b); }
    static TARN_TARGET_AVX2 inline V Low32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static TARN_TARGET_AVX2 inline V High32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static TARN_TARGET_AVX2 inline V Low64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static TARN_TARGET_AVX2 inline V High64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
    static TARN_TARGET_AVX2 inline V HighLow64(V a, V b) {
        return _mm256_castpd_si256(_mm256_shuffle_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), 0b0101));
    }
    static TARN_TARGET_AVX2 inline V LowHigh64(V a, V b) {
        return _mm256_castpd_si256(_mm256_shuffle_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), 0b1010));
    }
    static TARN_TARGET_AVX2 inline V Evens(V a, V b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static TARN_TARGET_AVX2 inline V Odds(V a, V b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static TARN_TARGET_AVX2 inline V NextGroups(V words, uint32_t after) {
        const V moved = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0));
        return _mm256_blend_epi32(moved, _mm256_set1_epi32(static_cast<int>(after)), 0x80);
    }
    static TARN_TARGET_AVX2 inline V PreviousGroups(V words, V& carry) {
        const V rotated = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
        const V previous = _mm256_blend_epi32(rotated, carry, 0x01);
        carry = rotated;
        return previous;
    }
    static TARN_TARGET_AVX2 inline V Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static TARN_TARGET_AVX2 inline void Store(uint8_t* p, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    // v[k]: (group k, group k + 4).
    static TARN_TARGET_AVX2 inline void LoadGroups(const uint8_t* s, V v[4]) {
        for (int k = 0; k < 4; k += 2) {
            const V low = Load(s + k * kV210GroupBytes), high = Load(s + kHalfBytes + k * kV210GroupBytes);
            v[k] = _mm256_permute2x128_si256(low, high, 0x20);
            v[k + 1] = _mm256_permute2x128_si256(low, high, 0x31);
        }
    }
    static TARN_TARGET_AVX2 inline void StoreGroups(uint8_t* d, const V v[4]) {
        for (int k = 0; k < 4; k += 2) {
            Store(d + k * kV210GroupBytes, _mm256_permute2x128_si256(v[k], v[k + 1], 0x20));
            Store(d + kHalfBytes + k * kV210GroupBytes, _mm256_permute2x128_si256(v[k], v[k + 1], 0x31));
        }
    }
    // v[k]: (bytes 16k … of groups 0-3, the same of groups 4-7).
    static TARN_TARGET_AVX2 inline void LoadPixels(const uint8_t* s, V v[6]) {
        for (int k = 0; k < 6; k += 2) {
            const V low = Load(s + 16 * k), high = Load(s + kHalfPixelBytes + 16 * k);
            v[k] = _mm256_permute2x128_si256(low, high, 0x20);
            v[k + 1] = _mm256_permute2x128_si256(low, high, 0x31);
        }
    }
    static TARN_TARGET_AVX2 inline void StorePixels(uint8_t* d, const V v[6]) {
        for (int k = 0; k < 6; k += 2) {
            Store(d + 16 * k, _mm256_permute2x128_si256(v[k], v[k + 1], 0x20));
            Store(d + kHalfPixelBytes + 16 * k, _mm256_permute2x128_si256(v[k], v[k + 1], 0x31));
        }
    }
};

// Rows become columns inside each 128-bit half.
template <class I>
TARN_LANES_INLINE void Transpose4(typename I::V v[4]) {
    const typename I::V t0 = I::Low32(v[0], v[1]), t1 = I::Low32(v[2], v[3]);
    const typename I::V t2 = I::High32(v[0], v[1]), t3 = I::High32(v[2], v[3]);
    v[0] = I::Low64(t0, t1);
    v[1] = I::High64(t0, t1);
    v[2] = I::Low64(t2, t3);
    v[3] = I::High64(t2, t3);
}

// The six pixels' words of each group (pixel[n], one lane a group) in the
// order the groups' 24 bytes each lie in memory, and back. Memory holds, per
// four groups, (g0 p0-p3), (g0 p4-p5, g1 p0-p1), (g1 p2-p5), the same for
// g2 and g3.
template <class I>
TARN_LANES_INLINE void PixelsToMemory(typename I::V pixel[6], typename I::V out[6]) {
    Transpose4<I>(pixel);  // now pixel[k] = group k's p0-p3
    const typename I::V fourFive01 = I::Low32(pixel[4], pixel[5]), fourFive23 = I::High32(pixel[4], pixel[5]);
    out[0] = pixel[0];
    out[1] = I::Low64(fourFive01, pixel[1]);
    out[2] = I::High64(pixel[1], fourFive01);
    out[3] = pixel[2];
    out[4] = I::Low64(fourFive23, pixel[3]);
    out[5] = I::High64(pixel[3], fourFive23);
}

template <class I>
TARN_LANES_INLINE void MemoryToPixels(const typename I::V in[6], typename I::V pixel[6]) {
    const typename I::V fourFive01 = I::LowHigh64(in[1], in[2]), fourFive23 = I::LowHigh64(in[4], in[5]);
    pixel[0] = in[0];
    pixel[1] = I::HighLow64(in[1], in[2]);
    pixel[2] = in[3];
    pixel[3] = I::HighLow64(in[4], in[5]);
    Transpose4<I>(pixel);
    pixel[4] = I::Evens(fourFive01, fourFive23);
    pixel[5] = I::Odds(fourFive01, fourFive23);
}

// ---- 'v210' to 'r408' ----

template <class I>
TARN_LANES_INLINE typename I::V Sample(typename I::V words, int shift) {
    return I::And(I::Right(words, shift), I::Splat(kV210TenBitMax));
}

// (s + 2) >> 2; only 256 exceeds 255, and it loses its one bit 8.
template <class I>
TARN_LANES_INLINE typename I::V EightBits(typename I::V words, int shift) {
    const typename I::V e = I::Right(I::Add(Sample<I>(words, shift), I::Splat(2)), 2);
    return I::Sub(e, I::Right(e, 8));
}

template <class I>
TARN_LANES_INLINE typename I::V R408Pixel(typename I::V luma, typename I::V cb, typename I::V cr) {
    return I::Or(I::Or(I::Splat(0xFF), I::Left(I::SaturatingSub(luma, I::Splat(16)), 8)),
                 I::Or(I::Left(cb, 16), I::Left(cr, 24)));
}

// `after` is word 0 of the group after the block, whose chroma pixel 5 of
// the block's last group mixes with its own.
template <class I>
TARN_LANES_INLINE void DecodeBlock(const uint8_t* s, uint8_t* d, uint32_t after) {
    using V = typename I::V;
    V w[4];
    I::LoadGroups(s, w);
    Transpose4<I>(w);
    const V next = I::NextGroups(w[0], after);
    const V cb0 = EightBits<I>(w[0], 0), cr0 = EightBits<I>(w[0], 20), cb2 = EightBits<I>(w[1], 10);
    const V cr2 = EightBits<I>(w[2], 0), cb4 = EightBits<I>(w[2], 20), cr4 = EightBits<I>(w[3], 10);
    const V cbNext = EightBits<I>(next, 0), crNext = EightBits<I>(next, 20);
    V pixel[6] = {R408Pixel<I>(EightBits<I>(w[0], 10), cb0, cr0),
                  R408Pixel<I>(EightBits<I>(w[1], 0), I::Mean(cb0, cb2), I::Mean(cr0, cr2)),
                  R408Pixel<I>(EightBits<I>(w[1], 20), cb2, cr2),
                  R408Pixel<I>(EightBits<I>(w[2], 10), I::Mean(cb2, cb4), I::Mean(cr2, cr4)),
                  R408Pixel<I>(EightBits<I>(w[3], 0), cb4, cr4),
                  R408Pixel<I>(EightBits<I>(w[3], 20), I::Mean(cb4, cbNext), I::Mean(cr4, crNext))};
    V out[6];
    PixelsToMemory<I>(pixel, out);
    I::StorePixels(d, out);
}

// Whole blocks of full groups. The group after a block is read only when
// the width reaches into it; a block ending the row hands its last group's
// own chroma as the next, so pixel 5 keeps pixel 4's.
template <class I>
TARN_LANES_INLINE int V210ToR408Row(const uint8_t* s, uint8_t* d, int width) {
    const int blocks = width > 0 ? width / (I::kGroups * kV210GroupPixels) : 0;
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* block = s + b * I::kGroups * kV210GroupBytes;
        const uint8_t* after = block + I::kGroups * kV210GroupBytes;
        uint32_t next;
        if ((b + 1) * I::kGroups * kV210GroupPixels < width) {
            next = load_le32(after);
        } else {
            const uint32_t cb4 = (load_le32(after - 8) >> 20) & kV210TenBitMax;
            const uint32_t cr4 = (load_le32(after - 4) >> 10) & kV210TenBitMax;
            next = cb4 | cr4 << 20;
        }
        DecodeBlock<I>(block, d + b * I::kGroups * kV210GroupPixels * kR408PixelBytes, next);
    }
    return blocks * I::kGroups;
}

// ---- 'r408' to 'v210' ----

// (Y' + 16) × 4, which passes 1023 exactly from Y' 240 up.
template <class I>
TARN_LANES_INLINE typename I::V Luma10(typename I::V pixel) {
    const typename I::V y = I::And(I::Right(pixel, 8), I::Splat(0xFF));
    return I::Min(I::Add(I::Left(y, 2), I::Splat(64)), I::Splat(kV210TenBitMax));
}

// Byte 2 (Cb) or 3 (Cr) of each pixel word.
template <class I>
TARN_LANES_INLINE typename I::V ChromaByte(typename I::V pixel, int byte) {
    return I::And(I::Right(pixel, 8 * byte), I::Splat(0xFF));
}

// C[k − 1] + 2 C[k] + C[k + 1] of the chroma byte.
template <class I>
TARN_LANES_INLINE typename I::V Filtered(typename I::V left, typename I::V own, typename I::V right, int byte) {
    const typename I::V c = ChromaByte<I>(own, byte);
    return I::Add(I::Add(ChromaByte<I>(left, byte), I::Add(c, c)), ChromaByte<I>(right, byte));
}

template <class I>
TARN_LANES_INLINE typename I::V V210Word(typename I::V first, typename I::V second, typename I::V third) {
    return I::Or(I::Or(first, I::Left(second, 10)), I::Left(third, 20));
}

// `carry` holds (lane 0) the pixel left of the block's first group.
template <class I>
TARN_LANES_INLINE void EncodeBlock(const uint8_t* s, uint8_t* d, typename I::V& carry) {
    using V = typename I::V;
    constexpr int kCb = 2, kCr = 3;
    V in[6], p[6];
    I::LoadPixels(s, in);
    MemoryToPixels<I>(in, p);
    const V left = I::PreviousGroups(p[5], carry);
    V w[4] = {V210Word<I>(Filtered<I>(left, p[0], p[1], kCb), Luma10<I>(p[0]), Filtered<I>(left, p[0], p[1], kCr)),
              V210Word<I>(Luma10<I>(p[1]), Filtered<I>(p[1], p[2], p[3], kCb), Luma10<I>(p[2])),
              V210Word<I>(Filtered<I>(p[1], p[2], p[3], kCr), Luma10<I>(p[3]), Filtered<I>(p[3], p[4], p[5], kCb)),
              V210Word<I>(Luma10<I>(p[4]), Filtered<I>(p[3], p[4], p[5], kCr), Luma10<I>(p[5]))};
    Transpose4<I>(w);
    I::StoreGroups(d, w);
}

template <class I>
TARN_LANES_INLINE int R408ToV210Row(const uint8_t* s, uint8_t* d, int width) {
    const int blocks = width > 0 ? width / (I::kGroups * kV210GroupPixels) : 0;
    // The row's first pixel is its own left neighbour.
    typename I::V carry = I::Splat(blocks > 0 ? static_cast<int32_t>(load_le32(s)) : 0);
    for (int b = 0; b < blocks; ++b) {
        EncodeBlock<I>(s + b * I::kGroups * kV210GroupPixels * kR408PixelBytes, d + b * I::kGroups * kV210GroupBytes,
                      carry);
    }
    return blocks * I::kGroups;
}

int V210ToR408RowSse2(const uint8_t* s, uint8_t* d, int width) { return V210ToR408Row<Sse2Ints>(s, d, width); }
TARN_TARGET_AVX2 int V210ToR408RowAvx2(const uint8_t* s, uint8_t* d, int width) {
    return V210ToR408Row<Avx2Ints>(s, d, width);
}
int R408ToV210RowSse2(const uint8_t* s, uint8_t* d, int width) { return R408ToV210Row<Sse2Ints>(s, d, width); }
TARN_TARGET_AVX2 int R408ToV210RowAvx2(const uint8_t* s, uint8_t* d, int width) {
    return R408ToV210Row<Avx2Ints>(s, d, width);
}

}  // namespace

R408LanesRow V210ToR408LanesRow() {
    return ActiveVectorLevel() >= VectorLevel::kAVX2 ? V210ToR408RowAvx2 : V210ToR408RowSse2;
}

R408LanesRow R408ToV210LanesRow() {
    return ActiveVectorLevel() >= VectorLevel::kAVX2 ? R408ToV210RowAvx2 : R408ToV210RowSse2;
}
