// The codec shell: codec information, decompression set-up, gamma,
// description equivalence, time base, busy and flush, timecode, latency and
// the host's size property.
#include <algorithm>
#include <cstring>

#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/memory.h"
#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

// Room for 20 OSType entries. myCodecPreDecompress writes at most three (the card's pixel type,
// the echo type and the 0 terminator) and reuses this handle on every later call.
constexpr Size kWantedTypesBytes = 80;
// The flags every set-up starts from; myCodecPreDecompress adds codecCanScale and
// codecWantsSpecialScaling on top for particular sources and sizes.
constexpr int32_t kSetupCapabilities = codecCanAsync | codecCanAsyncWhen | codecCanShieldCursor;

// The two 10-bit RGB formats. They get 32-bit echo drawing, scaling to a 32-bit or 'raw '
// destination, no special scaling and no gamma refusal.
bool IsRGB10(OSType type) { return type == kR10kPixelFormat || type == kR10gPixelFormat; }

// Sources that QuickTime draws on a 32-bit echo port; every other one is
// drawn there from '2vuy'.
bool EchoesAs32Bit(OSType type) {
    return type == 'raw ' || IsRGB10(type) || type == 'rle ' || type == 'tga ' || type == 'tiff';
}

OSType DestinationFormatOf(const PixMap& pm) {
    // A destination with no pixel format is named by its depth, so a 32-bit pixmap with
    // pixelFormat 0 gives 32, the value the scaling test in myCodecPreDecompress compares against.
    return pm.pixelFormat ? pm.pixelFormat : static_cast<OSType>(pm.pixelSize);
}

}  // namespace

ComponentResult myCodecGetCodecInfo(CodecGlobals* glob, CodecInfo* info) {
    if (!info) return paramErr;
    // The resource is read only once per instance. A failed read leaves the flag clear, so the
    // next call tries again, and calls answer resNotFound until a read succeeds.
    if (!glob->codecInfoCached) {
        int16_t id = CodecInfoResourceID(glob->subtype);
        // When the subtype needs a foreign conversion that this instance cannot do, the resource
        // with ID 0 is read instead of the subtype's own.
        if (SourceNeedsForeignConversion(glob->subtype) && !CanDoForeignConversion(glob, glob->subtype)) id = 0;
        Handle resource = nullptr;
        if (GetComponentResource(glob->self, kCodecInfoResourceType, id, &resource) == noErr && resource) {
            const Size size = GetHandleSize(resource);
            // At most sizeof(CodecInfo) bytes are copied; a shorter resource leaves the rest of
            // codecInfo at its zero initial value.
            std::memcpy(&glob->codecInfo, *resource, static_cast<size_t>(std::min<Size>(size, sizeof(CodecInfo))));
            glob->codecInfoCached = 1;
        }
        DisposeHandle(resource);
    }
    if (!glob->codecInfoCached) return resNotFound;
    *info = glob->codecInfo;
    return noErr;
}

