// The display-mode list QuickTime reads: one 'qdmi' atom per mode with its
// size, resolution, refresh, pixel type, name and the card's decompressors
// for the mode's pixel format. Built once, copied out per call.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <span>

#include "base/byteorder.h"
#include "componentsupport/runtime/exceptions.h"
#include "videoout/videooutput.h"

namespace QYX::VO::Brisa {

namespace {

// 72 dpi in 16.16 fixed point: integer part 0x0048 is 72 with no fraction. It is used as both the
// horizontal and the vertical resolution of every mode.
constexpr Fixed k72dpi = 0x00480000;

// A decompressor of the list, and whether the Muxer must accept its codec.
struct Decompressor {
    OSType subtype;
    // When true, the entry is listed only if the Muxer reports it supports the codec; entries with
    // false are always tried.
    bool codec;
};

// A list's order is the order of the 'deco' atoms inside each mode that uses it.
constexpr Decompressor kV210List[] = {{'v210', false}, {'R10k', false}, {'R10g', false}};
constexpr Decompressor kR10kList[] = {{'R10k', false}, {'R10g', false}};
constexpr Decompressor kRawList[] = {{'raw ', false}, {'rle ', true}, {'tga ', true}};
constexpr Decompressor kYCbCrList[] = {
    {'2vuy', false}, {'2Vuy', false}, {'R10k', false}, {'R10g', false}, {'dvc ', true}, {'dvcp', true},
    {'dvpp', true},  {'dv5n', true},  {'dv5p', true},  {'jpeg', true},  {'dvh6', true}, {'dvh5', true},
    {'dvhp', true},  {'Shr3', true},  {'Shr6', true},  {'mjpa', true},  {'mx5n', true}, {'mx5p', true},
    {'raw ', false},
};

// Only 'v210', 'R10k' and 'raw ' have lists of their own; every other pixel format, '2vuy'
// included, gets the Y'CbCr list.
std::span<const Decompressor> DecompressorsFor(OSType pixelFormat) {
    switch (pixelFormat) {
    case 'v210':
        return kV210List;
    case 'R10k':
        return kR10kList;
    case 'raw ':
        return kRawList;
    default:
        return kYCbCrList;
    }
}

// Packs the words big-endian into one child atom with id 1. The 8-byte buffer holds at most two
// words, and each caller passes one or two. For example, {720, 486} becomes 000002D0 000001E6.
void InsertWords(QTAtomContainer container, QTAtom parent, QTAtomType type, std::initializer_list<uint32_t> words) {
    unsigned char data[8];
    size_t size = 0;
    for (const uint32_t word : words) {
        store_be32(data + size, word);
        size += 4;
    }
    QTInsertChild(container, parent, type, 1, 0, static_cast<int32_t>(size), data, nullptr);
}

}  // namespace

// Asks the Muxer and the host signature which catalogue rows apply and stores the numbered result.
void VideoOutput::InitOutputInfoList() { modeTable = BuildDisplayModeTable(*muxer, hostSignature); }

void VideoOutput::GetDisplayModeList(QTAtomContainer* out) {
    {
        // The lock covers only building the cache. modeListCache is assigned only here, and only
        // while it is null.
        std::lock_guard guard(modeListLock_);
        if (!modeListCache) {
            QTAtomContainer cache = nullptr;
            if (const OSErr err = QTNewAtomContainer(&cache)) throw QYX::LWE::OSErr(err);
            for (const auto& [mode, info] : modeTable) {
                char name[256];
                // For a 'KeyG' host each name gets a prefix, e.g. "ZEB Tarn 720p50 10 Bit".
                // snprintf cuts a longer name to 255 characters.
                std::snprintf(name, sizeof name, hostSignature == 'KeyG' ? "ZEB Tarn %s" : "%s", info.name);
                AddDisplayMode(cache, mode, info.frameWidth, info.frameHeight, k72dpi, k72dpi, info.refreshRate,
                               kModePixelType, name, info.pixelFormat);
            }
            // The cache is set only after every mode is added, so an error thrown earlier leaves
            // it null and the next call starts again.
            modeListCache = cache;
        }
    }
    // Each caller gets its own copy of the cached list and owns that container.
    if (const OSErr err = QTNewAtomContainer(out)) throw QYX::LWE::OSErr(err);
    // If the copy fails, the new container is disposed and *out nulled before throwing, so the
    // caller never holds a partly filled list.
    if (const OSErr err = QTCopyAtom(modeListCache, kParentAtomIsContainer, out)) {
        QTDisposeAtomContainer(*out);
        *out = nullptr;
        throw QYX::LWE::OSErr(err);
    }
}

// Adds a 'qdmi' atom whose id is the mode number, with its size, resolution, refresh, pixel type
// and name. It returns the result of the last decompressor added, or noErr when none was added.
int32_t VideoOutput::AddDisplayMode(QTAtomContainer container, int32_t mode, int32_t width, int32_t height,
                                    Fixed hRes, Fixed vRes, Fixed refresh, OSType pixelType, const char* name,
                                    OSType pixelFormat) {
    QTAtom modeAtom = 0;
    QTInsertChild(container, kParentAtomIsContainer, 'qdmi', mode, 0, 0, nullptr, &modeAtom);
    InsertWords(container, modeAtom, 'dimn', {static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    InsertWords(container, modeAtom, 'resl', {static_cast<uint32_t>(hRes), static_cast<uint32_t>(vRes)});
    InsertWords(container, modeAtom, 'refr', {static_cast<uint32_t>(refresh)});
    InsertWords(container, modeAtom, 'pixl', {pixelType});
    // The name is stored by its strlen, without a terminating NUL.
    QTInsertChild(container, modeAtom, 'name', 1, 0, static_cast<int32_t>(std::strlen(name)), name, nullptr);

    int32_t result = noErr;
    // Positions count only decompressors that are tried, starting at 1. A codec entry skipped for
    // lack of Muxer support takes no position.
    int position = 1;
    for (const Decompressor& d : DecompressorsFor(pixelFormat)) {
        if (d.codec && !muxer->IsCodecSupported(d.subtype, 0)) continue;
        result = addDecompressorToDisplayMode(container, modeAtom, position++, d.subtype);
    }
    return result;
}

// Looks up the first 'imdc' component of the subtype made by kVideoOutputManufacturer. If there is
// none, it returns kDecompressorMissing and adds no 'deco' atom.
int32_t VideoOutput::addDecompressorToDisplayMode(QTAtomContainer container, QTAtom parentAtom, int,
                                                  OSType subtype) {
    ComponentDescription looking;
    looking.componentType = 'imdc';
    looking.componentSubType = subtype;
    looking.componentManufacturer = kVideoOutputManufacturer;
    const Component found = FindNextComponent(nullptr, &looking);
    if (!found) return kDecompressorMissing;

    QTAtom deco = 0;
    QTInsertChild(container, parentAtom, 'deco', 0, 0, 0, nullptr, &deco);
    unsigned char word[4];
    store_be32(word, subtype);
    // 'dety' holds the subtype as a big-endian word, and 'cont' a single byte 1.
    QTInsertChild(container, deco, 'dety', 1, 0, 4, word, nullptr);
    const uint8_t one = 1;
    QTInsertChild(container, deco, 'cont', 1, 0, 1, &one, nullptr);
    // Stores only the low 32 bits of the Component value, big-endian.
    store_be32(word, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found)));
    return QTInsertChild(container, deco, 'cmpt', 1, 0, 4, word, nullptr);
}

}  // namespace QYX::VO::Brisa
