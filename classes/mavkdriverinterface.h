// The abstract root of every card object: which board it has open, the
// frame-buffer geometry, the mapped windows and the event handles. Every card
// class shares one order of virtual operations; a derived class overrides
// operations but never reorders them.
#pragma once

#include <cstdint>

#include "classes/mavktypes.h"

struct AUTOCIRCULATE_DATA;

class CMAVKDriverInterface {
public:
    CMAVKDriverInterface() = default;
    virtual ~CMAVKDriverInterface() = default;
    CMAVKDriverInterface(const CMAVKDriverInterface&) = delete;
    CMAVKDriverInterface& operator=(const CMAVKDriverInterface&) = delete;

    virtual bool Open(uint16_t boardNumber, bool displayErrors, MAVKBoardType boardType) = 0;
    virtual bool SetShareMode(bool share) = 0;
    virtual bool Close() = 0;
    virtual bool WriteRegister(uint32_t registerNumber, uint32_t value, uint32_t mask,
                               uint32_t shift) = 0;
    virtual bool ReadRegister(uint32_t registerNumber, uint32_t* value, uint32_t mask,
                              uint32_t shift) = 0;
    virtual bool RestoreHardwareProcampRegisters() = 0;
    virtual bool DmaTransfer(MAVKDMAEngine engine, bool isRead, uint32_t frameNumber,
                             uint32_t* frameBuffer, uint32_t offsetBytes, uint32_t bytes,
                             bool synchronous) = 0;
    virtual bool DmaUnlock() = 0;
    virtual bool CompleteMemoryForDMA(uint32_t* frameBuffer) = 0;
    virtual bool PrepareMemoryForDMA(uint32_t* frameBuffer, uint32_t length) = 0;
    virtual bool ConfigureInterrupt(bool enable, INTERRUPT_ENUMS kind) = 0;
    virtual bool MapFrameBuffers() = 0;
    virtual bool UnmapFrameBuffers() = 0;
    virtual bool MapRegisters() = 0;
    virtual bool UnmapRegisters() = 0;
    virtual bool MapVorn2Flash() = 0;
    virtual bool UnmapVorn2Flash() = 0;
    virtual bool ConfigureSubscription(bool subscribe, INTERRUPT_ENUMS kind,
                                       uint32_t*& handle) = 0;
    virtual bool GetInterruptCount(INTERRUPT_ENUMS kind, uint32_t* count) = 0;
    virtual bool WaitForInterrupt(INTERRUPT_ENUMS kind, uint32_t timeoutMs) = 0;
    virtual bool AutoCirculate(AUTOCIRCULATE_DATA& data) = 0;
    virtual bool ControlDriverDebugMessages(MAVK_DriverDebugMessageSet set, bool enable) = 0;
    virtual bool GetDriverVersion(uint32_t* version) = 0;
    virtual int SleepMs(int milliseconds);
    virtual bool SwitchBitfile(MAVKBoardID boardID, MAVKVideoFormat format);
    // Error display is a no-op on this platform.
    virtual bool DisplayMAVKError(const char* message);

    bool BoardOpened() const { return _boardOpened; }
    // The board type fixed at build time: none in every build of this system.
    MAVKBoardType GetCompileFlag() const { return static_cast<MAVKBoardType>(0); }

protected:
    // Sizes the frame buffers for the board just opened (16 of 16 MB when it
    // runs the 2K standard and can) and clears the event handles and windows.
    void InitMemberVariablesOnOpen(bool is2K);

    uint16_t _boardNumber = 0;
    bool _boardOpened = false;
    int _boardType = 0;
    uint32_t _boardID = 0;
    bool _displayErrorMessage = false;

    uint32_t* _hVerticalInterruptEvent = nullptr;
    uint32_t* _hChangeEvent = nullptr;
    uint32_t* _hAudioInterruptEvent = nullptr;
    uint32_t* _hInput1VerticalEvent = nullptr;
    uint32_t* _hInput2VerticalEvent = nullptr;
    uint32_t* _hAudioInWrapInterruptEvent = nullptr;
    uint32_t* _hAudioOutWrapInterruptEvent = nullptr;
    uint32_t* _hUartTxInterruptEvent = nullptr;
    uint32_t* _hUartRxInterruptEvent = nullptr;
    uint32_t* _hDMA1InterruptEvent = nullptr;
    uint32_t* _hDMA2InterruptEvent = nullptr;
    uint32_t* _hDMA3InterruptEvent = nullptr;
    uint32_t* _hDMA4InterruptEvent = nullptr;

    uint32_t _OutputVerticalEventCount = 0;
    uint32_t _Input1VerticalEventCount = 0;
    uint32_t _Input2VerticalEventCount = 0;
    uint32_t _AudioInterruptEventCount = 0;
    uint32_t _AudioInWrapInterruptEventCount = 0;
    uint32_t _AudioOutWrapInterruptEventCount = 0;

    uint32_t* _pFrameBaseAddress = nullptr;
    uint32_t* _pCh1FrameBaseAddress = nullptr;
    uint32_t* _pCh2FrameBaseAddress = nullptr;
    uint32_t* _pRegisterBaseAddress = nullptr;
    uint32_t* _pVorn2FlashBaseAddress = nullptr;
    uint32_t _ulChannelTwoOffset = 0;
    uint32_t _ulNumFrameBuffers = 0;
    uint32_t _ulFrameBufferSize = 0;
};
