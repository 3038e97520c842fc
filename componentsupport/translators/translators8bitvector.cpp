// The vector bodies of translators8bit.h in SSE2, and the steps of the
// 'v210' pair, whose goal is a copy's speed and which both of its bodies
// run, in AVX2 too. Each works on whole
// blocks of a row and finishes the row through the scalar row code (or,
// for the two formula bodies, through their own rule one value at a time),
// so no body reads or writes past the width. Loads and stores are
// unaligned: the entries' alignment rules decide which body runs, not what
// it may touch.
#include <immintrin.h>

#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translators8bitrows.h"
#include "componentsupport/translators/translatorvector.h"

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Mask32(uint32_t m) { return _mm_set1_epi32(static_cast<int>(m)); }

// Reverses the bytes of each 32-bit lane.
inline __m128i SwapBytes32(__m128i v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}

// ---- 'v210' <-> '2vuy': 24 pixels (four groups) per step ----

constexpr int kV210StepPixels = 24;
constexpr int kV210StepBytes = 64;
constexpr int k2vuyV210StepBytes = 48;

// Four 'v210' words into their twelve samples' top eight bits, in bytes 0-11.
inline __m128i V210WordsToBytes(__m128i w) {
    __m128i x = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 2), Mask32(0xFF)),
                                          _mm_and_si128(_mm_srli_epi32(w, 4), Mask32(0xFF00))),
                             _mm_and_si128(_mm_srli_epi32(w, 6), Mask32(0xFF0000)));
    // Three bytes from each word: six in each 64-bit half, then twelve in a row.
    const __m128i lowWord = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    x = _mm_or_si128(_mm_and_si128(x, lowWord), _mm_srli_epi64(_mm_andnot_si128(lowWord, x), 8));
    return _mm_or_si128(_mm_move_epi64(x), _mm_slli_si128(_mm_srli_si128(x, 8), 6));
}

// Twelve '2vuy' samples (bytes 0-11) into four 'v210' words.
inline __m128i BytesToV210Words(__m128i c) {
    const __m128i sixBytes = _mm_set_epi32(0, 0, 0xFFFF, -1);
    __m128i x =
        _mm_or_si128(_mm_and_si128(c, sixBytes), _mm_and_si128(_mm_slli_si128(c, 2), _mm_slli_si128(sixBytes, 8)));
    const __m128i lowWord = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    x = _mm_or_si128(_mm_and_si128(x, lowWord), _mm_and_si128(_mm_slli_epi64(x, 8), _mm_slli_epi64(lowWord, 32)));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(x, Mask32(0xFF)), 2),
                                     _mm_slli_epi32(_mm_and_si128(x, Mask32(0xFF00)), 4)),
                        _mm_slli_epi32(_mm_and_si128(x, Mask32(0xFF0000)), 6));
}

