// The platform's base image decompressor ('imdc'/'base'). A codec that only
// knows how to draw its frames opens it as its delegate, makes itself the
// target and passes on the calls it does not answer: the base decompressor
// then asks the target to preflight and initialize at pre-decompress, and
// for each frame builds the band record and has the target begin, draw and
// end the band before it completes the frame.
#pragma once

#include "quicktime/components/components.h"

constexpr OSType kBaseCodecSubType = 'base';

namespace quicktime {

Component RegisterBaseImageDecompressor();

}  // namespace quicktime