ComponentResult myCodecPreDecompress(CodecGlobals* glob, CodecDecompressParams* params) {
    if (!params || !params->imageDescription || !*params->imageDescription) return paramErr;
    const ImageDescription& description = **params->imageDescription;
    // Allocated on the first set-up and kept in glob. QuickTime is handed this same handle each
    // time, so it stays with the instance.
    if (!glob->wantedTypes) {
        glob->wantedTypes = NewHandleClear(kWantedTypesBytes);
        if (!glob->wantedTypes) return MemError();
    }
    const bool echo = IsDestEchoPort(glob, params);
    const OSType source = description.cType;
    auto* wanted = reinterpret_cast<OSType*>(*glob->wantedTypes);
    int count = 0;
    wanted[count++] = QYX::VO::Brisa::kModePixelType;
    // On an echo port a second type follows the card's: 32 for the sources EchoesAs32Bit lists and
    // '2vuy' for any other. For example, a 'tga ' source gives {mode type, 32, 0}.
    if (echo) wanted[count++] = EchoesAs32Bit(source) ? 32 : '2vuy';
    wanted[count] = 0;
    params->wantedDestinationPixelTypes = reinterpret_cast<OSType**>(glob->wantedTypes);

    CodecCapabilities* capabilities = params->capabilities;
    const OSType destination = DestinationFormatOf(params->dstPixMap);
    const int16_t width = description.width;
    const int16_t height = description.height;
    if (capabilities) {
        // Flags are assigned, not added, so scaling granted for an earlier description does not
        // carry over to this one.
        capabilities->flags = kSetupCapabilities;
        capabilities->wantedPixelSize = 0;
        if (echo && IsRGB10(source) && (destination == 'raw ' || destination == 32))
            capabilities->flags |= codecCanScale;
        // These three picture sizes may be scaled whatever the destination or port.
        if ((width == 960 && height == 720) || (width == 1280 && height == 1080) || (width == 1440 && height == 1080))
            capabilities->flags |= codecCanScale;
        // One band per frame: a 1080-line image gives bandMin and bandInc of 1080.
        capabilities->bandMin = capabilities->bandInc = height;
    }
    // Saved before the 'raw ' depth check, so even a description refused below becomes the one
    // myCodecIsImageDescriptionEquivalent compares with.
    glob->savedDescription = description;

    // Returning here skips the buffer request, the extend and time fields, the source gamma and
    // destinationFormat, which all keep their earlier values.
    if (source == 'raw ' && description.depth != 32) return codecConditionErr;
    // Echo ports for frames over 576 lines get a smaller buffer. 'Qrez' is halved both ways, so
    // 1920 x 1080 asks for 960 x 540. Other sources ask for a quarter of the height (1080 becomes
    // 270), with the coded width when DVCProHDCodedWidth answers non-zero and the image width
    // otherwise.
    if (echo && height > 576 && !IsRGB10(source)) {
        if (capabilities) capabilities->flags |= codecWantsSpecialScaling;
        if (source == kQrezPixelFormat) {
            params->requestedBufferWidth = static_cast<int16_t>(width / 2);
            params->requestedBufferHeight = static_cast<int16_t>(height / 2);
        } else {
            const int32_t coded = DVCProHDCodedWidth(source);
            params->requestedBufferWidth = static_cast<int16_t>(coded ? coded : width);
            params->requestedBufferHeight = static_cast<int16_t>(height / 4);
        }
    }
    if (capabilities) {
        capabilities->extendWidth = capabilities->extendHeight = 0;
        capabilities->time = 0;
    }
    // The gamma read here is what myCodecGetSourceDataGammaLevel answers later.
    GetImageInfo(params->imageDescription, &glob->sourceGamma, nullptr);
    // Read by myCodecRequestGammaLevel to decide whether source and destination belong to the same
    // RGB or non-RGB family.
    glob->destinationFormat = destination;
    return noErr;
}

ComponentResult myCodecRequestGammaLevel(CodecGlobals* glob, Fixed srcGammaLevel, Fixed dstGammaLevel,
                                         int32_t* codecCanMatch) {
    // destinationFormat is 0 until a set-up gets this far, so a request made earlier compares the
    // subtype against type 0.
    const bool sameFamily =
        glob->formatConverter.TypeIsRGB(glob->subtype) == glob->formatConverter.TypeIsRGB(glob->destinationFormat);
    // Matching is refused only when the levels differ, both sides are RGB or both are not, and the
    // subtype is not 10-bit RGB. For example, unequal levels from a non-RGB subtype to an RGB
    // destination still answer 1.
    const bool cannot = srcGammaLevel != dstGammaLevel && sameFamily && !IsRGB10(glob->subtype);
    if (codecCanMatch) *codecCanMatch = cannot ? 0 : 1;
    // Kept whatever the answer was.
    glob->requestedGamma = dstGammaLevel;
    return noErr;
}

ComponentResult myCodecGetSourceDataGammaLevel(CodecGlobals* glob, Fixed* sourceDataGammaLevel) {
    if (!sourceDataGammaLevel) return paramErr;
    *sourceDataGammaLevel = glob->sourceGamma;
    return noErr;
}

ComponentResult myCodecIsImageDescriptionEquivalent(CodecGlobals* glob, ImageDescriptionHandle description,
                                                    Boolean* equivalent) {
    // Only width and height are compared, so a description with another type or depth but the same
    // size counts as equivalent.
    if (!description || !*description || !equivalent) return paramErr;
    *equivalent = (*description)->width == glob->savedDescription.width &&
                  (*description)->height == glob->savedDescription.height;
    return noErr;
}

