// Compression: codec information and sizes, the set-up that asks for a
// source the converter can take, the band that converts the application's
// frame into the stored format, and the tags of the stored description.
#include <algorithm>
#include <cstring>

#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/pixelformat.h"
#include "swcodecroutines.h"

namespace {

// Frames above this many lines are high definition: Rec. 709 colours.
constexpr int kStandardDefinitionLines = 576;

// 'nclc' codes of the colour record.
constexpr uint16_t kNclcPrimariesRec709 = 1, kNclcPrimariesPAL = 5, kNclcPrimariesNTSC = 6;
// The 'nclc' codes that AddImageDescriptionExtensions writes into stored descriptions; the
// converter's own matrix values kNclcMatrixRec709 and kNclcMatrixRec601 are separate names.
constexpr uint16_t kNclcTransferRec709 = 1, kNclcTransferRec601 = 2;
constexpr uint16_t kNclcMatrixRec709Code = 1, kNclcMatrixRec601Code = 6;

// Extra pixels the application adds to each row so the stored rows hold
// whole pixel groups.
int16_t ExtendWidth(OSType subtype, int16_t width, int16_t current) {
    // The padding is the width modulo the group size. For example, a 1280-wide 'v210' frame
    // answers 1280 % 18 = 2, and a 721-wide '2vuy' frame answers 1. Other subtypes keep the value
    // the capabilities already held.
    switch (subtype) {
        case k2vuyPixelFormat:
        case k2VuyCodecType:
            return static_cast<int16_t>(width % 2);
        case kQrezPixelFormat:
            return static_cast<int16_t>(width % 4);
        case kV210PixelFormat:
            return static_cast<int16_t>(width % 18);
        default:
            return current;
    }
}

// Source formats the compressor takes as they are, when the converter has
// their pair; anything else comes as 32-bit ARGB.
constexpr OSType kDirectSourceFormats[] = {k64ARGBPixelFormat, k2vuyPixelFormat, k4444YpCbCrA32RPixelFormat};

// Both tests must pass; a listed format without a converter pair is still asked for as 32-bit.
bool TakesSourceDirectly(OSType source, OSType subtype) {
    return std::find(std::begin(kDirectSourceFormats), std::end(kDirectSourceFormats), source) !=
               std::end(kDirectSourceFormats) &&
           FormatConverterHasPair(source, subtype);
}

int BytesPerPixel(int16_t pixelSize) {
    // Only these depths are accepted. 24 and any other depth answer 0, which makes
    // SWCodecBandCompress fail with codecErr.
    switch (pixelSize) {
        case 8:
        case 16:
        case 32:
        case 64:
        case 128:
            return pixelSize / 8;
        default:
            return 0;
    }
}

enum class PictureClass { kNTSC, kPAL, k720, k1080, kOther };

// The thresholds fall between standard sizes: 480 and 486 lines are NTSC, 576 is PAL, 720 and 1080
// are their own classes, and 1210 or more is kOther, which AddImageDescriptionExtensions treats as
// high definition.
PictureClass ClassOfHeight(int height) {
    if (height < 530) return PictureClass::kNTSC;
    if (height < 630) return PictureClass::kPAL;
    if (height < 850) return PictureClass::k720;
    if (height < 1210) return PictureClass::k1080;
    return PictureClass::kOther;
}

void SetConverterForCompression(CodecGlobals* glob, const PixMap& src, int height) {
    CFormatConverter& converter = *glob->converter;
    const OSType source = PixelFormatOf(src);
    // A copy, since the gamma query takes a non-const pointer.
    PixMap pixMap = src;
    converter.SetSourceType(source);
    converter.SetSourceGamma(QTGetPixMapPtrGammaLevel(&pixMap));
    converter.SetDestinationType(glob->subtype);
    // Stored colour info always sets the matrix, but sets the destination gamma only for a Rec.
    // 709 transfer; otherwise the converter keeps whatever destination gamma it last had.
    if (glob->colorInfoSet) {
        converter.SetMatrixType(glob->colorInfo.matrix);
        if (glob->colorInfo.transferFunction == kNclcTransferRec709) converter.SetDestinationGamma(kGammaRec709Fixed);
    } else {
        // Without colour info the height decides: 576 lines is standard definition, and 577 or
        // more is Rec. 709.
        const bool hd = height > kStandardDefinitionLines;
        converter.SetMatrixType(hd ? kNclcMatrixRec709 : kNclcMatrixRec601);
        converter.SetDestinationGamma(hd ? kGammaRec709Fixed : kGammaCCIR601Fixed);
    }
    if (glob->subtype == kR10kPixelFormat) {
        // Video range needs both the option and a source other than 64-bit ARGB. For example, a
        // '2vuy' source with the option set writes black at 64 and white at 940.
        const bool videoRange = glob->options.videoRange && source != k64ARGBPixelFormat;
        converter.SetDestinationBlackLevel(videoRange ? 64 : 0);
        converter.SetDestinationWhiteLevel(videoRange ? 940 : 1023);
        converter.SetRGB10Endian(1);
    }
    // Tables are loaded last, after every type, gamma, matrix and level above has been set.
    converter.SetLUTType(kGammaLUT);
    converter.LoadTables();
}

}  // namespace

