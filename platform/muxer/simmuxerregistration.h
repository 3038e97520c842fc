// The simulated Muxer registered as the Muxer component: for the length of a
// scope in tests, for the life of the program in programs.
#pragma once

#include <memory>

#include "muxer/simmuxer.h"
#include "quicktime/components/components.h"

namespace muxersim {

// Opens the Muxer on board 0 and registers it. On scope exit it stops the
// thread, runs the balance check and sets the component's refcon to 0, which
// every component reads as "no Muxer" (the component manager keeps the
// registration). Without a card nothing is registered and get() is null.
class ScopedSimMuxer {
public:
    explicit ScopedSimMuxer(const SimMuxerOptions& options = {});
    ~ScopedSimMuxer();
    ScopedSimMuxer(const ScopedSimMuxer&) = delete;
    ScopedSimMuxer& operator=(const ScopedSimMuxer&) = delete;

    SimMuxer* get() const { return muxer_.get(); }
    SimMuxer* operator->() const { return muxer_.get(); }
    explicit operator bool() const { return muxer_ != nullptr; }
    Component component() const { return component_; }

private:
    std::unique_ptr<SimMuxer> muxer_;
    Component component_ = nullptr;
};

// For programs, after MAVKAddSimCardsFromEnvironment(): the Muxer on card 0
// in free mode, logging to the foundation log, for the rest of the program.
// Without a card none is registered and the components behave as without a
// Muxer. Null then; later calls answer the first one's Muxer.
SimMuxer* RegisterSimMuxerFromEnvironment();

}  // namespace muxersim
