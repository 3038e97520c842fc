// The video output's display modes as the player reads them from the
// output's display-mode list: one 'qdmi' atom per mode, whose children
// (ID 1) hold big-endian words, an unterminated name, and one 'deco' atom
// per decompressor the mode plays, its 'dety' child naming the codec type.
#pragma once

#include <cstdint>
#include <vector>

#include "base/types.h"
#include "quicktime/toolbox/atoms.h"

namespace tarntv {

constexpr int kMaxDecompressorTypes = 10;
constexpr int kDisplayModeNameLength = 49;

// One mode; fields whose atom is missing (or too short) stay 0.
struct DisplayModeRecord {
    int32_t width = 0;
    int32_t height = 0;
    Fixed horizontalResolution = 0;
    Fixed verticalResolution = 0;
    Fixed refreshRate = 0;
    OSType pixelType = 0;
    OSType decompressorTypes[kMaxDecompressorTypes] = {};
    char name[kDisplayModeNameLength + 1] = {};
};

// Reads the first `count` 'qdmi' atoms at the container's top level, in
// order, passing over atoms of other types; fewer when the atoms run out.
// A mode's number is its 1-based position in the answer.
std::vector<DisplayModeRecord> GetFirstLevelAtoms(QTAtomContainer container, uint8_t count);

// Fills one record from a 'qdmi' atom.
void GetSecondLevelAtoms(DisplayModeRecord& record, QTAtom modeAtom, QTAtomContainer container);

}  // namespace tarntv
