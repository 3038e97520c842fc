#include "quicktime/movies/moviecreate.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/model/editlist.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/model/movieatoms.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/file/moviefileio.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/model/sampledescriptions.h"
#include "quicktime/capture/samplewriter.h"

using namespace quicktime;

namespace {

std::array<uint8_t, 36> IdentityMatrix() {
    std::array<uint8_t, 36> m{};
    store_be32(&m[0], fixed1);
    store_be32(&m[16], fixed1);
    store_be32(&m[32], 0x40000000);  // w, 2.30
    return m;
}

// The index (from 1) of the media's self reference, made when it has none:
// added samples are written into whatever file the movie is saved to.
int16_t SelfReferenceIndex(MediaData& media) {
    auto& refs = media.dataReferences;
    const auto self = std::find_if(refs.begin(), refs.end(), [](const DataReference& r) { return r.IsSelf(); });
    if (self != refs.end()) return static_cast<int16_t>(self - refs.begin() + 1);
    refs.push_back({AliasDataHandlerSubType, 1, {}, {}});
    return static_cast<int16_t>(refs.size());
}

// The caller's description checked and brought into the handed-out form,
// pointing at the media's self reference; empty when it is not one.
std::vector<uint8_t> CheckedDescription(MediaData& media, SampleDescriptionHandle descH) {
    const Handle h = reinterpret_cast<Handle>(descH);
    const Size held = GetHandleSize(h);
    if (MemError() != noErr || held < static_cast<Size>(sizeof(SampleDescription))) return {};
    const int32_t size = (*descH)->descSize;
    if (size < static_cast<int32_t>(sizeof(SampleDescription)) || size > held) return {};
    try {
        const std::vector<uint8_t> stored =
            DescriptionToStored(media.mediaType, std::vector<uint8_t>(*h, *h + size));
        std::vector<uint8_t> description = DescriptionFromStored(media.mediaType, stored.data(), stored.size());
        const int16_t ref = SelfReferenceIndex(media);
        std::memcpy(description.data() + offsetof(SampleDescription, dataRefIndex), &ref, sizeof ref);
        return description;
    } catch (const MovieFileError&) {
        return {};
    }
}

// Samples as the adding calls take them: `count` samples of size / count
// bytes each, one after another at `bytes`.
struct SampleRun {
    const uint8_t* bytes;
    uint32_t size;
    TimeValue durationEach;
    SampleDescriptionHandle description;
    int32_t count;
    int16_t flags;
};

// With the lock held: the index (from 1) of the description the samples
// take, the caller's added to the media unless it has the same one (then
// `added` is set), or the last sample's when none is given; 0 when refused.
uint32_t DescriptionIndexFor(MediaData& media, SampleDescriptionHandle descH, bool* added) {
    *added = false;
    const SampleTable& samples = media.samples;
    if (!descH) {
        // Only a sample added since the movie was made or opened lends its description.
        const bool lends = samples.Count() > 0 && (media.writing || samples.IsAdded(samples.Count() - 1));
        return lends ? samples.DescriptionOf(samples.Count() - 1) : 0;
    }
    std::vector<uint8_t> description = CheckedDescription(media, descH);
    if (description.empty()) return 0;
    const auto same = std::find(media.descriptions.begin(), media.descriptions.end(), description);
    if (same == media.descriptions.end()) {
        media.descriptions.push_back(std::move(description));
        *added = true;
        return static_cast<uint32_t>(media.descriptions.size());
    }
    return static_cast<uint32_t>(same - media.descriptions.begin() + 1);
}

// With the lock held: the journal of the file a track's media writes into
// learns the track and its descriptions before its samples, so that a
// capture cut short can be read back (capturejournal.h).
void JournalTrack(SampleWriter& writer, const MovieData& movie, const TrackData& track) {
    const MediaData& media = *track.media;
    std::vector<std::vector<uint8_t>> stored;
    for (size_t i = writer.JournaledDescriptions(track.trackID); i < media.descriptions.size(); ++i) {
        stored.push_back(DescriptionToStored(media.mediaType, media.descriptions[i]));
    }
    writer.JournalTrack({track.trackID, media.mediaType, media.timeScale, movie.timeScale, track.width, track.height},
                        stored);
}

// With the lock held: the run into a media that keeps its samples in memory.
OSErr AddInMemory(Media theMedia, MediaData& media, const SampleRun& run, uint32_t descriptionIndex,
                  TimeValue* sampleTime) {
    const auto count = static_cast<uint32_t>(run.count);
    if (!media.added) media.added = std::make_shared<MemoryBytes>();
    const TimeValue start = static_cast<TimeValue>(media.samples.Duration());
    const uint64_t offset = media.added->Append(run.bytes, run.size);
    media.samples.Append(count, run.size / count, static_cast<uint32_t>(run.durationEach), descriptionIndex, offset,
                         (run.flags & mediaSampleNotSync) == 0, true);
    if (sampleTime) *sampleTime = start;
    MovieOf(theMedia)->changed = true;
    return SetMoviesError(noErr);
}

// With the lock held: the writer the run goes to (whose journal has learnt
// the track), the index of its description (0, with the error set, when
// refused) and the track's ID; the run is added in
// memory at once (writer null, index not 0) where the media writes no file.
std::shared_ptr<SampleWriter> PrepareAdd(Media theMedia, const SampleRun& run, uint32_t* descriptionIndex,
                                         uint32_t* trackID, TimeValue* sampleTime) {
    *descriptionIndex = 0;
    const auto count = static_cast<uint32_t>(run.count);
    TrackData* track = FindMediaTrack(theMedia);
    if (!track) return nullptr;
    MediaData& media = *track->media;
    SampleTable& samples = media.samples;
    if (run.count <= 0 || run.size % count != 0 || run.durationEach <= 0) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    try {
        bool newDescription = false;
        const uint32_t index = DescriptionIndexFor(media, run.description, &newDescription);
        if (index == 0 || !samples.Fits(count, static_cast<uint32_t>(run.durationEach))) {
            if (index != 0 && newDescription) media.descriptions.pop_back();
            SetMoviesError(paramErr);
            return nullptr;
        }
        if (!media.writing && AddInMemory(theMedia, media, run, index, sampleTime) != noErr) return nullptr;
        if (media.writing) JournalTrack(*media.writing, *MovieOf(theMedia), *track);
        *descriptionIndex = index;
        *trackID = track->trackID;
        return media.writing;
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
}

// Adds the run to the media. A media writing into the movie's file hands
// the bytes to the file's writer without the lock (it may wait there for
// room in its queue) and enters them in its table where the writer put
// them; any other keeps them in memory until a save. A save in place
// closes the media's writer and starts another while it holds adds off: an
// add that waited for it goes to the writer the media has then.
OSErr AddSamples(Media theMedia, const SampleRun& run, TimeValue* sampleTime) {
    const auto count = static_cast<uint32_t>(run.count);
    const bool sync = (run.flags & mediaSampleNotSync) == 0;
    uint32_t descriptionIndex = 0, trackID = 0;
    std::shared_ptr<SampleWriter> writer;
    std::unique_lock<std::mutex> adding;
    for (;;) {
        {
            const auto lock = LockMovies();
            if (writer) {
                const TrackData* track = FindMediaTrack(theMedia);
                if (!track) return GetMoviesError();
                if (track->media->writing == writer) break;
            }
            writer = PrepareAdd(theMedia, run, &descriptionIndex, &trackID, sampleTime);
            if (!writer) return descriptionIndex != 0 ? SetMoviesError(noErr) : GetMoviesError();
        }
        // Taken without the movie calls' lock; the media may have been saved meanwhile.
        if (adding) adding.unlock();
        adding = writer->HoldAdds();
    }
    uint64_t offset = 0;
    SampleWriter::Failure failure;
    const JournalSamples entry{trackID, 0, run.size / count, count, static_cast<uint32_t>(run.durationEach),
                               descriptionIndex, sync};
    const OSErr err = writer->Append(run.bytes, run.size, &offset, &failure, &entry);
    const auto lock = LockMovies();
    TrackData* track = FindMediaTrack(theMedia);
    if (!track) return GetMoviesError();
    if (err != noErr) {
        ForgetLostSamples(*MovieOf(theMedia), *writer, failure);
        return SetMoviesError(err);
    }
    SampleTable& samples = track->media->samples;
    const TimeValue start = static_cast<TimeValue>(samples.Duration());
    try {
        if (!samples.Append(count, run.size / count, static_cast<uint32_t>(run.durationEach), descriptionIndex, offset,
                            sync, false)) {
            return SetMoviesError(paramErr);
        }
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
    if (sampleTime) *sampleTime = start;
    MovieOf(theMedia)->changed = true;
    return SetMoviesError(noErr);
}

}  // namespace

void quicktime::ForgetLostSamples(MovieData& movie, SampleWriter& writer, const SampleWriter::Failure& failure) {
    uint64_t lost = 0;
    for (const auto& track : movie.tracks) {
        MediaData& media = *track->media;
        if (media.writing.get() != &writer) continue;
        // Its samples lie in the file in the order added.
        const auto& chunks = media.samples.Chunks();
        const auto first = std::find_if(chunks.begin(), chunks.end(), [&](const SampleTable::Chunk& c) {
            return !c.added && c.offset >= failure.lostFrom;
        });
        const uint32_t before = media.samples.Count();
        media.samples.RemoveFromChunk(static_cast<size_t>(first - chunks.begin()));
        lost += before - media.samples.Count();
        EmptyEditsPastMedia(*track, movie.timeScale);
    }
    writer.CountLost(lost, failure.err);
    fnd::log(fnd::format("Writing samples into %s failed (error %d): the last %llu added are lost, those before kept",
                         writer.Path().c_str(), failure.err, static_cast<unsigned long long>(lost)));
}

std::unique_ptr<MovieData> quicktime::BlankMovie() {
    auto movie = std::make_unique<MovieData>();
    movie->matrix = IdentityMatrix();
    return movie;
}

Movie NewMovie(int32_t /*flags*/) {
    const auto lock = LockMovies();
    try {
        auto movie = BlankMovie();
        SetMoviesError(noErr);
        return AdoptMovie(std::move(movie));
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
}

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return nullptr;
    if (width < 0 || height < 0) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    try {
        auto track = std::make_unique<TrackData>();
        uint32_t id = std::max<uint32_t>(movie->nextTrackID, 1);
        for (const auto& other : movie->tracks) id = std::max(id, other->trackID + 1);
        track->trackID = id;
        track->headerFlags = 0xE;  // in the movie, its preview and its poster; enabled is kept apart
        track->volume = trackVolume;
        track->matrix = IdentityMatrix();
        track->width = width;
        track->height = height;
        track->media = std::make_shared<MediaData>();
        track->media->timeScale = movie->timeScale;
        NameTrack(*movie, *track);
        const Track made = Ref<Track>(track->trackId);
        movie->tracks.push_back(std::move(track));
        movie->nextTrackID = id + 1;
        movie->changed = true;
        SetMoviesError(noErr);
        return made;
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
}

void DisposeMovieTrack(Track theTrack) {
    const auto lock = LockMovies();
    const TrackData* track = FindTrack(theTrack);
    MovieData* movie = track ? MovieOf(theTrack) : nullptr;
    if (!movie) return;
    const uint32_t trackID = track->trackID;
    ForgetTrackNames(*track);
    std::erase_if(movie->tracks, [&](const auto& each) { return each.get() == track; });
    for (const auto& other : movie->tracks) {
        for (auto& [type, ids] : other->references) std::erase(ids, trackID);
        std::erase_if(other->references, [](const auto& reference) { return reference.second.empty(); });
    }
    movie->changed = true;
    SetMoviesError(noErr);
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType) {
    const auto lock = LockMovies();
    TrackData* track = FindTrack(theTrack);
    if (!track) return nullptr;
    MovieData* movie = MovieOf(theTrack);
    std::string path;
    const bool intoFile = dataRef && DataRefPath(dataRef, dataRefType, &path) && movie->writing && path == movie->filePath;
    if (track->HasMedia() || mediaType == 0 || timeScale <= 0 || (dataRef && !intoFile)) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    try {
        auto media = std::make_shared<MediaData>();
        media->mediaType = mediaType;
        media->timeScale = timeScale;
        media->movieFile = movie->file;
        if (intoFile) media->writing = movie->writing;
        media->dataReferences.push_back({AliasDataHandlerSubType, 1, {}, {}});
        track->media = std::move(media);
        movie->changed = true;
        SetMoviesError(noErr);
        return Ref<Media>(track->mediaId);
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
}

OSErr BeginMediaEdits(Media theMedia) {
    const auto lock = LockMovies();
    return FindMediaTrack(theMedia) ? SetMoviesError(noErr) : GetMoviesError();
}

OSErr EndMediaEdits(Media theMedia) {
    const auto lock = LockMovies();
    return FindMediaTrack(theMedia) ? SetMoviesError(noErr) : GetMoviesError();
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, int32_t inOffset, uint32_t size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, int32_t numberOfSamples, int16_t sampleFlags,
                     TimeValue* sampleTime) {
    {
        const auto lock = LockMovies();
        if (!FindMediaTrack(theMedia)) return GetMoviesError();
    }
    const Size held = GetHandleSize(dataIn);
    if (MemError() != noErr || inOffset < 0 || size > static_cast<uint32_t>(held) ||
        static_cast<uint32_t>(inOffset) > static_cast<uint32_t>(held) - size) {
        return SetMoviesError(paramErr);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(*dataIn + inOffset);
    return AddSamples(theMedia, {bytes, size, durationPerSample, sampleDescriptionH, numberOfSamples, sampleFlags},
                      sampleTime);
}

OSErr AddMediaSample2(Media theMedia, const uint8_t* dataIn, uint64_t size, int64_t decodeDurationPerSample,
                      int64_t displayOffset, SampleDescriptionHandle sampleDescriptionH, uint64_t numberOfSamples,
                      uint32_t sampleFlags, int64_t* sampleDecodeTimeOut) {
    {
        const auto lock = LockMovies();
        if (!FindMediaTrack(theMedia)) return GetMoviesError();
    }
    // The media's times and counts are 32 bits, and its tables hold no display offsets.
    if (!dataIn || size > UINT32_MAX || decodeDurationPerSample > INT32_MAX || displayOffset != 0 ||
        numberOfSamples > INT32_MAX || (sampleFlags & ~uint32_t{0xFFFF}) != 0) {
        return SetMoviesError(paramErr);
    }
    TimeValue start = 0;
    const OSErr err = AddSamples(theMedia,
                                 {dataIn, static_cast<uint32_t>(size), static_cast<TimeValue>(decodeDurationPerSample),
                                  sampleDescriptionH, static_cast<int32_t>(numberOfSamples),
                                  static_cast<int16_t>(sampleFlags)},
                                 &start);
    if (err == noErr && sampleDecodeTimeOut) *sampleDecodeTimeOut = start;
    return err;
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
    const auto lock = LockMovies();
    TrackData* track = WithMedia(FindTrack(theTrack));
    if (!track) return GetMoviesError();
    MovieData* movie = MovieOf(theTrack);
    const MediaData& media = *track->media;
    if (mediaRate <= 0 || trackStart < -1 || mediaDuration <= 0) return SetMoviesError(paramErr);
    if (mediaTime < 0 || int64_t{mediaTime} + mediaDuration > media.samples.Duration()) return SetMoviesError(invalidTime);
    const __int128 denom = static_cast<__int128>(media.timeScale) * mediaRate;
    const __int128 movieTime = (static_cast<__int128>(mediaDuration) * movie->timeScale * fixed1 + denom / 2) / denom;
    const int64_t duration = static_cast<int64_t>(std::max<__int128>(1, std::min<__int128>(movieTime, INT64_MAX / 4)));
    const int64_t at = trackStart < 0 ? track->End() : trackStart;
    // The movie's time is 32 bits.
    if (std::max(at, track->End()) + duration > INT32_MAX) return SetMoviesError(paramErr);
    try {
        InsertEdits(*track, movie->timeScale, at, {{0, duration, mediaTime, mediaRate}});
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
    movie->changed = true;
    return SetMoviesError(noErr);
}

OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, int32_t* addedIndex) {
    const auto lock = LockMovies();
    if (addedIndex) *addedIndex = 0;
    TrackData* track = FindTrack(theTrack);
    const TrackData* target = track ? FindTrack(refTrack) : nullptr;
    if (!target) return GetMoviesError();
    MovieData* movie = MovieOf(theTrack);
    if (movie != MovieOf(refTrack) || track == target || refType == 0) return SetMoviesError(paramErr);
    try {
        auto kind = std::find_if(track->references.begin(), track->references.end(),
                                 [&](const auto& r) { return r.first == refType; });
        if (kind == track->references.end()) kind = track->references.insert(kind, {refType, {}});
        auto& ids = kind->second;
        const auto same = std::find(ids.begin(), ids.end(), target->trackID);
        if (same == ids.end()) {
            ids.push_back(target->trackID);
            movie->changed = true;
        }
        if (addedIndex) *addedIndex = static_cast<int32_t>(std::find(ids.begin(), ids.end(), target->trackID) - ids.begin() + 1);
        return SetMoviesError(noErr);
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}

void SetTrackEnabled(Track theTrack, Boolean isEnabled) {
    const auto lock = LockMovies();
    TrackData* track = FindTrack(theTrack);
    if (!track) return;
    if (track->enabled != (isEnabled != 0)) {
        track->enabled = isEnabled != 0;
        MovieOf(theTrack)->changed = true;
    }
    SetMoviesError(noErr);
}

Boolean GetTrackEnabled(Track theTrack) {
    const auto lock = LockMovies();
    const TrackData* track = FindTrack(theTrack);
    if (!track) return false;
    SetMoviesError(noErr);
    return track->enabled;
}
