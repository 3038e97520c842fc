#include "quicktime/capture/capturerecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "base/byteorder.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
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

// The tracks being rebuilt, by the identifiers the journal gives them:
// the movie's own where it has them (a movie saved before the samples),
// new ones where it has not. Only what the journal adds is touched, and
// Undo() takes it all away again. A new track is made only once a sample
// of it reached the file, so that tracks named and never used cost no
// more than their records; and every step costs a logarithm at most
// however many records came before, so a journal costs time in
// proportion to its size.
class Rebuild {
public:
    // The journal's samples lie in `file` from `dataFrom` on; `heldBytes`
    // is what the file truly holds (a sparse file claims more).
    Rebuild(MovieData& movie, std::shared_ptr<const MovieBytes> file, uint64_t dataFrom, uint64_t heldBytes)
        : movie_(movie), file_(std::move(file)), dataFrom_(dataFrom), heldBytes_(heldBytes) {
        for (const auto& track : movie_.tracks) saved_.emplace(track->trackID, track.get());
    }

    void Track(const JournalTrack& t) {
        if (tracks_.count(t.trackID) != 0) RefuseInvalidMovie("a track the journal names twice");
        if (movie_.tracks.empty() && tracks_.empty()) movie_.timeScale = t.movieTimeScale;
        const auto saved = saved_.find(t.trackID);
        if (saved != saved_.end()) {
            const MediaData& media = *saved->second->media;
            if (media.mediaType != t.mediaType || media.timeScale != t.timeScale) {
                RefuseInvalidMovie("a track of the journal unlike the saved track of its identifier");
            }
            tracks_[t.trackID] = {saved->second, &t, {}, false, media.samples.Chunks().size(), media.samples.Count(),
                                  media.samples.Duration(), media.descriptions.size()};
            return;
        }
        tracks_[t.trackID] = {nullptr, &t, {}, true};
    }

    // A saved track's descriptions are the saved movie's: the journal names them again before any new one.
    void Description(const JournalContents::Description& d) {
        Rebuilt& rebuilt = Find(d.trackID);
        if (!rebuilt.track) {
            if (d.index != rebuilt.waiting.size() + 1) RefuseInvalidMovie("a description out of its track's order");
            // The samples are in the movie's own file, its first data reference.
            rebuilt.waiting.push_back(InFile(rebuilt.journal->mediaType, d, 1));
            return;
        }
        MediaData& media = *rebuilt.track->media;
        if (d.index <= rebuilt.descriptions) return;
        if (d.index != media.descriptions.size() + 1) RefuseInvalidMovie("a description out of its track's order");
        // The samples are in the movie's own file, which the saved descriptions name already.
        int16_t self = 1;
        if (!media.descriptions.empty()) {
            std::memcpy(&self, media.descriptions.front().data() + offsetof(SampleDescription, dataRefIndex), sizeof self);
        }
        media.descriptions.push_back(InFile(media.mediaType, d, self));
    }

    // Samples not wholly in the file were never written: they are left out.
    // The writer puts each run after the one before it (but after a failed
    // write), so the runs a journal names are no more than the file's bytes
    // hold: a journal cannot make the tables hold more than the file could.
    void Samples(const JournalSamples& s) {
        Rebuilt& rebuilt = Find(s.trackID);
        const size_t descriptions = rebuilt.track ? rebuilt.track->media->descriptions.size() : rebuilt.waiting.size();
        if (s.descriptionIndex == 0 || s.descriptionIndex > descriptions) {
            RefuseInvalidMovie("samples of a description the journal has not given");
        }
        if (s.bytesEach == 0 && rebuilt.journal->mediaType == VideoMediaType) RefuseInvalidMovie("video samples of no bytes");
        if (s.offset < next_) RefuseInvalidMovie("samples over those the journal named before them");
        const uint64_t bytes = uint64_t{s.bytesEach} * s.count;
        next_ = s.offset + bytes;
        if (s.offset < dataFrom_ || s.offset > file_->Size() || bytes > file_->Size() - s.offset) {
            ++unwritten_;
            return;
        }
        // Each sample counts as a byte at least, so that samples of no bytes are bounded too, by the bytes the
        // file truly holds: a sparse file's size costs it nothing.
        if (s.count > heldBytes_ - std::min(heldBytes_, named_)) {
            RefuseInvalidMovie("more samples than the file holds bytes");
        }
        if (!rebuilt.track) Make(rebuilt);
        MediaData& media = *rebuilt.track->media;
        if (!media.samples.Fits(s.count, s.durationEach)) RefuseInvalidMovie("more samples than a media holds");
        media.samples.Append(s.count, s.bytesEach, s.durationEach, s.descriptionIndex, s.offset, s.sync, false);
        named_ += s.count;
        // Runs follow each other through the file whatever their track: the last ones are the last in the file.
        added_.push_back({s.offset, &media.samples});
    }

