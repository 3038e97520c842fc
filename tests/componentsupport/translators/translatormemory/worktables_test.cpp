// The matrix encoders' work tables when memory runs out: this program's
// array and over-aligned allocations can be made to fail, and each encoder
// must then give the same bytes without its table instead of throwing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translatorvector.h"
#include "support/guardedframe.h"

namespace {

// Read by every replaced allocation function below. The test sets it only around the second
// encoding and clears it before the comparison and the next case.
bool refuseMemory = false;  // while set, every form below fails

// std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up.
// 10 bytes at alignment 16 become 16, and a size of 0 is given one alignment so that it still gets
// a block of its own.
void* Allocate(std::size_t size, std::size_t alignment) {
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

}  // namespace

// Every form of the two families, so that allocation and release always
// meet (sanitizers check the pairs).
void* operator new[](std::size_t size) {
    // A null from a refusal and a null from aligned_alloc both end in std::bad_alloc, as a
    // throwing new must. The nothrow form below returns the null instead.
    if (void* p = refuseMemory ? nullptr : Allocate(size, alignof(std::max_align_t))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return refuseMemory ? nullptr : Allocate(size, alignof(std::max_align_t));
}
// Every replaced new takes its block from std::aligned_alloc, so every delete form (plain, sized,
// nothrow or aligned) gives it back with std::free and needs neither the size nor the alignment.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = refuseMemory ? nullptr : Allocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return refuseMemory ? nullptr : Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using testsupport::GuardedFrame;

using Encoder = int (*)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&, unsigned char,
                        unsigned char);

// The source row bytes are srcPixelBytes × kWidth.
struct Case {
    const char* name;
    Encoder encode;
    int srcPixelBytes;
    int dstRowBytes;  // for kWidth
};

// Wide enough that the 'b64a' encoders look every sample value up first.
constexpr int kWidth = 1536, kHeight = 48;
// 'v210' packs 48 pixels in 128 bytes, so 1536 pixels take 32 × 128 = 4096 bytes a row. '2vuy'
// takes 2 bytes a pixel, which makes 3072.
const Case kCases[] = {
    {"ARGB to '2vuy'", TranslateARGBTo2vuy, 4, 2 * kWidth},
    {"'b64a' to '2vuy'", TranslateB64ATo2vuy, 8, 2 * kWidth},
    {"ARGB to 'v210'", TranslateARGBTov210, 4, kWidth / 48 * 128},
    {"'b64a' to 'v210'", TranslateB64ATov210, 8, kWidth / 48 * 128},
};

// The output vector comes from std::allocator, which uses the plain single-object operator new.
// That form is not replaced here, so the vector is still allocated while memory is refused. The
// encoder must return 0 in both runs.
std::vector<char> Encode(const Case& c, GuardedFrame& src, const ColorMatrix& matrix, const LookUpTable& table) {
    std::vector<char> out(static_cast<size_t>(c.dstRowBytes) * kHeight);
    EXPECT_EQ(c.encode(src.base(), out.data(), kWidth, kHeight, c.srcPixelBytes * kWidth, c.dstRowBytes, matrix, table,
                       1, 1),
              0);
    return out;
}

TEST(EncoderWorkTables, WithoutMemoryTheEncodersGiveTheSameBytes) {
    ColorMatrix matrix;
    MakeRec709EncodeColorMatrix(matrix);
    LookUpTable table;
    MakePowerLUT10_1023(table, 0x0001CCCC, 0x00023333);
    for (const VectorLevel level : SupportedVectorLevels()) {
        ScopedVectorLevel forced(level);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " at " + VectorLevelName(level));
            const size_t line = static_cast<size_t>(c.srcPixelBytes) * kWidth;
            GuardedFrame src(kHeight, line, line);
            src.FillRandom(31);
            // The first run, with memory available, gives the bytes made with the work tables,
            // which the refused run must match.
            const std::vector<char> withTables = Encode(c, src, matrix, table);
            refuseMemory = true;
            std::vector<char> withoutTables;
            EXPECT_NO_THROW(withoutTables = Encode(c, src, matrix, table));
            // The flag is cleared even when the encode throws, because EXPECT_NO_THROW catches the
            // exception, so later cases and levels allocate normally.
            refuseMemory = false;
            EXPECT_EQ(withTables, withoutTables);
        }
    }
}

}  // namespace
