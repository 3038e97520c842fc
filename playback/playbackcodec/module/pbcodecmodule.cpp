// The playback codec as a loadable component module.
#include "playbackcodec/playbackcodec.h"
#include "quicktime/components/componentmodules.h"

OSErr TarnRegisterComponentModule() { return pbcodec::RegisterPlaybackCodec() > 0 ? noErr : codecOpenErr; }
