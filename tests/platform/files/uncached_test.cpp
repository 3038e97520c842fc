/*
 * Checks which transfer method UncachedFile and the no-cache switch end up using. Round trips
 * whose size and address are both page-aligned report direct, any other size or address falls back
 * to drop-behind, and forcing the buffered path does the same. The second test drives the plain
 * descriptor calls after SetNoCache, checking that they move the file offset as ordinary read and
 * write do, that a hooked failure comes back as -1 with errno set, and that switching off returns
 * to cached.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

#include "files/testhooks.h"
#include "files/uncached.h"
#include "filestest.h"

namespace {

struct AlignedBuffer {
    // aligned_alloc wants a whole number of alignments.
    explicit AlignedBuffer(size_t size) : bytes(static_cast<char*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096))), size(size) {
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    }
    ~AlignedBuffer() { std::free(bytes); }
    char* bytes;
    size_t size;
};

// Writes and reads back through one file; answers the methods used.
std::pair<files::TransferMethod, files::TransferMethod> roundTrip(const std::string& path, size_t size, size_t misalign) {
    fnd::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0640));
    EXPECT_TRUE(fd.valid());
    files::UncachedFile file(fd.get());
    // A spare page per buffer keeps size bytes inside the allocation even when the start is
    // shifted by misalign (8 below).
    AlignedBuffer out(size + 4096), in(size + 4096);
    EXPECT_EQ(file.write(out.bytes + misalign, size, 0, true), static_cast<ssize_t>(size));
    // The method is read after each transfer, so the pair shows the write's and the read's methods
    // separately.
    const auto written = file.method();
    EXPECT_EQ(file.read(in.bytes + misalign, size, 0, true), static_cast<ssize_t>(size));
    EXPECT_EQ(std::memcmp(in.bytes + misalign, out.bytes + misalign, size), 0) << path;
    return {written, file.method()};
}

}  // namespace

using Uncached = FolderVolumeTest;

TEST_F(Uncached, MethodFollowsAlignmentAndTheFileSystem) {
    using M = files::TransferMethod;
    EXPECT_EQ(roundTrip(path("aligned"), 65536, 0), std::make_pair(M::direct, M::direct));
    // 65636 bytes is not a multiple of 4096, and on the next line an address 8 bytes past a page
    // start is not aligned, so both expect drop-behind.
    EXPECT_EQ(roundTrip(path("odd-size"), 65536 + 100, 0), std::make_pair(M::dropBehind, M::dropBehind));
    EXPECT_EQ(roundTrip(path("odd-address"), 65536, 8), std::make_pair(M::dropBehind, M::dropBehind));
    {
        files::ScopedTransferHooks hooks;
        hooks.forceBufferedPath(true);
        EXPECT_EQ(roundTrip(path("forced"), 65536, 0), std::make_pair(M::dropBehind, M::dropBehind));
    }
    // /dev/shm may refuse O_DIRECT (then the buffered path takes over) or
    // take it; either way the bytes come back.
    const std::string shm = "/dev/shm/tarn-uncached-" + std::to_string(getpid());
    const auto methods = roundTrip(shm, 65536, 0);
    EXPECT_NE(methods.first, M::cached);
    unlink(shm.c_str());
}

TEST_F(Uncached, PosixSwitchMovesTheFileOffset) {
    fnd::FileDescriptor fd(::open(path("posix").c_str(), O_RDWR | O_CREAT | O_SYNC, 0640));
    ASSERT_EQ(files::SetNoCache(fd.get(), true), 0);
    AlignedBuffer a(8192), b(8192);
    ASSERT_EQ(files::write(fd.get(), a.bytes, 8192), 8192);
    ASSERT_EQ(files::write(fd.get(), a.bytes, 8192), 8192);
    // Two 8192-byte writes with no explicit offset must leave the position at 16384.
    EXPECT_EQ(lseek(fd.get(), 0, SEEK_CUR), 16384);
    EXPECT_EQ(files::transferMethod(fd.get()), files::TransferMethod::direct);
    lseek(fd.get(), 8192, SEEK_SET);
    ASSERT_EQ(files::read(fd.get(), b.bytes, 8192), 8192);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, 8192), 0);
    files::ScopedTransferHooks hooks;
    hooks.failNextRequest(EIO);
    // The hook fails only the next request; the caller sees -1 with the injected EIO in errno.
    EXPECT_EQ(files::read(fd.get(), b.bytes, 8192), -1);
    EXPECT_EQ(errno, EIO);
    files::SetNoCache(fd.get(), false);
    EXPECT_EQ(files::transferMethod(fd.get()), files::TransferMethod::cached);
    EXPECT_EQ(files::SetNoCache(-5, true), -1);
}
