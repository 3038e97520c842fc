/*
 * Reads the output's display modes out of a QuickTime atom container. GetFirstLevelAtoms walks the
 * container's top-level children in order. For each 'qdmi' atom it appends a zeroed record and has
 * GetSecondLevelAtoms fill that record in place. GetSecondLevelAtoms reads each fixed-size field
 * through ChildData, which finds the child and refuses data that is too short, then decodes the
 * big-endian words with load_be32.
 */
#include "TarnTV/displaymodelist.h"

#include <algorithm>
#include <cstring>

#include "base/byteorder.h"

namespace tarntv {

namespace {

constexpr QTAtomType kModeAtom = 'qdmi';

// The data of a child with ID 1, or nothing when it is missing or holds
// fewer than `atLeast` bytes.
const uint8_t* ChildData(QTAtomContainer container, QTAtom parent, QTAtomType type, int32_t atLeast,
                         int32_t* size = nullptr) {
    // Only the child with ID 1 is read; children of the same type with other IDs are passed over.
    const QTAtom atom = QTFindChildByID(container, parent, type, 1, nullptr);
    if (!atom) return nullptr;
    int32_t dataSize = 0;
    Ptr data = nullptr;
    if (QTGetAtomDataPtr(container, atom, &dataSize, &data) != noErr || !data || dataSize < atLeast) return nullptr;
    if (size) *size = dataSize;
    return reinterpret_cast<const uint8_t*>(data);
}

}  // namespace

void GetSecondLevelAtoms(DisplayModeRecord& record, QTAtom modeAtom, QTAtomContainer container) {
    // Both words are needed, so an atom under 8 bytes leaves width and height at 0, and the
    // chooser's nearest-mode search then passes the mode over.
    if (const uint8_t* dimn = ChildData(container, modeAtom, 'dimn', 8)) {
        record.width = static_cast<int32_t>(load_be32(dimn));
        record.height = static_cast<int32_t>(load_be32(dimn + 4));
    }
    if (const uint8_t* resl = ChildData(container, modeAtom, 'resl', 8)) {
        record.horizontalResolution = static_cast<Fixed>(load_be32(resl));
        record.verticalResolution = static_cast<Fixed>(load_be32(resl + 4));
    }
    if (const uint8_t* refr = ChildData(container, modeAtom, 'refr', 4))
        record.refreshRate = static_cast<Fixed>(load_be32(refr));
    if (const uint8_t* pixl = ChildData(container, modeAtom, 'pixl', 4)) record.pixelType = load_be32(pixl);
    int32_t nameSize = 0;
    // With a minimum of 0, an empty 'name' atom is accepted and leaves an empty string.
    if (const uint8_t* name = ChildData(container, modeAtom, 'name', 0, &nameSize)) {
        // The name is stored without a terminator: its length is the atom's size.
        const size_t length = std::min<size_t>(static_cast<size_t>(nameSize), kDisplayModeNameLength);
        std::memcpy(record.name, name, length);
        record.name[length] = '\0';
    }

    // Decompressor slots are capped at 10, and any further 'deco' atoms are ignored;
    // QTFindChildByIndex counts from 1, hence the loop's range.
    const int decompressors = std::min<int>(QTCountChildrenOfType(container, modeAtom, 'deco'), kMaxDecompressorTypes);
    for (int i = 1; i <= decompressors; ++i) {
        const QTAtom deco = QTFindChildByIndex(container, modeAtom, 'deco', static_cast<int16_t>(i), nullptr);
        const QTAtom dety = deco ? QTFindChildByID(container, deco, 'dety', 1, nullptr) : 0;
        uint8_t type[4];
        // A 'deco' without a readable 'dety' leaves its slot 0, so the listed types need not be
        // packed at the front of the array.
        if (dety && QTCopyAtomDataToPtr(container, dety, false, sizeof type, type, nullptr) == noErr)
            record.decompressorTypes[i - 1] = load_be32(type);
    }
}

std::vector<DisplayModeRecord> GetFirstLevelAtoms(QTAtomContainer container, uint8_t count) {
    std::vector<DisplayModeRecord> records;
    // The count is a uint8_t, so at most 255 records are reserved or read.
    records.reserve(count);
    QTAtom atom = 0;
    // Starting from atom 0 yields the first child. The walk stops on an error, when no child
    // follows (atom 0), or once `count` modes are read.
    while (records.size() < count && QTNextChildAnyType(container, kParentAtomIsContainer, atom, &atom) == noErr &&
           atom) {
        QTAtomType type = 0;
        QTAtomID id = 0;
        // Atoms of other types, or ones whose type can't be read, are skipped without using up the
        // count.
        if (QTGetAtomTypeAndID(container, atom, &type, &id) != noErr || type != kModeAtom) continue;
        GetSecondLevelAtoms(records.emplace_back(), atom, container);
    }
    return records;
}

}  // namespace tarntv
