/*
 * Rebuilds a movie from an interrupted capture's file and its journal. RecoverCapture accepts only
 * a file whose first block carries a capture identifier and that has no top-level 'moov' atom. It
 * also needs a journal that exists, is not locked by its writer and is no larger than
 * kLargestJournal, and it reads that journal whole. MovieFromJournal checks that the journal's
 * identifier matches the file's, then replays the records in their journal order through a
 * Rebuild, which adds the tracks, their descriptions, their samples and their losses. Finish then
 * drops tracks left empty and gives each remaining track an edit. RemoveCaptureJournal unlinks a
 * journal only when its header names the file's capture.
 */
#include "quicktime/capturerecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/capturejournal.h"
#include "quicktime/editlist.h"
#include "quicktime/movieatoms.h"
#include "quicktime/moviecalls.h"
#include "quicktime/moviestorage.h"
#include "quicktime/sampledescriptions.h"
#include "quicktime/samplewriter.h"

namespace quicktime {

namespace {

// A journal of a day's capture at 60 frames a second takes some hundreds of MB: a larger one is not read.
constexpr uint64_t kLargestJournal = uint64_t{1} << 30;

// The capture's identifier as the file's first block carries it; false when it carries none.
bool FileCaptureId(const MovieBytes& file, CaptureId* id) {
    // Four bytes of mark, then the identifier itself.
    uint8_t mark[4 + sizeof(CaptureId)];
    // A file shorter than one block has no first block to carry the mark.
    if (file.Size() < SampleWriter::kBlock || file.Read(kCaptureIdMarkAt, mark, sizeof mark) != noErr) return false;
    if (load_be32(mark) != kCaptureIdMark) return false;
    std::memcpy(id->data(), mark + 4, id->size());
    return true;
}

// Whether the capture's writer still holds its journal (see SampleWriter::Create).
bool StillWritten(const std::string& journalPath) {
    // Opened only to try the lock; O_NONBLOCK keeps the open itself from waiting.
    const int fd = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Only a shared lock refused with EWOULDBLOCK counts as held by a writer; any other failure,
    // or a lock that is granted, reads as not held, and the close that follows releases a lock
    // that was granted.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The tracks being rebuilt, by the identifiers the journal gives them.
class Rebuild {
public:
    Rebuild(MovieData& movie, std::shared_ptr<const MovieBytes> file) : movie_(movie), file_(std::move(file)) {}

    void Track(const JournalTrack& t) {
        // A refusal stops the replay in MovieFromJournal and keeps the records before it.
        if (tracks_.count(t.trackID) != 0) RefuseInvalidMovie("a track the journal names twice");
        auto track = std::make_unique<TrackData>();
        track->trackID = t.trackID;
        track->headerFlags = 0xE;  // in the movie, its preview and its poster
        // Track volume is 8.8 fixed point, so 0x100 is full volume for sound and 0 is silence for
        // the rest.
        track->volume = t.mediaType == SoundMediaType ? 0x100 : 0;
        track->matrix = movie_.matrix;
        track->width = t.width;
        track->height = t.height;
        track->media = std::make_shared<MediaData>();
        MediaData& media = *track->media;
        media.mediaType = t.mediaType;
        media.timeScale = t.timeScale;
        media.movieFile = file_;
        media.dataReferences.push_back({AliasDataHandlerSubType, 1, {}, {}});
        // The movie takes the time scale of the first track the journal names.
        if (movie_.tracks.empty()) movie_.timeScale = t.movieTimeScale;
        // These pointers stay valid while movie_.tracks owns the tracks; Finish erases some of
        // them, and no lookup follows it.
        tracks_[t.trackID] = track.get();
        movie_.tracks.push_back(std::move(track));
    }

    void Description(const JournalContents::Description& d) {
        MediaData& media = *Find(d.trackID).media;
        // Descriptions are numbered from 1 and must arrive in order: a track holding two takes
        // index 3 next.
        if (d.index != media.descriptions.size() + 1) RefuseInvalidMovie("a description out of its track's order");
        std::vector<uint8_t> description = DescriptionFromStored(media.mediaType, d.stored.data(), d.stored.size());
        // The samples are in the movie's own file, its only data reference.
        const int16_t self = 1;
        // The stored description's own reference is replaced by reference 1, the alias entry
        // pushed in Track.
        std::memcpy(description.data() + offsetof(SampleDescription, dataRefIndex), &self, sizeof self);
        media.descriptions.push_back(std::move(description));
    }

    // Samples not wholly in the file were never written: they are left out.
    void Samples(const JournalSamples& s) {
        MediaData& media = *Find(s.trackID).media;
        // descriptionIndex is 1-based, so 0, or any value above the count given so far, is
        // refused.
        if (s.descriptionIndex == 0 || s.descriptionIndex > media.descriptions.size()) {
            RefuseInvalidMovie("samples of a description the journal has not given");
        }
        // Widened before multiplying: 100000 samples of 50000 bytes make 5e9, which overflows 32
        // bits.
        const uint64_t bytes = uint64_t{s.bytesEach} * s.count;
        // The test `offset > size` comes before `size - offset`, so the subtraction cannot wrap.
        // For example, with a 10 MB file, 2 MB of samples at offset 9 MB are counted as unwritten,
        // and so is anything that starts inside the first block.
        if (s.offset < SampleWriter::kBlock || s.offset > file_->Size() || bytes > file_->Size() - s.offset) {
            ++unwritten_;
            return;
        }
        if (!media.samples.Fits(s.count, s.durationEach)) RefuseInvalidMovie("more samples than a media holds");
        media.samples.Append(s.count, s.bytesEach, s.durationEach, s.descriptionIndex, s.offset, s.sync, false);
    }

    // Every sample from `from` in the file on was lost to a failed write.
    void Lost(uint64_t from) {
        // In each track, the chunks go from the first one whose offset reaches `from`; when no
        // chunk does, the index passed equals the chunk count.
        for (const auto& track : movie_.tracks) {
            SampleTable& samples = track->media->samples;
            const auto& chunks = samples.Chunks();
            const auto first = std::find_if(chunks.begin(), chunks.end(),
                                            [&](const SampleTable::Chunk& c) { return c.offset >= from; });
            samples.RemoveFromChunk(static_cast<size_t>(first - chunks.begin()));
        }
    }

    // Each track shows its media once, from the start; tracks without samples go.
    void Finish() {
        auto& tracks = movie_.tracks;
        // Only tracks still holding samples stay, so that empty tracks get no edit below.
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [](const auto& t) { return t->media->samples.Count() == 0; }),
                     tracks.end());
        for (const auto& track : tracks) {
            const MediaData& media = *track->media;
            // The media's duration is converted into the movie's scale and rounded to the nearest
            // tick, in 128 bits so the product cannot overflow. For example, 480000 ticks at 48000
            // in a movie of scale 600 gives (288000000 + 24000) / 48000 = 6000.
            const __int128 scaled = (static_cast<__int128>(media.samples.Duration()) * movie_.timeScale +
                                     media.timeScale / 2) / media.timeScale;
            if (scaled > INT32_MAX) RefuseInvalidMovie("a capture longer than a movie's time holds");
            // One edit covering the whole media, at least one movie tick long, so that a track
            // shorter than half a tick still shows.
            InsertEdits(*track, movie_.timeScale, 0, {{0, std::max<int64_t>(1, static_cast<int64_t>(scaled)), 0, fixed1}});
            // nextTrackID ends one past the largest trackID kept.
            movie_.nextTrackID = std::max(movie_.nextTrackID, track->trackID + 1);
        }
    }

