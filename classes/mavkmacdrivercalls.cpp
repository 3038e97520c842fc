// The driver calls of the connection, one selector each, and the settings
// the driver keeps in its virtual registers.
#include <cstdio>
#include <cstring>

#include "classes/mavkautocirculate.h"
#include "classes/mavkmacdriverinterface.h"
#include "iokit/ioreturn.h"

namespace {

// Selector numbers of the driver's user client; each call below passes exactly one of them.
// Numbers 2 and 3 do not appear here because ReadRegister and WriteRegister pass them as literals.
enum Selector : uint32_t {
    kProgramXilinx = 0,
    kGetDriverVersion = 1,
    kWaitForInterrupt = 4,
    kGetInterruptCount = 5,
    kWaitForChangeEvent = 6,
    kDmaTransfer = 7,
    kSetDesktopDisplayMode = 8,
    kGetDesktopDisplayMode = 9,
    kPrepareDMAMemory = 10,
    kCompleteDMAMemory = 11,
    kAutoCirculateCommand = 12,
    kAutoCirculateStatus = 13,
    kAutoCirculateFrameStamp = 14,
    kAutoCirculateTransfer = 15,
    kSetDebugFilterStrings = 16,
    kGetDebugFilterStrings = 17,
    kGetTime = 18,
    kSetBitFileInformation = 19,
    kGetBitFileInformation = 20,
    kSetAVSyncPattern = 21,
    kTriggerAVSync = 22,
    kSetDefaultVideoOutMode = 23,
    kGetDefaultVideoOutMode = 24,
    kSetQuicktimeUsingBoard = 25,
    kRestoreProcampRegisters = 26,
    kSuspendAudio = 27,
    kResumeAudio = 28,
};

// Driver-held settings.
enum VirtualRegister : uint32_t {
    // These numbers go through ReadRegister and WriteRegister like hardware registers with the
    // default full mask, so each setting is stored and returned as a whole 32-bit word. Number
    // 10008 has no entry.
    kUserModeDebugLevel = 10000,
    kKernelModeDebugLevel = 10001,
    kUserModePingLevel = 10002,
    kKernelModePingLevel = 10003,
    kLatencyTimerValue = 10004,
    kQuicktimeUsingBoard = 10005,
    kOutputTimecodeOffset = 10006,
    kOutputTimecodeType = 10007,
    kAudioAVSyncEnable = 10009,
};

// Width of each of the two text fields, include first and exclude second, so the buffer the filter
// calls send or receive is 256 bytes.
constexpr size_t kDebugFilterField = 128;

// The RP-188 registers of each channel, read whole: DBB, low, high.
constexpr uint32_t kChannel1RP188[] = {29, 30, 31};
// Channel 2's registers in the same order; ReadRP188Registers uses them for every channel other
// than MAVK_CHANNEL1.
constexpr uint32_t kChannel2RP188[] = {64, 65, 66};
// A reading must repeat within this many reads, or the call gives up.
constexpr int kMostRP188Readings = 16;

// The stored bitfiles each board's driver can load.
struct StoredBitfiles {
    // A type counts as stored for this board when its enum value lies between first and last, both
    // ends included.
    MAVKBoardID boardID;
    MAVKBitfileType first;
    MAVKBitfileType last;
};
// SwitchBitfile scans these rows in order and acts on the first one that matches both board and
// type range.
constexpr StoredBitfiles kStoredBitfiles[] = {
    {BOARD_ID_TARN2, MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN2_UPCONVERT},
    {BOARD_ID_VORN2, MAVK_BITFILE_TARN3_DOWNCONVERT, MAVK_BITFILE_TARN3_720_TO_1080},
    {BOARD_ID_TARNNOX, MAVK_BITFILE_NOX_SD, MAVK_BITFILE_NOX_HD},
};

// The pointer travels as a scalar, so the driver receives the caller's address itself rather than
// a copy of the bytes behind it.
uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Only kIOReturnSuccess counts; every other code, whatever its sign, is a failure.
bool Succeeded(int32_t result) { return result == iokit::kIOReturnSuccess; }

}  // namespace

