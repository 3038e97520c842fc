// Image descriptions as they come from files: a header and whatever extension
// list follows it. Counting, reading, adding and removing extensions must
// stay inside the handle and keep the description consistent.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byteorder.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckConsistent(ImageDescriptionHandle desc) {
    const Size size = GetHandleSize(reinterpret_cast<Handle>(desc));
    Check((*desc)->idSize <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    // The first byte steers: most inputs get a header whose size word covers
    // the whole handle, so that the extension walk is what gets exercised.
    const uint8_t steer = data[0];
    ++data;
    --size;
    const size_t total = sizeof(ImageDescription) + size;
    Handle h = NewHandleClear(static_cast<Size>(total));
    if (!h) return 0;
    uint8_t* list = reinterpret_cast<uint8_t*>(*h) + sizeof(ImageDescription);
    std::memcpy(list, data, size);
    if (steer & 0x20) {
        // Random size words rarely chain; make most of them fit, leaving the
        // last one and the tail as they came.
        for (size_t at = 0; size - at >= 16; at += load_be32(list + at)) {
            const size_t wanted = 8 + size_t{list[at]} % 24;
            store_be32(list + at, static_cast<uint32_t>(wanted < size - at ? wanted : size - at));
        }
    }
    auto desc = reinterpret_cast<ImageDescriptionHandle>(h);
    (*desc)->idSize = (steer & 0xC0) ? static_cast<int32_t>(total) : static_cast<int32_t>(steer);

    const OSType types[] = {'colr', 'gama', 'fiel', static_cast<OSType>(size >= 8 ? load_be32(data + 4) : 0)};
    for (OSType type : types) {
        int32_t count = 0;
        if (CountImageDescriptionExtensionType(desc, type, &count) != noErr) continue;
        for (int32_t i = 1; i <= count + 1; ++i) {
            Handle extension = nullptr;
            if (GetImageDescriptionExtension(desc, &extension, type, i) == noErr) {
                Check(i <= count && extension != nullptr);
                DisposeHandle(extension);
            }
        }
    }

    Handle added = NewHandle(static_cast<Size>(steer & 0x0F));
    if (added) {
        std::memset(*added, steer, steer & 0x0F);
        int32_t before = 0;
        const OSErr countErr = CountImageDescriptionExtensionType(desc, 'test', &before);
        if (AddImageDescriptionExtension(desc, added, 'test') == noErr) {
            int32_t after = 0;
            Check(CountImageDescriptionExtensionType(desc, 'test', &after) == noErr && countErr == noErr &&
                  after == before + 1);
            Check(RemoveImageDescriptionExtension(desc, 'test', after) == noErr);
        }
        DisposeHandle(added);
    }
    CheckConsistent(desc);
    RemoveImageDescriptionExtension(desc, types[3], 1);
    CheckConsistent(desc);
    DisposeHandle(h);
    return 0;
}
