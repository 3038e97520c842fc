#include "quicktime/capture/samplewriter.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/file/moviefileio.h"

namespace quicktime {

namespace {

// Smaller samples go through the page cache: padding each to a block would waste more than it saves.
constexpr size_t kDirectFrom = size_t{64} << 10;
// A write the file system refuses to do directly.
constexpr OSErr kNoDirect = 1;
// Direct samples queued one after another go to the file in one write of up to so many, so many bytes:
// a write costs the kernel about as much again as its bytes (its extents, the wait for the disk and
// the wake-up after it), and a 1080 frame's write costs half as much when two or more go together.
constexpr size_t kRunEntries = 8;
constexpr size_t kRunBytes = size_t{32} << 20;

uint64_t RoundUp(uint64_t n) { return (n + SampleWriter::kBlock - 1) / SampleWriter::kBlock * SampleWriter::kBlock; }

// Rings are whole quarters of four blocks, so that the largest slot is whole blocks too.
constexpr size_t kRingQuarter = 4 * SampleWriter::kBlock;

// The ring for samples of up to `slot` bytes, no larger than `most`.
size_t RingFor(size_t slot, size_t most) {
    const size_t wanted = slot > most / SampleWriter::kRingSamples ? most : slot * SampleWriter::kRingSamples;
    return std::max<size_t>(wanted / kRingQuarter, 1) * kRingQuarter;
}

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

// Whole blocks through the direct descriptor; kNoDirect when the first is refused as invalid.
OSErr WriteBlocks(int fd, const uint8_t* from, size_t count, uint64_t at, bool first) {
    while (count > 0) {
        const ssize_t wrote = ::pwrite(fd, from, count, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EINVAL && first) return kNoDirect;
        if (wrote <= 0) return WriteError(wrote);
        first = false;
        from += wrote;
        at += static_cast<uint64_t>(wrote);
        count -= static_cast<size_t>(wrote);
    }
    return noErr;
}

// A copy into the ring that bypasses the caches: nothing reads the ring
// but the disk's transfer, and a copy into cold memory through the caches
// would first read every line it overwrites. `to` is block-aligned.
//
// Each page of the destination is touched a few pages before the stores
// reach it. The ring is written far from where anything last touched it,
// and without that the stores wait page by page for its translation: a
// 1080 frame's copy into a ring that had gone round took about a fifth
// longer here (and twice as long where the ring lay in small pages).
void CopyToRing(char* to, const uint8_t* from, size_t count) {
    constexpr size_t kPage = 4096, kAhead = 8 * kPage;
    for (size_t page = 0; page < std::min(count, kAhead); page += kPage) _mm_prefetch(to + page, _MM_HINT_NTA);
    size_t done = 0;
    for (; done + 64 <= count; done += 64) {
        if (done % kPage == 0 && done + kAhead < count) _mm_prefetch(to + done + kAhead, _MM_HINT_NTA);
        const auto* in = reinterpret_cast<const __m128i*>(from + done);
        auto* out = reinterpret_cast<__m128i*>(to + done);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
        _mm_stream_si128(out, a);
        _mm_stream_si128(out + 1, b);
        _mm_stream_si128(out + 2, c);
        _mm_stream_si128(out + 3, d);
    }
    std::memcpy(to + done, from + done, count - done);
    // Streaming stores are ordered by nothing else: done before the writer's thread is told.
    _mm_sfence();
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

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// What the adding threads, the writer's thread and the reader share, under `lock`.
struct SampleWriter::State {
    State(std::shared_ptr<FileBytes> f, uint64_t start, const Options& options)
        : queue(0, options.maxQueued), mostRing(options.ringBytes), end(start), written(start), file(std::move(f)) {}

    std::mutex lock;
    std::condition_variable changed;  // a sample taken or written, or the writer stopping
    // The queue no longer empty, a ring's memory to give back, or the writer stopping: the keeper's thread,
    // woken by nothing else, costs no add a wake-up.
    std::condition_variable keeperWake;
    std::condition_variable syncWake;  // the writer done: the syncing thread's last sync
    std::condition_variable ringWake;  // more of the ring wanted, or made ready
    SampleQueue queue;
    FrameMemory ring;                 // mapped with the writer, as large as it may grow
    size_t mostRing;                  // the ring's size at most
    size_t ringWanted = 0;            // the ring's bytes from the start that are to have their pages
    size_t ringReady = 0;             // and those that have them
    bool preparing = false;           // the preparing thread is giving the ring pages
    size_t largestSlot = 0;           // of the samples taken
    uint64_t end;                     // after the last sample taken
    uint64_t written;                 // after the last sample on the file
    uint64_t nextSequence = 0;
    uint64_t giveUpBelow = 0;         // entries of a lower sequence follow a failed write and are not written
    Failure failed;                   // not yet answered
    std::atomic<bool> direct{false};  // direct I/O still to be tried or working
    bool closed = false, stopping = false;
    bool syncStopping = false;        // the writer's thread has ended
    bool sampled = false;             // an add was answered noErr
    int draining = 0;                 // callers waiting for every sample to be on the file
    uint64_t reserved = 0;            // the file's blocks are allocated up to here, past its end
    bool reserving = true;            // the file system allocates ahead
    Figures figures;
    std::shared_ptr<FileBytes> file;
    JournalRecords journal;           // taken, not yet in the journal's file
    std::vector<uint8_t> journalWriting;  // the records the writer's thread is writing into the journal's file
    std::map<uint32_t, size_t> journaledDescriptions;  // by track: a track is journaled once it is here
    // Where queued samples outlive the program: made once a sample has waited kKeepAfter, gone once every
    // sample is on the file and named in the journal's; null meanwhile, and without /dev/shm.
    std::unique_ptr<CaptureRing> kept;
    // Rings removed whose memory the keeper's thread gives back, outside the lock and off the writer's
    // thread: a ring of 384 MB takes a fifth of a second to free on a busy machine.
    std::vector<std::unique_ptr<CaptureRing>> dropped;
    std::vector<fnd::FileDescriptor> staleRings;  // of a capture whose movie this one replaced
    uint64_t keeping = kKeepingNone;  // the sequence of the entry being copied into `kept`
    bool keptAny = false;             // since `kept` last forgot its samples
    uint64_t journalAt = 0;           // where `journal`'s records go in the journal's file
    uint64_t journalWritten = 0;      // where the journal's file ends
    size_t journalKept = 0;           // of `journal`'s records, the bytes `kept` holds

    static constexpr uint64_t kKeepingNone = UINT64_MAX;
    // Every sample taken is on the file, and every record of them in the journal's file: a ring kept would
    // hold nothing a killed program needs.
    bool AllWritten() const { return queue.Empty() && journal.Empty() && journalWritten == journalAt; }
    // The kept ring goes: its name at once, so that a ring the next stall makes may take it, its memory from
    // the keeper's thread.
    void DropKept() {
        kept->Remove();
        dropped.push_back(std::move(kept));
        keptAny = false;
        keeperWake.notify_one();
    }
    void DropKeptOnceAllWritten() {
        if (kept && AllWritten()) DropKept();
    }
    // The journal's records taken since the last call go into the kept ring too.
    void KeepJournal() {
        const std::vector<uint8_t>& records = journal.Bytes();
        if (kept && records.size() > journalKept) {
            kept->Journal(journalAt + journalKept, records.data() + journalKept, records.size() - journalKept);
        }
        journalKept = records.size();
    }
};

namespace {

// Maps the ring as large as it may grow, since the samples' size is not known yet; its pages come later,
// as far as the samples need. Without the memory for it, it is made at the first sample.
void MakeRing(SampleWriter::State& s) {
    try {
        s.ring = FrameMemory(std::max(s.mostRing, FrameMemory::kHugePage));
    } catch (const std::bad_alloc&) {
        // Made at the first sample instead.
    }
}

// A step of the ring's pages at a time: the system's map of the program's memory is held while pages are
// given, and another thread mapping memory meanwhile (the Muxer's, at a frame's time) waits for the step;
// and a writer closed soon after it is made does not wait for them all.
constexpr size_t kReadyStep = size_t{4} << 20;

// The file while it is written: what is on the file read from it, what is
// still queued from the queue, so a sample reads back as soon as it is taken.
class QueuedFileBytes final : public MovieBytes {
public:
    explicit QueuedFileBytes(std::shared_ptr<SampleWriter::State> state) : state_(std::move(state)) {}
    uint64_t Size() const override {
        const std::lock_guard lock(state_->lock);
        return state_->end;
    }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        uint64_t onFile = 0;
        {
            const std::lock_guard lock(state_->lock);
            const SampleWriter::State& s = *state_;
            if (offset > s.end || count > s.end - offset) return eofErr;
            onFile = std::clamp(s.written, offset, offset + count) - offset;
            if (const OSErr err = FromQueue(s, offset + onFile, static_cast<uint8_t*>(into) + onFile, count - onFile)) {
                return err;
            }
        }
        // Once on the file, bytes stay there (a failed write cuts only what comes after them).
        return onFile == 0 ? noErr : state_->file->Read(offset, into, onFile);
    }
    const FileBytes* OnFile() const override { return state_->file.get(); }

private:
    // `count` bytes at `offset` from entries still queued; ioErr when they
    // are not all there (a write before them failed).
    static OSErr FromQueue(const SampleWriter::State& s, uint64_t offset, uint8_t* into, size_t count) {
        size_t found = 0;
        s.queue.Walk([&](const SampleQueue::Entry& e) {
            if (e.sequence < s.giveUpBelow || e.at >= offset + count || e.at + e.bytes <= offset) return true;
            const uint64_t from = std::max(offset, e.at);
            const uint64_t to = std::min(offset + count, e.at + e.bytes);
            std::memcpy(into + (from - offset), s.ring.data() + e.ringAt + (from - e.at), to - from);
            found += to - from;
            return found < count;
        });
        return found == count ? noErr : ioErr;
    }

    std::shared_ptr<SampleWriter::State> state_;
};

// Waits until every sample taken is on the file; a sample waiting for another to share its write goes at once.
void WaitUntilWritten(SampleWriter::State& s, std::unique_lock<std::mutex>& lock) {
    ++s.draining;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.queue.Empty() && s.journal.Empty(); });
    --s.draining;
}

}  // namespace

