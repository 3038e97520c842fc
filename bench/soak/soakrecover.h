// Reading back a capture the soak was killed in the middle of: the file is
// opened through the movie layer (which recovers it from its journal),
// each frame is checked against what the input sent, the movie is saved in
// place, and the saved file is read again by our reader and by ffprobe.
#pragma once

#include <string>

#include "soakframes.h"

namespace soak {

// Prints what was recovered and checked; false when the file did not open or a check failed.
bool RecoverKilledCapture(const std::string& path, SignalFrames& frames);

}  // namespace soak
