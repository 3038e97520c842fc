/*
 * Parses a movie file's first top-level 'moov' into MovieData, refusing anything whose structure,
 * tables or times do not fit instead of repairing it. ReadMovie lists the file's top-level atoms,
 * refuses fragmented files, reads the 'moov' payload into memory in blocks, and walks down through
 * tracks, media, media information and sample tables. Each reader takes the first of each atom it
 * knows and keeps other children, with their index among their siblings, in an *Others list; the
 * movie writer reinserts them at that index. Order matters: the handler is read before the tables,
 * data references before sample descriptions, and descriptions before the other sample tables,
 * because each later step uses what the earlier one read.
 */
#include "quicktime/file/movieparse.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "base/byteorder.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/model/movieatoms.h"
#include "quicktime/model/movies.h"
#include "quicktime/model/sampledescriptions.h"

namespace quicktime {

namespace {

// Copies the whole atom, header included, together with its index among its siblings.
KeptAtom Keep(const AtomSpan& atom, size_t position) {
    return {position, std::vector<uint8_t>(atom.start, atom.start + atom.size)};
}

// Times stay within the 32-bit fields the writer emits: 0x7FFFFFFF passes, 0x80000000 is refused.
int64_t NeedTime(uint64_t value, const char* what) {
    if (value > static_cast<uint64_t>(INT32_MAX)) RefuseInvalidMovie(std::string(what) + " does not fit a 32-bit time");
    return static_cast<int64_t>(value);
}

// Zero is refused because ReadTrack divides by the media's scale when it sizes a track without
// edits.
TimeScale NeedScale(uint32_t scale, const char* what) {
    if (scale == 0 || scale > static_cast<uint32_t>(INT32_MAX)) {
        RefuseInvalidMovie(std::string(what) + " has time scale " + std::to_string(scale));
    }
    return static_cast<TimeScale>(scale);
}

// Version 0 stores times in 32 bits, version 1 in 64.
uint64_t VersionedTime(AtomFields& f, uint8_t version) { return version == 1 ? f.U64() : f.U32(); }

// Follows the 'mvhd' layout: version, 3 flag bytes, creation and modification times (read past),
// scale, duration, rate, volume, 10 reserved bytes, the 36-byte matrix, then the preview, poster,
// selection and current times and the next track ID.
void ReadMovieHeader(const AtomSpan& atom, MovieData& movie) {
    AtomFields f(atom);
    const uint8_t version = f.U8();
    f.Skip(3);
    VersionedTime(f, version);  // created
    VersionedTime(f, version);  // modified
    movie.timeScale = NeedScale(f.U32(), "'mvhd'");
    // Movie::Duration uses this only when the movie has no tracks; otherwise the tracks' ends
    // decide.
    movie.storedDuration = NeedTime(VersionedTime(f, version), "the movie's duration");
    movie.preferredRate = static_cast<Fixed>(f.U32());
    movie.preferredVolume = static_cast<int16_t>(f.U16());
    f.Skip(10);
    std::memcpy(movie.matrix.data(), f.Take(36), 36);
    movie.previewTime = static_cast<TimeValue>(f.U32());
    movie.previewDuration = static_cast<TimeValue>(f.U32());
    movie.posterTime = static_cast<TimeValue>(f.U32());
    movie.selectionTime = static_cast<TimeValue>(f.U32());
    movie.selectionDuration = static_cast<TimeValue>(f.U32());
    movie.currentTime = static_cast<TimeValue>(f.U32());
    movie.nextTrackID = f.U32();
}

void ReadTrackHeader(const AtomSpan& atom, TrackData& track) {
    AtomFields f(atom);
    const uint8_t version = f.U8();
    // The 24 flag bits are one byte then a 16-bit word; bit 0 is the enabled bit, and the whole
    // value is kept so TrackHeader can write the other bits back unchanged.
    const uint32_t flags = uint32_t{f.U8()} << 16 | f.U16();
    track.headerFlags = flags;
    track.enabled = (flags & 1) != 0;
    // Creation and modification times are read past.
    VersionedTime(f, version);
    VersionedTime(f, version);
    track.trackID = f.U32();
    // Reserved word after the track ID.
    f.Skip(4);
    VersionedTime(f, version);  // the edits say how long the track is
    f.Skip(8);
    track.layer = static_cast<int16_t>(f.U16());
    track.alternateGroup = static_cast<int16_t>(f.U16());
    track.volume = static_cast<int16_t>(f.U16());
    f.Skip(2);
    std::memcpy(track.matrix.data(), f.Take(36), 36);
    track.width = static_cast<Fixed>(f.U32());
    track.height = static_cast<Fixed>(f.U32());
}

// Each kept edit's start in movie time is the running sum of the durations before it: durations
// 600, 0, 300 keep two edits starting at 0 and 600.
void ReadEditList(const AtomSpan& atom, TrackData& track) {
    AtomFields f(atom);
    const uint8_t version = f.U8();
    f.Skip(3);
    const uint32_t count = f.U32();
    // Entries are 20 bytes in version 1 (64-bit duration and media time, then rate) and 12 bytes
    // in version 0.
    f.NeedEntries(count, version == 1 ? 20 : 12);
    int64_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Edit edit;
        edit.duration = NeedTime(VersionedTime(f, version), "an edit's duration");
        // In version 0 the media time is sign-extended from 32 bits, so 0xFFFFFFFF becomes -1, the
        // empty-edit value the range check lets through.
        const int64_t mediaTime = version == 1 ? static_cast<int64_t>(f.U64()) : static_cast<int32_t>(f.U32());
        edit.rate = static_cast<Fixed>(f.U32());
        if (mediaTime < -1 || mediaTime > INT32_MAX) {
            RefuseInvalidMovie("an edit starts at media time " + std::to_string(mediaTime));
        }
        if (edit.rate < 0) RefuseInvalidMovie("an edit plays its media backwards");
        edit.mediaTime = mediaTime;
        edit.start = start;
        start += edit.duration;
        // Checked after each edit, so the running sum cannot grow past a 32-bit time however many
        // edits there are.
        if (start > INT32_MAX) RefuseInvalidMovie("a track's edits last longer than a 32-bit time");
        // An edit of no length shows nothing and ends nowhere: it is dropped.
        if (edit.duration > 0) track.edits.push_back(edit);
    }
}

// Each child of 'tref' is one reference kind whose payload is a list of 32-bit track IDs; trailing
// bytes short of a whole ID are ignored.
void ReadTrackReferences(const AtomSpan& atom, TrackData& track, int depth) {
    for (const AtomSpan& kind : ChildAtoms(atom.Payload(), atom.PayloadSize(), depth + 1)) {
        AtomFields f(kind);
        std::vector<uint32_t> ids;
        ids.reserve(kind.PayloadSize() / 4);
        while (f.Left() >= 4) ids.push_back(f.U32());
        track.references.emplace_back(kind.type, std::move(ids));
    }
}

// Same layout as 'mvhd' up to the duration, followed by the language and quality words.
void ReadMediaHeader(const AtomSpan& atom, MediaData& media) {
    AtomFields f(atom);
    const uint8_t version = f.U8();
    f.Skip(3);
    VersionedTime(f, version);
    VersionedTime(f, version);
    media.timeScale = NeedScale(f.U32(), "'mdhd'");
    media.storedDuration = NeedTime(VersionedTime(f, version), "a media's duration");
    media.language = f.U16();
    media.quality = f.U16();
}

void ReadHandler(const AtomSpan& atom, MediaData& media) {
    AtomFields f(atom);
    f.Skip(8);  // version, flags, component type
    media.mediaType = f.U32();
    f.Skip(12);
    // The name is a Pascal string in movie files and a C string in others.
    const size_t left = f.Left();
    const uint8_t* name = f.Take(left);
    // The first byte is taken as a Pascal length only when it equals the remaining length: for the
    // 5 bytes 04 'a' 'b' 'c' 'd' the name is "abcd". Otherwise the name is the bytes up to the
    // first zero, or all of them.
    if (left > 0 && name[0] == left - 1) {
        media.handlerName.assign(reinterpret_cast<const char*>(name + 1), left - 1);
    } else {
        media.handlerName.assign(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), left));
    }
    // The whole 'hdlr' is kept so the writer emits it as read; MediaAtom builds a new one only
    // when this is empty.
    media.handlerAtom.assign(atom.start, atom.start + atom.size);
}

