// The platform's own components, registered by one call at a program's
// start: the microsecond clock, the base image decompressor, the base video
// output, the DV codecs and the picture decompressors. Tests
// register only what they need.
#pragma once

namespace quicktime {

void RegisterPlatformComponents();

}  // namespace quicktime
