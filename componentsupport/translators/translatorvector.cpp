/*
 * Gives the vector level the translators run at: the processor's best, queried once and cached,
 * unless a ScopedVectorLevel has put a forced level in the shared atomic. Support checks rest on
 * the enum's order, so a level counts as supported when it is not above the best.
 */
#include "componentsupport/translators/translatorvector.h"

#include <atomic>
#include <stdexcept>

#include "base/cpufeatures.h"

namespace {

// -1 lies outside the enum's values 0 to 2, so it can only mean that nothing is forced.
constexpr int kNotForced = -1;
std::atomic<int> gForcedLevel{kNotForced};

VectorLevel BestLevel() {
    // A function-local static, so the processor query runs once, with thread-safe initialization.
    static const VectorLevel best = ProcessorFeatures().avx512 ? VectorLevel::kAVX512
                                    : ProcessorFeatures().avx2 ? VectorLevel::kAVX2
                                                               : VectorLevel::kSSE2;
    return best;
}

}  // namespace

VectorLevel ActiveVectorLevel() {
    const int forced = gForcedLevel.load(std::memory_order_relaxed);
    return forced == kNotForced ? BestLevel() : static_cast<VectorLevel>(forced);
}

// Compares by enum order: with best kAVX2 (1), kSSE2 (0) and kAVX2 pass, while kAVX512 (2) is
// refused.
bool VectorLevelSupported(VectorLevel level) { return level <= BestLevel(); }

std::vector<VectorLevel> SupportedVectorLevels() {
    std::vector<VectorLevel> levels{VectorLevel::kSSE2};
    for (VectorLevel level : {VectorLevel::kAVX2, VectorLevel::kAVX512}) {
        if (VectorLevelSupported(level)) levels.push_back(level);
    }
    return levels;
}

const char* VectorLevelName(VectorLevel level) {
    constexpr const char* kNames[] = {"SSE2", "AVX2", "AVX-512"};
    // Indexed by the enum's value, so the names must stay in enum order.
    return kNames[static_cast<int>(level)];
}

ScopedVectorLevel::ScopedVectorLevel(VectorLevel level) {
    if (!VectorLevelSupported(level)) throw std::invalid_argument("vector level not supported by this processor");
    // Keeps the earlier value so nested scopes unwind in reverse order: with an outer AVX2 and an
    // inner SSE2, the inner destructor restores AVX2 and the outer one restores -1.
    previous_ = gForcedLevel.exchange(static_cast<int>(level));
}

ScopedVectorLevel::~ScopedVectorLevel() { gForcedLevel.store(previous_); }
