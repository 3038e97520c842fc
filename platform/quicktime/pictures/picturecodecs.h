// The platform's picture decompressors ('imdc', manufacturer 'appl'), over
// libavcodec and libswscale:
//
//   '2vuy'  8-bit 4:2:2 Y'CbCr      into 32-bit ARGB
//   'v210'  10-bit 4:2:2 Y'CbCr     into 32-bit ARGB
//   'raw '  24- or 32-bit RGB       into 32-bit ARGB
//   'jpeg'  Photo JPEG              into '2vuy' or 32-bit ARGB
//   'mjpa'  Motion JPEG A           into '2vuy' or 32-bit ARGB
//
// Each draws a whole frame at any destination size, scaled bilinearly;
// '2vuy' and 'v210' drawn at their own size take our own rows, which draw
// the same bytes faster, and drawn only taller they take those rows and are
// then stretched, within a level of what libswscale draws.
// Y'CbCr pictures are video range, in the Rec. 709 colours when their 'colr'
// extension names matrix 1 or, without one, when they are taller than 576
// lines, else in Rec. 601; JPEG pictures are full-range Rec. 601 as JPEG
// defines them, and drawn as '2vuy' they are put in the colours a '2vuy'
// picture of their size is read in (Rec. 709 above 576 lines), so that
// whatever reads the picture on shows their colours. Pre-decompress always answers the destination types the
// decompressor draws, so none of them is ever chosen for a world of another
// format (the card's 'TarX' among them). A frame shorter than its picture,
// or one libavcodec refuses, answers codecErr and draws nothing.
#pragma once

#include <cstdint>

#include "quicktime/codecs/imagedescription.h"

namespace quicktime {

void RegisterPictureDecompressors();

constexpr int16_t kNclcMatrix709 = 1;
constexpr int16_t kNclcMatrix601 = 6;

// The 'nclc' matrix code the decompressors draw a Y'CbCr picture of the
// description in, by the rule above.
int16_t YCbCrMatrixOf(ImageDescriptionHandle desc);

}  // namespace quicktime