std::shared_ptr<SampleWriter> SampleWriter::Create(const std::string& path, OSErr* err, Options options) {
    // Made beside the path and renamed over it only once its header is on disk and the writer works:
    // until then a file already at the path stays as it was. Its journal takes the place of any other
    // after it, which names another capture until then.
    const CaptureId id = NewCaptureId();
    const std::optional<CaptureId> replaced = OwnCaptureAt(path);
    const std::string ringFolder = options.ringFolder;
    ReplacingFile file(path), journal(CaptureJournalPath(path));
    const std::vector<uint8_t> header = HeaderBlock(id), journalHeader = JournalRecords::Header(id);
    if ((*err = file.Open()) != noErr || (*err = journal.Open()) != noErr) return nullptr;
    // The journal names every frame: whoever may read the movie may read it, and no one else.
    journal.SetMode(file.Mode());
    if ((*err = WriteAt(file.Descriptor(), header.data(), header.size(), 0)) != noErr ||
        (*err = WriteAt(journal.Descriptor(), journalHeader.data(), journalHeader.size(), 0)) != noErr) {
        return nullptr;
    }
    std::shared_ptr<FileBytes> reader = FileBytes::Open(file.TemporaryPath(), err, nullptr, path);
    if (!reader) return nullptr;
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
    if ((*err = file.Replace()) != noErr || (*err = journal.Replace()) != noErr) return nullptr;
    // A capture killed while its disk stalled left the samples it held in a ring, for its movie's next
    // opening; its movie is gone now, and they with it.
    if (replaced) writer->LetGoOf(RemoveCaptureRings(ringFolder, *replaced), "the file they were kept for is replaced");
    return writer;
}

