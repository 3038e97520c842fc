// The processor query that stands for the old vector-unit check. SSE2 is the
// x86-64 baseline, so a vector body is always available; the wider variants
// are chosen at run time.
#pragma once

struct CpuFeatures {
    bool vector = false;  // the SSE2 body may run (true on every x86-64)
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512 = false;  // F, VL, DQ and BW, the subsets the wide bodies use
};

const CpuFeatures& ProcessorFeatures();

// True where the old check answered that a vector unit is present.
inline bool HasVectorUnit() { return ProcessorFeatures().vector; }