// Each entry is an atom whose first word carries 24 flag bits and whose remaining bytes are its
// data. Self references, meaning the movie's own file, get no path; others are resolved against
// the movie's folder.
void ReadDataReferences(const AtomSpan& atom, MediaData& media, int depth) {
    AtomFields f(atom);
    f.Skip(4);
    const uint32_t count = f.U32();
    f.NeedEntries(count, 12);
    // The entries start 8 bytes into the payload, past the version/flags word and the count.
    const auto entries = ChildAtoms(atom.Payload() + 8, atom.PayloadSize() - 8, depth + 1);
    // Entries beyond the count are ignored; fewer are refused, so entries[i] below stays in range.
    if (entries.size() < count) RefuseInvalidMovie("'dref' holds fewer entries than it counts");
    for (uint32_t i = 0; i < count; ++i) {
        AtomFields e(entries[i]);
        DataReference ref;
        ref.type = entries[i].type;
        ref.flags = e.U32() & 0xFFFFFF;
        const size_t left = e.Left();
        const uint8_t* data = e.Take(left);
        ref.data.assign(data, data + left);
        if (!ref.IsSelf()) ref.path = DataReferencePath(ref.type, ref.data, media.movieFolder);
        media.dataReferences.push_back(std::move(ref));
    }
}

