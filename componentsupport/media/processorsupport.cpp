/*
 * Answers whether the processor reports vector instructions, and prefaults a frame by reading one
 * byte from each 4096-byte page.
 */
#include "componentsupport/media/processorsupport.h"

#include "quicktime/toolbox/gestalt.h"

bool HasAltivec() {
    int32_t features = 0;
    if (Gestalt(gestaltPowerPCProcessorFeatures, &features) != noErr) return false;
    return (features >> gestaltPowerPCHasVectorInstructions) & 1;
}

int TouchFrame(const char* frame, uint32_t length) {
    if (!frame || length == 0) return 0;
    constexpr uint32_t kPage = 4096;
    // Volatile, so the reads happen although only their sum is kept.
    const auto* bytes = reinterpret_cast<const volatile int8_t*>(frame);
    int sum = 0;
    // The 64-bit index cannot wrap past length; for example, a length of 10000 reads offsets 0,
    // 4096 and 8192.
    for (uint64_t at = 0; at < length; at += kPage) sum += bytes[at];
    return sum;
}
