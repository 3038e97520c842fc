// The platform's own components, registered by one call at a program's
// start: the microsecond clock, the base image decompressor, the base video
// output and the DV codecs. Tests
// register only what they need.
#pragma once

namespace quicktime {

void RegisterPlatformComponents();

}  // namespace quicktime
