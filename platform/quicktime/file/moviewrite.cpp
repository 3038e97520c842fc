/*
 * Builds a 'moov' atom from a MovieData: WriteMovieAtom writes the movie header and each track
 * that has media, and each level lays out its known children in a fixed order before Children
 * reinserts the atoms the reader kept. The atoms built here use 32-bit sizes and version 0
 * layouts, so times, durations and edits are stored as 32-bit fields, and creation and
 * modification times are written as zero. Chunks marked as added have addedBase added to their
 * offsets, and the offset table becomes 'co64' when any resulting offset passes 32 bits.
 */
#include "quicktime/file/moviewrite.h"

#include <algorithm>
#include <cstring>

#include "base/byteorder.h"
#include "quicktime/model/movies.h"
#include "quicktime/model/sampledescriptions.h"

namespace quicktime {

namespace {

using Bytes = std::vector<uint8_t>;

// A big-endian byte builder whose writers chain; Take moves the bytes out.
class Out {
public:
    // Keeps only the low 8 bits of v, as U16 keeps the low 16.
    Out& U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); return *this; }
    Out& U16(uint32_t v) { uint8_t b[2]; store_be16(b, static_cast<uint16_t>(v)); return Raw(b, 2); }
    Out& U32(uint32_t v) { uint8_t b[4]; store_be32(b, v); return Raw(b, 4); }
    Out& U64(uint64_t v) { uint8_t b[8]; store_be64(b, v); return Raw(b, 8); }
    Out& Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); return *this; }
    Out& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return *this;
    }
    Out& Add(const Bytes& b) { return Raw(b.data(), b.size()); }
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// The size word counts the 8-byte header as well as the payload.
Bytes Atom(OSType type, const Bytes& payload) {
    // Nothing inside a movie atom comes near 4 GB: the reader refuses a 'moov' of 2 GB.
    return Out().U32(static_cast<uint32_t>(payload.size() + 8)).U32(type).Add(payload).Take();
}

// Children in their written order, with the kept atoms put back at the places they had.
Bytes Children(std::vector<Bytes> known, const std::vector<KeptAtom>& kept) {
    std::vector<const KeptAtom*> order;
    for (const KeptAtom& atom : kept) order.push_back(&atom);
    std::stable_sort(order.begin(), order.end(), [](const KeptAtom* a, const KeptAtom* b) { return a->position < b->position; });
    for (const KeptAtom* atom : order) {
        const size_t at = std::min(atom->position, known.size());
        known.insert(known.begin() + static_cast<long>(at), atom->bytes);
    }
    Bytes all;
    for (const Bytes& child : known) all.insert(all.end(), child.begin(), child.end());
    return all;
}

// The three leading zero words are version/flags, creation time and modification time. The
// duration comes from Duration(), not from storedDuration.
Bytes MovieHeader(const MovieData& movie) {
    Out f;
    f.U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(movie.timeScale)).U32(static_cast<uint32_t>(movie.Duration()));
    f.U32(static_cast<uint32_t>(movie.preferredRate)).U16(static_cast<uint16_t>(movie.preferredVolume)).Zeros(10);
    f.Raw(movie.matrix.data(), 36);
    f.U32(static_cast<uint32_t>(movie.previewTime)).U32(static_cast<uint32_t>(movie.previewDuration));
    f.U32(static_cast<uint32_t>(movie.posterTime)).U32(static_cast<uint32_t>(movie.selectionTime));
    f.U32(static_cast<uint32_t>(movie.selectionDuration)).U32(static_cast<uint32_t>(movie.currentTime));
    f.U32(movie.nextTrackID);
    return Atom('mvhd', f.Take());
}

Bytes TrackHeader(const TrackData& track) {
    Out f;
    // The enabled bit replaces bit 0; the other flag bits are written back as they were read.
    const uint32_t flags = (track.headerFlags & ~1u) | (track.enabled ? 1u : 0u);
    // The track duration is End(), the end of its last edit.
    f.U32(flags & 0xFFFFFF).U32(0).U32(0).U32(track.trackID).U32(0).U32(static_cast<uint32_t>(track.End())).Zeros(8);
    f.U16(static_cast<uint16_t>(track.layer)).U16(static_cast<uint16_t>(track.alternateGroup));
    f.U16(static_cast<uint16_t>(track.volume)).U16(0).Raw(track.matrix.data(), 36);
    f.U32(static_cast<uint32_t>(track.width)).U32(static_cast<uint32_t>(track.height));
    return Atom('tkhd', f.Take());
}

