// Interrupt enables, event subscriptions and counters, and the waits for
// the card's interrupts.
#include "classes/mavkcard.h"

namespace {

// Read directly by GetCurrentInterruptMask; no field decoding is applied.
constexpr uint32_t kInterruptMaskRegister = 20;
// Read by WaitForFieldOf after each wait to learn which field a source is in.
constexpr uint32_t kStatusRegister = 21;

// Field-ID bits of the status register, per source.
constexpr uint32_t kOutputFieldBit = 23;
// Bit positions that WaitForFieldOf shifts down to bit 0. Each source has its own bit.
constexpr uint32_t kInput1FieldBit = 21;
constexpr uint32_t kInput2FieldBit = 19;

// How long each source's wait lasts, in milliseconds.
constexpr uint32_t kVerticalTimeout = 50;
// Passed as the timeout argument of WaitForInterrupt. The wrap waits get the longest allowance.
constexpr uint32_t kAudioTimeout = 80;
constexpr uint32_t kAudioWrapTimeout = 3000;
constexpr uint32_t kUartTimeout = 15;
constexpr uint32_t kDmaTimeout = 100;
constexpr uint32_t kChangeTimeout = 100;

}  // namespace

// The mask argument is ignored, so the output vertical interrupt is enabled whatever is passed.
bool CMAVKCard::EnableVerticalInterrupt(MAVKInterruptMask) { return ConfigureInterrupt(true, eOutputVerticalInterrupt); }
// Every enable and disable pair passes the same kind to ConfigureInterrupt, true to enable and
// false to disable.
bool CMAVKCard::DisableVerticalInterrupt() { return ConfigureInterrupt(false, eOutputVerticalInterrupt); }
bool CMAVKCard::EnableInput1Interrupt() { return ConfigureInterrupt(true, eInput1VerticalInterrupt); }
bool CMAVKCard::DisableInput1Interrupt() { return ConfigureInterrupt(false, eInput1VerticalInterrupt); }
bool CMAVKCard::EnableInput2Interrupt() { return ConfigureInterrupt(true, eInput2VerticalInterrupt); }
bool CMAVKCard::DisableInput2Interrupt() { return ConfigureInterrupt(false, eInput2VerticalInterrupt); }
bool CMAVKCard::EnableAudioInterrupt() { return ConfigureInterrupt(true, eAudioInterrupt); }
bool CMAVKCard::DisableAudioInterrupt() { return ConfigureInterrupt(false, eAudioInterrupt); }
bool CMAVKCard::EnableAudioInWrapInterrupt() { return ConfigureInterrupt(true, eAudioInWrapInterrupt); }
bool CMAVKCard::DisableAudioInWrapInterrupt() { return ConfigureInterrupt(false, eAudioInWrapInterrupt); }
bool CMAVKCard::EnableAudioOutWrapInterrupt() { return ConfigureInterrupt(true, eAudioOutWrapInterrupt); }
bool CMAVKCard::DisableAudioOutWrapInterrupt() { return ConfigureInterrupt(false, eAudioOutWrapInterrupt); }
bool CMAVKCard::EnableUartTxInterrupt() { return ConfigureInterrupt(true, eUartTxInterrupt); }
bool CMAVKCard::DisableUartTxInterrupt() { return ConfigureInterrupt(false, eUartTxInterrupt); }
bool CMAVKCard::EnableUartRxInterrupt() { return ConfigureInterrupt(true, eUartRxInterrupt); }
bool CMAVKCard::DisableUartRxInterrupt() { return ConfigureInterrupt(false, eUartRxInterrupt); }

bool CMAVKCard::GetCurrentInterruptMask(MAVKInterruptMask* mask) {
    // The register's raw value is stored through mask as it is.
    return ReadRegister(kInterruptMaskRegister, mask);
}

