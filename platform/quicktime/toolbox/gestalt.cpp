#include "quicktime/toolbox/gestalt.h"

#include <atomic>

#include "base/cpufeatures.h"
#include "quicktime/toolbox/types.h"

namespace {
// 0 is never a selector, so it stands for "nothing fails".
std::atomic<OSType> gFailingSelector{0};
}  // namespace

OSErr Gestalt(OSType selector, int32_t* response) {
    if (!response) return paramErr;
    if (selector == gFailingSelector.load()) return gestaltUndefSelectorErr;
    switch (selector) {
    case gestaltPowerPCProcessorFeatures:
        // The vector bodies have an SSE2 form, which every x86-64 processor runs.
        *response = HasVectorUnit() ? (1 << gestaltPowerPCHasVectorInstructions) : 0;
        return noErr;
    case gestaltQuickTime:
        *response = kQuickTimeVersion;
        return noErr;
    default:
        return gestaltUndefSelectorErr;
    }
}

namespace quicktime {

ScopedGestaltFailure::ScopedGestaltFailure(OSType selector) : previous_(gFailingSelector.exchange(selector)) {}

ScopedGestaltFailure::~ScopedGestaltFailure() { gFailingSelector.store(previous_); }

}  // namespace quicktime