ComponentResult SWCodecGetCodecInfo(CodecGlobals* glob, CodecInfo* info) {
    if (!info) return paramErr;
    // Nothing is cached: every call reads the resource, and OwnedHandle releases it on each return
    // path.
    Handle resource = nullptr;
    const OSErr err = GetComponentResource(glob->self, kCodecInfoResourceType, CodecInfoResourceID(glob->subtype),
                                           &resource);
    if (err != noErr) return err;
    const OwnedHandle owned(resource);
    // A resource shorter than CodecInfo answers resNotFound rather than a partial copy.
    if (GetHandleSize(resource) < static_cast<Size>(sizeof(CodecInfo))) return resNotFound;
    std::memcpy(info, *resource, sizeof(CodecInfo));
    return noErr;
}

ComponentResult SWCodecGetCompressionTime(CodecGlobals*, PixMapHandle, const Rect*, int16_t, CodecQ* spatialQuality,
                                          CodecQ* temporalQuality, uint32_t* time) {
    // Null outputs are skipped. The answers are always zero time, lossless spatial quality and
    // temporal quality 0.
    if (time) *time = 0;
    if (spatialQuality) *spatialQuality = codecLosslessQuality;
    if (temporalQuality) *temporalQuality = 0;
    return noErr;
}

ComponentResult SWCodecGetMaxCompressionSize(CodecGlobals* glob, PixMapHandle, const Rect* srcRect, int16_t,
                                             CodecQ, int32_t* size) {
    // The rect's sides give the size; a reversed rect clamps to 0 instead of wrapping when cast to
    // unsigned.
    if (!size || !srcRect) return paramErr;
    *size = GetFileFrameSizeForFormat(glob->subtype, static_cast<uint32_t>(std::max(0, srcRect->right - srcRect->left)),
                                      static_cast<uint32_t>(std::max(0, srcRect->bottom - srcRect->top)));
    return noErr;
}

ComponentResult SWCodecGetCompressedImageSize(CodecGlobals* glob, ImageDescriptionHandle desc, Ptr, int32_t,
                                              ICMDataProcRecord*, int32_t* dataSize) {
    // The size follows the same rule as SWCodecGetMaxCompressionSize, taken from the description's
    // width and height, with negative values counted as 0.
    if (!dataSize || !desc || !*desc) return paramErr;
    *dataSize = GetFileFrameSizeForFormat(glob->subtype, static_cast<uint32_t>(std::max<int16_t>(0, (*desc)->width)),
                                          static_cast<uint32_t>(std::max<int16_t>(0, (*desc)->height)));
    return noErr;
}

ComponentResult SWCodecPreCompress(CodecGlobals* glob, CodecCompressParams* params) {
    // The checks run in order: a missing description answers codecConditionErr, a depth other than
    // 24 or 32 answers codecConditionErr, and missing capabilities answer paramErr.
    if (!params || !params->imageDescription || !*params->imageDescription) return codecConditionErr;
    const ImageDescription& desc = **params->imageDescription;
    if (desc.depth != 32 && desc.depth != 24) return codecConditionErr;
    if (!params->capabilities) return paramErr;

    CodecCapabilities& capabilities = *params->capabilities;
    capabilities.extendHeight = 0;
    // Only the padding width may take a value; height padding, time and flags are zeroed.
    capabilities.extendWidth = ExtendWidth(glob->subtype, desc.width, capabilities.extendWidth);
    capabilities.time = 0;
    capabilities.flags = 0;
    capabilities.bandMin = desc.height;  // one band a frame
    capabilities.bandInc = desc.height;

    const OSType source = PixelFormatOf(params->srcPixMap);
    // A direct source is asked for by its type with no pixel size, and any other source by a
    // 32-bit size with no type. For example, a 16-bit source arrives as 32-bit ARGB.
    if (TakesSourceDirectly(source, glob->subtype)) {
        capabilities.wantedPixelSize = 0;
        params->wantedSourcePixelType = source;
    } else {
        capabilities.wantedPixelSize = 32;
        params->wantedSourcePixelType = 0;
    }
    return noErr;
}

