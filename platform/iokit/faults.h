// Failures of the seam itself for tests of the opening steps, and a count of
// the objects a program still holds, so a test can see that nothing leaked.
#pragma once

#include <cstddef>

#include "iokit/ioreturn.h"

namespace iokit {

enum class OpenStep { MasterPort, ServiceMatching, GetMatchingServices };

// The next call of that step fails with the code (ServiceMatching answers
// no matching request, whatever the code).
void FailNext(OpenStep step, IOReturn code);
void ClearFailures();

// Ports, matching requests, iterators, services and connections not yet
// released or closed.
size_t LiveObjectCount();

}  // namespace iokit
