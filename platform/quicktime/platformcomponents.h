// The platform's own components, registered by one call at a program's
// start: the microsecond clock and the base image decompressor. Tests
// register only what they need.
#pragma once

namespace quicktime {

void RegisterPlatformComponents();

}  // namespace quicktime
