/*
 * Decides how many row bands a frame is cut into. A ScopedRowBands swaps a forced count into one
 * process-wide atomic and puts the earlier value back when it ends.
 */
#include "componentsupport/translators/rowbands.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kNotForced = 0;
std::atomic<int> gForcedBands{kNotForced};

}  // namespace

int RowBandCount(int width, int height) {
    if (width <= 0 || height <= 1) return 1;
    const int forced = gForcedBands.load(std::memory_order_relaxed);
    if (forced != kNotForced) return std::min(forced, height);
    if (int64_t{width} * height < kBandedFramePixels) return 1;
    return std::min(BandPool::Shared().Threads() * kBandsPerThread, height);
}

// Counts below 1 become 1, so a forced value never equals kNotForced and always takes effect.
ScopedRowBands::ScopedRowBands(int bands) : previous_(gForcedBands.exchange(std::max(bands, 1))) {}

ScopedRowBands::~ScopedRowBands() { gForcedBands.store(previous_); }
