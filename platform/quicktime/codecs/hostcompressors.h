// The host application's uncompressed compressors, 'imco'/'2vuy'/'KeyG' and
// 'imco'/'v210'/'KeyG', as the capture digitizer looks for them when it
// builds its compressor map. They open, close, answer can-do, version and
// their codec information; they compress nothing here.
#pragma once

#include "quicktime/components/components.h"

namespace quicktime {

// Registers both, beside the host scaler (hostscaler.h).
void RegisterHostCompressors();

}  // namespace quicktime