// With a nonzero length, data is an image of that many bytes; SwitchBitfile instead passes length
// 0 and a bitfile type number in place of an address.
bool CMAVKMacDriverInterface::ProgramXilinx(const void* data, uint32_t length) {
    return Succeeded(ScalarIScalarO(kProgramXilinx, {Address(data), length}));
}

// out[0] is the interface version that OpenBoardByName compares with kMAVKDriverInterfaceVersion,
// and out[1] is the packed release. A failed call throws instead of returning. For example, word
// 0x01020304 gives majorRev 1, minorAndBugRev 2, stage 3 and nonRelRev 4.
uint32_t CMAVKMacDriverInterface::GetDriverVersion(NumVersion* version) {
    uint64_t out[2] = {};
    const int32_t result = ScalarIScalarO(kGetDriverVersion, {}, out, 2);
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    if (version != nullptr) {
        // The driver's release packed as the platform packs a version word.
        const auto word = static_cast<uint32_t>(out[1]);
        // Each cast to uint8_t keeps only the low byte left after the shift.
        version->majorRev = static_cast<uint8_t>(word >> 24);
        version->minorAndBugRev = static_cast<uint8_t>(word >> 16);
        version->stage = static_cast<uint8_t>(word >> 8);
        version->nonRelRev = static_cast<uint8_t>(word);
    }
    return static_cast<uint32_t>(out[0]);
}

// A failed call throws, so a call that returns has always returned true. Both pointers must be
// non-null, and each receives its output word cut to 32 bits.
bool CMAVKMacDriverInterface::GetTime(uint32_t* high, uint32_t* low) {
    uint64_t out[2] = {};
    const int32_t result = ScalarIScalarO(kGetTime, {}, out, 2);
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    *high = static_cast<uint32_t>(out[0]);
    *low = static_cast<uint32_t>(out[1]);
    return true;
}

// Answers whether the driver reported a change within timeoutMs; a failing call throws instead of
// answering false.
bool CMAVKMacDriverInterface::WaitForChangeEvent(uint32_t timeoutMs) {
    uint64_t changed = 0;
    const int32_t result = ScalarIScalarO(kWaitForChangeEvent, {timeoutMs}, &changed, 1);
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    return changed != 0;
}

// Unlike the throwing getters, a failed call answers false and leaves *count unchanged.
bool CMAVKMacDriverInterface::GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t* count) {
    uint64_t out = 0;
    if (!Succeeded(ScalarIScalarO(kGetInterruptCount, {kind}, &out, 1))) return false;
    *count = static_cast<uint32_t>(out);
    return true;
}

// Change events have a selector of their own, so that kind goes to WaitForChangeEvent, which
// throws on a driver failure where the other kinds answer false. The other kinds are true only
// when the call succeeds and the driver reports exactly 1.
bool CMAVKMacDriverInterface::WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs) {
    if (kind == eChangeEvent) return WaitForChangeEvent(timeoutMs);
    uint64_t occurred = 0;
    return Succeeded(ScalarIScalarO(kWaitForInterrupt, {kind, timeoutMs}, &occurred, 1)) &&
           occurred == 1;
}

bool CMAVKMacDriverInterface::DmaTransfer(MAVKDMAEngine engine, bool isRead, uint32_t frameNumber,
                                          uint32_t* frameBuffer, uint32_t offsetBytes,
                                          uint32_t bytes, bool synchronous) {
    // The connection check comes first, so a missing connection throws even for a request that
    // would then be refused as asynchronous.
    RequireConnection();
    // The driver moves frames only while the caller waits.
    if (!synchronous) return false;
    // Direction word: 0 moves card to host (a read) and 1 moves host to card. It is sent last,
    // after engine, buffer address, frame, offset and byte count.
    const uint64_t hostToCard = isRead ? 0 : 1;
    return Succeeded(ScalarIScalarO(
        kDmaTransfer, {engine, Address(frameBuffer), frameNumber, offsetBytes, bytes, hostToCard}));
}

