// Movie files written byte by byte from the file format, every atom and
// field spelled out here, for the movie layer's tests, fuzz seeds and
// benchmarks. It shares no code with the layer's reader or writer (only the
// byte-order helpers), so that the two cannot share one mistake.
//
// A movie is an 'ftyp', then the 'moov' and one 'mdat' (in either order);
// each track's samples go into the 'mdat' in chunks of `samplesPerChunk`,
// track after track, unless the track's data reference points elsewhere,
// when they go into the external file built beside the movie.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/byteorder.h"

namespace moviefixture {

using Bytes = std::vector<uint8_t>;

// Big-endian fields appended in order.
class Fields {
public:
    Fields& u8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); return *this; }
    Fields& u16(uint32_t v) { uint8_t b[2]; store_be16(b, static_cast<uint16_t>(v)); return raw(b, 2); }
    Fields& u32(uint32_t v) { uint8_t b[4]; store_be32(b, v); return raw(b, 4); }
    Fields& u64(uint64_t v) { uint8_t b[8]; store_be64(b, v); return raw(b, 8); }
    Fields& zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); return *this; }
    Fields& bytes(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
    Fields& text(const std::string& s) { return raw(s.data(), s.size()); }
    // A Pascal string in a field of `field` bytes (0: just as long as it is).
    Fields& pascal(const std::string& s, size_t field = 0) {
        u8(static_cast<uint32_t>(s.size()));
        text(s);
        if (field > s.size() + 1) zeros(field - s.size() - 1);
        return *this;
    }
    // The identity matrix of movie and track headers.
    Fields& matrix() { return u32(0x10000).u32(0).u32(0).u32(0).u32(0x10000).u32(0).u32(0).u32(0).u32(0x40000000); }
    Bytes take() { return std::move(bytes_); }

private:
    Fields& raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return *this;
    }
    Bytes bytes_;
};

inline Bytes Atom(uint32_t type, const Bytes& payload) {
    return Fields().u32(static_cast<uint32_t>(payload.size() + 8)).u32(type).bytes(payload).take();
}

