// Where a movie's frames go: its own graphics world or a video output's.
#include "quicktime/movies/moviecalls.h"
#include "quicktime/play/playbackstate.h"
#include "quicktime/play/videooutput.h"

using namespace quicktime;

// The device handle is not used. For a movie PlaybackOf cannot find, the routing is not touched
// and the movie error stays as PlaybackOf set it.
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle) {
    if (const auto playback = PlaybackOf(theMovie)) playback->routing.SetWorld(port);
}

void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh) {
    const auto playback = PlaybackOf(theMovie);
    // An unknown movie gives a null port, and the device handle out is always null.
    if (port) *port = playback ? playback->routing.World() : nullptr;
    if (gdh) *gdh = nullptr;
}

OSErr SetMovieVideoOutput(Movie theMovie, ComponentInstance videoOutput) {
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return GetMoviesError();
    // With a null output the world stays null, so SetVideoOutput receives two nulls and frames go
    // back to the movie's own world. An output that answers noErr but gives no world is refused
    // with paramErr, and the routing is left as it was.
    GWorldPtr world = nullptr;
    if (videoOutput) {
        const auto err = static_cast<OSErr>(QTVideoOutputGetGWorld(videoOutput, &world));
        if (err != noErr) return SetMoviesError(err);
        if (!world) return SetMoviesError(paramErr);
    }
    playback->routing.SetVideoOutput(videoOutput, world);
    return SetMoviesError(noErr);
}

OSErr GetMovieVideoOutputStatus(Movie theMovie) {
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return GetMoviesError();
    SetMoviesError(noErr);
    return playback->routing.OutputFailure();
}

OSErr GetMovieDecompressorStatus(Movie theMovie, CodecType* codecType) {
    // Cleared before the lookup, so an unknown movie still leaves 0 in *codecType.
    if (codecType) *codecType = 0;
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return GetMoviesError();
    SetMoviesError(noErr);
    const NoDecompressor undecompressed = playback->routing.Undecompressed();
    if (codecType) *codecType = undecompressed.type;
    return undecompressed.err;
}
