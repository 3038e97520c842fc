#include "TarnTV/framewalk.h"

#include <functional>

namespace tarntv {

namespace {

constexpr int16_t kFirstStep = nextTimeStep | nextTimeEdgeOK;

// `next` answers the start and duration of the first frame after a time
// (with edge, the one at the time itself) and the search's error.
using NextFrame = std::function<OSErr(int16_t flags, TimeValue from, TimeValue* time, TimeValue* duration)>;

FrameWalk walk(const NextFrame& next) {
    FrameWalk result;
    TimeValue time = -1, duration = 0;
    result.error = next(kFirstStep, 0, &time, &duration);
    if (result.error != noErr || time < 0) return result;
    result.count = 1;
    result.firstDuration = duration;
    // The durations between the first frame and the last: the movie's own
    // duration would take in sound or timecode that outlasts the video.
    int64_t between = 0;
    int32_t last = 0;
    for (;;) {
        TimeValue following = -1;
        result.error = next(nextTimeStep, time, &following, &duration);
        // A search that does not move on would never end.
        if (result.error != noErr || following <= time) break;
        ++result.count;
        if (result.count > 2) between += last;
        last = duration;
        time = following;
    }
    if (result.count > 2) {
        result.averageDuration = int32_t(float(between) / float(result.count - 2) + 0.5f);
    } else if (result.count == 2) {
        result.averageDuration = (result.firstDuration + last) / 2;
    } else {
        result.averageDuration = result.firstDuration;
    }
    return result;
}

}  // namespace

FrameWalk walkMovieFrames(Movie movie) {
    const OSType video = VideoMediaType;
    return walk([&](int16_t flags, TimeValue from, TimeValue* time, TimeValue* duration) {
        GetMovieNextInterestingTime(movie, flags, 1, &video, from, fixed1, time, duration);
        return GetMoviesError();
    });
}

FrameWalk walkMediaFrames(Media media) {
    return walk([&](int16_t flags, TimeValue from, TimeValue* time, TimeValue* duration) {
        GetMediaNextInterestingTime(media, flags, from, fixed1, time, duration);
        return GetMoviesError();
    });
}

}  // namespace tarntv
