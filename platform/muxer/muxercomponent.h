// The Muxer component ('muxr'/'TarX'/'ZebV'), registered with the component
// manager the way real components register. Its refcon is the Muxer object
// the components call; the instances themselves hold nothing.
#pragma once

#include "componentsupport/runtime/muxerinterface.h"
#include "quicktime/components/components.h"

namespace muxersim {

// The Muxer object is borrowed: it must live while the registration's refcon
// names it (clear the refcon with SetComponentRefcon before deleting it).
// 0 when the component manager refuses the registration.
Component RegisterMuxerComponent(QYX::Mux::Brisa::Muxer* muxer);

}  // namespace muxersim
