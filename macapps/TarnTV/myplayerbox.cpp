#include "TarnTV/myplayerbox.h"

#include <cmath>

#include "appkit/event.h"

namespace tarntv {

appkit::Size MovieBoxSize(Movie movie) {
    if (!movie) return {0, 0};
    Rect box{};
    GetMovieBox(movie, &box);
    return {float(box.right - box.left), float(box.bottom - box.top)};
}

float OpeningScale(float movieHeight, unsigned modifierFlags) {
    if (modifierFlags & appkit::ShiftKeyMask) return 1;
    if (movieHeight > 750) return 4;
    if (movieHeight > 580) return 3;
    if (movieHeight > 450) return 2;
    return 1;
}

appkit::Size ContentSizeForMovie(appkit::Size movie, float scale) {
    return {movie.width / scale + kMarginWidth, movie.height / scale + kMarginHeight};
}

appkit::Size SnappedContentSize(appkit::Size movie, appkit::Size proposed) {
    const float availableWidth = proposed.width - kMarginWidth;
    const float availableHeight = proposed.height - kMarginHeight;
    float scale = movie.width / availableWidth;
    if (movie.width / movie.height > availableWidth / availableHeight) scale = movie.height / availableHeight;
    // A window smaller than its margins (or a movie without size) has no scale to keep.
    if (!std::isfinite(scale) || scale <= 0) return proposed;
    const float whole = std::round(scale);
    if (std::fabs(scale - whole) < 0.02f * whole) scale = whole;
    return ContentSizeForMovie(movie, scale);
}

}  // namespace tarntv
