#include "quicktime/gestalt.h"

#include "base/cpufeatures.h"
#include "quicktime/types.h"

OSErr Gestalt(OSType selector, int32_t* response) {
    if (!response) return paramErr;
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