ComponentResult SWCodecBandCompress(CodecGlobals* glob, CodecCompressParams* params) {
    if (!params || !params->imageDescription || !*params->imageDescription) return codecConditionErr;
    constexpr int32_t kWholeFrame = codecConditionFirstBand | codecConditionLastBand;
    // The frame must come as a single band carrying both the first and last flags; a split frame
    // answers codecSpoolErr before anything is written.
    if ((params->conditionFlags & kWholeFrame) != kWholeFrame) return codecSpoolErr;
    if (!params->data) return paramErr;

    const ImageDescription& desc = **params->imageDescription;
    const auto width = static_cast<uint32_t>(std::max<int16_t>(0, desc.width));
    const auto height = static_cast<uint32_t>(std::max<int16_t>(0, desc.height));
    ComponentResult result = noErr;
    int32_t frameSize = 0;
    const PixMap& src = params->srcPixMap;
    if (const int pixelBytes = BytesPerPixel(src.pixelSize); pixelBytes == 0 || !src.baseAddr) {
        result = codecErr;
    } else {
        PixMap pixMap = src;
        const int32_t srcRowBytes = QTGetPixMapPtrRowBytes(&pixMap);
        // The source start moves to the bounds' top-left corner. With top 2, left 4, 8192 row
        // bytes and 4-byte pixels, it starts 2*8192 + 16 = 16400 bytes in.
        char* source = src.baseAddr + static_cast<ptrdiff_t>(src.bounds.top) * srcRowBytes +
                       static_cast<ptrdiff_t>(src.bounds.left) * pixelBytes;
        const uint32_t dstRowBytes = GetRowBytesForFormat(glob->subtype, width, height, 0, 32);
        frameSize = GetFileFrameSizeForFormat(glob->subtype, width, height);
        // compressedDataSize is the room when set, and bufferSize when it is 0. The frame is
        // refused only when both that room and the data block's own size fall short.
        const int32_t room = params->compressedDataSize ? params->compressedDataSize : params->bufferSize;
        if (room < frameSize && GetPtrSize(params->data) < frameSize) {
            // Nothing is converted for want of room: never reported as saved.
            result = codecSizeErr;
        } else {
            SetConverterForCompression(glob, src, static_cast<int>(height));
            result = glob->converter->CConvertFrame(source, width, height, static_cast<uint32_t>(srcRowBytes),
                                                    params->data, width, height, dstRowBytes);
        }
    }

    // The stored description is updated on the last band even when conversion failed; frameSize is
    // still 0 if the pixel check above failed.
    if (params->conditionFlags & codecConditionLastBand) {
        ImageDescription& stored = **params->imageDescription;
        stored.dataSize = frameSize;
        // The stored depth is always 24, whatever the source depth.
        stored.depth = 24;
        params->similarity = 0;
        AddImageDescriptionExtensions(glob, params->imageDescription);
    }
    return result;
}

void AddImageDescriptionExtensions(CodecGlobals* glob, ImageDescriptionHandle desc) {
    // Standard definition means the NTSC or PAL height classes; 720-line, 1080-line and taller
    // frames all get Rec. 709 tags.
    const PictureClass picture = ClassOfHeight((*desc)->height);
    const bool standardDefinition = picture == PictureClass::kNTSC || picture == PictureClass::kPAL;

    NCLCColorInfoImageDescriptionExtension colour{};
    bool addGamma = false;
    if (glob->colorInfoSet) {
        colour = glob->colorInfo;
        // A Rec. 601 transfer stays, and gains a gamma extension, only in standard definition; in
        // high definition it is rewritten to Rec. 709 before storing.
        if (colour.transferFunction == kNclcTransferRec601) {
            if (standardDefinition) {
                addGamma = true;
            } else {
                colour.transferFunction = kNclcTransferRec709;
            }
        }
    } else if (standardDefinition) {
        // Without colour info, standard definition gets NTSC or PAL primaries by height, Rec. 601
        // transfer and matrix, and a gamma extension. For example, 576 lines gives primaries code
        // 5.
        colour = {kNCLCColorParamType, picture == PictureClass::kNTSC ? kNclcPrimariesNTSC : kNclcPrimariesPAL,
                  kNclcTransferRec601, kNclcMatrixRec601Code};
        addGamma = true;
    } else {
        colour = {kNCLCColorParamType, kNclcPrimariesRec709, kNclcTransferRec709, kNclcMatrixRec709Code};
    }

    // Only this local copy is swapped; glob->colorInfo stays in host order.
    EndianSwapNCLC(&colour);
    AddImageDescExtension(desc, kColorInfoImageDescriptionExtension, sizeof colour, &colour);
    if (addGamma) {
        GammaImageDescriptionExtension gamma{kGammaCCIR601Fixed};
        EndianSwapGAMA(&gamma);
        AddImageDescExtension(desc, kGammaImageDescriptionExtension, sizeof gamma, &gamma);
    }
    // Only 'R10k' records its range: the videoRange option, 1 for video range and 0 for full
    // range.
    if (glob->subtype == kR10kPixelFormat) {
        RangeImageDescriptionExtension range{glob->options.videoRange};
        EndianSwapRNGE(&range);
        AddImageDescExtension(desc, kRangeImageDescriptionExtension, sizeof range, &range);
    }
}
