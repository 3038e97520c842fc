// Where a picture the host scales goes in the card's frame: scaled to fit
// inside it whole at the shape it is shown at, with black bars beside or
// above and below it, where filling the frame would squeeze or stretch it
// (a 2K picture in a 1080 frame was 6 % squeezed).
//
// Shapes are compared as shown where the size says how: the card's
// standard-definition rasters are shown at 4:3, and the anamorphic rasters
// its scalers widen (HDV's 1440 and DVCPRO HD's 1280 and 960 wide, and
// their halves) at 16:9; a picture of any other size has square pixels. A
// picture of nearly the frame's own stored shape (721x486 in 525's frame)
// is taken for one of its pixels, and one shown within 1 % of the frame's
// shape still fills the frame, as every picture did before.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace QYX::VO::Brisa {

// A rectangle of the card's frame, in pixels and rows.
struct PictureArea {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PictureArea&) const = default;
};

// The area of the frame the picture is scaled into: the whole frame, or
// one centred in it, between bars of one height, or beside bars whose
// edges are whole pixel groups of the frame's format ('v210's 6, 2
// otherwise), so that no group holds both picture and bar.
PictureArea FitPicture(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t frameWidth, uint32_t frameHeight,
                       OSType frameFormat);

}  // namespace QYX::VO::Brisa
