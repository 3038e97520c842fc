/*
 * Keeps a process-wide registry of open movies and their tracks, media and handlers, and answers
 * the toolbox calls that read them through opaque references. Each reference is a number cast to a
 * pointer, with its kind in the top bits. Find maps that number back to an Entry naming the movie
 * and, for the other kinds, the track. Opening reads a movie with ReadMovie, or falls back to a
 * capture journal, and AdoptMovie then registers it and names its tracks. The exported calls that
 * touch the registry take its one mutex through LockMovies. Each records its result in a
 * per-thread error that GetMoviesError returns.
 */
#include "quicktime/model/movies.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "base/byteorder.h"
#include "quicktime/capture/capturerecovery.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/model/movieatoms.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/file/moviefileio.h"
#include "quicktime/file/movieparse.h"
#include "quicktime/model/movietime.h"
#include "quicktime/play/playbackstate.h"  // up the layers: DisposeMovie makes the movie's play forget it

namespace quicktime {

namespace {

// Identifiers carry their kind in the top bits and count up below them, so
// one of one kind is never taken for another and none is ever reused.
enum class Kind : uint32_t { movie = 1, track = 2, media = 3, handler = 4 };
// The top four bits hold the Kind and the low 28 bits hold the count. For example, count 5 of
// Kind::track gives (2 << 28) | 5, which is 0x20000005.
constexpr int kKindShift = 28;
// 0x0FFFFFFF. Masking keeps the count from spilling into the kind bits.
constexpr uint32_t kCountMask = (1u << kKindShift) - 1;

// What an identifier names. For a movie identifier the track is null. Track, media and handler
// identifiers all carry both the movie and the track.
struct Entry {
    MovieData* movie = nullptr;
    TrackData* track = nullptr;
};

// A file opened by OpenMovieFile, together with the folder handed to ReadMovie when a movie is
// made from it.
struct OpenFile {
    std::shared_ptr<FileBytes> file;
    std::string folder;
};

// entries holds every live identifier, and owned holds the movies that AdoptMovie took, keyed by
// movie id. files maps each resRefNum to its open file. next counts identifiers across all kinds,
// and nextFile is the next file number to try.
struct Movies {
    std::mutex lock;
    std::unordered_map<uint32_t, Entry> entries;
    std::unordered_map<uint32_t, std::unique_ptr<MovieData>> owned;
    std::map<int16_t, OpenFile> files;
    uint32_t next = 1;
    int16_t nextFile = 1;
};

// A function-local static, built on first use and shared by every thread.
Movies& TheMovies() {
    static Movies movies;
    return movies;
}

// Per-thread results, so one thread's call never overwrites the error or notice another thread is
// about to read.
thread_local OSErr tError = noErr;
thread_local std::string tNotice;

// A pointer value above 32 bits becomes 0. Its kind bits are then 0, which matches no Kind, so
// Find rejects it.
uint32_t RefIdOf(const void* p) {
    const auto value = reinterpret_cast<uintptr_t>(p);
    return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

// For example, with next at 7 and Kind::media, the id is 0x30000007 and next becomes 8. It changes
// the shared tables without locking them itself.
uint32_t NewId(Movies& movies, Kind kind, Entry entry) {
    const uint32_t id = static_cast<uint32_t>(kind) << kKindShift | (movies.next++ & kCountMask);
    movies.entries.emplace(id, entry);
    return id;
}

// The kind bits are checked before the lookup, so a track reference passed where a movie is wanted
// fails even though the number exists. The returned pointer stays valid until its identifier is
// erased.
const Entry* Find(const void* ref, Kind kind) {
    const uint32_t id = RefIdOf(ref);
    if (id >> kKindShift != static_cast<uint32_t>(kind)) return nullptr;
    const auto& entries = TheMovies().entries;
    const auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

// The error is set only on failure. On success the caller sets noErr itself.
TrackData* FindTrackOf(const void* ref, Kind kind, OSErr missing) {
    const Entry* entry = Find(ref, kind);
    if (!entry) SetMoviesError(missing);
    return entry ? entry->track : nullptr;
}



// A file holding no movie may be a capture cut short, which its journal
// reads back; null when it is not one. Why it cannot be read back goes
// with the problem.
std::unique_ptr<MovieData> Recovered(const std::shared_ptr<const MovieBytes>& bytes, const FileBytes* file,
                                     std::string* problem) {
    // Bytes from memory have no path and so no journal.
    if (!file) return nullptr;
    auto data = RecoverCapture(bytes, file->Path(), &tNotice);
    // When recovery fails with a notice, the notice is appended to the problem and cleared, so it
    // is reported once, as part of the failure. After a successful recovery the notice stays for
    // GetMovieFileNotice.
    if (!data && !tNotice.empty()) *problem += " (" + tNotice + ")";
    if (!data) tNotice.clear();
    return data;
}

// Reads the movie, or on a read error tries capture recovery, and registers whichever succeeds.
// *theMovie stays null on every failure.
OSErr OpenFrom(Movie* theMovie, std::shared_ptr<const MovieBytes> bytes, const std::string& folder) {
    *theMovie = nullptr;
    // Clears earlier text on this thread so a later GetMovieFileProblem or GetMovieFileNotice
    // reports only this open.
    MovieFileProblem().clear();
    tNotice.clear();
    // Only bytes backed by a file get a filePath and a journal check. Movies from memory skip
    // both.
    const auto* file = dynamic_cast<const FileBytes*>(bytes.get());
    try {
        auto data = ReadMovie(bytes, folder);
        if (file) {
            data->filePath = file->Path();
            // A capture that went on after its save keeps what it added since in its journal.
            RecoverAfterSave(*data, bytes, file->Path(), &tNotice);
        }
        *theMovie = AdoptMovie(std::move(data));
        return SetMoviesError(noErr);
    } catch (const MovieFileError& e) {
        // The reader's reason is kept first. Recovery then clears it on success, or appends its
        // own reason to it.
        MovieFileProblem() = e.problem;
        try {
            if (auto data = Recovered(bytes, file, &MovieFileProblem())) {
                MovieFileProblem().clear();
                // file is non-null here, because Recovered returns null without one.
                data->filePath = file->Path();
                *theMovie = AdoptMovie(std::move(data));
                return SetMoviesError(noErr);
            }
        } catch (const MovieFileError& recovery) {
            // A journal that cannot be read adds its reason. The original read error e.err is
            // still what gets returned.
            MovieFileProblem() += " (its journal: " + recovery.problem + ")";
        } catch (const std::bad_alloc&) {
            // A journal or write queue too large for the memory left: the file stays as it is.
            tNotice.clear();
            MovieFileProblem() += " (not enough memory to recover the interrupted capture it holds)";
            return SetMoviesError(memFullErr);
        }
        // Reached when there is no journal or the journal fails to read back.
        return SetMoviesError(e.err);
    } catch (const std::bad_alloc&) {
        MovieFileProblem() = "not enough memory for the movie";
        return SetMoviesError(memFullErr);
    }
}

// Only two characteristics are known. Visual covers video and MPEG, and the MPEG-track
// characteristic covers MPEG alone. Any other characteristic is false.
bool HasCharacteristic(OSType mediaType, OSType characteristic) {
    if (characteristic == VisualMediaCharacteristic) return mediaType == VideoMediaType || mediaType == MPEGMediaType;
    if (characteristic == kCharacteristicIsAnMPEGTrack) return mediaType == MPEGMediaType;
    return false;
}

// Whether a track takes part in a search over these media types or characteristics.
bool Wanted(const TrackData& track, int16_t count, const OSType* types) {
    // Disabled tracks never count. With no list, or a count of zero or less, every enabled track
    // counts.
    if (!track.enabled) return false;
    if (count <= 0 || !types) return true;
    const OSType mediaType = track.media->mediaType;
    // An entry may match the media type itself, or a characteristic that the type has.
    return std::any_of(types, types + count,
                       [&](OSType type) { return type == mediaType || HasCharacteristic(mediaType, type); });
}

// Either output may be null. Answer({}) at the start of a call writes the defaults, so the outputs
// are set even on an early return.
void Answer(const InterestingTime& found, TimeValue* time, TimeValue* duration) {
    if (time) *time = static_cast<TimeValue>(found.time);
    if (duration) *duration = static_cast<TimeValue>(found.duration);
}

}  // namespace

// Takes no lock of its own. The reason a file fails to open goes to MovieFileProblem.
OSErr OpenMovieFromPath(const std::string& path, Movie* theMovie) {
    *theMovie = nullptr;
    OSErr err = noErr;
    MovieFileProblem().clear();
    auto file = FileBytes::Open(path, &err, &MovieFileProblem());
    if (!file) return SetMoviesError(err);
    return OpenFrom(theMovie, std::move(file), FolderOf(path));
}

// Held until the end of the caller's scope. DisposeMovie ends it early by closing a block.
std::unique_lock<std::mutex> LockMovies() { return std::unique_lock(TheMovies().lock); }

// Three identifiers per track, each pointing at both the movie and the track, so a media or
// handler reference resolves straight to its track.
void NameTrack(MovieData& movie, TrackData& track) {
    Movies& movies = TheMovies();
    track.trackId = NewId(movies, Kind::track, {&movie, &track});
    track.mediaId = NewId(movies, Kind::media, {&movie, &track});
    track.handlerId = NewId(movies, Kind::handler, {&movie, &track});
}

void ForgetTrackNames(const TrackData& track) {
    for (uint32_t id : {track.trackId, track.mediaId, track.handlerId}) TheMovies().entries.erase(id);
}

// The movie is named before its tracks. The registry then owns the data, and the returned Movie is
// the movie id as a reference.
Movie AdoptMovie(std::unique_ptr<MovieData> data) {
    Movies& movies = TheMovies();
    MovieData* movie = data.get();
    movie->id = NewId(movies, Kind::movie, {movie, nullptr});
    for (auto& track : movie->tracks) NameTrack(*movie, *track);
    movies.owned.emplace(movie->id, std::move(data));
    return Ref<Movie>(movie->id);
}

// Resolves only track, media and handler references. A movie reference yields null here.
MovieData* MovieOf(const void* ref) {
    for (Kind kind : {Kind::track, Kind::media, Kind::handler}) {
        if (const Entry* entry = Find(ref, kind)) return entry->movie;
    }
    return nullptr;
}

MovieData* FindMovie(Movie theMovie) {
    const Entry* entry = Find(theMovie, Kind::movie);
    if (!entry) SetMoviesError(invalidMovie);
    return entry ? entry->movie : nullptr;
}

TrackData* FindTrack(Track theTrack) { return FindTrackOf(theTrack, Kind::track, invalidTrack); }

// A null track passes through, since its lookup has already set the error. A track without media
// gives invalidMedia.
TrackData* WithMedia(TrackData* track) {
    if (track && !track->HasMedia()) {
        SetMoviesError(invalidMedia);
        return nullptr;
    }
    return track;
}

// A media or handler identifier names nothing until its track has a media.
TrackData* FindMediaTrack(Media theMedia) { return WithMedia(FindTrackOf(theMedia, Kind::media, invalidMedia)); }
TrackData* FindHandlerTrack(MediaHandler mh) { return WithMedia(FindTrackOf(mh, Kind::handler, invalidMedia)); }

// Returns its argument, so callers can write return SetMoviesError(x).
OSErr SetMoviesError(OSErr err) {
    tError = err;
    return err;
}

}  // namespace quicktime

using namespace quicktime;

OSErr GetMoviesError() { return tError; }

std::string GetMovieFileProblem() { return MovieFileProblem(); }

std::string GetMovieFileNotice() { return tNotice; }

// Only read permission is accepted. *resRefNum is zeroed first, so any failure after the checks
// leaves 0.
OSErr OpenMovieFile(const std::string& path, int16_t* resRefNum, int8_t permission) {
    const auto lock = LockMovies();
    if (!resRefNum || permission != fsRdPerm) return SetMoviesError(paramErr);
    *resRefNum = 0;
    OSErr err = noErr;
    MovieFileProblem().clear();
    auto file = FileBytes::Open(path, &err, &MovieFileProblem());
    if (!file) return SetMoviesError(err);
    Movies& movies = TheMovies();
    // Allowing at most INT16_MAX - 2 open files guarantees the search below finds a free positive
    // number.
    if (movies.files.size() >= INT16_MAX - 1) return SetMoviesError(paramErr);
    // Skips numbers that are not positive or are in use, and wraps from INT16_MAX to 1. For
    // example, if 32767 is taken, the next try is 1.
    while (movies.nextFile <= 0 || movies.files.count(movies.nextFile)) {
        movies.nextFile = static_cast<int16_t>(movies.nextFile <= 0 || movies.nextFile == INT16_MAX ? 1 : movies.nextFile + 1);
    }
    movies.files.emplace(movies.nextFile, OpenFile{std::move(file), FolderOf(path)});
    *resRefNum = movies.nextFile++;
    return SetMoviesError(noErr);
}

// paramErr when the number is not open.
OSErr CloseMovieFile(int16_t resRefNum) {
    const auto lock = LockMovies();
    return SetMoviesError(TheMovies().files.erase(resRefNum) ? noErr : paramErr);
}

// Every output is reset before any check, so each holds its default on failure. resId is always -1
// and the flags are ignored.
OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, StringPtr resName,
                       int16_t /*newMovieFlags*/, Boolean* dataRefWasChanged) {
    const auto lock = LockMovies();
    if (!theMovie) return SetMoviesError(paramErr);
    *theMovie = nullptr;
    if (resId) *resId = -1;
    if (resName) resName[0] = 0;
    if (dataRefWasChanged) *dataRefWasChanged = false;
    const auto& files = TheMovies().files;
    const auto it = files.find(resRefNum);
    if (it == files.end()) return SetMoviesError(paramErr);
    // The table keeps its file, so several movies may be made from one resRefNum.
    return OpenFrom(theMovie, it->second.file, it->second.folder);
}

// dataRef must be a handle whose contents are a Handle to the movie's bytes. Only the handle data
// reference type is taken.
OSErr NewMovieFromDataRef(Movie* theMovie, int16_t /*flags*/, int16_t* id, Handle dataRef, OSType dataRefType) {
    const auto lock = LockMovies();
    if (!theMovie) return SetMoviesError(paramErr);
    *theMovie = nullptr;
    if (id) *id = -1;
    if (dataRefType != HandleDataHandlerSubType) return SetMoviesError(paramErr);
    // Too small to hold a Handle value.
    if (GetHandleSize(dataRef) < static_cast<Size>(sizeof(Handle))) return SetMoviesError(paramErr);
    Handle bytes = nullptr;
    // Copies the inner Handle out of the outer handle's storage, without assuming it is aligned.
    std::memcpy(&bytes, *dataRef, sizeof bytes);
    const Size size = GetHandleSize(bytes);
    // An invalid inner handle is reported through MemError and is turned into paramErr.
    if (MemError() != noErr) return SetMoviesError(paramErr);
    try {
        auto memory = std::make_shared<MemoryBytes>(*bytes, static_cast<size_t>(size));
        // An empty folder, since bytes in memory have no location to resolve references against.
        return OpenFrom(theMovie, std::move(memory), {});
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}

void DisposeMovie(Movie theMovie) {
    // Ended after the lock: a movie still writing its file waits for its samples to be written.
    std::unique_ptr<MovieData> disposed;
    {
        const auto lock = LockMovies();
        MovieData* movie = FindMovie(theMovie);
        if (!movie) return;
        Movies& movies = TheMovies();
        // Track names are erased first, so references to the movie's tracks fail from now on.
        for (const auto& track : movie->tracks) ForgetTrackNames(*track);
        movies.entries.erase(movie->id);
        if (const auto owned = movies.owned.find(movie->id); owned != movies.owned.end()) {
            disposed = std::move(owned->second);
            movies.owned.erase(owned);
        }
    }
    disposed.reset();
    // Its play state ends its sequences, which must not wait under the lock.
    ForgetMoviePlayback(theMovie);
    SetMoviesError(noErr);
}

int32_t GetMovieTrackCount(Movie theMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return 0;
    SetMoviesError(noErr);
    return static_cast<int32_t>(movie->tracks.size());
}

Track GetMovieIndTrack(Movie theMovie, int32_t index) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return nullptr;
    // Track indexes are 1-based.
    if (index < 1 || static_cast<size_t>(index) > movie->tracks.size()) {
        SetMoviesError(invalidTrack);
        return nullptr;
    }
    SetMoviesError(noErr);
    return Ref<Track>(movie->tracks[static_cast<size_t>(index) - 1]->trackId);
}

Track GetMovieIndTrackType(Movie theMovie, int32_t index, OSType trackType, int32_t flags) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return nullptr;
    // Only a search by media type is supported.
    if (flags != movieTrackMediaType) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    int32_t seen = 0;
    for (const auto& track : movie->tracks) {
        // index counts only the tracks of trackType, starting at 1. An index of zero or less never
        // matches and ends in invalidTrack.
        if (track->media->mediaType == trackType && ++seen == index) {
            SetMoviesError(noErr);
            return Ref<Track>(track->trackId);
        }
    }
    SetMoviesError(invalidTrack);
    return nullptr;
}

