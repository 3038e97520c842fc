// The platform's feature query, for the two questions the system asks: the
// processor's vector unit and the media framework's version.
#pragma once

#include <cstdint>

#include "base/types.h"

constexpr OSType gestaltPowerPCProcessorFeatures = 'ppcf';
constexpr int gestaltPowerPCHasVectorInstructions = 4;  // bit number in the answer
constexpr OSType gestaltQuickTime = 'qtim';
constexpr OSErr gestaltUndefSelectorErr = -5551;

// The version this layer reports: 7.0.0, final release, packed as the
// platform packs versions.
constexpr int32_t kQuickTimeVersion = 0x07008000;

OSErr Gestalt(OSType selector, int32_t* response);

namespace quicktime {

// While one exists, Gestalt answers gestaltUndefSelectorErr for `selector`,
// as a system without that feature would. For tests.
class ScopedGestaltFailure {
public:
    explicit ScopedGestaltFailure(OSType selector);
    ~ScopedGestaltFailure();
    ScopedGestaltFailure(const ScopedGestaltFailure&) = delete;
    ScopedGestaltFailure& operator=(const ScopedGestaltFailure&) = delete;

private:
    OSType previous_;
};

}  // namespace quicktime
