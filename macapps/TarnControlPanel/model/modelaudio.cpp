// The audio input: the card's audio source word, the AES connector bit of
// the audio control register, and the breakout hardware that decides what
// a word of 0 means.
#include <iterator>

#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

constexpr uint32_t kAudioControlRegister = 24;
// 1 takes the AES input from the XLR connector, 0 from the BNC one.
constexpr uint32_t kAESConnectorMask = 0x4000000;
constexpr uint32_t kAESConnectorShift = 26;
constexpr uint32_t kBreakoutBoxBit = 1u << 27;
constexpr uint32_t kBreakoutXLRBit = 1u << 28;
constexpr uint32_t kAudioMapRegister = 10008;

// The source word of each input select; the AES inputs and any select
// beyond the table write 0.
constexpr uint32_t kInputWords[] = {0, 0, 0x4321, 0x8765, 0x14321, 0x18765, 0x9999};

uint32_t InputWord(MAVKT2InputAudioSelect select) {
    return select < std::size(kInputWords) ? kInputWords[select] : 0;
}

bool IsAESInput(MAVKT2InputAudioSelect select) {
    return select == MAVK_AUDIO_INPUT_AES_XLR || select == MAVK_AUDIO_INPUT_AES_BNC;
}

// What the input select reads back as, from the word's channel nibbles and
// input bit (the map nibble masked off).
struct InputDecode {
    uint32_t maskedWord;
    MAVKT2InputAudioSelect select;
};
constexpr uint32_t kInputDecodeMask = 0x10FF0;
constexpr InputDecode kInputDecode[] = {
    {0x0320, MAVK_AUDIO_INPUT_EMBEDDED_1_8},    {0x0760, MAVK_AUDIO_INPUT_EMBEDDED_9_16},
    {0x10320, MAVK_AUDIO_INPUT2_EMBEDDED_1_8},  {0x10760, MAVK_AUDIO_INPUT2_EMBEDDED_9_16},
    {0x0990, MAVK_AUDIO_INPUT_ANALOG},
};

// The embedded inputs whose word carries the map select in its low nibble.
struct MappedInput {
    MAVKT2InputAudioSelect select;
    uint32_t base;
};
constexpr uint32_t kSourceDecodeMask = 0x10FFF;
constexpr MappedInput kMappedInputs[] = {
    {MAVK_AUDIO_INPUT_EMBEDDED_1_8, 0x4321},
    {MAVK_AUDIO_INPUT_EMBEDDED_9_16, 0x8765},
    {MAVK_AUDIO_INPUT2_EMBEDDED_1_8, 0x14321},
    {MAVK_AUDIO_INPUT2_EMBEDDED_9_16, 0x18765},
};

// The breakout hardware by board: what register 24 bit 27 set, else bit 28
// set, else neither, says.
struct BreakoutRule {
    MAVKBoardID boardID;
    MAVKBreakoutHardware box;
    MAVKBreakoutHardware xlr;
    MAVKBreakoutHardware neither;
};
constexpr BreakoutRule kBreakoutRules[] = {
    {BOARD_ID_TARN2, kBreakoutTBox, kBreakoutXLRCable, kBreakoutBNCCable},
    {BOARD_ID_VORN2, kBreakoutTBox, kBreakoutXLRCable, kBreakoutBNCCable},
    {BOARD_ID_TARNMIRA, kBreakoutTWBox, kBreakoutXLRCable, kBreakoutXLRCable},
    {BOARD_ID_TARNNOX, kBreakoutTWBox, kBreakoutXLRCable, kBreakoutXLRCable},
};

}  // namespace

void CModel::SetAudioInputSelect(MAVKT2InputAudioSelect select) {
    if (BoardOpened()) {
        CardCall([&] { return WriteAudioSource(InputWord(select)); });
        SelectAESConnector(select);
    }
    StorePreference(ModelSetting::AudioInput, select);
}

MAVKT2InputAudioSelect CModel::GetAudioInputSelect(bool hardware) {
    uint32_t word = 0;
    if (!hardware || !BoardOpened() || !CardCall([&] { return ReadAudioSource(&word); })) {
        return static_cast<MAVKT2InputAudioSelect>(ReadStoredSetting(ModelSetting::AudioInput));
    }
    const uint32_t masked = word & kInputDecodeMask;
    if (masked != 0) {
        for (const InputDecode& d : kInputDecode) {
            if (d.maskedWord == masked) return d.select;
        }
        return MAVK_AUDIO_INPUT_UNKNOWN;
    }
    switch (GetBreakoutHardware()) {
        case kBreakoutXLRCable: return MAVK_AUDIO_INPUT_AES_XLR;
        case kBreakoutBNCCable: return MAVK_AUDIO_INPUT_AES_BNC;
        case kBreakoutTBox:
        case kBreakoutTWBox: return AESConnectorInput();
        default: return MAVK_AUDIO_INPUT_UNKNOWN;
    }
}

