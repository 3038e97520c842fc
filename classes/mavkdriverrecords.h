// Records that cross to the kernel driver as structures. Their words are in
// the host's byte order, as the driver reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "classes/mavktypes.h"
#include "classes/rp188struct.h"

// Which bitstream a card's FPGA runs: sent after programming, read by the
// status and by the bitfile switch.
struct BITFILE_INFO_STRUCT {
    uint32_t checksum;          // 0
    uint32_t structVersion;     // 3
    uint32_t structSize;        // 1024
    uint32_t numBytes;          // bitstream byte count
    // Each holds the first 16 bytes of its text and may be full with no
    // terminating zero: readers bound them by their length.
    char dateStr[16];
    char timeStr[16];
    char designNameStr[16];
    uint32_t bitFileType;       // MAVKBitfileType
    uint8_t reserved[956];
};
static_assert(sizeof(BITFILE_INFO_STRUCT) == 1024);

// A text of the block, ending at its zero or at the field's end.
inline std::string BitfileInfoText(const char (&field)[16]) { return std::string(field, strnlen(field, sizeof field)); }
static_assert(offsetof(BITFILE_INFO_STRUCT, bitFileType) == 64);

constexpr uint32_t kBitfileInfoVersion = 3;
