/*
 * Turns a track's measured frame rate into one of the player's named rates. The movie model and
 * the output client each pass their own table through a snap function. trackFrameRate fetches the
 * track's media and then its handler, and stops at the first media-layer error with the rate left
 * at 0. Otherwise it takes the MPEG handler's stated rate, or the sample count divided by the
 * duration, and snaps that value.
 */
#include "TarnTV/movieframerate.h"

#include "quicktime/toolbox/fixmath.h"
#include "quicktime/play/movieplayback.h"

namespace tarntv {

namespace {

constexpr RateRow kModelRates[] = {
    {0x00098000, 0x000EFD6F, 0x000EFC29},  // 9.5 to 14.99: 14.985
    {0x000EFD70, 0x00137FFF, 0x000F0000},  // 14.99 to 19.5: 15
    {0x00170000, 0x0017FCFF, 0x0017F9DB},  // 23 to 23.988: 23.976
    {0x0017FD00, 0x00187FFF, 0x00180000},  // 23.988 to 24.5: 24
    {0x00188000, 0x0019FFFF, 0x00190000},  // 24.5 to 26: 25
    {0x001D0000, 0x001DFCFF, k2997},       // 29 to 29.988: 29.97
    {0x001DFD00, 0x001EFFFF, 0x001E0000},  // 29.988 to 31: 30
    {0x00310000, 0x0032FFFF, 0x00320000},  // 49 to 51: 50
    {0x003B0000, 0x003BF7FF, 0x003BF0A3},  // 59 to 59.969: 59.94
    {0x003BF800, 0x003CFFFF, 0x003C0000},  // 59.969 to 61: 60
};

}  // namespace

// The first matching row wins, and both bounds are inclusive. An empty table gives 29.97 for every
// rate.
Fixed snapFrameRate(std::span<const RateRow> table, Fixed raw) {
    for (const RateRow& row : table)
        if (raw >= row.from && raw <= row.to) return row.rate;
    return k2997;
}

Fixed snapModelFrameRate(Fixed raw) { return snapFrameRate(kModelRates, raw); }

TrackRate trackFrameRate(Movie movie, Track track, Fixed (*snap)(Fixed raw)) {
    TrackRate result;
    const Media media = GetTrackMedia(track);
    // Returning here skips snapping, so a failure leaves the rate at 0 rather than the 29.97 that
    // snap would give for 0.
    if ((result.error = GetMoviesError()) != noErr) return result;
    const MediaHandler handler = GetMediaHandler(media);
    if ((result.error = GetMoviesError()) != noErr) return result;

    Fixed raw = 0;
    Boolean isMpeg = false;
    // If the characteristic query itself fails, the track is treated as not MPEG and the rate
    // comes from the sample count.
    if (MediaHasCharacteristic(handler, kCharacteristicIsAnMPEGTrack, &isMpeg) == noErr && isMpeg) {
        // The movie is tasked with no time budget before the handler is asked for its stated rate.
        MoviesTask(movie, 0);
        Fixed stated = 0;
        Size size = sizeof stated;
        result.error = OSErr(MediaGetPublicInfo(handler, 'orat', &stated, &size));
        // On failure raw stays 0, which snaps to 29.97, and the error is returned alongside it.
        if (result.error == noErr) raw = stated;
    } else {
        // For example, 300 samples at time scale 600 over a duration of 6000 gives 300 × 600 /
        // 6000 = 30 fps, which snaps to 30. With no samples, raw stays 0 and snaps to 29.97.
        const int32_t count = GetMediaSampleCount(media);
        // Kept in double until X2Fix, which saturates (a zero duration) and
        // maps NaN to 0.
        if (count > 0) raw = X2Fix(double(count) * GetMediaTimeScale(media) / GetMediaDuration(media));
    }
    result.rate = snap(raw);
    return result;
}

TrackRate modelTrackFrameRate(Movie movie, Track track) { return trackFrameRate(movie, track, snapModelFrameRate); }

}  // namespace tarntv