// An atom whose size is stored in the 64-bit field (size word 1).
inline Bytes Atom64(uint32_t type, const Bytes& payload) {
    return Fields().u32(1).u32(type).u64(payload.size() + 16).bytes(payload).take();
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Sample descriptions as stored ('stsd' entries).
inline Bytes StoredVideoDescription(uint32_t codec, uint16_t width, uint16_t height, const Bytes& extensions = {},
                              uint16_t depth = 24, const std::string& name = "") {
    Fields f;
    f.zeros(6).u16(1);                        // reserved, data reference index
    f.u16(0).u16(0).u32('appl');              // version, revision, vendor
    f.u32(0).u32(0x200);                      // temporal and spatial quality
    f.u16(width).u16(height);
    f.u32(72 << 16).u32(72 << 16).u32(0).u16(1);  // resolutions, data size, frame count
    f.pascal(name, 32).u16(depth).u16(0xFFFF);
    f.bytes(extensions);
    return Atom(codec, f.take());
}

inline Bytes ColrNclc(uint16_t primaries, uint16_t transfer, uint16_t matrix) {
    return Atom('colr', Fields().u32('nclc').u16(primaries).u16(transfer).u16(matrix).take());
}

inline Bytes Gama(uint32_t gamma) { return Atom('gama', Fields().u32(gamma).take()); }

inline Bytes StoredSoundDescription(uint32_t format, uint16_t channels, uint16_t bits, uint32_t rate16_16,
                              uint16_t version = 0) {
    Fields f;
    f.zeros(6).u16(1).u16(version).u16(0).u32(0);
    f.u16(channels).u16(bits).u16(0).u16(0).u32(rate16_16);
    if (version == 1) f.u32(1).u32(bits / 8).u32(channels * bits / 8).u32(bits / 8);
    if (version == 2) f.u32(72).u64(0).u32(channels).u32(0x7F000000).u32(bits).u32(0).u32(channels * bits / 8).u32(1);
    return Atom(format, f.take());
}

// 34 bytes without a source reference, 38 with one (zero).
inline Bytes StoredTimecodeDescription(uint32_t flags, uint32_t scale, uint32_t frameDuration, uint8_t frames,
                                 bool withSource = true) {
    Fields f;
    f.zeros(6).u16(1).u32(0).u32(flags).u32(scale).u32(frameDuration).u8(frames).u8(0);
    if (withSource) f.u32(0);
    return Atom('tmcd', f.take());
}

struct Edit {
    uint32_t duration = 0;  // movie time
    int32_t mediaTime = 0;  // -1: empty
    uint32_t rate = 0x10000;
};

struct DataRef {
    uint32_t type = 'alis';
    uint32_t flags = 1;  // the movie's own file
    Bytes data;
};

inline DataRef UrlRef(const std::string& url) {
    return {'url ', 0, Fields().text(url).u8(0).take()};
}

// An alias record of the fixed 150 bytes and then the given tagged fields.
inline DataRef AliasRef(std::initializer_list<std::pair<uint16_t, std::string>> tagged) {
    Fields f;
    f.u32(0).u16(0).u16(2).zeros(150 - 8);
    for (const auto& [tag, text] : tagged) {
        f.u16(tag).u16(static_cast<uint32_t>(text.size())).text(text);
        if (text.size() & 1) f.u8(0);
    }
    f.u16(0xFFFF).u16(0);
    return {'alis', 0, f.take()};
}

struct TrackSpec {
    uint32_t mediaType = 'vide';
    uint32_t trackId = 1;
    bool enabled = true;
    uint32_t width = 0, height = 0;  // pixels
    uint32_t timeScale = 600;
    std::vector<Bytes> descriptions;
    std::vector<uint32_t> durations;  // per sample
    std::vector<Bytes> samples;       // per sample
    std::optional<uint32_t> fixedSampleSize;  // one size in 'stsz' for every sample
    uint32_t samplesPerChunk = 1;
    // The description (from 1) of each chunk; empty: all use the first.
    std::vector<uint32_t> chunkDescriptions;
    std::optional<std::vector<Edit>> edits;
    uint8_t editVersion = 0;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> references;
    std::optional<std::vector<uint32_t>> syncSamples;
    std::vector<DataRef> dataRefs{DataRef{}};
    std::string handlerName = "Fixture Handler";

    uint64_t MediaDuration() const {
        uint64_t sum = 0;
        for (uint32_t d : durations) sum += d;
        return sum;
    }
};

struct MovieRecipe {
    uint32_t timeScale = 600;
    uint32_t selectionTime = 0, selectionDuration = 0;
    uint32_t currentTime = 0;
    bool moovFirst = false;
    bool chunkOffsets64 = false;
    std::vector<TrackSpec> tracks;
    Bytes beforeMovie;  // top-level atoms between 'ftyp' and the rest
    Bytes afterAll;     // top-level atoms at the end
    Bytes insideMovie;  // atoms after the tracks inside the 'moov'
};

struct Built {
    Bytes movie;
    Bytes external;  // the samples of tracks whose data reference is not the movie's own file
};

namespace detail {

inline uint64_t TrackDuration(const TrackSpec& t, uint32_t movieScale) {
    if (t.edits) {
        uint64_t sum = 0;
        for (const Edit& e : *t.edits) sum += e.duration;
        return sum;
    }
    return (t.MediaDuration() * movieScale + t.timeScale - 1) / t.timeScale;
}

inline Bytes SampleTable(const TrackSpec& t, const std::vector<uint64_t>& chunkOffsets, bool offsets64) {
    Fields stsd;
    stsd.u32(0).u32(static_cast<uint32_t>(t.descriptions.size()));
    for (const Bytes& d : t.descriptions) stsd.bytes(d);

    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t d : t.durations) {
        if (!runs.empty() && runs.back().second == d) {
            ++runs.back().first;
        } else {
            runs.push_back({1, d});
        }
    }
    Fields stts;
    stts.u32(0).u32(static_cast<uint32_t>(runs.size()));
    for (const auto& [count, duration] : runs) stts.u32(count).u32(duration);

    const uint32_t n = static_cast<uint32_t>(t.samples.size());
    const uint32_t chunks = static_cast<uint32_t>(chunkOffsets.size());
    Fields stsc;
    const uint32_t last = n % t.samplesPerChunk;
    if (!t.chunkDescriptions.empty()) {
        // One entry a chunk, each naming its description.
        stsc.u32(0).u32(chunks);
        for (uint32_t c = 0; c < chunks; ++c) {
            const uint32_t inChunk = c + 1 == chunks && last ? last : t.samplesPerChunk;
            stsc.u32(c + 1).u32(inChunk).u32(t.chunkDescriptions[c]);
        }
    } else {
        stsc.u32(0).u32(chunks == 0 ? 0 : (last && chunks > 1 ? 2 : 1));
        if (chunks > 0) stsc.u32(1).u32(last && chunks == 1 ? last : t.samplesPerChunk).u32(1);
        if (chunks > 1 && last) stsc.u32(chunks).u32(last).u32(1);
    }

    Fields stsz;
    stsz.u32(0);
    if (t.fixedSampleSize) {
        stsz.u32(*t.fixedSampleSize).u32(n);
    } else {
        stsz.u32(0).u32(n);
        for (const Bytes& s : t.samples) stsz.u32(static_cast<uint32_t>(s.size()));
    }

    Fields co;
    co.u32(0).u32(chunks);
    for (uint64_t o : chunkOffsets) offsets64 ? co.u64(o) : co.u32(static_cast<uint32_t>(o));

    Bytes table = Join({Atom('stsd', stsd.take()), Atom('stts', stts.take()), Atom('stsc', stsc.take()),
                        Atom('stsz', stsz.take()), Atom(offsets64 ? 'co64' : 'stco', co.take())});
    if (t.syncSamples) {
        Fields stss;
        stss.u32(0).u32(static_cast<uint32_t>(t.syncSamples->size()));
        for (uint32_t s : *t.syncSamples) stss.u32(s);
        table = Join({table, Atom('stss', stss.take())});
    }
    return Atom('stbl', table);
}

inline Bytes TrackAtom(const TrackSpec& t, uint32_t movieScale, const std::vector<uint64_t>& chunkOffsets, bool offsets64) {
    Fields tkhd;
    tkhd.u8(0).u8(0).u16(t.enabled ? 0x000F : 0x000E).u32(0).u32(0).u32(t.trackId).u32(0);
    tkhd.u32(static_cast<uint32_t>(TrackDuration(t, movieScale))).zeros(8).u16(0).u16(0);
    tkhd.u16(t.mediaType == 'soun' ? 0x100 : 0).u16(0).matrix().u32(t.width << 16).u32(t.height << 16);

    Bytes trak = Atom('tkhd', tkhd.take());
    if (t.edits) {
        Fields elst;
        elst.u8(t.editVersion).zeros(3).u32(static_cast<uint32_t>(t.edits->size()));
        for (const Edit& e : *t.edits) {
            if (t.editVersion == 1) {
                elst.u64(e.duration).u64(static_cast<uint64_t>(static_cast<int64_t>(e.mediaTime))).u32(e.rate);
            } else {
                elst.u32(e.duration).u32(static_cast<uint32_t>(e.mediaTime)).u32(e.rate);
            }
        }
        trak = Join({trak, Atom('edts', Atom('elst', elst.take()))});
    }
    if (!t.references.empty()) {
        Bytes tref;
        for (const auto& [type, ids] : t.references) {
            Fields f;
            for (uint32_t id : ids) f.u32(id);
            tref = Join({tref, Atom(type, f.take())});
        }
        trak = Join({trak, Atom('tref', tref)});
    }

    Fields mdhd;
    mdhd.u32(0).u32(0).u32(0).u32(t.timeScale).u32(static_cast<uint32_t>(t.MediaDuration())).u16(0).u16(0);
    Fields hdlr;
    hdlr.u32(0).u32('mhlr').u32(t.mediaType).u32('appl').u32(0).u32(0).pascal(t.handlerName);
    Bytes mediaHeader;
    switch (t.mediaType) {
        case 'vide': mediaHeader = Atom('vmhd', Fields().u32(1).u16(0x40).zeros(6).take()); break;
        case 'soun': mediaHeader = Atom('smhd', Fields().u32(0).u16(0).u16(0).take()); break;
        default:
            mediaHeader = Atom('gmhd', Atom('gmin', Fields().u32(0).u16(0x40).zeros(6).u16(0).u16(0).take()));
            break;
    }
    Fields dref;
    dref.u32(0).u32(static_cast<uint32_t>(t.dataRefs.size()));
    for (const DataRef& r : t.dataRefs) dref.bytes(Atom(r.type, Fields().u32(r.flags).bytes(r.data).take()));
    Bytes minf = Join({mediaHeader, Atom('dinf', Atom('dref', dref.take())), SampleTable(t, chunkOffsets, offsets64)});
    Bytes mdia = Join({Atom('mdhd', mdhd.take()), Atom('hdlr', hdlr.take()), Atom('minf', minf)});
    return Atom('trak', Join({trak, Atom('mdia', mdia)}));
}

inline Bytes MovieAtom(const MovieRecipe& recipe, const std::vector<std::vector<uint64_t>>& offsets) {
    uint64_t duration = 0;
    uint32_t nextId = 1;
    for (const TrackSpec& t : recipe.tracks) {
        duration = std::max(duration, TrackDuration(t, recipe.timeScale));
        nextId = std::max(nextId, t.trackId + 1);
    }
    Fields mvhd;
    mvhd.u32(0).u32(0).u32(0).u32(recipe.timeScale).u32(static_cast<uint32_t>(duration));
    mvhd.u32(0x10000).u16(0x100).zeros(10).matrix();
    mvhd.u32(0).u32(0).u32(0).u32(recipe.selectionTime).u32(recipe.selectionDuration).u32(recipe.currentTime).u32(nextId);
    Bytes moov = Atom('mvhd', mvhd.take());
    for (size_t i = 0; i < recipe.tracks.size(); ++i) {
        moov = Join({moov, TrackAtom(recipe.tracks[i], recipe.timeScale, offsets[i], recipe.chunkOffsets64)});
    }
    return Atom('moov', Join({moov, recipe.insideMovie}));
}

}  // namespace detail