std::shared_ptr<SampleWriter> SampleWriter::Continue(int fd, const std::string& path, uint64_t at, OSErr* err) {
    const std::vector<uint8_t> header = OpenEndedData(at);
    if ((*err = WriteAt(fd, header.data(), header.size(), at)) != noErr) return nullptr;
    if ((*err = FlushFile(fd)) != noErr) return nullptr;
    std::shared_ptr<FileBytes> reader = FileBytes::Open(path, err);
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
    journal.SetMode(movie.st_mode & 07777);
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
      gather_(options.gather),
      fd_(fd),
      path_(std::move(path)),
      id_(id),
      start_(start),
      ringFolder_(std::move(options.ringFolder)),
      maxQueued_(options.maxQueued),
      journalFd_(journal.fd),
      journalEnd_(journal.end) {
    reader_ = std::make_shared<QueuedFileBytes>(state_);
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

OSErr SampleWriter::Append(const void* bytes, size_t count, uint64_t* offset, Failure* failure,
                           const JournalSamples* entry) {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    // A failure is answered by the call after it: the sample is not taken, and the next goes where the file ends.
    const auto answer = [&] {
        *failure = std::exchange(s.failed, {});
        s.end = failure->lostFrom;
        s.journal.Lost(failure->lostFrom);
        s.KeepJournal();
        return failure->err;
    };
    if (s.closed) return paramErr;
    if (s.failed.err != noErr) return answer();
    // The ring follows the largest sample, made at the first and grown only while nothing lies in it.
    s.largestSlot = std::max<size_t>(s.largestSlot, RoundUp(count));
    const size_t ringBytes = RingFor(s.largestSlot, s.mostRing);
    if (ringBytes > s.queue.RingBytes() && s.queue.Empty()) {
        try {
            if (ringBytes > s.ring.capacity()) {
                // Mapped (so block-aligned) however small the ring; never from under the preparing thread.
                FrameMemory larger(std::max(ringBytes, FrameMemory::kHugePage));
                s.ringWake.wait(lock, [&] { return !s.preparing; });
                s.ring = std::move(larger);
                s.ringReady = 0;
            }
            s.queue.SetRingBytes(ringBytes);
        } catch (const std::bad_alloc&) {
            // A smaller ring serves meanwhile.
            if (s.ring.capacity() == 0) return memFullErr;
        }
    }
    if (s.queue.RingBytes() > s.ringWanted) {
        s.ringWanted = s.queue.RingBytes();
        s.ringWake.notify_all();
    }
    const bool direct = s.direct && count >= kDirectFrom;
    const uint64_t at = direct ? RoundUp(s.end) : s.end;
    const auto* from = static_cast<const uint8_t*>(bytes);
    // A sample larger than a slot goes in pieces of whole blocks, one after another in the file.
    const size_t piece = SampleQueue::MaxSlot(s.queue.RingBytes());
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, piece);
        const size_t slot = static_cast<size_t>(RoundUp(n));
        std::optional<size_t> room = s.queue.Room(slot);
        if (!room) {
            const double began = Seconds();
            ++s.figures.waitsForRoom;
            s.changed.wait(lock, [&] { return (room = s.queue.Room(slot)) || s.failed.err != noErr; });
            s.figures.longestWaitSeconds = std::max(s.figures.longestWaitSeconds, Seconds() - began);
            // Pieces already taken are given up with the rest.
            if (s.failed.err != noErr) return answer();
        }
        // The slot is taken under the lock and filled outside it: a frame's copy holds up neither the
        // writer's thread nor a reader of the file.
        const uint64_t sequence = s.nextSequence++;
        char* const held = s.ring.data() + *room;
        s.queue.Push({sequence, at + done, at, n, slot, *room, direct, true, false, std::chrono::steady_clock::now()});
        if (s.queue.Count() == 1) s.keeperWake.notify_one();
        s.figures.mostHeldBytes = std::max(s.figures.mostHeldBytes, s.queue.HeldBytes());
        lock.unlock();
        CopyToRing(held, from + done, n);
        // The last block's padding goes to the disk too.
        if (direct) std::memset(held + n, 0, slot - n);
        lock.lock();
        if (SampleQueue::Entry* entry = s.queue.Find(sequence)) entry->filling = false;
        s.changed.notify_all();
        done += n;
    }
    s.end = direct ? RoundUp(at + count) : at + count;
    s.sampled = true;
    *offset = at;
    if (entry) {
        JournalSamples journaled = *entry;
        journaled.offset = at;
        s.journal.Samples(journaled);
        s.KeepJournal();
        s.changed.notify_all();
    }
    return noErr;
}

