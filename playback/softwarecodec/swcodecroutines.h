// The routines of the software codec's dispatch tables, each taking the
// instance's storage and its call's parameters in the platform's order, and
// the helpers they share.
#pragma once

#include <cstdint>
#include <vector>

#include "componentsupport/media/pixelformats.h"
#include "quicktime/codecs/codecrecords.h"
#include "quicktime/codecs/imagecodec.h"
#include "swcodec.h"

// Component manager calls (swcodecdispatch.cpp).
ComponentResult SWCodecOpen(CodecGlobals* glob, ComponentInstance self);
ComponentResult SWCodecClose(CodecGlobals* glob, ComponentInstance self);
ComponentResult SWCodecCanDo(CodecGlobals* glob, int16_t selector);
ComponentResult SWCodecVersion(CodecGlobals* glob);
ComponentResult SWCodecRegister(CodecGlobals* glob);
ComponentResult SWCodecTarget(CodecGlobals* glob, ComponentInstance target);
ComponentResult SWCodecGetMPWorkFunction(CodecGlobals* glob, ComponentMPWorkFunctionUPP* workFunction,
                                         void** refCon);

// The 'nclc' colour property (swcodecoptions.cpp).
ComponentResult SWCodecGetComponentPropertyInfo(CodecGlobals* glob, OSType propClass, OSType propID,
                                                OSType* propType, uint32_t* propValueSize, uint32_t* propertyFlags);
ComponentResult SWCodecGetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, void* propValue, uint32_t* propValueSizeUsed);
ComponentResult SWCodecSetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, const void* propValue);

// Compression (swcodeccompress.cpp).
ComponentResult SWCodecGetCodecInfo(CodecGlobals* glob, CodecInfo* info);
ComponentResult SWCodecGetCompressionTime(CodecGlobals* glob, PixMapHandle src, const Rect* srcRect, int16_t depth,
                                          CodecQ* spatialQuality, CodecQ* temporalQuality, uint32_t* time);
ComponentResult SWCodecGetMaxCompressionSize(CodecGlobals* glob, PixMapHandle src, const Rect* srcRect,
                                             int16_t depth, CodecQ quality, int32_t* size);
ComponentResult SWCodecPreCompress(CodecGlobals* glob, CodecCompressParams* params);
ComponentResult SWCodecBandCompress(CodecGlobals* glob, CodecCompressParams* params);
ComponentResult SWCodecGetCompressedImageSize(CodecGlobals* glob, ImageDescriptionHandle desc, Ptr data,
                                              int32_t bufferSize, ICMDataProcRecord* dataProc, int32_t* dataSize);
void AddImageDescriptionExtensions(CodecGlobals* glob, ImageDescriptionHandle desc);

// The codec shows no settings dialog of its own.
constexpr OSErr kNoSettingsDialogErr = -32766;

// Settings, gamma and the Muxer's options (swcodecoptions.cpp).
ComponentResult SWCodecRequestSettings(CodecGlobals* glob);
ComponentResult SWCodecGetSettings(CodecGlobals* glob, Handle settings);
ComponentResult SWCodecSetSettings(CodecGlobals* glob, Handle settings);
ComponentResult SWCodecGetSettingsAsText(CodecGlobals* glob, Handle* text);
ComponentResult SWCodecRequestGammaLevel(CodecGlobals* glob, Fixed srcGammaLevel, Fixed dstGammaLevel,
                                         int32_t* codecCanMatch);
ComponentResult SWCodecGetSourceDataGammaLevel(CodecGlobals* glob, Fixed* sourceDataGammaLevel);
int32_t getCodecOptionsFromDriver(CodecGlobals* glob);
int32_t saveCodecOptionsToDriver(CodecGlobals* glob);
// The options of a freshly opened instance: video range only for 'R10k'.
CompressOptions DefaultCompressOptions(OSType subtype);

// The settings items the host shows for 10-bit RGB (swcodecdialog.cpp).
ComponentResult SWCodecGetDITLForSize(CodecGlobals* glob, Handle* ditl, Point* requestedSize);
ComponentResult SWCodecDITLInstall(CodecGlobals* glob, DialogRef dialog, int16_t itemOffset);
ComponentResult SWCodecDITLEvent(CodecGlobals* glob, DialogRef dialog, int16_t itemOffset, const void* theEvent,
                                 int16_t* itemHit, Boolean* handled);
ComponentResult SWCodecDITLItem(CodecGlobals* glob, DialogRef dialog, int16_t itemOffset, int16_t itemNum);
ComponentResult SWCodecDITLRemove(CodecGlobals* glob, DialogRef dialog, int16_t itemOffset);
ComponentResult SWCodecDITLValidateInput(CodecGlobals* glob, Boolean* ok);
// The 'DITL' resources of the registrations: 3000 for 'R10k' (byte order,
// range), 3001 for 'R10g' (byte order).
std::vector<ComponentResource> DialogItemResources();

// Decompression as a sub-codec of the base decompressor (swcodecdecompress.cpp).
bool ShouldBeHandledByHWCodec(CodecGlobals* glob, CodecDecompressParams* params);
ComponentResult SWCodecPreflight(CodecGlobals* glob, CodecDecompressParams* params);
ComponentResult SWCodecInitialize(CodecGlobals* glob, ImageSubCodecDecompressCapabilities* cap);
ComponentResult SWCodecBeginBand(CodecGlobals* glob, CodecDecompressParams* params,
                                 ImageSubCodecDecompressRecord* drp, int32_t flags);
ComponentResult SWCodecDrawBand(CodecGlobals* glob, ImageSubCodecDecompressRecord* drp);
ComponentResult SWCodecEndBand(CodecGlobals* glob, ImageSubCodecDecompressRecord* drp, OSErr result, int32_t flags);
ComponentResult SWCodecQueueStarting(CodecGlobals* glob);
ComponentResult SWCodecQueueStopping(CodecGlobals* glob);

// The component's resources (swcodecregistration.cpp).
constexpr OSType kCodecInfoResourceType = 'cdci';
constexpr OSType kDialogItemsResourceType = 'DITL';
// The 'cdci' id of a subtype; 0 for one the codec does not serve.
int16_t CodecInfoResourceID(OSType subtype);

inline bool IsRGB10Subtype(OSType subtype) { return subtype == kR10kPixelFormat || subtype == kR10gPixelFormat; }
// A pixel map's format; one without a pixel format has its depth as its type.
inline OSType PixelFormatOf(const PixMap& pm) {
    return pm.pixelFormat ? pm.pixelFormat : static_cast<OSType>(pm.pixelSize);
}
