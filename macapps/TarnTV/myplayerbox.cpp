#include "TarnTV/myplayerbox.h"

#include <algorithm>
#include <cmath>

#include "appkit/event.h"

namespace tarntv {

appkit::Size MovieBoxSize(Movie movie) {
    if (!movie) return {0, 0};
    Rect box{};
    GetMovieBox(movie, &box);
    return {float(box.right - box.left), float(box.bottom - box.top)};
}

namespace {

float ScaleByHeight(float movieHeight, unsigned modifierFlags) {
    if (modifierFlags & appkit::ShiftKeyMask) return 1;
    if (movieHeight > 750) return 4;
    if (movieHeight > 580) return 3;
    if (movieHeight > 450) return 2;
    return 1;
}

}  // namespace

float OpeningScale(appkit::Size movie, unsigned modifierFlags, appkit::Size room) {
    float scale = ScaleByHeight(movie.height, modifierFlags);
    const float roomWidth = room.width - kMarginWidth;
    const float roomHeight = room.height - kMarginHeight;
    if (roomWidth <= 0 || roomHeight <= 0) return scale;
    scale = std::max(scale, movie.width / roomWidth);
    return std::max(scale, movie.height / roomHeight);
}

appkit::Rect OpeningFrame(const appkit::Rect& frame, const appkit::Rect& room) {
    if (room.isEmpty()) return frame;
    appkit::Rect placed = frame;
    // The origin is the bottom left: the right edge is pulled in before the
    // left edge is kept, the bottom lifted before the top is kept.
    placed.origin.x = std::max(std::min(frame.origin.x, room.maxX() - frame.size.width), room.minX());
    placed.origin.y = std::min(std::max(frame.origin.y, room.minY()), room.maxY() - frame.size.height);
    return placed;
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