void V210RowTo2vuySse2(const uint8_t* s, uint8_t* d, int width) {
    const int steps = width / kV210StepPixels;
    for (int i = 0; i < steps; ++i, s += kV210StepBytes, d += k2vuyV210StepBytes) {
        const __m128i c0 = V210WordsToBytes(Load(s));
        const __m128i c1 = V210WordsToBytes(Load(s + 16));
        const __m128i c2 = V210WordsToBytes(Load(s + 32));
        const __m128i c3 = V210WordsToBytes(Load(s + 48));
        Store(d, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        Store(d + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        Store(d + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
    V210RowTo2vuy(s, d, width - steps * kV210StepPixels);
}

void TwoVuyRowToV210Sse2(const uint8_t* s, uint8_t* d, int width) {
    const int steps = width / kV210StepPixels;
    for (int i = 0; i < steps; ++i, s += k2vuyV210StepBytes, d += kV210StepBytes) {
        const __m128i r0 = Load(s), r1 = Load(s + 16), r2 = Load(s + 32);
        Store(d, BytesToV210Words(r0));
        Store(d + 16, BytesToV210Words(_mm_or_si128(_mm_srli_si128(r0, 12), _mm_slli_si128(r1, 4))));
        Store(d + 32, BytesToV210Words(_mm_or_si128(_mm_srli_si128(r1, 8), _mm_slli_si128(r2, 8))));
        Store(d + 48, BytesToV210Words(_mm_srli_si128(r2, 4)));
    }
    TwoVuyRowToV210(s, d, width - steps * kV210StepPixels);
}

// At AVX2, two groups (32 'v210' bytes, 24 '2vuy' bytes) a step; 'v210'
// to '2vuy' takes four a step, so that its stores are 32 and 16 bytes, and
// finishes a row with one step of two.
constexpr int kV210Avx2StepPixels = 12;

// Each sample's top eight bits sit in a 16-bit window of its word: bytes
// (0, 1) shifted right by 2, (1, 2) by 4, (2, 3) by 6. Per lane the first
// eight windows, then the last four; an unsigned multiply-high by 2^(16 − k)
// shifts by k, and the low bytes are the samples.
struct V210Avx2Unpack {
    __m256i firstWindows, lastWindows, firstShifts, lastShifts, firstBytes, lastBytes;
};

TARN_TARGET_AVX2 inline V210Avx2Unpack MakeV210Avx2Unpack() {
    constexpr char z = -1;
    return {_mm256_setr_epi8(0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 8, 9, 9, 10, 0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 8, 9,
                             9, 10),
            _mm256_setr_epi8(10, 11, 12, 13, 13, 14, 14, 15, z, z, z, z, z, z, z, z, 10, 11, 12, 13, 13, 14, 14, 15, z,
                             z, z, z, z, z, z, z),
            _mm256_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 14, 1 << 12, 1 << 10, 1 << 14, 1 << 12, 1 << 14,
                              1 << 12, 1 << 10, 1 << 14, 1 << 12, 1 << 10, 1 << 14, 1 << 12),
            _mm256_setr_epi16(1 << 10, 1 << 14, 1 << 12, 1 << 10, 0, 0, 0, 0, 1 << 10, 1 << 14, 1 << 12, 1 << 10, 0, 0,
                              0, 0),
            _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, z, z, z, z, z, z, z, z, 0, 2, 4, 6, 8, 10, 12, 14, z, z, z, z,
                             z, z, z, z),
            _mm256_setr_epi8(z, z, z, z, z, z, z, z, 0, 2, 4, 6, z, z, z, z, z, z, z, z, z, z, z, z, 0, 2, 4, 6, z, z,
                             z, z)};
}

// The twelve '2vuy' bytes of each group of a pair, in dwords 0-2 and 4-6.
TARN_TARGET_AVX2 inline __m256i V210GroupPairToBytes(const uint8_t* s, const V210Avx2Unpack& u) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i first = _mm256_mulhi_epu16(_mm256_shuffle_epi8(w, u.firstWindows), u.firstShifts);
    const __m256i last = _mm256_mulhi_epu16(_mm256_shuffle_epi8(w, u.lastWindows), u.lastShifts);
    return _mm256_or_si256(_mm256_shuffle_epi8(first, u.firstBytes), _mm256_shuffle_epi8(last, u.lastBytes));
}

// The AVX2 steps of the pair ask for the source and destination lines a
// little ahead of them. Without it the loops wait on the last-level cache
// for both rows (where a capture frame usually is); with it a 1080 frame
// costs what moving its larger side costs (measured with the four-group
// steps: 'v210' to '2vuy' about 15 % faster, '2vuy' to 'v210' about 6 %;
// the distances matter little between 384 and 2048 bytes). A prefetch never faults, past the frame too.
constexpr int kReadAhead = 1024;
constexpr int kWriteAhead = 768;

inline void PrefetchAhead(const uint8_t* s, const uint8_t* d) {
    _mm_prefetch(reinterpret_cast<const char*>(s + kReadAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(d + kWriteAhead), _MM_HINT_T0);
}

TARN_TARGET_AVX2 void V210RowTo2vuyAvx2(const uint8_t* s, uint8_t* d, int width) {
    const V210Avx2Unpack u = MakeV210Avx2Unpack();
    // Two pairs (48 bytes) a step, as one 32- and one 16-byte store: the
    // first pair's bytes and the second's first two dwords, then the rest.
    const __m256i firstPair = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
    const __m256i secondPair = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 1);
    const int steps = width / kV210StepPixels;
    for (int i = 0; i < steps; ++i, s += kV210StepBytes, d += k2vuyV210StepBytes) {
        PrefetchAhead(s, d);
        const __m256i first = _mm256_permutevar8x32_epi32(V210GroupPairToBytes(s, u), firstPair);
        const __m256i second = _mm256_permutevar8x32_epi32(V210GroupPairToBytes(s + 32, u), secondPair);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blend_epi32(first, second, 0xC0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm256_castsi256_si128(second));
    }
    int left = width - steps * kV210StepPixels;
    if (left >= kV210Avx2StepPixels) {
        const __m256i bytes = _mm256_permutevar8x32_epi32(V210GroupPairToBytes(s, u), firstPair);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(bytes, 1));
        s += 32;
        d += 24;
        left -= kV210Avx2StepPixels;
    }
    V210RowTo2vuy(s, d, left);
}

