// Frames between host memory and card memory, through the driver's DMA.
#include "classes/mavkcard.h"

// Passes isRead true and the caller's byte offset straight to DmaTransfer, which does the work on
// the named engine.
bool CMAVKCard::DmaRead(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                        uint32_t offsetBytes, uint32_t bytes, bool synchronous) {
    return DmaTransfer(engine, true, frameNumber, frameBuffer, offsetBytes, bytes, synchronous);
}

// The counterpart of DmaRead: the same arguments, with isRead false.
bool CMAVKCard::DmaWrite(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                         uint32_t offsetBytes, uint32_t bytes, bool synchronous) {
    return DmaTransfer(engine, false, frameNumber, frameBuffer, offsetBytes, bytes, synchronous);
}

// A whole-frame transfer always starts at offset 0 of frame frameNumber, but bytes still sets the
// length.
bool CMAVKCard::DmaReadFrame(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                             uint32_t bytes, bool synchronous) {
    return DmaTransfer(engine, true, frameNumber, frameBuffer, 0, bytes, synchronous);
}

bool CMAVKCard::DmaWriteFrame(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                              uint32_t bytes, bool synchronous) {
    return DmaTransfer(engine, false, frameNumber, frameBuffer, 0, bytes, synchronous);
}

// Field 1 is stored in the second half of its frame buffer.
bool CMAVKCard::DmaReadField(MAVKDMAEngine engine, uint32_t frameNumber, MAVKFieldID fieldID,
                             uint32_t* frameBuffer, uint32_t bytes, bool synchronous) {
    // Any field ID other than MAVK_FIELD0 selects the second half. With 16 MB buffers (0x1000000),
    // field 1 starts at 0x800000. Until InitMemberVariablesOnOpen sets the size it is 0, so both
    // fields would start at offset 0.
    const uint32_t offset = fieldID == MAVK_FIELD0 ? 0 : _ulFrameBufferSize / 2;
    return DmaTransfer(engine, true, frameNumber, frameBuffer, offset, bytes, synchronous);
}

bool CMAVKCard::DmaWriteField(MAVKDMAEngine engine, uint32_t frameNumber, MAVKFieldID fieldID,
                              uint32_t* frameBuffer, uint32_t bytes, bool synchronous) {
    // Uses the same offset rule as DmaReadField.
    const uint32_t offset = fieldID == MAVK_FIELD0 ? 0 : _ulFrameBufferSize / 2;
    return DmaTransfer(engine, false, frameNumber, frameBuffer, offset, bytes, synchronous);
}