// Writes 12-byte version 0 entries, so a media time of -1 becomes 0xFFFFFFFF, the value the reader
// sign-extends back to -1.
Bytes EditList(const TrackData& track) {
    Out f;
    f.U32(0).U32(static_cast<uint32_t>(track.edits.size()));
    for (const Edit& edit : track.edits) {
        f.U32(static_cast<uint32_t>(edit.duration)).U32(static_cast<uint32_t>(edit.mediaTime)).U32(static_cast<uint32_t>(edit.rate));
    }
    return Atom('edts', Atom('elst', f.Take()));
}

Bytes References(const TrackData& track) {
    Bytes all;
    for (const auto& [type, ids] : track.references) {
        Out f;
        for (uint32_t id : ids) f.U32(id);
        const Bytes one = Atom(type, f.Take());
        all.insert(all.end(), one.begin(), one.end());
    }
    return Atom('tref', all);
}

// A media header other readers recognise the track by, when the file had none.
Bytes MediaTypeHeader(OSType mediaType) {
    switch (mediaType) {
        case VideoMediaType: return Atom('vmhd', Out().U32(1).U16(0x40).Zeros(6).Take());
        case SoundMediaType: return Atom('smhd', Out().U32(0).U16(0).U16(0).Take());
        case TimeCodeMediaType: {
            const Bytes info = Atom('tcmi', Out().U32(0).U16(0).U16(0).U16(0).U16(12).Zeros(6).Zeros(6).U8(0).Take());
            return Atom('gmhd', Out().Add(Atom('gmin', Out().U32(0).U16(0x40).Zeros(6).U16(0).U16(0).Take())).Add(Atom('tmcd', info)).Take());
        }
        default: return Atom('gmhd', Atom('gmin', Out().U32(0).U16(0x40).Zeros(6).U16(0).U16(0).Take()));
    }
}

// Rebuilds each table from the SampleTable, with added chunks moved by addedBase.
Bytes SampleTableAtom(const MediaData& media, uint64_t addedBase) {
    const SampleTable& samples = media.samples;
    Out stsd;
    stsd.U32(0).U32(static_cast<uint32_t>(media.descriptions.size()));
    for (const Bytes& description : media.descriptions) stsd.Add(DescriptionToStored(media.mediaType, description));

    Out stts;
    std::vector<SampleTable::TimeRun> runs;
    for (const SampleTable::TimeRun& run : samples.TimeRuns()) {
        // Adjacent runs with equal durations are merged: (10, 100), (5, 100), (3, 50) become (15,
        // 100), (3, 50).
        if (!runs.empty() && runs.back().duration == run.duration) {
            runs.back().count += run.count;
        } else {
            runs.push_back(run);
        }
    }
    stts.U32(0).U32(static_cast<uint32_t>(runs.size()));
    for (const auto& run : runs) stts.U32(run.count).U32(run.duration);

    std::vector<SampleTable::ChunkRun> chunkRuns;
    uint64_t largest = 0;
    const auto& chunks = samples.Chunks();
    const auto offsetOf = [addedBase](const SampleTable::Chunk& chunk) { return chunk.offset + (chunk.added ? addedBase : 0); };
    for (size_t c = 0; c < chunks.size(); ++c) {
        largest = std::max(largest, offsetOf(chunks[c]));
        // A new 'stsc' entry starts only where the samples per chunk or the description changes:
        // chunks holding 4, 4, 4, 2 samples of one description give entries at chunks 1 and 4.
        if (chunkRuns.empty() || chunkRuns.back().samplesPerChunk != chunks[c].count ||
            chunkRuns.back().descriptionIndex != chunks[c].descriptionIndex) {
            chunkRuns.push_back({static_cast<uint32_t>(c + 1), chunks[c].count, chunks[c].descriptionIndex});
        }
    }
    Out stsc;
    stsc.U32(0).U32(static_cast<uint32_t>(chunkRuns.size()));
    for (const auto& run : chunkRuns) stsc.U32(run.firstChunk).U32(run.samplesPerChunk).U32(run.descriptionIndex);

    Out stsz;
    // The fixed size is written only when there is no per-sample list; otherwise 0 precedes the
    // list.
    stsz.U32(0).U32(samples.Sizes().empty() ? samples.FixedSize() : 0).U32(samples.Count());
    for (uint32_t size : samples.Sizes()) stsz.U32(size);

    // The width is chosen from the largest offset after the shift, so a single far chunk makes the
    // whole table 64-bit.
    const bool wide = largest > UINT32_MAX;
    Out offsets;
    offsets.U32(0).U32(static_cast<uint32_t>(chunks.size()));
    for (const auto& chunk : chunks) wide ? offsets.U64(offsetOf(chunk)) : offsets.U32(static_cast<uint32_t>(offsetOf(chunk)));

    std::vector<Bytes> known = {Atom('stsd', stsd.Take()), Atom('stts', stts.Take())};
    // A sync list naming as many samples as there are is left out, and the reader turns a missing
    // 'stss' into no list at all.
    if (samples.HasSyncTable() && samples.SyncSamples().size() < samples.Count()) {
        Out stss;
        stss.U32(0).U32(static_cast<uint32_t>(samples.SyncSamples().size()));
        for (uint32_t number : samples.SyncSamples()) stss.U32(number);
        known.push_back(Atom('stss', stss.Take()));
    }
    known.push_back(Atom('stsc', stsc.Take()));
    known.push_back(Atom('stsz', stsz.Take()));
    known.push_back(Atom(wide ? 'co64' : 'stco', offsets.Take()));
    return Atom('stbl', Children(std::move(known), media.stblOthers));
}