Media GetTrackMedia(Track theTrack) {
    const auto lock = LockMovies();
    const TrackData* track = WithMedia(FindTrack(theTrack));
    if (!track) return nullptr;
    SetMoviesError(noErr);
    return Ref<Media>(track->mediaId);
}

MediaHandler GetMediaHandler(Media theMedia) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return nullptr;
    SetMoviesError(noErr);
    return Ref<MediaHandler>(track->handlerId);
}

void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName, OSType* creatorManufacturer) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return;
    const MediaData& media = *track->media;
    if (mediaType) *mediaType = media.mediaType;
    if (creatorName) {
        // A Pascal string: a length byte, then at most 255 bytes of the name. Longer names are
        // cut.
        const size_t length = std::min<size_t>(media.handlerName.size(), 255);
        creatorName[0] = static_cast<unsigned char>(length);
        std::memcpy(creatorName + 1, media.handlerName.data(), length);
    }
    // Each of those fields is 4 bytes, so the manufacturer sits at offset 20 and needs an atom of
    // at least 24 bytes. A shorter atom gives 0.
    if (creatorManufacturer) {
        // The handler atom: size, type, version and flags, component type, subtype, manufacturer.
        *creatorManufacturer = media.handlerAtom.size() >= 24 ? load_be32(&media.handlerAtom[20]) : 0;
    }
    SetMoviesError(noErr);
}

