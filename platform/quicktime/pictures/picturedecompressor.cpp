// The picture decompressors' component: one table row per type, one
// decoder per instance, drawing synchronously and completing the frame
// before the band call returns.
#include <cstring>
#include <iterator>

#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/pictures/picturedecoder.h"

namespace quicktime::pictures {

namespace {

// One row per registered subtype: its display name, the destination pixel formats Pre-decompress
// offers (read up to the 0), and the factory for its decoder.
struct PictureKind {
    OSType type;
    const char* name;
    OSType wanted[3];  // the destination types it draws, 0-terminated
    std::unique_ptr<PictureDecoder> (*make)();
};

// The three uncompressed subtypes share one decoder factory; that decoder chooses its path from
// the description's cType, not from this row.
constexpr PictureKind kKinds[] = {
    {'2vuy', "Component Y'CbCr 8-bit 4:2:2", {k32ARGBPixelFormat, 0}, MakeUncompressedDecoder},
    {'v210', "Component Y'CbCr 10-bit 4:2:2", {k32ARGBPixelFormat, 0}, MakeUncompressedDecoder},
    {'raw ', "None", {k32ARGBPixelFormat, 0}, MakeUncompressedDecoder},
    {'jpeg', "Photo - JPEG", {k2vuyPixelFormat, k32ARGBPixelFormat, 0}, MakeJpegDecoder},
    {'mjpa', "Motion JPEG A", {k2vuyPixelFormat, k32ARGBPixelFormat, 0}, MakeJpegDecoder},
};

// Per open component; kind points into kKinds, so it never dangles, and the decoder is made once
// here so its codec and scaler contexts last across frames.
struct Instance {
    explicit Instance(const PictureKind* k) : kind(k), decoder(k->make()) {}
    const PictureKind* kind;
    std::unique_ptr<PictureDecoder> decoder;
    WantedTypes wanted;
};

// The row whose type matches the instance's component subtype; null when the component info cannot
// be read or the subtype has no row.
const PictureKind* KindOf(ComponentInstance ci) {
    ComponentDescription description;
    if (GetComponentInfo(ci, &description, nullptr, nullptr, nullptr) != noErr) return nullptr;
    for (const PictureKind& kind : kKinds) {
        if (kind.type == description.componentSubType) return &kind;
    }
    return nullptr;
}

// An unknown subtype fails with codecOpenErr before any instance storage is made.
ComponentResult Open(Instance*, ComponentInstance self) {
    const PictureKind* kind = KindOf(self);
    if (!kind) return codecOpenErr;
    return OpenDecompressor<Instance>(self, kind);
}

// Declared ahead because kRoutes names CanDo, and CanDo searches kRoutes.
ComponentResult CanDo(Instance*, int16_t selector);

// Both the handle and its master pointer are checked before the height is read from it.
ComponentResult PreDecompress(Instance* instance, CodecDecompressParams* params) {
    if (!params || !params->imageDescription || !*params->imageDescription) return paramErr;
    return instance->wanted.Answer(params, instance->kind->wanted, (*params->imageDescription)->height);
}

// The decoder's result is what the callback returns to DrawFrame for this band.
ComponentResult BandDecompress(Instance* instance, CodecDecompressParams* params) {
    if (!params || !params->imageDescription) return paramErr;
    return DrawFrame(params, [&](const DecompressDestination& to) {
        return instance->decoder->Draw(params->imageDescription, reinterpret_cast<const uint8_t*>(params->data),
                                       params->bufferSize, to);
    });
}

// Only these selectors are dispatched, and CanDo answers 1 only for them.
constexpr ComponentRoute kRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<Open>},
    {kComponentCloseSelect, ComponentFunction<CloseDecompressor<Instance>>},
    {kComponentCanDoSelect, ComponentFunction<CanDo>},
    {kImageCodecPreDecompressSelect, ComponentFunction<PreDecompress>},
    {kImageCodecBandDecompressSelect, ComponentFunction<BandDecompress>},
};

ComponentResult CanDo(Instance*, int16_t selector) { return FindComponentRoute(kRoutes, selector) ? 1 : 0; }

// One entry point serves every subtype; the instance's kind was fixed at Open.
ComponentResult PictureDecompressorEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kRoutes, params, storage);
}

}  // namespace

}  // namespace quicktime::pictures

namespace quicktime {

// Registers one component per kKinds row, all with the same entry point.
void RegisterPictureDecompressors() {
    for (const auto& kind : pictures::kKinds) {
        ComponentDescription description;
        description.componentType = decompressorComponentType;
        description.componentSubType = kind.type;
        description.componentManufacturer = kAppleManufacturer;
        RegisterComponent(description, pictures::PictureDecompressorEntry, kind.name);
    }
}

}  // namespace quicktime
