// Which instruction set the translators' vector code runs with. SSE2 is
// the x86-64 baseline, so every vector body has an SSE2 form and runs on
// any processor a caller hands the vector permission on; the AVX2 forms are
// taken when the processor has AVX2, the AVX-512 ones (F, VL, DQ and BW)
// when it has those. The level is chosen once, from the processor query;
// tests may force a lower one.
//
// AVX2 and AVX-512 code is compiled per function (TARN_TARGET_AVX2,
// TARN_TARGET_AVX512), so the rest of the build stays SSE2 and never meets
// an instruction the processor lacks.
#pragma once

#include <vector>

#define TARN_TARGET_AVX2 __attribute__((target("avx2")))
#define TARN_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw")))

// Bodies without an AVX-512 form run their AVX2 form at that level.
enum class VectorLevel { kSSE2 = 0, kAVX2 = 1, kAVX512 = 2 };

// The level the vector code runs at: the forced one while a
// ScopedVectorLevel exists, else the best the processor has.
VectorLevel ActiveVectorLevel();

bool VectorLevelSupported(VectorLevel level);

// Every level this processor runs, lowest first.
std::vector<VectorLevel> SupportedVectorLevels();

const char* VectorLevelName(VectorLevel level);

// Forces a level while it exists, so the SSE2 forms are exercised on
// processors that would take AVX2. A level the processor lacks is refused
// (std::invalid_argument).
class ScopedVectorLevel {
public:
    explicit ScopedVectorLevel(VectorLevel level);
    ~ScopedVectorLevel();
    ScopedVectorLevel(const ScopedVectorLevel&) = delete;
    ScopedVectorLevel& operator=(const ScopedVectorLevel&) = delete;

private:
    int previous_;
};