// A subscription starts the kind's event counter from 0, for the kinds that have one.
bool CMAVKCard::Subscribe(INTERRUPT_ENUMS kind, uint32_t*& handle, uint32_t* eventCount) {
    // The counter is zeroed before subscribing, so it reads 0 even when ConfigureSubscription then
    // fails.
    if (eventCount != nullptr) *eventCount = 0;
    // handle is a reference to the caller's member, so anything ConfigureSubscription stores in it
    // lands in that member.
    return ConfigureSubscription(true, kind, handle);
}

// The output vertical, both input vertical and the three audio kinds pass their counters, so
// subscribing resets them.
bool CMAVKCard::SubscribeOutputVerticalEvent() { return Subscribe(eOutputVerticalInterrupt, _hVerticalInterruptEvent, &_OutputVerticalEventCount); }
// Unsubscribing uses the same member handle and leaves the event counter as it was.
bool CMAVKCard::UnsubscribeOutputVerticalEvent() { return ConfigureSubscription(false, eOutputVerticalInterrupt, _hVerticalInterruptEvent); }
bool CMAVKCard::SubscribeInput1VerticalEvent() { return Subscribe(eInput1VerticalInterrupt, _hInput1VerticalEvent, &_Input1VerticalEventCount); }
bool CMAVKCard::UnsubscribeInput1VerticalEvent() { return ConfigureSubscription(false, eInput1VerticalInterrupt, _hInput1VerticalEvent); }
bool CMAVKCard::SubscribeInput2VerticalEvent() { return Subscribe(eInput2VerticalInterrupt, _hInput2VerticalEvent, &_Input2VerticalEventCount); }
bool CMAVKCard::UnsubscribeInput2VerticalEvent() { return ConfigureSubscription(false, eInput2VerticalInterrupt, _hInput2VerticalEvent); }
bool CMAVKCard::SubscribeAudioInterruptEvent() { return Subscribe(eAudioInterrupt, _hAudioInterruptEvent, &_AudioInterruptEventCount); }
bool CMAVKCard::UnsubscribeAudioInterruptEvent() { return ConfigureSubscription(false, eAudioInterrupt, _hAudioInterruptEvent); }
bool CMAVKCard::SubscribeAudioInWrapInterruptEvent() { return Subscribe(eAudioInWrapInterrupt, _hAudioInWrapInterruptEvent, &_AudioInWrapInterruptEventCount); }
bool CMAVKCard::UnsubscribeAudioInWrapInterruptEvent() { return ConfigureSubscription(false, eAudioInWrapInterrupt, _hAudioInWrapInterruptEvent); }
bool CMAVKCard::SubscribeAudioOutWrapInterruptEvent() { return Subscribe(eAudioOutWrapInterrupt, _hAudioOutWrapInterruptEvent, &_AudioOutWrapInterruptEventCount); }
bool CMAVKCard::UnsubscribeAudioOutWrapInterruptEvent() { return ConfigureSubscription(false, eAudioOutWrapInterrupt, _hAudioOutWrapInterruptEvent); }
// The UART, DMA and change kinds pass null and keep no event counter here.
bool CMAVKCard::SubscribeUartTxInterruptEvent() { return Subscribe(eUartTxInterrupt, _hUartTxInterruptEvent, nullptr); }
bool CMAVKCard::UnsubscribeUartTxInterruptEvent() { return ConfigureSubscription(false, eUartTxInterrupt, _hUartTxInterruptEvent); }
bool CMAVKCard::SubscribeUartRxInterruptEvent() { return Subscribe(eUartRxInterrupt, _hUartRxInterruptEvent, nullptr); }
bool CMAVKCard::UnsubscribeUartRxInterruptEvent() { return ConfigureSubscription(false, eUartRxInterrupt, _hUartRxInterruptEvent); }
bool CMAVKCard::SubscribeDMA1InterruptEvent() { return Subscribe(eDMA1Interrupt, _hDMA1InterruptEvent, nullptr); }
bool CMAVKCard::UnsubscribeDMA1InterruptEvent() { return ConfigureSubscription(false, eDMA1Interrupt, _hDMA1InterruptEvent); }
bool CMAVKCard::SubscribeDMA2InterruptEvent() { return Subscribe(eDMA2Interrupt, _hDMA2InterruptEvent, nullptr); }
bool CMAVKCard::UnsubscribeDMA2InterruptEvent() { return ConfigureSubscription(false, eDMA2Interrupt, _hDMA2InterruptEvent); }
bool CMAVKCard::SubscribeDMA3InterruptEvent() { return Subscribe(eDMA3Interrupt, _hDMA3InterruptEvent, nullptr); }
bool CMAVKCard::UnsubscribeDMA3InterruptEvent() { return ConfigureSubscription(false, eDMA3Interrupt, _hDMA3InterruptEvent); }
bool CMAVKCard::SubscribeDMA4InterruptEvent() { return Subscribe(eDMA4Interrupt, _hDMA4InterruptEvent, nullptr); }
bool CMAVKCard::UnsubscribeDMA4InterruptEvent() { return ConfigureSubscription(false, eDMA4Interrupt, _hDMA4InterruptEvent); }
bool CMAVKCard::SubscribeChangeEvent() { return Subscribe(eChangeEvent, _hChangeEvent, nullptr); }
bool CMAVKCard::UnsubscribeChangeEvent() { return ConfigureSubscription(false, eChangeEvent, _hChangeEvent); }

