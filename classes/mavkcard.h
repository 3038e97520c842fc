// The register-level card API: construction and the board switch, one
// accessor per field of the register map, the mapped windows, the video
// format and second-generation routing operations, and the operations that
// move frames by DMA, wait for interrupts, keep the per-object event counters
// and drive the auto-circulate engine.
#pragma once

#include <cstdint>
#include <type_traits>

#include "classes/framesize.h"
#include "classes/mavkautocirculate.h"
#include "classes/mavkfieldtypes.h"
#include "classes/mavkmacdriverinterface.h"
#include "classes/mavkregister.h"
#include "classes/rp188struct.h"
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

    // ---- FPGA bitfile switch decision ----------------------------------
    // Has the driver load the stored bitfile that the format (0: the running
    // one) needs. True as soon as a switch was asked for, even when the
    // driver keeps no such bitfile for the board.
    virtual bool CheckBitfile(MAVKVideoFormat format);
    // The bitfile the board must load for the format, MAVK_BITFILE_NONE when
    // the running one will do or the driver's flags forbid switching.
    virtual MAVKBitfileType BitfileSwitchNeeded(MAVKBoardID boardID, MAVKVideoFormat format);
    // -1, 0 or 1 as the first format's raster has fewer, as many or more lines.
    virtual int FormatCompare(MAVKVideoFormat first, MAVKVideoFormat second);
    // Lines of the format's raster class: 1080, 720, 525, 625 or 1556; 0 for none.
    virtual int FormatSize(MAVKVideoFormat format);
    // Whether the video FPGA holds a design; the first boards have no FPGA to load.
    bool IsXilinxProgrammed();

    // ---- Register map and field access --------------------------------
    // Each accessor is one field of the register map; a setter answers its
    // write, a getter stores the field and answers its read. A channel picks
    // the channel-1 register for 1 and the channel-2 register otherwise,
    // except where the map gives the field another rule.

    // Names of the registers 0 to 151, by number.
    static const char* const _mavkRegStrings[kMAVKNamedRegisterCount];

    // Register 0.
    bool WriteGlobalControl(uint32_t value);
    bool ReadGlobalControl(uint32_t* value);
    bool SetFrameRate(MAVKFrameRate rate);
    bool GetFrameRate(MAVKFrameRate* rate);
    bool SetFrameGeometry(MAVKFrameGeometry geometry);
    bool GetFrameGeometry(MAVKFrameGeometry* geometry);
    bool SetStandard(MAVKStandard standard);
    bool GetStandard(MAVKStandard* standard);
    bool SetReferenceSource(MAVKReferenceSource source);
    bool GetReferenceSource(MAVKReferenceSource* source);
    bool SetReferenceVoltage(MAVKRefVoltage voltage);
    bool GetReferenceVoltage(MAVKRefVoltage* voltage);
    bool SetSmpte372(uint32_t dualLink);
    bool GetSmpte372(uint32_t* dualLink);
    bool SetLEDState(uint32_t state);
    bool GetLEDState(uint32_t* state);
    // Writes nothing, and answers false, on a board whose ID reads 0.
    bool SetRegisterWritemode(MAVKRegWriteMode mode);
    bool GetRegisterWritemode(MAVKRegWriteMode* mode);
    bool SetDualLinkInputEnable(bool enable);
    bool GetDualLinkInputEnable(bool* enable);
    bool SetDualLinkOutputEnable(bool enable);
    bool GetDualLinkOutputEnable(bool* enable);
    // Channel 1 or 2 only.
    bool SetRP188Mode(MAVKChannel channel, MAVK_RP188Mode mode);
    bool GetRP188Mode(MAVKChannel channel, MAVK_RP188Mode* mode);
    bool SetColorCorrectionHostAccessBank(MAVKColorCorrectionHostAccessBank bank);
    bool GetColorCorrectionHostAccessBank(MAVKColorCorrectionHostAccessBank* bank);

    // Channel control, registers 1 and 5.
    bool WriteCh1Control(uint32_t value);
    bool ReadCh1Control(uint32_t* value);
    bool WriteCh2Control(uint32_t value);
    bool ReadCh2Control(uint32_t* value);
    bool SetMode(MAVKChannel channel, MAVKMode mode);
    bool GetMode(MAVKChannel channel, MAVKMode* mode);
    // Channel 2 cannot hold the quarter-resolution format.
    bool SetFrameBufferFormat(MAVKChannel channel, MAVKFrameBufferFormat format);
    bool GetFrameBufferFormat(MAVKChannel channel, MAVKFrameBufferFormat* format);
    bool SetAlphaFromInput2Bit(uint32_t value);
    bool GetAlphaFromInput2Bit(uint32_t* value);
    bool SetChannel2Disable(bool disable);
    bool GetChannel2Disable(bool* disable);
    bool SetFrameBufferOrientation(MAVKChannel channel, MAVKVideoFrameBufferOrientation value);
    bool GetFrameBufferOrientation(MAVKChannel channel, MAVKVideoFrameBufferOrientation* value);
    bool SetFrameBufferQuarterSizeMode(MAVKChannel channel, MAVKT2QuarterSizeExpandMode mode);
    bool GetFrameBufferQuarterSizeMode(MAVKChannel channel, MAVKT2QuarterSizeExpandMode* mode);
    bool SetFrameBufferMode(MAVKChannel channel, MAVKFrameBufferMode mode);
    bool GetFrameBufferMode(MAVKChannel channel, MAVKFrameBufferMode* mode);
    bool SetNoxDownconvertInput(bool enable);
    bool GetNoxDownconvertInput(bool* enable);
    bool SetTMiraInputSelect(MAVKInputSource source);
    bool GetTMiraInputSelect(MAVKInputSource* source);
    bool SetDitherFor8BitInputs(MAVKChannel channel, uint32_t dither);
    bool GetDitherFor8BitInputs(MAVKChannel channel, uint32_t* dither);
    bool SetT2FrameBufferSize(MAVKChannel channel, MAVKT2Framesize size);
    bool GetT2FrameBufferSize(MAVKChannel channel, MAVKT2Framesize* size);

    // Frame numbers: the frame the host reads and writes, the one played out
    // and the one captured into.
    bool SetPCIAccessFrame(MAVKChannel channel, uint32_t frame, bool waitForVertical = true);
    bool GetPCIAccessFrame(MAVKChannel channel, uint32_t* frame);
    bool WriteCh1PCIAccessFrame(uint32_t frame);
    bool ReadCh1PCIAccessFrame(uint32_t* frame);
    bool WriteCh2PCIAccessFrame(uint32_t frame);
    bool ReadCh2PCIAccessFrame(uint32_t* frame);
    bool SetOutputFrame(MAVKChannel channel, uint32_t frame);
    bool GetOutputFrame(MAVKChannel channel, uint32_t* frame);
    bool WriteCh1OutputFrame(uint32_t frame);
    bool ReadCh1OutputFrame(uint32_t* frame);
    bool WriteCh2OutputFrame(uint32_t frame);
    bool ReadCh2OutputFrame(uint32_t* frame);
    bool SetInputFrame(MAVKChannel channel, uint32_t frame);
    bool GetInputFrame(MAVKChannel channel, uint32_t* frame);
    bool WriteCh1InputFrame(uint32_t frame);
    bool ReadCh1InputFrame(uint32_t* frame);
    bool WriteCh2InputFrame(uint32_t frame);
    bool ReadCh2InputFrame(uint32_t* frame);
    // Swaps the channel's output frame and host-access frame.
    bool FlipFlopPage(MAVKChannel channel);

    // Video processing, timing and status.
    bool WriteVideoProcessingControl(uint32_t value);
    bool ReadVideoProcessingControl(uint32_t* value);
    bool SetVideoLimiting(MAVKVideoLimiting limiting);
    bool GetVideoLimiting(MAVKVideoLimiting* limiting);
    bool WriteVideoProcessingControlCrosspoint(uint32_t value);
    bool ReadVideoProcessingControlCrosspoint(uint32_t* value);
    bool WriteMixerCoefficient(uint32_t value);
    bool ReadMixerCoefficient(uint32_t* value);
    bool WriteSplitControl(uint32_t value);
    bool ReadSplitControl(uint32_t* value);
    bool WriteFlatMatteValue(uint32_t value);
    bool ReadFlatMatteValue(uint32_t* value);
    bool WriteOutputTimingControl(uint32_t value);
    bool ReadOutputTimingControl(uint32_t* value);
    bool WritePanControl(uint32_t value);
    bool ReadPanControl(uint32_t* value);
    bool ReadFlashProgramControl(uint32_t* value);
    bool ReadLineCount(uint32_t* value);
    bool ReadStatusRegister(uint32_t* value);
    bool ReadInputStatusRegister(uint32_t* value);
    bool SetForce64(uint32_t force);
    bool GetForce64(uint32_t* force);
    bool Get64BitAutodetect(uint32_t* detected);

    // Audio.
    bool WriteAudioControl(uint32_t value);
    bool ReadAudioControl(uint32_t* value);
    bool SetAudioLoopBack(MAVKAudioLoopBack loopBack);
    bool GetAudioLoopBack(MAVKAudioLoopBack* loopBack);
    // 6, 8 or 16 channels; any other count writes nothing.
    bool SetNumberAudioChannels(uint32_t channels);
    bool GetNumberAudioChannels(uint32_t* channels);
    bool SetAudioRate(MAVKAudioRate rate);
    bool GetAudioRate(MAVKAudioRate* rate);
    bool SetAudioAnalogLevel(MAVKAudioLevel level);
    bool GetAudioAnalogLevel(MAVKAudioLevel* level);
    bool SetAudioBufferSize(MAVKAudioBufferSize size);
    bool GetAudioBufferSize(MAVKAudioBufferSize* size);
    // The audio buffer's geometry for the buffer-size bit.
    bool GetAudioWrapAddress(uint32_t* address);
    bool GetAudioReadOffset(uint32_t* offset);
    bool WriteAudioSource(uint32_t value);
    bool ReadAudioSource(uint32_t* value);
    bool WriteAudioLastOut(uint32_t value);
    bool ReadAudioLastIn(uint32_t* value);

    // RP-188: channel 2 picks the second source register, every other value the first.
    bool SetRP188Source(MAVKChannel channel, uint32_t source);
    bool GetRP188Source(MAVKChannel channel, uint32_t* source);
    // Kept for callers of the old transfer; true for crosspoints up to 3.
    bool SetRP188Data(MAVKCrosspoint crosspoint, uint32_t frame, RP188_STRUCT data);
    bool GetRP188Data(MAVKCrosspoint crosspoint, uint32_t frame, RP188_STRUCT* data);

    // Colour correction, registers 68 and 69.
    bool SetColorCorrectionSaturation(MAVKChannel channel, uint32_t saturation);
    bool GetColorCorrectionSaturation(MAVKChannel channel, uint32_t* saturation);
    bool SetColorCorrectionOutputBank(MAVKChannel channel, uint32_t bank);
    bool GetColorCorrectionOutputBank(MAVKChannel channel, uint32_t* bank);
    bool SetColorCorrectionMode(MAVKChannel channel, MAVKColorCorrectionMode mode);
    bool GetColorCorrectionMode(MAVKChannel channel, MAVKColorCorrectionMode* mode);

    // Second-generation outputs and converters.
    bool SetT2VideoDACMode(MAVKT2VideoDACMode mode);
    bool GetT2VideoDACMode(MAVKT2VideoDACMode* mode);
    bool SetNoxAnalogOutputSelect(MAVKNoxOutputSelect select);
    bool GetNoxAnalogOutputSelect(MAVKNoxOutputSelect* select);
    bool SetT2AnalogOutHTiming(uint32_t timing);
    bool GetT2AnalogOutHTiming(uint32_t* timing);
    bool SetMiraVideoADCMode(MAVKMiraVideoADCMode mode);
    bool GetMiraVideoADCMode(MAVKMiraVideoADCMode* mode);
    bool SetT2SDI1OutStandard(MAVKStandard standard);
    bool GetT2SDI1OutStandard(MAVKStandard* standard);
    bool SetNoxSDIOutput1Select(MAVKNoxOutputSelect select);
    bool GetNoxSDIOutput1Select(MAVKNoxOutputSelect* select);
    bool SetT2SDI1OutHTiming(uint32_t timing);
    bool GetT2SDI1OutHTiming(uint32_t* timing);
    bool SetT2SDI2OutStandard(MAVKStandard standard);
    bool GetT2SDI2OutStandard(MAVKStandard* standard);
    bool SetNoxSDIOutput2Select(MAVKNoxOutputSelect select);
    bool GetNoxSDIOutput2Select(MAVKNoxOutputSelect* select);
    bool SetT2SDI2OutHTiming(uint32_t timing);
    bool GetT2SDI2OutHTiming(uint32_t* timing);
    bool SetT2ConverterInStandard(MAVKStandard standard);
    bool GetT2ConverterInStandard(MAVKStandard* standard);
    bool SetT2DownConvertMode(MAVKT2DownConvertMode mode);
    bool GetT2DownConvertMode(MAVKT2DownConvertMode* mode);
    bool SetT2ConverterPulldown(uint32_t pulldown);
    bool GetT2ConverterPulldown(uint32_t* pulldown);
    bool SetT2UpConvertMode(MAVKT2UpConvertMode mode);
    bool GetT2UpConvertMode(MAVKT2UpConvertMode* mode);
    bool SetT2ConverterOutStandard(MAVKStandard standard);
    bool GetT2ConverterOutStandard(MAVKStandard* standard);

    // Frame synchronisers: select 0 is synchroniser 1, every other value 2.
    bool SetT2FrameSyncControlFrameFormat(MAVKT2FrameSyncSelect sync, MAVKFrameBufferFormat format);
    bool GetT2FrameSyncControlFrameFormat(MAVKT2FrameSyncSelect sync, MAVKFrameBufferFormat* format);
    bool SetT2FrameSyncControlGeometry(MAVKT2FrameSyncSelect sync, MAVKFrameGeometry geometry);
    bool GetT2FrameSyncControlGeometry(MAVKT2FrameSyncSelect sync, MAVKFrameGeometry* geometry);
    bool SetT2FrameSyncControlStandard(MAVKT2FrameSyncSelect sync, MAVKStandard standard);
    bool GetT2FrameSyncControlStandard(MAVKT2FrameSyncSelect sync, MAVKStandard* standard);
    bool SetT2FrameSyncControlFrameDelay(MAVKT2FrameSyncSelect sync, uint32_t frames);
    bool GetT2FrameSyncControlFrameDelay(MAVKT2FrameSyncSelect sync, uint32_t* frames);

    // Crosspoint selects: the source feeding each block input.
    bool SetT2Xpt1CompressionModInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt1CompressionModInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt1ConversionModInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt1ConversionModInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt1ColorSpaceConverterInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt1ColorSpaceConverterInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt1LUTInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt1LUTInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt2DuallinkOutInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt2DuallinkOutInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt2FrameSync2InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt2FrameSync2InputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt2FrameSync1InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt2FrameSync1InputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt2FrameBuffer1InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt2FrameBuffer1InputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt3CSC1KeyInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt3CSC1KeyInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt3SDIOut2InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt3SDIOut2InputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt3SDIOut1InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt3SDIOut1InputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt3AnalogOutInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt3AnalogOutInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt4MixerBGKeyInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt4MixerBGKeyInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt4MixerBGVidInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt4MixerBGVidInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt4MixerFGKeyInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt4MixerFGKeyInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt4MixerFGVidInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt4MixerFGVidInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt5CSC2KeyInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt5CSC2KeyInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt5CSC2VidInputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt5CSC2VidInputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt5XptLUT2InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt5XptLUT2InputSelect(MAVKT2CrosspointSelections* source);
    bool SetT2Xpt5FrameBuffer2InputSelect(MAVKT2CrosspointSelections source);
    bool GetT2Xpt5FrameBuffer2InputSelect(MAVKT2CrosspointSelections* source);

    // Colour-space converters, the channel last: 1 is converter 1, every
    // other value converter 2.
    bool SetT2ColorSpaceMakeAlphaFromKey(uint32_t makeAlpha, MAVKChannel channel);
    bool GetT2ColorSpaceMakeAlphaFromKey(uint32_t* makeAlpha, MAVKChannel channel);
    bool SetT2ColorSpaceMatrixSelect(MAVKT2ColorSpaceMatrixType type, MAVKChannel channel);
    bool GetT2ColorSpaceMatrixSelect(MAVKT2ColorSpaceMatrixType* type, MAVKChannel channel);
    bool SetT2ColorSpaceUseCustomCoefficient(uint32_t useCustom, MAVKChannel channel);
    bool GetT2ColorSpaceUseCustomCoefficient(uint32_t* useCustom, MAVKChannel channel);
    bool SetT2ColorSpaceRGBBlackRange(MAVKT2RGBBlackRange range, MAVKChannel channel);
    bool GetT2ColorSpaceRGBBlackRange(MAVKT2RGBBlackRange* range, MAVKChannel channel);
    bool GetT2ColorSpaceVideoKeySyncFail(bool* syncFail, MAVKChannel channel);
    bool SetT2ColorSpaceCustomCoefficients(ColorSpaceConverterCustomCoefficients coefficients,
                                           MAVKChannel channel);
    bool GetT2ColorSpaceCustomCoefficients(ColorSpaceConverterCustomCoefficients* coefficients,
                                           MAVKChannel channel);

    // Driver-held settings.
    bool SetT2InputVideoSelect(MAVKT2InputVideoSelect select);
    bool GetT2InputVideoSelect(MAVKT2InputVideoSelect* select);
    bool SetT2SecondaryVideoFormat(MAVKVideoFormat format);
    bool GetT2SecondaryVideoFormat(MAVKVideoFormat* format);
    // Proc-amp values as raw register values.
    bool WriteSDProcAmpControlsInitialized(uint32_t value);
    bool ReadSDProcAmpControlsInitialized(uint32_t* value);
    bool WriteSDBrightnessAdjustment(uint32_t value);
    bool ReadSDBrightnessAdjustment(uint32_t* value);
    bool WriteSDContrastAdjustment(uint32_t value);
    bool ReadSDContrastAdjustment(uint32_t* value);
    bool WriteSDSaturationAdjustment(uint32_t value);
    bool ReadSDSaturationAdjustment(uint32_t* value);
    bool WriteSDHueAdjustment(uint32_t value);
    bool ReadSDHueAdjustment(uint32_t* value);
    bool WriteSDCbOffsetAdjustment(uint32_t value);
    bool ReadSDCbOffsetAdjustment(uint32_t* value);
    bool WriteSDCrOffsetAdjustment(uint32_t value);
    bool ReadSDCrOffsetAdjustment(uint32_t* value);
    bool WriteHDProcAmpControlsInitialized(uint32_t value);
    bool ReadHDProcAmpControlsInitialized(uint32_t* value);
    bool WriteHDBrightnessAdjustment(uint32_t value);
    bool ReadHDBrightnessAdjustment(uint32_t* value);
    bool WriteHDContrastAdjustment(uint32_t value);
    bool ReadHDContrastAdjustment(uint32_t* value);
    bool WriteHDSaturationAdjustmentCb(uint32_t value);
    bool ReadHDSaturationAdjustmentCb(uint32_t* value);
    bool WriteHDSaturationAdjustmentCr(uint32_t value);
    bool ReadHDSaturationAdjustmentCr(uint32_t* value);
    bool WriteHDCbOffsetAdjustment(uint32_t value);
    bool ReadHDCbOffsetAdjustment(uint32_t* value);
    bool WriteHDCrOffsetAdjustment(uint32_t value);
    bool ReadHDCrOffsetAdjustment(uint32_t* value);

    // Board identity. The ID is read from the card on every call; an object
    // with no board open answers 0xFFFFFFFF.
    uint16_t GetBoardNumber() const { return _boardNumber; }
    MAVKBoardType GetBoardType() const { return static_cast<MAVKBoardType>(_boardType); }
    MAVKBoardID GetBoardID();
    uint32_t GetBoardSubType();
    // How many board numbers, from 0 on, open under some board type (at most 8).
    static uint16_t GetNumMAVKBoards();

    // ---- Mapped windows ------------------------------------------------
    // Each maps its window on first use; false, with the out-value left
    // alone, when the window cannot be mapped or the address is null.
    // The host-access frame of the channel (or the channel's base on the
    // boards with one frame base per channel).
    bool GetBaseAddress(MAVKChannel channel, uint32_t** address);
    bool GetBaseAddress(uint32_t** address);
    bool GetRegisterBaseAddress(uint32_t registerNumber, uint32_t** address);
    // Bytes of the frame-buffer window from its base: every frame buffer of
    // the layout the card runs now.
    uint64_t FrameBufferWindowBytes() const;
    bool GetVorn2FlashBaseAddress(uint32_t** address);

    // ---- Video format, geometry, rate, reference and output timing ----
    bool SetVideoFormat(MAVKVideoFormat format);
    bool GetVideoFormat(MAVKVideoFormat* format);
    bool IsProgressiveStandard(bool* progressive);
    bool IsSDStandard(bool* isSD);
    bool GetNumberActiveLines(uint32_t* lines);
    bool GetActiveFramebufferSize(SIZE* size);
    bool GetNominalMinMaxHV(int* nominalH, int* minH, int* maxH, int* nominalV, int* minV,
                            int* maxV);
    bool SetVideoHOffset(int offset);
    bool GetVideoHOffset(int* offset);
    bool SetVideoVOffset(int offset);
    bool GetVideoVOffset(int* offset);
    MAVKVideoFormat GetInput1VideoFormat();
    MAVKVideoFormat GetInput2VideoFormat();
    MAVKVideoFormat GetReferenceVideoFormat();
    MAVKVideoFormat GetMAVKVideoFormat(MAVKFrameRate rate, uint8_t standardCode, bool progressive);
    MAVKVideoFormat GetMAVKVideoFormat(uint8_t status, uint8_t highRateBits);
    bool SetEnableVANCData(bool enable);
    bool GetEnableVANCData(bool* enabled);

    // ---- Second-generation routing, converters and LUTs ----------------
    bool SetVorn2VideoOutputStandard(MAVKChannel channel);
    bool SetT2ConversionMode(MAVKT2ConversionMode mode);
    bool GetT2ConversionMode(MAVKT2ConversionMode* mode);
    bool UpdateT2ColorSpaceMatrixSelect(MAVKVideoFormat format);
    bool UpdateT2LUTSelect(MAVKVideoFormat format);
    bool GenerateGammaTable(MAVKLutType type, int direction, double* table);
    bool DownloadLUTToHW(const double* table, MAVKChannel channel, int bank);
    bool OutputRoutingTable(const Vorn2RoutingTable* table);
    bool IsSDVideoADCMode(MAVKMiraVideoADCMode mode);
    bool IsHDVideoADCMode(MAVKMiraVideoADCMode mode);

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

