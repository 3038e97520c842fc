// The software codec's entry point, its three dispatch tables, and the
// component manager's calls: open, close, can-do, version, register, target
// and the multiprocessor work function.
#include <algorithm>
#include <iterator>
#include <new>

#include "classes/mavkhost.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "swcodecroutines.h"

namespace {

// A route without a routine is refused with badComponentSelector; a
// selector without a route goes to the base decompressor.
constexpr ComponentRoute kComponentManagerRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<SWCodecOpen>},
    {kComponentCloseSelect, ComponentFunction<SWCodecClose>},
    {kComponentCanDoSelect, ComponentFunction<SWCodecCanDo>},
    {kComponentVersionSelect, ComponentFunction<SWCodecVersion>},
    {kComponentRegisterSelect, ComponentFunction<SWCodecRegister>},
    {kComponentTargetSelect, ComponentFunction<SWCodecTarget>},
    {-7, nullptr},
    {kComponentGetMPWorkFunctionSelect, ComponentFunction<SWCodecGetMPWorkFunction>},
    {-9, nullptr},
    {-10, nullptr},
    {kQTGetComponentPropertyInfoSelect, ComponentFunction<SWCodecGetComponentPropertyInfo>},
    {kQTGetComponentPropertySelect, ComponentFunction<SWCodecGetComponentProperty>},
    {kQTSetComponentPropertySelect, ComponentFunction<SWCodecSetComponentProperty>},
    {-14, nullptr},
    {-15, nullptr},
};

// Image codec selectors 0 through 51. One in that range without an entry here gets no route from
// FindRoute and is delegated to the base decompressor.
constexpr ComponentRoute kImageCodecRoutes[] = {
    {kImageCodecGetCodecInfoSelect, ComponentFunction<SWCodecGetCodecInfo>},
    {kImageCodecGetCompressionTimeSelect, ComponentFunction<SWCodecGetCompressionTime>},
    {kImageCodecGetMaxCompressionSizeSelect, ComponentFunction<SWCodecGetMaxCompressionSize>},
    {kImageCodecPreCompressSelect, ComponentFunction<SWCodecPreCompress>},
    {kImageCodecBandCompressSelect, ComponentFunction<SWCodecBandCompress>},
    {kImageCodecGetCompressedImageSizeSelect, ComponentFunction<SWCodecGetCompressedImageSize>},
    {kImageCodecRequestSettingsSelect, ComponentFunction<SWCodecRequestSettings>},
    {kImageCodecGetSettingsSelect, ComponentFunction<SWCodecGetSettings>},
    {kImageCodecSetSettingsSelect, ComponentFunction<SWCodecSetSettings>},
    {kImageCodecGetSettingsAsTextSelect, ComponentFunction<SWCodecGetSettingsAsText>},
    {kImageCodecRequestGammaLevelSelect, ComponentFunction<SWCodecRequestGammaLevel>},
    {kImageCodecGetSourceDataGammaLevelSelect, ComponentFunction<SWCodecGetSourceDataGammaLevel>},
    {kImageCodecGetDITLForSizeSelect, ComponentFunction<SWCodecGetDITLForSize>},
    {kImageCodecDITLInstallSelect, ComponentFunction<SWCodecDITLInstall>},
    {kImageCodecDITLEventSelect, ComponentFunction<SWCodecDITLEvent>},
    {kImageCodecDITLItemSelect, ComponentFunction<SWCodecDITLItem>},
    {kImageCodecDITLRemoveSelect, ComponentFunction<SWCodecDITLRemove>},
    {kImageCodecDITLValidateInputSelect, ComponentFunction<SWCodecDITLValidateInput>},
};

