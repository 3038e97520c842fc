// The host application's 8-bit 4:2:2 decompressor ('imdc'/'2vuy'/'KeyG'),
// which the components open and use as a scaler through its private
// selector. The real one belongs to the host application; this one scales
// '2vuy' frames by picking the nearest source pixel, and a program or test
// that plays the host registers it.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/codecs/imagecodec.h"

constexpr OSType kHostScalerSubType = '2vuy';
constexpr OSType kHostApplicationManufacturer = 'KeyG';

// Scales the source frame into the destination frame. Parameter words in
// the Component Manager's order, last argument in word 0:
//   dstBase, dstFormat, dstHeight, dstWidth, dstRowBytes,
//   srcBase, srcFormat, srcHeight, srcWidth, srcRowBytes.
constexpr int16_t kHostScaleSelect = 0x100;

namespace quicktime {

// Registers the simulated scaler. Its scale call reads only the source's
// pixels and writes only the destination's (width × 2 bytes of each of
// height rows) and answers paramErr, touching nothing, for a missing base,
// a size of 0, row bytes shorter than the pixels, or a format other than
// '2vuy' or '2Vuy' on either side.
Component RegisterHostScaler();

}  // namespace quicktime
