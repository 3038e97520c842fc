#include "soaktally.h"

#include <algorithm>

namespace soak {

namespace {

uint64_t Less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

void PlayTally::Count(uint64_t period, int64_t frame, uint64_t restarts) {
    if (frame < 0) {
        // Before the movie's first frame is on air, the card shows what it had.
        if (lastFrame_ >= 0) ++figures_.notTheMovie;
        if (lastFrame_ >= 0) figures_.unwatched += period - lastPeriod_ - 1;
        lastPeriod_ = period;
        return;
    }
    const auto n = uint32_t(frame);
    if (lastFrame_ < 0) {
        firstPeriod_ = period;
        passRestarts_ = restarts;
        ++figures_.shown;
    } else {
        const uint64_t missed = period - lastPeriod_ - 1;  // verticals not looked at
        figures_.unwatched += missed;
        figures_.expected = period - firstPeriod_ + 1;
        const auto before = uint32_t(lastFrame_);
        if (n == before) {
            ++figures_.repeated;
        } else if (n > before) {
            Forward(n, before, missed);
        } else if (restarts > passRestarts_) {
            NewPass(n, before, missed, restarts - passRestarts_ - 1);
            passRestarts_ = restarts;
        } else {
            ++figures_.outOfOrder;
            if (seenThisPass_[n]) ++figures_.doubled;
        }
    }
    ++figures_.checkedEqual;
    seenThisPass_[n] = true;
    lastFrame_ = frame;
    lastPeriod_ = period;
}

void PlayTally::Forward(uint32_t n, uint32_t before, uint64_t missed) {
    ++figures_.shown;
    figures_.dropped += Less(n - before - 1, missed);
    if (seenThisPass_[n]) ++figures_.doubled;
}

void PlayTally::NewPass(uint32_t n, uint32_t before, uint64_t missed, uint64_t passesUnseen) {
    std::fill(seenThisPass_.begin(), seenThisPass_.end(), false);
    ++figures_.shown;
    // The rest of the pass before, any pass never on air, and the start of this one.
    figures_.dropped += Less(uint64_t{frameCount_ - 1 - before} + passesUnseen * frameCount_ + n, missed);
}

}  // namespace soak
