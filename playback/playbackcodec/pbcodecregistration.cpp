// The playback codec's registrations: one for each source type it serves,
// all carrying the same 'cdci' resources.
#include <algorithm>
#include <iterator>

#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

struct SubtypeEntry {
    OSType subtype;
    int16_t codecInfoID;
    const char* typeName;
};

// Each source subtype with its own 'cdci' resource id, running 128 to 151, and its type name.
constexpr SubtypeEntry kSubtypes[] = {
    {'v210', 128, "Tarn 10-bit 4:2:2"},    {'2vuy', 129, "Tarn 8-bit 4:2:2"},
    {'raw ', 130, "Tarn RGB"},             {'2Vuy', 131, "Tarn 2Vuy"},
    {'Qrez', 132, "Tarn Half-Size 4:2:2"}, {'R10k', 133, "Tarn 10-bit RGB"},
    {'R10g', 134, "Tarn 10-bit Log RGB"},  {'dvc ', 135, "Tarn DV NTSC"},
    {'dvcp', 136, "Tarn DV PAL"},          {'dvpp', 137, "Tarn DVCPRO PAL"},
    {'dv5n', 138, "Tarn DVCPRO50 NTSC"},   {'dv5p', 139, "Tarn DVCPRO50 PAL"},
    {'jpeg', 140, "Tarn JPEG"},            {'dvh6', 141, "Tarn DVCPRO HD 1080i60"},
    {'dvh5', 142, "Tarn DVCPRO HD 1080i50"}, {'dvhp', 143, "Tarn DVCPRO HD 720p60"},
    {'Shr3', 144, "Tarn Shr3"},            {'Shr6', 145, "Tarn Shr6"},
    {'rle ', 146, "Tarn Animation"},       {'mjpa', 147, "Tarn Motion JPEG A"},
    {'mx5n', 148, "Tarn IMX NTSC"},        {'mx5p', 149, "Tarn IMX PAL"},
    {'tga ', 150, "Tarn TGA"},             {'tiff', 151, "Tarn TIFF"},
};

constexpr char kComponentName[] = "Tarn Playback Codec";
// The same decompress flags go into every 'cdci' resource.
constexpr int32_t kDecompressFlags = codecCanAsync | codecCanAsyncWhen | codecCanShieldCursor;

// Every registration shares this entry, which passes the instance storage to the dispatcher as
// CodecGlobals.
ComponentResult Entry(ComponentParameters* params, void* storage) {
    return myCodecComponentDispatch(params, static_cast<CodecGlobals*>(storage));
}

}  // namespace

// A linear search of kSubtypes; a subtype that is not listed gives 0.
int16_t CodecInfoResourceID(OSType subtype) {
    const auto it = std::find_if(std::begin(kSubtypes), std::end(kSubtypes),
                                 [&](const SubtypeEntry& e) { return e.subtype == subtype; });
    return it == std::end(kSubtypes) ? 0 : it->codecInfoID;
}

// One list holding all 24 resources is built and passed to every registration. The result counts
// the registrations that succeeded, so it is 24 when none fail.
int RegisterPlaybackCodec() {
    ComponentResources resources;
    for (const SubtypeEntry& entry : kSubtypes) resources.resources.push_back(
            MakeCodecInfoResource(entry.codecInfoID, entry.typeName, kPlaybackCodecManufacturer, kDecompressFlags));
    int registered = 0;
    for (const SubtypeEntry& entry : kSubtypes) {
        ComponentDescription description;
        description.componentType = decompressorComponentType;
        description.componentSubType = entry.subtype;
        description.componentManufacturer = kPlaybackCodecManufacturer;
        if (RegisterComponent(description, Entry, kComponentName, resources)) ++registered;
    }
    return registered;
}

}  // namespace pbcodec
