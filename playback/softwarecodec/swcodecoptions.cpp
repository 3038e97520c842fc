// The codec's options and what reads or changes them: the Muxer, where they
// are shared with the rest of the suite, the settings block and its text,
// the gamma request and the 'nclc' colour property.
#include <cstring>

#include "base/byteorder.h"
#include "classes/mavkhost.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "swcodecroutines.h"

namespace {

// These are the first two words of the settings block. A stored version of 0 makes
// SWCodecSetSettings ignore the block.
constexpr OSType kOptionsManufacturer = 'ZebV';
constexpr uint32_t kOptionsVersion = 1;
// Settings shorter than this hold no range word.
constexpr Size kSettingsWithRange = 12;

// The property's class goes by both spellings of the host's signature.
constexpr OSType kPropertyClasses[] = {'KEYG', 'KeyG'};
constexpr OSType kColorPropertyID = kNCLCColorParamType;
constexpr uint32_t kColorPropertySize = sizeof(NCLCColorInfoImageDescriptionExtension);

QYX::Mux::Brisa::Muxer* FindMuxer() {
    const Component muxer =
        FindSpecifiedComponent(QYX::Mux::Brisa::kMuxerComponentType, QYX::Mux::Brisa::kMuxerComponentSubType,
                               QYX::Mux::Brisa::kMuxerComponentManufacturer);
    // The Muxer object is the component's refcon. When no Muxer is installed, the get and save
    // calls below do nothing.
    return muxer ? reinterpret_cast<QYX::Mux::Brisa::Muxer*>(GetComponentRefcon(muxer)) : nullptr;
}

bool IsColorProperty(OSType propClass, OSType propID) {
    return (propClass == kPropertyClasses[0] || propClass == kPropertyClasses[1]) && propID == kColorPropertyID;
}

}  // namespace

CompressOptions DefaultCompressOptions(OSType subtype) {
    // 'R10k' defaults to video range (1) and every other subtype to full range (0). The byte order
    // starts at 1, which the popup table shows as big-endian words.
    return {kOptionsManufacturer, kOptionsVersion, subtype == kR10kPixelFormat ? 1u : 0u, 1};
}

int32_t getCodecOptionsFromDriver(CodecGlobals* glob) {
    if (QYX::Mux::Brisa::Muxer* muxer = FindMuxer()) {
        // The Muxer's values replace both options, since it keeps them for the rest of the suite.
        // The result is always 0.
        glob->options.videoRange = static_cast<uint32_t>(muxer->GetRGBRange());
        glob->options.byteOrder = static_cast<uint32_t>(muxer->GetRGBByteOrder());
    }
    return 0;
}

int32_t saveCodecOptionsToDriver(CodecGlobals* glob) {
    if (QYX::Mux::Brisa::Muxer* muxer = FindMuxer()) {
        muxer->SetRGBRange(static_cast<int32_t>(glob->options.videoRange));
        muxer->SetRGBByteOrder(static_cast<int32_t>(glob->options.byteOrder));
    }
    return 0;
}

ComponentResult SWCodecRequestSettings(CodecGlobals*) { return kNoSettingsDialogErr; }

ComponentResult SWCodecGetSettings(CodecGlobals* glob, Handle settings) {
    if (!glob || !settings) return paramErr;
    // The options are refreshed from the Muxer first, so the block reflects its current state.
    getCodecOptionsFromDriver(glob);
    SetHandleSize(settings, kCompressOptionsStoredSize);
    if (GetHandleSize(settings) < kCompressOptionsStoredSize) return paramErr;
    char* stored = *settings;
    // Four big-endian words at offsets 0, 4, 8 and 12: manufacturer, version, range and byte
    // order.
    store_be32(stored, glob->options.manufacturer);
    store_be32(stored + 4, glob->options.version);
    store_be32(stored + 8, glob->options.videoRange);
    store_be32(stored + 12, glob->options.byteOrder);
    return noErr;
}

