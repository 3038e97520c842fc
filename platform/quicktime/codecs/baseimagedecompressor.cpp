/*
 * Implements the base image decompressor component that other codecs delegate to, keeping each
 * instance's state in a BaseCodec and dispatching component selectors through kCodecRoutes. At
 * pre-decompress it asks its target to preflight and initialize, and sizes a per-band user record
 * from the record size the target reports. For each band it fills an ImageSubCodecDecompressRecord
 * and has the target begin, draw and end the band, then calls the frame's completion procedure if
 * one is set. The target draws either through its own MP work function or through
 * ImageCodecDrawBand. The band pointer DrawWithProc reads is set only while the work function
 * runs.
 */
#include "quicktime/codecs/baseimagedecompressor.h"

#include <algorithm>
#include <new>
#include <vector>

#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"

namespace {

// Instance storage, created at open and deleted at close; the target starts as the instance itself
// until a target call replaces it.
struct BaseCodec {
    ComponentInstance target = nullptr;
    std::vector<char> userRecord;  // the sub-codec's per-band record
    // The sub-codec's own work function, when it offers one, and the draw
    // procedure it gave for the base's work function.
    ComponentMPWorkFunctionUPP work = nullptr;
    // Passed back to work as its first argument.
    void* workRefCon = nullptr;
    ImageCodecMPDrawBandUPP drawProc = nullptr;
    void* drawProcRefCon = nullptr;
    ImageSubCodecDecompressRecord* band = nullptr;  // the band being drawn
};

// Allocates without throwing, so a failed allocation returns memFullErr; storing the codec as
// instance storage is what hands it to every later routed call.
ComponentResult CodecOpen(BaseCodec*, ComponentInstance self) {
    auto* codec = new (std::nothrow) BaseCodec;
    if (!codec) return memFullErr;
    codec->target = self;
    SetComponentInstanceStorage(self, codec);
    return noErr;
}

ComponentResult CodecClose(BaseCodec* codec, ComponentInstance) {
    delete codec;
    return noErr;
}

ComponentResult CodecCanDo(BaseCodec*, int16_t selector);

// Every later preflight, initialize and band call goes to this instance.
ComponentResult CodecTarget(BaseCodec* codec, ComponentInstance target) {
    codec->target = target;
    return noErr;
}

// The work function handed out: draws the band in hand with the sub-codec's
// draw procedure, at once and on the calling thread.
ComponentResult DrawWithProc(void* globalRefCon, ComponentMPWorkFunctionHeaderRecord*) {
    auto* codec = static_cast<BaseCodec*>(globalRefCon);
    // Outside CodecBandDecompress's call to work, band is null, so a call then yields paramErr, as
    // it does when no draw procedure was given.
    if (!codec->drawProc || !codec->band) return paramErr;
    return codec->drawProc(codec->drawProcRefCon, codec->band);
}

ComponentResult GetBaseMPWorkFunction(BaseCodec* codec, ComponentMPWorkFunctionUPP* workFunction, void** refCon,
                                      ImageCodecMPDrawBandUPP drawProc, void* drawProcRefCon) {
    // The refCon handed out is the codec itself, which is how DrawWithProc finds the draw
    // procedure and the current band.
    if (!workFunction || !refCon) return paramErr;
    codec->drawProc = drawProc;
    codec->drawProcRefCon = drawProcRefCon;
    *workFunction = DrawWithProc;
    *refCon = codec;
    return noErr;
}

ComponentResult CodecPreDecompress(BaseCodec* codec, CodecDecompressParams* params) {
    if (!params) return paramErr;
    ComponentResult result = ImageCodecPreflight(codec->target, params);
    if (result != noErr) return result;
    ImageSubCodecDecompressCapabilities capabilities;
    // Tells the target how large the caller's record is before it fills it in.
    capabilities.recordSize = sizeof capabilities;
    result = ImageCodecInitialize(codec->target, &capabilities);
    if (result != noErr) return result;
    // A negative record size clamps to 0 and gives an empty record; for example, 32 gives 32
    // zeroed bytes.
    codec->userRecord.assign(static_cast<size_t>(std::max<int32_t>(capabilities.decompressRecordSize, 0)), 0);

    // Cleared at each pre-decompress, so a work function from an earlier preparation is not
    // reused.
    codec->work = nullptr;
    codec->workRefCon = nullptr;
    // The work function is asked for only when the target reports the selector, and a failed call
    // leaves work null, so bands are then drawn with ImageCodecDrawBand.
    if (CallComponentCanDo(codec->target, kComponentGetMPWorkFunctionSelect) > 0 &&
        ComponentGetMPWorkFunction(codec->target, &codec->work, &codec->workRefCon) != noErr) {
        codec->work = nullptr;
    }
    return noErr;
}

ComponentResult CodecBandDecompress(BaseCodec* codec, CodecDecompressParams* params) {
    if (!params) return paramErr;
    // Zeroed for every band so that no band sees what the previous one left in the record.
    std::fill(codec->userRecord.begin(), codec->userRecord.end(), 0);
    ImageSubCodecDecompressRecord band;
    band.baseAddr = params->dstPixMap.baseAddr;
    band.rowBytes = QTGetPixMapPtrRowBytes(&params->dstPixMap);
    band.codecData = params->data;
    // An empty record is passed as null rather than as an empty vector's data pointer.
    band.userDecompressRecord = codec->userRecord.empty() ? nullptr : codec->userRecord.data();

    ComponentResult result = ImageCodecBeginBand(codec->target, params, &band, 0);
    if (result == noErr) {
        if (codec->work) {
            ComponentMPWorkFunctionHeaderRecord header;
            // band is a local, so the pointer is set only for this call and cleared right after.
            codec->band = &band;
            result = codec->work(codec->workRefCon, &header);
            codec->band = nullptr;
        } else {
            result = ImageCodecDrawBand(codec->target, &band);
        }
        // End band is told the draw result, and its own error replaces the result only after a
        // success, so the first failure is the one returned.
        const ComponentResult ended = ImageCodecEndBand(codec->target, &band, static_cast<OSErr>(result), 0);
        if (result == noErr) result = ended;
    }
    // Completion is reported even when begin or draw failed, with both source and destination
    // flags.
    if (params->completionProcRecord.completionProc) {
        ICMDecompressComplete(params->sequence, static_cast<OSErr>(result),
                              codecCompletionSource | codecCompletionDest, &params->completionProcRecord);
    }
    return result;
}

// CodecCanDo answers from this same table, so every routed selector is reported as supported.
constexpr ComponentRoute kCodecRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<CodecOpen>},
    {kComponentCloseSelect, ComponentFunction<CodecClose>},
    {kComponentCanDoSelect, ComponentFunction<CodecCanDo>},
    {kComponentTargetSelect, ComponentFunction<CodecTarget>},
    {kImageCodecPreDecompressSelect, ComponentFunction<CodecPreDecompress>},
    {kImageCodecBandDecompressSelect, ComponentFunction<CodecBandDecompress>},
    {kImageCodecGetBaseMPWorkFunctionSelect, ComponentFunction<GetBaseMPWorkFunction>},
};

ComponentResult CodecCanDo(BaseCodec*, int16_t selector) { return FindComponentRoute(kCodecRoutes, selector) ? 1 : 0; }

ComponentResult BaseCodecEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kCodecRoutes, params, storage);
}

}  // namespace

namespace quicktime {

// Registers the component under the decompressor type with the base subtype.
Component RegisterBaseImageDecompressor() {
    ComponentDescription description;
    description.componentType = decompressorComponentType;
    description.componentSubType = kBaseCodecSubType;
    description.componentManufacturer = kAppleManufacturer;
    return RegisterComponent(description, BaseCodecEntry, "Base Image Decompressor");
}

}  // namespace quicktime
