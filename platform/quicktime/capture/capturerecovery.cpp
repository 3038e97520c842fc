#include "quicktime/capture/capturerecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/model/editlist.h"
#include "quicktime/model/movieatoms.h"
#include "quicktime/movies/moviecalls.h"  // up the layers: BlankMovie, the start of a recovered movie
#include "quicktime/file/moviefileio.h"
#include "quicktime/movies/moviestorage.h"  // up the layers: the alias data reference type
#include "quicktime/model/sampledescriptions.h"
#include "quicktime/capture/samplewriter.h"

namespace quicktime {

namespace {

// A journal of a day's capture at 60 frames a second takes some hundreds of MB: a larger one is not read.
constexpr uint64_t kLargestJournal = uint64_t{1} << 30;

// Whether the capture's writer still holds its journal (see SampleWriter::Create).
bool StillWritten(const std::string& journalPath) {
    const int fd = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The tracks being rebuilt, by the identifiers the journal gives them:
// the movie's own where it has them (a movie saved before the samples),
// new ones where it has not. Only what the journal adds is touched, and
// Undo() takes it all away again.
class Rebuild {
public:
    // The journal's samples lie in `file` from `dataFrom` on.
    Rebuild(MovieData& movie, std::shared_ptr<const MovieBytes> file, uint64_t dataFrom)
        : movie_(movie), file_(std::move(file)), dataFrom_(dataFrom) {}

    void Track(const JournalTrack& t) {
        if (tracks_.count(t.trackID) != 0) RefuseInvalidMovie("a track the journal names twice");
        const auto saved = std::find_if(movie_.tracks.begin(), movie_.tracks.end(),
                                        [&](const auto& track) { return track->trackID == t.trackID; });
        if (saved != movie_.tracks.end()) {
            const MediaData& media = *(*saved)->media;
            if (media.mediaType != t.mediaType || media.timeScale != t.timeScale) {
                RefuseInvalidMovie("a track of the journal unlike the saved track of its identifier");
            }
            tracks_[t.trackID] = {saved->get(), false, media.samples.Chunks().size(), media.samples.Count(),
                                  media.samples.Duration(), media.descriptions.size()};
            return;
        }
        auto track = std::make_unique<TrackData>();
        track->trackID = t.trackID;
        track->headerFlags = 0xE;  // in the movie, its preview and its poster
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
        if (movie_.tracks.empty()) movie_.timeScale = t.movieTimeScale;
        tracks_[t.trackID] = {track.get(), true};
        movie_.tracks.push_back(std::move(track));
    }

    // A saved track's descriptions are the saved movie's: the journal names them again before any new one.
    void Description(const JournalContents::Description& d) {
        const Rebuilt& rebuilt = Find(d.trackID);
        MediaData& media = *rebuilt.track->media;
        if (d.index <= rebuilt.descriptions) return;
        if (d.index != media.descriptions.size() + 1) RefuseInvalidMovie("a description out of its track's order");
        std::vector<uint8_t> description = DescriptionFromStored(media.mediaType, d.stored.data(), d.stored.size());
        // The samples are in the movie's own file, which the saved descriptions name already.
        int16_t self = 1;
        if (!media.descriptions.empty()) {
            std::memcpy(&self, media.descriptions.front().data() + offsetof(SampleDescription, dataRefIndex), sizeof self);
        }
        std::memcpy(description.data() + offsetof(SampleDescription, dataRefIndex), &self, sizeof self);
        media.descriptions.push_back(std::move(description));
    }

    // Samples not wholly in the file were never written: they are left out.
    void Samples(const JournalSamples& s) {
        MediaData& media = *Find(s.trackID).track->media;
        if (s.descriptionIndex == 0 || s.descriptionIndex > media.descriptions.size()) {
            RefuseInvalidMovie("samples of a description the journal has not given");
        }
        const uint64_t bytes = uint64_t{s.bytesEach} * s.count;
        if (s.offset < dataFrom_ || s.offset > file_->Size() || bytes > file_->Size() - s.offset) {
            ++unwritten_;
            return;
        }
        if (!media.samples.Fits(s.count, s.durationEach)) RefuseInvalidMovie("more samples than a media holds");
        media.samples.Append(s.count, s.bytesEach, s.durationEach, s.descriptionIndex, s.offset, s.sync, false);
    }

    // Every sample from `from` in the file on was lost to a failed write.
    void Lost(uint64_t from) {
        for (const auto& [id, rebuilt] : tracks_) {
            SampleTable& samples = rebuilt.track->media->samples;
            const auto& chunks = samples.Chunks();
            const auto first = std::find_if(chunks.begin() + static_cast<ptrdiff_t>(rebuilt.chunks), chunks.end(),
                                            [&](const SampleTable::Chunk& c) { return c.offset >= from; });
            samples.RemoveFromChunk(static_cast<size_t>(first - chunks.begin()));
        }
    }

    // Each new track shows its media once, from the start, and a saved one
    // shows the samples added to it after its end; tracks without samples
    // go. Nothing changes when one of them is longer than a movie's time.
    void Finish() {
        std::vector<std::pair<TrackData*, Edit>> shown;
        for (const auto& [id, rebuilt] : tracks_) {
            const MediaData& media = *rebuilt.track->media;
            const int64_t added = media.samples.Duration() - rebuilt.duration;
            if (added == 0) continue;
            const __int128 scaled =
                (static_cast<__int128>(added) * movie_.timeScale + media.timeScale / 2) / media.timeScale;
            if (scaled > INT32_MAX) RefuseInvalidMovie("a capture longer than a movie's time holds");
            shown.push_back({rebuilt.track, {0, std::max<int64_t>(1, static_cast<int64_t>(scaled)), rebuilt.duration,
                                             fixed1}});
        }
        RemoveTracks([](const Rebuilt& r) { return r.track->media->samples.Count() == 0; });
        for (auto& [track, edit] : shown) {
            InsertEdits(*track, movie_.timeScale, track->End(), {edit});
            movie_.nextTrackID = std::max(movie_.nextTrackID, track->trackID + 1);
        }
    }

    // The movie as it was before the journal.
    void Undo() {
        RemoveTracks([](const Rebuilt&) { return true; });
        for (const auto& [id, rebuilt] : tracks_) {
            if (rebuilt.created) continue;
            MediaData& media = *rebuilt.track->media;
            media.samples.RemoveFromChunk(rebuilt.chunks);
            media.descriptions.resize(rebuilt.descriptions);
        }
        tracks_.clear();
    }

    // The samples the journal added.
    uint64_t Added() const {
        uint64_t added = 0;
        for (const auto& [id, rebuilt] : tracks_) added += rebuilt.track->media->samples.Count() - rebuilt.samples;
        return added;
    }
    size_t Tracks() const { return tracks_.size(); }
    uint64_t Unwritten() const { return unwritten_; }

private:
    // A track the journal names, and what its media held before.
    struct Rebuilt {
        TrackData* track = nullptr;
        bool created = false;
        size_t chunks = 0;
        uint32_t samples = 0;
        int64_t duration = 0;
        size_t descriptions = 0;
    };

    const Rebuilt& Find(uint32_t trackID) const {
        const auto it = tracks_.find(trackID);
        if (it == tracks_.end()) RefuseInvalidMovie("samples of a track the journal has not named");
        return it->second;
    }

    // Takes out the tracks the journal made that `gone` picks.
    template <typename Picks>
    void RemoveTracks(Picks gone) {
        std::vector<uint32_t> removed;
        for (const auto& [id, rebuilt] : tracks_) {
            if (rebuilt.created && gone(rebuilt)) removed.push_back(id);
        }
        auto& tracks = movie_.tracks;
        for (const uint32_t id : removed) {
            const TrackData* track = tracks_.at(id).track;
            tracks.erase(std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.get() == track; }));
            tracks_.erase(id);
        }
    }

