// The movie model's saves (in place, as a reference movie, self-contained),
// the size of the movie atom they write, and the hidden timecode track.
#include <algorithm>

#include "TarnTV/mymovie.h"
#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/movies/timecodemedia.h"

namespace tarntv {

namespace {

// A save writes the movie with the box it was opened with; the window gets
// its own box back afterwards.
class OriginalBox {
public:
    OriginalBox(Movie movie, const Rect& original) : movie_(movie) {
        GetMovieBox(movie_, &shown_);
        SetMovieBox(movie_, &original);
    }
    ~OriginalBox() { SetMovieBox(movie_, &shown_); }
    OriginalBox(const OriginalBox&) = delete;
    OriginalBox& operator=(const OriginalBox&) = delete;

private:
    Movie movie_;
    Rect shown_;
};

// Writes the movie into an open storage and closes it: a write that fails
// to reach the disk is reported, whichever step finds it.
OSErr writeStorage(Movie movie, DataHandler storage, OSErr (*write)(Movie, DataHandler)) {
    const OSErr written = write(movie, storage);
    const OSErr closed = CloseMovieStorage(storage);
    return written != noErr ? written : closed;
}

// Saves the movie into a new file at `path`, with the box it was opened with.
template <typename Save>
OSErr saveToPath(Movie movie, const Rect& openedBox, const std::string& path, Save save) {
    if (!movie) return paramErr;
    const OriginalBox box(movie, openedBox);
    Handle made = nullptr;
    OSType type = 0;
    const OSErr err = QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &made, &type);
    const quicktime::OwnedHandle<> dataRef(made);
    if (err != noErr) return err;
    return save(movie, dataRef.get(), type);
}

}  // namespace

OSErr MyMovie::updateMovieFile() {
    const Movie movie = qtMovie();
    if (!movie) return paramErr;
    const OriginalBox box(movie, m_origBoxRect);
    Handle made = nullptr;
    OSType type = 0;
    OSErr err = GetMovieDefaultDataRef(movie, &made, &type);
    const quicktime::OwnedHandle<> dataRef(made);
    if (err != noErr) return err;
    DataHandler storage = nullptr;
    if ((err = OpenMovieStorage(dataRef.get(), type, kDataHCanRead | kDataHCanWrite, &storage)) != noErr) return err;
    return writeStorage(movie, storage, UpdateMovieInStorage);
}

OSErr MyMovie::saveToFile(const std::string& path, OSType creator) {
    return saveToPath(qtMovie(), m_origBoxRect, path, [&](Movie movie, Handle dataRef, OSType type) {
        DataHandler storage = nullptr;
        const OSErr err = CreateMovieStorage(dataRef, type, creator ? creator : kDefaultCreator, smSystemScript,
                                             createMovieFileDeleteCurFile, &storage, nullptr);
        return err != noErr ? err : writeStorage(movie, storage, AddMovieToStorage);
    });
}

OSErr MyMovie::flattenToFile(const std::string& path, OSType creator) {
    return saveToPath(qtMovie(), m_origBoxRect, path, [&](Movie movie, Handle dataRef, OSType type) {
        const Movie flattened = FlattenMovieDataToDataRef(
            movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData, dataRef, type,
            creator ? creator : kDefaultCreator, smSystemScript,
            createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
        if (!flattened) {
            const OSErr err = GetMoviesError();
            fnd::log("Error in FlattenMovieDataToDataRef()\n");
            return err;
        }
        DisposeMovie(flattened);
        return noErr;
    });
}

uint32_t MyMovie::getMovieResourceSize() {
    if (!qtMovie()) return 0;
    const quicktime::OwnedHandle<> atom(NewHandle(0));
    if (!atom || PutMovieIntoHandle(qtMovie(), atom.get()) != noErr) return 0;
    return uint32_t(GetHandleSize(atom.get()));
}

OSErr MyMovie::addDummyTimecodeTrackToMovie() {
    if (!m_movieTrack) return invalidTrack;
    // Without a frame duration there is nothing to count frames by.
    if (m_avgDuration <= 0) return paramErr;
    const TimeScale scale = GetMediaTimeScale(m_movieMedia);
    const TimeValue duration = GetMediaDuration(m_movieMedia);
    const Fixed width = Fixed(m_origBoxRect.right - m_origBoxRect.left) << 16;
    const Track track = NewMovieTrack(qtMovie(), width, 20 << 16, 0);
    if (!track) return GetMoviesError();
    const Media media = NewTrackMedia(track, TimeCodeMediaType, scale, nullptr, 0);
    if (!media) return GetMoviesError();
    SetTrackEnabled(track, false);
    if (const ComponentResult err = TCSetTimeCodeFlags(GetMediaHandler(media), 0, tcdfShowTimeCode)) {
        return OSErr(err);
    }
    if (const OSErr err = addTimecodeSample(media, scale, duration)) return err;
    if (const OSErr err = InsertMediaIntoTrack(track, 0, 0, duration, fixed1)) return err;
    return AddTrackReference(m_movieTrack, track, TimeCodeMediaType, nullptr);
}

// One sample lasting the whole video media: frame 0, 00:00:00:00, counted
// at the video's own time scale and average frame duration.
OSErr MyMovie::addTimecodeSample(Media media, TimeScale scale, TimeValue duration) const {
    const quicktime::OwnedHandle<TimeCodeDescription> description(
        reinterpret_cast<TimeCodeDescriptionHandle>(NewHandleClear(sizeof(TimeCodeDescription))));
    const quicktime::OwnedHandle<> sample(NewHandle(4));
    if (!description || !sample) return MemError();
    TimeCodeDescription& stored = **description;
    stored.descSize = sizeof(TimeCodeDescription);
    stored.dataFormat = TimeCodeMediaType;
    stored.timeCodeDef.flags = tc24HourMax;
    stored.timeCodeDef.fTimeScale = scale;
    stored.timeCodeDef.frameDuration = m_avgDuration;
    stored.timeCodeDef.numFrames = uint8_t(std::clamp(double(scale) / m_avgDuration + 0.5, 0.0, 255.0));
    store_be32(*sample, 0);
    if (const OSErr err = BeginMediaEdits(media)) return err;
    if (const OSErr err = AddMediaSample(media, sample.get(), 0, 4, duration,
                                         reinterpret_cast<SampleDescriptionHandle>(description.get()), 1, 0,
                                         nullptr)) {
        return err;
    }
    return EndMediaEdits(media);
}

}  // namespace tarntv
