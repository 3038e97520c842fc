// The movie model's timecode: read from the movie's timecode track, or
// invented from the frame rate when it has none.
#include <limits>

#include "TarnTV/inventedtimecode.h"
#include "TarnTV/mymovie.h"
#include "quicktime/movies/timecodemedia.h"

namespace tarntv {

OSErr MyMovie::getTimeCodeAtTime(TimeValue movieTime, TimeCodeDef* definition, TimeCodeRecord* record) {
    if (!m_bGotTimecode) return paramErr;
    const Movie movie = qtMovie();
    TimeValue mediaTime = TrackTimeToMediaTime(movieTime, m_tcTrack);
    // The timecode track ends with the last frame, so the very end of the
    // movie shows the timecode that would follow the last frame's.
    bool afterLastFrame = false;
    if (mediaTime == -1 && movieTime == GetMovieDuration(movie)) {
        const OSType video = VideoMediaType;
        TimeValue lastFrame = -1;
        GetMovieNextInterestingTime(movie, nextTimeStep, 1, &video, movieTime, -fixed1, &lastFrame, nullptr);
        if (lastFrame >= 0) {
            mediaTime = TrackTimeToMediaTime(lastFrame, m_tcTrack);
            afterLastFrame = true;
        }
    }
    if (mediaTime < 0 || !m_tcMedia) return paramErr;
    const MediaHandler handler = GetMediaHandler(m_tcMedia);
    int32_t frame = 0;
    if (const ComponentResult err = TCGetTimeCodeAtTime(handler, mediaTime, &frame, definition, record)) {
        return OSErr(err);
    }
    if (!afterLastFrame) return noErr;
    if (frame == std::numeric_limits<int32_t>::max()) return paramErr;
    return OSErr(TCFrameNumberToTimeCode(handler, frame + 1, definition, record));
}

std::string MyMovie::timecodeText(const TimeCodeDef& definition, const TimeCodeRecord& record) const {
    Str255 text{};
    if (TCTimeCodeToString(GetMediaHandler(m_tcMedia), &definition, &record, text) != noErr) return kNoTimecodeText;
    return std::string(reinterpret_cast<const char*>(text) + 1, text[0]);
}

std::string MyMovie::getTimecodeStringAtTime(TimeValue movieTime) {
    if (!m_bGotTimecode) return inventTimecodeStringAtMovieTime(movieTime, false);
    TimeCodeDef definition;
    TimeCodeRecord record;
    if (getTimeCodeAtTime(movieTime, &definition, &record) != noErr) return kNoTimecodeText;
    return timecodeText(definition, record);
}

std::string MyMovie::getTimecodeStringForFrameCount(int32_t frames) {
    // A count is a length: its hours go on past a day, where a timecode's wrap.
    if (!m_bGotTimecode) {
        const TimeScale scale = m_movieMedia ? GetMediaTimeScale(m_movieMedia) : 0;
        const int64_t perSecond = inventedFramesPerSecond(m_movieMedia != nullptr, scale, m_exactAvgDuration);
        return inventedDurationText(uint32_t(frames), perSecond, false);
    }
    // Counted by the track's definition, from zero rather than from the
    // track's start.
    const MediaHandler handler = GetMediaHandler(m_tcMedia);
    TimeCodeDef definition;
    TimeCodeRecord record;
    int32_t start = 0;
    if (TCGetTimeCodeAtTime(handler, 0, &start, &definition, &record) != noErr) return kNoTimecodeText;
    definition.flags &= ~tc24HourMax;
    if (TCFrameNumberToTimeCode(handler, frames, &definition, &record) == noErr) return timecodeText(definition, record);
    // More hours than a timecode record holds.
    if (frames < 0) return kNoTimecodeText;
    return inventedDurationText(uint32_t(frames), definition.numFrames, (definition.flags & tcDropFrame) != 0);
}

std::string MyMovie::getTimecodeStringForTimeDifference(TimeValue span) {
    if (m_exactAvgMovieFrameDuration.span <= 0) return kNoTimecodeText;
    return getTimecodeStringForFrameCount(int32_t(m_exactAvgMovieFrameDuration.framesIn(span)));
}

std::string MyMovie::getDurationAsTimecodeString() {
    if (!qtMovie()) return getTimecodeStringForFrameCount(int32_t(frameCount()));
    return getTimecodeStringForTimeDifference(GetMovieDuration(qtMovie()));
}

std::string MyMovie::inventTimecodeStringAtMovieTime(TimeValue movieTime, bool dropFrame) {
    if (m_exactAvgMovieFrameDuration.span <= 0) return kNoTimecodeText;
    return inventTimecodeStringForFrameCount(uint32_t(m_exactAvgMovieFrameDuration.framesIn(movieTime)), dropFrame);
}

std::string MyMovie::inventTimecodeStringForFrameCount(uint32_t frames, bool dropFrame) {
    const bool hasVideoMedia = m_movieMedia != nullptr;
    const TimeScale scale = hasVideoMedia ? GetMediaTimeScale(m_movieMedia) : 0;
    return inventedTimecodeText(frames, inventedFramesPerSecond(hasVideoMedia, scale, m_exactAvgDuration), dropFrame);
}

}  // namespace tarntv
