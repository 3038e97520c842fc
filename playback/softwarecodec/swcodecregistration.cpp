// The software codec's registrations and the resources they carry: codec
// information for each subtype and the settings items.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "swcodecroutines.h"

namespace {

// One row per subtype the codec serves. The same row feeds the 'cdci' resource and both the
// decompressor and compressor registrations, so a row added here yields all three.
struct SubtypeEntry {
    OSType subtype;
    int16_t codecInfoID;
    const char* typeName;       // in the codec information
    const char* componentName;  // of both registrations
};

// The codec-info ids step by 2 from 2050, and each row's id is the one its 'cdci' resource is
// built with below.
constexpr SubtypeEntry kSubtypes[] = {
    {kV210PixelFormat, 2050, "10-bit 4:2:2", "Tarn 10-bit 4:2:2 Codec"},
    {k2vuyPixelFormat, 2052, "8-bit 4:2:2", "Tarn 8-bit 4:2:2 Codec"},
    {k2VuyCodecType, 2054, "Tarn 8-bit 4:2:2", "Tarn 2Vuy Codec"},
    {kQrezPixelFormat, 2056, "Tarn Half-Size 4:2:2", "Tarn Half-Size Codec"},
    {kR10kPixelFormat, 2058, "10-bit RGB", "Tarn 10-bit RGB Codec"},
    {kR10gPixelFormat, 2060, "10-bit RGB Full Range", "Tarn 10-bit RGB Full Range Codec"},
};

// The component manager hands over untyped storage; this casts it to CodecGlobals and passes the
// call to the shared dispatcher.
ComponentResult Entry(ComponentParameters* params, void* storage) {
    return SWCodecComponentDispatch(params, static_cast<CodecGlobals*>(storage));
}

}  // namespace

// A linear scan of kSubtypes: kR10kPixelFormat gives 2058, and a subtype not in the table, such as
// 'raw ', gives 0.
int16_t CodecInfoResourceID(OSType subtype) {
    const auto it = std::find_if(std::begin(kSubtypes), std::end(kSubtypes),
                                 [&](const SubtypeEntry& e) { return e.subtype == subtype; });
    return it == std::end(kSubtypes) ? 0 : it->codecInfoID;
}

int RegisterSoftwareCodec() {
    // One resource set is built once and handed to every registration, so each component carries
    // all six codec-info resources and the dialog items.
    ComponentResources resources;
    for (const SubtypeEntry& entry : kSubtypes) resources.resources.push_back(
            MakeCodecInfoResource(entry.codecInfoID, entry.typeName, kSoftwareCodecManufacturer, 0));
    for (ComponentResource& items : DialogItemResources()) resources.resources.push_back(std::move(items));
    int registered = 0;
    // Decompressors are registered first, then compressors: twelve registrations for the six rows.
    for (const OSType type : {decompressorComponentType, compressorComponentType}) {
        for (const SubtypeEntry& entry : kSubtypes) {
            ComponentDescription description;
            description.componentType = type;
            description.componentSubType = entry.subtype;
            description.componentManufacturer = kSoftwareCodecManufacturer;
            description.componentFlags = cmpWantsRegisterMessage;
            if (RegisterComponent(description, Entry, entry.componentName, resources)) ++registered;
        }
    }
    // Counts only the registrations that succeeded, from 0 to 12; a failed one does not stop the
    // rest.
    return registered;
}
