// The data file of a new movie while samples are added to it. Each sample
// goes into the file as it is added, so a capture keeps only its sample
// table in memory however long it runs.
//
// Adding copies the sample into a queue and returns: a thread of the
// writer's own writes the queue to the file in order, so a disk that stalls
// for a second holds up neither the capture nor anyone waiting on the movie
// calls' lock. The queue is a ring that holds 140 of the largest samples
// taken (2.3 s of frames at up to 60 a second), at most 384 MB, which is 2.3 s
// of 1080i29.97 'v210' (166 MB/s): longer than the stalls seen on a busy
// disk (up to 1.7 s) and drained again within a second at a disk's usual
// speed, while a DV capture holds 17 MB; a larger sample widens it the next
// time the queue is empty. The ring is mapped as large as it may grow when
// the writer is made, and a thread of the writer's own gives it its pages
// (memory's first touch can cost ten times a copy) from the first sample
// on, as far as the largest sample taken needs, ahead of the adds: neither
// the program making the movie nor the movie calls' lock waits for them,
// and a capture's first frames, and its first pass round the ring at the
// frame rate, find them there. When it is full an add waits for room
// (counted in Figures()). A disk that stops taking writes (a frozen
// file system, a hung network mount) leaves the queue growing, and what it
// holds would go with the program if it were killed: a thread of the
// writer's own copies each sample queued for longer than kKeepAfter into a
// file in /dev/shm (capturering.h), which keeps it with its place in the
// file and the journal's records not yet in the journal, and which the movie
// file's next opening finds. The file is made when the first sample has
// waited that long and goes once every sample is on the file and named in
// the journal's: a disk keeping up makes none, and a killed program leaves
// one only while a stall held samples back. A new capture to the movie's
// path removes one so left. Without /dev/shm, or room there, a line in the
// log says what is then not kept.
//
// What is in the page cache outlives the program but not the machine: a
// thread of the writer's own makes the file's samples and then the journal
// safe on the disk (fdatasync) every kSyncEvery while samples are written,
// and once more when the writer is done, so that a power cut loses only the
// samples of the last two seconds or so. A journal's record goes into its
// file only once the samples it names are on their way to the disk (a
// direct write done, a page-cache write handed to the disk and done): the
// flush that makes the record safe, whoever asks for it, makes them safe
// too, and no direct write puts a size on the disk over page-cache bytes
// that are not there. A sample named beyond where the file ends on the disk
// is not read back.
//
// A sample of 64 KB or more is written with direct I/O at a block-aligned
// offset, the last block padded with zeros, from the ring's block-aligned
// memory: no page-cache work for a stream the program will not read back
// soon. Such samples queued one after another go in one write when the
// queue runs deep, as it does after a stall, and a lone one waits up to a
// frame's time for the next, so that frames at their rate go two a write
// (never while a caller waits for the file). The file's blocks for them are
// allocated a ring's worth ahead, past the file's end where no reader sees
// them: a direct write that must first allocate its blocks costs the file
// system about half as much again. What is left over is freed when the file
// is closed to samples (a crash leaves it allocated until the file is cut or
// deleted). Smaller samples, and every sample on a file system without
// direct I/O, go through the page cache.
//
// The file starts as 'ftyp', a 'free' pad, 'wide' and an open-ended 'mdat'
// whose contents start at the first block: whatever was written stays
// readable as atoms if the program stops before the movie is added, and the
// in-place save then gives the 'mdat' its real size (through the 'wide' when
// it needs 64 bits) and appends the movie after it. The pad carries the
// capture's identifier, and the journal beside the file (capturejournal.h)
// takes each sample's entry as it is added; the writer's thread appends it
// there as it writes, so a capture cut short reads back (capturerecovery.h).
// A capture saved in place goes on the same way: a new writer appends
// another open-ended 'mdat' after the saved movie, which the next save sizes
// in turn, and journals its samples afresh, so that a capture cut short
// after a save reads back as the saved movie and the samples after it.
//
// Each thread's work lies in a file of its own: the adds, the ring and the
// reader in samplewriterqueue.cpp, the writes in samplewriterwrites.cpp,
// the keeper in samplewriterkeeper.cpp, the syncs in samplewritersyncer.cpp;
// what they share in samplewriterstate.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/model/moviebytes.h"
#include "quicktime/capture/samplequeue.h"