void SampleWriter::Drain() {
    std::unique_lock lock(state_->lock);
    WaitUntilWritten(*state_, lock);
}

void SampleWriter::WaitForRing() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    s.ringWake.wait(lock, [&] { return s.ringReady >= s.ringWanted; });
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
    s.journal.Lost(s.end);
    s.KeepJournal();
    return std::exchange(s.failed, {});
}

void SampleWriter::TakeBackContinuation() {
    if (continuedAt_ == 0 || ::ftruncate(fd_, static_cast<off_t>(continuedAt_)) != 0) return;
    // Only the journal this writer made: the path may name another by now.
    const std::string journal = CaptureJournalPath(path_);
    struct stat held {}, named {};
    if (journalFd_ >= 0 && ::fstat(journalFd_, &held) == 0 && ::lstat(journal.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino && ::unlink(journal.c_str()) != 0) {
        fnd::log("The journal of " + path_ + " was not removed: " + std::strerror(errno));
    }
}

int SampleWriter::Reserve(uint64_t at, uint64_t count) {
    return ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(count)) == 0 ? 0 : errno;
}

void SampleWriter::GiveBackReserve(State& s) {
    // Cutting the file where it ends frees the blocks allocated past it; if
    // that fails they stay allocated, and no sample is lost.
    struct stat st {};
    if (s.reserved > 0 && ::fstat(fd_, &st) == 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, st.st_size);
    }
    s.reserved = 0;
}