void ReadDescriptions(const AtomSpan& atom, MediaData& media, int depth) {
    AtomFields f(atom);
    f.Skip(4);
    const uint32_t count = f.U32();
    f.NeedEntries(count, 16);
    const auto entries = ChildAtoms(atom.Payload() + 8, atom.PayloadSize() - 8, depth + 1);
    if (entries.size() < count) RefuseInvalidMovie("'stsd' holds fewer descriptions than it counts");
    for (uint32_t i = 0; i < count; ++i) {
        // A description's size word is its first field: only the plain form says how long it is.
        if (load_be32(entries[i].start) != entries[i].size || entries[i].headerSize != 8) {
            RefuseInvalidMovie("a sample description without a plain 32-bit size");
        }
        // SampleDescription is the common prefix that is later cast over the stored bytes, as
        // CheckChunksInFile does to read dataRefIndex.
        if (entries[i].size < sizeof(SampleDescription)) {
            RefuseInvalidMovie("a sample description of " + std::to_string(entries[i].size) +
                               " bytes, shorter than the fields every description has");
        }
        // The stored form is converted into the model's form according to the media type, which is
        // why ReadHandler must run first.
        std::vector<uint8_t> description = DescriptionFromStored(media.mediaType, entries[i].start, entries[i].size);
        // The data reference index sits at byte 14 of a description (4 size bytes, 4 format bytes,
        // 6 reserved). It is 1-based, so 0 and anything above the reference count are refused.
        const uint16_t dataRef = load_be16(entries[i].start + 14);
        if (dataRef == 0 || dataRef > media.dataReferences.size()) {
            RefuseMovieFile("a sample description names data reference " + std::to_string(dataRef) + " of " +
                                std::to_string(media.dataReferences.size()),
                            badDataRefIndex);
        }
        media.descriptions.push_back(std::move(description));
    }
}

// No codec needs more than 8 bytes a pixel ('b64a'); the rest is room for a
// compressed picture's headers and a stored row's padding.
constexpr uint64_t kMostBytesPerPixel = 8;
constexpr uint64_t kSampleHeaderRoom = 1 << 20;

// Refuses a video sample larger than its picture could use, before anything
// is read or sized by it: one of 2 GB in a 16x16 movie was read whole.
void CheckVideoSampleSizes(const MediaData& media, uint32_t largest) {
    // Only video is checked, because only ImageDescription gives a picture size to bound against.
    if (media.mediaType != VideoMediaType) return;
    uint64_t most = 0;
    for (const auto& stored : media.descriptions) {
        // A description too short to be read as an ImageDescription ends the check for the whole
        // media, as a missing size does below.
        if (stored.size() < sizeof(ImageDescription)) return;
        const auto* description = reinterpret_cast<const ImageDescription*>(stored.data());
        // A description without a size says nothing about its samples.
        if (description->width <= 0 || description->height <= 0) return;
        // For a 16x16 picture the limit is 16*16*8 + 1048576 = 1050624 bytes; with several
        // descriptions the largest limit applies.
        most = std::max(most, uint64_t(description->width) * uint64_t(description->height) * kMostBytesPerPixel +
                                  kSampleHeaderRoom);
    }
    if (largest > most) {
        RefuseInvalidMovie("a video sample of " + std::to_string(largest) + " bytes is larger than its picture can use (" +
                           std::to_string(most) + ")");
    }
}