TimeScale GetMediaTimeScale(Media theMedia) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return 0;
    SetMoviesError(noErr);
    return track->media->timeScale;
}

TimeValue GetMediaDuration(Media theMedia) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return 0;
    SetMoviesError(noErr);
    return static_cast<TimeValue>(track->media->samples.Duration());
}

int32_t GetMediaSampleCount(Media theMedia) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return 0;
    SetMoviesError(noErr);
    return static_cast<int32_t>(track->media->samples.Count());
}

int32_t GetMediaSampleDescriptionCount(Media theMedia) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return 0;
    SetMoviesError(noErr);
    return static_cast<int32_t>(track->media->descriptions.size());
}

namespace {

// index is 1-based. The handle is resized to the description's exact size before the copy.
OSErr CopyDescription(const MediaData& media, size_t index, SampleDescriptionHandle descH) {
    if (index < 1 || index > media.descriptions.size()) return paramErr;
    const std::vector<uint8_t>& description = media.descriptions[index - 1];
    const Handle h = reinterpret_cast<Handle>(descH);
    SetHandleSize(h, static_cast<Size>(description.size()));
    if (const OSErr err = MemError()) return err;
    std::memcpy(*h, description.data(), description.size());
    return noErr;
}

}  // namespace

void GetMediaSampleDescription(Media theMedia, int32_t index, SampleDescriptionHandle descH) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return;
    // A negative index is caught before the cast to size_t would turn it into a huge value.
    SetMoviesError(index < 1 ? paramErr : CopyDescription(*track->media, static_cast<size_t>(index), descH));
}

