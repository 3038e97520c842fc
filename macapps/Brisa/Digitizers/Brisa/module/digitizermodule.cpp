// The capture digitizer as a loadable component module: both registrations.
#include "Brisa/digitizerresources.h"
#include "quicktime/components/componentmodules.h"

OSErr TarnRegisterComponentModule() {
    const QYX::VDO::Brisa::DigitizerComponents registered = QYX::VDO::Brisa::RegisterDigitizer();
    return registered.v210 && registered.twoVuy ? noErr : -1;
}
