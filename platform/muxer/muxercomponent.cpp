/*
 * Registers a component under the Muxer's type, subtype and manufacturer codes, with an entry that
 * handles only open, close, can-do and version, and stores the given Muxer pointer as the
 * component's refcon.
 */
#include "muxer/muxercomponent.h"

#include "quicktime/components/componentcall.h"

namespace muxersim {

namespace {

constexpr ComponentResult kMuxerComponentVersion = 0x00010000;

// The four selectors the entry's switch handles; can-do answers 1 for these and 0 for any other.
bool IsImplemented(int16_t selector) {
    return selector == kComponentOpenSelect || selector == kComponentCloseSelect ||
           selector == kComponentCanDoSelect || selector == kComponentVersionSelect;
}

// Everything the components use goes through the refcon's object; the entry
// answers only the component manager's own selectors.
ComponentResult MuxerComponentEntry(ComponentParameters* params, void*) {
    switch (params->what) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
        return noErr;
    case kComponentCanDoSelect:
        // The selector asked about is the first 16-bit parameter; with fewer than 4 parameter
        // bytes it is not read and the answer is 0.
        return params->paramSize >= 4 && IsImplemented(ParamWord<int16_t>(params, 0)) ? 1 : 0;
    case kComponentVersionSelect:
        return kMuxerComponentVersion;
    default:
        return badComponentSelector;
    }
}

}  // namespace

Component RegisterMuxerComponent(QYX::Mux::Brisa::Muxer* muxer) {
    ComponentDescription description;
    description.componentType = QYX::Mux::Brisa::kMuxerComponentType;
    description.componentSubType = QYX::Mux::Brisa::kMuxerComponentSubType;
    description.componentManufacturer = QYX::Mux::Brisa::kMuxerComponentManufacturer;
    const Component component = RegisterComponent(description, MuxerComponentEntry, "Tarn Muxer");
    // A zero component means the registration was refused; the refcon is set only on success, and
    // the zero is returned as it is.
    if (component) SetComponentRefcon(component, reinterpret_cast<intptr_t>(muxer));
    return component;
}

}  // namespace muxersim