OSErr GetMediaSample(Media theMedia, Handle dataOut, int32_t maxSizeToGrow, int32_t* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle descH,
                     int32_t* sampleDescriptionIndex, int32_t /*maxNumberOfSamples*/, int32_t* numberOfSamples,
                     int16_t* sampleFlags) {
    const auto lock = LockMovies();
    const TrackData* track = FindMediaTrack(theMedia);
    // FindMediaTrack has already set the error, so it is returned directly.
    if (!track) return invalidMedia;
    const MediaData& media = *track->media;
    const SampleTable& samples = media.samples;
    // time is in the media's time scale and must lie in [0, Duration). An empty table always gives
    // invalidTime.
    if (time < 0 || time >= samples.Duration() || samples.Count() == 0) return SetMoviesError(invalidTime);
    const uint32_t index = samples.IndexAt(time);
    const uint32_t description = samples.DescriptionOf(index);
    if (descH) {
        if (const OSErr err = CopyDescription(media, description, descH)) return SetMoviesError(err);
    }
    if (dataOut) {
        const uint32_t bytes = samples.SizeOf(index);
        // The size must fit the int32 output. A positive maxSizeToGrow caps it, while zero or a
        // negative value sets no cap.
        if (bytes > static_cast<uint32_t>(INT32_MAX) || (maxSizeToGrow > 0 && bytes > static_cast<uint32_t>(maxSizeToGrow))) {
            return SetMoviesError(paramErr);
        }
        OSErr err = noErr;
        // Finds where this sample's bytes are stored, and fails with the error it sets.
        const auto source = SampleSource(media, index, &err);
        if (!source) return SetMoviesError(err);
        // The handle is resized to the sample before the read fills it.
        SetHandleSize(dataOut, static_cast<Size>(bytes));
        if ((err = MemError()) != noErr) return SetMoviesError(err);
        if ((err = source->Read(samples.OffsetOf(index), *dataOut, bytes)) != noErr) return SetMoviesError(err);
        if (size) *size = static_cast<int32_t>(bytes);
    } else if (size) {
        *size = static_cast<int32_t>(samples.SizeOf(index));
    }
    if (sampleTime) *sampleTime = static_cast<TimeValue>(samples.StartOf(index));
    if (durationPerSample) *durationPerSample = static_cast<TimeValue>(samples.DurationOf(index));
    if (sampleDescriptionIndex) *sampleDescriptionIndex = static_cast<int32_t>(description);
    // Exactly one sample is described, whatever maximum was asked for.
    if (numberOfSamples) *numberOfSamples = 1;
    // A sync sample has no flags. Any other sample is marked not-sync.
    if (sampleFlags) *sampleFlags = samples.IsSync(index) ? 0 : mediaSampleNotSync;
    return SetMoviesError(noErr);
}