    MovieData& movie_;
    std::shared_ptr<const MovieBytes> file_;
    uint64_t dataFrom_;
    std::map<uint32_t, Rebuilt> tracks_;
    uint64_t unwritten_ = 0;
};

}  // namespace

bool AddFromJournal(MovieData& movie, const uint8_t* journal, size_t size, std::shared_ptr<const MovieBytes> file,
                    uint64_t dataFrom, std::string* notice) {
    CaptureId id{};
    JournalContents contents;
    if (!FileCaptureId(*file, &id) || !ReadJournal(journal, size, &contents) || contents.id != id) {
        *notice = "its journal belongs to another capture";
        return false;
    }
    Rebuild rebuild(movie, file, dataFrom);
    // A record the movie cannot take ends the journal there, as a damaged one does.
    std::string problem = contents.cutShort;
    for (const JournalContents::Record& r : contents.order) {
        try {
            switch (r.type) {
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
    const uint64_t samples = rebuild.Added();
    try {
        if (samples == 0) RefuseInvalidMovie("its journal names no sample that reached the file");
        rebuild.Finish();
    } catch (const MovieFileError& e) {
        rebuild.Undo();
        *notice = e.problem;
        return false;
    }
    *notice = fnd::format("recovered an interrupted capture: %llu samples in %zu tracks",
                          static_cast<unsigned long long>(samples), rebuild.Tracks());
    if (rebuild.Unwritten() > 0) {
        *notice += fnd::format(" (and %llu added that never reached the file)",
                               static_cast<unsigned long long>(rebuild.Unwritten()));
    }
    if (!problem.empty()) *notice += "; its journal ends early: " + problem;
    movie.changed = true;
    return true;
}

std::unique_ptr<MovieData> MovieFromJournal(const uint8_t* journal, size_t size,
                                            std::shared_ptr<const MovieBytes> file, std::string* notice) {
    auto movie = BlankMovie();
    movie->file = file;
    if (!AddFromJournal(*movie, journal, size, std::move(file), SampleWriter::kBlock, notice)) return nullptr;
    return movie;
}

void RemoveCaptureJournal(const std::string& path) {
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> file = FileBytes::Open(path, &err);
    const std::shared_ptr<FileBytes> journal = file ? FileBytes::Open(CaptureJournalPath(path), &err) : nullptr;
    CaptureId id{};
    std::vector<uint8_t> header(JournalRecords::Header(id).size());
    JournalContents contents;
    if (!journal || !FileCaptureId(*file, &id) || journal->Read(0, header.data(), header.size()) != noErr ||
        !ReadJournal(header.data(), header.size(), &contents) || contents.id != id) {
        return;
    }
    if (::unlink(CaptureJournalPath(path).c_str()) != 0) {
        fnd::log("The journal of " + path + " was not removed: " + std::strerror(errno));
    }
}

namespace {

// The bytes of the journal of the capture at `path`; false, with `notice` saying why, when there are none to read.
bool JournalBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* notice) {
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> journal = FileBytes::Open(CaptureJournalPath(path), &err);
    if (!journal) {
        *notice = "an interrupted capture without its journal (" + CaptureJournalPath(path) + ")";
        return false;
    }
    if (StillWritten(CaptureJournalPath(path))) {
        *notice = "a capture still being written";
        return false;
    }
    if (journal->Size() > kLargestJournal) {
        *notice = "its journal is larger than any capture's";
        return false;
    }
    bytes->resize(static_cast<size_t>(journal->Size()));
    if (journal->Read(0, bytes->data(), bytes->size()) != noErr) {
        *notice = "its journal cannot be read";
        return false;
    }
    return true;
}

// Writes the ring's entries into the movie file at `path`; where it then ends, or 0 when it cannot be written.
uint64_t WriteEntries(const std::string& path, const MovieBytes& ring, const CaptureRingContents& contents,
                      uint64_t fileEnd) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<uint8_t> bytes;
    OSErr err = noErr;
    for (const CaptureRingContents::Entry& e : contents.entries) {
        bytes.resize(static_cast<size_t>(e.bytes));
        if ((err = ring.Read(e.ringAt, bytes.data(), bytes.size())) != noErr ||
            (err = WriteAt(fd, bytes.data(), bytes.size(), e.at)) != noErr) {
            break;
        }
        fileEnd = std::max(fileEnd, e.at + e.bytes);
    }
    if (err == noErr) err = FlushFile(fd);
    ::close(fd);
    return err == noErr ? fileEnd : 0;
}

// The samples a capture cut short still held in its write queue's ring
// (capturering.h), which a disk that stopped taking writes left there: put
// into the movie file `file` (at `path`) where the writer would have put
// them, their journal's records laid over `journal` (the journal's bytes as
// read) and into the journal's file, and the ring removed once all of it is
// there. What was taken, or why nothing was, goes in `said`; without a ring
// nothing is done. The ring is outside input (capturering.h checks it):
// only a file of the movie file's owner that no one else may change is read.
void TakeQueuedSamples(const std::string& path, const MovieBytes& file, const CaptureId& id, uint64_t dataFrom,
                       std::vector<uint8_t>* journal, std::string* said) {
    const std::string ringPath = CaptureRingPath(id, dataFrom);
    const auto* movieFile = dynamic_cast<const FileBytes*>(&file);
    const int fd = ::open(ringPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !movieFile) {
        if (fd >= 0) ::close(fd);
        return;
    }
    const auto leave = [&](const std::string& why) {
        *said = "its write queue " + ringPath + " is left as it is: " + why;
        ::close(fd);
    };
    struct stat ringStat {}, movieStat {};
    if (::fstat(fd, &ringStat) != 0 || !S_ISREG(ringStat.st_mode) || ::stat(path.c_str(), &movieStat) != 0 ||
        ringStat.st_uid != movieStat.st_uid || (ringStat.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return leave("it is not the capture's own file");
    }
    // Held by a writer still running (SampleWriter holds it while it captures).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return leave("a capture still holds it");
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> ring = FileBytes::Open(ringPath, &err);
    CaptureRingContents contents;
    std::string why;
    if (!ring) return leave("it cannot be read");
    if (!ReadCaptureRing(*ring, id, dataFrom, file.Size(), &contents, &why)) return leave(why);
    if (contents.journalFrom > journal->size()) return leave("its journal's records do not follow the journal's");
    if (contents.entries.empty() && !contents.cutShort.empty()) return leave(contents.cutShort);
    const uint64_t end = WriteEntries(path, *ring, contents, file.Size());
    if (end == 0) return leave("the movie file cannot be written");
    // The journal then names them, as it would have had the writer gone on.
    if (journal->size() < contents.journalFrom + contents.journal.size()) {
        journal->resize(contents.journalFrom + contents.journal.size());
    }
    std::copy(contents.journal.begin(), contents.journal.end(), journal->begin() + contents.journalFrom);
    const int journalFd = ::open(CaptureJournalPath(path).c_str(), O_WRONLY | O_CLOEXEC);
    err = journalFd < 0 ? ioErr
                        : WriteAt(journalFd, contents.journal.data(), contents.journal.size(), contents.journalFrom);
    if (err == noErr) err = FlushFile(journalFd);
    if (journalFd >= 0) ::close(journalFd);
    movieFile->Extend(end);
    if (err != noErr) return leave("its journal cannot be written");
    if (::unlink(ringPath.c_str()) != 0) {
        fnd::log("The write queue " + ringPath + " was not removed: " + std::strerror(errno));
    }
    ::close(fd);
    if (contents.entries.empty()) return;
    *said = fnd::format("%zu writes still queued when it stopped were taken from its write queue in %s",
                        contents.entries.size(), kCaptureRingFolder);
    if (!contents.cutShort.empty()) *said += " (" + contents.cutShort + ")";
}

}  // namespace

std::unique_ptr<MovieData> RecoverCapture(std::shared_ptr<const MovieBytes> file, const std::string& path,
                                          std::string* notice) {
    notice->clear();
    CaptureId id{};
    if (!FileCaptureId(*file, &id)) return nullptr;
    // A capture whose movie was added is read as a movie, whatever its journal says.
    const std::vector<FileAtom> atoms = TopLevelAtoms(*file);
    if (std::any_of(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moov'; })) return nullptr;
    std::vector<uint8_t> bytes;
    if (!JournalBytes(path, &bytes, notice)) return nullptr;
    std::string queued;
    TakeQueuedSamples(path, *file, id, SampleWriter::kBlock, &bytes, &queued);
    auto movie = MovieFromJournal(bytes.data(), bytes.size(), std::move(file), notice);
    if (!queued.empty()) *notice += "; " + queued;
    if (movie) fnd::log(path + ": " + *notice);
    return movie;
}

bool RecoverAfterSave(MovieData& movie, std::shared_ptr<const MovieBytes> file, const std::string& path,
                      std::string* notice) {
    CaptureId id{};
    const std::vector<FileAtom> atoms = TopLevelAtoms(*file);
    // Only a capture that went on after its save ends in an open-ended 'mdat' after its movie; a journal beside
    // any other file names nothing the file holds beyond its movie.
    if (!FileCaptureId(*file, &id) || atoms.empty() || atoms.back().type != 'mdat' || !atoms.back().sizeToEnd ||
        std::none_of(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moov'; })) {
        return false;
    }
    std::string why, queued;
    std::vector<uint8_t> bytes;
    const uint64_t dataFrom = atoms.back().offset + atoms.back().headerSize;
    if (JournalBytes(path, &bytes, &why)) TakeQueuedSamples(path, *file, id, dataFrom, &bytes, &queued);
    if (!why.empty() || !AddFromJournal(movie, bytes.data(), bytes.size(), std::move(file), dataFrom, &why)) {
        // The saved movie opens as it was saved; what came after it is the log's to say.
        fnd::log(path + ": the samples added after its last save are not recovered: " + why +
                 (queued.empty() ? "" : "; " + queued));
        return false;
    }
    *notice = queued.empty() ? why : why + "; " + queued;
    fnd::log(path + ": " + *notice);
    return true;
}

}  // namespace quicktime
