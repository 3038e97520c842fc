// The software codec as a loadable component module.
#include "quicktime/components/componentmodules.h"
#include "softwarecodec/swcodec.h"

OSErr TarnRegisterComponentModule() { return RegisterSoftwareCodec() > 0 ? noErr : codecOpenErr; }