// Calls the base decompressor makes back to this instance, its target, while it decompresses:
// preflight, initialize and the band calls.
constexpr ComponentRoute kSubCodecRoutes[] = {
    {kImageCodecPreflightSelect, ComponentFunction<SWCodecPreflight>},
    {kImageCodecInitializeSelect, ComponentFunction<SWCodecInitialize>},
    {kImageCodecBeginBandSelect, ComponentFunction<SWCodecBeginBand>},
    {kImageCodecDrawBandSelect, ComponentFunction<SWCodecDrawBand>},
    {kImageCodecEndBandSelect, ComponentFunction<SWCodecEndBand>},
    {kImageCodecQueueStartingSelect, ComponentFunction<SWCodecQueueStarting>},
    {kImageCodecQueueStoppingSelect, ComponentFunction<SWCodecQueueStopping>},
};

// The table that holds a selector's range.
const ComponentRoute* FindRoute(int16_t selector) {
    // The selector's range picks the table. For example, -7 is found in the first table with no
    // routine and is refused. A selector outside all three ranges is delegated.
    if (selector >= -15 && selector <= -1) return FindComponentRoute(kComponentManagerRoutes, selector);
    if (selector >= 0 && selector <= 51) return FindComponentRoute(kImageCodecRoutes, selector);
    if (selector >= kImageCodecPreflightSelect && selector <= kImageCodecCancelTriggerSelect) {
        return FindComponentRoute(kSubCodecRoutes, selector);
    }
    return nullptr;
}

// The settings and dialog-item selectors, which only the 10-bit RGB
// subtypes have options for.
bool IsSettingsSelector(int16_t selector) {
    // Relies on the settings selectors and the dialog selectors each lying in one unbroken range.
    return (selector >= kImageCodecRequestSettingsSelect && selector <= kImageCodecSetSettingsSelect) ||
           selector == kImageCodecGetSettingsAsTextSelect ||
           (selector >= kImageCodecGetDITLForSizeSelect && selector <= kImageCodecDITLValidateInputSelect);
}

// The hosts in which '2vuy' and 'v210' register: in the others the card's
// own codecs and the host's take those types.
constexpr OSType kRegisteringHosts[] = {'FTch', 'ZbDw', 'Cbst', 'FXTC', 'FXTc', 'motn',
                                        'QTcf', 'QTeq', 'pILL', 'pIL3', 'pRiz'};

// Adapts the multiprocessor draw-band callback. Its refcon is the CodecGlobals that
// SWCodecGetMPWorkFunction passed to the base work function.
ComponentResult DrawBandProc(void* refcon, ImageSubCodecDecompressRecord* drp) {
    return SWCodecDrawBand(static_cast<CodecGlobals*>(refcon), drp);
}

}  // namespace

