/*
 * Tracks runs of consecutive samples that made no picture, logging the given message when a run
 * starts and a count when a drawn sample ends it or the object is destroyed.
 */
#include "quicktime/play/undrawnsamples.h"

#include "foundation/log.h"

namespace quicktime {

UndrawnSamples::~UndrawnSamples() {
    if (inARow_ == 0) return;
    fnd::log(fnd::format("%llu of the track's samples from sample %u could not be drawn.",
                         static_cast<unsigned long long>(inARow_), first_ + 1));
}

void UndrawnSamples::Failed(uint32_t sample, const std::string& start) {
    // Retrying the sample last counted adds nothing, so a sample tried twice counts once.
    if (inARow_ > 0 && sample == last_) return;
    // The first failure of a run records its sample and logs its message; later ones only raise
    // the count.
    if (inARow_++ == 0) {
        first_ = sample;
        fnd::log(start);
    }
    last_ = sample;
}

void UndrawnSamples::Drawn(uint32_t sample) {
    if (inARow_ == 0) return;
    fnd::log(fnd::format("The track's samples are drawn again from sample %u, after %llu that could not be.",
                         sample + 1, static_cast<unsigned long long>(inARow_)));
    // Resetting the count starts a fresh run at the next failure.
    inARow_ = 0;
}

}  // namespace quicktime
