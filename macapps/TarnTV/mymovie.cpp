/*
 * Reads a movie's information when it is opened and keeps its frame counts and frame durations.
 * initWithURL opens the movie through MovieObject, which stores the original box. getMovieInfo
 * then reads the first video or MPEG track (size, codec, frame walk, snapped rate, depth, colour),
 * followed by the first timecode track. A frame walk that fails a check throws ModelAssertion.
 * answerAssertionAs catches it at the public call, logs it with its line value and returns that
 * call's failure value. GetTrackFPS must come after a media walk, because it rescales the walk's
 * exact averages to the snapped rate.
 */
#include "TarnTV/mymovie.h"

#include <stdexcept>

#include "TarnTV/frameinfo.h"
#include "TarnTV/framewalk.h"
#include "TarnTV/movieframerate.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "foundation/log.h"

namespace tarntv {

namespace {

// A consistency check of the frame counts that failed: it ends the
// operation that ran into it, and the model's public call that started the
// operation logs it and answers an error.
class ModelAssertion : public std::logic_error {
public:
    // The line value comes from the throw site and is printed in the log message.
    ModelAssertion(const char* what, int line) : std::logic_error(what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

template <typename Result, typename Operation>
Result answerAssertionAs(Result failure, Operation operation) {
    // Only ModelAssertion is caught; any other exception passes to the caller.
    try {
        return operation();
    } catch (const ModelAssertion& assertion) {
        fnd::log(fnd::format("Assertion failure: %s (macapps/TarnTV/MyMovie, line %d)\n", assertion.what(),
                             assertion.line()));
        return failure;
    }
}

OSType handlerType(Media media) {
    OSType type = 0;
    // If the call fails, the type stays 0, and the switch in getVideoInfo treats the track as
    // neither video nor MPEG.
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    return type;
}

}  // namespace

std::unique_ptr<MyMovie> MyMovie::initWithURL(const std::string& path, std::string* problem) {
    auto movie = std::make_unique<MyMovie>(path);
    // A null movie from the constructor means no movie could be opened at the path.
    if (!movie->qtMovie()) {
        fnd::log(fnd::format("Error: could not initialize QuickTime movie from %s\n", path.c_str()));
        if (!movie->openProblem().empty()) fnd::log(path + ": " + movie->openProblem());
        if (problem) *problem = movie->openProblem();
        return nullptr;
    }
    // A movie whose information fails is still returned, with the member defaults: 720 by 486 and
    // durations of 100.
    if (movie->getMovieInfo() != noErr) fnd::log("Error: failed getMovieInfo()...\n");
    return movie;
}

MyMovie::MyMovie(const std::string& path) : MovieObject(path) {
    // The box is read once at open. It later gives the MPEG picture size.
    if (qtMovie()) GetMovieBox(qtMovie(), &m_origBoxRect);
}

OSErr MyMovie::getMovieInfo() {
    if (!qtMovie()) return paramErr;
    getVideoInfo();
    return getTimecodeInfo();
}

OSErr MyMovie::getVideoInfo() {
    const Movie movie = qtMovie();
    if (!movie) return -1;
    return answerAssertionAs(OSErr(-1), [&] {
        // The movie-time walk runs before the track search, so the movie averages are set even
        // when no video track is found.
        walkMovie(movie);
        const int32_t tracks = GetMovieTrackCount(movie);
        for (int32_t index = 1; index <= tracks; ++index) {
            const Track track = GetMovieIndTrack(movie, index);
            const Media media = GetTrackMedia(track);
            // Only the first video or MPEG track is used. A video track with an unusable
            // description ends the search with -1 instead of moving on to the next track.
            switch (handlerType(media)) {
                case VideoMediaType:
                    return readVideoInfo(track, media);
                case MPEGMediaType:
                    readMpegInfo(track, media);
                    return noErr;
                default:
                    break;
            }
        }
        return OSErr(-1);
    });
}

OSErr MyMovie::readVideoInfo(Track track, Media media) {
    const ImageDescriptionHandle description = m_hDesc.get();
    // Description index 1 is the media's first one, and it is written into the handle m_hDesc
    // keeps.
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    // The header is dereferenced below, so a handle smaller than an ImageDescription answers -1
    // before any member changes.
    if (GetMoviesError() != noErr || GetHandleSize(Handle(description)) < Size(sizeof(ImageDescription))) return -1;
    m_movieTrack = track;
    m_movieMedia = media;
    m_frameCount = uint32_t(GetMediaSampleCount(media));
    // The media walk must come before GetTrackFPS, which rescales this walk's exact average.
    walkMedia(media);
    const ImageDescription& header = **description;
    m_movieCodecType = header.cType;
    m_movieSize = {float(header.width), float(header.height)};
    GetTrackFPS();
    m_depth = header.depth;
    getGammaAndColorSpaceInfo(description);
    return noErr;
}

// An MPEG track's description says nothing the model uses: the picture is
// the movie's box, and carries no colour information.
void MyMovie::readMpegInfo(Track track, Media media) {
    m_movieCodecType = MPEGMediaType;
    m_movieTrack = track;
    m_movieMedia = media;
    // With no description to read, depth is taken as 24.
    m_depth = 24;
    // A box from 0,0 to 352,240 gives a 352 by 240 picture.
    m_movieSize = {float(m_origBoxRect.right - m_origBoxRect.left), float(m_origBoxRect.bottom - m_origBoxRect.top)};
    m_frameCount = uint32_t(GetMediaSampleCount(media));
    walkMedia(media);
    GetTrackFPS();
    m_hasColrGamaInfo = false;
    m_gamma = fixed1;
    m_colorSpace = 0;
}

OSErr MyMovie::getTimecodeInfo() {
    // The fields are reset first, so reading again reports no timecode once none is found.
    m_bGotTimecode = false;
    m_tcTrack = nullptr;
    m_tcMedia = nullptr;
    const Movie movie = qtMovie();
    const int32_t tracks = GetMovieTrackCount(movie);
    for (int32_t index = 1; index <= tracks; ++index) {
        const Track track = GetMovieIndTrack(movie, index);
        const Media media = GetTrackMedia(track);
        if (handlerType(media) == TimeCodeMediaType) {
            m_tcTrack = track;
            m_tcMedia = media;
            m_bGotTimecode = true;
            break;
        }
    }
    // The result is always noErr; whether timecode was found is kept in m_bGotTimecode.
    return noErr;
}

void MyMovie::getGammaAndColorSpaceInfo(ImageDescriptionHandle description) {
    m_hasColrGamaInfo = false;
    m_colorSpace = 0;
    m_gamma = fixed1;
    for (const OSType type : {OSType('colr'), OSType('gama')}) {
        int32_t count = 0;
        // Either extension being present sets the flag. A failed count is treated as absent.
        if (CountImageDescriptionExtensionType(description, type, &count) == noErr && count > 0) {
            m_hasColrGamaInfo = true;
        }
    }
    // Gamma and the matrix come from GetImageInfo whatever the flag says, written over the
    // defaults set above.
    GetImageInfo(description, &m_gamma, &m_colorSpace);
}

uint32_t MyMovie::countMovieFrames(Movie movie) {
    // An assertion answers 0, the same as a movie with no frames.
    return answerAssertionAs(uint32_t(0), [&] { return walkMovie(movie); });
}

uint32_t MyMovie::countMediaFrames(Media media) {
    return answerAssertionAs(uint32_t(0), [&] { return walkMedia(media); });
}

uint32_t MyMovie::walkMovie(Movie movie) {
    m_firstMovieFrameDuration = 0;
    // The first duration is reset before the check, so a null movie leaves it at 0 while the
    // averages keep their earlier values.
    if (!movie) throw ModelAssertion("NULL movie in countMovieFrames", 302);
    const FrameWalk walk = walkMovieFrames(movie);
    m_firstMovieFrameDuration = walk.firstDuration;
    // A search that fails after the first frame ends the count there.
    if (walk.count > 0 && walk.error != noErr) fnd::log("GetMovieNextInterestingTime error\n");
    m_avgMovieFrameDuration = walk.averageDuration;
    m_exactAvgMovieFrameDuration = walk.exactAverage;
    return walk.count;
}

uint32_t MyMovie::walkMedia(Media media) {
    m_firstFrameDuration = 0;
    if (!media) throw ModelAssertion("NULL Media in countMediaFrames", 371);
    const FrameWalk walk = walkMediaFrames(media);
    m_firstFrameDuration = walk.firstDuration;
    // Unlike the movie walk, a search failure here throws, so getVideoInfo answers -1 and
    // countMediaFrames answers 0.
    if (walk.count > 0 && walk.error != noErr) throw ModelAssertion("GetMediaNextInterestingTime error", 387);
    m_avgDuration = walk.averageDuration;
    m_exactAvgDuration = walk.exactAverage;
    return walk.count;
}

OSErr MyMovie::GetTrackFPS() {
    const TrackRate rate = modelTrackFrameRate(qtMovie(), m_movieTrack);
    m_frameRate = rate.rate;
    // Both exact averages are recomputed for the snapped rate, one in the media's time scale and
    // one in the movie's.
    m_exactAvgDuration = exactMeanAtRate(m_exactAvgDuration, GetMediaTimeScale(m_movieMedia), m_frameRate);
    m_exactAvgMovieFrameDuration =
        exactMeanAtRate(m_exactAvgMovieFrameDuration, GetMovieTimeScale(qtMovie()), m_frameRate);
    return rate.error;
}

std::string MyMovie::codecString() const {
    // A description shorter than its header, as before any video is read, gives an empty name.
    if (GetHandleSize(Handle(m_hDesc.get())) < Size(sizeof(ImageDescription))) return {};
    return codecName(**m_hDesc);
}

uint32_t MyMovie::frameCount() {
    // The count is read afresh from the media on each call; the stored value is answered only when
    // there is no media.
    if (m_movieMedia) m_frameCount = uint32_t(GetMediaSampleCount(m_movieMedia));
    return m_frameCount;
}

int32_t MyMovie::firstFrameStartTime() const {
    // A first duration of 300 with an average of 100 gives 200; a first duration of 80 gives 0.
    return m_firstFrameDuration > m_avgDuration ? m_firstFrameDuration - m_avgDuration : 0;
}

int32_t MyMovie::firstFrameMovieStartTime() const {
    return m_firstMovieFrameDuration > m_avgMovieFrameDuration ? m_firstMovieFrameDuration - m_avgMovieFrameDuration
                                                               : 0;
}

}  // namespace tarntv
