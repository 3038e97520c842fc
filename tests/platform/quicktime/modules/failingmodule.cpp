// A component module whose registration fails.
#include "quicktime/components/componentmodules.h"

OSErr TarnRegisterComponentModule() { return -192; }