    // Every sample from `from` in the file on was lost to a failed write.
    void Lost(uint64_t from) {
        next_ = std::min(next_, from);
        for (; !added_.empty() && added_.back().offset >= from; added_.pop_back()) {
            SampleTable& samples = *added_.back().samples;
            samples.RemoveFromChunk(samples.Chunks().size() - 1);
        }
    }

    // Each new track shows its media once, from the start, and a saved one
    // shows the samples added to it after its end; tracks without samples
    // go. Nothing changes when one of them is longer than a movie's time.
    void Finish() {
        std::vector<std::pair<TrackData*, Edit>> shown;
        for (const auto& [id, rebuilt] : tracks_) {
            if (!rebuilt.track) continue;
            const MediaData& media = *rebuilt.track->media;
            const int64_t added = media.samples.Duration() - rebuilt.duration;
            if (added == 0) continue;
            const __int128 scaled =
                (static_cast<__int128>(added) * movie_.timeScale + media.timeScale / 2) / media.timeScale;
            if (scaled > INT32_MAX) RefuseInvalidMovie("a capture longer than a movie's time holds");
            shown.push_back({rebuilt.track, {0, std::max<int64_t>(1, static_cast<int64_t>(scaled)), rebuilt.duration,
                                             fixed1}});
        }
        RemoveTracks([](const Rebuilt& r) { return !r.track || r.track->media->samples.Count() == 0; });
        for (auto& [track, edit] : shown) {
            InsertEdits(*track, movie_.timeScale, track->End(), {edit});
            movie_.nextTrackID = std::max(movie_.nextTrackID, track->trackID + 1);
        }
    }

    // The movie as it was before the journal.
    void Undo() {
        RemoveTracks([](const Rebuilt&) { return true; });
        for (const auto& [id, rebuilt] : tracks_) {
            MediaData& media = *rebuilt.track->media;
            media.samples.RemoveFromChunk(rebuilt.chunks);
            media.descriptions.resize(rebuilt.descriptions);
        }
        tracks_.clear();
        added_.clear();
    }

    // The samples the journal added.
    uint64_t Added() const {
        uint64_t added = 0;
        for (const auto& [id, rebuilt] : tracks_) {
            if (rebuilt.track) added += rebuilt.track->media->samples.Count() - rebuilt.samples;
        }
        return added;
    }
    size_t Tracks() const { return tracks_.size(); }
    uint64_t Unwritten() const { return unwritten_; }

private:
    // A track the journal names, and what its media held before.
    struct Rebuilt {
        TrackData* track = nullptr;  // none yet for a new track without a sample in the file
        const JournalTrack* journal = nullptr;
        std::vector<std::vector<uint8_t>> waiting;  // a new track's descriptions until it is made
        bool created = false;
        size_t chunks = 0;
        uint32_t samples = 0;
        int64_t duration = 0;
        size_t descriptions = 0;
    };
    // A run of samples the journal added, in the order of the file.
    struct AddedRun {
        uint64_t offset;
        SampleTable* samples;
    };

