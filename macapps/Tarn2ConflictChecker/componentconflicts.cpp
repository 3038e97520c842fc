#include "Tarn2ConflictChecker/componentconflicts.h"

#include <algorithm>
#include <memory>

#include "base/fourcc.h"
#include "quicktime/componentmodules.h"
#include "quicktime/components.h"
#include "quicktime/memory.h"
#include "quicktime/platformcomponents.h"

namespace {

struct CodecPair {
    OSType type;
    OSType subType;
};

constexpr CodecPair kCheckedPairs[] = {
    {'imdc', '2vuy'}, {'imco', '2vuy'}, {'imdc', 'v210'}, {'imco', 'v210'}, {'imdc', '2Vuy'}, {'imco', '2Vuy'},
};

constexpr OSType kAcceptedManufacturers[] = {'Zebv', 'ZebV', 'app3', 'appx', 'appl', 'KeyG', 'Brsn'};

struct HandleDisposer {
    void operator()(Handle h) const { DisposeHandle(h); }
};
using OwnedHandle = std::unique_ptr<char*, HandleDisposer>;

// The name a component registered with (a Pascal string), empty when none.
std::string componentName(Handle name) {
    if (!name || GetHandleSize(name) < 1) return {};
    const size_t length = std::min<size_t>(uint8_t((*name)[0]), size_t(GetHandleSize(name)) - 1);
    return std::string(*name + 1, length);
}

}  // namespace

void loadInstalledComponents() {
    quicktime::RegisterPlatformComponents();
    quicktime::LoadInstalledComponentModules();
}

bool appendConflictingComponentType(OSType type, OSType subType, std::span<const OSType> okMfgrs, std::string& text) {
    bool appended = false;
    const ComponentDescription looking{type, subType, 0, 0, 0};
    OwnedHandle name(NewHandle(0));
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
        ComponentDescription found;
        if (GetComponentInfo(c, &found, name.get(), nullptr, nullptr) != noErr) continue;
        if (std::find(okMfgrs.begin(), okMfgrs.end(), found.componentManufacturer) != okMfgrs.end()) continue;
        text += "    " + FourCCText(found.componentType) + " / " + FourCCText(found.componentSubType) + " / " +
                FourCCText(found.componentManufacturer) + " - " + componentName(name.get()) + "\n";
        appended = true;
    }
    return appended;
}

std::string infoPrintComponentConflicts() {
    std::string text;
    for (const CodecPair& pair : kCheckedPairs)
        appendConflictingComponentType(pair.type, pair.subType, kAcceptedManufacturers, text);
    return text;
}