TimeScale GetMovieTimeScale(Movie theMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return 0;
    SetMoviesError(noErr);
    return movie->timeScale;
}

TimeValue GetMovieDuration(Movie theMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return 0;
    SetMoviesError(noErr);
    return static_cast<TimeValue>(movie->Duration());
}

void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return;
    if (selectionTime) *selectionTime = movie->selectionTime;
    if (selectionDuration) *selectionDuration = movie->selectionDuration;
    SetMoviesError(noErr);
}

// Uses the entry directly because the conversion needs both the track and its movie's time scale.
// A bad reference returns -1.
TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack) {
    const auto lock = LockMovies();
    const Entry* entry = Find(theTrack, Kind::track);
    if (!entry) {
        SetMoviesError(invalidTrack);
        return -1;
    }
    SetMoviesError(noErr);
    return static_cast<TimeValue>(TrackTimeToMedia(*entry->track, entry->movie->timeScale, value));
}

void GetMovieNextInterestingTime(Movie theMovie, int16_t interestingTimeFlags, int16_t numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
    const auto lock = LockMovies();
    // Defaults are written before the lookup, so the outputs are set even when the movie is
    // invalid.
    Answer({}, interestingTime, interestingDuration);
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return;
    SetMoviesError(noErr);
    // Only nextTimeStep is supported. Other flags get the defaults, with noErr.
    if (!(interestingTimeFlags & nextTimeStep)) return;
    // A rate of zero searches forward.
    const bool forward = rate >= 0;
    const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
    InterestingTime best;
    for (const auto& track : movie->tracks) {
        if (!Wanted(*track, numMediaTypes, whichMediaTypes)) continue;
        const InterestingTime found = TrackSampleStart(*track, movie->timeScale, time, forward, edgeOK);
        if (found.time < 0) continue;
        // Takes the sample start nearest in the search direction, breaking a tie with the shorter
        // duration. For example, going forward with one track at 600 for 20 and another at 600 for
        // 10, the second track wins.
        const bool better = best.time < 0 || (forward ? found.time < best.time : found.time > best.time) ||
                            (found.time == best.time && found.duration < best.duration);
        if (better) best = found;
    }
    Answer(best, interestingTime, interestingDuration);
}

