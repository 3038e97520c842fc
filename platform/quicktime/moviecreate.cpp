/*
 * Creates movies, tracks and media, and adds samples, track edits and track references to them.
 * Each call holds the movie lock throughout and sets the movies error, mapping allocation failure
 * to memFullErr. Added sample bytes are appended to an in-memory byte store on the media, and the
 * sample table records each run's offset in that store and marks it as added. A caller's sample
 * description is normalised so that it points at the media's self data reference. Calls that alter
 * a movie set its changed flag.
 */
#include "quicktime/moviecreate.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/byteorder.h"
#include "quicktime/editlist.h"
#include "quicktime/memory.h"
#include "quicktime/movieatoms.h"
#include "quicktime/moviecalls.h"
#include "quicktime/moviestorage.h"
#include "quicktime/sampledescriptions.h"

using namespace quicktime;

namespace {

// The value-initialised array leaves every entry zero except a and d, which are 16.16 one, and w,
// which is 2.30 one.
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
    // Indexes count from 1, so a self reference in position 0 gives 1.
    if (self != refs.end()) return static_cast<int16_t>(self - refs.begin() + 1);
    // The appended reference is last, so its index is the new size.
    refs.push_back({AliasDataHandlerSubType, 1, {}, {}});
    return static_cast<int16_t>(refs.size());
}

// The caller's description checked and brought into the handed-out form,
// pointing at the media's self reference; empty when it is not one.
std::vector<uint8_t> CheckedDescription(MediaData& media, SampleDescriptionHandle descH) {
    const Handle h = reinterpret_cast<Handle>(descH);
    const Size held = GetHandleSize(h);
    // The handle must hold at least the description header before descSize is read from it.
    if (MemError() != noErr || held < static_cast<Size>(sizeof(SampleDescription))) return {};
    const int32_t size = (*descH)->descSize;
    // descSize must cover the header and lie within the handle; any bytes past descSize are
    // ignored.
    if (size < static_cast<int32_t>(sizeof(SampleDescription)) || size > held) return {};
    try {
        // The round trip through the stored form converts and checks the description, and a
        // MovieFileError from either step yields an empty result.
        const std::vector<uint8_t> stored =
            DescriptionToStored(media.mediaType, std::vector<uint8_t>(*h, *h + size));
        std::vector<uint8_t> description = DescriptionFromStored(media.mediaType, stored.data(), stored.size());
        const int16_t ref = SelfReferenceIndex(media);
        // The caller's dataRefIndex is overwritten in host order with the self reference.
        std::memcpy(description.data() + offsetof(SampleDescription, dataRefIndex), &ref, sizeof ref);
        return description;
    } catch (const MovieFileError&) {
        return {};
    }
}

}  // namespace