// The raw tables of one 'stbl', gathered as stored before SampleTable::Build combines them; seen
// follows the order of kNames.
struct StoredTables {
    std::vector<SampleTable::TimeRun> times;
    std::vector<SampleTable::ChunkRun> chunkRuns;
    std::vector<uint64_t> chunkOffsets;
    uint32_t fixedSize = 0;
    uint32_t sampleCount = 0;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> sync;
    bool seen[5] = {};  // stsd, stts, stsc, stsz, chunk offsets
    // An absent 'stss' is passed to Build as null and an empty one as an empty list, so the two
    // stay distinct.
    bool hasSync = false;
};

// Only the first 'stsd' is read, in a separate pass before the others. A repeated 'stts', 'stsc',
// 'stsz', offsets or 'stss' table replaces the one read before it.
void ReadSampleTable(const AtomSpan& stbl, MediaData& media, int depth) {
    StoredTables t;
    const auto children = ChildAtoms(stbl.Payload(), stbl.PayloadSize(), depth + 1);
    // Descriptions come first whatever the order: the other tables name them.
    for (const AtomSpan& atom : children) {
        if (atom.type == 'stsd' && !t.seen[0]) {
            ReadDescriptions(atom, media, depth + 1);
            t.seen[0] = true;
        }
    }
    for (size_t position = 0; position < children.size(); ++position) {
        const AtomSpan& atom = children[position];
        AtomFields f(atom);
        switch (atom.type) {
            case 'stsd':
                break;
            case 'stts': {
                f.Skip(4);
                const uint32_t count = f.U32();
                f.NeedEntries(count, 8);
                t.times.resize(count);
                // A braced initialiser evaluates its elements left to right, so the two reads fill
                // count and duration in stored order; the same holds for the three reads in 'stsc'
                // below.
                for (auto& run : t.times) run = {f.U32(), f.U32()};
                t.seen[1] = true;
                break;
            }
            case 'stsc': {
                f.Skip(4);
                const uint32_t count = f.U32();
                f.NeedEntries(count, 12);
                t.chunkRuns.resize(count);
                for (auto& run : t.chunkRuns) run = {f.U32(), f.U32(), f.U32()};
                t.seen[2] = true;
                break;
            }
            case 'stsz': {
                f.Skip(4);
                t.fixedSize = f.U32();
                t.sampleCount = f.U32();
                // A nonzero fixed size gives every sample that size, and no per-sample list
                // follows; sampleCount still counts the samples.
                if (t.fixedSize == 0) {
                    f.NeedEntries(t.sampleCount, 4);
                    t.sizes.resize(t.sampleCount);
                    for (auto& size : t.sizes) size = f.U32();
                }
                t.seen[3] = true;
                break;
            }
            case 'stco':
            case 'co64': {
                f.Skip(4);
                const uint32_t count = f.U32();
                const bool wide = atom.type == 'co64';
                f.NeedEntries(count, wide ? 8 : 4);
                t.chunkOffsets.resize(count);
                // 'stco' offsets are 32-bit and are widened here; 'co64' offsets are 64-bit.
                for (auto& offset : t.chunkOffsets) offset = wide ? f.U64() : f.U32();
                t.seen[4] = true;
                break;
            }
            case 'stss': {
                f.Skip(4);
                const uint32_t count = f.U32();
                f.NeedEntries(count, 4);
                t.sync.resize(count);
                for (auto& number : t.sync) number = f.U32();
                t.hasSync = true;
                break;
            }
            case 'stz2':
                RefuseInvalidMovie("compact sample sizes ('stz2') are not read");
            default:
                media.stblOthers.push_back(Keep(atom, position));
                break;
        }
    }
    static const char* const kNames[] = {"'stsd'", "'stts'", "'stsc'", "'stsz'", "chunk offsets"};
    for (int i = 0; i < 5; ++i) {
        if (!t.seen[i]) RefuseInvalidMovie(std::string("a sample table without ") + kNames[i]);
    }
    // The largest size is the fixed size when one is given, otherwise the list's maximum, or 0
    // when there is neither.
    const uint32_t largest = t.fixedSize != 0 || t.sizes.empty() ? t.fixedSize : *std::max_element(t.sizes.begin(), t.sizes.end());
    // A media with no samples skips the video size check.
    if (t.sampleCount > 0) CheckVideoSampleSizes(media, largest);
    media.samples.Build(t.times, t.chunkRuns, t.chunkOffsets, t.fixedSize, t.sampleCount, std::move(t.sizes),
                        t.hasSync ? &t.sync : nullptr, static_cast<uint32_t>(media.descriptions.size()));
    // The built duration must also fit, because the writer stores it in 32 bits in 'mdhd'.
    NeedTime(static_cast<uint64_t>(media.samples.Duration()), "a media's samples");
}

