#include "quicktime/capture/samplewriterstate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "quicktime/file/moviefileio.h"

namespace quicktime {

namespace {

// From `at` on: a 'free' pad, 'wide', then the header of an 'mdat' of size
// 0 ("to the end of the file") whose contents start at the next block.
std::vector<uint8_t> OpenEndedData(uint64_t at) {
    uint64_t contents = RoundUp(at + 16);
    // A pad too small for an atom's header takes a block more.
    if (const uint64_t pad = contents - 16 - at; pad > 0 && pad < 8) contents += SampleWriter::kBlock;
    const size_t pad = static_cast<size_t>(contents - 16 - at);
    std::vector<uint8_t> header(static_cast<size_t>(contents - at), 0);
    if (pad > 0) {
        store_be32(&header[0], static_cast<uint32_t>(pad));
        store_be32(&header[4], 'free');
    }
    store_be32(&header[pad], 8);
    store_be32(&header[pad + 4], 'wide');
    store_be32(&header[pad + 12], 'mdat');
    return header;
}

// The first block: 'ftyp', then the open-ended 'mdat' whose contents start
// at the next block, its 'free' pad holding the capture's identifier.
std::vector<uint8_t> HeaderBlock(const CaptureId& id) {
    std::vector<uint8_t> block = FileTypeAtom();
    const std::vector<uint8_t> data = OpenEndedData(block.size());
    block.insert(block.end(), data.begin(), data.end());
    store_be32(&block[kCaptureIdMarkAt], kCaptureIdMark);
    std::copy(id.begin(), id.end(), block.begin() + kCaptureIdMarkAt + 4);
    return block;
}

// The writer's own descriptor of its journal, held for writing while the capture is written
// (HoldJournalForWriting). -1 when it cannot be had.
int HeldJournal(const ReplacingFile& journal) {
    const int fd = ::fcntl(journal.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0 && !HoldJournalForWriting(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

CaptureId NewCaptureId() {
    std::random_device random;
    CaptureId id;
    for (size_t i = 0; i < id.size(); i += 4) store_be32(&id[i], random());
    return id;
}

// The capture in the file at `path`, when the file is the user's own (not through a link): a capture
// that replaces it takes the place of that capture's rings too.
std::optional<CaptureId> OwnCaptureAt(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    OSErr err = noErr;
    const std::shared_ptr<FileBytes> file = fd < 0 ? nullptr : FileBytes::Adopt(fd, path, &err);
    struct stat st {};
    CaptureId id{};
    if (!file || !file->Status(&st) || st.st_uid != ::geteuid() || !FileCaptureId(*file, &id)) return std::nullopt;
    return id;
}

// Maps the ring as large as it may grow, since the samples' size is not known yet; its pages come later,
// as far as the samples need. Without the memory for it, it is made at the first sample.
void MakeRing(SampleWriter::State& s) {
    try {
        s.ring = FrameMemory(std::max(s.mostRing, FrameMemory::kHugePage));
    } catch (const std::bad_alloc&) {
        // Made at the first sample instead.
    }
}

}  // namespace

std::shared_ptr<SampleWriter> SampleWriter::Create(const std::string& path, OSErr* err, Options options) {
    // Made beside the path and renamed over it only once its header is on disk, the writer works and its
    // journal is ready to take its place too: until then a file already at the path stays as it was. Its
    // journal takes the place of any other after it, which names another capture until then.
    const CaptureId id = NewCaptureId();
    const std::optional<CaptureId> replaced = OwnCaptureAt(path);
    const std::string ringFolder = options.ringFolder;
    ReplacingFile file(path), journal(CaptureJournalPath(path));
    const std::vector<uint8_t> header = HeaderBlock(id), journalHeader = JournalRecords::Header(id);
    if ((*err = file.Open()) != noErr || (*err = journal.Open()) != noErr) return nullptr;
    std::string why;
    if (!file.Replaceable(&why) || !journal.Replaceable(&why)) {
        SetMovieFileProblem(why);
        *err = permErr;
        return nullptr;
    }
    struct stat fileFolder {}, journalFolder {};
    if (::fstat(file.Folder(), &fileFolder) != 0 || ::fstat(journal.Folder(), &journalFolder) != 0 ||
        fileFolder.st_dev != journalFolder.st_dev || fileFolder.st_ino != journalFolder.st_ino) {
        SetMovieFileProblem("the movie's folder changed while its files were made");
        *err = ioErr;
        return nullptr;
    }
    // The journal names every frame: whoever may read the movie may read it, and no one else.
    journal.SetMode(file.Mode());
    if ((*err = WriteAt(file.Descriptor(), header.data(), header.size(), 0)) != noErr ||
        (*err = WriteAt(journal.Descriptor(), journalHeader.data(), journalHeader.size(), 0)) != noErr) {
        return nullptr;
    }
    std::shared_ptr<FileBytes> reader = FileBytes::Open(file.TemporaryPath(), err, nullptr, path);
    if (!reader) return nullptr;
    const FileBytes& movie = *reader;
    const int fd = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    const int journalFd = fd < 0 ? -1 : HeldJournal(journal);
    if (journalFd < 0) {
        if (fd >= 0) ::close(fd);
        *err = ioErr;
        return nullptr;
    }
    // Slots of whole blocks, the largest (a quarter of the ring) too.
    options.ringBytes = std::max<size_t>(options.ringBytes / kRingQuarter, 1) * kRingQuarter;
    std::shared_ptr<SampleWriter> writer(new SampleWriter(fd, {journalFd, journalHeader.size()}, std::move(reader), id,
                                                          kBlock, std::move(options), path));
    if ((*err = file.ReplaceUnflushed()) != noErr || (*err = journal.ReplaceUnflushed()) != noErr) return nullptr;
    // Its mode and name, set by the writer, are no change of another program's.
    movie.NoteOwnChange();
    writer->HandOverStart(::fcntl(file.Folder(), F_DUPFD_CLOEXEC, 0));
    // A capture killed while its disk stalled left the samples it held in a ring, for its movie's next
    // opening; its movie is gone now, and they with it.
    if (replaced) writer->LetGoOf(RemoveCaptureRings(ringFolder, *replaced), "the file they were kept for is replaced");
    return writer;
}

std::shared_ptr<SampleWriter> SampleWriter::Continue(int fd, const std::string& path, uint64_t at, OSErr* err) {
    const std::vector<uint8_t> header = OpenEndedData(at);
    if ((*err = WriteAt(fd, header.data(), header.size(), at)) != noErr) return nullptr;
    if ((*err = FlushFile(fd)) != noErr) return nullptr;
    // Read, and its journal made and removed, through descriptors of its own: the path may name another
    // file, in another folder, by now.
    std::shared_ptr<FileBytes> reader = FileBytes::Adopt(::fcntl(fd, F_DUPFD_CLOEXEC, 0), path, err);
    if (!reader) return nullptr;
    // A journal of the samples after the saved movie, under the capture's identifier as at its start, so
    // that a capture cut short after a save reads back the saved movie and those samples.
    CaptureId id{};
    if (!FileCaptureId(*reader, &id)) {
        *err = ioErr;
        return nullptr;
    }
    ReplacingFile journal(CaptureJournalPath(path));
    const std::vector<uint8_t> journalHeader = JournalRecords::Header(id);
    struct stat movie {};
    if (::fstat(fd, &movie) != 0) {
        *err = ioErr;
        return nullptr;
    }
    if ((*err = journal.Open()) != noErr) return nullptr;
    struct stat named {};
    if (::fstatat(journal.Folder(), fnd::lastPathComponent(path).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != movie.st_dev || named.st_ino != movie.st_ino) {
        SetMovieFileProblem("the movie file is no longer in the folder its path names");
        *err = ioErr;
        return nullptr;
    }
    journal.SetMode(movie.st_mode & 0777);
    if ((*err = WriteAt(journal.Descriptor(), journalHeader.data(), journalHeader.size(), 0)) != noErr) return nullptr;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int journalFd = own < 0 ? -1 : HeldJournal(journal);
    if (journalFd < 0) {
        if (own >= 0) ::close(own);
        *err = ioErr;
        return nullptr;
    }
    Options options = Defaults();
    options.ringBytes = std::max<size_t>(options.ringBytes / kRingQuarter, 1) * kRingQuarter;
    std::shared_ptr<SampleWriter> writer(new SampleWriter(own, {journalFd, journalHeader.size()}, std::move(reader), id,
                                                          at + header.size(), std::move(options), path));
    writer->continuedAt_ = at;
    writer->journalFolder_.reset(::fcntl(journal.Folder(), F_DUPFD_CLOEXEC, 0));
    writer->journalName_ = journal.Name();
    writer->HandOverStart(-1);
    if ((*err = journal.Replace()) != noErr) return nullptr;
    // The capture's samples before the save are in the saved movie: a ring of them that a killed writer left
    // is of no more use, and would keep this writer's from its name.
    writer->LetGoOf(RemoveCaptureRings(writer->ringFolder_, id), "the file's movie was saved since");
    return writer;
}

SampleWriter::Options& SampleWriter::Defaults() {
    static Options options;
    return options;
}

SampleWriter::SampleWriter(int fd, JournalFile journal, std::shared_ptr<FileBytes> file, const CaptureId& id,
                           uint64_t start, Options options, std::string path)
    : state_(std::make_shared<State>(std::move(file), start, options)),
      beforeWrite_(std::move(options.beforeWrite)),
      afterSync_(std::move(options.afterSync)),
      beforeRingReady_(std::move(options.beforeRingReady)),
      beforeStart_(std::move(options.beforeStart)),
      gather_(options.gather),
      fd_(fd),
      path_(std::move(path)),
      id_(id),
      start_(start),
      ringFolder_(std::move(options.ringFolder)),
      maxQueued_(options.maxQueued),
      journalFd_(journal.fd),
      journalEnd_(journal.end) {
    reader_ = QueuedFileReader(state_);
    MakeRing(*state_);
    state_->journalAt = state_->journalWritten = journal.end;
    // The same file again, for direct I/O, which a file system may not offer.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    directFd_ = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
    state_->direct = directFd_ >= 0;
    thread_ = std::thread([this] { Run(); });
    keeper_ = std::thread([this] { Keep(); });
    syncer_ = std::thread([this] { Sync(); });
    preparer_ = std::thread([this] { Prepare(); });
}

SampleWriter::~SampleWriter() {
    {
        const std::lock_guard lock(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->keeperWake.notify_all();
    state_->ringWake.notify_all();
    preparer_.join();
    thread_.join();
    {
        const std::lock_guard lock(state_->lock);
        state_->syncStopping = true;
    }
    state_->syncWake.notify_all();
    syncer_.join();
    keeper_.join();
    {
        // A closed file may be growing by the movie saved after its samples: only an open one gives back here.
        const std::lock_guard lock(state_->lock);
        if (!state_->closed) GiveBackReserve(*state_);
        // Every sample taken is on the file.
        if (state_->kept) state_->kept->Remove();
        if (!state_->closed && !state_->sampled) TakeBackContinuation();
    }
    // The reader may keep the state for long after: the rings' memory goes now, outside the lock, which
    // only the reader still takes, and it never looks at them.
    state_->kept.reset();
    state_->dropped.clear();
    state_->staleRings.clear();
    if (directFd_ >= 0) ::close(directFd_);
    if (journalFd_ >= 0) ::close(journalFd_);
    ::close(fd_);
}

int SampleWriter::DuplicateDescriptor() const { return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

SampleWriter::Figures SampleWriter::QueueFigures() const {
    const std::lock_guard lock(state_->lock);
    Figures figures = state_->figures;
    figures.ringBytes = state_->queue.RingBytes();
    state_->queue.Walk([&](const SampleQueue::Entry& e) {
        if (!e.kept && e.sequence >= state_->giveUpBelow) ++figures.samplesOnlyInMemory;
        return true;
    });
    return figures;
}

void SampleWriter::CountLost(uint64_t samples, OSErr err) {
    const std::lock_guard lock(state_->lock);
    state_->figures.samplesLost += samples;
    state_->figures.lostTo = err;
}

void SampleWriter::JournalTrack(const quicktime::JournalTrack& track,
                                const std::vector<std::vector<uint8_t>>& newDescriptions) {
    State& s = *state_;
    const std::lock_guard lock(s.lock);
    const auto [known, added] = s.journaledDescriptions.try_emplace(track.trackID, 0);
    if (added) s.journal.Track(track);
    for (const std::vector<uint8_t>& description : newDescriptions) {
        s.journal.Description(track.trackID, static_cast<uint32_t>(++known->second), description);
    }
    s.KeepJournal();
}

size_t SampleWriter::JournaledDescriptions(uint32_t trackID) const {
    const std::lock_guard lock(state_->lock);
    const auto known = state_->journaledDescriptions.find(trackID);
    return known == state_->journaledDescriptions.end() ? 0 : known->second;
}

SampleWriter::Failure SampleWriter::Close() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    WaitUntilWritten(s, lock);
    GiveBackReserve(s);
    if (s.failed.err == noErr) {
        s.closed = true;
        if (s.kept) s.DropKept();
        // The save that follows goes after the movie saved before, as if the capture had not gone on.
        if (!s.sampled && continuedAt_ > 0) {
            // A file that cannot be cut keeps its empty 'mdat', which the save gives its size.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(continuedAt_));
        }
        return {};
    }
    s.end = s.failed.lostFrom;
    s.JournalLost(s.end);
    return std::exchange(s.failed, {});
}

void SampleWriter::TakeBackContinuation() {
    if (continuedAt_ == 0 || ::ftruncate(fd_, static_cast<off_t>(continuedAt_)) != 0) return;
    // Only the journal this writer made, in the folder it made it in: the path may name another by now.
    const int folder = journalFolder_.get();
    const char* const name = journalName_.c_str();
    struct stat held {}, named {};
    if (journalFd_ >= 0 && ::fstat(journalFd_, &held) == 0 &&
        ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && ::unlinkat(folder, name, 0) != 0) {
        fnd::log("The journal of " + path_ + " was not removed: " + std::strerror(errno));
    }
}

}  // namespace quicktime
