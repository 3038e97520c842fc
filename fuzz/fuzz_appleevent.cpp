// The reader of events that another process sends (a daemon's replies, the
// events a receiving process takes in). Random bytes rarely hold a valid
// item list, so the first byte may make the attribute count small: whatever reads
// must come back byte for byte through the writer, and every parameter must
// be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/appleevents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (size > 24 && (data[0] & 1)) {
        // A small attribute count (word 4), so that the items are reached.
        bytes[16] = data[1] % 3;
        bytes[17] = bytes[18] = bytes[19] = 0;
    }
    AppleEvent event;
    if (fnd::appleEventFromBytes(bytes, &event) != noErr) {
        if (event.dataHandle != nullptr) std::abort();
        return 0;
    }
    if (fnd::appleEventBytes(event) != bytes) std::abort();
    int32_t count = 0;
    if (AECountItems(&event, &count) != noErr) std::abort();
    for (int32_t i = 1; i <= count; ++i) {
        AEKeyword keyword = 0;
        DescType type = 0;
        Size actual = 0;
        uint8_t first[4];
        if (AEGetNthPtr(&event, i, typeWildCard, &keyword, &type, first, sizeof first, &actual) != noErr) std::abort();
    }
    AEDisposeDesc(&event);
    return 0;
}
