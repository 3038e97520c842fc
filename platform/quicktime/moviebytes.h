// Where a movie's bytes come from: a file read with positioned reads, or a
// block of memory (a handle data reference, the fuzzer, the benchmarks).
// Reads never reach past the end; a short read is an error, not a short
// answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quicktime/types.h"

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

    uint64_t Size() const override { return size_.load(std::memory_order_acquire); }
    OSErr Read(uint64_t offset, void* into, size_t count) const override;
    bool OnDisk() const override { return true; }
    void ReadAhead(uint64_t offset, uint64_t count) const override;
    const std::string& Path() const { return path_; }
    // The file has grown to `size` (it is being written by this layer); a
    // smaller size is ignored.
    void Extend(uint64_t size);

private:
    FileBytes(int fd, uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
    int fd_;
    std::atomic<uint64_t> size_;
    std::string path_;
};

class MemoryBytes final : public MovieBytes {
public:
    explicit MemoryBytes(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    OSErr Read(uint64_t offset, void* into, size_t count) const override;
    // Adds bytes at the end; answers where they start.
    uint64_t Append(const void* bytes, size_t count);

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace quicktime
