// The records an image codec exchanges with its caller: codec information,
// capabilities, the decompress and compress parameters with the fields the
// system reads and writes, frame times, and the completion and progress
// procedures.
#pragma once

#include <cstdint>

#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/time/timebase.h"
#include "quicktime/toolbox/types.h"

// Accuracy and quality levels.
constexpr CodecQ codecMinQuality = 0x000;
constexpr CodecQ codecLowQuality = 0x100;
constexpr CodecQ codecNormalQuality = 0x200;
constexpr CodecQ codecHighQuality = 0x300;
constexpr CodecQ codecMaxQuality = 0x3FF;
constexpr CodecQ codecLosslessQuality = 0x400;

// Condition flags of a call.
constexpr int32_t codecConditionFirstBand = 1 << 0;
constexpr int32_t codecConditionLastBand = 1 << 1;
constexpr int32_t codecConditionCatchUpDiff = 1 << 14;

// Capability flags a codec answers.
constexpr int32_t codecCanScale = 1 << 0;
constexpr int32_t codecWantsSpecialScaling = 1 << 23;

struct CodecInfo {
    Str31 typeName;
    int16_t version;
    int16_t revisionLevel;
    int32_t vendor;
    int32_t decompressFlags;
    int32_t compressFlags;
    int32_t formatFlags;
    uint8_t compressionAccuracy;
    uint8_t decompressionAccuracy;
    uint16_t compressionSpeed;
    uint16_t decompressionSpeed;
    uint8_t compressionLevel;
    uint8_t resvd;
    int16_t minimumHeight;
    int16_t minimumWidth;
    int16_t decompressPipelineLatency;
    int16_t compressPipelineLatency;
    int32_t privateData;
};
static_assert(sizeof(CodecInfo) == 72, "the 'cdci' resource's size");

struct CodecCapabilities {
    int32_t flags = 0;
    int16_t wantedPixelSize = 0;
    int16_t extendWidth = 0;
    int16_t extendHeight = 0;
    int16_t bandMin = 0;
    int16_t bandInc = 0;
    int16_t pad = 0;
    uint32_t time = 0;
    int32_t flags2 = 0;
};

// A frame's time: when it is due, in what scale and base, how long it lasts
// and at what rate the movie plays.
struct ICMFrameTimeRecord {
    wide value;
    TimeScale scale = 0;
    TimeBase base = nullptr;
    int32_t duration = 0;
    Fixed rate = 0;
};

// The time a synchronous request belongs to.
struct ICMFrameTimeInfo {
    TimeValue startTime = 0;
    TimeScale scale = 0;
    TimeValue duration = 0;
};

using ICMCompletionUPP = void (*)(OSErr result, int16_t flags, intptr_t refcon);
struct ICMCompletionProcRecord {
    ICMCompletionUPP completionProc = nullptr;
    intptr_t completionRefCon = 0;
};

using ICMProgressUPP = OSErr (*)(int16_t message, Fixed completeness, intptr_t refcon);
struct ICMProgressProcRecord {
    ICMProgressUPP progressProc = nullptr;
    intptr_t progressRefCon = 0;
};

inline OSErr InvokeICMProgressUPP(int16_t message, Fixed completeness, intptr_t refcon, ICMProgressUPP upp) {
    return upp(message, completeness, refcon);
}

using ICMDataUPP = OSErr (*)(Ptr* dataP, int32_t bytesNeeded, intptr_t refcon);
struct ICMDataProcRecord {
    ICMDataUPP dataProc = nullptr;
    intptr_t dataRefCon = 0;
};

struct MatrixRecord {
    Fixed matrix[3][3] = {};
};

// What every codec call's parameters begin with.
struct CodecCallParams {
    ImageSequence sequence = 0;
    ImageDescriptionHandle imageDescription = nullptr;
    Ptr data = nullptr;
    int32_t bufferSize = 0;
    int32_t frameNumber = 0;
    int32_t conditionFlags = 0;
    CodecCapabilities* capabilities = nullptr;
    ICMProgressProcRecord progressProcRecord;
    ICMCompletionProcRecord completionProcRecord;
};

struct CodecDecompressParams : CodecCallParams {
    ICMDataProcRecord dataProcRecord;
    CGrafPtr port = nullptr;
    PixMap dstPixMap;
    MatrixRecord* matrix = nullptr;
    CodecQ accuracy = 0;
    ICMFrameTimeRecord* frameTime = nullptr;  // null for an untimed request
    uint8_t matrixFlags = 0;
    uint8_t matrixType = 0;
    Rect dstRect;
    OSType** wantedDestinationPixelTypes = nullptr;  // a handle of 0-terminated types
    int16_t preferredOffscreenPixelSize = 0;
    int16_t requestedBufferWidth = 0;
    int16_t requestedBufferHeight = 0;
    CGrafPtr finalDestinationPort = nullptr;
    int32_t destinationBufferMemoryPreference = 0;
    int32_t codecBufferMemoryPreference = 0;
    ICMFrameTimeInfo* syncFrameTime = nullptr;
};

struct CodecCompressParams : CodecCallParams {
    PixMap srcPixMap;
    CodecQ spatialQuality = 0;
    CodecQ temporalQuality = 0;
    Fixed similarity = 0;
    int32_t compressedDataSize = 0;
    OSType wantedSourcePixelType = 0;
};

// What a sub-codec of the base image decompressor tells it, and the record
// the base decompressor hands it for each band.
struct ImageSubCodecDecompressCapabilities {
    int32_t recordSize = 0;
    int32_t decompressRecordSize = 0;
    Boolean canAsync = false;
};

struct ImageSubCodecDecompressRecord {
    Ptr baseAddr = nullptr;
    int32_t rowBytes = 0;
    Ptr codecData = nullptr;
    void* userDecompressRecord = nullptr;
    uint8_t frameType = 0;
};
