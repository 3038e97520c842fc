// The movie model's single frames: a frame's media time, its bytes and the
// timecode a DPX header would carry for it.
#include "TarnTV/frameinfo.h"
#include "TarnTV/mymovie.h"
#include "foundation/log.h"
#include "quicktime/movies/timecodemedia.h"

namespace tarntv {

TimeValue MyMovie::getMediaTimeForFrame(int32_t frame) {
    if (!m_movieMedia || frame < 0 || GetMediaSampleCount(m_movieMedia) <= frame) return -1;
    TimeValue time = -1;
    SampleNumToMediaTime(m_movieMedia, frame + 1, &time, nullptr);
    return time;
}

Handle MyMovie::pixelDataForFrame(int32_t frame, uint32_t* dataSize) {
    m_hMovieData.reset(NewHandle(0));
    m_dataSize = 0;
    if (dataSize) *dataSize = 0;
    const TimeValue time = getMediaTimeForFrame(frame);
    if (time < 0) {
        fnd::log(fnd::format("pixelDataForFrame:%d - frame is past the end of the Media!?\n", frame));
        return nullptr;
    }
    const OSErr err = m_hMovieData ? GetMediaSample(m_movieMedia, m_hMovieData.get(), 0, nullptr, time, nullptr,
                                                    nullptr, nullptr, nullptr, 1, nullptr, nullptr)
                                   : MemError();
    if (err != noErr) {
        fnd::log(fnd::format("pixelDataForFrame:%d - GetMediaSample() returned error %d!\n", frame, err));
        return nullptr;
    }
    m_dataSize = uint32_t(GetHandleSize(m_hMovieData.get()));
    if (dataSize) *dataSize = m_dataSize;
    return m_hMovieData.get();
}

uint32_t MyMovie::dpxTimecodeForFrame(int32_t frame) {
    constexpr uint32_t kNoTimecode = 0xFFFFFFFF;
    TimeValue time = getMediaTimeForFrame(frame);
    // Frame 0 keeps its own time; later frames are counted as if the first
    // had lasted the average.
    if (frame > 0) time -= firstFrameStartTime();
    if (time < 0 || !m_tcMedia) return kNoTimecode;
    TimeCodeDef definition;
    TimeCodeRecord record;
    int32_t number = 0;
    if (TCGetTimeCodeAtTime(GetMediaHandler(m_tcMedia), time, &number, &definition, &record) != noErr) {
        return kNoTimecode;
    }
    return dpxTimecodeWord(record);
}

}  // namespace tarntv
