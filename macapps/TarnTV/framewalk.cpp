#include "TarnTV/framewalk.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace tarntv {

namespace {

constexpr int16_t kFirstStep = nextTimeStep | nextTimeEdgeOK;

// `next` answers the start and duration of the first frame after a time
// (with edge, the one at the time itself) and the search's error.
using NextFrame = std::function<OSErr(int16_t flags, TimeValue from, TimeValue* time, TimeValue* duration)>;

// The means from the count, the first and last durations and the durations
// of all the frames between them.
void average(FrameWalk& walk, int64_t between, int32_t last) {
    if (walk.count > 2) {
        walk.exactAverage = {between, walk.count - 2};
        walk.averageDuration = int32_t(float(between) / float(walk.count - 2) + 0.5f);
    } else if (walk.count == 2) {
        walk.exactAverage = {int64_t{walk.firstDuration} + last, 2};
        walk.averageDuration = (walk.firstDuration + last) / 2;
    } else {
        walk.exactAverage = {walk.firstDuration, 1};
        walk.averageDuration = walk.firstDuration;
    }
}

FrameWalk failed(OSErr error) {
    FrameWalk result;
    result.error = error;
    return result;
}

// Steps through every frame: for frames the tables cannot count.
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
    average(result, between, last);
    return result;
}

// The count and the sum of the durations from the tables; the first and
// last frames from two searches.
FrameWalk counted(uint32_t count, int64_t total, const NextFrame& first, const NextFrame& last) {
    FrameWalk result;
    TimeValue time = -1, duration = 0;
    result.error = first(kFirstStep, 0, &time, &duration);
    if (result.error != noErr || time < 0 || count == 0) return result;
    result.count = count;
    result.firstDuration = duration;
    TimeValue lastDuration = duration;
    if (count > 1) {
        result.error = last(kFirstStep, 0, &time, &lastDuration);
        if (result.error != noErr) lastDuration = 0;
    }
    average(result, total - result.firstDuration - lastDuration, lastDuration);
    return result;
}

}  // namespace

FrameWalk walkMovieFrames(Movie movie) {
    const OSType video = VideoMediaType;
    const NextFrame next = [&](int16_t flags, TimeValue from, TimeValue* time, TimeValue* duration) {
        GetMovieNextInterestingTime(movie, flags, 1, &video, from, fixed1, time, duration);
        return GetMoviesError();
    };
    const MovieFrameTally tally = CountMovieFrames(movie, video);
    // Several video tracks interleave their frames: only a walk finds them.
    if (GetMoviesError() == paramErr) return walk(next);
    if (GetMoviesError() != noErr) return failed(GetMoviesError());
    const NextFrame last = [&](int16_t, TimeValue, TimeValue* time, TimeValue* duration) {
        // The last start before the movie's end, then how long it shows.
        TimeValue start = -1;
        GetMovieNextInterestingTime(movie, nextTimeStep, 1, &video, GetMovieDuration(movie), -fixed1, &start, nullptr);
        if (GetMoviesError() != noErr || start < 0) return GetMoviesError();
        GetMovieNextInterestingTime(movie, kFirstStep, 1, &video, start, fixed1, time, duration);
        return GetMoviesError();
    };
    return counted(uint32_t(std::min<int64_t>(tally.count, UINT32_MAX)), tally.duration, next, last);
}

FrameWalk walkMediaFrames(Media media) {
    const int32_t count = GetMediaSampleCount(media);
    if (GetMoviesError() != noErr) return failed(GetMoviesError());
    const NextFrame first = [&](int16_t, TimeValue, TimeValue* time, TimeValue* duration) {
        SampleNumToMediaTime(media, 1, time, duration);
        return GetMoviesError();
    };
    const NextFrame last = [&](int16_t, TimeValue, TimeValue* time, TimeValue* duration) {
        SampleNumToMediaTime(media, count, time, duration);
        return GetMoviesError();
    };
    return counted(uint32_t(std::max(count, 0)), GetMediaDuration(media), first, last);
}

int64_t FrameMean::framesIn(int64_t units) const {
    if (span <= 0 || frames <= 0) return 0;
    if (units < 0) return -framesIn(-units);
    return int64_t((__int128{units} * 2 * frames + frames - 1) / (__int128{span} * 2));
}

FrameMean exactMeanAtRate(const FrameMean& walked, int32_t scale, Fixed rate) {
    if (walked.span <= 0 || walked.frames <= 0 || walked.span % walked.frames == 0 || scale <= 0 || rate <= 0) {
        return walked;
    }
    // A rate 1.001 below a whole number is that number over 1.001.
    const int64_t thousandths = (int64_t{rate} * 1001 + 32768) / 65536;
    const bool ntsc = thousandths % 1000 == 0 && std::abs(int64_t{rate} * 1001 - thousandths * 65536) < 65536;
    const FrameMean named = ntsc ? FrameMean{int64_t{scale} * 1001, thousandths} : FrameMean{int64_t{scale} << 16, rate};
    // Stored starts are each within half a unit, so the walked span is within one.
    const __int128 apart = __int128{walked.span} * named.frames - __int128{walked.frames} * named.span;
    return (apart < 0 ? -apart : apart) < named.frames ? named : walked;
}

}  // namespace tarntv
