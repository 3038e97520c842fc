// The card's clock as a loadable component module.
#include "clock/clockcomponent.h"
#include "quicktime/components/componentmodules.h"

OSErr TarnRegisterComponentModule() { return QYX::VO::Brisa::RegisterClock() ? noErr : invalidComponentID; }
