// A video-range '2vuy' picture drawn in Rec. 601 colours re-expressed in
// Rec. 709, in place: the same colours in the matrix tall pictures are read
// in. Grey stays exactly as it is.
#pragma once

#include "quicktime/codecs/platformdecompressors.h"

namespace quicktime::pictures {

void Rec601To709(const DecompressDestination& picture);

}  // namespace quicktime::pictures