ComponentResult myCodecSetTimeBase(CodecGlobals* glob, TimeBase timeBase) {
    glob->timeBase = timeBase;
    // The time base is stored in glob even when no video output is found.
    if (QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob)) videoOut->SetTimeBase(timeBase);
    return noErr;
}

ComponentResult myCodecBusy(CodecGlobals* glob, ImageSequence) {
    QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob);
    // Answers 1 while the video output reports busy and 0 otherwise, including when there is no
    // video output.
    return videoOut && videoOut->Busy() ? 1 : 0;
}

ComponentResult myCodecFlush(CodecGlobals* glob) {
    if (QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob)) videoOut->Flush();
    // Cleared after the output's flush, so myCodecGetDecompressLatency may again ask the Muxer to
    // prepare a session.
    glob->started = 0;
    // The count is zeroed under pendingLock, which this lock object holds until the function
    // returns.
    QYX::PTA::SynchronizableLock lock(glob->pendingLock);
    glob->pendingCompletions = 0;
    return noErr;
}

ComponentResult myCodecSetTimeCode(CodecGlobals* glob, TimeCodeDef* definition, TimeCodeRecord* record) {
    if (!definition || !record) return paramErr;
    // Rates outside that function's table are ignored, and this call still answers noErr.
    SetTimeCodeFormatAndOffset(glob, definition, record);
    return noErr;
}

// The codec never states a latency; when idle it asks the Muxer to get a
// session ready.
ComponentResult myCodecGetDecompressLatency(CodecGlobals* glob, TimeRecord*) {
    if (!glob) return paramErr;
    QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob);
    QYX::Mux::Brisa::Muxer* muxer = videoOut ? videoOut->Muxer() : nullptr;
    // The answer is kCodecUnroutedSelector on every path. PrepareSession(1) is called only when a
    // Muxer exists, IsScheduledPlayback(0) is false and no frame has started.
    if (!muxer || muxer->IsScheduledPlayback(0) || glob->started) return kCodecUnroutedSelector;
    muxer->PrepareSession(1);
    return kCodecUnroutedSelector;
}

// The host's size property: its value is an image description handle, held
// in the property's value itself.
ComponentResult myCodecGetComponentPropertyInfo(CodecGlobals*, OSType propClass, OSType propID, OSType*,
                                                uint32_t* propValueSize, uint32_t*) {
    if (propClass != kSizePropertyClass || propID != kSizePropertyID) return paramErr;
    // The value is the handle itself, so its size is a pointer's size.
    if (propValueSize) *propValueSize = sizeof(Handle);
    return noErr;
}

ComponentResult myCodecGetComponentProperty(CodecGlobals*, OSType propClass, OSType propID, uint32_t propValueSize,
                                            void*, uint32_t*) {
    if (propClass != kSizePropertyClass || propID != kSizePropertyID) return paramErr;
    // Nothing is written to the value; only the size is checked.
    return propValueSize == sizeof(Handle) ? noErr : paramErr;
}

ComponentResult myCodecSetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, const void* propValue) {
    if (propClass != kSizePropertyClass || propID != kSizePropertyID) return paramErr;
    if (propValueSize != sizeof(Handle) || !propValue) return paramErr;
    // GetHandleSize answers 0 for a value that is not a live handle.
    auto handle = static_cast<Handle>(const_cast<void*>(propValue));
    // A handle shorter than an ImageDescription is refused before any field is read.
    if (GetHandleSize(handle) < static_cast<Size>(sizeof(ImageDescription))) return paramErr;
    auto description = reinterpret_cast<ImageDescriptionHandle>(handle);
    glob->overrideWidth = (*description)->width;
    glob->overrideHeight = (*description)->height;
    // Row bytes are worked out from the whole description, not from the width alone.
    glob->overrideRowBytes = GetRowBytesForImageDescriptionHandle(description);
    // Set last, after all three override values are in place.
    glob->sizeOverride = 1;
    return noErr;
}

}  // namespace pbcodec
