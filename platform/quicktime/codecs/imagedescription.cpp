/*
 * Implements the extension calls on image description handles and a builder for a bare
 * description. Each extension call first runs ReadExtensions, which checks the handle and walks
 * the size-and-type entries after the header into a list of offsets; Nth then picks the index-th
 * entry of a type. Add inserts a new entry where the parsed list ends and shifts whatever follows,
 * while Remove slides the later bytes down over an entry. Both keep idSize equal to the bytes they
 * add or take away, and both re-read the block after any resize.
 */
#include "quicktime/codecs/imagedescription.h"

#include <cstring>
#include <optional>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/toolbox/memory.h"

namespace {

// The static_assert in the header fixes this at 86.
constexpr size_t kHeaderSize = sizeof(ImageDescription);
// An extension's header is a 4-byte size followed by a 4-byte type.
constexpr size_t kExtensionHeaderSize = 8;

struct Extension {
    size_t offset = 0;  // of its size word, from the description's start
    size_t size = 0;    // header included
    OSType type = 0;
};

struct Extensions {
    size_t idSize = 0;
    size_t end = 0;  // where the list stops
    std::vector<Extension> list;
};

// The description's extensions; none when the description is not usable.
std::optional<Extensions> ReadExtensions(ImageDescriptionHandle desc) {
    if (!desc) return std::nullopt;
    const Size handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
    // A failing size query, or a handle shorter than the header, leaves nothing to read.
    if (MemError() != noErr || static_cast<size_t>(handleSize) < kHeaderSize) return std::nullopt;
    const int32_t idSize = (*desc)->idSize;
    // idSize must cover the header and claim no more than the handle holds, so every offset below
    // idSize lies inside the handle.
    if (idSize < static_cast<int32_t>(kHeaderSize) || idSize > handleSize) return std::nullopt;

    Extensions found;
    found.idSize = static_cast<size_t>(idSize);
    const auto* bytes = reinterpret_cast<const uint8_t*>(*desc);
    size_t at = kHeaderSize;
    // The walk goes on while an entry header fits before idSize, and because at never passes
    // idSize, the subtraction cannot wrap.
    while (found.idSize - at >= kExtensionHeaderSize) {
        const size_t size = load_be32(bytes + at);
        // The walk stops at a size too small for its own header, such as a zero word, or at one
        // running past idSize; for example, with idSize 100, an entry at 86 that claims 20 bytes
        // exceeds the 14 left and ends the list at 86.
        if (size < kExtensionHeaderSize || size > found.idSize - at) break;
        found.list.push_back({at, size, load_be32(bytes + at + 4)});
        at += size;
    }
    // New extensions are inserted here, ahead of any unparsed bytes before idSize.
    found.end = at;
    return found;
}

// The index-th (from 1) extension of a type.
const Extension* Nth(const Extensions& extensions, OSType idType, int32_t index) {
    int32_t seen = 0;
    for (const Extension& e : extensions.list) {
        // Counting starts at 1, so an index of 0 or below never matches and yields null.
        if (e.type == idType && ++seen == index) return &e;
    }
    return nullptr;
}

}  // namespace

OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, OSType idType, int32_t* count) {
    // The count is zeroed before the checks, so a caller sees 0 even on paramErr.
    if (count) *count = 0;
    const auto extensions = ReadExtensions(desc);
    if (!extensions || !count) return paramErr;
    for (const Extension& e : extensions->list) {
        if (e.type == idType) ++*count;
    }
    return noErr;
}

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType) {
    const auto extensions = ReadExtensions(desc);
    if (!extensions || idType == 0) return paramErr;
    const Size dataSize = GetHandleSize(extension);
    if (const OSErr err = MemError()) return err;
    // Copied first: the extension may live in the very handle being resized.
    const std::vector<uint8_t> data(*extension, *extension + dataSize);

    const Handle h = reinterpret_cast<Handle>(desc);
    const size_t handleSize = static_cast<size_t>(GetHandleSize(h));
    const size_t added = kExtensionHeaderSize + data.size();
    // Because idSize is an int32_t, the grown size must stay within INT32_MAX.
    if (added > static_cast<size_t>(INT32_MAX) - handleSize) return paramErr;
    SetHandleSize(h, static_cast<Size>(handleSize + added));
    if (const OSErr err = MemError()) return err;

    // The pointer is re-read because SetHandleSize may move the block.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*h);
    const size_t at = extensions->end;
    // Everything from the list's end moves up, tail bytes included; with idSize 86, a 90-byte
    // handle and 4 data bytes, added is 12, bytes 86..89 move to 98..101, and the new entry fills
    // 86..97.
    std::memmove(bytes + at + added, bytes + at, handleSize - at);
    store_be32(bytes + at, static_cast<uint32_t>(added));
    store_be32(bytes + at + 4, idType);
    if (!data.empty()) std::memcpy(bytes + at + kExtensionHeaderSize, data.data(), data.size());
    (*desc)->idSize = static_cast<int32_t>(extensions->idSize + added);
    return noErr;
}

OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, OSType idType, int32_t index) {
    if (!extension) return paramErr;
    *extension = nullptr;
    const auto extensions = ReadExtensions(desc);
    if (!extensions) return paramErr;
    const Extension* found = Nth(*extensions, idType, index);
    if (!found) return paramErr;
    // ReadExtensions guarantees the size covers the 8-byte header, so this difference cannot go
    // negative.
    const auto dataSize = static_cast<Size>(found->size - kExtensionHeaderSize);
    const Handle copy = NewHandle(dataSize);
    if (!copy) return MemError();
    std::memcpy(*copy, reinterpret_cast<const uint8_t*>(*desc) + found->offset + kExtensionHeaderSize,
                static_cast<size_t>(dataSize));
    *extension = copy;
    return noErr;
}

OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, OSType idType, int32_t index) {
    const auto extensions = ReadExtensions(desc);
    if (!extensions) return paramErr;
    const Extension* found = Nth(*extensions, idType, index);
    if (!found) return paramErr;
    const Handle h = reinterpret_cast<Handle>(desc);
    const size_t handleSize = static_cast<size_t>(GetHandleSize(h));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*h);
    // The entry's own size gives where the kept bytes begin.
    const size_t after = found->offset + found->size;
    // All bytes after the entry, including any past idSize, move down over it before the shrink,
    // so nothing after the entry is lost.
    std::memmove(bytes + found->offset, bytes + after, handleSize - after);
    (*desc)->idSize = static_cast<int32_t>(extensions->idSize - found->size);
    SetHandleSize(h, static_cast<Size>(handleSize - found->size));
    // The bytes and idSize are already rewritten by the time the shrink's error is answered.
    return MemError();
}

namespace quicktime {

ImageDescriptionHandle NewPictureDescription(OSType type, int16_t width, int16_t height, int16_t depth) {
    // Clearing the handle zeroes every field not set below, such as the reserved words and the
    // name.
    const auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    if (!desc) return nullptr;
    ImageDescription& d = **desc;
    d.idSize = sizeof(ImageDescription);
    d.cType = type;
    d.width = width;
    d.height = height;
    // This is 72 as a 16.16 fixed-point value.
    d.hRes = d.vRes = 72 << 16;
    d.frameCount = 1;
    d.depth = depth;
    d.clutID = -1;
    return desc;
}

}  // namespace quicktime
