// The data file of a new movie while samples are added to it. Each sample
// goes into the file as it is added, so a capture keeps only its sample
// table in memory however long it runs.
//
// A sample of 64 KB or more goes to the disk with direct I/O at a
// block-aligned offset, the last block padded with zeros: from the caller's
// memory where that is block-aligned, as a captured frame is, so a 1080
// frame costs no copy and no page-cache work; else through a 2 MB block of
// our own. Smaller samples, and every sample on a file system without direct
// I/O, go through the page cache. No lock of the movie calls is held while a
// sample is written.
//
// The file starts as 'ftyp', a 'free' pad, 'wide' and an open-ended 'mdat'
// whose contents start at the first block: whatever was written stays
// readable as atoms if the program stops before the movie is added, and the
// in-place save then gives the 'mdat' its real size (through the 'wide' when
// it needs 64 bits) and appends the movie after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "quicktime/framememory.h"
#include "quicktime/moviebytes.h"

namespace quicktime {

class SampleWriter {
public:
    // Makes the file at `path`, replacing a regular file there; null, with
    // the error, when it cannot be made.
    static std::shared_ptr<SampleWriter> Create(const std::string& path, OSErr* err);
    ~SampleWriter();
    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    // Writes `count` bytes after the last sample; `offset` receives where
    // they start. A failed write (dskFulErr, ioErr) is answered at once and
    // cut off again, so the file ends after the last whole sample; paramErr
    // once the file is closed to samples.
    OSErr Append(const void* bytes, size_t count, uint64_t* offset);
    // No sample is added after this returns (one being written is waited
    // for), so a save can write after the last.
    void Close();

    // The file as the movie reads it; its size follows the samples.
    std::shared_ptr<FileBytes> Reader() const { return reader_; }
    // A descriptor of the file for a save, the caller's to close.
    int DuplicateDescriptor() const;

    // Where the first sample starts: the first block.
    static constexpr uint64_t kBlock = 4096;

private:
    SampleWriter(int fd, std::shared_ptr<FileBytes> reader);
    // Writes at `at` (block-aligned) through direct I/O; kNoDirect when the
    // file system refuses it for this file.
    OSErr WriteDirect(const uint8_t* bytes, size_t count, uint64_t at);

    std::mutex appendLock_;  // held across each write; never taken under the movie calls' lock
    int fd_;
    int directFd_ = -1;  // -1 where the file system has no direct I/O
    uint64_t end_ = kBlock;
    bool closed_ = false;
    FrameMemory bounce_;  // block-aligned, for memory that is not and for the last partial block
    std::shared_ptr<FileBytes> reader_;
};

}  // namespace quicktime
