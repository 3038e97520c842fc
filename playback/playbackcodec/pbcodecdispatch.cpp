// The playback codec's entry point and dispatch table, and the component
// manager's calls: open, close, can-do and version.
#include <unistd.h>

#include <cstdio>
#include <new>

#include "base/clock.h"
#include "classes/mavkhost.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

// The selectors the codec answers; every other one, inside the table's
// ranges (-15 to -1 and 0x00 to 0x2B) or outside them, is refused. New
// memory, dispose memory and source changed have routines but no route.
constexpr ComponentRoute kRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<myCodecOpen>},
    {kComponentCloseSelect, ComponentFunction<myCodecClose>},
    {kComponentCanDoSelect, ComponentFunction<myCodecCanDo>},
    {kComponentVersionSelect, ComponentFunction<myCodecVersion>},
    {kQTGetComponentPropertyInfoSelect, ComponentFunction<myCodecGetComponentPropertyInfo>},
    {kQTGetComponentPropertySelect, ComponentFunction<myCodecGetComponentProperty>},
    {kQTSetComponentPropertySelect, ComponentFunction<myCodecSetComponentProperty>},
    {kImageCodecGetCodecInfoSelect, ComponentFunction<myCodecGetCodecInfo>},
    {kImageCodecPreDecompressSelect, ComponentFunction<myCodecPreDecompress>},
    {kImageCodecBandDecompressSelect, ComponentFunction<myCodecBandDecompress>},
    {kImageCodecBusySelect, ComponentFunction<myCodecBusy>},
    {kImageCodecFlushSelect, ComponentFunction<myCodecFlush>},
    {kImageCodecSetTimeCodeSelect, ComponentFunction<myCodecSetTimeCode>},
    {kImageCodecIsImageDescriptionEquivalentSelect, ComponentFunction<myCodecIsImageDescriptionEquivalent>},
    {kImageCodecSetTimeBaseSelect, ComponentFunction<myCodecSetTimeBase>},
    {kImageCodecRequestGammaLevelSelect, ComponentFunction<myCodecRequestGammaLevel>},
    {kImageCodecGetSourceDataGammaLevelSelect, ComponentFunction<myCodecGetSourceDataGammaLevel>},
    {kImageCodecGetDecompressLatencySelect, ComponentFunction<myCodecGetDecompressLatency>},
};

const ComponentRoute* FindRoute(int16_t selector) {
    const bool inTable = (selector >= -15 && selector <= -1) ||
                         (selector >= 0 && selector <= kImageCodecGetDecompressLatencySelect);
    return inTable ? FindComponentRoute(kRoutes, selector) : nullptr;
}

// The sources served only while the display mode is 32-bit RGB.
bool IsRGBOnlySubtype(OSType subtype) {
    return subtype == 'raw ' || subtype == 'rle ' || subtype == 'tga ' || subtype == 'tiff';
}

// The '%c%c%c%c' of a code in the codec's messages: its four bytes, or for a
// small value two blanks and its two decimal digits.
void PrintCode(char out[5], OSType code) {
    if (code > 63) {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(code >> (24 - 8 * i));
    } else {
        out[0] = out[1] = ' ';
        out[2] = static_cast<char>('0' + code / 10 % 10);
        out[3] = static_cast<char>('0' + code % 10);
    }
    out[4] = 0;
}

constexpr uint32_t kCloseWaitTicks = 60;

// QuickTime learns 'v210' as 20 bits a pixel, so that it sizes its rows.
void RegisterV210() {
    ICMPixelFormatInfo info;
    info.size = 100;
    info.bitsPerPixel[0] = 20;
    info.defaultGammaLevel = QYX::VO::Brisa::kGamma22;
    ICMSetPixelFormatInfo('v210', &info);
}

}  // namespace

ComponentResult myCodecComponentDispatch(ComponentParameters* params, CodecGlobals* storage) {
    if (!params) return paramErr;
    try {
        const ComponentRoute* route = FindRoute(params->what);
        if (!route) return kCodecUnroutedSelector;
        return CallComponentFunctionWithStorage(storage, params, route->routine);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (...) {
        return QYX::LWE::ResultForCurrentException();
    }
}

CodecGlobals::CodecGlobals() {
    for (int i = 0; i < kForeignBufferCount; ++i) foreignBuffers[i].index = i;
}

CodecGlobals::~CodecGlobals() {
    for (ForeignSrcBuffStatus& status : foreignBuffers) DisposeForeignFrameBuffer(&status);
    DisposeHandle(wantedTypes);
    if (echoSequence) CDSequenceEnd(echoSequence);
    memoryPool.DisposeAll();
    delete logProducer;
    if (scaler) CloseComponent(scaler);
}

ComponentResult myCodecOpen(CodecGlobals*, ComponentInstance self) {
    auto* glob = new (std::nothrow) CodecGlobals;
    if (!glob) return codecOpenErr;
    // A failed open is followed by close, which frees the storage.
    SetComponentInstanceStorage(self, glob);
    glob->self = self;
    ComponentDescription description;
    if (GetComponentInfo(self, &description, nullptr, nullptr, nullptr) == noErr)
        glob->subtype = description.componentSubType;

    ComponentResult result = noErr;
    glob->logProducer = AllocCLogProducer("imdc", 0);
    if (!glob->logProducer) {
        char code[5];
        PrintCode(code, glob->subtype);
        std::printf("XfrCodecOpen(%s): Can't allocate CLogProducer!\n", code);
        result = memFullErr;
    }

    glob->videoOutComponent = FindSpecifiedComponent('vout', QYX::VO::Brisa::kVideoOutputSubType,
                                                     QYX::VO::Brisa::kVideoOutputManufacturer);
    if (!glob->videoOutComponent || !GetVideOutPtr(glob)) return noCodecErr;
    glob->hostSignature = GetCurrentAppID();
    if (glob->videoOut->GetVideoOutCodecFormat() != 'raw ' && IsRGBOnlySubtype(glob->subtype)) return codecOpenErr;
    if (SourceNeedsForeignConversion(glob->subtype) && !CanDoForeignConversion(glob, glob->subtype))
        return codecOpenErr;

    if (const Component scaler = FindSpecifiedComponent(decompressorComponentType, '2vuy', 'KeyG'))
        glob->scaler = OpenComponent(scaler);
    RegisterV210();

    glob->requestedGamma = 0;
    TimeCodeDef definition;
    TimeCodeRecord record;
    if (glob->videoOut->GetTimeCode(&definition, &record)) {
        SetTimeCodeFormatAndOffset(glob, &definition, &record);
        SetTimeCodeFrameTime(glob, nullptr);
    }
    return result;
}

ComponentResult myCodecClose(CodecGlobals* glob, ComponentInstance self) {
    if (!glob) return noErr;
    // Frames still with the video output would complete into freed storage:
    // they are flushed, and the one the Muxer's thread holds is waited for.
    if (glob->handedOver > 0) {
        if (QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob)) videoOut->Flush();
        const uint32_t deadline = TickCount() + kCloseWaitTicks;
        while (glob->handedOver > 0 && static_cast<int32_t>(TickCount() - deadline) < 0) usleep(1000);
    }
    SetComponentInstanceStorage(self, nullptr);
    delete glob;
    return noErr;
}

ComponentResult myCodecCanDo(CodecGlobals*, int16_t selector) { return FindRoute(selector) ? 1 : 0; }

ComponentResult myCodecVersion(CodecGlobals*) { return kPlaybackCodecVersion; }

}  // namespace pbcodec