    Rebuilt& Find(uint32_t trackID) {
        const auto it = tracks_.find(trackID);
        if (it == tracks_.end()) RefuseInvalidMovie("samples of a track the journal has not named");
        return it->second;
    }

    // A description as a movie stores it, naming data reference `self`.
    static std::vector<uint8_t> InFile(OSType mediaType, const JournalContents::Description& d, int16_t self) {
        std::vector<uint8_t> description = DescriptionFromStored(mediaType, d.stored.data(), d.stored.size());
        std::memcpy(description.data() + offsetof(SampleDescription, dataRefIndex), &self, sizeof self);
        return description;
    }

    // The new track the journal named, with the descriptions it gave it.
    void Make(Rebuilt& rebuilt) {
        const JournalTrack& t = *rebuilt.journal;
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
        media.descriptions = std::move(rebuilt.waiting);
        rebuilt.waiting.clear();
        rebuilt.track = track.get();
        movie_.tracks.push_back(std::move(track));
    }

    // Takes out the tracks the journal made that `gone` picks, in one pass over the movie's.
    template <typename Picks>
    void RemoveTracks(Picks gone) {
        std::set<const TrackData*> removed;
        for (auto it = tracks_.begin(); it != tracks_.end();) {
            if (it->second.created && gone(it->second)) {
                if (it->second.track) removed.insert(it->second.track);
                it = tracks_.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(movie_.tracks, [&](const auto& t) { return removed.count(t.get()) != 0; });
    }

    MovieData& movie_;
    std::shared_ptr<const MovieBytes> file_;
    uint64_t dataFrom_;
    uint64_t heldBytes_;
    std::map<uint32_t, TrackData*> saved_;
    std::map<uint32_t, Rebuilt> tracks_;
    std::vector<AddedRun> added_;
    uint64_t unwritten_ = 0;
    uint64_t next_ = 0;   // where the next run may start in the file
    uint64_t named_ = 0;  // samples taken into the tables
};

}  // namespace

namespace {

// AddFromJournal, and whether the journal names any samples at all (`namesSamples`). With `noneIsEmpty`, a whole
// journal that names no sample that reached the file (a capture cut short before its first were safe on the disk)
// adds nothing and says so, rather than refusing.
bool AddJournal(MovieData& movie, const uint8_t* journal, size_t size, std::shared_ptr<const MovieBytes> file,
                uint64_t dataFrom, std::string* notice, bool* namesSamples, bool noneIsEmpty = false) {
    CaptureId id{};
    JournalContents contents;
    if (!FileCaptureId(*file, &id) || !ReadJournal(journal, size, &contents) || contents.id != id) {
        *notice = "its journal belongs to another capture";
        return false;
    }
    *namesSamples = !contents.samples.empty();
    Rebuild rebuild(movie, file, dataFrom, HeldBytes(*file));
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
        } catch (const std::bad_alloc&) {
            problem = "not enough memory for the samples it names";
            break;
        }
    }
    const uint64_t samples = rebuild.Added();
    try {
        if (samples == 0 && !(noneIsEmpty && problem.empty())) RefuseInvalidMovie(problem.empty() ? "its journal names no sample that reached the file"
                                                              : "its journal names no sample that reached the file: " +
                                                                    problem);
        rebuild.Finish();
    } catch (const MovieFileError& e) {
        rebuild.Undo();
        *notice = e.problem;
        return false;
    } catch (const std::bad_alloc&) {
        rebuild.Undo();
        *notice = "not enough memory for the samples its journal names";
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

}  // namespace

bool AddFromJournal(MovieData& movie, const uint8_t* journal, size_t size, std::shared_ptr<const MovieBytes> file,
                    uint64_t dataFrom, std::string* notice) {
    bool namesSamples = false;
    return AddJournal(movie, journal, size, std::move(file), dataFrom, notice, &namesSamples);
}

std::unique_ptr<MovieData> MovieFromJournal(const uint8_t* journal, size_t size,
                                            std::shared_ptr<const MovieBytes> file, std::string* notice,
                                            bool noneIsEmpty) {
    auto movie = BlankMovie();
    movie->file = file;
    bool namesSamples = false;
    if (!AddJournal(*movie, journal, size, std::move(file), SampleWriter::kBlock, notice, &namesSamples, noneIsEmpty)) {
        return nullptr;
    }
    return movie;
}

void RemoveCaptureJournal(int movieFd, const std::string& path) {
    const fnd::FileDescriptor folder = FolderHolding(movieFd, path);
    const std::string name = fnd::lastPathComponent(CaptureJournalPath(path));
    const int journalFd =
        folder.valid() ? ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    if (journalFd < 0) return;
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> journal = FileBytes::Adopt(journalFd, path, &err);
    const std::shared_ptr<FileBytes> file = FileBytes::Adopt(::fcntl(movieFd, F_DUPFD_CLOEXEC, 0), path, &err);
    CaptureId id{};
    std::vector<uint8_t> header(JournalRecords::Header(id).size());
    JournalContents contents;
    struct stat read {}, named {};
    if (!journal || !file || !FileCaptureId(*file, &id) || journal->Read(0, header.data(), header.size()) != noErr ||
        !ReadJournal(header.data(), header.size(), &contents) || contents.id != id || !journal->Status(&read) ||
        ::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || read.st_dev != named.st_dev ||
        read.st_ino != named.st_ino) {
        return;
    }
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
        fnd::log("The journal of " + path + " was not removed: " + std::strerror(errno));
    }
}