protected:
    // One field of the register map; select picks the register of a pair by
    // the field's rule.
    bool WriteField(MAVKField field, uint32_t value, uint32_t select = MAVK_CHANNEL1);
    bool ReadField(MAVKField field, uint32_t* value, uint32_t select = MAVK_CHANNEL1);
    // A failed read leaves the out-value as the driver call left it; a bool
    // stores 1 for any non-zero field.
    template <typename T>
    bool ReadField(MAVKField field, T* value, uint32_t select = MAVK_CHANNEL1) {
        uint32_t raw = static_cast<uint32_t>(*value);
        const bool read = ReadField(field, &raw, select);
        if constexpr (std::is_same_v<T, bool>) {
            *value = raw != 0;
        } else {
            *value = static_cast<T>(raw);
        }
        return read;
    }

private:
    // The type in the video FPGA's bitfile information, 0 when it cannot be read.
    MAVKBitfileType RunningBitfileType();
    bool Subscribe(INTERRUPT_ENUMS kind, uint32_t*& handle, uint32_t* eventCount);
    bool WaitForFieldOf(bool (CMAVKCard::*wait)(), uint32_t statusBit, MAVKFieldID fieldID);
    bool SendAutoCirculate(AUTOCIRCULATE_DATA& data);
};

// Register 14 as a card powers up in a format: the nominal H and V of that
// format on the board, so the user's offsets read 0.
uint32_t MAVKNominalOutputTiming(MAVKBoardID boardID, int boardType, MAVKVideoFormat format);
