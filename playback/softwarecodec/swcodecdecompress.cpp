// Decompression as a sub-codec of the base image decompressor: the
// preflight that names the destination types it takes (none when the card's
// playback codec should draw the frame), and the bands, one a frame, each
// converted by the instance's CFormatConverter.
#include <algorithm>
#include <cstddef>

#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/media/processorsupport.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/pixelformat.h"
#include "swcodecroutines.h"

namespace {

// The card's own pixel type: frames decompressed into it go to the card.
constexpr OSType kCardPixelFormat = 'TarX';
constexpr uint8_t kKeyFrame = 1;

// The video output's private call for its echo port; every user of it
// carries its own copy, as the video output's clients do.
constexpr int16_t kVideoOutGetEchoPortParamsSelect = 0x100;

struct EchoPortParams {
    CGrafPtr echoPort = nullptr;
    Ptr baseAddr = nullptr;
    OSType pixelFormat = 0;
};

ComponentResult VideoOutGetEchoPortParams(ComponentInstance ci, EchoPortParams* params) {
    return CallComponent(ci, kVideoOutGetEchoPortParamsSelect, params);
}

// What begin band tells draw band about the frame.
struct BandRecord {
    int32_t width;
    int32_t height;
    int32_t srcRowBytes;
    int32_t dataSize;   // the frame's bytes, or 0 when nobody said
    uint32_t range;     // 'Rnge': nonzero for video-range 10-bit RGB
    uint32_t dpxEndian; // 'DpxE': the 10-bit RGB word order
    OSType dstFormat;
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t dstRowBytes;
};
static_assert(sizeof(BandRecord) == 40, "the record the base decompressor keeps for the codec");

bool EchoPortIsDestination(Component videoOutput, const CodecDecompressParams& params) {
    if (!videoOutput || CountComponentInstances(videoOutput) == 0 || !GetComponentRefcon(videoOutput)) return false;
    ComponentInstance ci = nullptr;
    if (OpenAComponent(videoOutput, &ci) != noErr || !ci) return false;
    const OwnedComponentInstance instance(ci);
    EchoPortParams echo;
    if (VideoOutGetEchoPortParams(ci, &echo) != noErr) return false;
    return echo.echoPort && (echo.echoPort == params.port || echo.echoPort == params.finalDestinationPort);
}

// The destination types the codec takes, 0-terminated, into the instance's
// list. A half-size frame only becomes '2vuy': nothing converts it into the
// others.
void SetWantedTypes(CodecGlobals* glob, bool stepAside) {
    OSType* wanted = reinterpret_cast<OSType*>(*glob->wantedPixelTypes);
    size_t n = 0;
    if (stepAside) {
        // None: the base codec finds no destination and another codec is tried.
    } else if (IsRGB10Subtype(glob->subtype)) {
        wanted[n++] = k32ARGBPixelFormat;
        wanted[n++] = k64ARGBPixelFormat;
        wanted[n++] = k4444YpCbCrA32RPixelFormat;
    } else if (glob->subtype == kQrezPixelFormat) {
        wanted[n++] = k2vuyPixelFormat;
    } else {
        wanted[n++] = k32ARGBPixelFormat;
        wanted[n++] = k2vuyPixelFormat;
        wanted[n++] = k64ARGBPixelFormat;
    }
    wanted[n] = 0;
}

// The extent of the sample a conversion of the band reads: every stored
// row ('Qrez' stores half the raster's), and at least the last one's pixels.
int64_t BytesRead(OSType subtype, const BandRecord& band) {
    const int64_t rows = subtype == kQrezPixelFormat ? band.height / 2 : band.height;
    if (rows <= 0 || band.width <= 0) return 0;
    const int64_t line = GetPackedLineBytes(subtype, static_cast<uint32_t>(band.width));
    return std::max(int64_t{band.srcRowBytes} * rows, int64_t{band.srcRowBytes} * (rows - 1) + line);
}

}  // namespace

bool ShouldBeHandledByHWCodec(CodecGlobals* glob, CodecDecompressParams* params) {
    return params->dstPixMap.pixelFormat == kCardPixelFormat || EchoPortIsDestination(glob->videoOutput, *params);
}