Bytes DataInformation(const MediaData& media) {
    Out dref;
    dref.U32(0).U32(static_cast<uint32_t>(media.dataReferences.size()));
    for (const DataReference& ref : media.dataReferences) {
        dref.Add(Atom(ref.type, Out().U32(ref.flags).Add(ref.data).Take()));
    }
    return Atom('dinf', Children({Atom('dref', dref.Take())}, media.dinfOthers));
}

// The 'mdhd' duration is the samples' duration. A missing handler is replaced by one of component
// type 'mhlr', with the media type as subtype, zero manufacturer, flags and mask, and an empty
// Pascal name.
Bytes MediaAtom(const MediaData& media, uint64_t addedBase) {
    Out mdhd;
    mdhd.U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(media.timeScale)).U32(static_cast<uint32_t>(media.samples.Duration()));
    mdhd.U16(media.language).U16(media.quality);
    Bytes handler = media.handlerAtom;
    if (handler.empty()) {
        handler = Atom('hdlr', Out().U32(0).U32('mhlr').U32(media.mediaType).U32(0).U32(0).U32(0).U8(0).Take());
    }
    // A header read from the file is reused as it is; otherwise one is made from the media type.
    const Bytes header = media.mediaHeaderAtom.empty() ? MediaTypeHeader(media.mediaType) : media.mediaHeaderAtom;
    const Bytes minf = Atom('minf', Children({header, DataInformation(media), SampleTableAtom(media, addedBase)}, media.minfOthers));
    return Atom('mdia', Children({Atom('mdhd', mdhd.Take()), handler, minf}, media.mdiaOthers));
}

Bytes TrackAtom(const TrackData& track, uint64_t addedBase) {
    // An 'edts' is written even when there are no edits, holding a list with a count of zero.
    std::vector<Bytes> known = {TrackHeader(track), EditList(track)};
    if (!track.references.empty()) known.push_back(References(track));
    known.push_back(MediaAtom(*track.media, addedBase));
    return Atom('trak', Children(std::move(known), track.trakOthers));
}

}  // namespace

// addedBase is the file offset that chunks marked as added are measured from; the other offsets
// are written as they stand.
std::vector<uint8_t> WriteMovieAtom(const MovieData& movie, uint64_t addedBase) {
    std::vector<Bytes> known = {MovieHeader(movie)};
    for (const auto& track : movie.tracks) {
        // A track given no media yet has nothing a file could hold.
        if (track->HasMedia()) known.push_back(TrackAtom(*track, addedBase));
    }
    return Atom('moov', Children(std::move(known), movie.moovOthers));
}

}  // namespace quicktime