TARN_TARGET_AVX2 void TwoVuyRowToV210Avx2(const uint8_t* s, uint8_t* d, int width) {
    const int steps = width / kV210Avx2StepPixels;
    // Twelve samples to each lane, three to a word as (s0, s1) 16-bit halves
    // for a multiply-add by (4, 4096), and s2 alone in byte 2 to shift by 6.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i pairs = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 0, -1, 1, -1, 3, -1,
                                           4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i thirds = _mm256_setr_epi8(-1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1,
                                            -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1);
    const __m256i weights = _mm256_set1_epi32(4096 << 16 | 4);
    for (int i = 0; i < steps; ++i, s += 24, d += 32) {
        PrefetchAhead(s, d);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
        const __m256i samples =
            _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
        const __m256i words = _mm256_or_si256(_mm256_madd_epi16(_mm256_shuffle_epi8(samples, pairs), weights),
                                              _mm256_slli_epi32(_mm256_shuffle_epi8(samples, thirds), 6));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), words);
    }
    TwoVuyRowToV210(s, d, width - steps * kV210Avx2StepPixels);
}

// ---- the chroma of the next pair, for the filters ----

// The pairs of a 16-byte block of '2vuy' each followed by the next pair:
// the block shifted one pair down, the pair after the block on top. At the
// row's end there is none and the last pair stands for itself.
inline __m128i NextPairs(__m128i block, const uint8_t* after, bool rowEnd) {
    const __m128i top = rowEnd ? _mm_and_si128(block, _mm_set_epi32(-1, 0, 0, 0))
                               : _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(load_le32(after))), 12);
    return _mm_or_si128(_mm_srli_si128(block, 4), top);
}

// ---- '2vuy' -> 'r408': four pairs per step ----

void TwoVuyRowToR408Sse2(const uint8_t* s, uint8_t* d, int pairs, bool chromaFilter) {
    const int steps = pairs / 4;
    const __m128i alpha = Mask32(0xFF);
    for (int i = 0; i < steps; ++i, s += 16, d += 32) {
        const __m128i block = Load(s);
        const __m128i luma = _mm_subs_epu8(block, Mask32(0x10001000));  // Cb, Y0', Cr, Y1'
        const bool rowEnd = i + 1 == steps && pairs % 4 == 0;
        const __m128i odd = chromaFilter ? _mm_avg_epu8(block, NextPairs(block, s + 16, rowEnd)) : block;
        const __m128i pixel0 = _mm_or_si128(_mm_or_si128(alpha, _mm_and_si128(luma, Mask32(0xFF00))),
                                            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(luma, alpha), 16),
                                                         _mm_slli_epi32(_mm_and_si128(luma, Mask32(0xFF0000)), 8)));
        const __m128i pixel1 =
            _mm_or_si128(_mm_or_si128(alpha, _mm_and_si128(_mm_srli_epi32(luma, 16), Mask32(0xFF00))),
                         _mm_or_si128(_mm_slli_epi32(_mm_and_si128(odd, alpha), 16),
                                      _mm_slli_epi32(_mm_and_si128(odd, Mask32(0xFF0000)), 8)));
        Store(d, _mm_unpacklo_epi32(pixel0, pixel1));
        Store(d + 16, _mm_unpackhi_epi32(pixel0, pixel1));
    }
    TwoVuyRowToR408(s, d, pairs - steps * 4, chromaFilter);
}

