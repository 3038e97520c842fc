// What every pixel translator shares. An entry Translate<From>To<To> takes
// (source, destination, width, height, source row bytes, destination row
// bytes) and then its own options, and runs either its scalar body (<entry>_CPU)
// or its vector body (<entry>_Altivec, the SSE2/AVX2 code here). The vector
// body is taken only when the caller's permission is nonzero and the entry's
// own alignment rule holds; the entry never asks the processor again, since
// the permission already says whether the vector unit may be used.
//
// 4:2:2 translators work on pixel pairs (an odd last pixel is not
// converted), 'v210' ones on six-pixel groups. After each row the addresses
// advance by their row bytes rounded down to a multiple of 4, or of 16 on an
// 'r4fl' side and 8 on a 'b64a' side.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/byteorder.h"

constexpr int kRowMultiple = 4;
constexpr int kR4flRowMultiple = 16;
constexpr int kB64aRowMultiple = 8;

// The step from one row to the next: row bytes rounded down (towards minus
// infinity, so bottom-up frames keep whole pixels too).
constexpr ptrdiff_t RowAdvance(int rowBytes, int multiple = kRowMultiple) { return rowBytes & -multiple; }

constexpr uintptr_t kVectorAlignment = 16;

inline bool IsVectorAligned(const void* address) {
    return (reinterpret_cast<uintptr_t>(address) & (kVectorAlignment - 1)) == 0;
}
constexpr bool IsVectorAligned(int rowBytes) { return (rowBytes & static_cast<int>(kVectorAlignment - 1)) == 0; }

// "Aligned" in the entries' rules: both addresses and both row bytes are
// multiples of 16.
inline bool BuffersAligned(const void* source, const void* destination, int sourceRowBytes, int destinationRowBytes) {
    return IsVectorAligned(source) && IsVectorAligned(destination) && IsVectorAligned(sourceRowBytes) &&
           IsVectorAligned(destinationRowBytes);
}

enum class TranslatorBody { kNone, kScalar, kVector };

namespace translatordetail {
inline thread_local TranslatorBody gLastBody = TranslatorBody::kNone;
}

// Notes the body an entry takes and answers whether it is the vector one.
// Only tests read the note: the formula bodies show their choice in their
// values, the others only here.
inline bool TakeVectorBody(bool vector) {
    translatordetail::gLastBody = vector ? TranslatorBody::kVector : TranslatorBody::kScalar;
    return vector;
}

// The body the calling thread's last translator call took.
inline TranslatorBody LastTranslatorBody() { return translatordetail::gLastBody; }

// An entry's choice: the vector body when `vector` (its rule) holds, else
// the scalar one, noted for the tests.
template <typename... Args>
int RunBody(bool vector, int (*vectorBody)(Args...), int (*scalarBody)(Args...), std::type_identity_t<Args>... args) {
    return TakeVectorBody(vector) ? vectorBody(args...) : scalarBody(args...);
}

// Walks the rows of a frame: `row(source, destination)` once per row, the
// addresses advancing by their rounded row bytes.
template <typename RowFunction>
void ForEachRow(const char* src, char* dst, int height, int srcRowBytes, int dstRowBytes, int srcMultiple,
                int dstMultiple, RowFunction row) {
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes, srcMultiple);
    const ptrdiff_t dstStep = RowAdvance(dstRowBytes, dstMultiple);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < height; ++y, s += srcStep, d += dstStep) row(s, d);
}

// 'r4fl' samples are big-endian single-precision floats.
inline void StoreBigFloat(uint8_t* at, float value) { store_be32(at, std::bit_cast<uint32_t>(value)); }
inline float LoadBigFloat(const uint8_t* at) { return std::bit_cast<float>(load_be32(at)); }