// These counts come from GetInterruptCount. They are separate from the event counters below, which
// are plain members.
bool CMAVKCard::GetOutputVerticalInterruptCount(uint32_t* count) { return GetInterruptCount(eOutputVerticalInterrupt, count); }
bool CMAVKCard::GetInput1VerticalInterruptCount(uint32_t* count) { return GetInterruptCount(eInput1VerticalInterrupt, count); }
bool CMAVKCard::GetInput2VerticalInterruptCount(uint32_t* count) { return GetInterruptCount(eInput2VerticalInterrupt, count); }
bool CMAVKCard::GetAudioInterruptCount(uint32_t* count) { return GetInterruptCount(eAudioInterrupt, count); }
bool CMAVKCard::GetAudioInWrapInterruptCount(uint32_t* count) { return GetInterruptCount(eAudioInWrapInterrupt, count); }
bool CMAVKCard::GetAudioOutWrapInterruptCount(uint32_t* count) { return GetInterruptCount(eAudioOutWrapInterrupt, count); }

// Event counters are read and written without touching the card. Only Subscribe and these setters
// change them in this file.
bool CMAVKCard::GetOutputVerticalEventCount(uint32_t* count) { *count = _OutputVerticalEventCount; return true; }
bool CMAVKCard::SetOutputVerticalEventCount(uint32_t count) { _OutputVerticalEventCount = count; return true; }
bool CMAVKCard::GetInput1VerticalEventCount(uint32_t* count) { *count = _Input1VerticalEventCount; return true; }
bool CMAVKCard::SetInput1VerticalEventCount(uint32_t count) { _Input1VerticalEventCount = count; return true; }
bool CMAVKCard::GetInput2VerticalEventCount(uint32_t* count) { *count = _Input2VerticalEventCount; return true; }
bool CMAVKCard::SetInput2VerticalEventCount(uint32_t count) { _Input2VerticalEventCount = count; return true; }
bool CMAVKCard::GetAudioInterruptEventCount(uint32_t* count) { *count = _AudioInterruptEventCount; return true; }
bool CMAVKCard::SetAudioInterruptEventCount(uint32_t count) { _AudioInterruptEventCount = count; return true; }
bool CMAVKCard::GetAudioInWrapInterruptEventCount(uint32_t* count) { *count = _AudioInWrapInterruptEventCount; return true; }
bool CMAVKCard::SetAudioInWrapInterruptEventCount(uint32_t count) { _AudioInWrapInterruptEventCount = count; return true; }
bool CMAVKCard::GetAudioOutWrapInterruptEventCount(uint32_t* count) { *count = _AudioOutWrapInterruptEventCount; return true; }
bool CMAVKCard::SetAudioOutWrapInterruptEventCount(uint32_t count) { _AudioOutWrapInterruptEventCount = count; return true; }

