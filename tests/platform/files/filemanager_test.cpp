/*
 * Tests drive the file manager calls against the folder volume that FolderVolumeTest provides:
 * volume queries, exclusive creation, fork sizing and permissions, and asynchronous reads and
 * writes. Helpers build a length-prefixed name, create files through PBHCreateSync in the volume's
 * root folder, and open forks by path. Asynchronous tests hold files::ScopedAsyncIO while queuing
 * requests, and a Completions object receives each completion through a static pointer, so the
 * most recently constructed Completions gets every result. ScopedTransferHooks makes the next
 * request fail with a chosen errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "files/testhooks.h"
#include "filestest.h"

namespace {

// Writes the length byte and then the characters, so "a.dtt" becomes 5 followed by its five bytes;
// out must hold name.size() + 1 bytes, and names are limited to 255 bytes because the length is a
// single byte.
unsigned char* pascal(unsigned char* out, const std::string& name) {
    out[0] = static_cast<unsigned char>(name.size());
    std::memcpy(out + 1, name.data(), name.size());
    return out;
}

// The name buffer lives on this frame, which is enough because the call is synchronous.
OSErr create(int16_t vRefNum, const std::string& name) {
    unsigned char buffer[256];
    HFileParam pb;
    pb.ioNamePtr = pascal(buffer, name);
    pb.ioVRefNum = vRefNum;
    pb.ioDirID = fsRtDirID;
    return PBHCreateSync(&pb);
}

// Uses EXPECT rather than ASSERT because ASSERT cannot return a value from a function that is not
// void; on failure the returned fork number stays 0.
int16_t openFork(const std::string& path, int8_t permission) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(path.c_str(), &ref, nullptr), noErr);
    int16_t fork = 0;
    EXPECT_EQ(FSOpenFork(ref, 0, nullptr, permission, &fork), noErr);
    return fork;
}

// Waits for asynchronous completions and records where they ran.
struct Completions {
    // Runs on whichever thread finishes the request; the mutex keeps results and threads appended
    // together, so the waiting test thread sees both at once.
    static void proc(FSForkIOParam* pb) {
        auto* self = sCurrent;
        std::lock_guard lock(self->mutex);
        self->results.push_back(pb->ioResult);
        self->threads.push_back(std::this_thread::get_id());
        self->wake.notify_all();
    }
    // Counts every completion since construction, not only those since the last wait, so
    // successive calls pass the running total, as in 2 and then 3.
    void waitFor(size_t count) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return results.size() >= count; });
    }
    // Makes this object the one proc reports to, replacing any earlier one.
    Completions() { sCurrent = this; }
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<OSErr> results;
    std::vector<std::thread::id> threads;
    static inline Completions* sCurrent = nullptr;
};

}  // namespace

using FileManager = FolderVolumeTest;

TEST_F(FileManager, VolumeCalls) {
    FSRef ref;
    bool folder = false;
    ASSERT_EQ(FSPathMakeRef(folder_.c_str(), &ref, &folder), noErr);
    EXPECT_TRUE(folder);
    int16_t vRefNum = 0;
    ASSERT_EQ(FSGetVRefNum(ref, &vRefNum), noErr);
    EXPECT_EQ(vRefNum, vRefNum_);
    std::string name;
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_EQ(FSGetVInfo(vRefNum, &name, &freeBytes, &totalBytes), noErr);
    EXPECT_EQ(name, "Test");
    EXPECT_EQ(freeBytes, 1ull << 30);
    EXPECT_EQ(totalBytes, 1ull << 32);
    GetVolParmsInfoBuffer parms;
    ASSERT_EQ(FSGetVolParms(vRefNum, &parms), noErr);
    EXPECT_EQ(parms.vMServerAdr, 0);
    EXPECT_EQ(FSCheckLock(ref), noErr);
    std::string back;
    EXPECT_EQ(FSRefMakePath(ref, &back), noErr);
    EXPECT_EQ(back, folder_);
    EXPECT_EQ(FSPathMakeRef((folder_ + "/missing").c_str(), &ref, nullptr), fnfErr);
    EXPECT_EQ(FSGetVInfo(12345, &name, nullptr, nullptr), nsvErr);
}

TEST_F(FileManager, CreationIsExclusiveNeverThroughLinksAndStaysInside) {
    EXPECT_EQ(create(vRefNum_, "a.dtt"), noErr);
    EXPECT_EQ(create(vRefNum_, "a.dtt"), dupFNErr);
    const std::string target = root_.path() + "/target";
    writeBytes(target, {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink(target.c_str(), path("link.dtt").c_str()), 0);
    // The link counts as an existing file and is not followed, which the target's unchanged bytes
    // confirm.
    EXPECT_EQ(create(vRefNum_, "link.dtt"), dupFNErr);
    EXPECT_EQ(bytes(target), (std::vector<char>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(create(vRefNum_, "../escape.dtt"), bdNamErr);
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/Volumes/escape.dtt"));
    EXPECT_EQ(create(vRefNum_, "missing/b.dtt"), fnfErr);
}

TEST_F(FileManager, ForksSizeMarkAndPermissions) {
    ASSERT_EQ(create(vRefNum_, "f.dtt"), noErr);
    const int16_t fork = openFork(path("f.dtt"), fsRdWrPerm);
    ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 1 << 20), noErr);
    EXPECT_EQ(std::filesystem::file_size(path("f.dtt")), 1u << 20);
    struct stat st {};
    ASSERT_EQ(stat(path("f.dtt").c_str(), &st), 0);
    // st_blocks counts 512-byte units, so growing to 1 MiB must allocate at least 2048 of them; a
    // sparse file would fail this check.
    EXPECT_GE(st.st_blocks * 512, 1 << 20) << "growing reserves the blocks";
    EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, -1), posErr);
    EXPECT_EQ(FSFlushFork(fork), noErr);
    EXPECT_EQ(FSCloseFork(fork), noErr);
    EXPECT_EQ(FSCloseFork(fork), rfNumErr);

    const int16_t reader = openFork(path("f.dtt"), fsRdPerm);
    EXPECT_EQ(FSSetForkSize(reader, fsFromStart, 0), wrPermErr) << "read permission opens read-only";
    files::ScopedAsyncIO io;
    Completions done;
    std::vector<char> data(4096, 'x');
    FSForkIOParam pb;
    pb.ioCompletion = Completions::proc;
    pb.forkRefNum = reader;
    pb.buffer = data.data();
    pb.requestCount = 4096;
    // The write on a read-only fork is accepted when queued, and the permission error arrives only
    // in the completion's ioResult.
    ASSERT_EQ(PBWriteForkAsync(&pb), noErr);
    done.waitFor(1);
    EXPECT_EQ(done.results[0], wrPermErr);
    FSCloseFork(reader);

    FSRef folderRef;
    FSPathMakeRef(folder_.c_str(), &folderRef, nullptr);
    int16_t none = 0;
    EXPECT_EQ(FSOpenFork(folderRef, 0, nullptr, fsRdPerm, &none), notAFileErr);
}

TEST_F(FileManager, AsyncRequestsInOrderAtTheMarkCompletingOnceOnTheIOThread) {
    ASSERT_EQ(create(vRefNum_, "io.dtt"), noErr);
    const int16_t fork = openFork(path("io.dtt"), fsRdWrPerm);
    files::ScopedAsyncIO io;
    Completions done;
    std::vector<char> a(8192, 'a'), b(8192, 'b'), back(16384 + 100);
    FSForkIOParam writes[2];
    for (int i = 0; i < 2; ++i) {
        writes[i].ioCompletion = Completions::proc;
        writes[i].forkRefNum = fork;
        writes[i].buffer = (i == 0 ? a : b).data();
        writes[i].requestCount = 8192;
        // Both writes start at the mark, so 'a' fills bytes 0 to 8191 and 'b' fills 8192 to 16383
        // only if requests run in queue order and each one advances the mark.
        writes[i].positionMode = fsAtMark | noCacheMask;
        ASSERT_EQ(PBWriteForkAsync(&writes[i]), noErr);
    }
    done.waitFor(2);
    ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 0), noErr);
    FSForkIOParam read;
    read.ioCompletion = Completions::proc;
    read.forkRefNum = fork;
    read.buffer = back.data();
    // Asks for 100 bytes more than the 16384 written, so the read stops at end of file with eofErr
    // and an actualCount of 16384.
    read.requestCount = static_cast<uint32_t>(back.size());
    ASSERT_EQ(PBReadForkAsync(&read), noErr);
    done.waitFor(3);
    // The pause gives any duplicate completion time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(done.results.size(), 3u) << "each completion exactly once";
    EXPECT_EQ(done.results[0], noErr);
    EXPECT_EQ(done.results[1], noErr);
    EXPECT_EQ(done.results[2], eofErr) << "the file ends before the request";
    EXPECT_EQ(read.actualCount, 16384u);
    for (const auto& id : done.threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(std::vector<char>(back.begin(), back.begin() + 8192), a);
    EXPECT_EQ(std::vector<char>(back.begin() + 8192, back.begin() + 16384), b);
    FSCloseFork(fork);
}

TEST_F(FileManager, FailedRequestsAnswerTheirErrnosResult) {
    ASSERT_EQ(create(vRefNum_, "e.dtt"), noErr);
    const int16_t fork = openFork(path("e.dtt"), fsRdWrPerm);
    FSSetForkSize(fork, fsFromStart, 4096);
    files::ScopedAsyncIO io;
    files::ScopedTransferHooks hooks;
    struct Case {
        int error;
        OSErr result;
    };
    // Each injected errno must come back as its OSErr; EACCES and EPERM both map to permErr.
    const Case cases[] = {{EIO, ioErr},      {ENOSPC, dskFulErr}, {EBADF, rfNumErr}, {EACCES, permErr},
                          {EPERM, permErr},  {ENOENT, fnfErr},    {EINVAL, paramErr}, {EROFS, wPrErr}};
    std::vector<char> data(4096);
    for (const auto& c : cases) {
        // A fresh Completions for each case makes results[0] this case's result.
        Completions done;
        hooks.failNextRequest(c.error);
        FSForkIOParam pb;
        pb.ioCompletion = Completions::proc;
        pb.forkRefNum = fork;
        pb.buffer = data.data();
        pb.requestCount = 4096;
        pb.positionMode = fsFromStart;
        ASSERT_EQ(PBWriteForkAsync(&pb), noErr);
        done.waitFor(1);
        EXPECT_EQ(done.results[0], c.result) << "errno " << c.error;
    }
    Completions done;
    FSForkIOParam closed;
    closed.ioCompletion = Completions::proc;
    // Fork number 999 was never opened; queuing still returns noErr, and rfNumErr arrives only
    // through the completion.
    closed.forkRefNum = 999;
    ASSERT_EQ(PBReadForkAsync(&closed), noErr);
    done.waitFor(1);
    EXPECT_EQ(done.results[0], rfNumErr);
    FSCloseFork(fork);
}
