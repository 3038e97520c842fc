// Image codecs: the selectors of compressors ('imco'), decompressors
// ('imdc') and the sub-codecs of the base image decompressor, the codec
// errors and the completion and capability flags, and the client calls
// through which the sequences and the base decompressor drive a codec.
#pragma once

#include <cstdint>

#include "quicktime/codecs/codecrecords.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"

constexpr OSType compressorComponentType = 'imco';
constexpr OSType decompressorComponentType = 'imdc';

enum : int16_t {
    // The component manager's selectors an image codec answers beside the
    // standard ones (components.h).
    kComponentGetMPWorkFunctionSelect = -8,
    kQTGetComponentPropertyInfoSelect = -11,
    kQTGetComponentPropertySelect = -12,
    kQTSetComponentPropertySelect = -13,

    kImageCodecGetCodecInfoSelect = 0x00,
    kImageCodecGetCompressionTimeSelect = 0x01,
    kImageCodecGetMaxCompressionSizeSelect = 0x02,
    kImageCodecPreCompressSelect = 0x03,
    kImageCodecBandCompressSelect = 0x04,
    kImageCodecPreDecompressSelect = 0x05,
    kImageCodecBandDecompressSelect = 0x06,
    kImageCodecBusySelect = 0x07,
    kImageCodecGetCompressedImageSizeSelect = 0x08,
    kImageCodecRequestSettingsSelect = 0x0B,
    kImageCodecGetSettingsSelect = 0x0C,
    kImageCodecSetSettingsSelect = 0x0D,
    kImageCodecFlushSelect = 0x0E,
    kImageCodecSetTimeCodeSelect = 0x0F,
    kImageCodecIsImageDescriptionEquivalentSelect = 0x10,
    kImageCodecNewMemorySelect = 0x11,
    kImageCodecDisposeMemorySelect = 0x12,
    kImageCodecSetTimeBaseSelect = 0x17,
    kImageCodecSourceChangedSelect = 0x18,
    kImageCodecGetSettingsAsTextSelect = 0x1A,
    kImageCodecGetBaseMPWorkFunctionSelect = 0x25,
    kImageCodecRequestGammaLevelSelect = 0x28,
    kImageCodecGetSourceDataGammaLevelSelect = 0x29,
    kImageCodecGetDecompressLatencySelect = 0x2B,
    kImageCodecGetDITLForSizeSelect = 0x2E,
    kImageCodecDITLInstallSelect = 0x2F,
    kImageCodecDITLEventSelect = 0x30,
    kImageCodecDITLItemSelect = 0x31,
    kImageCodecDITLRemoveSelect = 0x32,
    kImageCodecDITLValidateInputSelect = 0x33,

    // What the base image decompressor calls on its sub-codec.
    kImageCodecPreflightSelect = 0x200,
    kImageCodecInitializeSelect = 0x201,
    kImageCodecBeginBandSelect = 0x202,
    kImageCodecDrawBandSelect = 0x203,
    kImageCodecEndBandSelect = 0x204,
    kImageCodecQueueStartingSelect = 0x205,
    kImageCodecQueueStoppingSelect = 0x206,
    kImageCodecDroppingFrameSelect = 0x207,
    kImageCodecScheduleFrameSelect = 0x208,
    kImageCodecCancelTriggerSelect = 0x209,
};

constexpr OSErr codecErr = -8960;
constexpr OSErr noCodecErr = -8961;
constexpr OSErr codecSizeErr = -8963;
constexpr OSErr codecSpoolErr = -8966;
constexpr OSErr codecConditionErr = -8972;
constexpr OSErr codecOpenErr = -8973;
constexpr OSErr codecCantWhenErr = -8974;
constexpr OSErr codecCantQueueErr = -8975;
constexpr OSErr codecNoMemoryPleaseWaitErr = -8977;

// Capability flags of a decompressor that runs frames asynchronously, also
// at a scheduled time, and shields the cursor itself.
constexpr int32_t codecCanAsync = 1 << 13;
constexpr int32_t codecCanShieldCursor = 1 << 16;
constexpr int32_t codecCanAsyncWhen = 1 << 17;

