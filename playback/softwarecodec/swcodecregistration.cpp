// The software codec's registrations and the resources they carry: codec
// information for each subtype and the settings items.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "swcodecroutines.h"

namespace {

struct SubtypeEntry {
    OSType subtype;
    int16_t codecInfoID;
    const char* typeName;       // in the codec information
    const char* componentName;  // of both registrations
};

constexpr SubtypeEntry kSubtypes[] = {
    {kV210PixelFormat, 2050, "10-bit 4:2:2", "Tarn 10-bit 4:2:2 Codec"},
    {k2vuyPixelFormat, 2052, "8-bit 4:2:2", "Tarn 8-bit 4:2:2 Codec"},
    {k2VuyCodecType, 2054, "Tarn 8-bit 4:2:2", "Tarn 2Vuy Codec"},
    {kQrezPixelFormat, 2056, "Tarn Half-Size 4:2:2", "Tarn Half-Size Codec"},
    {kR10kPixelFormat, 2058, "10-bit RGB", "Tarn 10-bit RGB Codec"},
    {kR10gPixelFormat, 2060, "10-bit RGB Full Range", "Tarn 10-bit RGB Full Range Codec"},
};

constexpr int16_t kMinimumWidth = 2;  // one 4:2:2 pixel pair
constexpr int16_t kMinimumHeight = 1;

// A 'cdci' resource, stored in host order.
ComponentResource CodecInfoResource(const SubtypeEntry& entry) {
    CodecInfo info{};
    const size_t length = std::min(std::strlen(entry.typeName), sizeof info.typeName - 1);
    info.typeName[0] = static_cast<unsigned char>(length);
    std::memcpy(info.typeName + 1, entry.typeName, length);
    info.version = 1;
    info.revisionLevel = 1;
    info.vendor = static_cast<int32_t>(kSoftwareCodecManufacturer);
    info.minimumWidth = kMinimumWidth;
    info.minimumHeight = kMinimumHeight;
    ComponentResource resource;
    resource.type = kCodecInfoResourceType;
    resource.id = entry.codecInfoID;
    resource.bytes.resize(sizeof info);
    std::memcpy(resource.bytes.data(), &info, sizeof info);
    return resource;
}

ComponentResult Entry(ComponentParameters* params, void* storage) {
    return SWCodecComponentDispatch(params, static_cast<CodecGlobals*>(storage));
}

}  // namespace

int16_t CodecInfoResourceID(OSType subtype) {
    const auto it = std::find_if(std::begin(kSubtypes), std::end(kSubtypes),
                                 [&](const SubtypeEntry& e) { return e.subtype == subtype; });
    return it == std::end(kSubtypes) ? 0 : it->codecInfoID;
}

int RegisterSoftwareCodec() {
    ComponentResources resources;
    for (const SubtypeEntry& entry : kSubtypes) resources.resources.push_back(CodecInfoResource(entry));
    for (ComponentResource& items : DialogItemResources()) resources.resources.push_back(std::move(items));
    int registered = 0;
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
    return registered;
}
