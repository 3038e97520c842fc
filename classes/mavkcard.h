// The register-level card API. This part holds construction and the board
// switch, and the operations that move frames by DMA, wait for interrupts,
// keep the per-object event counters and drive the auto-circulate engine.
#pragma once

#include <cstdint>

#include "classes/mavkautocirculate.h"
#include "classes/mavkmacdriverinterface.h"
#include "classes/vorn2routing.h"

class CMAVKCard : public CMAVKMacDriverInterface {
public:
    CMAVKCard() = default;
    // Opens a board at once, trying the types of the mask in the order 2, 4,
    // 1, 8. Errors thrown by Open leave the constructor.
    CMAVKCard(uint16_t boardNumber, bool displayErrors, uint16_t boardTypeMask);
    ~CMAVKCard() override = default;

    // Opens the number with no type: it succeeds only when this object or
    // another one of the process already has that board open.
    virtual bool SetBoard(uint16_t boardNumber);

    // DMA; nothing moves unless synchronous is true.
    bool DmaRead(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                 uint32_t offsetBytes, uint32_t bytes, bool synchronous = true);
    bool DmaWrite(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                  uint32_t offsetBytes, uint32_t bytes, bool synchronous = true);
    bool DmaReadFrame(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                      uint32_t bytes, bool synchronous = true);
    bool DmaWriteFrame(MAVKDMAEngine engine, uint32_t frameNumber, uint32_t* frameBuffer,
                       uint32_t bytes, bool synchronous = true);
    bool DmaReadField(MAVKDMAEngine engine, uint32_t frameNumber, MAVKFieldID fieldID,
                      uint32_t* frameBuffer, uint32_t bytes, bool synchronous = true);
    bool DmaWriteField(MAVKDMAEngine engine, uint32_t frameNumber, MAVKFieldID fieldID,
                       uint32_t* frameBuffer, uint32_t bytes, bool synchronous = true);

    // Interrupt enables.
    bool EnableVerticalInterrupt(MAVKInterruptMask unused = 0);
    bool DisableVerticalInterrupt();
    bool EnableInput1Interrupt();
    bool DisableInput1Interrupt();
    bool EnableInput2Interrupt();
    bool DisableInput2Interrupt();
    bool EnableAudioInterrupt();
    bool DisableAudioInterrupt();
    bool EnableAudioInWrapInterrupt();
    bool DisableAudioInWrapInterrupt();
    bool EnableAudioOutWrapInterrupt();
    bool DisableAudioOutWrapInterrupt();
    bool EnableUartTxInterrupt();
    bool DisableUartTxInterrupt();
    bool EnableUartRxInterrupt();
    bool DisableUartRxInterrupt();
    bool GetCurrentInterruptMask(MAVKInterruptMask* mask);

    // Event subscriptions.
    bool SubscribeOutputVerticalEvent();
    bool UnsubscribeOutputVerticalEvent();
    bool SubscribeInput1VerticalEvent();
    bool UnsubscribeInput1VerticalEvent();
    bool SubscribeInput2VerticalEvent();
    bool UnsubscribeInput2VerticalEvent();
    bool SubscribeAudioInterruptEvent();
    bool UnsubscribeAudioInterruptEvent();
    bool SubscribeAudioInWrapInterruptEvent();
    bool UnsubscribeAudioInWrapInterruptEvent();
    bool SubscribeAudioOutWrapInterruptEvent();
    bool UnsubscribeAudioOutWrapInterruptEvent();
    bool SubscribeUartTxInterruptEvent();
    bool UnsubscribeUartTxInterruptEvent();
    bool SubscribeUartRxInterruptEvent();
    bool UnsubscribeUartRxInterruptEvent();
    bool SubscribeDMA1InterruptEvent();
    bool UnsubscribeDMA1InterruptEvent();
    bool SubscribeDMA2InterruptEvent();
    bool UnsubscribeDMA2InterruptEvent();
    bool SubscribeDMA3InterruptEvent();
    bool UnsubscribeDMA3InterruptEvent();
    bool SubscribeDMA4InterruptEvent();
    bool UnsubscribeDMA4InterruptEvent();
    bool SubscribeChangeEvent();
    bool UnsubscribeChangeEvent();

