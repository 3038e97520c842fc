// The records of the driver's auto-circulate engine, as far as the library
// fills and reads them. Words are in the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

enum AUTO_CIRC_COMMAND : uint32_t {
    eInitAutoCirc = 0,
    eStartAutoCirc = 1,
    eStopAutoCirc = 2,
    ePauseAutoCirc = 3,
    eGetAutoCirc = 4,
    eGetFrameStamp = 5,
    eFlushAutoCirculate = 6,
    ePrerollAutoCirculate = 7,
    eTransferAutoCirculate = 8,
    eAbortAutoCirc = 9,
    eStartAutoCircAtTime = 10,
    eTransferAutoCirculateEx = 11,
};

// The command block. The system kept its three pointers in 32-bit slots;
// here they are as wide as a pointer, so the block is 80 bytes only on a
// 32-bit host. The driver reads the words before the pointers.
struct AUTOCIRCULATE_DATA {
    uint32_t eCommand;      // AUTO_CIRC_COMMAND
    uint32_t channelSpec;   // MAVKCrosspoint
    int32_t lVal1;          // init: first integer; start at time: high word; frame; preroll count
    int32_t lVal2;          // init: second integer; start at time: low word
    uint32_t unused1[4];
    uint32_t bVal1;         // init flag 1; pause flag
    uint32_t bVal2;         // init flags 2 to 7
    uint32_t bVal3;
    uint32_t bVal4;
    uint32_t bVal5;
    uint32_t bVal6;
    uint32_t bVal7;
    uint32_t unused2;
    void* pvVal1;           // status, frame-stamp or transfer record
    void* pvVal2;           // transfer-status record
    void* pvVal3;           // routing table
    void* pvVal4;
};
static_assert(offsetof(AUTOCIRCULATE_DATA, bVal1) == 32);
static_assert(offsetof(AUTOCIRCULATE_DATA, pvVal1) == 64);
static_assert(sizeof(AUTOCIRCULATE_DATA) == 64 + 4 * sizeof(void*));

// Written by the driver; word 1 is the state, 0 when the channel is idle.
struct AUTOCIRCULATE_STATUS_STRUCT {
    uint32_t channelSpec;
    uint32_t state;
    uint32_t driverWords[21];
};
static_assert(sizeof(AUTOCIRCULATE_STATUS_STRUCT) == 92);

// Sent to the driver and returned in the same buffer.
struct FRAME_STAMP_STRUCT {
    uint32_t channelSpec;
    uint32_t driverWords1[2];
    uint32_t frame;
    uint32_t driverWords2[25];
};
static_assert(sizeof(FRAME_STAMP_STRUCT) == 116);
static_assert(offsetof(FRAME_STAMP_STRUCT, frame) == 12);

// The transfer record is the driver's; the library checks only that the
// words at offsets 16 and 20 are multiples of 4 when the second is set.
struct AUTOCIRCULATE_TRANSFER_STRUCT {
    uint32_t driverWords1[4];
    uint32_t alignedWord1;
    uint32_t alignedWord2;
    uint32_t driverWords2[30];
};
static_assert(sizeof(AUTOCIRCULATE_TRANSFER_STRUCT) == 144);
static_assert(offsetof(AUTOCIRCULATE_TRANSFER_STRUCT, alignedWord2) == 20);

struct AUTOCIRCULATE_TRANSFER_STATUS_STRUCT {
    uint32_t driverWords[37];
};
static_assert(sizeof(AUTOCIRCULATE_TRANSFER_STATUS_STRUCT) == 148);

inline bool AutoCirculateTransferAligned(const AUTOCIRCULATE_TRANSFER_STRUCT& transfer) {
    return transfer.alignedWord2 == 0 ||
           (transfer.alignedWord1 % 4 == 0 && transfer.alignedWord2 % 4 == 0);
}
