// A video digitizer as the media framework calls it: the abstract base whose
// operations the dispatcher maps the digitizer selectors onto, in slot order.
// Operations report failure by throwing (QYX::LWE); CanDo, Version and
// PrivateDispatch answer a result of their own.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/components/digitizerrecords.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/time/timebase.h"
#include "quicktime/time/timecode.h"
#include "quicktime/toolbox/types.h"

namespace QYX::VDO {

// The video digitizer selectors the component answers.
enum : int16_t {
    // The dispatcher's table matches these against the block's selector and calls the operation of
    // the same name; any selector absent from the table goes to PrivateDispatch.
    kVDGetMaxSrcRectSelect = 1,
    kVDGetActiveSrcRectSelect = 2,
    kVDSetDigitizerRectSelect = 3,
    kVDGetDigitizerRectSelect = 4,
    kVDGetVBlankRectSelect = 5,
    kVDSetBrightnessSelect = 12,
    kVDGetBrightnessSelect = 13,
    kVDSetHueSelect = 15,
    kVDSetSharpnessSelect = 16,
    kVDSetSaturationSelect = 17,
    kVDGetHueSelect = 19,
    kVDGetSharpnessSelect = 20,
    kVDGetSaturationSelect = 21,
    kVDGetDigitizerInfoSelect = 25,
    kVDGetCurrentFlagsSelect = 26,
    kVDSetFieldPreferenceSelect = 47,
    kVDGetFieldPreferenceSelect = 48,
    kVDSetBlackLevelValueSelect = 55,
    kVDGetBlackLevelValueSelect = 56,
    kVDGetVideoDefaultsSelect = 59,
    kVDGetNumberOfInputsSelect = 60,
    kVDGetInputFormatSelect = 61,
    kVDSetInputSelect = 62,
    kVDGetInputSelect = 63,
    kVDSetInputStandardSelect = 64,
    kVDSetCompressionSelect = 68,
    kVDCompressOneFrameAsyncSelect = 69,
    kVDCompressDoneSelect = 70,
    kVDReleaseCompressBufferSelect = 71,
    kVDGetImageDescriptionSelect = 72,
    kVDSetCompressionOnOffSelect = 74,
    kVDGetCompressionTypesSelect = 75,
    kVDSetTimeBaseSelect = 76,
    kVDSetFrameRateSelect = 77,
    kVDGetDataRateSelect = 78,
    kVDGetSoundInputDriverSelect = 79,
    kVDGetPreferredTimeScaleSelect = 81,
    kVDGetTimeCodeSelect = 85,
    kVDGetSoundInputSourceSelect = 87,
    kVDGetCompressionTimeSelect = 88,
    kVDGetInputNameSelect = 92,
    kVDGetDeviceNameAndFlagsSelect = 94,
    kVDCaptureStateChangingSelect = 95,
    kVDGetUniqueIDsSelect = 96,
    kVDSelectUniqueIDsSelect = 97,
};

// The digitizer's private selectors; their parameter words run from word 0
// in argument order.
enum : int16_t {
    // These are absent from the dispatcher's table, so only PrivateDispatch answers them and must
    // read their words itself.
    kVDSetAVSyncPatternSelect = 563,
    kVDSetCompressedFrameSizeSelect = 564,
    kVDGetRP188Select = 565,
};

// SelectorCall reads each operation's arguments from the parameter block with the last argument in
// word 0, refuses with paramErr a block holding fewer 4-byte words than arguments, answers noErr
// for an operation returning void, and turns anything thrown into the result through
// ResultForThrown.
class Digitizer {
public:
    virtual ~Digitizer() = default;