bool CMAVKMacDriverInterface::AutoCirculate(AUTOCIRCULATE_DATA& data) {
    RequireConnection();
    switch (data.eCommand) {
        // Only channelSpec goes in. The driver fills pvVal1, which must hold at least a whole
        // AUTOCIRCULATE_STATUS_STRUCT.
        case eGetAutoCirc:
            return Succeeded(ScalarIStructureO(kAutoCirculateStatus, {data.channelSpec},
                                               data.pvVal1, sizeof(AUTOCIRCULATE_STATUS_STRUCT)));
        case eGetFrameStamp:
            // The same buffer serves as input and output: the driver reads the request from pvVal1
            // and writes the stamp back over it.
            return Succeeded(StructureIStructureO(kAutoCirculateFrameStamp, data.pvVal1,
                                                  sizeof(FRAME_STAMP_STRUCT), data.pvVal1,
                                                  sizeof(FRAME_STAMP_STRUCT)));
        case eTransferAutoCirculate: {
            // pvVal1 carries the transfer request and pvVal2 receives the transfer status; both
            // must point to structures of the sizes given.
            const auto* transfer = static_cast<const AUTOCIRCULATE_TRANSFER_STRUCT*>(data.pvVal1);
            // A transfer that AutoCirculateTransferAligned rejects answers false without reaching
            // the driver.
            if (!AutoCirculateTransferAligned(*transfer)) return false;
            const int32_t result = StructureIStructureO(
                kAutoCirculateTransfer, transfer, sizeof(AUTOCIRCULATE_TRANSFER_STRUCT),
                data.pvVal2, sizeof(AUTOCIRCULATE_TRANSFER_STATUS_STRUCT));
            if (!Succeeded(result)) {
                // A failed transfer is also written to standard output with the driver's code in
                // hex.
                std::printf("\xA5\xA5 AutoCirculate TransferAutoCirculate() returned error 0x%08x\n",
                            static_cast<unsigned>(result));
                return false;
            }
            return true;
        }
        default:
            // Start at a time and transfers with routing are not this
            // platform's; everything else is the command block itself.
            if (data.eCommand > eAbortAutoCirc) return false;
            return Succeeded(ScalarIStructureI(kAutoCirculateCommand, {}, &data, sizeof data));
    }
}

bool CMAVKMacDriverInterface::PrepareDMAMemory(const void* address, uint32_t length) {
    return Succeeded(ScalarIScalarO(kPrepareDMAMemory, {Address(address), length}));
}

// Sends only the address, with no length.
bool CMAVKMacDriverInterface::CompleteDMAMemory(const void* address) {
    return Succeeded(ScalarIScalarO(kCompleteDMAMemory, {Address(address)}));
}

bool CMAVKMacDriverInterface::SetDesktopDisplayMode(bool enable, uint32_t mode1, uint32_t mode2,
                                                    uint32_t mode3) {
    // enable goes as 0 or 1, followed by the three mode words in order.
    return Succeeded(
        ScalarIScalarO(kSetDesktopDisplayMode, {enable ? 1u : 0u, mode1, mode2, mode3}));
}

uint32_t CMAVKMacDriverInterface::GetDesktopDisplayMode() {
    uint64_t mode = 0;
    const int32_t result = ScalarIScalarO(kGetDesktopDisplayMode, {}, &mode, 1);
    // Throws on failure, so a returned mode always comes from the driver.
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    return static_cast<uint32_t>(mode);
}

bool CMAVKMacDriverInterface::SetDefaultVideoOutMode(uint32_t mode, uint32_t word1,
                                                     uint32_t word2, uint32_t word3) {
    return Succeeded(ScalarIScalarO(kSetDefaultVideoOutMode, {mode, word1, word2, word3}));
}

uint32_t CMAVKMacDriverInterface::GetDefaultVideoOutMode() {
    uint64_t mode = 0;
    const int32_t result = ScalarIScalarO(kGetDefaultVideoOutMode, {}, &mode, 1);
    // Throws on failure like GetDesktopDisplayMode.
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    return static_cast<uint32_t>(mode);
}