void CModel::SetAudioSourceSelects(MAVKT2InputAudioSelect input, MAVKT2AudioMapSelect map) {
    uint32_t word = 0;
    for (const MappedInput& m : kMappedInputs) {
        if (m.select == input && map <= MAVK_AUDIO_MAP_LAST) word = m.base + map;
    }
    if (BoardOpened()) {
        CardCall([&] { return WriteAudioSource(word); });
        CardCall([&] { return WriteRegister(kAudioMapRegister, map); });
        SelectAESConnector(input);
    }
    StorePreference(ModelSetting::AudioInput, input);
    StorePreference(ModelSetting::AudioMapSelect, map);
}

void CModel::GetAudioSourceSelects(bool hardware, MAVKT2InputAudioSelect* input,
                                   MAVKT2AudioMapSelect* map) {
    uint32_t word = 0;
    if (!hardware || !BoardOpened() || !CardCall([&] { return ReadAudioSource(&word); })) {
        *input = static_cast<MAVKT2InputAudioSelect>(ReadStoredSetting(ModelSetting::AudioInput));
        *map = static_cast<MAVKT2AudioMapSelect>(ReadStoredSetting(ModelSetting::AudioMapSelect));
        return;
    }
    const MAVKT2AudioMapSelect cardMap = GetAudioMapSelect(hardware);
    const uint32_t masked = word & kSourceDecodeMask;
    for (const MappedInput& m : kMappedInputs) {
        // The group nibble (bits 12-15) is not looked at.
        const uint32_t base = m.base & kSourceDecodeMask;
        if (masked >= base && masked <= base + MAVK_AUDIO_MAP_LAST) {
            *input = m.select;
            *map = static_cast<MAVKT2AudioMapSelect>(masked - base);
            return;
        }
    }
    if (masked != 0) {
        *input = MAVK_AUDIO_INPUT_UNKNOWN;
        *map = static_cast<MAVKT2AudioMapSelect>(0);
        return;
    }
    // This decoder takes the TW-Box as XLR without asking the connector bit.
    switch (GetBreakoutHardware()) {
        case kBreakoutBNCCable: *input = MAVK_AUDIO_INPUT_AES_BNC; break;
        case kBreakoutXLRCable:
        case kBreakoutTWBox: *input = MAVK_AUDIO_INPUT_AES_XLR; break;
        case kBreakoutTBox: *input = AESConnectorInput(); break;
        default: *input = MAVK_AUDIO_INPUT_UNKNOWN; break;
    }
    *map = cardMap;
}

void CModel::SelectAESConnector(MAVKT2InputAudioSelect select) {
    if (!IsAESInput(select)) return;
    const uint32_t xlr = select == MAVK_AUDIO_INPUT_AES_XLR ? 1 : 0;
    CardCall([&] {
        return WriteRegister(kAudioControlRegister, xlr, kAESConnectorMask, kAESConnectorShift);
    });
}

MAVKT2InputAudioSelect CModel::AESConnectorInput() {
    uint32_t xlr = 0;
    if (!CardCall([&] {
            return ReadRegister(kAudioControlRegister, &xlr, kAESConnectorMask, kAESConnectorShift);
        })) {
        return MAVK_AUDIO_INPUT_UNKNOWN;
    }
    return xlr != 0 ? MAVK_AUDIO_INPUT_AES_XLR : MAVK_AUDIO_INPUT_AES_BNC;
}

int CModel::GetBreakoutHardware() {
    uint32_t control = 0;
    if (!BoardOpened() || !CardCall([&] { return ReadRegister(kAudioControlRegister, &control); })) {
        return kBreakoutNone;
    }
    const MAVKBoardID boardID = GetBoardID();
    for (const BreakoutRule& rule : kBreakoutRules) {
        if (rule.boardID != boardID) continue;
        if ((control & kBreakoutBoxBit) != 0) return rule.box;
        if ((control & kBreakoutXLRBit) != 0) return rule.xlr;
        return rule.neither;
    }
    return kBreakoutNone;
}
