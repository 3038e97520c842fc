/*
 * Works out what the video output client needs to choose a display mode: a movie's picture size,
 * frame rate and codec. GetMovieSpecs tries the first video track and reads its first sample's
 * description. Failing that, it takes the first MPEG track and uses the movie box as the picture
 * size. Both paths get the rate from GetTrackFPS, which hands the shared trackFrameRate the
 * output's own snapping function.
 */
#include "TarnTV/movieformat.h"

#include "TarnTV/movieframerate.h"
#include "foundation/log.h"
#include "quicktime/toolbox/memory.h"

namespace tarntv {

namespace {

// snapFrameRate searches these rows from first to last. A rate in a gap (26 to 29, 31 to 49, 51 to
// 59, or outside 9.5 to 61) becomes 29.97, so a 27 fps movie plays as 29.97.
constexpr RateRow kOutputRates[] = {
    {0x00098000, 0x000EFD6F, 0x000EFC29},  // 9.5 to 14.99: 14.985
    {0x000EFD70, 0x00137FFF, 0x000F0000},  // 14.99 to 19.5: 15
    {0x00138000, 0x0017FCFF, 0x0017F9DB},  // 19.5 to 23.988: 23.976
    {0x0017FD00, 0x00187FFF, 0x00180000},  // 23.988 to 24.5: 24
    {0x00188000, 0x0019FFFF, 0x00190000},  // 24.5 to 26: 25
    {0x001D0000, 0x001DFCFF, k2997},       // 29 to 29.988: 29.97
    {0x001DFD00, 0x001EFFFF, 0x001E0000},  // 29.988 to 31: 30
    {0x00310000, 0x0032FFFF, 0x00320000},  // 49 to 51: 50
    {0x003B0000, 0x003BF7FF, 0x003BF0A3},  // 59 to 59.969: 59.94
    {0x003BF800, 0x003CFFFF, 0x003C0000},  // 59.969 to 61: 60
};

}  // namespace

Fixed snapOutputFrameRate(Fixed raw) { return snapFrameRate(kOutputRates, raw); }

OSErr GetTrackFPS(Movie movie, Track track, Fixed* rate) {
    const TrackRate found = trackFrameRate(movie, track, snapOutputFrameRate);
    *rate = found.rate;
    return found.error;
}

OSErr GetMovieSpecs(Movie movie, MovieSpecs* format) {
    // A movie without such a track gives a null Track, so this branch is skipped and the MPEG
    // search below runs.
    if (const Track video = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType)) {
        // On this path the result is the sample read's, so the rate is stored but its error never
        // reaches the caller.
        GetTrackFPS(movie, video, &format->frameRate);
        const quicktime::OwnedHandle<SampleDescription> description(
            reinterpret_cast<SampleDescriptionHandle>(NewHandle(0)));
        if (!description) return MemError();
        // No data is asked for and the time is 0, so the call fills only the description handle,
        // with the description of the sample at media time 0.
        const OSErr err = GetMediaSample(GetTrackMedia(video), nullptr, 0, nullptr, 0, nullptr, nullptr,
                                         description.get(), nullptr, 0, nullptr, nullptr);
        // Only a description holding the whole image-description header is read.
        if (err == noErr && GetHandleSize(reinterpret_cast<Handle>(description.get())) >=
                                static_cast<Size>(sizeof(ImageDescription))) {
            const auto* image = reinterpret_cast<const ImageDescription*>(*description);
            format->width = image->width;
            format->height = image->height;
            format->codecType = image->cType;
        }
        // A description that is read but too short still answers noErr, and width, height and
        // codec keep whatever the caller's struct held.
        return err;
    }
    if (const Track mpeg = GetMovieIndTrackType(movie, 1, MPEGMediaType, movieTrackMediaType)) {
        Rect box{};
        GetMovieBox(movie, &box);
        // The picture size comes from the box: a box from 0,0 to 352,240 gives 352 by 240.
        format->width = box.right - box.left;
        format->height = box.bottom - box.top;
        format->codecType = MPEGMediaType;
        // On the MPEG path, the rate's error is the result.
        return GetTrackFPS(movie, mpeg, &format->frameRate);
    }
    fnd::log("No video track found!\n");
    return -1;
}

}  // namespace tarntv
