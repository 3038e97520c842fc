#include "quicktime/platformcomponents.h"

#include "quicktime/baseimagedecompressor.h"
#include "quicktime/clockcomponent.h"
#include "quicktime/dv/dvcodecs.h"

namespace quicktime {

void RegisterPlatformComponents() {
    RegisterMicrosecondClock();
    RegisterBaseImageDecompressor();
    RegisterDVCodecs();
}

}  // namespace quicktime