// ---- 'r408' -> '2vuy': four pairs per step ----

// Two 'r408' pairs into two '2vuy' pairs, in the low word of each 64-bit half.
inline __m128i R408PairsTo2vuy(__m128i x, bool chromaFilter) {
    const __m128i lumaUp = _mm_adds_epu8(x, Mask32(0x1000));  // Y' + 16, saturated at 255
    const __m128i second = _mm_srli_epi64(lumaUp, 32);
    const __m128i chroma = chromaFilter ? _mm_avg_epu8(lumaUp, second) : lumaUp;
    const __m128i pair = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(chroma, 16), Mask32(0xFF)), _mm_and_si128(lumaUp, Mask32(0xFF00))),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(chroma, 8), Mask32(0xFF0000)),
                     _mm_and_si128(_mm_slli_epi32(second, 16), Mask32(0xFF000000))));
    return _mm_shuffle_epi32(pair, _MM_SHUFFLE(3, 1, 2, 0));
}

void R408RowTo2vuySse2(const uint8_t* s, uint8_t* d, int pairs, bool chromaFilter) {
    const int steps = pairs / 4;
    for (int i = 0; i < steps; ++i, s += 32, d += 16) {
        Store(d,
              _mm_unpacklo_epi64(R408PairsTo2vuy(Load(s), chromaFilter), R408PairsTo2vuy(Load(s + 16), chromaFilter)));
    }
    R408RowTo2vuy(s, d, pairs - steps * 4, chromaFilter);
}

// ---- '2vuy' -> 'r4fl': four pairs per step ----

// Four pixels (A, Y', Cb, Cr vectors) as big-endian floats.
inline void StoreR4flPixels(uint8_t* d, __m128 a, __m128 y, __m128 cb, __m128 cr) {
    _MM_TRANSPOSE4_PS(a, y, cb, cr);
    Store(d, SwapBytes32(_mm_castps_si128(a)));
    Store(d + 16, SwapBytes32(_mm_castps_si128(y)));
    Store(d + 32, SwapBytes32(_mm_castps_si128(cb)));
    Store(d + 48, SwapBytes32(_mm_castps_si128(cr)));
}

// Two pairs: `chroma` holds their (Cb, Cr) and `next` the following pairs'.
inline void TwoPairsToR4fl(uint8_t* d, __m128i luma, __m128 chroma, __m128 next, bool chromaFilter) {
    const __m128 step = _mm_set1_ps(kR4flStep);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 mixed = chromaFilter ? _mm_add_ps(_mm_mul_ps(half, chroma), _mm_mul_ps(half, next)) : chroma;
    // Per pixel: pixel 0 of a pair its own chroma, pixel 1 the mixed one.
    const __m128 cb = _mm_shuffle_ps(chroma, mixed, _MM_SHUFFLE(2, 0, 2, 0));  // cb0 cb1 cb0' cb1'
    const __m128 cr = _mm_shuffle_ps(chroma, mixed, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 y = _mm_cvtepi32_ps(_mm_sub_epi32(luma, _mm_set1_epi32(16)));
    StoreR4flPixels(d, _mm_set1_ps(1.0f), _mm_mul_ps(y, step),
                    _mm_mul_ps(_mm_shuffle_ps(cb, cb, _MM_SHUFFLE(3, 1, 2, 0)), step),
                    _mm_mul_ps(_mm_shuffle_ps(cr, cr, _MM_SHUFFLE(3, 1, 2, 0)), step));
}

void TwoVuyRowToR4flSse2(const uint8_t* s, uint8_t* d, int pairs, bool chromaFilter) {
    const int steps = pairs / 4;
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < steps; ++i, s += 16, d += 128) {
        const __m128i block = Load(s);
        const bool rowEnd = i + 1 == steps && pairs % 4 == 0;
        const __m128i nextBlock = NextPairs(block, s + 16, rowEnd);
        // 16-bit samples, then per 32-bit lane (chroma, luma).
        const __m128i low = _mm_unpacklo_epi8(block, zero), high = _mm_unpackhi_epi8(block, zero);
        const __m128i chromaMask = _mm_set1_epi32(0xFFFF);
        const __m128 chromaLow = _mm_cvtepi32_ps(_mm_and_si128(low, chromaMask));  // cb0 cr0 cb1 cr1
        const __m128 chromaHigh = _mm_cvtepi32_ps(_mm_and_si128(high, chromaMask));
        const __m128 nextLow = _mm_cvtepi32_ps(_mm_and_si128(_mm_unpacklo_epi8(nextBlock, zero), chromaMask));
        const __m128 nextHigh = _mm_cvtepi32_ps(_mm_and_si128(_mm_unpackhi_epi8(nextBlock, zero), chromaMask));
        TwoPairsToR4fl(d, _mm_srli_epi32(low, 16), chromaLow, nextLow, chromaFilter);
        TwoPairsToR4fl(d + 64, _mm_srli_epi32(high, 16), chromaHigh, nextHigh, chromaFilter);
    }
    TwoVuyRowToR4fl(s, d, pairs - steps * 4, chromaFilter);
}

