// Image descriptions from files, through the extension readers the
// components and the movie player use: gamma and matrix, fields, range,
// word order and row bytes. Every reader must stay inside the handle, store
// its value or default, and leave the description consistent, and a 'rowb'
// the reader accepts must cover the pixels of a row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/byteorder.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/memory.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr OSType kTypes[] = {'colr', 'gama', 'fiel', 'Rnge', 'DpxE', 'rowb', 'pasp', 'clap'};
constexpr OSType kFormats[] = {'2vuy', '2Vuy', 'v210', 32,     'raw ', 'RGBA',
                               'r408', 'r4fl', 'b64a', 'R10k', 'R10g', 'Qrez'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 16)) return 0;
    // The first bytes steer: the codec type, and whether the list is shaped
    // into extensions of the types the readers look for.
    const uint8_t steer = data[0];
    const OSType format = kFormats[data[1] % std::size(kFormats)];
    data += 2;
    size -= 2;
    const size_t total = sizeof(ImageDescription) + size;
    Handle h = NewHandleClear(static_cast<Size>(total));
    if (!h) return 0;
    auto* list = reinterpret_cast<uint8_t*>(*h) + sizeof(ImageDescription);
    std::memcpy(list, data, size);
    if (steer & 0x80) {
        for (size_t at = 0; size - at >= 8;) {
            const size_t wanted = 8 + size_t{list[at]} % 40;
            const size_t length = wanted < size - at ? wanted : size - at;
            store_be32(list + at, static_cast<uint32_t>(length));
            store_be32(list + at + 4, kTypes[list[at + 4] % std::size(kTypes)]);
            at += length;
        }
    }
    auto desc = reinterpret_cast<ImageDescriptionHandle>(h);
    (*desc)->idSize = (steer & 0x40) ? static_cast<int32_t>(steer) : static_cast<int32_t>(total);
    const bool consistent = static_cast<size_t>((*desc)->idSize) <= total;
    (*desc)->cType = format;
    (*desc)->width = static_cast<int16_t>(size >= 2 ? load_be16(data) : 720);
    (*desc)->height = static_cast<int16_t>(size >= 4 ? load_be16(data + 2) : 486);
    (*desc)->dataSize = static_cast<int32_t>(size >= 8 ? load_be32(data + 4) : 0);
    (*desc)->depth = static_cast<int16_t>(steer & 0x3F);

    Fixed gamma = 0;
    uint16_t matrix = 0;
    GetImageInfo(desc, &gamma, &matrix);
    uint8_t fields = 0, detail = 0;
    GetFieldExtData(desc, &fields, &detail);
    uint32_t range = 0, order = 0;
    GetRangeExtData(desc, &range);
    GetDpxEExtData(desc, &order);

    const int32_t rowBytes = GetRowBytesForImageDescriptionHandle(desc);
    Check(rowBytes >= 0);
    Handle rowb = nullptr;
    if (GetImageDescriptionExtensionData(desc, 'rowb', &rowb) == noErr && rowb) {
        // The value from the codec type and sizes, which a refused 'rowb' may
        // happen to equal: only a value that differs from it was taken.
        const auto clamped = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
        const auto width = clamped((*desc)->width);
        const auto fallback = static_cast<int32_t>(
            std::min<uint32_t>(GetRowBytesForFormat(format, width, clamped((*desc)->height),
                                                    static_cast<uint32_t>((*desc)->dataSize), clamped((*desc)->depth)),
                               INT32_MAX));
        if (GetHandleSize(rowb) >= 4 && static_cast<int32_t>(load_be32(*rowb)) == rowBytes && rowBytes != fallback) {
            Check(static_cast<uint32_t>(rowBytes) >= GetPackedLineBytes(format, width));
        }
        DisposeHandle(rowb);
    }

    const OSType type = kTypes[steer % std::size(kTypes)];
    const uint32_t added = static_cast<uint32_t>(std::min<size_t>(steer & 0x1F, size));
    if (AddImageDescExtension(desc, type, added, data) == noErr) {
        Check(RemoveImageDescExtension(desc, type, -1) == noErr);
    }
    RemoveImageDescExtension(desc, kTypes[(steer >> 3) % std::size(kTypes)], static_cast<int8_t>(steer) % 4);
    Check(!consistent || (*desc)->idSize <= GetHandleSize(h));
    DisposeHandle(h);
    return 0;
}
