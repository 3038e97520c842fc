/*
 * Registers one compressor component per row of a two-row table of uncompressed 4:2:2 types, and
 * all of them share one entry point that dispatches through a fixed route table. Opening an
 * instance finds its registered subtype in the table and stores a pointer to that row as the
 * instance storage, which each later route receives as its first argument. Can-do consults the
 * same route table as dispatch.
 */
#include "quicktime/codecs/hostcompressors.h"

#include <algorithm>
#include <cstring>

#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/codecs/imagecodec.h"

namespace {

// Its type must match the registered subtype for open to succeed, and its name serves as both the
// registered component name and the codec type name.
struct HostCompressor {
    OSType type;
    const char* name;
};

constexpr HostCompressor kHostCompressors[] = {
    {'2vuy', "Uncompressed 8-bit 4:2:2"},
    {'v210', "Uncompressed 10-bit 4:2:2"},
};

constexpr int32_t kHostCompressorVersion = 0x00010000;

// An instance's storage is its row of the table.
ComponentResult HostOpen(const HostCompressor*, ComponentInstance self) {
    ComponentDescription description;
    // The subtype is read back from the instance's own registered description, so each instance
    // finds the row it was registered from.
    if (GetComponentInfo(self, &description, nullptr, nullptr, nullptr) != noErr) return codecOpenErr;
    const auto it = std::find_if(std::begin(kHostCompressors), std::end(kHostCompressors),
                                 [&](const HostCompressor& c) { return c.type == description.componentSubType; });
    if (it == std::end(kHostCompressors)) return codecOpenErr;
    // The const_cast only suits the storage call's pointer type; the routes only read the row.
    SetComponentInstanceStorage(self, const_cast<HostCompressor*>(it));
    return noErr;
}

ComponentResult HostClose(const HostCompressor*, ComponentInstance) { return noErr; }
// Declared ahead because kHostRoutes names it while its body needs kHostRoutes.
ComponentResult HostCanDo(const HostCompressor*, int16_t selector);
ComponentResult Version(const HostCompressor*) { return kHostCompressorVersion; }

ComponentResult GetCodecInfo(const HostCompressor* c, CodecInfo* info) {
    if (!info) return paramErr;
    std::memset(info, 0, sizeof *info);
    // typeName is a Pascal string with the length in byte 0, so it is clamped to leave room for
    // that byte; for example, the 24-character 8-bit name keeps all 24 characters when the field
    // has at least 25 bytes.
    const size_t length = std::min<size_t>(std::strlen(c->name), sizeof info->typeName - 1);
    info->typeName[0] = static_cast<uint8_t>(length);
    std::memcpy(info->typeName + 1, c->name, length);
    info->version = 1;
    info->revisionLevel = 1;
    info->vendor = static_cast<int32_t>(kHostApplicationManufacturer);
    return noErr;
}

// Adding a route here makes HostCanDo report it with no other change.
constexpr ComponentRoute kHostRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<HostOpen>},
    {kComponentCloseSelect, ComponentFunction<HostClose>},
    {kComponentCanDoSelect, ComponentFunction<HostCanDo>},
    {kComponentVersionSelect, ComponentFunction<Version>},
    {kImageCodecGetCodecInfoSelect, ComponentFunction<GetCodecInfo>},
};

ComponentResult HostCanDo(const HostCompressor*, int16_t selector) {
    return FindComponentRoute(kHostRoutes, selector) ? 1 : 0;
}

ComponentResult HostCompressorEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kHostRoutes, params, storage);
}

}  // namespace

namespace quicktime {

void RegisterHostCompressors() {
    for (const HostCompressor& c : kHostCompressors) {
        ComponentDescription description;
        description.componentType = compressorComponentType;
        description.componentSubType = c.type;
        description.componentManufacturer = kHostApplicationManufacturer;
        RegisterComponent(description, HostCompressorEntry, c.name);
    }
}

}  // namespace quicktime
