/*
 * Keeps each movie's playback state in one process-wide map, guarded by a mutex and keyed by the
 * movie. PlaybackOf finds an entry or makes one. Making an entry reads the movie's time scale (600
 * when it has none), gives it a new time base in that scale, and inserts it unless another thread
 * did so first. Entries are shared pointers, so a task or caller that holds one keeps a usable
 * state after ForgetMoviePlayback erases it from the map. PlayRangeOf turns the stored segment
 * into a begin and end clamped to the movie's duration.
 */
#include "quicktime/play/playbackstate.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "quicktime/time/moviecallbacks.h"
#include "quicktime/movies/moviecalls.h"

namespace quicktime {

namespace {

struct PlaybackRegistry {
    std::mutex lock;
    std::unordered_map<Movie, std::shared_ptr<MoviePlayback>> movies;
};

PlaybackRegistry& ThePlaybackRegistry() {
    static PlaybackRegistry registry;
    return registry;
}

}  // namespace

void DisposeMovieTimeBase::operator()(TimeBase tb) const {
    // The callbacks on the time base are disposed of before the time base itself.
    DisposeCallBacksOf(tb);
    DisposeTimeBase(tb);
}

// The segment is clamped into 0..duration, and the sum is taken in int64_t. With duration 1000, a
// segment starting at 900 with duration 300 gives 900..1000. A start of 1200 gives 1000..1000. A
// negative duration gives an end of 0.
PlayRange PlayRangeOf(const MoviePlayback& playback, TimeValue duration) {
    const int64_t end = std::max<int64_t>(duration, 0);
    if (playback.segmentStart < 0) return {0, end};
    const int64_t begin = std::min<int64_t>(playback.segmentStart, end);
    return {begin, std::clamp<int64_t>(int64_t{playback.segmentStart} + playback.segmentDuration, begin, end)};
}

std::shared_ptr<MoviePlayback> PlaybackOf(Movie movie) {
    PlaybackRegistry& registry = ThePlaybackRegistry();
    {
        std::lock_guard guard(registry.lock);
        const auto it = registry.movies.find(movie);
        if (it != registry.movies.end()) {
            SetMoviesError(noErr);
            return it->second;
        }
    }
    // The scale is looked up and the time base made outside the lock, so these calls never run
    // while the registry lock is held. A failed scale lookup marks an unknown movie, which is
    // answered null with that error.
    const TimeScale scale = GetMovieTimeScale(movie);
    if (GetMoviesError() != noErr) return nullptr;
    auto playback = std::make_shared<MoviePlayback>();
    playback->movie = movie;
    playback->scale = scale > 0 ? scale : 600;
    playback->timeBase.reset(NewTimeBase());
    if (!playback->timeBase) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
    TimeRecord zero;
    zero.scale = playback->scale;
    SetTimeBaseTime(playback->timeBase.get(), &zero);
    // If another thread's entry is already there, the playback made here is dropped as this call
    // returns, and its deleter disposes of its time base.
    std::lock_guard guard(registry.lock);
    // Another thread may have made it meanwhile; the first one made stays.
    return registry.movies.emplace(movie, std::move(playback)).first->second;
}

// The registry is copied under the lock. This lets MoviesTask(nullptr) task each movie without the
// lock held, and a movie disposed of during a task does not disturb the loop.
std::vector<std::shared_ptr<MoviePlayback>> AllPlayback() {
    PlaybackRegistry& registry = ThePlaybackRegistry();
    std::lock_guard guard(registry.lock);
    std::vector<std::shared_ptr<MoviePlayback>> all;
    all.reserve(registry.movies.size());
    for (const auto& [movie, playback] : registry.movies) all.push_back(playback);
    return all;
}

void ForgetMoviePlayback(Movie movie) {
    // Declared before the guard, so the guard is destroyed first. The lock is released before the
    // last reference, with its time base and callbacks, is destroyed.
    std::shared_ptr<MoviePlayback> forgotten;
    PlaybackRegistry& registry = ThePlaybackRegistry();
    std::lock_guard guard(registry.lock);
    const auto it = registry.movies.find(movie);
    if (it == registry.movies.end()) return;
    forgotten = std::move(it->second);
    registry.movies.erase(it);
}

}  // namespace quicktime
