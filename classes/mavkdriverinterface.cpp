/*
 * Provides the base card object's default virtual operations and resets its frame-buffer geometry,
 * mapped windows and event handles each time a board is opened.
 */
#include "classes/mavkdriverinterface.h"

#include <initializer_list>

#include "classes/mavkboardfeatures.h"

int CMAVKDriverInterface::SleepMs(int) { return 0; }

bool CMAVKDriverInterface::SwitchBitfile(MAVKBoardID, MAVKVideoFormat) { return false; }

bool CMAVKDriverInterface::DisplayMAVKError(const char*) { return false; }

void CMAVKDriverInterface::InitMemberVariablesOnOpen(bool is2K) {
    // _boardID is held as a plain word, so it is cast back to the board enumeration for the
    // feature queries.
    const auto boardID = static_cast<MAVKBoardID>(_boardID);
    _ulChannelTwoOffset = MAVKBoardGetCh2Offset(boardID);
    // The 2K sizes need both conditions: a 2K request on a board without 2K support falls back to
    // the board's own buffer size and count.
    if (MAVKBoardCanDo2KVideo(boardID) && is2K) {
        _ulFrameBufferSize = 0x1000000;
        _ulNumFrameBuffers = 16;
    } else {
        _ulFrameBufferSize = MAVKBoardGetFrameBufferSize(boardID);
        _ulNumFrameBuffers = MAVKBoardGetNumberFrameBuffers(boardID);
    }
    _pFrameBaseAddress = nullptr;
    _pCh1FrameBaseAddress = nullptr;
    _pCh2FrameBaseAddress = nullptr;
    _pRegisterBaseAddress = nullptr;
    _pVorn2FlashBaseAddress = nullptr;
    // Sets each of the thirteen event handles to null through its address; the event counts are
    // left unchanged.
    for (uint32_t** handle :
         {&_hVerticalInterruptEvent, &_hChangeEvent, &_hAudioInterruptEvent,
          &_hInput1VerticalEvent, &_hInput2VerticalEvent, &_hAudioInWrapInterruptEvent,
          &_hAudioOutWrapInterruptEvent, &_hUartTxInterruptEvent, &_hUartRxInterruptEvent,
          &_hDMA1InterruptEvent, &_hDMA2InterruptEvent, &_hDMA3InterruptEvent,
          &_hDMA4InterruptEvent}) {
        *handle = nullptr;
    }
}
