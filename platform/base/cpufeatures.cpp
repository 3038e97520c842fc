/*
 * Probes the processor's vector extensions once and hands every caller the same result. On non-x86
 * builds the probe is skipped, so every flag keeps its false default.
 */
#include "base/cpufeatures.h"

namespace {
CpuFeatures Probe() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    f.vector = __builtin_cpu_supports("sse2");
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.avx2 = __builtin_cpu_supports("avx2");
    // AVX-512 is reported only when AVX2 is also present and all four subsets are, so a caller
    // testing avx512 may also rely on the narrower bodies.
    f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
#endif
    return f;
}
}  // namespace

const CpuFeatures& ProcessorFeatures() {
    // The function-local static runs Probe on the first call only, and C++ makes that
    // initialization thread-safe.
    static const CpuFeatures features = Probe();
    return features;
}
