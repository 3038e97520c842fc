// Movie files as they come from disk: opened from memory, then every query
// run and every sample read. Opening must refuse what does not hold
// together; whatever opens must answer every call within bounds, and a walk
// through interesting times must always advance.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/timecodemedia.h"

namespace {

constexpr int kMaxSteps = 4000;      // per walk, so a long movie stays quick
// The largest sample GetMediaSample is allowed to return; 1 << 20 is 1,048,576 bytes.
constexpr int32_t kMaxSampleBytes = 1 << 20;

// Says which rule broke before stopping, so a finding reads at once.
void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    // The default argument is evaluated at each call site, so this prints the line of the failing
    // Check in the caller.
    std::fprintf(stderr, "fuzz_movie: check at line %d failed\n", line);
    __builtin_trap();
}

// Steps forward through the movie's interesting times for the given types until a negative time or
// kMaxSteps, checking each answer against a backward search and against the last one.
void WalkMovie(Movie movie, int16_t count, const OSType* types) {
    TimeValue t = 0, duration = 0, last = -1;
    // The first call allows the edge, so an interesting time at 0 itself is found.
    GetMovieNextInterestingTime(movie, nextTimeStep | nextTimeEdgeOK, count, types, 0, fixed1, &t, &duration);
    for (int step = 0; t >= 0 && step < kMaxSteps; ++step) {
        // last starts at -1, so a first time of 0 passes.
        Check(t > last && duration >= 0);
        TimeValue back = -1, backDuration = 0;
        // Searching backward from t with the edge allowed must land on t itself.
        GetMovieNextInterestingTime(movie, nextTimeStep | nextTimeEdgeOK, count, types, t, -fixed1, &back, &backDuration);
        Check(back == t);
        last = t;
        // Without nextTimeEdgeOK the step must move past t; a negative answer ends the loop.
        GetMovieNextInterestingTime(movie, nextTimeStep, count, types, t, fixed1, &t, &duration);
    }
    const TimeValue end = GetMovieDuration(movie);
    GetMovieNextInterestingTime(movie, nextTimeStep, count, types, end, -fixed1, &t, &duration);
    // Searching back from the end, without the edge, must find an earlier time; an empty movie,
    // whose end is 0, is exempt.
    Check(t < end || end == 0);
}

// Fetches every sample description into desc, indexed from 1, then walks the media's interesting
// times, reading each sample into data.
void ReadMedia(Media media, Handle data, Handle desc) {
    const int32_t descriptions = GetMediaSampleDescriptionCount(media);
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    for (int32_t i = 1; i <= descriptions; ++i) {
        GetMediaSampleDescription(media, i, reinterpret_cast<SampleDescriptionHandle>(desc));
        Check(GetMoviesError() == noErr);
        if (type == VideoMediaType) {
            int32_t count = 0;
            // Only video descriptions are read as image descriptions, whose 'colr' count must
            // always succeed.
            Check(CountImageDescriptionExtensionType(reinterpret_cast<ImageDescriptionHandle>(desc), 'colr', &count) == noErr);
        }
    }
    const MediaHandler handler = GetMediaHandler(media);
    Boolean has = false;
    Check(MediaHasCharacteristic(handler, VisualMediaCharacteristic, &has) == noErr);
    TimeValue t = 0, duration = 0, last = -1;
    GetMediaNextInterestingTime(media, nextTimeStep | nextTimeEdgeOK, 0, fixed1, &t, &duration);
    for (int step = 0; t >= 0 && step < kMaxSteps; ++step) {
        // Each interesting time must lie inside the media.
        Check(t > last && t < GetMediaDuration(media));
        int32_t size = 0;
        TimeValue start = -1;
        // Asks for one sample at t, at most kMaxSampleBytes long.
        if (GetMediaSample(media, data, kMaxSampleBytes, &size, t, &start, nullptr, nullptr, nullptr, 1, nullptr, nullptr) ==
            noErr) {
            // A read that succeeds must start at t and leave data exactly the size it reports.
            Check(start == t && size == GetHandleSize(data));
        }
        if (type == TimeCodeMediaType) {
            int32_t frame = 0;
            TimeCodeDef def;
            TimeCodeRecord record;
            if (TCGetTimeCodeAtTime(handler, t, &frame, &def, &record) == noErr) {
                Str255 text;
                // text[0] is the string's length byte.
                Check(TCTimeCodeToString(handler, &def, &record, text) == noErr && text[0] <= 16);
            }
        }
        last = t;
        GetMediaNextInterestingTime(media, nextTimeStep, t, fixed1, &t, &duration);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Inputs over 4,194,304 bytes are skipped.
    if (size > (1 << 22)) return 0;
    Handle file = NewHandle(static_cast<Size>(size));
    Handle ref = NewHandle(sizeof(Handle));
    Handle data = NewHandle(0);
    Handle desc = NewHandle(0);
    if (!file || !ref || !data || !desc) __builtin_trap();
    if (size > 0) std::memcpy(*file, bytes, size);
    // The data reference holds the file handle's value, so the movie is read from the handle.
    std::memcpy(*ref, &file, sizeof file);
    Movie movie = nullptr;
    // A refused file is only released; the checks below run only on what opened.
    if (NewMovieFromDataRef(&movie, 0, nullptr, ref, HandleDataHandlerSubType) == noErr) {
        Rect box;
        GetMovieBox(movie, &box);
        TimeValue selection = 0, selectionDuration = 0;
        GetMovieSelection(movie, &selection, &selectionDuration);
        const OSType eyes = VisualMediaCharacteristic;
        WalkMovie(movie, 1, &eyes);
        WalkMovie(movie, 0, nullptr);
        const int32_t tracks = GetMovieTrackCount(movie);
        for (int32_t i = 1; i <= tracks; ++i) {
            const Track track = GetMovieIndTrack(movie, i);
            Check(track != nullptr);
            // Maps times 0, 1, half the duration and the end; anything below -1 fails.
            for (TimeValue t : {0, 1, GetMovieDuration(movie) / 2, GetMovieDuration(movie)}) {
                const TimeValue mediaTime = TrackTimeToMediaTime(t, track);
                Check(mediaTime >= -1);
            }
            // data and desc are reused across all tracks.
            ReadMedia(GetTrackMedia(track), data, desc);
        }
        DisposeMovie(movie);
    }
    DisposeHandle(desc);
    DisposeHandle(data);
    DisposeHandle(ref);
    DisposeHandle(file);
    return 0;
}
