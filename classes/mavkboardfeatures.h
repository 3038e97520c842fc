// What each board can do, decided from its board ID alone. Every query walks
// one record per board ID; an ID without a record (0xFFFFFFFF, a board this
// library does not know) gets the answers of the default record. Nothing
// here touches hardware or keeps state.
#pragma once

#include "classes/mavktypes.h"

#include <cstdint>

// The driver family a board is opened under; 0 for an ID this library does
// not know (no family, so no connection can be made for it).
constexpr MAVKBoardType kNoBoardType = static_cast<MAVKBoardType>(0);
MAVKBoardType MAVKBoardGetBoardType(MAVKBoardID boardID);

bool MAVKBoardIsDirectAddressable(MAVKBoardID boardID);
bool MAVKBoardCanDoPIO(MAVKBoardID boardID);
bool MAVKBoardCanDoQREZ(MAVKBoardID boardID);
bool MAVKBoardCanDoDVCProHD(MAVKBoardID boardID);
bool MAVKBoardCanDoHDV(MAVKBoardID boardID);
bool MAVKBoardCanDoQuarterExpand(MAVKBoardID boardID);
bool MAVKBoardCanDoVideoProcessing(MAVKBoardID boardID);
bool MAVKBoardCanDoDualLink(MAVKBoardID boardID);
bool MAVKBoardCanDoColorCorrection(MAVKBoardID boardID);
bool MAVKBoardCanDoProgrammableCSC(MAVKBoardID boardID);
bool MAVKBoardCanDoRP188(MAVKBoardID boardID);
bool MAVKBoardCanDoRGBPlusAlphaOut(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumVideoInputs(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumVideoOutputs(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumAnlgVideoOutputs(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumAnlgVideoInputs(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumInputConverters(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumOutputConverters(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumUpConverters(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumDownConverters(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumLUTs(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumFrameStores(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumCSCs(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumFrameSyncs(MAVKBoardID boardID);
uint32_t MAVKBoardGetDownConverterDelay(MAVKBoardID boardID);
bool MAVKBoardCanDoSDVideo(MAVKBoardID boardID);
bool MAVKBoardCanDoHDVideo(MAVKBoardID boardID);
bool MAVKBoardCanDo2KVideo(MAVKBoardID boardID);
bool MAVKBoardCanDoAudio(MAVKBoardID boardID);
bool MAVKBoardCanDoAnalogAudio(MAVKBoardID boardID);
bool MAVKBoardCanDoAudio96K(MAVKBoardID boardID);
bool MAVKBoardCanDoAudio2Channels(MAVKBoardID boardID);
bool MAVKBoardCanDoAudio6Channels(MAVKBoardID boardID);
bool MAVKBoardCanDoAudio8Channels(MAVKBoardID boardID);
bool MAVKBoardCanDoBreakoutBox(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumAnalogAudioInputChannels(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumAESAudioInputChannels(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumEmbeddedAudioInputChannels(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumAnalogAudioOutputChannels(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumAESAudioOutputChannels(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumEmbeddedAudioOutputChannels(MAVKBoardID boardID);
uint32_t MAVKBoardGetMaxAudioChannels(MAVKBoardID boardID);
// Byte offset of channel 2 inside the frame-buffer window.
uint32_t MAVKBoardGetCh2Offset(MAVKBoardID boardID);
// Size of one frame buffer in bytes, and how many there are.
uint32_t MAVKBoardGetFrameBufferSize(MAVKBoardID boardID);
uint32_t MAVKGetNumDMAEngines(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumberFrameBuffers(MAVKBoardID boardID);
// The last frame buffer, the one audio uses (0xFFFFFFFF without frame buffers).
uint32_t MAVKBoardGetAudioFrameBuffer(MAVKBoardID boardID);
uint32_t MAVKBoardGetNumberRegisters(MAVKBoardID boardID);
bool MAVKBoardHasColorSpaceConverterOnChannel2(MAVKBoardID boardID);
// Largest byte count of one DMA request.
uint32_t MAVKBoardGetMaxTransferCount(MAVKBoardID boardID);
// Bit mask of the board's ping LED.
uint32_t MAVKBoardGetPingLED(MAVKBoardID boardID);
bool MAVKBoardCanDoProcAmp(MAVKBoardID boardID);
bool MAVKBoardCanDoDSKOpacity(MAVKBoardID boardID);
// The signal path runs through crosspoint registers that must be programmed.
bool MAVKBoardNeedsRoutingSetup(MAVKBoardID boardID);

bool MAVKBoardCanDoVideoFormat(MAVKBoardID boardID, MAVKVideoFormat format);
bool MAVKBoardCanDoFormat(MAVKBoardID boardID, MAVKFrameRate rate, MAVKFrameGeometry geometry,
                          MAVKStandard standard);
bool MAVKBoardCanDoBrightnessAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode);
bool MAVKBoardCanDoContrastAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode);
bool MAVKBoardCanDoSaturationAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode);
bool MAVKBoardCanDoHueAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode);
bool MAVKBoardCanDoDSKMode(MAVKBoardID boardID, MAVKDSKMode mode);