inline Built BuildMovie(const MovieRecipe& recipe) {
    const Bytes ftyp = Atom('ftyp', Fields().u32('qt  ').u32(0x200).u32('qt  ').take());
    // Sample bytes and chunk offsets relative to the start of the data.
    Bytes data, external;
    std::vector<std::vector<uint64_t>> offsets(recipe.tracks.size()), externalOffsets(recipe.tracks.size());
    std::vector<bool> inMovie(recipe.tracks.size());
    for (size_t i = 0; i < recipe.tracks.size(); ++i) {
        const TrackSpec& t = recipe.tracks[i];
        inMovie[i] = t.dataRefs.empty() || (t.dataRefs[0].flags & 1);
        Bytes& into = inMovie[i] ? data : external;
        for (size_t s = 0; s < t.samples.size(); ++s) {
            if (s % t.samplesPerChunk == 0) offsets[i].push_back(into.size());
            into.insert(into.end(), t.samples[s].begin(), t.samples[s].end());
        }
    }
    const auto placed = [&](uint64_t dataStart) {
        std::vector<std::vector<uint64_t>> at = offsets;
        for (size_t i = 0; i < at.size(); ++i) {
            if (inMovie[i]) for (uint64_t& o : at[i]) o += dataStart;
        }
        return at;
    };
    const size_t head = ftyp.size() + recipe.beforeMovie.size();
    Built built;
    if (recipe.moovFirst) {
        const size_t moovSize = detail::MovieAtom(recipe, placed(0)).size();
        const Bytes moov = detail::MovieAtom(recipe, placed(head + moovSize + 8));
        built.movie = Join({ftyp, recipe.beforeMovie, moov, Atom('mdat', data), recipe.afterAll});
    } else {
        const Bytes moov = detail::MovieAtom(recipe, placed(head + 8));
        built.movie = Join({ftyp, recipe.beforeMovie, Atom('mdat', data), moov, recipe.afterAll});
    }
    built.external = std::move(external);
    return built;
}

