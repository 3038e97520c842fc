// The codec record printers of mavkdebugprint.h.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/fourcc.h"
#include "classes/mavkdebugprint.h"
#include "classes/mavkdebugprintrows.h"

namespace {

// Maps each bit of CodecCapabilities.flags to its name, from bit 31 down to bit 0. Every one of
// the 32 bits has an entry.
constexpr NamedBit kCapabilityBits[] = {
    {31, "codecCanLockSurface"},        {30, "codecIsDirectToScreenOnly"},
    {29, "codecCanRemapResolution"},    {28, "codecRequiresMaskBits"},
    {27, "codecRequiresOffscreen"},     {26, "codecIsSequenceSensitive"},
    {25, "codecCanDoIndirectSurface"},  {24, "codecHandlesInputs"},
    {23, "codecWantsSpecialScaling"},   {22, "codecWantsDestinationPixels"},
    {21, "codecImageBufferIsOnScreen"}, {20, "codecWantsRegionMask"},
    {19, "codecHasVolatileBuffer"},     {18, "codecCanManagePrevBuffer"},
    {17, "codecCanShieldCursor"},       {16, "codecCanAsyncWhen"},
    {15, "codecCanShift"},              {14, "codecCanMakeMask"},
    {13, "codecCanAsync"},              {12, "codecCanCopyPrevComp"},
    {11, "codecCanSrcExtract"},         {10, "codecCanFastDither"},
    {9, "codecCanRemapColor"},          {8, "codecCanClipRectangular"},
    {7, "codecCanClipVertical"},        {6, "codecCanSpool"},
    {5, "codecCanCopyPrev"},            {4, "codecCanTransferMode"},
    {3, "codecCanTransform"},           {2, "codecCanMatte"},
    {1, "codecCanMask"},                {0, "codecCanScale"},
};

// Names for CodecCapabilities.flags2. Bit 3 and every bit above 5 have no entry here.
constexpr NamedBit kCapabilityBits2[] = {
    {5, "codecImageBufferIsInPCIMemory"},
    {4, "codecImageBufferIsInAGPMemory"},
    {2, "codecSrcMustBeImageBuffer"},
    {1, "codecImageBufferIsOverlaySurface"},
    {0, "codecUsesOverlaySurface"},
};

// What a codec does, for both its compress and its decompress flags.
constexpr NamedBit kCodecInfoDoesBits[] = {
    {23, "codecInfoDoesRateConstrain"}, {22, "codecInfoDoesSpool"},
    {21, "codecInfoDoesRecompress"},    {20, "codecInfoDoesWarp"},
    {19, "codecInfoDoesBlend"},         {18, "codecInfoHasEffectParameterList"},
    {17, "codecInfoDoesVertFlip"},      {16, "codecInfoDoesHorizFlip"},
    {15, "codecInfoDoesRotate"},        {14, "codecInfoDoesQuarter"},
    {13, "codecInfoDoesHalf"},          {12, "codecInfoDoesQuad"},
    {11, "codecInfoDoesDouble"},        {10, "codecInfoDoesTemporal"},
    {9, "codecInfoDoesMask"},           {8, "codecInfoDoesShrink"},
    {7, "codecInfoDoesStretch"},        {6, "codecInfoDoesDither"},
    {5, "codecInfoDoes32"},             {4, "codecInfoDoes16"},
    {3, "codecInfoDoes8"},              {2, "codecInfoDoes4"},
    {1, "codecInfoDoes2"},              {0, "codecInfoDoes1"},
};

// Names for CodecInfo.formatFlags, ordered by bit and not by depth: codecInfoDepth24 is bit 6 and
// codecInfoDepth32 is bit 5.
constexpr NamedBit kCodecInfoFormatBits[] = {
    {13, "codecInfoSequenceSensitive"}, {12, "codecInfoDoesLossless"}, {11, "codecInfoStoresClut"},
    {10, "codecInfoDepth40"},           {9, "codecInfoDepth36"},       {8, "codecInfoDepth34"},
    {7, "codecInfoDepth33"},            {6, "codecInfoDepth24"},       {5, "codecInfoDepth32"},
    {4, "codecInfoDepth16"},            {3, "codecInfoDepth8"},        {2, "codecInfoDepth4"},
    {1, "codecInfoDepth2"},             {0, "codecInfoDepth1"},
};

// The pixel formats below 65 are plain depths; 32 has a name of its own.
constexpr OSType k32ARGB = 32;
// Pixel formats from 0 through kLastDepthFormat are printed as decimal depths instead of
// four-character codes, so format 0 prints as "format 0".
constexpr OSType kLastDepthFormat = 64;

// Returns a std::string, so callers pass Code(...).c_str() to printf. The temporary lives until
// the end of the full expression, which keeps the pointer valid for that call.
std::string Code(OSType code) { return FourCCText(code); }

// Turns a pointer into an integer so it can be printed with PRIxPTR.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Prints the word in hex, then the name of each set bit in table order, one per line. The cast to
// uint32_t and the unsigned 1u keep the test for bit 31 out of signed overflow. Example:
// 0x00000028 with kCodecInfoDoesBits prints codecInfoDoes32 (bit 5) and codecInfoDoes8 (bit 3). A
// set bit with no table entry appears only in the hex value.
void PrintFlagWord(const char* label, int32_t flags, std::span<const NamedBit> bits) {
    std::printf("   %s = 0x%08x\n", label, static_cast<uint32_t>(flags));
    for (const NamedBit& bit : bits) {
        if (static_cast<uint32_t>(flags) & (1u << bit.bit)) std::printf("      %s\n", bit.name);
    }
}

// The destination's size, mapped through the request's matrix when it has one.
void MappedSize(const CodecDecompressParams& params, int* width, int* height) {
    // Without a matrix the size is just the rectangle's extent, so a dstRect of (0, 0, 100, 50)
    // gives 100 x 50.
    const Rect& r = params.dstRect;
    if (params.matrix == nullptr) {
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return;
    }
    const auto& m = params.matrix->matrix;
    // Matrix entries are 16.16 fixed point, so 0x00010000 converts to 1.0.
    const auto fixed = [](Fixed f) { return f / 65536.0; };
    double xs[4];
    double ys[4];
    // The corners are ordered top-left, top-right, bottom-left, bottom-right, and cornersY matches
    // that order.
    const double cornersX[4] = {double(r.left), double(r.right), double(r.left), double(r.right)};
    const double cornersY[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    for (int i = 0; i < 4; ++i) {
        // Each corner is a row vector times the matrix: row 2 supplies the translation, and the
        // third column is not read, so no perspective divide happens. With m[0][0] = m[1][1] =
        // 0x20000 and the rectangle above, xs spans 0 to 200 and ys spans 0 to 100, giving 200 x
        // 100.
        xs[i] = fixed(m[0][0]) * cornersX[i] + fixed(m[1][0]) * cornersY[i] + fixed(m[2][0]);
        ys[i] = fixed(m[0][1]) * cornersX[i] + fixed(m[1][1]) * cornersY[i] + fixed(m[2][1]);
    }
    // The size is the bounding box of the four mapped corners. A 90-degree rotation therefore
    // swaps width and height, and adding 0.5 before truncating rounds a non-negative span to the
    // nearest integer.
    const auto span = [](const double (&v)[4]) {
        double lo = v[0];
        double hi = v[0];
        for (double x : v) {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        // A wild matrix can reach past an int.
        return static_cast<int>(std::min(hi - lo + 0.5, 2147483647.0));
    };
    *width = span(xs);
    *height = span(ys);
}

// A null port prints "none". If the port has no pixmap, base, format and gamma print as zero
// instead of being read through a null pointer.
void PrintPort(const char* label, CGrafPtr port) {
    if (port == nullptr) {
        std::printf("   %s: none\n", label);
        return;
    }
    PixMapHandle pixMap = GetPortPixMap(port);
    const PixMap* pm = pixMap != nullptr ? *pixMap : nullptr;
    // The leading space makes " ONSCREEN" as wide as "Offscreen", which keeps the columns aligned.
    // gammaLevel is fixed point, so it is divided by 65536.
    std::printf("   %s: %s, pixmap base = 0x%08" PRIxPTR ", pixel format = '%s', gamma = %1.2f\n", label,
                IsPortOffscreen(port) ? "Offscreen" : " ONSCREEN", Address(pm != nullptr ? pm->baseAddr : nullptr),
                Code(pm != nullptr ? pm->pixelFormat : 0).c_str(), (pm != nullptr ? pm->gammaLevel : 0) / 65536.0);
}

// Picks one of three reports: scheduled when frameTime carries a time base, scrub when there is no
// schedule but frameNumber is nonzero, and untimed otherwise. This means a frameTime whose base is
// null and whose frameNumber is 0 reports as untimed.
void PrintDecompressTiming(const CodecDecompressParams& params, TimeBase timeBase) {
    const ICMFrameTimeRecord* frameTime = params.frameTime;
    const auto sequence = static_cast<uint32_t>(params.sequence);
    if (frameTime != nullptr && frameTime->base != nullptr) {
        std::printf("   Sched: time = %d, frame duration = %d    SequenceID: 0x%08x\n",
                    static_cast<int32_t>(frameTime->value.value()), frameTime->duration, sequence);
        // The time base passed by the caller takes precedence over the one in the frame record
        // when reading the current time and the rates.
        const TimeBase base = timeBase != nullptr ? timeBase : frameTime->base;
        TimeRecord now;
        const TimeValue value = GetTimeBaseTime(base, 0, &now);
        // Both rates are fixed point, so a normal-speed base prints 1.000.
        std::printf("   Current QT Time = %d,  Timebase scale = %d,  rate = %2.3f, effective rate = %2.3f\n", value,
                    now.scale, GetTimeBaseRate(base) / 65536.0, GetTimeBaseEffectiveRate(base) / 65536.0);
    } else if (params.frameNumber != 0) {
        // A request without a schedule is a scrub when it names a frame;
        // one that names none is untimed.
        if (frameTime == nullptr) {
            std::printf("   Scrub: frame #%d    SequenceID: 0x%08x\n", params.frameNumber, sequence);
        } else if (timeBase == nullptr) {
            std::printf("   Scrub: frame time = %d, duration = %d,   SequenceID: 0x%08x\n",
                        static_cast<int32_t>(frameTime->value.value()), frameTime->duration, sequence);
        } else {
            std::printf("   Scrub: frame time = %d, duration = %d, rate = %1.2f    SequenceID: 0x%08x\n",
                        static_cast<int32_t>(frameTime->value.value()), frameTime->duration,
                        GetTimeBaseEffectiveRate(timeBase) / 65536.0, sequence);
        }
    } else {
        std::puts("   Sched: \xA5untimed!\xA5");
    }
}

}  // namespace

// Prints every field of the capability record, with the names of the set bits after flags and
// flags2. printDecompResponse calls it only when the response carries capabilities.
void printCodecCapabilities(const CodecCapabilities& capabilities) {
    std::puts("   Codec Capabilities:");
    std::printf("      flags = 0x%08x\n", static_cast<uint32_t>(capabilities.flags));
    PrintFlagNames(static_cast<uint32_t>(capabilities.flags), kCapabilityBits, 4);
    std::printf("      wantedPixelSize = %d\n", capabilities.wantedPixelSize);
    std::printf("      extendWidth = %d, extendHeight = %d\n", capabilities.extendWidth, capabilities.extendHeight);
    std::printf("      bandMin = %d, bandInc = %d\n", capabilities.bandMin, capabilities.bandInc);
    std::printf("      time = %u\n", capabilities.time);
    std::printf("      flags2 = 0x%08x\n", static_cast<uint32_t>(capabilities.flags2));
    PrintFlagNames(static_cast<uint32_t>(capabilities.flags2), kCapabilityBits2, 4);
}

// Prints the codec's name, identity, accuracy, speed, size limits and latencies, then decodes its
// three flag words.
void printCodecInfo(const CodecInfo& info, CodecType codecType) {
    std::printf("'%s' CodecInfo struct:\n", Code(codecType).c_str());
    // A Pascal string: no more than its length byte, nor its 31 characters.
    const size_t nameLength = info.typeName[0] < 31 ? info.typeName[0] : 31;
    // Skipping byte 0 drops the Pascal length byte. Building the string with an explicit length
    // needs no terminator and keeps any embedded zero bytes.
    const std::string typeName(reinterpret_cast<const char*>(info.typeName + 1), nameLength);
    std::printf("   typeName = %s\n", typeName.c_str());
    std::printf("   version = %d, revisionLevel = %d\n", info.version, info.revisionLevel);
    // The vendor field is cast to OSType so it prints as four characters.
    std::printf("   vendor = '%s'\n", Code(static_cast<OSType>(info.vendor)).c_str());
    std::printf("   compressionAccuracy = %d, decompressionAccuracy = %d\n", info.compressionAccuracy,
                info.decompressionAccuracy);
    std::printf("   compressionSpeed = %d, decompressionSpeed = %d\n", info.compressionSpeed, info.decompressionSpeed);
    std::printf("   minimumWidth = %d, minimumHeight = %d\n", info.minimumWidth, info.minimumHeight);
    std::printf("   decompressPipelineLatency = %d, compressPipelineLatency = %d\n", info.decompressPipelineLatency,
                info.compressPipelineLatency);
    // Compress and decompress flags use the same table of "does" bits.
    PrintFlagWord("decompressFlags", info.decompressFlags, kCodecInfoDoesBits);
    PrintFlagWord("compressFlags", info.compressFlags, kCodecInfoDoesBits);
    PrintFlagWord("formatFlags", info.formatFlags, kCodecInfoFormatBits);
}

// Prints the source format, the qualities, the source image and the output buffer of a compress
// request.
void printCompInfo(const CodecCompressParams& params, CodecType compressorType) {
    const OSType source = params.srcPixMap.pixelFormat;
    const std::string target = Code(compressorType);
    // Format 32 is named, 1 through 64 print as depths (so 16 prints "format 16"), and anything
    // larger prints as a four-character code.
    if (source == k32ARGB) {
        std::printf("   Compress k32ARGBPixelFormat to '%s'\n", target.c_str());
    } else if (source <= kLastDepthFormat) {
        std::printf("   Compress format %d to '%s'\n", static_cast<int>(source), target.c_str());
    } else {
        std::printf("   Compress '%s' to '%s'\n", Code(source).c_str(), target.c_str());
    }
    // Qualities print as fractions of 1024: 0x200 prints 0.50 and 0x400 prints 1.00.
    std::printf("   Spatial Q = 0x%03x (%1.2f)   Temporal Q = 0x%03x (%1.2f)\n", params.spatialQuality,
                params.spatialQuality / 1024.0, params.temporalQuality, params.temporalQuality / 1024.0);
    // imageDescription is a handle and is dereferenced once. If either the handle or its pointer
    // is null, only the source address is printed.
    const ImageDescription* description =
        params.imageDescription != nullptr ? *params.imageDescription : nullptr;
    const uintptr_t sourceAddress = Address(params.srcPixMap.baseAddr);
    if (description != nullptr) {
        std::printf("   Src: vm addr = 0x%08" PRIxPTR ", %d x %d, depth = %d\n", sourceAddress, description->width,
                    description->height, description->depth);
    } else {
        std::printf("   Src: vm addr = 0x%08" PRIxPTR "\n", sourceAddress);
    }
    // data is where the compressed output goes. bufferSize is that buffer's capacity, printed
    // beside the size of the compressed data.
    std::printf("   Dst: vm addr = 0x%08" PRIxPTR ", bufferSize = %d bytes, compressedDataSize = %d bytes\n",
                Address(params.data), params.bufferSize, params.compressedDataSize);
}

// Prints a decompress request in a fixed order: formats and accuracy, source, mapped destination
// size, matrix, both ports, conditions, any callbacks, and finally the timing.
void printDecompInfo(CodecType decompressorType, const CodecDecompressParams& params, TimeBase timeBase) {
    const OSType destination = params.dstPixMap.pixelFormat;
    const std::string source = Code(decompressorType);
    // This platform's requests always ask for every field.
    const char* fields = "All fields";
    if (destination == k32ARGB) {
        std::printf("   Decompress '%s' to k32ARGBPixelFormat   accuracy = 0x%04x  %s\n", source.c_str(),
                    params.accuracy, fields);
    } else if (destination <= kLastDepthFormat) {
        std::printf("   Decompress '%s' to format %d   accuracy = 0x%04x  %s\n", source.c_str(),
                    static_cast<int>(destination), params.accuracy, fields);
    } else {
        std::printf("   Decompress '%s' to '%s'   accuracy = 0x%04x  %s\n", source.c_str(), Code(destination).c_str(),
                    params.accuracy, fields);
    }
    const ImageDescription* description =
        params.imageDescription != nullptr ? *params.imageDescription : nullptr;
    if (description != nullptr) {
        // For decompression, data is the compressed input, so it is reported as the source
        // address.
        std::printf("   Src: vm addr = 0x%08" PRIxPTR ", %d x %d, depth = %d\n", Address(params.data),
                    description->width, description->height, description->depth);
    } else {
        std::printf("   Src: vm addr = 0x%08" PRIxPTR " (no image description)\n", Address(params.data));
    }
    int width = 0;
    int height = 0;
    // MappedSize writes both outputs on every path, so the zero initial values are never printed.
    MappedSize(params, &width, &height);
    // depth here comes from the pixmap's pixelSize, not from its pixel format code.
    std::printf("   Dst: %d x %d, depth = %d, rowBytes = %d\n", width, height, params.dstPixMap.pixelSize,
                params.dstPixMap.rowBytes);
    // MappedSize has already applied the matrix. This block only prints it, together with its type
    // and flags.
    if (params.matrix != nullptr) {
        printMatrix(*params.matrix);
        std::printf("   Matrix type = %s, flags = %s\n", GetMatrixTypeString(params.matrixType),
                    GetMatrixFlagString(params.matrixFlags));
    }
    PrintPort("Dst Port", params.port);
    PrintPort("Final Port", params.finalDestinationPort);
    printCodecConditions(params.conditionFlags);
    // Each callback address is printed only when that callback is set.
    if (params.progressProcRecord.progressProc != nullptr) {
        std::printf("   ProgressProc = 0x%08" PRIxPTR "\n",
                    reinterpret_cast<uintptr_t>(params.progressProcRecord.progressProc));
    }
    if (params.dataProcRecord.dataProc != nullptr) {
        std::printf("   DataProc = 0x%08" PRIxPTR "\n", reinterpret_cast<uintptr_t>(params.dataProcRecord.dataProc));
    }
    PrintDecompressTiming(params, timeBase);
}

// Prints the fields a codec fills in when it answers a decompress request.
void printDecompResponse(const CodecDecompressParams& params) {
    std::puts("Response:");
    if (params.capabilities != nullptr) printCodecCapabilities(*params.capabilities);
    std::printf("   preferredOffscreenPixelSize = %d\n", params.preferredOffscreenPixelSize);
    std::printf("   requestedBufferWidth = %d, requestedBufferHeight = %d\n", params.requestedBufferWidth,
                params.requestedBufferHeight);
    // wantedDestinationPixelTypes is a handle to a list ended by a zero entry. A null handle, a
    // null pointer or an empty list all print 0.
    const OSType* wanted =
        params.wantedDestinationPixelTypes != nullptr ? *params.wantedDestinationPixelTypes : nullptr;
    if (wanted == nullptr || wanted[0] == 0) {
        std::puts("   wantedDestinationPixelTypes: 0");
    } else {
        std::string list;
        // Printing stops at the first zero entry or after ten entries, whichever comes first. A
        // three-entry list prints its three codes separated by ", ", and an unterminated list is
        // cut off at ten.
        for (int i = 0; i < 10 && wanted[i] != 0; ++i) {
            if (i > 0) list += ", ";
            list += Code(wanted[i]);
        }
        std::printf("   wantedDestinationPixelTypes: %s\n", list.c_str());
    }
    std::printf("   destinationBufferMemoryPreference = %s\n",
                GetBufferMemoryPrefString(params.destinationBufferMemoryPreference));
    std::printf("   codecBufferMemoryPreference = %s\n", GetBufferMemoryPrefString(params.codecBufferMemoryPreference));
}