namespace quicktime {

class SampleWriter {
public:
    struct Options {
        size_t ringBytes = size_t{384} << 20;  // at most
        size_t maxQueued = 4096;  // samples, however small
        // Called on the writer's thread before each write, with where it goes (tests stall the disk with it).
        std::function<void(uint64_t at)> beforeWrite;
        // Called on the writer's syncing thread once the samples before `through` and the journal's records
        // of them are safe on the disk (tests cut the power after it).
        std::function<void(uint64_t through)> afterSync;
        // How long a direct sample alone in the queue waits for the next to share its write: longer
        // than a frame lasts at 24 frames a second.
        std::chrono::milliseconds gather{50};
        // Called on the thread that gives the ring its pages, before each step (tests hold it up).
        std::function<void()> beforeRingReady;
        // Called on the syncing thread before it makes a new file's start safe on the disk (tests hold it up).
        std::function<void()> beforeStart;
        // Where the ring's file goes (capturering.h): only the movie layer's own folder is found again when
        // the movie file is next opened.
        std::string ringFolder = kCaptureRingFolder;
    };
    // What the queue went through.
    struct Figures {
        uint64_t waitsForRoom = 0;  // adds that found the queue full
        double longestWaitSeconds = 0;
        size_t mostHeldBytes = 0;
        size_t ringBytes = 0;  // the ring's size now
        // Samples whose adds were answered noErr and that a failed write then lost, and the last such error.
        uint64_t samplesLost = 0;
        OSErr lostTo = noErr;
        // Entries queued so long that they were copied outside the program (capturering.h).
        uint64_t samplesKept = 0;
        // Entries queued now that a program killed now would lose: neither on the file nor kept outside it.
        size_t samplesOnlyInMemory = 0;
    };
    // A write that failed: its error, and where the file now ends; the
    // samples from there on are lost.
    struct Failure {
        OSErr err = noErr;
        uint64_t lostFrom = UINT64_MAX;
    };

    // Makes the file at `path`, replacing a regular file there and the
    // rings in the ring folder a killed capture into that file left; null,
    // with the error, when it cannot be made. The file and its journal take
    // their places at once, their headers written; the syncing thread makes
    // that safe on the disk, so that the caller (who may hold the movie
    // calls' lock, or take frames) waits for no flush of the disk's cache.
    static std::shared_ptr<SampleWriter> Create(const std::string& path, OSErr* err, Options options);
    static std::shared_ptr<SampleWriter> Create(const std::string& path, OSErr* err) {
        return Create(path, err, Defaults());
    }
    // The options of the writers the movie layer makes (tests stall their disk with them).
    static Options& Defaults();
    // Goes on with the file at `path`, open as `fd` (the caller keeps it),
    // whose last atom ends at `at`: an open-ended 'mdat' is written there,
    // as at the start of a new file, and the samples taken go into it, with
    // a new journal under the capture's identifier.
    static std::shared_ptr<SampleWriter> Continue(int fd, const std::string& path, uint64_t at, OSErr* err);
    // Waits for every sample taken to be written.
    ~SampleWriter();
    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    // Takes `count` bytes to go after the last sample; `offset` receives
    // where they start in the file. Waits while the queue is full. A write
    // that failed since the last call is answered here, once (dskFulErr,
    // ioErr, with `failure` saying from where samples are lost), and these
    // bytes are not taken; the next call takes them after the last sample
    // written. paramErr once the file is closed to samples.
    // `entry`, when given, goes into the journal with the offset filled in.
    OSErr Append(const void* bytes, size_t count, uint64_t* offset, Failure* failure,
                 const JournalSamples* entry = nullptr);
    // The journal learns a track, and its descriptions (as stored) from
    // number JournaledDescriptions() + 1 on, before the track's first samples.
    void JournalTrack(const quicktime::JournalTrack& track, const std::vector<std::vector<uint8_t>>& newDescriptions);
    size_t JournaledDescriptions(uint32_t trackID) const;
    // Waits until every sample taken is on the file.
    void Drain();
    // Waits until the ring has its pages as far as the samples taken need (a capture adding faster than
    // their rate, as a benchmark does, then finds them there).
    void WaitForRing();
    // Waits for every sample taken to be written, then takes no more. A
    // failed write not yet answered is answered instead, and samples are
    // still taken after it as after an add that answered it. The caller
    // holds HoldAdds().
    Failure Close();

    // The file as the movie reads it: its size follows the samples taken,
    // those not yet written read from the queue.
    std::shared_ptr<const MovieBytes> Reader() const { return reader_; }
    // A descriptor of the file for a save, the caller's to close.
    int DuplicateDescriptor() const;
    Figures QueueFigures() const;
    // The tables gave up `samples` added samples that a failed write lost (err): counted in the figures.
    void CountLost(uint64_t samples, OSErr err);
    const std::string& Path() const { return path_; }
    // Held across a sample's append and its entry in a table, by whoever
    // adds samples to this file, so the tables' order is the file's; taken
    // before the movie calls' lock, never under it.
    std::unique_lock<std::mutex> HoldAdds() { return std::unique_lock(adding_); }