void SampleWriter::WriteJournal(std::unique_lock<std::mutex>& lock) {
    State& s = *state_;
    // Held in the state while they are written, for a ring made meanwhile (MakeKeptRing) to keep too.
    s.journalWriting = s.journal.Take();
    const std::vector<uint8_t>& records = s.journalWriting;
    s.journalAt += records.size();
    s.journalKept = 0;
    if (journalFd_ < 0 || journalBroken_) {
        s.journalWriting.clear();
        return;
    }
    lock.unlock();
    // Through the page cache, which outlives the program: a record cut short ends the journal there.
    const OSErr err = WriteAt(journalFd_, records.data(), records.size(), journalEnd_);
    if (err == noErr) {
        journalEnd_ += records.size();
    } else {
        fnd::log(fnd::format("The journal of %s cannot be written (error %d): if the capture is cut short, only the "
                             "samples it names so far can be recovered",
                             path_.c_str(), err));
        journalBroken_ = true;
    }
    lock.lock();
    s.journalWriting.clear();
    s.journalWritten = journalEnd_;
    if (s.kept && !journalBroken_) s.kept->JournalWritten(journalEnd_);
}

OSErr SampleWriter::Write(const SampleQueue::Entry& entry, const char* bytes) {
    if (beforeWrite_) beforeWrite_(entry.at);
    const auto* from = reinterpret_cast<const uint8_t*>(bytes);
    if (entry.direct && directFd_ >= 0) {
        const OSErr err = WriteBlocks(directFd_, from, entry.slot, entry.at, !directTried_);
        directTried_ = true;
        if (err != kNoDirect) return err;
        // The file system has no direct I/O: this sample and the rest through the page cache, laid out the same.
        state_->direct = false;
        ::close(directFd_);
        directFd_ = -1;
    }
    return WriteAt(fd_, from, entry.direct ? entry.slot : entry.bytes, entry.at);
}

