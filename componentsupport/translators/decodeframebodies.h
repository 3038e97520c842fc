// A decoder's frame body instantiated at each vector level, for ARGB or
// 'b64a' pixels and with or without the chroma filter, and picked at run
// time: the choices are template arguments so that each body's inner loops
// carry none of them.
#pragma once

#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorvector.h"

// Decoder::Frame<L, kB64A, kFilter>(args) decodes a whole frame in lanes L;
// a decoder with Decoder::kAvx512 true takes Avx512Lanes at that level,
// others their AVX2 form, as every decoder does in a build whose compiler
// takes the 512-bit lanes only in files compiled for AVX-512 throughout
// (componentsupport/CMakeLists.txt).
#if defined(TARN_AVX2_LANES_AT_AVX512)
inline constexpr bool kAvx512LanesBuilt = false;
#else
inline constexpr bool kAvx512LanesBuilt = true;
#endif

template <class Decoder, class Args>
class DecodeFrameBodies {
public:
    static void Run(const Args& args, bool b64a, bool chromaFilter) {
        kBodies[static_cast<int>(ActiveVectorLevel())][b64a][chromaFilter](args);
    }

    // As Run, in row bands (rowbands.h): each band is a frame of its own
    // rows, Args's src, dst and height moved to it.
    static void RunInBands(const Args& args, bool b64a, bool chromaFilter) {
        ForEachRowBand(args.src, args.dst, args.width, args.height, args.srcRowBytes, args.dstRowBytes, kRowMultiple,
                       b64a ? kB64aRowMultiple : kRowMultiple, [&](const char* s, char* d, int rows) {
                           Args band = args;
                           band.src = s;
                           band.dst = d;
                           band.height = rows;
                           Run(band, b64a, chromaFilter);
                       });
    }

private:
    template <bool kB64A, bool kFilter>
    static void Sse2(const Args& args) {
        Decoder::template Frame<Sse2Lanes, kB64A, kFilter>(args);
    }
    template <bool kB64A, bool kFilter>
    TARN_TARGET_AVX2 static void Avx2(const Args& args) {
        Decoder::template Frame<Avx2Lanes, kB64A, kFilter>(args);
    }
    template <bool kB64A, bool kFilter>
    TARN_TARGET_AVX512 static void Avx512(const Args& args) {
        if constexpr (Decoder::kAvx512 && kAvx512LanesBuilt) {
            Decoder::template Frame<Avx512Lanes, kB64A, kFilter>(args);
        } else {
            Decoder::template Frame<Avx2Lanes, kB64A, kFilter>(args);
        }
    }

    using Body = void (*)(const Args&);
    // By level, then 'b64a', then the chroma filter.
    static constexpr Body kBodies[3][2][2] = {
        {{Sse2<false, false>, Sse2<false, true>}, {Sse2<true, false>, Sse2<true, true>}},
        {{Avx2<false, false>, Avx2<false, true>}, {Avx2<true, false>, Avx2<true, true>}},
        {{Avx512<false, false>, Avx512<false, true>}, {Avx512<true, false>, Avx512<true, true>}},
    };
};
