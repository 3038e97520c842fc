#include "quicktime/samplewriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/moviefileio.h"

namespace quicktime {

namespace {

// Smaller samples go through the page cache: padding each to a block would waste more than it saves.
constexpr size_t kDirectFrom = size_t{64} << 10;
// A write the file system refuses to do directly.
constexpr OSErr kNoDirect = 1;

uint64_t RoundUp(uint64_t n) { return (n + SampleWriter::kBlock - 1) / SampleWriter::kBlock * SampleWriter::kBlock; }

bool BlockAligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % SampleWriter::kBlock == 0; }

// The first block: 'ftyp', a 'free' pad, 'wide', then the header of an
// 'mdat' of size 0 ("to the end of the file") whose contents start at the
// next block.
std::vector<uint8_t> HeaderBlock() {
    std::vector<uint8_t> block = FileTypeAtom();
    const size_t pad = SampleWriter::kBlock - block.size() - 16;
    block.resize(SampleWriter::kBlock, 0);
    store_be32(&block[20], static_cast<uint32_t>(pad));
    store_be32(&block[24], 'free');
    store_be32(&block[20 + pad], 8);
    store_be32(&block[24 + pad], 'wide');
    store_be32(&block[28 + pad], 0);
    store_be32(&block[32 + pad], 'mdat');
    return block;
}

// Whole blocks through the direct descriptor; kNoDirect when the first is refused as invalid.
OSErr WriteBlocks(int fd, const uint8_t* from, size_t count, uint64_t at, bool first) {
    while (count > 0) {
        const ssize_t wrote = ::pwrite(fd, from, count, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EINVAL && first) return kNoDirect;
        if (wrote <= 0) return errno == ENOSPC ? dskFulErr : ioErr;
        first = false;
        from += wrote;
        at += static_cast<uint64_t>(wrote);
        count -= static_cast<size_t>(wrote);
    }
    return noErr;
}

}  // namespace

std::shared_ptr<SampleWriter> SampleWriter::Create(const std::string& path, OSErr* err) {
    // Made beside the path and renamed over it once its header is on disk.
    ReplacingFile file(path);
    const std::vector<uint8_t> header = HeaderBlock();
    if ((*err = file.Open()) != noErr) return nullptr;
    if ((*err = WriteAt(file.Descriptor(), header.data(), header.size(), 0)) != noErr) return nullptr;
    if ((*err = file.Replace()) != noErr) return nullptr;
    const int fd = file.Release();
    std::shared_ptr<FileBytes> reader = FileBytes::Open(path, err);
    if (!reader) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<SampleWriter>(new SampleWriter(fd, std::move(reader)));
}

SampleWriter::SampleWriter(int fd, std::shared_ptr<FileBytes> reader) : fd_(fd), reader_(std::move(reader)) {
    // The same file again, for direct I/O, which a file system may not offer.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    directFd_ = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
    if (directFd_ >= 0) {
        try {
            bounce_.resize(FrameMemory::kHugePage);
        } catch (const std::bad_alloc&) {
            ::close(directFd_);
            directFd_ = -1;
        }
    }
}

SampleWriter::~SampleWriter() {
    if (directFd_ >= 0) ::close(directFd_);
    ::close(fd_);
}

int SampleWriter::DuplicateDescriptor() const { return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

OSErr SampleWriter::WriteDirect(const uint8_t* bytes, size_t count, uint64_t at) {
    const size_t whole = count / kBlock * kBlock;
    bool first = true;
    if (BlockAligned(bytes)) {
        if (const OSErr err = WriteBlocks(directFd_, bytes, whole, at, first)) return err;
        first = whole == 0;
    } else {
        for (size_t done = 0; done < whole;) {
            const size_t piece = std::min(whole - done, bounce_.size());
            std::memcpy(bounce_.data(), bytes + done, piece);
            const auto* from = reinterpret_cast<const uint8_t*>(bounce_.data());
            if (const OSErr err = WriteBlocks(directFd_, from, piece, at + done, first)) return err;
            first = false;
            done += piece;
        }
    }
    if (whole == count) return noErr;
    std::memset(bounce_.data(), 0, kBlock);
    std::memcpy(bounce_.data(), bytes + whole, count - whole);
    return WriteBlocks(directFd_, reinterpret_cast<const uint8_t*>(bounce_.data()), kBlock, at + whole, first);
}

OSErr SampleWriter::Append(const void* bytes, size_t count, uint64_t* offset) {
    std::lock_guard lock(appendLock_);
    if (closed_) return paramErr;
    const auto* from = static_cast<const uint8_t*>(bytes);
    uint64_t at = end_;
    OSErr err = kNoDirect;
    if (directFd_ >= 0 && count >= kDirectFrom) {
        at = RoundUp(end_);
        err = WriteDirect(from, count, at);
        if (err == kNoDirect) {
            ::close(directFd_);
            directFd_ = -1;
            at = end_;
        }
    }
    const bool direct = err != kNoDirect;
    if (!direct) err = WriteAt(fd_, from, count, at);
    if (err != noErr) {
        // The file ends after the last whole sample again.
        if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0) return ioErr;
        return err;
    }
    end_ = direct ? RoundUp(at + count) : at + count;
    reader_->Extend(end_);
    *offset = at;
    return noErr;
}

void SampleWriter::Close() {
    std::lock_guard lock(appendLock_);
    closed_ = true;
}

}  // namespace quicktime
