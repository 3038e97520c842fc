// A component module whose registration fails.
#include "quicktime/componentmodules.h"

OSErr TarnRegisterComponentModule() { return -192; }
