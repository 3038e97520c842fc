// The video output as a loadable component module.
#include "quicktime/components/componentmodules.h"
#include "videoout/videooutput.h"

OSErr TarnRegisterComponentModule() {
    return QYX::VO::Brisa::RegisterVideoOutput() ? noErr : invalidComponentID;
}