    uint64_t Unwritten() const { return unwritten_; }

private:
    TrackData& Find(uint32_t trackID) {
        const auto it = tracks_.find(trackID);
        if (it == tracks_.end()) RefuseInvalidMovie("samples of a track the journal has not named");
        return *it->second;
    }

    MovieData& movie_;
    std::shared_ptr<const MovieBytes> file_;
    std::map<uint32_t, TrackData*> tracks_;
    uint64_t unwritten_ = 0;
};

}  // namespace

std::unique_ptr<MovieData> MovieFromJournal(const uint8_t* journal, size_t size,
                                            std::shared_ptr<const MovieBytes> file, std::string* notice) {
    CaptureId id{};
    JournalContents contents;
    if (!FileCaptureId(*file, &id) || !ReadJournal(journal, size, &contents) || contents.id != id) {
        *notice = "its journal belongs to another capture";
        return nullptr;
    }
    auto movie = BlankMovie();
    movie->file = file;
    Rebuild rebuild(*movie, file);
    // A record the movie cannot take ends the journal there, as a damaged one does.
    std::string problem = contents.cutShort;
    for (const JournalContents::Record& r : contents.order) {
        try {
            switch (r.type) {
            // r.index selects from the contents' vector of the matching kind.
            case 'trak': rebuild.Track(contents.tracks[r.index]); break;
            case 'stsd': rebuild.Description(contents.descriptions[r.index]); break;
            case 'smpl': rebuild.Samples(contents.samples[r.index]); break;
            case 'lost': rebuild.Lost(contents.losses[r.index].from); break;
            }
        } catch (const MovieFileError& e) {
            problem = e.problem;
            break;
        }
    }
    try {
        // A failure here refuses the whole movie, unlike a failure while replaying records.
        rebuild.Finish();
    } catch (const MovieFileError& e) {
        *notice = e.problem;
        return nullptr;
    }
    uint64_t samples = 0;
    for (const auto& track : movie->tracks) samples += track->media->samples.Count();
    if (samples == 0) {
        *notice = "its journal names no sample that reached the file";
        return nullptr;
    }
    *notice = fnd::format("recovered an interrupted capture: %llu samples in %zu tracks",
                          static_cast<unsigned long long>(samples), movie->tracks.size());
    // Counts journal entries for samples that fell outside the file, not individual samples.
    if (rebuild.Unwritten() > 0) {
        *notice += fnd::format(" (and %llu added that never reached the file)",
                               static_cast<unsigned long long>(rebuild.Unwritten()));
    }
    if (!problem.empty()) *notice += "; its journal ends early: " + problem;
    // Marked as changed, since the rebuilt movie is not yet stored in the file.
    movie->changed = true;
    return movie;
}