namespace {

// The journal of a capture cut short, opened once and never through a link,
// its bytes as read, and whether recovery may write into the capture's
// files: only when the movie file and its journal are the recovering user's
// own, each the one name of its file. Otherwise what is recovered stays in
// memory, and a file of another user is never changed.
struct CaptureFiles {
    std::shared_ptr<FileBytes> journal;
    std::vector<uint8_t> bytes;
    bool ours = false;
    std::string whyNotOurs;
};

// Why a file may not be written by recovery; empty when it may.
std::string NotOurs(const FileBytes& file, const char* what) {
    struct stat st {};
    if (!file.Status(&st)) return fnd::format("%s cannot be looked at", what);
    if (st.st_uid != ::geteuid()) return fnd::format("%s is another user's", what);
    if (st.st_nlink != 1) return fnd::format("%s has other names", what);
    return {};
}

// Opens and reads the journal of the capture in `movie` (at `path`); false,
// with `notice` saying why, when there is none to read.
bool OpenCaptureFiles(const FileBytes& movie, const std::string& path, CaptureFiles* files, std::string* notice) {
    const std::string journalPath = CaptureJournalPath(path);
    const int fd = ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *notice = errno == ELOOP ? "its journal " + journalPath + " is a link, which no capture makes"
                                 : "an interrupted capture without its journal (" + journalPath + ")";
        return false;
    }
    if (JournalBeingWritten(fd)) {
        ::close(fd);
        *notice = "a capture still being written";
        return false;
    }
    // A writer appends its records one after another: the journal ends at its first hole, however large a
    // sparse file says it is. A file system that cannot tell puts the hole at the end.
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    OSErr err = noErr;
    std::string problem;
    files->journal = FileBytes::Adopt(fd, journalPath, &err, &problem);
    if (!files->journal) {
        *notice = "its journal " + journalPath + " cannot be read: " + problem;
        return false;
    }
    const uint64_t size = hole < 0 ? files->journal->Size() : std::min<uint64_t>(files->journal->Size(), hole);
    if (size > kLargestJournal) {
        *notice = "its journal is larger than any capture's";
        return false;
    }
    files->bytes.resize(static_cast<size_t>(size));
    if (files->journal->Read(0, files->bytes.data(), files->bytes.size()) != noErr) {
        *notice = "its journal cannot be read";
        return false;
    }
    files->whyNotOurs = NotOurs(movie, "the movie file");
    if (files->whyNotOurs.empty()) files->whyNotOurs = NotOurs(*files->journal, "its journal");
    files->ours = files->whyNotOurs.empty();
    return true;
}

