// The card's whole state as one block of plain data, so that it can live in
// a memory-mapped file that several programs share, as they would share the
// real card. Frame memory and flash follow the block in the same mapping.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cardsim {

constexpr uint32_t kRegisterCount = 4096;       // the register window, word N = register N
constexpr uint32_t kFirstVirtualRegister = 10000;
constexpr uint32_t kVirtualRegisterCount = 128;
constexpr uint32_t kLutFirstRegister = 512;
constexpr uint32_t kLutWords = 1536;            // registers 512 to 2047
constexpr uint32_t kLutBanks = 4;
constexpr uint32_t kInterruptKinds = 16;
constexpr uint32_t kCrosspoints = 16;
constexpr size_t kFrameWindowSize = size_t{256} << 20;
constexpr size_t kFlashSize = size_t{4} << 20;
constexpr size_t kFlashWindowSize = kFlashSize * 4;  // one flash byte per 32-bit word
constexpr size_t kBitfileInfoSize = 1024;
constexpr size_t kDebugFilterSize = 256;

constexpr uint32_t kStateMagic = 0x5441524E;  // 'TARN'
// 2: the lock no longer lives in the state (version 1 kept a pthread mutex
// and condition variable there, which the file's bytes could make anything).
constexpr uint32_t kStateVersion = 2;

// Where the flash's command decoder stands.
enum class FlashMode : uint32_t {
    ReadArray,
    Unlocked1,       // AA seen at 0xAAA
    Unlocked2,       // 55 seen at 0x555
    Autoselect,
    ProgramNext,     // the next write is the data byte
    EraseSetup,      // 80 seen; a second unlock follows
    EraseUnlocked1,
    EraseUnlocked2,
    Status,          // a program or erase ended; reads give its status
    Busy,            // a program or erase runs; reads give busy status
};

struct SimCardState {
    uint32_t magic;
    uint32_t version;
    uint64_t size;
    uint32_t boardType;
    uint32_t boardID;

    // Moves on, and wakes the programs waiting on it (a futex), at every
    // interrupt and change event. Whatever value the file gives it costs a
    // waiter no more than an early wake.
    uint32_t changeSignal;
    // Where version 1 kept its lock: the words after it keep their places,
    // as the tools that read state files know them.
    uint8_t unused[84];

    uint32_t registers[kRegisterCount];
    uint32_t virtualRegisters[kVirtualRegisterCount];
    uint32_t lutBanks[kLutBanks][kLutWords];
    uint8_t bitfileInfo[2][kBitfileInfoSize];

    uint32_t interruptCounts[kInterruptKinds];
    uint64_t realTimeFrame[kInterruptKinds];  // last frame boundary counted, real time only
    uint64_t epochNs;  // power-up: the inputs' timecode runs from it
    uint32_t changePending;
    uint32_t autoCirculateState[kCrosspoints];
    uint32_t transferCount;

    // Detected signals (register 22 is computed from them).
    uint32_t inputFormat[2];
    uint32_t inputAutoTimed[2];
    uint32_t referenceFormat;

    // Driver settings.
    uint32_t desktopMode[4];
    uint32_t defaultVideoOutMode[4];
    uint8_t debugFilters[kDebugFilterSize];
    uint32_t audioSuspended;
    uint32_t lastResumeSize;
    uint32_t procampRestores;

    // The FPGA programming register.
    uint32_t fpgaDone;
    uint32_t fpgaBusy;
    uint32_t fpgaStreaming;
    uint32_t fpgaStreamCount;
    uint8_t fpgaStreamHead[8];

    // The flash's command decoder.
    FlashMode flashMode;
    uint32_t flashStatusAddress;
    uint32_t flashStatusExpected;
    uint32_t flashStatusFailed;

    // Real time: the frame boundaries are numbered from this start at this
    // period, set when the card takes up a rate.
    uint64_t frameClockEpochNs;
    uint64_t frameClockPeriodNs;
};
static_assert(offsetof(SimCardState, registers) == 112);

}  // namespace cardsim