// The offset of the first atom of each type along `path` (containers
// entered in turn; 'stsd' and 'dref' entries after their 8-byte counts),
// searched for in [begin, end) of the file, or SIZE_MAX when there is none.
inline size_t FindAtomIn(const Bytes& file, size_t begin, size_t end, std::initializer_list<uint32_t> path) {
    size_t found = SIZE_MAX;
    for (uint32_t type : path) {
        found = SIZE_MAX;
        for (size_t at = begin; at + 8 <= end;) {
            const uint32_t size = load_be32(&file[at]);
            if (size < 8 || size > end - at) return SIZE_MAX;
            if (load_be32(&file[at + 4]) == type) {
                found = at;
                break;
            }
            at += size;
        }
        if (found == SIZE_MAX) return SIZE_MAX;
        const bool listed = type == 'stsd' || type == 'dref';
        begin = found + 8 + (listed ? 8 : 0);
        end = found + load_be32(&file[found]);
    }
    return found;
}

inline size_t FindAtom(const Bytes& file, std::initializer_list<uint32_t> path) {
    return FindAtomIn(file, 0, file.size(), path);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Samples of `count` bytes, each filled with its own number and track tag.
inline std::vector<Bytes> NumberedSamples(size_t count, size_t size, uint8_t tag) {
    std::vector<Bytes> samples(count, Bytes(size));
    for (size_t i = 0; i < count; ++i) {
        for (size_t b = 0; b < size; ++b) samples[i][b] = static_cast<uint8_t>(tag + i + b * 7);
    }
    return samples;
}

// A timecode sample: the frame number of its start.
inline Bytes FrameCounter(uint32_t frame) { return Fields().u32(frame).take(); }

// A disabled 29.97 timecode track at 30000 a second with the flags given:
// one sample counting from `firstFrame` over the whole video track (at
// 30000 a second too), which is made to refer to it.
inline TrackSpec NtscTimecodeTrack(TrackSpec& video, uint32_t trackId, uint32_t flags, uint32_t firstFrame) {
    TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = trackId;
    timecode.enabled = false;
    timecode.timeScale = 30000;
    timecode.descriptions = {StoredTimecodeDescription(flags, 30000, 1001, 30)};
    timecode.durations = {static_cast<uint32_t>(video.MediaDuration())};
    timecode.samples = {FrameCounter(firstFrame)};
    video.references = {{'tmcd', {trackId}}};
    return timecode;
}

}  // namespace moviefixture