// The output and both input vertical waits share the same 50 ms timeout.
bool CMAVKCard::WaitForVerticalInterrupt() { return WaitForInterrupt(eOutputVerticalInterrupt, kVerticalTimeout); }
bool CMAVKCard::WaitForInput1Vertical() { return WaitForInterrupt(eInput1VerticalInterrupt, kVerticalTimeout); }
bool CMAVKCard::WaitForInput2Vertical() { return WaitForInterrupt(eInput2VerticalInterrupt, kVerticalTimeout); }
bool CMAVKCard::WaitForAudioInterrupt() { return WaitForInterrupt(eAudioInterrupt, kAudioTimeout); }
// Input and output wrap waits share the 3000 ms timeout.
bool CMAVKCard::WaitForAudioInWrapInterrupt() { return WaitForInterrupt(eAudioInWrapInterrupt, kAudioWrapTimeout); }
bool CMAVKCard::WaitForAudioOutWrapInterrupt() { return WaitForInterrupt(eAudioOutWrapInterrupt, kAudioWrapTimeout); }
bool CMAVKCard::WaitForUartTxInterruptEvent() { return WaitForInterrupt(eUartTxInterrupt, kUartTimeout); }
bool CMAVKCard::WaitForUartRxInterruptEvent() { return WaitForInterrupt(eUartRxInterrupt, kUartTimeout); }
// All four DMA waits share the 100 ms timeout.
bool CMAVKCard::WaitForDMA1Interrupt() { return WaitForInterrupt(eDMA1Interrupt, kDmaTimeout); }
bool CMAVKCard::WaitForDMA2Interrupt() { return WaitForInterrupt(eDMA2Interrupt, kDmaTimeout); }
bool CMAVKCard::WaitForDMA3Interrupt() { return WaitForInterrupt(eDMA3Interrupt, kDmaTimeout); }
bool CMAVKCard::WaitForDMA4Interrupt() { return WaitForInterrupt(eDMA4Interrupt, kDmaTimeout); }
bool CMAVKCard::WaitForChangeEvent() { return WaitForInterrupt(eChangeEvent, kChangeTimeout); }

// One vertical; if the source then shows the other field, one more.
bool CMAVKCard::WaitForFieldOf(bool (CMAVKCard::*wait)(), uint32_t statusBit, MAVKFieldID fieldID) {
    // The result of the first wait, returned when the field already matches.
    const bool waited = (this->*wait)();
    uint32_t status = 0;
    // The read's result is not checked. If it fails, status stays 0, which reads as field 0.
    ReadRegister(kStatusRegister, &status);
    // The source's bit, shifted to bit 0, is compared with fieldID. Wanting field 1 and reading 0
    // leads to a second wait.
    if ((status >> statusBit & 1) == fieldID) return waited;
    // The second wait's result replaces the first one's, and the field is not checked again.
    return (this->*wait)();
}

// Output, input 1 and input 2 use status bits 23, 21 and 19 with their own vertical waits.
bool CMAVKCard::WaitForFieldID(MAVKFieldID fieldID) { return WaitForFieldOf(&CMAVKCard::WaitForVerticalInterrupt, kOutputFieldBit, fieldID); }
bool CMAVKCard::WaitForInput1FieldID(MAVKFieldID fieldID) { return WaitForFieldOf(&CMAVKCard::WaitForInput1Vertical, kInput1FieldBit, fieldID); }
bool CMAVKCard::WaitForInput2FieldID(MAVKFieldID fieldID) { return WaitForFieldOf(&CMAVKCard::WaitForInput2Vertical, kInput2FieldBit, fieldID); }
