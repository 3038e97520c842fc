#include "quicktime/platformcomponents.h"

#include "quicktime/baseimagedecompressor.h"
#include "quicktime/clockcomponent.h"

namespace quicktime {

void RegisterPlatformComponents() {
    RegisterMicrosecondClock();
    RegisterBaseImageDecompressor();
}

}  // namespace quicktime
