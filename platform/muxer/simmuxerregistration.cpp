/*
 * Opens the simulated Muxer and registers it as the component only when opening gave one; teardown
 * joins its threads before the balance check, then zeroes the component's refcon.
 */
#include "muxer/simmuxerregistration.h"

#include "muxer/muxercomponent.h"

namespace muxersim {

ScopedSimMuxer::ScopedSimMuxer(const SimMuxerOptions& options) : muxer_(SimMuxer::Open(options)) {
    if (muxer_) component_ = RegisterMuxerComponent(muxer_.get());
}

ScopedSimMuxer::~ScopedSimMuxer() {
    if (!muxer_) return;
    muxer_->Stop();
    muxer_->CheckBalanced();
    if (component_) SetComponentRefcon(component_, 0);
}

SimMuxer* RegisterSimMuxerFromEnvironment() {
    static const std::unique_ptr<ScopedSimMuxer> registered = [] {
        SimMuxerOptions options;
        options.mode = SimMuxerMode::Free;
        options.logToFoundation = true;
        auto scoped = std::make_unique<ScopedSimMuxer>(options);
        // A Muxer that failed to open leaves null here, and every later call returns that null.
        return *scoped ? std::move(scoped) : nullptr;
    }();
    return registered ? registered->get() : nullptr;
}

}  // namespace muxersim
