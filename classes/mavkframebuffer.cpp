// Frame buffers, audio geometry and host access: page flipping, the
// host-access frame, the audio channel count and buffer geometry, the RP-188
// mode bits and the addresses inside the mapped windows.
#include "classes/mavkcard.h"

#include <algorithm>
#include <iterator>

namespace {

using F = MAVKField;

// Boards with one frame base per channel instead of one window of frames.
constexpr MAVKBoardID kDualBaseBoards[] = {
    BOARD_ID_PAVON,         BOARD_ID_VORN_HD_JX,   BOARD_ID_TARNQ_JX,   BOARD_ID_VORN_SD_JX,
    BOARD_ID_VORN_SD22_JX,  BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX,
};

struct AudioBufferGeometry {
    uint32_t wrapAddress;
    uint32_t readOffset;
};

// Indexed by the audio buffer-size bit.
constexpr AudioBufferGeometry kAudioBufferGeometry[] = {
    {0xFF000, 0x100000},
    {0x3FC000, 0x400000},
};

const AudioBufferGeometry& AudioGeometryOf(uint32_t bufferSizeBit) {
    return kAudioBufferGeometry[bufferSizeBit != 0 ? 1 : 0];
}

// The RP-188 mode bit of a channel; none for channels other than 1 and 2.
bool RP188ModeField(MAVKChannel channel, MAVKField* field) {
    switch (channel) {
        case MAVK_CHANNEL1: *field = F::RP188Mode1; return true;
        case MAVK_CHANNEL2: *field = F::RP188Mode2; return true;
    }
    return false;
}

constexpr MAVKCrosspoint kLastRP188Crosspoint = MAVK_CROSSPOINT_INPUT2;

}  // namespace

bool CMAVKCard::SetFrameBufferFormat(MAVKChannel channel, MAVKFrameBufferFormat format) {
    // Channel 2 has no quarter-resolution scaler.
    if (format == MAVK_FBF_8BIT_QREZ && channel == MAVK_CHANNEL2) return false;
    return WriteField(F::FrameBufferFormat, format, channel);
}

bool CMAVKCard::SetPCIAccessFrame(MAVKChannel channel, uint32_t frame, bool waitForVertical) {
    const bool written = WriteField(F::PCIAccessFrame, frame, channel);
    // The card takes the new frame at the next vertical.
    if (waitForVertical) WaitForVerticalInterrupt();
    return written;
}

bool CMAVKCard::FlipFlopPage(MAVKChannel channel) {
    uint32_t hostFrame = 0;
    uint32_t outputFrame = 0;
    if (channel == MAVK_CHANNEL1) {
        if (!ReadField(F::PCIAccessFrame, &hostFrame, channel)) return false;
        if (!ReadField(F::OutputFrame, &outputFrame, channel)) return false;
    } else {
        if (!ReadField(F::OutputFrame, &outputFrame, channel)) return false;
        if (!ReadField(F::PCIAccessFrame, &hostFrame, channel)) return false;
    }
    return WriteField(F::OutputFrame, hostFrame, channel) &&
           WriteField(F::PCIAccessFrame, outputFrame, channel);
}

bool CMAVKCard::SetNumberAudioChannels(uint32_t channels) {
    switch (channels) {
        case 6:
        case 8:
            WriteField(F::AudioSixteenChannels, 0);
            return WriteField(F::AudioEightChannels, channels == 8 ? 1 : 0);
        case 16:
            return WriteField(F::AudioSixteenChannels, 1);
    }
    return false;
}

bool CMAVKCard::GetNumberAudioChannels(uint32_t* channels) {
    uint32_t sixteen = 0;
    const bool readSixteen = ReadField(F::AudioSixteenChannels, &sixteen);
    if (sixteen == 1) {
        *channels = 16;
        return readSixteen;
    }
    uint32_t eight = 0;
    const bool readEight = ReadField(F::AudioEightChannels, &eight);
    *channels = eight == 1 ? 8 : 6;
    return readEight;
}