    // Where the first sample starts: the first block.
    static constexpr uint64_t kBlock = 4096;
    // The ring holds this many of the largest samples taken, where the most it may hold allows.
    static constexpr size_t kRingSamples = 140;

    struct State;

private:
    // The journal's descriptor, and where its next record goes.
    struct JournalFile {
        int fd;
        uint64_t end;
    };
    // Samples of the capture `id` start at `start`; a journal of fd -1 takes no records.
    SampleWriter(int fd, JournalFile journal, std::shared_ptr<FileBytes> file, const CaptureId& id, uint64_t start,
                 Options options, std::string path);
    void Run();
    // Allocates `count` bytes of the file from `at` without changing its size; 0 or the error.
    int Reserve(uint64_t at, uint64_t count);
    // Frees what Reserve allocated past the file's end; the queue is empty and `s` locked.
    void GiveBackReserve(State& s);
    // Appends the journal's records taken so far; `lock` is held, and let go while they are written.
    void WriteJournal(std::unique_lock<std::mutex>& lock);
    // Writes the oldest entry; noErr or the write's error.
    OSErr Write(const SampleQueue::Entry& entry, const char* bytes);
    // The keeper's thread: copies the entries queued too long into the kept ring.
    void Keep();
    // Makes the kept ring, for the first entry queued too long; `lock` is held, and let go while it is
    // made. False, said in the log, when it cannot be made.
    bool MakeKeptRing(std::unique_lock<std::mutex>& lock);
    // Says why rings that a killed capture into the file left are removed, and has the keeper's thread give
    // their memory back.
    void LetGoOf(std::vector<fnd::FileDescriptor> staleRings, const char* why);
    // The syncing thread: makes what was written safe on the disk, the samples before the journal.
    void Sync();
    // Lets the syncing thread begin, first making a new file's start safe through its `folder` (-1: none).
    void HandOverStart(int folder);
    // The file, its journal and their names in `startFolder_` made safe on the disk.
    void MakeStartSafe();
    // The preparing thread: gives the ring its pages as far as the samples need.
    void Prepare();
    // Once a writer that went on after a save has taken no sample, the file ends with the saved movie
    // again and the writer's journal goes: a finished capture leaves no empty 'mdat' and no journal.
    void TakeBackContinuation();

    // An entry queued for longer is kept outside the program, within kKeepEvery: a disk keeping up takes
    // each within a frame or two, and one behind takes a full queue within this (the queue holds 2.3 s of
    // frames at their rate, at most 384 MB); a sample added a second before the program is killed is kept.
    static constexpr std::chrono::milliseconds kKeepAfter{500};
    static constexpr std::chrono::milliseconds kKeepEvery{100};
    // How often what was written is made safe on the disk: a sample added is on the disk within about this
    // and the time its write and the sync take; each sync costs the disk a flush of its cache, which slows
    // the writes of a capture the disk only just keeps up with.
    static constexpr std::chrono::milliseconds kSyncEvery{1000};

    std::shared_ptr<State> state_;  // shared with the reader, which may outlive the writer
    std::shared_ptr<const MovieBytes> reader_;
    std::function<void(uint64_t)> beforeWrite_;
    std::function<void(uint64_t)> afterSync_;
    std::function<void()> beforeRingReady_;
    std::function<void()> beforeStart_;
    int startFolder_ = -1;  // the syncing thread's once handed over
    std::chrono::milliseconds gather_;
    int fd_;
    std::string path_;
    CaptureId id_;
    uint64_t start_;  // where the samples start in the file
    std::string ringFolder_;
    size_t maxQueued_;
    int directFd_ = -1;  // -1 where the file system has no direct I/O
    int journalFd_;
    uint64_t continuedAt_ = 0;  // where a writer that went on after a save began, 0 for a new file
    fnd::FileDescriptor journalFolder_;  // where a writer that went on made its journal, and its name there
    std::string journalName_;
    uint64_t journalEnd_;  // the writer's thread's
    bool journalBroken_ = false;  // the writer's thread's: a write to the journal failed
    bool directTried_ = false;  // the writer's thread's
    std::mutex adding_;
    std::thread thread_;
    std::thread keeper_;
    std::thread syncer_;
    std::thread preparer_;
};

}  // namespace quicktime
