// Where a movie's bytes come from: a file read with positioned reads, or a
// block of memory (a handle data reference, the fuzzer, the benchmarks).
// Reads never reach past the end; a short read is an error, not a short
// answer.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quicktime/toolbox/framememory.h"
#include "quicktime/model/segmentsupply.h"
#include "quicktime/toolbox/types.h"

namespace quicktime {

class MovieBytes {
public:
    virtual ~MovieBytes() = default;
    virtual uint64_t Size() const = 0;
    // noErr, or an error when any of the bytes lies past the end or cannot be read.
    virtual OSErr Read(uint64_t offset, void* into, size_t count) const = 0;
    // Whether a read may wait for a disk; bytes in memory are never read ahead.
    virtual bool OnDisk() const { return false; }
    // Starts bringing the bytes into the page cache and returns without
    // waiting for them; what lies past the end is left out.
    virtual void ReadAhead(uint64_t /*offset*/, uint64_t /*count*/) const {}
    // The file the bytes are read from, or null for bytes in memory.
    virtual const class FileBytes* OnFile() const { return nullptr; }
};

class FileBytes final : public MovieBytes {
public:
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // Opens a regular file for reading; anything else (a folder, a FIFO, a
    // device) is refused before it is opened, since opening or reading it
    // could block, never end or act on the device. A refusal says why in
    // *problem, when given, in the system's words. `knownAs` names a file
    // about to be renamed to it (Path() answers it).
    static std::shared_ptr<FileBytes> Open(const std::string& path, OSErr* err, std::string* problem = nullptr,
                                           const std::string& knownAs = {});

    // The regular file open as `fd`, which it then owns (closed even when
    // refused, as Open refuses).
    static std::shared_ptr<FileBytes> Adopt(int fd, const std::string& path, OSErr* err,
                                            std::string* problem = nullptr);

    uint64_t Size() const override { return size_.load(std::memory_order_acquire); }
    OSErr Read(uint64_t offset, void* into, size_t count) const override;
    // The file's status now; false, with errno, when it cannot be had.
    bool Status(struct stat* st) const;
    // A new descriptor (the caller's) writing into this very file, whatever
    // its path names meanwhile; -1, with errno, when it cannot be had (no
    // right to write it).
    int ReopenForWriting() const;
    bool OnDisk() const override { return true; }
    void ReadAhead(uint64_t offset, uint64_t count) const override;
    const FileBytes* OnFile() const override { return this; }
    const std::string& Path() const { return path_; }
    // The file has grown to `size` (this layer wrote it); a smaller size
    // is ignored. What the file holds is unchanged for its readers, so a
    // reader that may not change it may learn this too. Its change time
    // is then this layer's own, as with NoteOwnChange.
    void Extend(uint64_t size) const;
    // This layer changed the file (wrote into it, set its mode, renamed
    // it): the file's change time as it now stands is taken for the one
    // it was read at. A write of another program's between this layer's
    // change and this call goes unnoticed.
    void NoteOwnChange() const;
    // Whether `fd` is open on this file (the same device and inode), at the
    // size and change time this layer knows it by: not another file put in
    // its place since, nor this one written by another program, even at
    // its size (the system sets the change time at every write, and no
    // program can set it back).
    bool IsUnchangedAt(int fd) const;

private:
    FileBytes(int fd, const struct stat& st, std::string path);
    int fd_;
    mutable std::atomic<uint64_t> size_;
    mutable std::atomic<int64_t> changed_;  // the file's change time, in nanoseconds
    std::string path_;
};

// Bytes held in segments that never move: adding bytes fills the last
// segment and starts a new one when it is full, so an add costs the copy of
// its own bytes however much came before (a vector doubling its storage
// copied all of it, which held a capture up for seconds). From an add of a
// frame of video or more, or once the bytes pass half a segment, they are
// taken for bytes that grow: the program's segment supply (segmentsupply.h)
// gives the pages of the next add ahead in a segment opened afresh, and from
// half a segment on keeps a segment ready ahead of need, so that an add,
// after the one that opens the first segment, copies into memory whose pages
// are already there.
// Not thread-safe: the movie calls' lock keeps adds and reads apart.
class MemoryBytes final : public MovieBytes {
public:
    MemoryBytes() = default;
    // A copy of the bytes as the first segment. Throws std::bad_alloc when
    // there is no memory for them.
    MemoryBytes(const void* bytes, size_t count);
    uint64_t Size() const override { return size_; }
    OSErr Read(uint64_t offset, void* into, size_t count) const override;
    // Adds bytes at the end; answers where they start. Throws std::bad_alloc
    // when there is no memory for them.
    uint64_t Append(const void* bytes, size_t count);

    // A new segment holds at least this much.
    static constexpr size_t kSegmentBytes = SegmentSupply::kSegmentBytes;

private:
    struct Segment {
        uint64_t start = 0;
        char* bytes = nullptr;
        size_t size = 0, capacity = 0;
    };

    // Memory for the segment an add of `count` bytes opens; *ready is how
    // much of it from the start has its pages.
    FrameMemory NewSegment(size_t count, size_t* ready);

    FrameMemory given_;                // the bytes made with, the first segment
    std::vector<FrameMemory> blocks_;  // the added segments' memory
    std::vector<Segment> segments_;
    uint64_t size_ = 0;
    size_t pagesUpTo_ = 0;  // in the last segment: written, or its pages given or asked for ahead
    // From the first add of a frame of video or more, or from half a segment on.
    std::unique_ptr<SegmentSupply::Claim> supply_;
};

}  // namespace quicktime
