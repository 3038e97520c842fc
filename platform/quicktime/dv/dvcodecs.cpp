#include "quicktime/dv/dvcodecs.h"

extern "C" {
#include <libavutil/log.h>
}

#include "quicktime/time/clockcomponent.h"
#include "quicktime/dv/dvcomponents.h"
#include "quicktime/codecs/imagecodec.h"

namespace quicktime {

namespace dv {

const Profile* ProfileOfInstance(ComponentInstance ci) {
    ComponentDescription description;
    if (GetComponentInfo(ci, &description, nullptr, nullptr, nullptr) != noErr) return nullptr;
    return FindProfile(description.componentSubType);
}

}  // namespace dv

void RegisterDVCodecs() {
    // The codecs answer their callers with results; frames from files that
    // libavcodec refuses are no news for the program's output.
    av_log_set_level(AV_LOG_QUIET);
    for (const dv::Profile& profile : dv::kProfiles) {
        ComponentDescription description;
        description.componentSubType = profile.type;
        description.componentManufacturer = kAppleManufacturer;
        description.componentType = compressorComponentType;
        RegisterComponent(description, dv::CompressorEntry, profile.name);
        description.componentType = decompressorComponentType;
        RegisterComponent(description, dv::DecompressorEntry, profile.name);
    }
}

}  // namespace quicktime
