// A movie's 32-bit ARGB world turned into the windowing layer's RGBA bitmap
// at the size it is shown, scaled as it is copied so that a paint copies the
// picture once.
#pragma once

#include "appkit/image.h"
#include "quicktime/toolbox/gworld.h"

namespace movieview {

// Nearest pixel: each bitmap pixel takes the world pixel under its centre.
// Alpha is opaque (the world's alpha byte is not coverage). A world that is
// not 32-bit ARGB, or a size below one pixel, gives an empty bitmap.
appkit::Bitmap scaledBitmapFromWorld(const PixMap& world, int width, int height);

}  // namespace movieview