bool CMAVKCard::GetAudioWrapAddress(uint32_t* address) {
    uint32_t bufferSize = 0;
    ReadField(F::AudioBufferSize, &bufferSize);
    *address = AudioGeometryOf(bufferSize).wrapAddress;
    return true;
}

bool CMAVKCard::GetAudioReadOffset(uint32_t* offset) {
    uint32_t bufferSize = 0;
    ReadField(F::AudioBufferSize, &bufferSize);
    *offset = AudioGeometryOf(bufferSize).readOffset;
    return true;
}

bool CMAVKCard::SetRP188Mode(MAVKChannel channel, MAVK_RP188Mode mode) {
    MAVKField field;
    if (!RP188ModeField(channel, &field)) return false;
    return WriteField(field, mode);
}

bool CMAVKCard::GetRP188Mode(MAVKChannel channel, MAVK_RP188Mode* mode) {
    MAVKField field;
    if (!RP188ModeField(channel, &field)) return false;
    uint32_t value = 0;
    const bool read = ReadField(field, &value);
    *mode = static_cast<MAVK_RP188Mode>(value);
    return read;
}

// The timecode travels through the RP-188 registers and auto-circulate now;
// these only answer whether the crosspoint could carry it.
bool CMAVKCard::SetRP188Data(MAVKCrosspoint crosspoint, uint32_t, RP188_STRUCT) {
    return crosspoint <= kLastRP188Crosspoint;
}

bool CMAVKCard::GetRP188Data(MAVKCrosspoint crosspoint, uint32_t, RP188_STRUCT*) {
    return crosspoint <= kLastRP188Crosspoint;
}

bool CMAVKCard::GetBaseAddress(MAVKChannel channel, uint32_t** address) {
    uint32_t frame = 0;
    ReadField(F::PCIAccessFrame, &frame, channel);
    if (frame >= _ulNumFrameBuffers) frame = 0;

    const MAVKBoardID boardID = GetBoardID();
    uint32_t* base = nullptr;
    if (std::find(std::begin(kDualBaseBoards), std::end(kDualBaseBoards), boardID) !=
        std::end(kDualBaseBoards)) {
        if (_pCh1FrameBaseAddress == nullptr && !MapFrameBuffers()) return false;
        base = channel == MAVK_CHANNEL1 ? _pCh1FrameBaseAddress : _pCh2FrameBaseAddress;
    } else {
        if (_pFrameBaseAddress == nullptr && !MapFrameBuffers()) return false;
        // Frames are whole words apart.
        const uint32_t offsetBytes = (frame * _ulFrameBufferSize) & ~3u;
        if (_pFrameBaseAddress != nullptr) base = _pFrameBaseAddress + offsetBytes / 4;
    }
    // A board listed with channel bases that the mapping did not set has no
    // address to hand out.
    if (base == nullptr) return false;
    *address = base;
    return true;
}

bool CMAVKCard::GetBaseAddress(uint32_t** address) {
    if (_pFrameBaseAddress == nullptr && !MapFrameBuffers()) return false;
    *address = _pFrameBaseAddress;
    return true;
}

bool CMAVKCard::GetRegisterBaseAddress(uint32_t registerNumber, uint32_t** address) {
    if (_pRegisterBaseAddress == nullptr && !MapRegisters()) return false;
    *address = _pRegisterBaseAddress + registerNumber;
    return true;
}

uint64_t CMAVKCard::FrameBufferWindowBytes() const {
    return uint64_t{_ulNumFrameBuffers} * _ulFrameBufferSize;
}

bool CMAVKCard::GetVorn2FlashBaseAddress(uint32_t** address) {
    if (_pVorn2FlashBaseAddress == nullptr && !MapVorn2Flash()) return false;
    *address = _pVorn2FlashBaseAddress;
    return true;
}