// What a completion reports.
constexpr int16_t codecCompletionSource = 1 << 0;
constexpr int16_t codecCompletionDest = 1 << 1;
constexpr int16_t codecCompletionUnlockBits = 1 << 4;
constexpr int16_t codecCompletionDropped = 1 << 6;
constexpr int16_t codecCompletionNotDisplayable = 1 << 8;

// The work function a codec hands out for drawing bands on other
// processors. Here the base decompressor's runs the draw procedure at once,
// on the caller's thread.
struct ComponentMPWorkFunctionHeaderRecord {
    uint32_t headerSize = sizeof(ComponentMPWorkFunctionHeaderRecord);
    uint32_t recordSize = 0;
    uint32_t workFlags = 0;
    uint16_t processorCount = 1;
    uint8_t unused = 0;
    uint8_t isRunning = 0;
};
using ComponentMPWorkFunctionUPP = ComponentResult (*)(void* globalRefCon,
                                                       ComponentMPWorkFunctionHeaderRecord* header);
using ImageCodecMPDrawBandUPP = ComponentResult (*)(void* refcon, ImageSubCodecDecompressRecord* drp);

// Procedures are plain function pointers here: nothing to make or dispose of.
inline ImageCodecMPDrawBandUPP NewImageCodecMPDrawBandUPP(ImageCodecMPDrawBandUPP proc) { return proc; }
inline void DisposeImageCodecMPDrawBandUPP(ImageCodecMPDrawBandUPP) {}

// A codec's 'cdci' resource: its codec information, stored in host order,
// with the type name, version and revision 1, the vendor, the decompression
// flags and a minimum size of one 4:2:2 pixel pair by one row.
ComponentResource MakeCodecInfoResource(int16_t id, const char* typeName, OSType vendor, int32_t decompressFlags);

// Client calls, one selector each, parameters in the platform's layout.
ComponentResult ImageCodecGetCodecInfo(ComponentInstance ci, CodecInfo* info);
ComponentResult ImageCodecGetMaxCompressionSize(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                                int16_t depth, CodecQ quality, int32_t* size);
ComponentResult ImageCodecPreCompress(ComponentInstance ci, CodecCompressParams* params);
ComponentResult ImageCodecBandCompress(ComponentInstance ci, CodecCompressParams* params);
ComponentResult ImageCodecPreDecompress(ComponentInstance ci, CodecDecompressParams* params);
ComponentResult ImageCodecBandDecompress(ComponentInstance ci, CodecDecompressParams* params);

// Busy answers 1 while the codec holds frames of the sequence it has not
// finished, else 0; flush drops (and completes) the frames it holds.
ComponentResult ImageCodecBusy(ComponentInstance ci, ImageSequence seq);
ComponentResult ImageCodecFlush(ComponentInstance ci);
ComponentResult ImageCodecSetTimeBase(ComponentInstance ci, void* base);

ComponentResult ImageCodecPreflight(ComponentInstance ci, CodecDecompressParams* params);
ComponentResult ImageCodecInitialize(ComponentInstance ci, ImageSubCodecDecompressCapabilities* cap);
ComponentResult ImageCodecBeginBand(ComponentInstance ci, CodecDecompressParams* params,
                                    ImageSubCodecDecompressRecord* drp, int32_t flags);
ComponentResult ImageCodecDrawBand(ComponentInstance ci, ImageSubCodecDecompressRecord* drp);
ComponentResult ImageCodecEndBand(ComponentInstance ci, ImageSubCodecDecompressRecord* drp, OSErr result,
                                  int32_t flags);

ComponentResult ComponentGetMPWorkFunction(ComponentInstance ci, ComponentMPWorkFunctionUPP* workFunction,
                                           void** refCon);
// Asked of the base image decompressor by its sub-codec: a work function
// that draws a band by calling drawProc(drawProcRefCon, band record).
ComponentResult ImageCodecGetBaseMPWorkFunction(ComponentInstance ci, ComponentMPWorkFunctionUPP* workFunction,
                                                void** refCon, ImageCodecMPDrawBandUPP drawProc,
                                                void* drawProcRefCon);