void SampleWriter::Run() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    const auto alone = [&] {
        // Only the newest may still be filling: an add fills its slots in order, one at a time.
        const size_t filled = s.queue.Count() - (s.queue.Newest().filling ? 1 : 0);
        return filled == 1 && s.queue.Oldest().direct && s.queue.Oldest().sequence >= s.giveUpBelow &&
               s.draining == 0 && !s.stopping;
    };
    const auto oldestReady = [&] { return !s.queue.Empty() && !s.queue.Oldest().filling; };
    for (;;) {
        s.changed.wait(lock, [&] { return oldestReady() || !s.journal.Empty() || (s.queue.Empty() && s.stopping); });
        if (!s.journal.Empty()) {
            WriteJournal(lock);
            s.DropKeptOnceAllWritten();
            s.changed.notify_all();
            continue;
        }
        if (s.queue.Empty()) return;
        // A direct sample alone waits a little for the next, so that a stream at its frame rate goes to the
        // file two samples a write: each write costs about as much again as its own bytes.
        if (alone()) s.changed.wait_for(lock, gather_, [&] { return !alone(); });
        // The oldest, and the direct samples that follow it in the ring and in the file.
        std::array<SampleQueue::Entry, kRunEntries> run;
        size_t count = 0, runBytes = 0;
        const bool givenUp = s.queue.Oldest().sequence < s.giveUpBelow;
        s.queue.Walk([&](const SampleQueue::Entry& e) {
            const bool follows = count == 0 || (run[0].direct && e.direct && !e.filling && e.at == run[0].at + runBytes &&
                                                e.ringAt == run[0].ringAt + runBytes && runBytes + e.slot <= kRunBytes);
            if (follows) {
                run[count++] = e;
                runBytes += e.slot;
            }
            return follows && !givenUp && count < run.size();
        });
        const char* const bytes = s.ring.data() + run[0].ringAt;
        // Blocks for this run and a ring's worth after it, allocated once that far rather than write by write.
        const uint64_t reserveFrom = std::max(s.reserved, run[0].at);
        const uint64_t reserveTo = run[0].at + runBytes + s.queue.RingBytes();
        const bool reserve = s.reserving && s.direct && !givenUp && run[0].direct && s.reserved < run[0].at + runBytes;
        lock.unlock();
        const int reserveErr = reserve ? Reserve(reserveFrom, reserveTo - reserveFrom) : 0;
        size_t written = givenUp ? count : 0;
        OSErr err = noErr;
        if (!givenUp) {
            SampleQueue::Entry whole = run[0];
            whole.slot = runBytes;
            err = Write(whole, bytes);
            if (err == noErr) {
                written = count;
            } else if (count > 1) {
                // A run that failed is written again sample by sample, so that those before the failure stay.
                while (written < count && (err = Write(run[written], s.ring.data() + run[written].ringAt)) == noErr) {
                    ++written;
                }
            }
        }
        const SampleQueue::Entry& last = run[err == noErr ? count - 1 : written];
        // The file ends after the last whole sample again.
        if (err != noErr && ::ftruncate(fd_, static_cast<off_t>(last.sampleAt)) != 0) err = ioErr;
        lock.lock();
        if (reserve) {
            // Tried once a ring's worth: a disk too full for it leaves each write to find its own room.
            s.reserved = reserveTo;
            s.reserving = reserveErr != EOPNOTSUPP && reserveErr != ENOSYS;
        }
        if (err != noErr) {
            s.failed = {err, last.sampleAt};
            s.reserved = 0;  // given back with the cut
            s.giveUpBelow = s.nextSequence;
            s.written = last.sampleAt;
            s.file->Extend(s.written);
            ++written;  // the failed sample is given up
            // What is queued is given up with it: a program killed now must not write it after all.
            if (s.kept) {
                s.queue.Walk([&](const SampleQueue::Entry& e) {
                    if (e.kept) s.kept->Release(e.sequence);
                    return true;
                });
            }
        } else if (!givenUp) {
            s.written = last.at + (last.direct ? last.slot : last.bytes);
            s.file->Extend(s.written);
        }
        // An entry being kept is popped once its copy is done: its room is not taken meanwhile.
        const uint64_t through = s.queue.Oldest().sequence + written;
        s.changed.wait(lock, [&] { return s.keeping == State::kKeepingNone || s.keeping >= through; });
        for (size_t n = 0; n < written; ++n) {
            if (s.queue.Oldest().kept) s.kept->Release(s.queue.Oldest().sequence);
            s.queue.PopOldest();
        }
        s.DropKeptOnceAllWritten();
        s.changed.notify_all();
    }
}

void SampleWriter::Keep() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    const auto letGo = [&] { return !s.dropped.empty() || !s.staleRings.empty(); };
    while (!s.stopping) {
        if (letGo()) {
            auto dropped = std::exchange(s.dropped, {});
            auto stale = std::exchange(s.staleRings, {});
            lock.unlock();
            dropped.clear();
            stale.clear();
            lock.lock();
            continue;
        }
        if (s.queue.Empty()) {
            // What was kept is on the file: its memory goes back to the system. The ring itself went with the
            // last sample but where the journal's file lags behind.
            if (s.keptAny && s.kept) s.kept->Forget();
            s.keptAny = false;
            s.keeperWake.wait(lock, [&] { return s.stopping || !s.queue.Empty() || letGo(); });
            continue;
        }
        s.keeperWake.wait_for(lock, kKeepEvery, [&] { return s.stopping || letGo(); });
        // Entries queued longer than the disk should take, oldest first.
        const auto due = std::chrono::steady_clock::now() - kKeepAfter;
        for (;;) {
            std::optional<SampleQueue::Entry> next;
            s.queue.Walk([&](const SampleQueue::Entry& e) {
                if (e.taken > due || e.filling) return false;
                if (!e.kept && e.sequence >= s.giveUpBelow) next = e;
                return !next;
            });
            if (!next || s.stopping) break;
            if (!s.kept) {
                if (!MakeKeptRing(lock)) return;
                continue;  // the queue moved on meanwhile
            }
            // Its bytes stay where they are until it is popped, which waits for the copy.
            s.keeping = next->sequence;
            const char* const bytes = s.ring.data() + next->ringAt;
            lock.unlock();
            std::string why;
            const bool kept = s.kept->Keep(*next, bytes, &why);
            lock.lock();
            s.keeping = State::kKeepingNone;
            s.changed.notify_all();
            if (!kept) {
                fnd::log(fnd::format("The write queue of %s can no longer be kept outside the program (%s): the "
                                     "samples still queued when it is killed are lost",
                                     path_.c_str(), why.c_str()));
                return;
            }
            s.keptAny = true;
            ++s.figures.samplesKept;
            if (SampleQueue::Entry* held = s.queue.Find(next->sequence)) held->kept = true;
        }
    }
}

