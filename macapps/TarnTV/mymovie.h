// The movie player's model of one opened movie: its video (or MPEG) track
// and timecode track, frame counts and typical frame durations in movie and
// media time, the snapped frame rate, the codec, depth, gamma and colour
// matrix, timecode text (from the timecode track, or invented from the frame
// rate), frame-level access, the three saves and a hidden timecode track.
// One per document window; main thread only.
//
// A failed consistency check inside the frame counts ends the operation
// that ran into it: it is logged and the public call answers an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TarnTV/framewalk.h"
#include "appkit/geometry.h"
#include "movieview/movieobject.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/time/timecode.h"

namespace tarntv {

class MyMovie : public movieview::MovieObject {
public:
    // The creator of the files the saves make unless the caller names one.
    static constexpr OSType kDefaultCreator = 'TVOD';

    // Opens the movie at `path` by reference and reads its information; null
    // (and a log line, and the reason in *problem when given) when there is
    // no movie there. A movie whose information cannot be read is still
    // answered, with the defaults.
    static std::unique_ptr<MyMovie> initWithURL(const std::string& path, std::string* problem = nullptr);

    explicit MyMovie(const std::string& path);

    // -50 without a movie; else the video information (its result is not
    // used: a movie without video still has its timecode) and the timecode
    // track's result.
    OSErr getMovieInfo();
    // The first video or MPEG track: counts, durations, codec, size, rate,
    // depth and colour. -1 without one (or with an unusable description).
    OSErr getVideoInfo();
    // The first timecode track; 0.
    OSErr getTimecodeInfo();
    // The colour flag, gamma and matrix of a description.
    void getGammaAndColorSpaceInfo(ImageDescriptionHandle description);

    // The frame starts of the movie's video in movie time, and the samples
    // of a media: the count, with the first and average durations kept.
    uint32_t countMovieFrames(Movie movie);
    uint32_t countMediaFrames(Media media);

    // Snaps the video track's rate by the model's table into frameRate();
    // the media layer's error, or 0.
    OSErr GetTrackFPS();

    OSType codecType() const { return m_movieCodecType; }
    // The description's name; empty without a description.
    std::string codecString() const;
    uint32_t frameCount();
    appkit::Size frameSize() const { return m_movieSize; }
    Fixed frameRate() const { return m_frameRate; }
    int depth() const { return m_depth; }
    float aspectRatio() const { return m_movieSize.width / m_movieSize.height; }
    Fixed gamma() const { return m_gamma; }
    uint16_t colorSpace() const { return m_colorSpace; }
    bool hasColrGamaInfo() const { return m_hasColrGamaInfo; }
    bool hasTimeCodeTrack() const { return m_bGotTimecode; }
    int32_t avgFrameDuration() const { return m_avgDuration; }
    int32_t avgMovieFrameDuration() const { return m_avgMovieFrameDuration; }
    // How much longer than the average the first frame lasts (0 when it is
    // not longer), in media and in movie time.
    int32_t firstFrameStartTime() const;
    int32_t firstFrameMovieStartTime() const;

    // Timecode text, " HH:MM:SS:FF" (or ';' before the frames for drop
    // frame); "--:--:--:--" when none can be worked out.
    std::string getTimecodeStringAtTime(TimeValue movieTime);
    // A frame count shown as a timecode from zero.
    std::string getTimecodeStringForFrameCount(int32_t frames);
    std::string getTimecodeStringForTimeDifference(TimeValue span);
    std::string getDurationAsTimecodeString();
    std::string inventTimecodeStringAtMovieTime(TimeValue movieTime, bool dropFrame);
    std::string inventTimecodeStringForFrameCount(uint32_t frames, bool dropFrame);
    // The timecode track's definition and record at a movie time; at the very
    // end of the movie, the record after the last frame's. -50 without a
    // usable timecode.
    OSErr getTimeCodeAtTime(TimeValue movieTime, TimeCodeDef* definition, TimeCodeRecord* record);

    // Frame indices count from 0. The media time of a frame, -1 past the end.
    TimeValue getMediaTimeForFrame(int32_t frame);
    // The frame's bytes, in a handle the model keeps until the next call;
    // null (and a log line) when there is no such frame or it cannot be read.
    Handle pixelDataForFrame(int32_t frame, uint32_t* dataSize);
    // The frame's timecode as a DPX header's BCD word; 0xFFFFFFFF without.
    uint32_t dpxTimecodeForFrame(int32_t frame);

    // Saves in place, as a reference movie or self-contained, each with the
    // box the movie was opened with; the first error of the save, or 0.
    OSErr updateMovieFile();
    OSErr saveToFile(const std::string& path, OSType creator);
    OSErr flattenToFile(const std::string& path, OSType creator);
    // The size of the movie atom as a save writes it; 0 when it cannot be made.
    uint32_t getMovieResourceSize();

    // Adds a disabled timecode track, not shown, counting from 00:00:00:00
    // over the video media, to which the video track refers. The model still
    // reads the movie's timecode as it did when it was opened.
    OSErr addDummyTimecodeTrackToMovie();

private:
    OSErr readVideoInfo(Track track, Media media);
    void readMpegInfo(Track track, Media media);
    uint32_t walkMovie(Movie movie);
    uint32_t walkMedia(Media media);
    std::string timecodeText(const TimeCodeDef& definition, const TimeCodeRecord& record) const;
    OSErr addTimecodeSample(Media media, TimeScale scale, TimeValue duration) const;

    uint32_t m_frameCount = 0;
    quicktime::OwnedHandle<ImageDescription> m_hDesc{reinterpret_cast<ImageDescriptionHandle>(NewHandle(0))};
    quicktime::OwnedHandle<> m_hMovieData;
    uint32_t m_dataSize = 0;
    OSType m_movieCodecType = 0;
    appkit::Size m_movieSize{720, 486};
    Fixed m_frameRate = 0;
    int m_depth = 0;
    Rect m_origBoxRect;
    Track m_movieTrack = nullptr;
    Media m_movieMedia = nullptr;
    Track m_tcTrack = nullptr;
    Media m_tcMedia = nullptr;
    bool m_bGotTimecode = false;
    int32_t m_firstFrameDuration = 100;
    int32_t m_avgDuration = 100;
    int32_t m_firstMovieFrameDuration = 100;
    int32_t m_avgMovieFrameDuration = 100;
    // The two averages exactly, for counting frames in a span.
    FrameMean m_exactAvgDuration{100, 1};
    FrameMean m_exactAvgMovieFrameDuration{100, 1};
    Fixed m_gamma = fixed1;
    uint16_t m_colorSpace = 0;
    bool m_hasColrGamaInfo = false;
};

}  // namespace tarntv