    // Running interrupt counts of the driver.
    bool GetOutputVerticalInterruptCount(uint32_t* count);
    bool GetInput1VerticalInterruptCount(uint32_t* count);
    bool GetInput2VerticalInterruptCount(uint32_t* count);
    bool GetAudioInterruptCount(uint32_t* count);
    bool GetAudioInWrapInterruptCount(uint32_t* count);
    bool GetAudioOutWrapInterruptCount(uint32_t* count);

    // The object's own event counters; nothing in the library counts them.
    bool GetOutputVerticalEventCount(uint32_t* count);
    bool SetOutputVerticalEventCount(uint32_t count);
    bool GetInput1VerticalEventCount(uint32_t* count);
    bool SetInput1VerticalEventCount(uint32_t count);
    bool GetInput2VerticalEventCount(uint32_t* count);
    bool SetInput2VerticalEventCount(uint32_t count);
    bool GetAudioInterruptEventCount(uint32_t* count);
    bool SetAudioInterruptEventCount(uint32_t count);
    bool GetAudioInWrapInterruptEventCount(uint32_t* count);
    bool SetAudioInWrapInterruptEventCount(uint32_t count);
    bool GetAudioOutWrapInterruptEventCount(uint32_t* count);
    bool SetAudioOutWrapInterruptEventCount(uint32_t count);

    // Waits, each with the timeout its source has always had.
    bool WaitForVerticalInterrupt();
    bool WaitForInput1Vertical();
    bool WaitForInput2Vertical();
    bool WaitForAudioInterrupt();
    bool WaitForAudioInWrapInterrupt();
    bool WaitForAudioOutWrapInterrupt();
    bool WaitForUartTxInterruptEvent();
    bool WaitForUartRxInterruptEvent();
    bool WaitForDMA1Interrupt();
    bool WaitForDMA2Interrupt();
    bool WaitForDMA3Interrupt();
    bool WaitForDMA4Interrupt();
    using CMAVKMacDriverInterface::WaitForChangeEvent;
    bool WaitForChangeEvent();

    // Waits until the source shows the field, one or two verticals.
    bool WaitForFieldID(MAVKFieldID fieldID);
    bool WaitForInput1FieldID(MAVKFieldID fieldID);
    bool WaitForInput2FieldID(MAVKFieldID fieldID);

    // Auto-circulate.
    bool InitAutoCirculate(MAVKCrosspoint channelSpec, int32_t lVal1, int32_t lVal2, bool bVal1,
                           bool bVal2, bool bVal3, bool bVal4, bool bVal5, bool bVal6,
                           bool bVal7);
    bool StartAutoCirculate(MAVKCrosspoint channelSpec);
    bool StartAutoCirculateAtTime(MAVKCrosspoint channelSpec, uint64_t startTime);
    bool StopAutoCirculate(MAVKCrosspoint channelSpec);
    bool PauseAutoCirculate(MAVKCrosspoint channelSpec, bool pause);
    bool GetAutoCirculate(MAVKCrosspoint channelSpec, AUTOCIRCULATE_STATUS_STRUCT* status);
    bool GetFrameStamp(MAVKCrosspoint channelSpec, uint32_t frameNumber,
                       FRAME_STAMP_STRUCT* frameStamp);
    bool FlushAutoCirculate(MAVKCrosspoint channelSpec);
    bool PrerollAutoCirculate(MAVKCrosspoint channelSpec, uint32_t frameCount);
    bool AbortAutoCirculate(MAVKCrosspoint channelSpec);
    bool TransferWithAutoCirculate(AUTOCIRCULATE_TRANSFER_STRUCT* transfer,
                                   AUTOCIRCULATE_TRANSFER_STATUS_STRUCT* transferStatus);
    bool TransferWithAutoCirculateEx(AUTOCIRCULATE_TRANSFER_STRUCT* transfer,
                                     AUTOCIRCULATE_TRANSFER_STATUS_STRUCT* transferStatus,
                                     Vorn2RoutingTable* routingTable);

private:
    bool Subscribe(INTERRUPT_ENUMS kind, uint32_t*& handle, uint32_t* eventCount);
    bool WaitForFieldOf(bool (CMAVKCard::*wait)(), uint32_t statusBit, MAVKFieldID fieldID);
    bool SendAutoCirculate(AUTOCIRCULATE_DATA& data);
};