void SampleWriter::LetGoOf(std::vector<fnd::FileDescriptor> staleRings, const char* why) {
    if (staleRings.empty()) return;
    fnd::log(fnd::format("Removed %zu write queue%s in %s left by a capture into %s killed while its disk stalled: %s",
                         staleRings.size(), staleRings.size() == 1 ? "" : "s", ringFolder_.c_str(), path_.c_str(), why));
    const std::lock_guard lock(state_->lock);
    for (fnd::FileDescriptor& fd : staleRings) state_->staleRings.push_back(std::move(fd));
    state_->keeperWake.notify_one();
}

bool SampleWriter::MakeKeptRing(std::unique_lock<std::mutex>& lock) {
    State& s = *state_;
    const uint64_t journalFrom = s.journalWritten;
    lock.unlock();
    std::string why;
    std::unique_ptr<CaptureRing> ring =
        CaptureRing::Create(ringFolder_, id_, start_, s.mostRing, maxQueued_, journalFrom, &why);
    lock.lock();
    if (!ring) {
        fnd::log(fnd::format("The write queue of %s cannot be kept outside the program (%s): the samples still "
                             "queued when it is killed are lost",
                             path_.c_str(), why.c_str()));
        return false;
    }
    // The journal's records from where its file ends: those being written into it, then those still to be.
    ring->JournalWritten(s.journalWritten);
    if (!s.journalWriting.empty()) ring->Journal(s.journalWritten, s.journalWriting.data(), s.journalWriting.size());
    s.kept = std::move(ring);
    s.journalKept = 0;
    s.KeepJournal();
    // The disk may have caught up while it was made.
    s.DropKeptOnceAllWritten();
    return true;
}

void SampleWriter::Sync() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    // The file's first block and the journal's header were made safe with the files.
    uint64_t data = s.written, records = s.journalWritten;
    bool failed = false;
    for (bool last = false; !last;) {
        last = s.syncWake.wait_for(lock, kSyncEvery, [&] { return s.syncStopping; });
        if (s.written == data && s.journalWritten == records) continue;
        // The samples first: a journal on the disk then names none that is not there with its bytes.
        data = s.written;
        records = s.journalWritten;
        lock.unlock();
        int err = ::fdatasync(fd_) == 0 ? 0 : errno;
        if (err == 0 && journalFd_ >= 0 && ::fdatasync(journalFd_) != 0) err = errno;
        if (err == 0 && afterSync_) afterSync_(data);
        if (err != 0 && !failed) {
            fnd::log(fnd::format("%s cannot be made safe on its disk (%s): a power cut may lose the samples added "
                                 "since",
                                 path_.c_str(), std::strerror(err)));
        }
        failed = err != 0;
        lock.lock();
    }
}

void SampleWriter::Prepare() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    for (;;) {
        s.ringWake.wait(lock, [&] { return s.stopping || s.ringReady < s.ringWanted; });
        if (s.stopping) return;
        const size_t from = s.ringReady, to = std::min(s.ringWanted, from + kReadyStep);
        // Adds go on meanwhile, into pages given or not yet: the first touch of a page is the same either way.
        s.preparing = true;
        lock.unlock();
        if (beforeRingReady_) beforeRingReady_();
        s.ring.FaultIn(from, to - from);
        lock.lock();
        s.preparing = false;
        s.ringReady = to;
        s.ringWake.notify_all();
    }
}

}  // namespace quicktime
