// The driver connection through the kernel driver's user client: opening and
// closing a board (one connection per board shared by every card object of
// the process), raw register access, the three memory windows and every
// driver call by selector. Driver calls without a connection throw the long
// 0x04430003; opening throws the platform's codes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>

#include "base/types.h"
#include "classes/mavkdriverinterface.h"
#include "classes/mavkdriverrecords.h"

// The library's own error codes, thrown as long.
constexpr int32_t kMAVKErrorNoMatchingDictionary = 0x04430001;
constexpr int32_t kMAVKErrorWrongDriverVersion = 0x04430002;
constexpr int32_t kMAVKErrorNotOpen = 0x04430003;

// The user-client interface version this library speaks.
constexpr uint32_t kMAVKDriverInterfaceVersion = 2;

// The kind of window handed to the driver when mapping.
enum MemoryType : uint32_t {
    kRegisterMemory = 0,
    kFrameBufferMemory = 1,
    kVorn2FlashMemory = 2,
};

// A recursive lock: Open holds it and may Close inside.
class PMutex {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
};

// One board connection shared by the card objects of the process.
struct BoardReferenceData {
    int32_t refCount;
    uint32_t masterPort;
    uint32_t device;
    uint32_t dataPort;
    int boardType;  // sharing objects take the type the board was opened under
};

class CMAVKMacDriverInterface : public CMAVKDriverInterface {
public:
    CMAVKMacDriverInterface();
    ~CMAVKMacDriverInterface() override;