// The contents of every 'dinf' are merged: a 'dref' is read only while no references are held, and
// every other child goes to dinfOthers with its index inside its 'dinf'. The 'dinf' atoms
// themselves are not kept, because the writer builds a single new one.
void ReadMediaInformation(const AtomSpan& minf, MediaData& media, int depth) {
    bool haveTable = false;
    const auto children = ChildAtoms(minf.Payload(), minf.PayloadSize(), depth + 1);
    // The data references first: the descriptions name them.
    for (size_t position = 0; position < children.size(); ++position) {
        const AtomSpan& atom = children[position];
        if (atom.type != 'dinf') continue;
        const auto inner = ChildAtoms(atom.Payload(), atom.PayloadSize(), depth + 2);
        for (size_t i = 0; i < inner.size(); ++i) {
            if (inner[i].type == 'dref' && media.dataReferences.empty()) {
                ReadDataReferences(inner[i], media, depth + 2);
            } else {
                media.dinfOthers.push_back(Keep(inner[i], i));
            }
        }
    }
    for (size_t position = 0; position < children.size(); ++position) {
        const AtomSpan& atom = children[position];
        switch (atom.type) {
            case 'dinf':
                break;
            case 'stbl':
                if (haveTable) RefuseInvalidMovie("a media with two sample tables");
                ReadSampleTable(atom, media, depth + 1);
                haveTable = true;
                break;
            case 'vmhd':
            case 'smhd':
            case 'gmhd':
            case 'nmhd':
            case 'hmhd':
                // Only the first media-type header is kept; later ones fall through to minfOthers.
                if (media.mediaHeaderAtom.empty()) {
                    media.mediaHeaderAtom.assign(atom.start, atom.start + atom.size);
                    break;
                }
                [[fallthrough]];
            default:
                media.minfOthers.push_back(Keep(atom, position));
                break;
        }
    }
    if (!haveTable) RefuseInvalidMovie("a media without a sample table");
}

// The first 'mdhd', 'hdlr' and 'minf' are read in that fixed order whatever their order in the
// file, because the media type from the handler drives the description conversion and the video
// size check inside 'minf'.
void ReadMedia(const AtomSpan& mdia, MediaData& media, int depth) {
    const auto children = ChildAtoms(mdia.Payload(), mdia.PayloadSize(), depth + 1);
    const AtomSpan* header = nullptr;
    const AtomSpan* handler = nullptr;
    const AtomSpan* information = nullptr;
    for (size_t position = 0; position < children.size(); ++position) {
        const AtomSpan& atom = children[position];
        if (atom.type == 'mdhd' && !header) {
            // The pointers stay valid because children is not changed after this loop.
            header = &atom;
        } else if (atom.type == 'hdlr' && !handler) {
            handler = &atom;
        } else if (atom.type == 'minf' && !information) {
            information = &atom;
        } else {
            media.mdiaOthers.push_back(Keep(atom, position));
        }
    }
    if (!header || !handler || !information) RefuseInvalidMovie("a media without its header, handler or information");
    ReadMediaHeader(*header, media);
    ReadHandler(*handler, media);
    ReadMediaInformation(*information, media, depth + 1);
}

// A fragmented movie's samples are listed in its fragments ('moof'), which
// are not read: without them it would open empty.
[[noreturn]] void RefuseFragmentedMovie() {
    RefuseInvalidMovie("a fragmented movie ('moof', 'mvex'): its fragments' samples are not read");
}