// ---- 'r4fl' -> '2vuy' by the vector rule: two pairs per step ----

// The fused v × 127.5 + 8 of single precision: the product is exact in
// double, so one rounding from there gives the fused result.
inline __m128 HalfLuma(__m128 y) {
    const __m128d scale = _mm_set1_pd(127.5), offset = _mm_set1_pd(8.0);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(y), scale), offset);
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(y, y)), scale), offset);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// Saturated to 0 … 255 (NaN to 0 by the operand order) and truncated.
inline __m128i SaturateTruncate(__m128 v) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

void R4flRowTo2vuyByVectorRule(const uint8_t* s, uint8_t* d, int pairs, bool chromaFilter) {
    for (int j = 0; j < pairs; ++j, s += 32, d += 4) {
        const float cb = LoadBigFloat(s + 8), cr = LoadBigFloat(s + 12);
        d[0] = R4flChromaByVectorRule(cb, chromaFilter ? LoadBigFloat(s + 24) : cb);
        d[1] = R4flLumaByVectorRule(LoadBigFloat(s + 4));
        d[2] = R4flChromaByVectorRule(cr, chromaFilter ? LoadBigFloat(s + 28) : cr);
        d[3] = R4flLumaByVectorRule(LoadBigFloat(s + 20));
    }
}

void R4flRowTo2vuySse2(const uint8_t* s, uint8_t* d, int pairs, bool chromaFilter) {
    const int steps = pairs / 2;
    const __m128 scale = _mm_set1_ps(127.5f);
    for (int i = 0; i < steps; ++i, s += 64, d += 8) {
        __m128 a = _mm_castsi128_ps(SwapBytes32(Load(s)));
        __m128 y = _mm_castsi128_ps(SwapBytes32(Load(s + 16)));
        __m128 cb = _mm_castsi128_ps(SwapBytes32(Load(s + 32)));
        __m128 cr = _mm_castsi128_ps(SwapBytes32(Load(s + 48)));
        _MM_TRANSPOSE4_PS(a, y, cb, cr);
        const __m128 halfY = HalfLuma(y);
        const __m128i luma = SaturateTruncate(_mm_add_ps(halfY, halfY));
        const __m128 halfCb = _mm_mul_ps(cb, scale), halfCr = _mm_mul_ps(cr, scale);
        const __m128 even = _mm_shuffle_ps(halfCb, halfCr, _MM_SHUFFLE(2, 0, 2, 0));  // cb0 cb1 cr0 cr1
        const __m128 odd = chromaFilter ? _mm_shuffle_ps(halfCb, halfCr, _MM_SHUFFLE(3, 1, 3, 1)) : even;
        const __m128 sums = _mm_add_ps(even, odd);
        const __m128i chroma = SaturateTruncate(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(3, 1, 2, 0)));
        const __m128i lumaWords = _mm_packs_epi32(luma, luma), chromaWords = _mm_packs_epi32(chroma, chroma);
        const __m128i lumaBytes = _mm_packus_epi16(lumaWords, lumaWords);
        const __m128i chromaBytes = _mm_packus_epi16(chromaWords, chromaWords);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(chromaBytes, lumaBytes));
    }
    R4flRowTo2vuyByVectorRule(s, d, pairs - steps * 2, chromaFilter);
}