// The byte-order word is not read back: the Muxer keeps the word order.
ComponentResult SWCodecSetSettings(CodecGlobals* glob, Handle settings) {
    const bool rangeByDefault = glob->subtype == kR10kPixelFormat;
    if (settings && GetHandleSize(settings) >= kSettingsWithRange) {
        const char* stored = *settings;
        // A version of 0 leaves the options untouched, but they are still sent to the Muxer below.
        if (const uint32_t version = load_be32(stored + 4); version != 0) {
            const uint32_t range = load_be32(stored + 8);
            glob->options.manufacturer = load_be32(stored);
            glob->options.version = version;
            // A range other than 0 or 1 falls back to the subtype's default. For example, 7 on
            // 'R10k' becomes 1 and on 'R10g' becomes 0.
            glob->options.videoRange = range == 0 || range == 1 ? range : (rangeByDefault ? 1 : 0);
        }
    } else {
        // A missing or short block resets to the defaults but keeps the current byte order.
        const uint32_t byteOrder = glob->options.byteOrder;
        glob->options = DefaultCompressOptions(glob->subtype);
        glob->options.byteOrder = byteOrder;
    }
    // Runs on every path, so the Muxer always ends up with the options as set here.
    saveCodecOptionsToDriver(glob);
    return noErr;
}

ComponentResult SWCodecGetSettingsAsText(CodecGlobals* glob, Handle* text) {
    if (!glob || !text) return paramErr;
    static constexpr char kFullRange[] = "Range: 0 - 1023";
    static constexpr char kVideoRange[] = "Range: 64 - 940";
    // Only the range appears in the text, for both 10-bit subtypes; the byte order is not
    // described.
    const char* line = glob->options.videoRange ? kVideoRange : kFullRange;
    const auto bytes = static_cast<Size>(std::strlen(line) + 1);
    *text = NewHandle(bytes);
    if (*text) std::memcpy(**text, line, static_cast<size_t>(bytes));
    return noErr;
}

ComponentResult SWCodecRequestGammaLevel(CodecGlobals* glob, Fixed srcGammaLevel, Fixed dstGammaLevel,
                                         int32_t* codecCanMatch) {
    CFormatConverter& converter = *glob->converter;
    if (codecCanMatch) {
        // Matching is claimed when the gammas are equal, when exactly one of source and
        // destination is RGB, or for any 10-bit RGB source.
        const bool oneSideRGB = converter.TypeIsRGB(glob->subtype) != converter.TypeIsRGB(converter.GetDestinationType());
        *codecCanMatch = srcGammaLevel == dstGammaLevel || oneSideRGB || IsRGB10Subtype(glob->subtype);
    }
    // The destination gamma is stored whatever the answer, for the converter's later tables.
    converter.SetDestinationGamma(dstGammaLevel);
    return noErr;
}

ComponentResult SWCodecGetSourceDataGammaLevel(CodecGlobals* glob, Fixed* sourceDataGammaLevel) {
    // This is the gamma that SWCodecPreflight took from the image description, or the converter's
    // default if preflight has not run.
    if (sourceDataGammaLevel) *sourceDataGammaLevel = glob->converter->GetSourceGamma();
    return noErr;
}

ComponentResult SWCodecGetComponentPropertyInfo(CodecGlobals*, OSType propClass, OSType propID, OSType*,
                                                uint32_t* propValueSize, uint32_t*) {
    // The 'nclc' colour record is the only property; every other class or ID is refused.
    if (!IsColorProperty(propClass, propID)) return paramErr;
    if (propValueSize) *propValueSize = kColorPropertySize;
    return noErr;
}

ComponentResult SWCodecGetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, void* propValue, uint32_t* propValueSizeUsed) {
    if (!IsColorProperty(propClass, propID) || propValueSize != kColorPropertySize) return paramErr;
    // Before a successful set, the call returns noErr without writing the value or the size used.
    if (glob->colorInfoSet && propValue) {
        std::memcpy(propValue, &glob->colorInfo, kColorPropertySize);
        if (propValueSizeUsed) *propValueSizeUsed = kColorPropertySize;
    }
    return noErr;
}

ComponentResult SWCodecSetComponentProperty(CodecGlobals* glob, OSType propClass, OSType propID,
                                            uint32_t propValueSize, const void* propValue) {
    if (!IsColorProperty(propClass, propID) || propValueSize != kColorPropertySize || !propValue) return paramErr;
    NCLCColorInfoImageDescriptionExtension record;
    std::memcpy(&record, propValue, kColorPropertySize);
    // A record whose type tag is not 'nclc' is refused and leaves any earlier record in place.
    if (record.colorParamType != kNCLCColorParamType) return paramErr;
    glob->colorInfo = record;
    glob->colorInfoSet = true;
    return noErr;
}