// The flags are ignored; a movie starts from MovieData's defaults with an identity matrix.
Movie NewMovie(int32_t /*flags*/) {
    const auto lock = LockMovies();
    try {
        auto movie = std::make_unique<MovieData>();
        movie->matrix = IdentityMatrix();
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
        // The ID is the larger of nextTrackID (at least 1) and one more than the highest existing
        // ID; for example, nextTrackID 0 with tracks 1 and 4 gives 5.
        uint32_t id = std::max<uint32_t>(movie->nextTrackID, 1);
        for (const auto& other : movie->tracks) id = std::max(id, other->trackID + 1);
        track->trackID = id;
        track->headerFlags = 0xE;  // in the movie, its preview and its poster; enabled is kept apart
        track->volume = trackVolume;
        track->matrix = IdentityMatrix();
        track->width = width;
        track->height = height;
        // The track gets a media object carrying the movie's time scale, which NewTrackMedia later
        // replaces.
        track->media = std::make_shared<MediaData>();
        track->media->timeScale = movie->timeScale;
        NameTrack(*movie, *track);
        // The identifier is taken before track is moved into the movie's list.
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

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType /*dataRefType*/) {
    const auto lock = LockMovies();
    TrackData* track = FindTrack(theTrack);
    if (!track) return nullptr;
    MovieData* movie = MovieOf(theTrack);
    // Only a null dataRef is accepted, and a track that already has media is refused.
    if (track->HasMedia() || mediaType == 0 || timeScale <= 0 || dataRef) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    try {
        auto media = std::make_shared<MediaData>();
        media->mediaType = mediaType;
        media->timeScale = timeScale;
        // The media shares the movie's file and gets a self reference at index 1.
        media->movieFile = movie->file;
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

// An edit session only checks that the media exists; FindMediaTrack has already set the error it
// returns.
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
    const auto lock = LockMovies();
    TrackData* track = FindMediaTrack(theMedia);
    if (!track) return GetMoviesError();
    MediaData& media = *track->media;
    SampleTable& samples = media.samples;
    const Size held = GetHandleSize(dataIn);
    // The bound is checked without overflow: size against held first, then offset against held -
    // size. With held 100 and size 40, offset 70 fails because 70 > 60. The size must also divide
    // evenly, so 30 bytes in 4 samples is refused.
    if (MemError() != noErr || inOffset < 0 || size > static_cast<uint32_t>(held) ||
        static_cast<uint32_t>(inOffset) > static_cast<uint32_t>(held) - size || numberOfSamples <= 0 ||
        size % static_cast<uint32_t>(numberOfSamples) != 0 || durationPerSample <= 0) {
        return SetMoviesError(paramErr);
    }
    try {
        uint32_t descriptionIndex = 0;
        bool newDescription = false;
        if (sampleDescriptionH) {
            std::vector<uint8_t> description = CheckedDescription(media, sampleDescriptionH);
            if (description.empty()) return SetMoviesError(paramErr);
            // An identical description already on the media is reused, and its index counts from
            // 1.
            const auto same = std::find(media.descriptions.begin(), media.descriptions.end(), description);
            descriptionIndex = static_cast<uint32_t>(same - media.descriptions.begin() + 1);
            if (same == media.descriptions.end()) {
                media.descriptions.push_back(std::move(description));
                newDescription = true;
            }
        } else if (samples.Count() > 0 && samples.IsAdded(samples.Count() - 1)) {
            descriptionIndex = samples.DescriptionOf(samples.Count() - 1);
        } else {
            return SetMoviesError(paramErr);
        }
        if (!media.added) media.added = std::make_shared<MemoryBytes>();
        // The new bytes land at the end of the store, so its current size is their offset.
        const uint64_t offset = media.added->Size();
        const auto count = static_cast<uint32_t>(numberOfSamples);
        // The first new sample starts at the media's duration before the append.
        const TimeValue start = static_cast<TimeValue>(samples.Duration());
        if (!samples.Append(count, size / count, static_cast<uint32_t>(durationPerSample), descriptionIndex, offset,
                            (sampleFlags & mediaSampleNotSync) == 0, true)) {
            // A description pushed for this call is removed when the table refuses the samples.
            // Bytes are stored only after the table accepts them, so the store and the table stay
            // in step.
            if (newDescription) media.descriptions.pop_back();
            return SetMoviesError(paramErr);
        }
        media.added->Append(*dataIn + inOffset, size);
        if (sampleTime) *sampleTime = start;
        MovieOf(theMedia)->changed = true;
        return SetMoviesError(noErr);
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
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
    // Media time becomes movie time as mediaDuration × movie scale × 65536 / (media scale × rate),
    // rounded, and __int128 keeps the product from overflowing. For example, 1000 units at media
    // scale 1000 into a movie at 600 give 600 at rate 1.0 and 300 at rate 2.0.
    const __int128 denom = static_cast<__int128>(media.timeScale) * mediaRate;
    const __int128 movieTime = (static_cast<__int128>(mediaDuration) * movie->timeScale * fixed1 + denom / 2) / denom;
    // The result is clamped to at least 1 and at most INT64_MAX / 4.
    const int64_t duration = static_cast<int64_t>(std::max<__int128>(1, std::min<__int128>(movieTime, INT64_MAX / 4)));
    // A trackStart of -1 inserts at the track's end.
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
    // The index is cleared first, so every failure reports 0.
    if (addedIndex) *addedIndex = 0;
    TrackData* track = FindTrack(theTrack);
    // refTrack is looked up only when theTrack was found, so the error set is the first lookup's.
    const TrackData* target = track ? FindTrack(refTrack) : nullptr;
    if (!target) return GetMoviesError();
    MovieData* movie = MovieOf(theTrack);
    if (movie != MovieOf(refTrack) || track == target || refType == 0) return SetMoviesError(paramErr);
    try {
        auto kind = std::find_if(track->references.begin(), track->references.end(),
                                 [&](const auto& r) { return r.first == refType; });
        // A reference type the track lacks is added at the end of its list.
        if (kind == track->references.end()) kind = track->references.insert(kind, {refType, {}});
        auto& ids = kind->second;
        const auto same = std::find(ids.begin(), ids.end(), target->trackID);
        // A repeated reference is not added again and leaves the changed flag alone, but its
        // existing index is still reported.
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
    // Any nonzero Boolean counts as enabled, and the flag is set only on a real change.
    if (track->enabled != (isEnabled != 0)) {
        track->enabled = isEnabled != 0;
        MovieOf(theTrack)->changed = true;
    }
    SetMoviesError(noErr);
}

Boolean GetTrackEnabled(Track theTrack) {
    const auto lock = LockMovies();
    const TrackData* track = FindTrack(theTrack);
    // For an unknown track the result is false, with FindTrack's error left set.
    if (!track) return false;
    SetMoviesError(noErr);
    return track->enabled;
}