// ---- alpha keys ----

void AlphaRowTo2vuyByVectorRule(const uint8_t* s, uint8_t* d, int pairs) {
    for (int j = 0; j < pairs; ++j, s += 8, d += 4) {
        d[0] = 128;
        d[1] = AlphaLumaByVectorRule(s[0]);
        d[2] = 128;
        d[3] = AlphaLumaByVectorRule(s[4]);
    }
}

// Eight ARGB pixels into four '2vuy' pairs: ((((A × 16) × 28141 + 16384)
// >> 15) + 264) >> 4 in saturating 16-bit arithmetic.
inline __m128i AlphaKeyPairs(__m128i first, __m128i second) {
    const __m128i alpha = _mm_packs_epi32(_mm_and_si128(first, Mask32(0xFF)), _mm_and_si128(second, Mask32(0xFF)));
    const __m128i sixteen = _mm_slli_epi16(alpha, 4);
    // (a, 1) · (28141, 16384) in 32 bits: the product and its rounding term.
    const __m128i factors = _mm_set1_epi32(16384 << 16 | 28141);
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(sixteen, _mm_set1_epi16(1)), factors);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(sixteen, _mm_set1_epi16(1)), factors);
    const __m128i scaled = _mm_packs_epi32(_mm_srai_epi32(low, 15), _mm_srai_epi32(high, 15));
    const __m128i luma = _mm_srli_epi16(_mm_adds_epi16(scaled, _mm_set1_epi16(264)), 4);
    return _mm_or_si128(_mm_slli_epi16(luma, 8), _mm_set1_epi16(128));
}

void AlphaRowTo2vuySse2(const uint8_t* s, uint8_t* d, int pairs) {
    const int steps = pairs / 8;
    for (int i = 0; i < steps; ++i, s += 64, d += 32) {
        Store(d, AlphaKeyPairs(Load(s), Load(s + 16)));
        Store(d + 16, AlphaKeyPairs(Load(s + 32), Load(s + 48)));
    }
    AlphaRowTo2vuyByVectorRule(s, d, pairs - steps * 8);
}

inline __m128i AlphaFourTimes(__m128i argb) {
    const __m128i a = _mm_and_si128(argb, Mask32(0xFF));
    const __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 8));
    return _mm_or_si128(aa, _mm_slli_epi32(aa, 16));
}

void AlphaRowToRGBSse2(const uint8_t* s, uint8_t* d, int pixels) {
    const int steps = pixels / 8;
    for (int i = 0; i < steps; ++i, s += 32, d += 32) {
        Store(d, AlphaFourTimes(Load(s)));
        Store(d + 16, AlphaFourTimes(Load(s + 16)));
    }
    AlphaRowToRGB(s, d, pixels - steps * 8);
}

}  // namespace

ByteRow V210RowTo2vuyInSteps() {
    return ActiveVectorLevel() >= VectorLevel::kAVX2 ? V210RowTo2vuyAvx2 : V210RowTo2vuySse2;
}

ByteRow TwoVuyRowToV210InSteps() {
    return ActiveVectorLevel() >= VectorLevel::kAVX2 ? TwoVuyRowToV210Avx2 : TwoVuyRowToV210Sse2;
}

int Translate2vuyToR408_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { TwoVuyRowToR408Sse2(s, d, width / 2, chromaFilter); });
    return 0;
}

int TranslateR408To2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { R408RowTo2vuySse2(s, d, width / 2, chromaFilter); });
    return 0;
}

int Translate2vuyToR4fl_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kR4flRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { TwoVuyRowToR4flSse2(s, d, width / 2, chromaFilter); });
    return 0;
}

int TranslateR4flTo2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                unsigned char chromaFilter) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kR4flRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { R4flRowTo2vuySse2(s, d, width / 2, chromaFilter); });
    return 0;
}

int TranslateAlphaTo2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { AlphaRowTo2vuySse2(s, d, width / 2); });
    return 0;
}

int TranslateAlphaToRGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) { AlphaRowToRGBSse2(s, d, width); });
    return 0;
}
