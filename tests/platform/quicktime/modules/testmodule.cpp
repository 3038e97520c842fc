// A component module as the suite's components build them: it registers a
// codec that answers only open and close, through the program's component
// manager.
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/components.h"

namespace {

ComponentResult Entry(ComponentParameters* params, void*) {
    return params->what == kComponentOpenSelect || params->what == kComponentCloseSelect ? noErr
                                                                                          : badComponentSelector;
}

}  // namespace

OSErr TarnRegisterComponentModule() {
    ComponentDescription description;
    description.componentType = 'imdc';
    description.componentSubType = 'v210';
    description.componentManufacturer = 'tmod';
    return RegisterComponent(description, Entry, "Test Module Codec") ? noErr : -1;
}
