// The software codec as a loadable component module.
#include "quicktime/componentmodules.h"
#include "softwarecodec/swcodec.h"

OSErr TarnRegisterComponentModule() { return RegisterSoftwareCodec() > 0 ? noErr : codecOpenErr; }