void GetMediaNextInterestingTime(Media theMedia, int16_t interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
    const auto lock = LockMovies();
    Answer({}, interestingTime, interestingDuration);
    const TrackData* track = FindMediaTrack(theMedia);
    if (!track) return;
    SetMoviesError(noErr);
    if (!(interestingTimeFlags & nextTimeStep)) return;
    // Works in the media's own time, without going through the track's edits.
    Answer(MediaSampleStart(*track->media, time, rate >= 0, (interestingTimeFlags & nextTimeEdgeOK) != 0),
           interestingTime, interestingDuration);
}

ComponentResult MediaHasCharacteristic(MediaHandler mh, OSType characteristic, Boolean* hasIt) {
    const auto lock = LockMovies();
    const TrackData* track = FindHandlerTrack(mh);
    if (!track) return invalidMedia;
    // hasIt is required. A missing pointer gives paramErr.
    if (!hasIt) return SetMoviesError(paramErr);
    *hasIt = HasCharacteristic(track->media->mediaType, characteristic);
    return SetMoviesError(noErr);
}

ComponentResult MediaGetPublicInfo(MediaHandler mh, OSType /*infoSelector*/, void* /*infoDataPtr*/, Size* /*ioDataSize*/) {
    const auto lock = LockMovies();
    if (!FindHandlerTrack(mh)) return invalidMedia;
    // No handler here publishes information (an MPEG track's rate is not known).
    SetMoviesError(noErr);
    // The movie error is noErr, but the call itself returns badComponentSelector for every
    // selector.
    return badComponentSelector;
}
