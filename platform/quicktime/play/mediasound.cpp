// The sound output each media handler is told to play through.
#include <mutex>
#include <unordered_map>

#include "quicktime/movies/moviecalls.h"
#include "quicktime/play/movieplayback.h"

namespace {

// One output per handler, shared by every thread.
struct SoundOutputs {
    std::mutex lock;
    std::unordered_map<MediaHandler, Component> byHandler;
};

SoundOutputs& TheOutputs() {
    static SoundOutputs outputs;
    return outputs;
}

// The movies lock is released on return, before the outputs lock is taken, so the two are never
// held together.
bool KnownHandler(MediaHandler mh) {
    const auto lock = quicktime::LockMovies();
    return quicktime::FindHandlerTrack(mh) != nullptr;
}

}  // namespace

OSErr MediaSetSoundOutputComponent(MediaHandler mh, Component outputComponent) {
    if (!KnownHandler(mh)) return invalidMedia;
    SoundOutputs& outputs = TheOutputs();
    std::lock_guard guard(outputs.lock);
    // A later call for the same handler replaces the earlier output.
    outputs.byHandler[mh] = outputComponent;
    return quicktime::SetMoviesError(noErr);
}

OSErr MediaGetSoundOutputComponent(MediaHandler mh, Component* outputComponent) {
    if (!outputComponent) return quicktime::SetMoviesError(paramErr);
    *outputComponent = nullptr;
    if (!KnownHandler(mh)) return invalidMedia;
    SoundOutputs& outputs = TheOutputs();
    std::lock_guard guard(outputs.lock);
    const auto it = outputs.byHandler.find(mh);
    if (it != outputs.byHandler.end()) *outputComponent = it->second;
    return quicktime::SetMoviesError(noErr);
}
