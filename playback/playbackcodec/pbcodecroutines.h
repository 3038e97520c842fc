// The playback codec's routines, each taking the instance's storage and its
// call's parameters in the platform's order, and the helpers the shell and
// the frame hand-over share.
#pragma once

#include <cstdint>
#include <string>

#include "playbackcodec.h"

namespace pbcodec {

// Component manager calls and the codec shell (pbcodecdispatch.cpp,
// pbcodecsetup.cpp).
ComponentResult myCodecOpen(CodecGlobals* glob, ComponentInstance self);
ComponentResult myCodecClose(CodecGlobals* glob, ComponentInstance self);
ComponentResult myCodecCanDo(CodecGlobals* glob, int16_t selector);
ComponentResult myCodecVersion(CodecGlobals* glob);
ComponentResult myCodecGetCodecInfo(CodecGlobals* glob, CodecInfo* info);
ComponentResult myCodecPreDecompress(CodecGlobals* glob, CodecDecompressParams* params);
ComponentResult myCodecBusy(CodecGlobals* glob, ImageSequence sequence);
ComponentResult myCodecFlush(CodecGlobals* glob);
ComponentResult myCodecSetTimeCode(CodecGlobals* glob, TimeCodeDef* definition, TimeCodeRecord* record);
ComponentResult myCodecIsImageDescriptionEquivalent(CodecGlobals* glob, ImageDescriptionHandle description,
                                                    Boolean* equivalent);
ComponentResult myCodecSetTimeBase(CodecGlobals* glob, TimeBase timeBase);
ComponentResult myCodecRequestGammaLevel(CodecGlobals* glob, Fixed srcGammaLevel, Fixed dstGammaLevel,
                                         int32_t* codecCanMatch);
ComponentResult myCodecGetSourceDataGammaLevel(CodecGlobals* glob, Fixed* sourceDataGammaLevel);
ComponentResult myCodecGetDecompressLatency(CodecGlobals* glob, TimeRecord* latency);
ComponentResult myCodecGetComponentPropertyInfo(CodecGlobals* glob, OSType propClass, OSType propID,
                                                OSType* propType, uint32_t* propValueSize, uint32_t* propertyFlags);
ComponentResult myCodecGetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, void* propValue, uint32_t* propValueSizeUsed);
ComponentResult myCodecSetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, const void* propValue);
// Codec memory; their selectors are not routed (pbcodecmemory.cpp).
ComponentResult myCodecNewMemory(CodecGlobals* glob, Ptr* data, int32_t dataSize);
ComponentResult myCodecDisposeMemory(CodecGlobals* glob, Ptr data);
ComponentResult myCodecSourceChanged(CodecGlobals* glob);

// The frame hand-over (pbcodecbanddecompress.cpp).
ComponentResult myCodecBandDecompress(CodecGlobals* glob, CodecDecompressParams* params);
void FrameCompleteCallback(QYX::Brisa::DecompressRecord* record);
void CallQTCompletion(CodecGlobals* glob, ImageSequence sequence, ICMCompletionProcRecord* completion, OSErr error,
                      bool unlockBits);
bool ScheduledFrameIsTooLate(CodecGlobals* glob, CodecDecompressParams* params);
// The video output object from its component's refcon, read again.
QYX::VO::Brisa::VideoOutput* GetVideOutPtr(CodecGlobals* glob);
void GetEchoInfo(CodecGlobals* glob, QYX::VO::Brisa::EchoPortInfo* info);
bool IsDestEchoPort(CodecGlobals* glob, const CodecDecompressParams* params);
bool IsDestVideoOutOnly(const CodecDecompressParams* params);
int32_t DoEchoPortOutput(CodecGlobals* glob, QYX::Brisa::DecompressRecord* record);

// The start timecode (pbcodectimecode.cpp).
void SetTimeCodeFormatAndOffset(CodecGlobals* glob, const TimeCodeDef* definition, const TimeCodeRecord* record);
void SetTimeCodeFrameTime(CodecGlobals* glob, const ICMFrameTimeRecord* frameTime);

// Sources of other codecs (pbcodecforeign.cpp).
bool SourceNeedsForeignConversion(OSType type);
bool CanDoForeignConversion(CodecGlobals* glob, OSType type);
int32_t ConvertForeignSource(CodecGlobals* glob, CodecDecompressParams* params, QYX::Brisa::DecompressRecord* record);
ForeignSrcBuffStatus* GetForeignFrameBuffer(CodecGlobals* glob, OSType type, uint32_t width, uint32_t height,
                                            uint32_t rowBytes);
int32_t ReleaseForeignFrameBuffer(CodecGlobals* glob, const char* buffer);
OSErr AllocForeignFrameBuffer(ForeignSrcBuffStatus* status, OSType type, uint32_t width, uint32_t height,
                              uint32_t rowBytes);
void DisposeForeignFrameBuffer(ForeignSrcBuffStatus* status);
ImageSequence GetForeignSequence(ForeignSrcBuffStatus* status, CodecDecompressParams* params, OSType type,
                                 uint32_t width, uint32_t height, uint32_t rowBytes);
void GetDVClosedCaptionChars(QYX::Brisa::DecompressRecord* record);

// The coded width of a DVCPRO HD source, which QuickTime decompresses at
// that width; 0 for other types.
int32_t DVCProHDCodedWidth(OSType type);

// QuickTime's name of a selector, or "??? 0x000 ???" with its three low
// hexadecimal digits (pbcodecselectornames.cpp).
std::string GetCodecSelectorString(int16_t selector);

constexpr OSType kCodecInfoResourceType = 'cdci';
// The 'cdci' id of a subtype (pbcodecregistration.cpp); 0 for none.
int16_t CodecInfoResourceID(OSType subtype);

}  // namespace pbcodec