// Every chunk in the movie's own file must lie inside it. Another file may
// come and go while the movie is open: its range is checked at each read.
void CheckChunksInFile(const MediaData& media) {
    // With no file to measure against, nothing is checked.
    if (!media.movieFile) return;
    const uint64_t fileSize = media.movieFile->Size();
    for (const SampleTable::Chunk& chunk : media.samples.Chunks()) {
        // Description and data reference indices are 1-based, hence the subtractions.
        const auto* description = reinterpret_cast<const SampleDescription*>(media.descriptions[chunk.descriptionIndex - 1].data());
        const DataReference& ref = media.dataReferences[static_cast<size_t>(description->dataRefIndex) - 1];
        // The check compares the chunk length with fileSize minus the offset only after offset <=
        // fileSize, so nothing can wrap: a 1000-byte file refuses 200 bytes at offset 900.
        if (ref.IsSelf() && (chunk.offset > fileSize || chunk.bytes > fileSize - chunk.offset)) {
            RefuseInvalidMovie("samples at offset " + std::to_string(chunk.offset) + " lie past the end of the file (" +
                               std::to_string(fileSize) + " bytes)");
        }
    }
}

// Reads the first 'tkhd', 'mdia', 'elst' (inside an 'edts') and 'tref', keeps other children, and
// then checks the edits' media ranges and the chunk positions against the media that was read.
std::unique_ptr<TrackData> ReadTrack(const AtomSpan& trak, const MovieData& movie, const std::string& folder,
                                     int depth) {
    auto track = std::make_unique<TrackData>();
    // The new media records the movie's file and folder before ReadMedia, because data reference
    // paths and the chunk check use them.
    track->media = std::make_shared<MediaData>();
    MediaData& media = *track->media;
    media.movieFile = movie.file;
    media.movieFolder = folder;
    bool haveHeader = false, haveMedia = false, haveEdits = false;
    const auto children = ChildAtoms(trak.Payload(), trak.PayloadSize(), depth + 1);
    for (size_t position = 0; position < children.size(); ++position) {
        const AtomSpan& atom = children[position];
        if (atom.type == 'tkhd' && !haveHeader) {
            ReadTrackHeader(atom, *track);
            haveHeader = true;
        } else if (atom.type == 'mdia' && !haveMedia) {
            ReadMedia(atom, media, depth + 1);
            haveMedia = true;
        } else if (atom.type == 'edts' && !haveEdits) {
            // Other atoms inside 'edts' are not kept, because the writer builds a new 'edts'.
            for (const AtomSpan& inner : ChildAtoms(atom.Payload(), atom.PayloadSize(), depth + 2)) {
                if (inner.type == 'elst' && !haveEdits) {
                    ReadEditList(inner, *track);
                    haveEdits = true;
                }
            }
        } else if (atom.type == 'tref' && track->references.empty()) {
            ReadTrackReferences(atom, *track, depth + 1);
        } else {
            track->trakOthers.push_back(Keep(atom, position));
        }
    }
    if (!haveHeader || !haveMedia) RefuseInvalidMovie("a track without its header or media");
    if (!haveEdits) {
        // Without an edit list the whole media plays once from the start.
        const __int128 scaled = (static_cast<__int128>(media.samples.Duration()) * movie.timeScale +
                                 media.timeScale - 1) / media.timeScale;
        const int64_t duration = NeedTime(static_cast<uint64_t>(scaled), "a track's duration");
        // An empty media gets no edit at all.
        if (duration > 0) track->edits.push_back({0, duration, 0, fixed1});
    }
    for (const Edit& edit : track->edits) {
        // The media time an edit covers is its movie-time duration rescaled to media time and
        // multiplied by its rate: 1000 at movie scale 1000 and media scale 600 at rate 1 spans 600
        // media units.
        const __int128 span = static_cast<__int128>(edit.duration) * media.timeScale * edit.rate /
                              (static_cast<__int128>(movie.timeScale) * fixed1);
        // Empty edits, with media time -1, cover no media and are skipped.
        if (edit.mediaTime >= 0 && edit.mediaTime + span > INT32_MAX) {
            RefuseInvalidMovie("an edit reaches past a 32-bit media time");
        }
    }
    CheckChunksInFile(media);
    return track;
}

}  // namespace