void RemoveCaptureJournal(const std::string& path) {
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> file = FileBytes::Open(path, &err);
    // The journal is opened only once the movie's file opens; both share `err`.
    const std::shared_ptr<FileBytes> journal = file ? FileBytes::Open(CaptureJournalPath(path), &err) : nullptr;
    CaptureId id{};
    // The identifier is blank here only to size the header; just the header is read, never the
    // records.
    std::vector<uint8_t> header(JournalRecords::Header(id).size());
    JournalContents contents;
    // On any failed check nothing is removed, so a journal that belongs to another capture stays.
    if (!journal || !FileCaptureId(*file, &id) || journal->Read(0, header.data(), header.size()) != noErr ||
        !ReadJournal(header.data(), header.size(), &contents) || contents.id != id) {
        return;
    }
    if (::unlink(CaptureJournalPath(path).c_str()) != 0) {
        fnd::log("The journal of " + path + " was not removed: " + std::strerror(errno));
    }
}

std::unique_ptr<MovieData> RecoverCapture(std::shared_ptr<const MovieBytes> file, const std::string& path,
                                          std::string* notice) {
    notice->clear();
    CaptureId id{};
    if (!FileCaptureId(*file, &id)) return nullptr;
    // A capture whose movie was added is read as a movie, whatever its journal says.
    const std::vector<FileAtom> atoms = TopLevelAtoms(*file);
    // A 'moov' atom means the capture's movie was written, so there is nothing to recover.
    if (std::any_of(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moov'; })) return nullptr;
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> journal = FileBytes::Open(CaptureJournalPath(path), &err);
    if (!journal) {
        *notice = "an interrupted capture without its journal (" + CaptureJournalPath(path) + ")";
        return nullptr;
    }
    // Checked before reading, so a journal that is still growing is left alone.
    if (StillWritten(CaptureJournalPath(path))) {
        *notice = "a capture still being written";
        return nullptr;
    }
    if (journal->Size() > kLargestJournal) {
        *notice = "its journal is larger than any capture's";
        return nullptr;
    }
    // Below kLargestJournal, the size fits a size_t.
    std::vector<uint8_t> bytes(static_cast<size_t>(journal->Size()));
    if (journal->Read(0, bytes.data(), bytes.size()) != noErr) {
        *notice = "its journal cannot be read";
        return nullptr;
    }
    auto movie = MovieFromJournal(bytes.data(), bytes.size(), std::move(file), notice);
    // Logged only on success; each failure reason reaches the caller through `notice`.
    if (movie) fnd::log(path + ": " + *notice);
    return movie;
}

}  // namespace quicktime
