// Display-mode lists built as the card's video output builds them: one
// 'qdmi' atom per mode (its ID the mode number) holding 'dimn', 'resl',
// 'refr' and 'pixl' as big-endian words, the name without a terminator, and
// one 'deco' atom per decompressor with its 'dety', 'cont' and 'cmpt'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/toolbox/atoms.h"

namespace tarntvtest {

struct ModeSpec {
    int32_t width = 720;
    int32_t height = 486;
    Fixed refresh = 0x001DF851;
    std::string name = "525i29.97   8 Bit";
    std::vector<OSType> decompressors = {'2vuy'};
};

inline void InsertWords(QTAtomContainer list, QTAtom parent, QTAtomType type, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> data(words.size() * 4);
    size_t at = 0;
    for (const uint32_t word : words) store_be32(&data[at += 4] - 4, word);
    QTInsertChild(list, parent, type, 1, 0, static_cast<int32_t>(data.size()), data.data(), nullptr);
}

inline void AddMode(QTAtomContainer list, int32_t number, const ModeSpec& mode) {
    QTAtom qdmi = 0;
    QTInsertChild(list, kParentAtomIsContainer, 'qdmi', number, 0, 0, nullptr, &qdmi);
    InsertWords(list, qdmi, 'dimn', {uint32_t(mode.width), uint32_t(mode.height)});
    InsertWords(list, qdmi, 'resl', {0x00480000, 0x00480000});
    InsertWords(list, qdmi, 'refr', {uint32_t(mode.refresh)});
    InsertWords(list, qdmi, 'pixl', {'TarX'});
    QTInsertChild(list, qdmi, 'name', 1, 0, static_cast<int32_t>(mode.name.size()), mode.name.data(), nullptr);
    for (const OSType type : mode.decompressors) {
        QTAtom deco = 0;
        QTInsertChild(list, qdmi, 'deco', 0, 0, 0, nullptr, &deco);
        InsertWords(list, deco, 'dety', {type});
        const uint8_t one = 1;
        QTInsertChild(list, deco, 'cont', 1, 0, 1, &one, nullptr);
        InsertWords(list, deco, 'cmpt', {0});
    }
}

inline QTAtomContainer BuildModeList(const std::vector<ModeSpec>& modes) {
    QTAtomContainer list = nullptr;
    QTNewAtomContainer(&list);
    int32_t number = 0;
    for (const ModeSpec& mode : modes) AddMode(list, ++number, mode);
    return list;
}

}  // namespace tarntvtest
