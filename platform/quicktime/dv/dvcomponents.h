// The entry points of the DV compressor and decompressor, registered
// together by RegisterDVCodecs.
#pragma once

#include "quicktime/components/components.h"
#include "quicktime/dv/dvprofiles.h"

namespace quicktime::dv {

ComponentResult CompressorEntry(ComponentParameters* params, void* storage);
ComponentResult DecompressorEntry(ComponentParameters* params, void* storage);

// The profile of the type an instance was registered for.
const Profile* ProfileOfInstance(ComponentInstance ci);

}  // namespace quicktime::dv