ComponentResult SWCodecPreflight(CodecGlobals* glob, CodecDecompressParams* params) {
    if (!params || !params->imageDescription || !*params->imageDescription || !params->capabilities) return paramErr;
    const OSType dstFormat = PixelFormatOf(params->dstPixMap);
    const ImageDescription& desc = **params->imageDescription;
    const OSType srcFormat = desc.cType;

    SetWantedTypes(glob, ShouldBeHandledByHWCodec(glob, params));
    CodecCapabilities& capabilities = *params->capabilities;
    capabilities.wantedPixelSize = 0;
    capabilities.extendWidth = 0;
    capabilities.extendHeight = 0;
    capabilities.bandMin = desc.height;  // one band a frame
    capabilities.bandInc = desc.height;
    params->wantedDestinationPixelTypes = reinterpret_cast<OSType**>(glob->wantedPixelTypes.get());

    // Below high quality a half-size frame is drawn at its stored size and
    // the sequence enlarges it.
    if (srcFormat == kQrezPixelFormat && params->accuracy < codecHighQuality) {
        capabilities.flags |= codecWantsSpecialScaling;
        params->requestedBufferWidth = static_cast<int16_t>(desc.width / 2);
        params->requestedBufferHeight = static_cast<int16_t>(desc.height / 2);
    }
    if (IsRGB10Subtype(srcFormat) && (dstFormat == k32ARGBPixelFormat || dstFormat == kRawPixelFormat)) {
        capabilities.flags |= codecCanScale;
    }

    Fixed gamma = kDefaultGamma;
    uint16_t matrix = kDefaultNclcMatrix;
    GetImageInfo(params->imageDescription, &gamma, &matrix);
    CFormatConverter& converter = *glob->converter;
    converter.SetSourceType(glob->subtype);
    converter.SetSourceGamma(gamma);
    converter.SetMatrixType(matrix);
    converter.SetLUTType(kGammaLUT);
    converter.SetDestinationType(dstFormat);
    return noErr;
}

ComponentResult SWCodecInitialize(CodecGlobals*, ImageSubCodecDecompressCapabilities* cap) {
    if (!cap) return paramErr;
    cap->canAsync = true;
    cap->decompressRecordSize = sizeof(BandRecord);
    return noErr;
}

ComponentResult SWCodecBeginBand(CodecGlobals* glob, CodecDecompressParams* params,
                                 ImageSubCodecDecompressRecord* drp, int32_t) {
    if (!params || !drp || !drp->userDecompressRecord || !params->imageDescription || !*params->imageDescription) {
        return paramErr;
    }
    const PixMap& dst = params->dstPixMap;
    drp->frameType = kKeyFrame;
    drp->baseAddr = dst.baseAddr + static_cast<ptrdiff_t>(params->dstRect.top - dst.bounds.top) * drp->rowBytes +
                    static_cast<ptrdiff_t>(params->dstRect.left - dst.bounds.left) * (dst.pixelSize / 8);

    const ImageDescription& desc = **params->imageDescription;
    auto* band = static_cast<BandRecord*>(drp->userDecompressRecord);
    band->width = desc.width;
    band->height = desc.height;
    band->srcRowBytes = GetRowBytesForImageDescriptionHandle(params->imageDescription);
    band->dataSize = params->bufferSize > 0 ? params->bufferSize : desc.dataSize;
    GetRangeExtData(params->imageDescription, &band->range);
    GetDpxEExtData(params->imageDescription, &band->dpxEndian);
    band->dstFormat = PixelFormatOf(dst);
    band->dstWidth = params->dstRect.right - params->dstRect.left;
    band->dstHeight = params->dstRect.bottom - params->dstRect.top;
    band->dstRowBytes = QTGetPixMapPtrRowBytes(&params->dstPixMap);
    glob->converter->LoadTables();
    return noErr;
}

ComponentResult SWCodecDrawBand(CodecGlobals* glob, ImageSubCodecDecompressRecord* drp) {
    if (!drp || !drp->userDecompressRecord || !drp->codecData || !drp->baseAddr) return codecErr;
    const auto& band = *static_cast<const BandRecord*>(drp->userDecompressRecord);
    // A sample shorter than its description says (a damaged file) is not
    // read past its end: neither its rows nor the last row's pixels, which
    // are longer than the rows when a stored size cut the row bytes down.
    if (band.dataSize > 0 && BytesRead(glob->subtype, band) > band.dataSize) return codecErr;

    TouchFrame(drp->codecData, band.dataSize > 0 ? static_cast<uint32_t>(band.dataSize) : 0);
    CFormatConverter& converter = *glob->converter;
    if (glob->subtype == kR10kPixelFormat) {
        const bool videoRange = band.range != 0 && band.dstFormat != k64ARGBPixelFormat;
        converter.SetSourceBlackLevel(videoRange ? 64 : 0);
        converter.SetSourceWhiteLevel(videoRange ? 940 : 1023);
    }
    converter.SetRGB10Endian(static_cast<int>(band.dpxEndian));
    return converter.CConvertFrame(drp->codecData, static_cast<uint32_t>(band.width),
                                   static_cast<uint32_t>(band.height), static_cast<uint32_t>(band.srcRowBytes),
                                   drp->baseAddr, static_cast<uint32_t>(band.dstWidth),
                                   static_cast<uint32_t>(band.dstHeight), static_cast<uint32_t>(band.dstRowBytes));
}

ComponentResult SWCodecEndBand(CodecGlobals*, ImageSubCodecDecompressRecord*, OSErr, int32_t) { return noErr; }

ComponentResult SWCodecQueueStarting(CodecGlobals*) { return noErr; }

ComponentResult SWCodecQueueStopping(CodecGlobals*) { return noErr; }
