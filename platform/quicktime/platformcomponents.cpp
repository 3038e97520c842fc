/*
 * Registers the platform's own components in one call by running each one's registration function
 * in turn, so a program's start needs only RegisterPlatformComponents.
 */
#include "quicktime/platformcomponents.h"

#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/play/videooutput.h"

namespace quicktime {

void RegisterPlatformComponents() {
    RegisterMicrosecondClock();
    RegisterBaseImageDecompressor();
    RegisterBaseVideoOutput();
    RegisterDVCodecs();
    RegisterPictureDecompressors();
}

}  // namespace quicktime