// Writes the ring's entries into `movie` through a descriptor of its own
// file; where it then ends, or 0 when it cannot be written.
uint64_t WriteEntries(const FileBytes& movie, const std::shared_ptr<const FileBytes>& ring,
                      const CaptureRingContents& contents) {
    const fnd::FileDescriptor fd(movie.ReopenForWriting());
    if (!fd.valid()) return 0;
    uint64_t end = movie.Size();
    for (const CaptureRingContents::Entry& e : contents.entries) {
        if (CopyRuns(fd.get(), e.at, {{ring, e.ringAt, e.bytes}}) != noErr) return 0;
        end = std::max(end, e.at + e.bytes);
    }
    return FlushFile(fd.get()) == noErr ? end : 0;
}

// The samples a capture cut short still held in its write queue's ring
// (capturering.h), which a disk that stopped taking writes left there: put
// into the movie file `movie` where the writer would have put them, their
// journal's records laid over the journal's bytes and written into its
// file, and the ring removed once all of it is there. What was taken, or
// why nothing was, goes in `said`; without a ring nothing is done. The ring
// is outside input (capturering.h checks it): only a file of the recovering
// user's that no one else may change is read, and only into files of their
// own (`files`), through the descriptors they were read from.
void TakeQueuedSamples(const FileBytes& movie, CaptureFiles& files, const CaptureId& id, uint64_t dataFrom,
                       std::string* said) {
    // A writer makes one ring at a time for its samples from `dataFrom`; another user may have put files
    // beside it under its names, which come after the user's own.
    const std::vector<std::string> rings = CaptureRings(id, dataFrom);
    if (rings.empty()) return;
    const std::string& ringPath = rings.front();
    const int fd = ::open(ringPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const auto leave = [&](const std::string& why) { *said = "its write queue " + ringPath + " is left as it is: " + why; };
    // Held by a writer still running (SampleWriter holds it while it captures), and by this recovery from here on.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    OSErr err = noErr;
    const std::shared_ptr<const FileBytes> ring = FileBytes::Adopt(fd, ringPath, &err);
    struct stat ringStat {};
    if (!ring) return leave("it is not a file");
    if (!files.ours) return leave(files.whyNotOurs);
    if (!ring->Status(&ringStat) || ringStat.st_uid != ::geteuid() || (ringStat.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return leave("it is not the capture's own file");
    }
    if (!free) return leave("a capture still holds it");
    CaptureRingContents contents;
    std::string why;
    if (!ReadCaptureRing(*ring, id, dataFrom, movie.Size(), &contents, &why)) return leave(why);
    std::vector<uint8_t>& journal = files.bytes;
    if (contents.journalFrom > journal.size()) return leave("its journal's records do not follow the journal's");
    if (contents.entries.empty() && !contents.cutShort.empty()) return leave(contents.cutShort);
    const uint64_t end = WriteEntries(movie, ring, contents);
    if (end == 0) return leave("the movie file cannot be written");
    // The journal then names them, as it would have had the writer gone on.
    if (journal.size() < contents.journalFrom + contents.journal.size()) {
        journal.resize(contents.journalFrom + contents.journal.size());
    }
    std::copy(contents.journal.begin(), contents.journal.end(), journal.begin() + contents.journalFrom);
    const fnd::FileDescriptor journalFd(files.journal->ReopenForWriting());
    err = !journalFd.valid() ? ioErr
                             : WriteAt(journalFd.get(), contents.journal.data(), contents.journal.size(),
                                       contents.journalFrom);
    if (err == noErr) err = FlushFile(journalFd.get());
    movie.Extend(end);
    if (err != noErr) return leave("its journal cannot be written");
    // Only the ring read goes: /dev/shm lets no one else rename a file of ours, but the check costs nothing.
    struct stat named {};
    if (::lstat(ringPath.c_str(), &named) == 0 && named.st_dev == ringStat.st_dev && named.st_ino == ringStat.st_ino &&
        ::unlink(ringPath.c_str()) != 0) {
        fnd::log("The write queue " + ringPath + " was not removed: " + std::strerror(errno));
    }
    if (contents.entries.empty()) return;
    *said = fnd::format("%zu writes still queued when it stopped were taken from its write queue in %s",
                        contents.entries.size(), kCaptureRingFolder);
    if (!contents.cutShort.empty()) *said += " (" + contents.cutShort + ")";
}

// What a movie recovered from files that are not the user's own is, as the notice says it.
std::string InMemoryOnly(const std::string& why) {
    return "; kept in memory only, since " + why + ": Save As keeps a copy of your own";
}

}  // namespace

std::unique_ptr<MovieData> RecoverCapture(std::shared_ptr<const MovieBytes> file, const std::string& path,
                                          std::string* notice) {
    notice->clear();
    CaptureId id{};
    const auto* movieFile = dynamic_cast<const FileBytes*>(file.get());
    if (!movieFile || !FileCaptureId(*file, &id)) return nullptr;
    // A capture whose movie was added is read as a movie, whatever its journal says.
    const std::vector<FileAtom> atoms = TopLevelAtoms(*file);
    if (std::any_of(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moov'; })) return nullptr;
    CaptureFiles files;
    if (!OpenCaptureFiles(*movieFile, path, &files, notice)) return nullptr;
    std::string queued;
    TakeQueuedSamples(*movieFile, files, id, SampleWriter::kBlock, &queued);
    // Cut short before any sample was safe on the disk, it opens empty; but not while a write queue left as it is
    // may still hold its samples, which a save would give up.
    auto movie = MovieFromJournal(files.bytes.data(), files.bytes.size(), std::move(file), notice, queued.empty());
    if (movie && !files.ours) {
        movie->readOnly = true;
        *notice += InMemoryOnly(files.whyNotOurs);
    }
    if (!queued.empty()) *notice += "; " + queued;
    if (movie) fnd::log(path + ": " + *notice);
    return movie;
}

bool RecoverAfterSave(MovieData& movie, std::shared_ptr<const MovieBytes> file, const std::string& path,
                      std::string* notice) {
    CaptureId id{};
    const auto* movieFile = dynamic_cast<const FileBytes*>(file.get());
    const std::vector<FileAtom> atoms = TopLevelAtoms(*file);
    // Only a capture that went on after its save ends in an open-ended 'mdat' after its movie; a journal beside
    // any other file names nothing the file holds beyond its movie.
    if (!movieFile || !FileCaptureId(*file, &id) || atoms.empty() || atoms.back().type != 'mdat' ||
        !atoms.back().sizeToEnd ||
        std::none_of(atoms.begin(), atoms.end(), [](const FileAtom& a) { return a.type == 'moov'; })) {
        return false;
    }
    std::string why, queued;
    CaptureFiles files;
    const uint64_t dataFrom = atoms.back().offset + atoms.back().headerSize;
    const bool opened = OpenCaptureFiles(*movieFile, path, &files, &why);
    if (opened) TakeQueuedSamples(*movieFile, files, id, dataFrom, &queued);
    bool namesSamples = false;
    if (!opened ||
        !AddJournal(movie, files.bytes.data(), files.bytes.size(), std::move(file), dataFrom, &why, &namesSamples)) {
        // The saved movie opens as it was saved; what came after it is the log's to say, when there was any (a
        // capture killed after its last save, before another sample, left a journal that names none).
        if (!opened || namesSamples || !queued.empty()) {
            fnd::log(path + ": the samples added after its last save are not recovered: " + why +
                     (queued.empty() ? "" : "; " + queued));
        }
        return false;
    }
    *notice = queued.empty() ? why : why + "; " + queued;
    if (!files.ours) {
        movie.readOnly = true;
        *notice += InMemoryOnly(files.whyNotOurs);
    }
    fnd::log(path + ": " + *notice);
    return true;
}

}  // namespace quicktime