bool CMAVKMacDriverInterface::RestoreHardwareProcampRegisters() {
    const int32_t result = ScalarIScalarO(kRestoreProcampRegisters, {});
    // Throws on failure, so a call that returns always answers true; SuspendAudio and ResumeAudio
    // work the same way.
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    return true;
}

bool CMAVKMacDriverInterface::SuspendAudio() {
    const int32_t result = ScalarIScalarO(kSuspendAudio, {});
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    return true;
}

bool CMAVKMacDriverInterface::ResumeAudio(uint32_t frameBufferSize) {
    const int32_t result = ScalarIScalarO(kResumeAudio, {frameBufferSize});
    if (!Succeeded(result)) MAVKThrowDriverError(result);
    return true;
}

bool CMAVKMacDriverInterface::SetAVSyncPattern(const void* pattern, uint32_t length) {
    return Succeeded(ScalarIScalarO(kSetAVSyncPattern, {Address(pattern), length}));
}

bool CMAVKMacDriverInterface::TriggerAVSync(MAVKCrosspoint crosspoint, uint32_t value) {
    // Both the crosspoint and the value travel as scalars.
    return Succeeded(ScalarIScalarO(kTriggerAVSync, {crosspoint, value}));
}

bool CMAVKMacDriverInterface::SetDebugFilterStrings(const char* includeText,
                                                    const char* excludeText) {
    // Zero-initialised, so any text shorter than its field is followed by zeros and a null text
    // leaves its whole field zero.
    char fields[2 * kDebugFilterField] = {};
    if (includeText != nullptr) {
        // strnlen bounds the copy, so the terminating zero is never copied. A 200-character text
        // sends only its first 128 bytes.
        std::memcpy(fields, includeText, strnlen(includeText, kDebugFilterField));
    }
    if (excludeText != nullptr) {
        std::memcpy(fields + kDebugFilterField, excludeText,
                    strnlen(excludeText, kDebugFilterField));
    }
    return Succeeded(ScalarIStructureI(kSetDebugFilterStrings, {}, fields, sizeof fields));
}

bool CMAVKMacDriverInterface::GetDebugFilterStrings(char* includeText, char* excludeText) {
    char fields[2 * kDebugFilterField] = {};
    // On failure, neither caller buffer is touched.
    if (!Succeeded(ScalarIStructureO(kGetDebugFilterStrings, {}, fields, sizeof fields))) {
        return false;
    }
    // Copies the full 128 bytes, including the zeros after the text's end.
    std::memcpy(includeText, fields, kDebugFilterField);
    std::memcpy(excludeText, fields + kDebugFilterField, kDebugFilterField);
    return true;
}

bool CMAVKMacDriverInterface::DriverSetBitFileInformation(const BITFILE_INFO_STRUCT& info) {
    return Succeeded(ScalarIStructureI(kSetBitFileInformation, {}, &info, sizeof info));
}

bool CMAVKMacDriverInterface::DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info,
                                                          MAVKT2BitFileType fpga) {
    // fpga selects which bitfile's record the driver writes into info.
    return Succeeded(ScalarIStructureO(kGetBitFileInformation, {fpga}, &info, sizeof info));
}

bool CMAVKMacDriverInterface::SetQuicktimeUsingBoard(uint32_t boardNumber) {
    return Succeeded(ScalarIScalarO(kSetQuicktimeUsingBoard, {boardNumber}));
}

bool CMAVKMacDriverInterface::ReadRP188Registers(MAVKChannel channel, RP188_STRUCT* rp188) {
    const uint32_t* regs = channel == MAVK_CHANNEL1 ? kChannel1RP188 : kChannel2RP188;
    const auto read = [&](RP188_STRUCT& r) {
        ReadRegister(regs[0], &r.DBB);
        ReadRegister(regs[1], &r.Low);
        ReadRegister(regs[2], &r.High);
    };
    // The first reading happens before the loop. Each pass keeps the previous reading in *rp188
    // and compares it with a fresh one.
    RP188_STRUCT reading{};
    read(reading);
    // The three registers are read one by one while the card may update
    // them: only a reading seen twice in a row is whole.
    for (int readings = 1; readings < kMostRP188Readings; ++readings) {
        *rp188 = reading;
        read(reading);
        // All three words must match; equality in one or two of them counts as a changed reading.
        if (reading.DBB == rp188->DBB && reading.Low == rp188->Low && reading.High == rp188->High) {
            return true;
        }
    }
    // The loop ends after 16 readings in which no two consecutive ones matched; *rp188 then holds
    // the 15th reading.
    return false;
}

