/*
 * Client-side calls on image codecs, each forwarding its arguments to CallComponent under one
 * selector, plus a builder for a codec's 'cdci' resource. The wrappers keep no state and check
 * nothing, so the result, an error included, is whatever the instance's handler answers.
 * MakeCodecInfoResource fills a CodecInfo record and stores its raw bytes as the resource's
 * contents.
 */
#include "quicktime/codecs/imagecodec.h"

#include <algorithm>
#include <cstring>

#include "quicktime/components/componentcall.h"

// The codec fills info itself; the pointer is passed through uncleared.
ComponentResult ImageCodecGetCodecInfo(ComponentInstance ci, CodecInfo* info) {
    return CallComponent(ci, kImageCodecGetCodecInfoSelect, info);
}

// The arguments go in declaration order, so this order must match the parameter order of the
// handler registered for the selector.
ComponentResult ImageCodecGetMaxCompressionSize(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                                int16_t depth, CodecQ quality, int32_t* size) {
    return CallComponent(ci, kImageCodecGetMaxCompressionSizeSelect, src, srcRect, depth, quality, size);
}

ComponentResult ImageCodecPreCompress(ComponentInstance ci, CodecCompressParams* params) {
    return CallComponent(ci, kImageCodecPreCompressSelect, params);
}

ComponentResult ImageCodecBandCompress(ComponentInstance ci, CodecCompressParams* params) {
    return CallComponent(ci, kImageCodecBandCompressSelect, params);
}

ComponentResult ImageCodecPreDecompress(ComponentInstance ci, CodecDecompressParams* params) {
    return CallComponent(ci, kImageCodecPreDecompressSelect, params);
}

ComponentResult ImageCodecBandDecompress(ComponentInstance ci, CodecDecompressParams* params) {
    return CallComponent(ci, kImageCodecBandDecompressSelect, params);
}

// The sequence is forwarded as a plain value; what counts as held frames is up to the codec.
ComponentResult ImageCodecBusy(ComponentInstance ci, ImageSequence seq) {
    return CallComponent(ci, kImageCodecBusySelect, seq);
}

ComponentResult ImageCodecFlush(ComponentInstance ci) { return CallComponent(ci, kImageCodecFlushSelect); }

// The time base is an untyped pointer that is forwarded without being interpreted.
ComponentResult ImageCodecSetTimeBase(ComponentInstance ci, void* base) {
    return CallComponent(ci, kImageCodecSetTimeBaseSelect, base);
}

ComponentResult ImageCodecPreflight(ComponentInstance ci, CodecDecompressParams* params) {
    return CallComponent(ci, kImageCodecPreflightSelect, params);
}

// The calls from here to EndBand use the sub-codec selectors in the 0x200 range rather than the
// codec's base range.
ComponentResult ImageCodecInitialize(ComponentInstance ci, ImageSubCodecDecompressCapabilities* cap) {
    return CallComponent(ci, kImageCodecInitializeSelect, cap);
}

ComponentResult ImageCodecBeginBand(ComponentInstance ci, CodecDecompressParams* params,
                                    ImageSubCodecDecompressRecord* drp, int32_t flags) {
    return CallComponent(ci, kImageCodecBeginBandSelect, params, drp, flags);
}

ComponentResult ImageCodecDrawBand(ComponentInstance ci, ImageSubCodecDecompressRecord* drp) {
    return CallComponent(ci, kImageCodecDrawBandSelect, drp);
}

// The band's OSErr travels as a value argument beside the record and the flags.
ComponentResult ImageCodecEndBand(ComponentInstance ci, ImageSubCodecDecompressRecord* drp, OSErr result,
                                  int32_t flags) {
    return CallComponent(ci, kImageCodecEndBandSelect, drp, result, flags);
}

// This uses a Component Manager selector rather than an image codec one, yet it goes through the
// same call path.
ComponentResult ComponentGetMPWorkFunction(ComponentInstance ci, ComponentMPWorkFunctionUPP* workFunction,
                                           void** refCon) {
    return CallComponent(ci, kComponentGetMPWorkFunctionSelect, workFunction, refCon);
}

ComponentResult ImageCodecGetBaseMPWorkFunction(ComponentInstance ci, ComponentMPWorkFunctionUPP* workFunction,
                                                void** refCon, ImageCodecMPDrawBandUPP drawProc,
                                                void* drawProcRefCon) {
    return CallComponent(ci, kImageCodecGetBaseMPWorkFunctionSelect, workFunction, refCon, drawProc,
                         drawProcRefCon);
}

// The name is clamped to fit the Pascal string; with a 32-byte field, for example, a 40-character
// name keeps 31 characters and a length byte of 31.
ComponentResource MakeCodecInfoResource(int16_t id, const char* typeName, OSType vendor, int32_t decompressFlags) {
    // Value-initialised, so every field not set below is zero in the stored bytes.
    CodecInfo info{};
    const size_t length = std::min(std::strlen(typeName), sizeof info.typeName - 1);
    info.typeName[0] = static_cast<unsigned char>(length);
    std::memcpy(info.typeName + 1, typeName, length);
    info.version = 1;
    info.revisionLevel = 1;
    info.vendor = static_cast<int32_t>(vendor);
    info.decompressFlags = decompressFlags;
    // Width 2 and height 1 give the smallest frame of one pixel pair by one row.
    info.minimumWidth = 2;
    info.minimumHeight = 1;
    ComponentResource resource;
    resource.type = 'cdci';
    resource.id = id;
    // The record's bytes are copied as they are, in host order and with any padding, so a reader
    // must use the same CodecInfo layout.
    resource.bytes.resize(sizeof info);
    std::memcpy(resource.bytes.data(), &info, sizeof info);
    return resource;
}
