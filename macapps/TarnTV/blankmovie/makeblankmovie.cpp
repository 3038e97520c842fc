// Writes the player's blank movie: one black 720×486 '2vuy' frame at 29.97
// frames per second, without a timecode track, through the movie layer's
// own writer. The build runs it; the movie is not kept in the source tree.
#include <cstdio>
#include <cstring>

#include "base/byteorder.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/moviestorage.h"

namespace {

constexpr int16_t kWidth = 720, kHeight = 486;
constexpr uint32_t kFrameBytes = uint32_t(kWidth) * kHeight * 2;
constexpr TimeScale kScale = 30000;
constexpr TimeValue kFrameDuration = 1001;

bool AddBlackFrame(Movie movie) {
    const Track video = NewMovieTrack(movie, Fixed(kWidth) << 16, Fixed(kHeight) << 16, 0);
    const Media media = NewTrackMedia(video, VideoMediaType, kScale, nullptr, 0);
    if (!video || !media) return false;
    const ImageDescriptionHandle desc = quicktime::NewPictureDescription('2vuy', kWidth, kHeight);
    // Black in 8-bit 4:2:2: Cb Y Cr Y = 128 16 128 16.
    Handle frame = NewHandle(kFrameBytes);
    for (uint32_t i = 0; i < kFrameBytes; i += 4) store_be32(reinterpret_cast<uint8_t*>(*frame) + i, 0x80108010);
    const bool made = AddMediaSample(media, frame, 0, kFrameBytes, kFrameDuration,
                                     reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr) == noErr &&
                      InsertMediaIntoTrack(video, 0, 0, kFrameDuration, fixed1) == noErr;
    DisposeHandle(frame);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <movie path>\n", argv[0]);
        return 2;
    }
    const Movie movie = NewMovie(0);
    Handle ref = nullptr;
    OSType type = 0;
    bool written = AddBlackFrame(movie) &&
                   QTNewDataReferenceFromFullPathCFString(argv[1], kQTNativeDefaultPathStyle, 0, &ref, &type) == noErr;
    if (written) {
        const Movie flat = FlattenMovieDataToDataRef(movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                                     ref, type, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile);
        written = flat != nullptr;
        if (flat) DisposeMovie(flat);
    }
    if (ref) DisposeHandle(ref);
    DisposeMovie(movie);
    if (!written) std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
    return written ? 0 : 1;
}