    // The bool is answered as the selector's result, so true gives 1 and false gives 0.
    virtual bool CanDo(int16_t selector) = 0;
    // Answered as the selector's result unchanged.
    virtual int32_t Version() = 0;
    virtual void SetDigitizerRect(Rect* rect) = 0;
    virtual void SetInput(int16_t input) = 0;
    virtual void SetInputStandard(int16_t standard) = 0;
    virtual void SelectUniqueIDs(const uint64_t* deviceID, const uint64_t* inputID) = 0;
    virtual void CaptureStateChanging(uint32_t flags) = 0;
    // Six words: type is read from word 5 and keyFrameRate from word 0.
    virtual void SetCompression(OSType type, int16_t depth, Rect* bounds, CodecQ spatialQuality,
                                CodecQ temporalQuality, int32_t keyFrameRate) = 0;
    virtual void SetCompressionOnOff(bool on) = 0;
    virtual void CompressOneFrameAsync() = 0;
    // Five words, with queuedFrameCount in word 4 and time in word 0.
    virtual void CompressDone(uint8_t* queuedFrameCount, Ptr* data, int32_t* dataSize, uint8_t* similarity,
                              TimeRecord* time) = 0;
    virtual void ReleaseCompressBuffer(Ptr data) = 0;
    // The setters take a pointer to the value rather than the value itself, one word each.
    virtual void SetBrightness(uint16_t* brightness) = 0;
    virtual void SetHue(uint16_t* hue) = 0;
    virtual void SetSharpness(uint16_t* sharpness) = 0;
    virtual void SetSaturation(uint16_t* saturation) = 0;
    virtual void SetBlackLevel(uint16_t* blackLevel) = 0;
    virtual void SetFieldPreference(int16_t fieldFlag) = 0;
    virtual void SetTimeBase(TimeBase timeBase) = 0;
    virtual void SetFrameRate(Fixed rate) = 0;
    // The input comes from word 1 and the rectangle pointer from word 0.
    virtual void GetMaxSourceRect(int16_t input, Rect* rect) = 0;
    virtual void GetActiveSourceRect(int16_t input, Rect* rect) = 0;
    virtual void GetVerticalBlankingRect(int16_t input, Rect* rect) = 0;
    virtual void GetDigitizerRect(Rect* rect) = 0;
    virtual void GetDeviceNameAndFlags(StringPtr name, uint32_t* flags) = 0;
    virtual void GetDigitizerInfo(DigitizerInfo* info) = 0;
    virtual void GetCurrentFlags(int32_t* inputCurrentFlags, int32_t* outputCurrentFlags) = 0;
    virtual void GetNumberOfInputs(int16_t* inputs) = 0;
    virtual void GetInput(int16_t* input) = 0;
    virtual void GetInputFormat(int16_t input, int16_t* format) = 0;
    virtual void GetInputName(int32_t input, StringPtr name) = 0;
    virtual void GetUniqueIDs(uint64_t* deviceID, uint64_t* inputID) = 0;
    virtual void GetImageDescription(ImageDescriptionHandle description) = 0;
    virtual void GetCompressionTypes(VDCompressionListHandle list) = 0;
    virtual void GetCompressionTime(OSType type, int16_t depth, Rect* sourceRect, CodecQ* spatialQuality,
                                    CodecQ* temporalQuality, uint32_t* compressTime) = 0;
    virtual void GetBrightness(uint16_t* brightness) = 0;
    virtual void GetHue(uint16_t* hue) = 0;
    virtual void GetSharpness(uint16_t* sharpness) = 0;
    virtual void GetSaturation(uint16_t* saturation) = 0;
    virtual void GetBlackLevel(uint16_t* blackLevel) = 0;
    virtual void GetVideoDefaults(uint16_t* blackLevel, uint16_t* whiteLevel, uint16_t* brightness,
                                  uint16_t* hue, uint16_t* saturation, uint16_t* contrast,
                                  uint16_t* sharpness) = 0;
    virtual void GetFieldPreference(int16_t* fieldFlag) = 0;
    virtual void GetDataRate(int32_t* milliSecPerFrame, Fixed* framesPerSecond, int32_t* bytesPerSecond) = 0;
    virtual void GetPreferredTimeScale(TimeScale* preferred) = 0;
    // Throws kDigitizerNotImplemented while no frame with timecode has been kept, or when the
    // muxer reports no input timecode; each null out-pointer is skipped.
    virtual void GetTimeCode(TimeRecord* atTime, TimeCodeDef* definition, TimeCodeRecord* record) = 0;
    virtual void GetSoundInputDriver(StringPtr name) = 0;
    virtual void GetSoundInputSource(int32_t videoInput, int32_t* soundInput) = 0;
    // Receives the whole block for every selector outside the table, including kVDGetRP188Select;
    // its result is returned as it stands, and what it throws becomes the result through
    // ResultForThrown.
    virtual ComponentResult PrivateDispatch(ComponentParameters* params) = 0;
};

}  // namespace QYX::VDO
