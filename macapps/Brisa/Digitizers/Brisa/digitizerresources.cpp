/*
 * Holds the table of capture types the digitizer knows, and builds the component resources and
 * registrations from it. Each row gives a type's string list, the spatial quality its image
 * description states and its codec name. FindCaptureType looks a type up in that table.
 * DigitizerResources turns each row into a string list whose first item is a device name and whose
 * second is the codec name. RegisterDigitizer registers two subtypes that carry the same resources
 * and route calls through RegisteredEntry to Entry.
 */
#include "Brisa/digitizerresources.h"

#include <algorithm>
#include <iterator>

#include "Brisa/digitizer.h"

namespace QYX::VDO::Brisa {

namespace {

// Each type appears once, so FindCaptureType's first match is the only match. Rows with spatial
// quality 0 let MakeImageDescription use the quality the client asked for.
constexpr CaptureTypeEntry kCaptureTypes[] = {
    {'v210', kV210StringList, 1024, "Uncompressed 10-bit 4:2:2"},
    {'2vuy', k2vuyStringList, 1024, "Uncompressed 8-bit 4:2:2"},
    {'dvc ', 2033, 0, "DV/DVCPRO - NTSC"},
    {'dv5n', 2034, 0, "DVCPRO50 - NTSC"},
    {'dvcp', 2035, 0, "DV - PAL"},
    {'dvpp', 2036, 0, "DVCPRO - PAL"},
    {'dv5p', 2037, 0, "DVCPRO50 - PAL"},
    {'Qrez', 2038, 512, "Qrez"},
    {'dvh5', 2039, 0, "DVCProHD 1080i50"},
    {'dvh6', 2040, 0, "DVCProHD 1080i60"},
    {'dvhp', 2041, 0, "DVCProHD 720p"},
    {'R10k', 2042, 1024, "ZEB Tarn 10-bit RGB"},
    {'R10g', 2043, 1024, "ZEB Tarn Log 10-bit RGB"},
    {'2Vuy', 2044, 1024, "ZEB Tarn 2Vuy"},
};

// These names serve both as registration names and as item 1 of the two subtype string lists.
// Every other list reuses its codec name as item 1.
constexpr const char* kDeviceName10Bit = "ZEB Tarn 10-bit 4:2:2";
constexpr const char* kDeviceName8Bit = "ZEB Tarn 8-bit 4:2:2";

constexpr OSType kDigitizerType = 'vdig';
constexpr OSType kManufacturer = 'ZebV';

// Component manager entry point: the per-instance storage is cast to the Digitizer and passed to
// Entry as is.
ComponentResult RegisteredEntry(ComponentParameters* params, void* storage) {
    return Entry(params, static_cast<Digitizer*>(storage));
}

// Builds the description for one subtype under the shared type and manufacturer and returns
// whatever RegisterComponent gives back.
Component RegisterOne(OSType subtype, const char* name) {
    ComponentDescription description;
    description.componentType = kDigitizerType;
    description.componentSubType = subtype;
    description.componentManufacturer = kManufacturer;
    return RegisterComponent(description, RegisteredEntry, name, DigitizerResources());
}

}  // namespace

const CaptureTypeEntry* FindCaptureType(OSType type) {
    const auto it = std::find_if(std::begin(kCaptureTypes), std::end(kCaptureTypes),
                                 [type](const CaptureTypeEntry& e) { return e.type == type; });
    // find_if returns end when no row matches, which becomes null; otherwise the iterator is the
    // row pointer itself.
    return it == std::end(kCaptureTypes) ? nullptr : it;
}

const ComponentResources& DigitizerResources() {
    // Built once, on the first call, as a function-local static, and shared by both registrations.
    static const ComponentResources resources = [] {
        ComponentResources built;
        for (const CaptureTypeEntry& entry : kCaptureTypes) {
            // Example: the 'v210' row (list 2030) gets the 10-bit device name, so its list is
            // {10-bit device name, codec name}. The 'Qrez' row gets {"Qrez", "Qrez"}.
            const char* device = entry.stringList == kV210StringList  ? kDeviceName10Bit
                                 : entry.stringList == k2vuyStringList ? kDeviceName8Bit
                                                                       : entry.codecName;
            built.stringLists.push_back({entry.stringList, {device, entry.codecName}});
        }
        return built;
    }();
    return resources;
}

DigitizerComponents RegisterDigitizer() {
    // v210 is registered first, then 2vuy; each result is independent of the other.
    return {RegisterOne('v210', kDeviceName10Bit), RegisterOne('2vuy', kDeviceName8Bit)};
}

}  // namespace QYX::VDO::Brisa