bool CMAVKMacDriverInterface::SwitchBitfile(MAVKBoardID boardID, MAVKBitfileType bitfileType) {
    for (const auto& s : kStoredBitfiles) {
        if (s.boardID == boardID && bitfileType >= s.first && bitfileType <= s.last) {
            // Length 0: the data word names a bitfile the driver keeps.
            return ProgramXilinx(reinterpret_cast<const void*>(uintptr_t{bitfileType}), 0);
        }
    }
    // A board without a row, or a type outside its row's range, answers true without calling the
    // driver.
    return true;
}

// Each accessor answers the register call's result and never throws; a failed getter leaves its
// output unchanged.
bool CMAVKMacDriverInterface::SetUserModeDebugLevel(uint32_t level) { return WriteRegister(kUserModeDebugLevel, level); }
bool CMAVKMacDriverInterface::GetUserModeDebugLevel(uint32_t* level) { return ReadRegister(kUserModeDebugLevel, level); }
bool CMAVKMacDriverInterface::SetKernelModeDebugLevel(uint32_t level) { return WriteRegister(kKernelModeDebugLevel, level); }
bool CMAVKMacDriverInterface::GetKernelModeDebugLevel(uint32_t* level) { return ReadRegister(kKernelModeDebugLevel, level); }
bool CMAVKMacDriverInterface::SetUserModePingLevel(uint32_t level) { return WriteRegister(kUserModePingLevel, level); }
bool CMAVKMacDriverInterface::GetUserModePingLevel(uint32_t* level) { return ReadRegister(kUserModePingLevel, level); }
bool CMAVKMacDriverInterface::SetKernelModePingLevel(uint32_t level) { return WriteRegister(kKernelModePingLevel, level); }
bool CMAVKMacDriverInterface::GetKernelModePingLevel(uint32_t* level) { return ReadRegister(kKernelModePingLevel, level); }
bool CMAVKMacDriverInterface::SetLatencyTimerValue(uint32_t value) { return WriteRegister(kLatencyTimerValue, value); }
bool CMAVKMacDriverInterface::GetLatencyTimerValue(uint32_t* value) { return ReadRegister(kLatencyTimerValue, value); }
bool CMAVKMacDriverInterface::GetQuicktimeUsingBoard(uint32_t* boardNumber) { return ReadRegister(kQuicktimeUsingBoard, boardNumber); }
bool CMAVKMacDriverInterface::SetOutputTimecodeOffset(uint32_t frames) { return WriteRegister(kOutputTimecodeOffset, frames); }
bool CMAVKMacDriverInterface::GetOutputTimecodeOffset(uint32_t* frames) { return ReadRegister(kOutputTimecodeOffset, frames); }
bool CMAVKMacDriverInterface::SetOutputTimecodeType(uint32_t type) { return WriteRegister(kOutputTimecodeType, type); }
bool CMAVKMacDriverInterface::GetOutputTimecodeType(uint32_t* type) { return ReadRegister(kOutputTimecodeType, type); }
// The setting is stored as 1 or 0.
bool CMAVKMacDriverInterface::SetAudioAVSyncEnable(bool enable) { return WriteRegister(kAudioAVSyncEnable, enable ? 1 : 0); }

// Any nonzero stored value reads as enabled; on failure, *enable is left unchanged.
bool CMAVKMacDriverInterface::GetAudioAVSyncEnable(bool* enable) {
    uint32_t value = 0;
    if (!ReadRegister(kAudioAVSyncEnable, &value)) return false;
    *enable = value != 0;
    return true;
}
