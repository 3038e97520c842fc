// The player window's size from its movie's: the scale a movie opens at,
// the content around the movie view, and the size a live resize snaps to.
#pragma once

#include "appkit/geometry.h"
#include "quicktime/model/movies.h"

namespace tarntv {

// Around the movie view in the window: 8 at each side; the view's controller
// bar with 6 above and below the view.
constexpr float kMarginWidth = 16;
constexpr float kMarginHeight = 28;

// The movie's box as a size; (0, 0) without a movie.
appkit::Size MovieBoxSize(Movie movie);
// 1 with Shift held; else by the movie's height: above 750 lines 4, above
// 580 3, above 450 2, else 1. A window that would not fit in `room` (the
// screen's, when it has a size) takes the scale that just fits it, since
// painting a window larger than the screen costs much and shows nothing.
float OpeningScale(appkit::Size movie, unsigned modifierFlags, appkit::Size room);
// The window's frame moved, keeping its size, so that it lies in `room` (the
// screen's, when it has a size): a window sized to fit the screen but
// cascaded from the last one would otherwise run off its right or bottom.
// Where it cannot fit, its top and left edges stay on the screen.
appkit::Rect OpeningFrame(const appkit::Rect& frame, const appkit::Rect& room);
// The window's content for the movie shown at 1/scale.
appkit::Size ContentSizeForMovie(appkit::Size movie, float scale);
// The content size a resize to `proposed` takes: the movie keeps its shape,
// scaled by the height when it is wider than the space offered and by the
// width otherwise; a scale within 2 % of a whole number becomes that number.
// A proposal no larger than the margins stays as proposed.
appkit::Size SnappedContentSize(appkit::Size movie, appkit::Size proposed);

}  // namespace tarntv
