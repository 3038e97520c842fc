#include "quicktime/movies/movielayout.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/log.h"
#include "quicktime/file/aliasrecord.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/file/movieparse.h"
#include "quicktime/movies/moviestorage.h"

namespace quicktime {

namespace {

constexpr size_t kRefIndexAt = offsetof(SampleDescription, dataRefIndex);

int16_t RefIndexOf(const std::vector<uint8_t>& description) {
    int16_t index = 0;
    std::memcpy(&index, description.data() + kRefIndexAt, sizeof index);
    return index;
}

void SetRefIndex(std::vector<uint8_t>& description, int16_t index) {
    std::memcpy(description.data() + kRefIndexAt, &index, sizeof index);
}

DataReference SelfReference() { return {AliasDataHandlerSubType, 1, {}, {}}; }

// Another file, named by an alias as the platform writes one, which other
// readers follow from the folder of the movie that holds it.
DataReference FileAliasReference(const std::string& path, const std::string& destination) {
    return {AliasDataHandlerSubType, 0, FileAliasRecord(path, destination), path};
}

std::unique_ptr<MovieData> StoredHeader(const MovieData& movie) {
    auto stored = std::make_unique<MovieData>();
    stored->timeScale = movie.timeScale;
    stored->storedDuration = movie.storedDuration;
    stored->preferredRate = movie.preferredRate;
    stored->preferredVolume = movie.preferredVolume;
    stored->matrix = movie.matrix;
    stored->previewTime = movie.previewTime;
    stored->previewDuration = movie.previewDuration;
    stored->posterTime = movie.posterTime;
    stored->selectionTime = movie.selectionTime;
    stored->selectionDuration = movie.selectionDuration;
    stored->currentTime = movie.currentTime;
    stored->nextTrackID = movie.nextTrackID;
    stored->moovOthers = movie.moovOthers;
    return stored;
}

// The movie's tracks in stored form, each media stored once however many tracks show it.
template <typename StoreMedia>
void StoreTracks(const MovieData& movie, SaveLayout& layout, StoreMedia store) {
    std::map<const MediaData*, std::shared_ptr<MediaData>> stored;
    for (const auto& track : movie.tracks) {
        if (!track->HasMedia()) continue;
        auto& media = stored[track->media.get()];
        if (!media) {
            media = store(*track->media);
            layout.media.emplace_back(track->media, media);
        }
        auto copy = std::make_unique<TrackData>(*track);
        copy->media = media;
        layout.movie->tracks.push_back(std::move(copy));
    }
}

// Appends a run, joined to the last when it continues it.
void AddRun(SaveLayout& layout, std::shared_ptr<const MovieBytes> source, uint64_t offset, uint64_t size) {
    if (!layout.runs.empty()) {
        CopyRun& last = layout.runs.back();
        if (last.source == source && last.offset + last.size == offset) {
            last.size += size;
            layout.dataSize += size;
            return;
        }
    }
    layout.runs.push_back({std::move(source), offset, size});
    layout.dataSize += size;
}

}  // namespace

SaveLayout KeepingLayout(const MovieData& movie, const MovieBytes* ownFile, const std::string& destination) {
    SaveLayout layout;
    layout.movie = StoredHeader(movie);
    StoreTracks(movie, layout, [&](const MediaData& media) {
        auto stored = std::make_shared<MediaData>(media);
        const auto* file = dynamic_cast<const FileBytes*>(media.movieFile.get());
        const auto* own = dynamic_cast<const FileBytes*>(ownFile);
        // A view of the file from before an earlier save is the same file.
        const bool inOwnFile = media.movieFile && (media.movieFile.get() == ownFile || (file && own && file->Path() == own->Path()));
        // Self references of another file name it; those of a movie from memory have no file to
        // name. One that only samples added since opening use stays as it is.
        std::vector<bool> copied(media.dataReferences.size(), false), kept(media.dataReferences.size(), false);
        for (const SampleTable::Chunk& chunk : media.samples.Chunks()) {
            if (!chunk.added) kept[static_cast<size_t>(RefIndexOf(media.descriptions[chunk.descriptionIndex - 1])) - 1] = true;
        }
        for (size_t i = 0; i < media.dataReferences.size(); ++i) {
            if (!media.dataReferences[i].IsSelf() || inOwnFile || !kept[i]) continue;
            if (file) {
                stored->dataReferences[i] = FileAliasReference(file->Path(), destination);
            } else {
                copied[i] = true;
            }
        }
        int16_t self = 0;
        std::map<uint32_t, uint32_t> copiedDescription;
        const auto& chunks = media.samples.Chunks();
        for (size_t c = 0; c < chunks.size(); ++c) {
            const SampleTable::Chunk& chunk = chunks[c];
            const int16_t ref = RefIndexOf(media.descriptions[chunk.descriptionIndex - 1]);
            if (!chunk.added && !copied[static_cast<size_t>(ref) - 1]) continue;
            uint32_t& description = copiedDescription[chunk.descriptionIndex];
            if (description == 0) {
                if (stored->dataReferences[static_cast<size_t>(ref) - 1].IsSelf()) {
                    description = chunk.descriptionIndex;
                } else {
                    // The same description, pointing at the data this save writes.
                    if (self == 0) {
                        stored->dataReferences.push_back(SelfReference());
                        self = static_cast<int16_t>(stored->dataReferences.size());
                    }
                    std::vector<uint8_t> copy = media.descriptions[chunk.descriptionIndex - 1];
                    SetRefIndex(copy, self);
                    stored->descriptions.push_back(std::move(copy));
                    description = static_cast<uint32_t>(stored->descriptions.size());
                }
            }
            stored->samples.Relocate(c, layout.dataSize, description, true);
            std::shared_ptr<const MovieBytes> source = media.movieFile;
            if (chunk.added) source = media.added;
            AddRun(layout, std::move(source), chunk.offset, chunk.bytes);
        }
        stored->added.reset();
        return stored;
    });
    return layout;
}

OSErr ShiftKeptSamples(SaveLayout& layout, uint64_t header, uint64_t from, uint64_t by) {
    for (const auto& entry : layout.media) {
        MediaData& stored = *entry.second;
        const auto& chunks = stored.samples.Chunks();
        for (size_t c = 0; c < chunks.size(); ++c) {
            const SampleTable::Chunk& chunk = chunks[c];
            const int16_t ref = RefIndexOf(stored.descriptions[chunk.descriptionIndex - 1]);
            // Other chunks are the save's new data or lie in other files.
            if (chunk.added || !stored.dataReferences[static_cast<size_t>(ref) - 1].IsSelf()) continue;
            if (chunk.offset >= from) {
                stored.samples.Relocate(c, chunk.offset + by, chunk.descriptionIndex, false);
            } else if (chunk.offset + chunk.bytes > header) {
                return paramErr;
            }
        }
    }
    return noErr;
}

namespace {

// Samples first..last (from 0) are kept; in the flattened media the first
// starts at newStart and is kept sample keptBefore (from 0).
struct KeptRange {
    uint32_t first = 0, last = 0;
    int64_t newStart = 0;
    uint32_t keptBefore = 0;
};

// The samples the tracks' edits show, as ascending ranges that neither touch nor overlap.
std::vector<KeptRange> ShownSamples(const MediaData& media, const std::vector<const TrackData*>& tracks,
                                    TimeScale movieScale) {
    const SampleTable& samples = media.samples;
    std::vector<KeptRange> ranges;
    if (samples.Count() == 0) return ranges;
    for (const TrackData* track : tracks) {
        for (const Edit& edit : track->edits) {
            if (edit.mediaTime < 0 || edit.mediaTime >= samples.Duration()) continue;
            // The edit plays its media up to its end, not only to where its last
            // movie time starts: sound finer than the movie's scale (48,000 a
            // second in a movie of 600) has samples in that last unit too.
            const __int128 scaled = static_cast<__int128>(edit.duration) * media.timeScale * edit.rate;
            const __int128 unit = static_cast<__int128>(movieScale) * fixed1;
            const int64_t span = std::max<int64_t>(1, static_cast<int64_t>((scaled + unit - 1) / unit));
            const int64_t last = edit.mediaTime + span - 1;
            ranges.push_back({samples.IndexAt(edit.mediaTime), samples.IndexAt(std::min(last, samples.Duration() - 1)), 0, 0});
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const KeptRange& a, const KeptRange& b) { return a.first < b.first; });
    std::vector<KeptRange> merged;
    for (const KeptRange& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    int64_t start = 0;
    uint32_t kept = 0;
    for (KeptRange& range : merged) {
        range.newStart = start;
        range.keptBefore = kept;
        start += samples.StartOf(range.last) + samples.DurationOf(range.last) - samples.StartOf(range.first);
        kept += range.last - range.first + 1;
    }
    return merged;
}

// Where old media time x lies in the flattened media.
int64_t FlattenedTime(const SampleTable& samples, const std::vector<KeptRange>& kept, int64_t x) {
    const uint32_t index = samples.IndexAt(x);
    const auto range = std::upper_bound(kept.begin(), kept.end(), index,
                                        [](uint32_t i, const KeptRange& r) { return i < r.first; }) - 1;
    return range->newStart + x - samples.StartOf(range->first);
}

// Kept samples one after another in one chunk of the media and one run of
// its times: a flatten walks the tables a span at a time, so a media of
// two billion samples in a few runs costs a few steps, not a list of them.
struct Span {
    uint32_t first = 0, count = 0;  // old indices
    uint32_t duration = 0;
    const SampleTable::Chunk* chunk = nullptr;
};

// Calls `each` with the spans of `count` kept samples from kept sample `from` (from 0) on.
template <typename Each>
void ForEachSpan(const SampleTable& samples, const std::vector<KeptRange>& kept, uint32_t from, uint32_t count,
                 Each each) {
    if (count == 0) return;
    auto range = std::upper_bound(kept.begin(), kept.end(), from,
                                  [](uint32_t k, const KeptRange& r) { return k < r.keptBefore; }) - 1;
    uint32_t i = range->first + (from - range->keptBefore);
    while (count > 0) {
        if (i > range->last) i = (++range)->first;
        const SampleTable::Chunk& chunk = samples.Chunks()[samples.ChunkIndexOf(i)];
        const uint32_t n = std::min({count, chunk.firstSample + chunk.count - i, samples.RunLeftFrom(i), range->last - i + 1});
        each(Span{i, n, samples.DurationOf(i), &chunk});
        i += n;
        count -= n;
    }
}

struct FlatMedia {
    const MediaData* media = nullptr;
    std::vector<KeptRange> kept;
    uint32_t keptCount = 0;
};

struct FlatChunk {
    uint32_t media = 0;
    uint32_t first = 0, count = 0;  // into the media's kept samples
    uint32_t description = 0;
    int64_t start = 0;              // flattened media time
    uint64_t offset = 0;
};

// Chunks of about half a second of the media's kept samples; `emit` is
// called for each new chunk (first kept sample, start, description) and
// `grow` with the samples each takes, so that chunks can be counted before
// they are stored.
template <typename Emit, typename Grow>
void ChunkMedia(const FlatMedia& flat, Emit emit, Grow grow) {
    const SampleTable& samples = flat.media->samples;
    const int64_t half = flat.media->timeScale;  // twice a chunk's time reaches it
    bool open = false;
    uint32_t description = 0, n = 0;
    int64_t time = 0, chunkStart = 0;
    ForEachSpan(samples, flat.kept, 0, flat.keptCount, [&](const Span& span) {
        for (uint32_t done = 0; done < span.count;) {
            if (!open || description != span.chunk->descriptionIndex || 2 * (time - chunkStart) >= half) {
                open = true;
                description = span.chunk->descriptionIndex;
                chunkStart = time;
                emit(n, time, description);
            }
            // The samples that start while the chunk is under half a second.
            const int64_t room = half - 2 * (time - chunkStart);
            const uint32_t left = span.count - done;
            const uint32_t take = span.duration == 0
                                      ? left
                                      : static_cast<uint32_t>(std::min<int64_t>(
                                            left, (room + 2 * int64_t{span.duration} - 1) / (2 * int64_t{span.duration})));
            grow(take);
            time += int64_t{take} * span.duration;
            n += take;
            done += take;
        }
    });
}

// Refuses a flatten whose tables would be larger than a reader takes
// (kMostMovieAtomBytes), before anything is stored for them: the file could
// not be opened again.
OSErr CheckFlattenedTables(const std::vector<FlatMedia>& flat) {
    uint64_t bytes = 0;
    for (const FlatMedia& m : flat) {
        uint64_t chunks = 0;
        ChunkMedia(m, [&](uint32_t, int64_t, uint32_t) { ++chunks; }, [](uint32_t) {});
        const SampleTable& samples = m.media->samples;
        // Offsets of 64 bits, a size for each sample where they vary, a sync number for each sync sample.
        bytes += chunks * 8 + (samples.Sizes().empty() ? 0 : uint64_t{m.keptCount} * 4) + samples.SyncSamples().size() * 4;
    }
    if (bytes <= kMostMovieAtomBytes) return noErr;
    fnd::log(fnd::format("The movie is not flattened: its tables would take %llu bytes, more than any movie's tables (%llu)",
                         static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kMostMovieAtomBytes)));
    return paramErr;
}

// Each media's tables over its kept samples, a span at a time.
std::shared_ptr<MediaData> FlattenedMedia(const FlatMedia& flat, uint32_t m, const std::vector<FlatChunk>& chunks) {
    const MediaData& media = *flat.media;
    const SampleTable& samples = media.samples;
    auto out = std::make_shared<MediaData>();
    out->mediaType = media.mediaType;
    out->timeScale = media.timeScale;
    out->language = media.language;
    out->quality = media.quality;
    out->handlerAtom = media.handlerAtom;
    out->handlerName = media.handlerName;
    out->mediaHeaderAtom = media.mediaHeaderAtom;
    out->descriptions = media.descriptions;
    for (auto& description : out->descriptions) SetRefIndex(description, 1);
    out->dataReferences = {SelfReference()};
    out->mdiaOthers = media.mdiaOthers;
    out->minfOthers = media.minfOthers;
    out->dinfOthers = media.dinfOthers;
    out->stblOthers = media.stblOthers;

    std::vector<SampleTable::TimeRun> times;
    std::vector<uint32_t> sizes, sync;
    ForEachSpan(samples, flat.kept, 0, flat.keptCount, [&](const Span& span) {
        if (!times.empty() && times.back().duration == span.duration) {
            times.back().count += span.count;
        } else {
            times.push_back({span.count, span.duration});
        }
        // Sizes are listed only where the media lists them.
        for (uint32_t i = span.first; !samples.Sizes().empty() && i < span.first + span.count; ++i) {
            sizes.push_back(samples.SizeOf(i));
        }
    });
    // The sync samples kept, numbered as kept (both lists ascend).
    auto range = flat.kept.begin();
    for (const uint32_t number : samples.SyncSamples()) {
        const uint32_t old = number - 1;
        while (range != flat.kept.end() && range->last < old) ++range;
        if (range == flat.kept.end()) break;
        if (old >= range->first) sync.push_back(range->keptBefore + (old - range->first) + 1);
    }
    const bool sameSize =
        sizes.empty() || std::all_of(sizes.begin(), sizes.end(), [&](uint32_t size) { return size == sizes.front(); });
    std::vector<SampleTable::ChunkRun> chunkRuns;
    std::vector<uint64_t> offsets;
    for (const FlatChunk& chunk : chunks) {
        if (chunk.media != m) continue;
        offsets.push_back(chunk.offset);
        if (chunkRuns.empty() || chunkRuns.back().samplesPerChunk != chunk.count ||
            chunkRuns.back().descriptionIndex != chunk.description) {
            chunkRuns.push_back({static_cast<uint32_t>(offsets.size()), chunk.count, chunk.description});
        }
    }
    // Chunks of one media keep their order through the stable sort, so its offsets rise.
    std::sort(offsets.begin(), offsets.end());
    const uint32_t fixedSize = !sameSize || flat.keptCount == 0 ? 0 : sizes.empty() ? samples.FixedSize() : sizes.front();
    if (sameSize) sizes.clear();
    out->samples.Build(times, chunkRuns, offsets, fixedSize, flat.keptCount, std::move(sizes),
                       samples.HasSyncTable() ? &sync : nullptr, static_cast<uint32_t>(out->descriptions.size()));
    for (size_t c = 0; c < out->samples.Chunks().size(); ++c) {
        const SampleTable::Chunk& chunk = out->samples.Chunks()[c];
        out->samples.Relocate(c, chunk.offset, chunk.descriptionIndex, true);
    }
    out->storedDuration = out->samples.Duration();
    return out;
}

}  // namespace

OSErr FlattenedLayout(const MovieData& movie, SaveLayout* layout) {
    layout->movie = StoredHeader(movie);
    std::vector<FlatMedia> flat;
    std::map<const MediaData*, uint32_t> indexOf;
    std::vector<std::vector<const TrackData*>> showing;
    for (const auto& track : movie.tracks) {
        if (!track->HasMedia()) continue;
        const auto [it, added] = indexOf.emplace(track->media.get(), static_cast<uint32_t>(flat.size()));
        if (added) {
            flat.push_back({track->media.get(), {}, 0});
            showing.emplace_back();
        }
        showing[it->second].push_back(track.get());
    }
    for (size_t m = 0; m < flat.size(); ++m) {
        flat[m].kept = ShownSamples(*flat[m].media, showing[m], movie.timeScale);
        for (const KeptRange& range : flat[m].kept) flat[m].keptCount += range.last - range.first + 1;
    }
    if (const OSErr err = CheckFlattenedTables(flat)) return err;

    // Chunks of about half a second of each media, then all of them in time order.
    std::vector<FlatChunk> chunks;
    for (uint32_t m = 0; m < flat.size(); ++m) {
        ChunkMedia(
            flat[m],
            [&](uint32_t first, int64_t start, uint32_t description) {
                chunks.push_back({m, first, 0, description, start, 0});
            },
            [&](uint32_t taken) { chunks.back().count += taken; });
    }
    std::stable_sort(chunks.begin(), chunks.end(), [&](const FlatChunk& a, const FlatChunk& b) {
        return static_cast<__int128>(a.start) * flat[b.media].media->timeScale <
               static_cast<__int128>(b.start) * flat[a.media].media->timeScale;
    });

    // The bytes, chunk by chunk and span by span; a source is resolved once per media and data reference.
    std::map<std::pair<uint32_t, int>, std::shared_ptr<const MovieBytes>> sources;
    for (FlatChunk& chunk : chunks) {
        const MediaData& media = *flat[chunk.media].media;
        const SampleTable& samples = media.samples;
        chunk.offset = layout->dataSize;
        OSErr err = noErr;
        ForEachSpan(samples, flat[chunk.media].kept, chunk.first, chunk.count, [&](const Span& span) {
            if (err != noErr) return;
            const int ref = span.chunk->added ? -1 : RefIndexOf(media.descriptions[span.chunk->descriptionIndex - 1]);
            auto& source = sources[{chunk.media, ref}];
            if (!source) source = SampleSource(media, span.first, &err);
            if (!source) return;
            if (samples.Sizes().empty()) {
                // Fixed sizes lie one after another in their chunk.
                AddRun(*layout, source, samples.OffsetOf(span.first), uint64_t{span.count} * samples.FixedSize());
                return;
            }
            for (uint32_t i = span.first; i < span.first + span.count; ++i) {
                AddRun(*layout, source, samples.OffsetOf(i), samples.SizeOf(i));
            }
        });
        if (err != noErr) return err;
    }

    std::vector<std::shared_ptr<MediaData>> stored(flat.size());
    for (uint32_t m = 0; m < flat.size(); ++m) stored[m] = FlattenedMedia(flat[m], m, chunks);

    for (const auto& track : movie.tracks) {
        if (!track->HasMedia()) continue;
        const uint32_t m = indexOf.at(track->media.get());
        auto copy = std::make_unique<TrackData>(*track);
        copy->media = stored[m];
        for (Edit& edit : copy->edits) {
            if (edit.mediaTime >= 0 && edit.mediaTime < track->media->samples.Duration()) {
                edit.mediaTime = FlattenedTime(track->media->samples, flat[m].kept, edit.mediaTime);
            }
        }
        layout->movie->tracks.push_back(std::move(copy));
    }
    return noErr;
}

}  // namespace quicktime