    bool Open(uint16_t boardNumber, bool displayErrors, MAVKBoardType boardType) override;
    bool SetShareMode(bool share) override;
    bool Close() override;
    bool WriteRegister(uint32_t registerNumber, uint32_t value, uint32_t mask = 0xFFFFFFFF,
                       uint32_t shift = 0) override;
    bool ReadRegister(uint32_t registerNumber, uint32_t* value, uint32_t mask = 0xFFFFFFFF,
                      uint32_t shift = 0) override;
    bool RestoreHardwareProcampRegisters() override;
    bool DmaTransfer(MAVKDMAEngine engine, bool isRead, uint32_t frameNumber,
                     uint32_t* frameBuffer, uint32_t offsetBytes, uint32_t bytes,
                     bool synchronous) override;
    bool DmaUnlock() override;
    bool CompleteMemoryForDMA(uint32_t* frameBuffer) override;
    bool PrepareMemoryForDMA(uint32_t* frameBuffer, uint32_t length) override;
    bool ConfigureInterrupt(bool enable, INTERRUPT_ENUMS kind) override;
    bool MapFrameBuffers() override;
    bool UnmapFrameBuffers() override;
    bool MapRegisters() override;
    bool UnmapRegisters() override;
    bool MapVorn2Flash() override;
    bool UnmapVorn2Flash() override;
    bool ConfigureSubscription(bool subscribe, INTERRUPT_ENUMS kind, uint32_t*& handle) override;
    bool GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t* count) override;
    bool WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs) override;
    bool AutoCirculate(AUTOCIRCULATE_DATA& data) override;
    bool ControlDriverDebugMessages(MAVK_DriverDebugMessageSet set, bool enable) override;
    bool GetDriverVersion(uint32_t* version) override;
    int SleepMs(int milliseconds) override;
    virtual bool GetTime(uint32_t* high, uint32_t* low);
    virtual bool SuspendAudio();
    virtual bool ResumeAudio(uint32_t frameBufferSize);

    // Connection.
    void OpenBoardByName(const char* serviceClass, uint32_t index);
    void Reset();
    // Maps a window; the mapped size, 0 when the mapping fails.
    size_t MapMemory(MemoryType type, void** address);

    // Driver calls.
    bool ProgramXilinx(const void* data, uint32_t length);
    uint32_t GetDriverVersion(NumVersion* version);
    bool WaitForChangeEvent(uint32_t timeoutMs);
    bool PrepareDMAMemory(const void* address, uint32_t length);
    bool CompleteDMAMemory(const void* address);
    bool SetDesktopDisplayMode(bool enable, uint32_t mode1, uint32_t mode2, uint32_t mode3);
    uint32_t GetDesktopDisplayMode();
    bool SetDefaultVideoOutMode(uint32_t mode, uint32_t word1, uint32_t word2, uint32_t word3);
    uint32_t GetDefaultVideoOutMode();
    bool SetAVSyncPattern(const void* pattern, uint32_t length);
    bool TriggerAVSync(MAVKCrosspoint crosspoint, uint32_t value);
    // Each text travels in a 128-byte field, zero-filled after its end and
    // cut at 128 bytes; a null text is empty.
    bool SetDebugFilterStrings(const char* includeText, const char* excludeText);
    // Each buffer (at least 128 bytes) receives its whole 128-byte field,
    // which may be full with no terminating zero.
    bool GetDebugFilterStrings(char* includeText, char* excludeText);
    bool DriverSetBitFileInformation(const BITFILE_INFO_STRUCT& info);
    bool DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info, MAVKT2BitFileType fpga);
    bool SetQuicktimeUsingBoard(uint32_t boardNumber);
    // A reading that was seen twice in a row; false when the registers never
    // settle within a bounded number of readings.
    bool ReadRP188Registers(MAVKChannel channel, RP188_STRUCT* rp188);
    using CMAVKDriverInterface::SwitchBitfile;
    // Has the driver load a stored bitfile for the boards that keep one.
    bool SwitchBitfile(MAVKBoardID boardID, MAVKBitfileType bitfileType);

    // Driver-held settings (virtual registers 10000 and up).
    bool SetUserModeDebugLevel(uint32_t level);
    bool GetUserModeDebugLevel(uint32_t* level);
    bool SetKernelModeDebugLevel(uint32_t level);
    bool GetKernelModeDebugLevel(uint32_t* level);
    bool SetUserModePingLevel(uint32_t level);
    bool GetUserModePingLevel(uint32_t* level);
    bool SetKernelModePingLevel(uint32_t level);
    bool GetKernelModePingLevel(uint32_t* level);
    bool SetLatencyTimerValue(uint32_t value);
    bool GetLatencyTimerValue(uint32_t* value);
    bool GetQuicktimeUsingBoard(uint32_t* boardNumber);
    bool SetOutputTimecodeOffset(uint32_t frames);
    bool GetOutputTimecodeOffset(uint32_t* frames);
    bool SetOutputTimecodeType(uint32_t type);
    bool GetOutputTimecodeType(uint32_t* type);
    bool SetAudioAVSyncEnable(bool enable);
    bool GetAudioAVSyncEnable(bool* enable);

protected:
    // The four call forms of the user client. Each throws 0x04430003 without
    // a connection and answers the driver's result.
    int32_t ScalarIScalarO(uint32_t selector, std::initializer_list<uint64_t> in,
                           uint64_t* out = nullptr, uint32_t outCount = 0);
    int32_t ScalarIStructureI(uint32_t selector, std::initializer_list<uint64_t> in,
                              const void* structIn, size_t structInSize);
    int32_t ScalarIStructureO(uint32_t selector, std::initializer_list<uint64_t> in,
                              void* structOut, size_t structOutSize);
    int32_t StructureIStructureO(uint32_t selector, const void* structIn, size_t structInSize,
                                 void* structOut, size_t structOutSize);
    void RequireConnection() const;

    uint32_t mMasterPort = 0;
    uint32_t mDevice = 0;
    uint32_t mDataPort = 0;

    // Open connections of the process by board type and number: boards of
    // different types may carry the same number.
    static PMutex sMutex;
    static std::map<std::pair<int, uint16_t>, BoardReferenceData> sOpenBoards;

private:
    void ReleaseHandles();
    bool ShareOpenBoard(int boardType, uint16_t boardNumber);
};

// Throws a driver or library result code as the long the callers catch,
// keeping the sign of the platform's negative codes.
[[noreturn]] void MAVKThrowDriverError(int32_t code);