ComponentResult SWCodecComponentDispatch(ComponentParameters* params, CodecGlobals* storage) {
    if (!params) return paramErr;
    try {
        // A routed selector never reaches the delegate. It either runs this codec's routine or is
        // refused with badComponentSelector.
        if (const ComponentRoute* route = FindRoute(params->what)) {
            return route->routine ? CallComponentFunctionWithStorage(storage, params, route->routine)
                                  : badComponentSelector;
        }
        // Delegation needs the instance's storage, which open sets. Without it, the base
        // decompressor cannot be reached.
        if (!storage) return badComponentInstance;
        return DelegateComponentCall(params, storage->delegate.get());
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

ComponentResult SWCodecOpen(CodecGlobals*, ComponentInstance self) {
    // Non-throwing new, so an allocation failure is reported as memFullErr.
    auto* glob = new (std::nothrow) CodecGlobals;
    if (!glob) return memFullErr;
    glob->converter.reset(new (std::nothrow) CFormatConverter);
    // Every early return below leaves the partly built storage attached for close to free.
    SetComponentInstanceStorage(self, glob);  // freed by close, which also follows a failed open
    if (!glob->converter) return memFullErr;
    glob->self = glob->target = self;

    // 44 zeroed bytes hold 11 OSTypes. SetWantedTypes writes at most three types and a 0
    // terminator.
    glob->wantedPixelTypes.reset(NewHandleClear(44));
    if (!glob->wantedPixelTypes) return MemError();

    ComponentDescription description;
    const OSErr infoErr = GetComponentInfo(self, &description, nullptr, nullptr, nullptr);
    if (infoErr != noErr) return infoErr;
    glob->componentType = description.componentType;
    glob->subtype = description.componentSubType;
    // Defaults by subtype. When the Muxer is found below, its values replace the range and byte
    // order.
    glob->options = DefaultCompressOptions(glob->subtype);

    ComponentInstance delegate = nullptr;
    // The base decompressor does the image decompression work. Targeting it at this instance makes
    // it call back here for the sub-codec selectors.
    const OSErr delegateErr = OpenADefaultComponent(decompressorComponentType, kBaseCodecSubType, &delegate);
    if (delegateErr != noErr) return delegateErr;
    glob->delegate.reset(delegate);
    ComponentSetTarget(delegate, self);

    glob->hostApplication = GetCurrentAppID();
    // The card's codecs are installed: its video output may own an echo
    // port, and the Muxer holds the options.
    if (FindSpecifiedComponent(decompressorComponentType, glob->subtype, QYX::Mux::Brisa::kMuxerComponentManufacturer) &&
        FindSpecifiedComponent(QYX::Mux::Brisa::kMuxerComponentType, QYX::Mux::Brisa::kMuxerComponentSubType,
                               QYX::Mux::Brisa::kMuxerComponentManufacturer)) {
        // Only looked up when both the card's codec for this subtype and the Muxer are installed.
        // ShouldBeHandledByHWCodec uses it to detect the echo port as destination.
        glob->videoOutput = FindSpecifiedComponent('vout', QYX::Mux::Brisa::kMuxerComponentSubType,
                                                   QYX::Mux::Brisa::kMuxerComponentManufacturer);
        getCodecOptionsFromDriver(glob);
    }
    return noErr;
}

ComponentResult SWCodecClose(CodecGlobals* glob, ComponentInstance) {
    if (!glob) return noErr;
    DisposeImageCodecMPDrawBandUPP(glob->drawBandProc);
    delete glob;
    return noErr;
}

ComponentResult SWCodecCanDo(CodecGlobals* glob, int16_t selector) {
    const ComponentRoute* route = FindRoute(selector);
    // Selectors this codec routes to a routine answer 1. Every other selector is answered by the
    // base decompressor.
    ComponentResult can = route && route->routine ? 1 : CallComponentCanDo(glob->delegate.get(), selector);
    // The settings routes exist for every subtype, but only the 10-bit RGB subtypes claim them.
    if (!IsRGB10Subtype(glob->subtype) && IsSettingsSelector(selector)) can = 0;
    return can;
}

ComponentResult SWCodecVersion(CodecGlobals*) { return kSoftwareCodecVersion; }

ComponentResult SWCodecRegister(CodecGlobals* glob) {
    // Every subtype other than '2vuy' and 'v210' always registers.
    if (glob->subtype != k2vuyPixelFormat && glob->subtype != kV210PixelFormat) return noErr;
    const bool listed = std::find(std::begin(kRegisteringHosts), std::end(kRegisteringHosts), glob->hostApplication) !=
                        std::end(kRegisteringHosts);
    // Matches the application ID recorded at open. Any other host gets codecOpenErr for these two
    // subtypes.
    return listed ? noErr : codecOpenErr;
}

ComponentResult SWCodecTarget(CodecGlobals* glob, ComponentInstance target) {
    // Only the target changes. self stays the instance opened, for resource and info calls.
    glob->target = target;
    return noErr;
}

ComponentResult SWCodecGetMPWorkFunction(CodecGlobals* glob, ComponentMPWorkFunctionUPP* workFunction,
                                         void** refCon) {
    // Created once per instance and reused on later requests, then disposed in close.
    if (!glob->drawBandProc) glob->drawBandProc = NewImageCodecMPDrawBandUPP(DrawBandProc);
    // The base decompressor's work function calls DrawBandProc with glob as refcon, which reaches
    // SWCodecDrawBand.
    return ImageCodecGetBaseMPWorkFunction(glob->delegate.get(), workFunction, refCon, glob->drawBandProc, glob);
}
