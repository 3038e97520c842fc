// Frames found from a media's tables: a sample's time by its number, and the
// frames a track shows, without stepping through them one at a time.
#include "quicktime/movies/moviecalls.h"
#include "quicktime/model/movietime.h"

using namespace quicktime;

void SampleNumToMediaTime(Media theMedia, int32_t logicalSampleNum, TimeValue* sampleTime, TimeValue* sampleDuration) {
    const auto lock = LockMovies();
    // These are set before any check, so every failure leaves time -1 and duration 0 in the
    // outputs. An unknown media returns this way without setting the error.
    if (sampleTime) *sampleTime = -1;
    if (sampleDuration) *sampleDuration = 0;
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return;
    const SampleTable& samples = track->media->samples;
    // Sample numbers count from 1, so sample 1 reads index 0. Zero, or a number past the table's
    // count, gives paramErr.
    if (logicalSampleNum < 1 || static_cast<uint32_t>(logicalSampleNum) > samples.Count()) {
        SetMoviesError(paramErr);
        return;
    }
    const auto index = static_cast<uint32_t>(logicalSampleNum - 1);
    if (sampleTime) *sampleTime = static_cast<TimeValue>(samples.StartOf(index));
    if (sampleDuration) *sampleDuration = static_cast<TimeValue>(samples.DurationOf(index));
    SetMoviesError(noErr);
}

MovieFrameTally CountMovieFrames(Movie theMovie, OSType mediaType) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return {};
    const TrackData* counted = nullptr;
    for (const auto& track : movie->tracks) {
        // Disabled tracks are skipped. Exactly one matching track is tallied: a second one gives
        // paramErr and an empty tally, and none gives noErr with an empty tally.
        if (!track->enabled || !track->media || track->media->mediaType != mediaType) continue;
        if (counted) {
            SetMoviesError(paramErr);
            return {};
        }
        counted = track.get();
    }
    SetMoviesError(noErr);
    if (!counted) return {};
    return TrackFrames(*counted, movie->timeScale);
}