// The movie lasts as long as its latest-ending track. With tracks that all end at 0 the result is
// 0; storedDuration is used only when there are no tracks.
int64_t MovieData::Duration() const {
    int64_t end = 0;
    for (const auto& track : tracks) end = std::max(end, track->End());
    return tracks.empty() ? storedDuration : end;
}

namespace {

// Read a block at a time, so that memory follows what the file holds.
constexpr size_t kMovieReadBlock = 4 << 20;

// Reads only the payload, after the header. The vector grows one block at a time as each read
// succeeds, so a size claimed far beyond the file fails after at most one block more than the file
// gave.
std::vector<uint8_t> ReadMovieAtom(const MovieBytes& file, const FileAtom& moov) {
    const uint64_t size = moov.size - moov.headerSize;
    if (size > kMostMovieAtomBytes) {
        RefuseInvalidMovie("a 'moov' of " + std::to_string(size) + " bytes, larger than any movie's tables (" +
                           std::to_string(kMostMovieAtomBytes) + ")");
    }
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        const size_t at = bytes.size();
        const size_t block = static_cast<size_t>(std::min<uint64_t>(kMovieReadBlock, size - at));
        bytes.resize(at + block);
        if (const OSErr err = file.Read(moov.offset + moov.headerSize + at, bytes.data() + at, block)) {
            RefuseMovieFile("the movie cannot be read", err);
        }
    }
    return bytes;
}

// Records where the atom lies and a hash of its payload, so a mark taken later by MarkOfMovieAtom
// can be compared with the one ReadMovie stored.
MovieAtomMark MarkOf(const FileAtom& moov, const std::vector<uint8_t>& contents) {
    const std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
    return {moov.offset, moov.size, std::hash<std::string_view>{}(bytes)};
}

}  // namespace

// Takes the first 'moov' in file order.
const FileAtom* FirstMovieAtom(const std::vector<FileAtom>& atoms) {
    const auto moov = std::find_if(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moov'; });
    return moov == atoms.end() ? nullptr : &*moov;
}

// Reads the whole atom again in order to hash it.
std::optional<MovieAtomMark> MarkOfMovieAtom(const MovieBytes& file) {
    const std::vector<FileAtom> atoms = TopLevelAtoms(file);
    const FileAtom* moov = FirstMovieAtom(atoms);
    if (!moov) return std::nullopt;
    return MarkOf(*moov, ReadMovieAtom(file, *moov));
}

std::unique_ptr<MovieData> ReadMovie(std::shared_ptr<const MovieBytes> file, const std::string& folder) {
    const std::vector<FileAtom> atoms = TopLevelAtoms(*file);
    // A 'moof' anywhere at the top level refuses the file before any movie bytes are read.
    if (std::any_of(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moof'; })) {
        RefuseFragmentedMovie();
    }
    const FileAtom* moov = FirstMovieAtom(atoms);
    if (!moov) RefuseInvalidMovie("the file holds no complete movie ('moov')");
    const std::vector<uint8_t> bytes = ReadMovieAtom(*file, *moov);

    auto movie = std::make_unique<MovieData>();
    movie->file = std::move(file);
    movie->movieAtom = MarkOf(*moov, bytes);
    // Top-level children of 'moov' are at depth 1; each nested reader passes its depth plus one to
    // ChildAtoms.
    const auto children = ChildAtoms(bytes.data(), bytes.size(), 1);
    const auto header = std::find_if(children.begin(), children.end(), [](const AtomSpan& a) { return a.type == 'mvhd'; });
    if (header == children.end()) RefuseInvalidMovie("a movie without its header ('mvhd')");
    // The header is read before any track, because ReadTrack uses the movie's time scale and file.
    ReadMovieHeader(*header, *movie);
    for (size_t position = 0; position < children.size(); ++position) {
        const AtomSpan& atom = children[position];
        if (atom.type == 'mvex') RefuseFragmentedMovie();
        if (atom.type == 'trak') {
            movie->tracks.push_back(ReadTrack(atom, *movie, folder, 1));
        } else if (&atom != &*header) {
            movie->moovOthers.push_back(Keep(atom, position));
        }
    }
    // The duration is recomputed from the tracks' edits and must fit a 32-bit time.
    NeedTime(static_cast<uint64_t>(movie->Duration()), "the movie's duration");
    return movie;
}

}  // namespace quicktime
