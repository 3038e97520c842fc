/*
 * Runs one disk speed test on a worker thread: a write phase over freshly made test files on a
 * volume, or only a read phase over an existing file, with the speeds and per-frame timestamps
 * available to the interface thread while it runs. runThread waits for the running state, then
 * runOneTest snapshots the settings, allocates an aligned buffer, makes the files, times the
 * phases, and closes and removes the files. Frames go through either POSIX descriptors or File
 * Manager forks, chosen by the I/O API setting, and fork requests are issued asynchronously and
 * waited for on a condition that the completion routine signals. Settings, logs and the file list
 * each have their own mutex, and the speeds and counters are atomics read by the interface.
 */
#include "TarnSystemTest/diskthumpthread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "appkit/color.h"
#include "appkit/progressindicator.h"
#include "appkit/textfield.h"
#include "base/clock.h"
#include "files/uncached.h"
#include "foundation/log.h"
#include "quicktime/toolbox/memory.h"

namespace {

// The allocation is the frame length plus this slack; aligning the start skips at most
// kBufferAlign bytes, so the frame always fits after it.
constexpr uint32_t kBufferSlack = 2097152;
constexpr uintptr_t kBufferAlign = 1048576;
constexpr uint32_t kWarmUpBytes = 4096;
// Slots 0 to 2 hold the test files and 3 to 5 the fillers, one of each per stream.
constexpr int kSlots = 6;

// Pseudo-random bytes: uninitialised memory must not reach the disk, and a
// compressing file system would flatter zeros.
void fillPseudoRandom(char* bytes, size_t count) {
    // An xorshift sequence from a fixed seed, so every run writes the same bytes; a tail shorter
    // than 8 bytes, as with 4100 bytes where the last step at 4096 copies 4, takes only what fits.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < count; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes + i, &state, std::min<size_t>(8, count - i));
    }
}

void logErrno(const char* what) { fnd::log(fnd::format("%s: %s", what, std::strerror(errno))); }

}  // namespace

DiskThumpClock DiskThumpClock::system() {
    // Microseconds come from MicrosecondsNow and seconds from the steady clock, so neither jumps
    // when the wall clock is changed.
    return {MicrosecondsNow, [] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            }};
}

void MyCompletionProc(FSForkIOParam* pb) {
    if (pb == nullptr) return;
    auto* rec = reinterpret_cast<IORec*>(pb);
    // A 32-bit running total, as the record keeps it: past 2 GiB it wraps.
    rec->totalActCt = static_cast<int32_t>(static_cast<uint32_t>(rec->totalActCt) + pb->actualCount);
    // Errors are ORed in so one failing request leaves the check non-zero; clearing ioResult and
    // completionFlag marks the block free before the waiting thread is woken.
    rec->ioErrorCheck |= pb->ioResult;
    pb->ioResult = noErr;
    rec->completionFlag = 0;
    rec->diskThumpThread->completionProc(rec);
}

DiskThumpThread::DiskThumpThread(DiskThumpClock clock) : mClock(std::move(clock)) {
    // -1 marks a slot with no open descriptor, which close_file, flush and transfer all test for.
    for (int& fd : m_fd) fd = -1;
}

DiskThumpThread::~DiskThumpThread() { finish(); }

// ---- Thread ---------------------------------------------------------------

void DiskThumpThread::runThread(void* controller) {
    mController = controller;
    mWriteSpeed = 0;
    mProgress = 0;
    mReadSpeed = 0;
    // Polls the shared state: a run request produces exactly one test and then finishes the
    // thread, and any other state just waits.
    for (;;) {
        const int32_t now = state();
        if (now == kThumpFinish) break;
        if (now == kThumpRunning) {
            runOneTest();
            setState(kThumpFinish);
            continue;
        }
        idleWait();
    }
    setState(kThumpNotRunning);
}

void DiskThumpThread::runOneTest() {
    // The test works from this snapshot, so the interface can change settings mid-run without
    // affecting the files or frame counts in use.
    mTest = copySettings();
    mTestFrameSize = mTest.frameSize;
    mWriteError = 0;
    mReadError = 0;
    {
        std::lock_guard lock(mLogLock);
        m_readData.clear();
        m_writeData.clear();
        mReadDone = 0;
        mWriteDone = 0;
    }
    // A test that cannot begin shows why where its first phase's speed would
    // stand: the write text, or the read text for an existing file.
    std::atomic<int32_t>& setupError = mTest.isDirectory ? mWriteError : mReadError;
    // The buffer holds one frame; without it no file is made.
    if (!alloc_mem(mTest.frameSize)) {
        setupError = memFullErr;
        return;
    }
    if (const OSErr err = makeTestFiles()) {
        setupError = err;
    } else {
        // Timer setup must precede both phases because phaseSpeed subtracts time_res.
        init_Iozone();
        if (mTest.isDirectory) {
            mTestMode = kModeWriting;
            write_perf_test();
            mTestMode = kModeIdle;
        }
        // The read phase is skipped when the write phase stopped because the state left running; a
        // write error alone does not stop it.
        if (state() == kThumpRunning) {
            mTestMode = kModeReading;
            read_perf_test();
            mTestMode = kModeIdle;
        }
        logTransferMethod();
    }
    // Runs on every path after the buffer was allocated, so files made before a creation error are
    // still closed and removed.
    closeTestFiles();
    mpHostBuffer.reset();
    mainbuffer = nullptr;
}

DiskThumpThread::TestSettings DiskThumpThread::copySettings() const {
    std::lock_guard lock(mSettingsLock);
    TestSettings settings;
    settings.frameSize = mFrameSize;
    settings.fileSize = mFileSize;
    settings.filePath = mFilePath;
    settings.isDirectory = m_bDirectory;
    settings.volume = mVolume;
    settings.ioApi = m_IoAPI;
    settings.cacheDisable = m_bCacheDisable;
    // Streams are kept to 1 through 3, matching the three test and three filler slots.
    settings.streamCount = std::clamp(mStreamCount, 1, kMaxStreams);
    settings.testType = mTestType;
    // For a read-file test the length read is the file's current size, 0 if it can no longer be
    // found.
    if (!settings.isDirectory) {
        struct stat st {};
        settings.fileSize = stat(settings.filePath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    return settings;
}

// ---- Settings ---------------------------------------------------------------

void DiskThumpThread::setVolume(std::shared_ptr<Volume> volume) {
    std::lock_guard lock(mSettingsLock);
    // Choosing a volume always means a write test into its folder.
    mVolume = std::move(volume);
    m_bDirectory = true;
    mFilePath = mVolume ? mVolume->path() : std::string();
}

void DiskThumpThread::setFilePath(const std::string* path) {
    std::lock_guard lock(mSettingsLock);
    // A null path or one stat cannot find leaves no volume, no path and directory mode.
    mVolume.reset();
    mFilePath.clear();
    m_bDirectory = true;
    if (path == nullptr) return;
    struct stat st {};
    if (stat(path->c_str(), &st) != 0) return;
    mFilePath = *path;
    m_bDirectory = S_ISDIR(st.st_mode);
}

std::shared_ptr<Volume> DiskThumpThread::volume() const {
    std::lock_guard lock(mSettingsLock);
    return mVolume;
}

std::string DiskThumpThread::filePath() const {
    std::lock_guard lock(mSettingsLock);
    return mFilePath;
}

bool DiskThumpThread::fileIsDirectory() const {
    std::lock_guard lock(mSettingsLock);
    return m_bDirectory;
}

uint64_t DiskThumpThread::fileSize() const {
    std::lock_guard lock(mSettingsLock);
    // In read-file mode the size is the file's real size on each call, not the stored setting.
    if (!m_bDirectory && !mFilePath.empty()) {
        struct stat st {};
        return stat(mFilePath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    return mFileSize;
}

#define DISK_SETTING(Type, getter, setter, field)       \
    Type DiskThumpThread::getter() const {              \
        std::lock_guard lock(mSettingsLock);            \
        return field;                                   \
    }                                                   \
    void DiskThumpThread::setter(Type value) {          \
        std::lock_guard lock(mSettingsLock);            \
        field = value;                                  \
    }

void DiskThumpThread::setFileSize(uint64_t size) {
    std::lock_guard lock(mSettingsLock);
    mFileSize = size;
}
// Each setting gets a getter and setter that lock mSettingsLock, so the worker's copySettings
// never sees a half-written value.
DISK_SETTING(uint32_t, frameSize, setFrameSize, mFrameSize)
DISK_SETTING(int32_t, streamCount, setStreamCount, mStreamCount)
DISK_SETTING(bool, cacheDisable, setCacheDisable, m_bCacheDisable)
DISK_SETTING(int32_t, testType, setTestType, mTestType)
DISK_SETTING(int32_t, speedLabel, setSpeedLabel, m_speedLabel)
DISK_SETTING(float, frameRate, setFrameRate, m_frameRate)
DISK_SETTING(int32_t, IoAPI, setIoAPI, m_IoAPI)
#undef DISK_SETTING

bool DiskThumpThread::volumeHasEnoughFreeSpaceForTest() const {
    std::lock_guard lock(mSettingsLock);
    // A read-file test creates nothing, so free space never blocks it.
    if (mTestType == kTestReadFile) return true;
    const uint64_t freeBytes = mVolume ? mVolume->freeBytes() : 0;
    // Half the free space must cover the file size: 10 GiB free allows 5 GiB, but not 5 GiB plus
    // one byte; with no volume only a size of 0 passes.
    return freeBytes / 2 >= mFileSize;
}

// ---- Outlets ----------------------------------------------------------------

void DiskThumpThread::setOutlets(appkit::TextField* readText, appkit::TextField* writeText,
                                 appkit::ProgressIndicator* progress, appkit::Button* setupButton) {
    m_threadReadResultsText = readText;
    m_threadWriteResultsText = writeText;
    m_threadProgress = progress;
    m_threadSetupButton = setupButton;
}

void DiskThumpThread::preTestInit() {
    if (m_threadReadResultsText) m_threadReadResultsText->setHidden(false);
    // A read-file test has no write phase, so its write text stays hidden.
    if (m_threadWriteResultsText && fileIsDirectory()) m_threadWriteResultsText->setHidden(false);
    if (m_threadProgress) m_threadProgress->setHidden(false);
}

void DiskThumpThread::clearStatus() {
    if (m_threadReadResultsText) m_threadReadResultsText->setHidden(true);
    if (m_threadWriteResultsText) m_threadWriteResultsText->setHidden(true);
    if (m_threadProgress) m_threadProgress->setHidden(true);
}

void DiskThumpThread::postTestCleanup() { displayTestResults(); }

void DiskThumpThread::updateStatus() {
    if (!m_threadProgress) return;
    if (state() == kThumpRunning) {
        // Progress is kept as 0 to 1 and the indicator shows percent.
        m_threadProgress->setDoubleValue(progress() * 100.0);
        displayTestResults();
    } else {
        m_threadProgress->setDoubleValue(0);
    }
}

void DiskThumpThread::displayTestResults() {
    const int32_t unit = speedLabel();
    const float rate = frameRate();
    const uint32_t frame = testFrameSize();
    const int32_t mode = testMode();
    const auto red = appkit::Color::redColor();
    const auto black = appkit::Color::blackColor();
    if (m_threadWriteResultsText) {
        const int32_t error = writeError();
        // An error replaces the speed in the text, and red marks the phase currently in progress.
        m_threadWriteResultsText->setObjectValue(error != 0 ? diskErrorText("Write", error)
                                                            : diskSpeedText("Write", writeSpeed(), frame, unit, rate));
        m_threadWriteResultsText->setTextColor(mode == kModeWriting ? red : black);
    }
    if (m_threadReadResultsText) {
        const int32_t error = readError();
        m_threadReadResultsText->setObjectValue(error != 0 ? diskErrorText("Read", error)
                                                           : diskSpeedText("Read", readSpeed(), frame, unit, rate));
        m_threadReadResultsText->setTextColor(mode == kModeReading ? red : black);
    }
}

// ---- Logs and files ---------------------------------------------------------

std::vector<TimeStamp> DiskThumpThread::readDataArray() const {
    // The count is read before the lock and published with release after each stamp is filled, so
    // only finished stamps are returned; the size clamp covers a log that was cleared or failed to
    // allocate.
    const int32_t done = readDataSize();
    std::lock_guard lock(mLogLock);
    return {m_readData.begin(), m_readData.begin() + std::min<size_t>(done, m_readData.size())};
}

std::vector<TimeStamp> DiskThumpThread::writeDataArray() const {
    const int32_t done = writeDataSize();
    std::lock_guard lock(mLogLock);
    return {m_writeData.begin(), m_writeData.begin() + std::min<size_t>(done, m_writeData.size())};
}

std::vector<std::string> DiskThumpThread::testFiles() const {
    std::lock_guard lock(mFilesLock);
    return mFileNameArray;
}

void DiskThumpThread::removeTestFiles() {
    std::lock_guard lock(mFilesLock);
    // Truncating frees the blocks even while a descriptor still holds the file; a path already
    // gone (ENOENT) is not unlinked again.
    for (const auto& path : mFileNameArray) {
        // Open descriptors do not keep the name: the blocks go when they close.
        if (truncate(path.c_str(), 0) == 0 || errno != ENOENT) unlink(path.c_str());
    }
    mFileNameArray.clear();
}

OSErr DiskThumpThread::open_file(int slot, const std::string& path, int flags, uint64_t size, bool noCache) {
    const bool create = (flags & O_CREAT) != 0;
    if (mTest.ioApi == kUnixAPI) {
        // Never through a link: a link named like a test file must not
        // have the test truncate and overwrite what it points to.
        const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, 0640);
        // With O_NOFOLLOW, a link at this path makes open fail here rather than being followed.
        if (fd < 0) {
            fnd::log(fnd::format("Error %d opening file: %s\n", fd, path.c_str()));
            logErrno("open");
            return 42;
        }
        struct stat st {};
        // Truncation waits until fstat shows a regular file, since O_TRUNC was removed from the
        // open flags.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            fnd::log(fnd::format("Error %d opening file: %s\n", -1, path.c_str()));
            ::close(fd);
            return 42;
        }
        // The descriptor is stored before sizing so a failed reservation still leaves it for
        // close_file, and createFile lists the file for removal.
        m_fd[slot] = fd;
        OSErr result = noErr;
        if (create) {
            if ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0) result = 42;
            if (size != 0) {
                if (const int error = files::reserveFileSize(fd, static_cast<int64_t>(size))) {
                    fnd::log(fnd::format("ftruncate returned error %d, errno = %d\n", -1, error));
                    // Out-of-space, quota and file-size errors become dskFulErr; anything else
                    // uses the generic code.
                    result = error == ENOSPC || error == EDQUOT || error == EFBIG ? dskFulErr : 42;
                }
            }
        }
        if (noCache) {
            if (const int r = files::SetNoCache(fd, true)) {
                fnd::log(fnd::format("fcntl(F_NOCACHE) returned %d\n", r));
                result = static_cast<OSErr>(r);
            }
        }
        return result;
    }

    MyFileInfo& info = m_fileInfo[slot];
    if (create) {
        const std::string name = nameInVolume(path, mTest.volume ? mTest.volume->path() : std::string());
        // The name is a Pascal string: a length byte and then at most 255 bytes, so a longer name
        // is cut.
        const size_t length = std::min<size_t>(name.size(), 255);
        info.filename[0] = static_cast<unsigned char>(length);
        std::memcpy(info.filename + 1, name.data(), length);
        info.theParamBlock = {};
        info.theParamBlock.ioNamePtr = info.filename;
        info.theParamBlock.ioVRefNum = mTest.volume ? mTest.volume->fsVolumeRefNum() : 0;
        // Created in the volume's root directory, which is why nameInVolume strips the volume
        // path.
        info.theParamBlock.ioDirID = fsRtDirID;
        if (const OSErr err = PBHCreateSync(&info.theParamBlock)) {
            fnd::log(fnd::format("Can't create new file: Error %d\n", err));
            return err;
        }
    }
    bool isFolder = false;
    if (const OSErr err = FSPathMakeRef(path.c_str(), &info.theFileRef, &isFolder); err != noErr || isFolder) {
        fnd::log(fnd::format("Can't make FSRef for file %s, Error %d\n", path.c_str(), err));
        return err;
    }
    HFSUniStr255 forkName;
    FSGetDataForkName(&forkName);
    // An existing file is only read: it opens read-only.
    const int8_t permission = create ? fsRdWrPerm : fsRdPerm;
    if (const OSErr err = FSOpenFork(info.theFileRef, forkName.length, forkName.unicode, permission, &info.theForkRef)) {
        fnd::log(fnd::format("Can't Open file %s, Error %d\n", path.c_str(), err));
        info.theForkRef = 0;
        return err;
    }
    // A fresh record clears any error left by an earlier file on this slot.
    info.fileRec1 = {};
    // The fork is extended to the full size up front; failure is reported as a full disk.
    if (create && size != 0 && FSSetForkSize(info.theForkRef, fsFromStart, static_cast<int64_t>(size)) != noErr) {
        fnd::log("Can't set file size - disk full?\n");
        return dskFulErr;
    }
    return noErr;
}

OSErr DiskThumpThread::createFile(const std::string& path, int slot, uint64_t size) {
    if (size == 0) return noErr;
    const OSErr result = open_file(slot, path, O_RDWR | O_SYNC | O_CREAT | O_TRUNC, size, mTest.cacheDisable);
    // A file made here is the test's to remove, even when sizing it failed.
    const bool made = mTest.ioApi == kUnixAPI ? m_fd[slot] >= 0 : m_fileInfo[slot].theForkRef != 0;
    // Whether a file exists is judged by the slot's open handle, not by the result code.
    if (made) {
        std::lock_guard lock(mFilesLock);
        mFileNameArray.push_back(path);
    }
    if (result != noErr) {
        fnd::log(fnd::format("Can not create temp file: %s, error = %d\n", path.c_str(), result));
        logErrno("creat");
    }
    return result;
}

OSErr DiskThumpThread::close_file(int slot, bool truncate) {
    if (mTest.ioApi == kUnixAPI) {
        if (m_fd[slot] >= 0) {
            // Truncating before close frees the test file's blocks at once; the no-cache flag is
            // turned off before the descriptor goes.
            if (truncate && ftruncate(m_fd[slot], 0) != 0) logErrno("ftruncate");
            files::SetNoCache(m_fd[slot], false);
            ::close(m_fd[slot]);
            m_fd[slot] = -1;
        }
        return noErr;
    }
    MyFileInfo& info = m_fileInfo[slot];
    if (info.theForkRef == 0) return noErr;
    // File Manager forks are also shrunk to zero before closing when asked.
    if (truncate) FSSetForkSize(info.theForkRef, fsFromStart, 0);
    const OSErr result = FSCloseFork(info.theForkRef);
    info.theForkRef = 0;
    return result;
}

OSErr DiskThumpThread::makeTestFiles() {
    {
        std::lock_guard lock(mFilesLock);
        mFileNameArray.clear();
    }
    if (!mTest.isDirectory) {
        // The user's file: opened, read, closed; never on the deletion list.
        return open_file(0, mTest.filePath, O_RDONLY, 0, mTest.cacheDisable);
    }
    const uint64_t freeBytes = mTest.volume ? mTest.volume->freeBytes() : 0;
    const TestFileSizes sizes = testFileSizes(mTest.testType, freeBytes, mTest.streamCount, mTest.fileSize);
    // Stream i uses slot i for its test file and slot i+3 for its filler; the filler is made first
    // so it takes the space ahead of the test file.
    for (int i = 0; i < mTest.streamCount; ++i) {
        const std::string filler = mTest.filePath + fnd::format("/DiskThumpFiller%d.dtt", i);
        const std::string test = mTest.filePath + fnd::format("/DiskThumpTest%d.dtt", i);
        if (sizes.filler[i] != 0) {
            // A zero size skips the file, so volumes that need no filler make only test files.
            if (const OSErr err = createFile(filler, i + 3, sizes.filler[i])) {
                fnd::log(fnd::format("\nCan not create filler file: %s, error = %d\n", filler.c_str(), err));
                return err;
            }
        }
        if (sizes.test[i] != 0) {
            if (const OSErr err = createFile(test, i, sizes.test[i])) {
                fnd::log(fnd::format("\nCan not create temp file: %s, error = %d\n", test.c_str(), err));
                return err;
            }
        }
    }
    return noErr;
}

void DiskThumpThread::closeTestFiles() {
    if (!mTest.isDirectory) {
        close_file(0, false);
        return;
    }
    // Every slot is closed, including unused ones, which close_file skips; then every listed name
    // is unlinked.
    for (int slot = 0; slot < kSlots; ++slot) close_file(slot, true);
    std::lock_guard lock(mFilesLock);
    for (const auto& path : mFileNameArray) unlink(path.c_str());
    mFileNameArray.clear();
}

void DiskThumpThread::logTransferMethod() {
    // Only slot 0's method is reported; this runs before closeTestFiles because it needs the open
    // descriptor or fork.
    const files::TransferMethod method = mTest.ioApi == kUnixAPI ? files::transferMethod(m_fd[0])
                                                                 : files::forkTransferMethod(m_fileInfo[0].theForkRef);
    fnd::log(fnd::format("%s: %s transfers\n", mThreadName.empty() ? "Disk test" : mThreadName.c_str(),
                         files::transferMethodName(method)));
}

OSErr DiskThumpThread::rewind_file(int slot) {
    if (mTest.ioApi == kUnixAPI) {
        if (m_fd[slot] < 0) return noErr;
        // Each rewind also syncs the file, so data written in the write phase is on disk before
        // reading starts.
        lseek(m_fd[slot], 0, SEEK_SET);
        return fsync(m_fd[slot]) == 0 ? noErr : ioErr;
    }
    if (m_fileInfo[slot].theForkRef == 0) return noErr;
    return FSSetForkPosition(m_fileInfo[slot].theForkRef, fsFromStart, 0);
}

OSErr DiskThumpThread::flush(int slot) {
    if (mTest.ioApi == kUnixAPI) {
        if (m_fd[slot] < 0) return noErr;
        return fsync(m_fd[slot]) == 0 ? noErr : ioErr;
    }
    if (m_fileInfo[slot].theForkRef == 0) return noErr;
    return FSFlushFork(m_fileInfo[slot].theForkRef);
}

OSErr DiskThumpThread::read_frame(int slot, uint32_t size, char* dest) { return transfer(slot, size, dest, false); }

OSErr DiskThumpThread::write_frame(int slot, uint32_t size, const char* src) {
    // The request only reads the buffer; the parameter block holds it as the platform's char*.
    return transfer(slot, size, const_cast<char*>(src), true);
}

OSErr DiskThumpThread::transfer(int slot, uint32_t size, char* buffer, bool write) {
    if (mTest.ioApi == kUnixAPI) {
        const int fd = m_fd[slot];
        if (fd < 0) return noErr;
        const ssize_t count = write ? files::write(fd, buffer, size) : files::read(fd, buffer, size);
        if (count == static_cast<ssize_t>(size)) return noErr;
        fnd::log(fnd::format(write ? "Disk write error: fd = %d, tried to write %d bytes, stopped at %d\n"
                                   : "Disk read error: fd = %d, tried to read %d bytes, stopped at %d\n",
                             fd, static_cast<int>(size), static_cast<int>(count)));
        return write ? 61 : 60;
    }
    MyFileInfo& info = m_fileInfo[slot];
    if (info.theForkRef == 0) return -1;
    IORec& rec = info.fileRec1;
    if (rec.ioErrorCheck != 0) return static_cast<OSErr>(rec.ioErrorCheck & 0xFFFF);
    FSForkIOParam& pb = rec.theIOParam;
    pb.forkRefNum = info.theForkRef;
    pb.buffer = buffer;
    pb.requestCount = size;
    // Requests proceed from the current mark, so frames follow each other through the file; the
    // no-cache bit asks the File Manager to bypass its cache.
    pb.positionMode = static_cast<uint16_t>(fsAtMark | (mTest.cacheDisable ? noCacheMask : 0));
    pb.positionOffset = 0;
    pb.actualCount = 0;
    pb.ioCompletion = MyCompletionProc;
    rec.ioErrorCheck = 0;
    // Set before the request is issued because the completion routine may run before
    // PBWriteForkAsync returns.
    rec.completionFlag = 1;
    rec.diskThumpThread = this;
    rec.startUSec = mClock.microseconds();
    // Created once before the first asynchronous request and reused for later ones.
    if (!mAsyncIO) mAsyncIO = std::make_unique<files::ScopedAsyncIO>();
    const OSErr issued = write ? PBWriteForkAsync(&pb) : PBReadForkAsync(&pb);
    if (issued != noErr) return issued;
    {
        std::unique_lock lock(m_ioMutex);
        // The wait ends only when completionProc sets the flag to 1; resetting it to 0 readies the
        // flag for the next request.
        m_ioCondition.wait(lock, [this] { return m_ioState == 1; });
        m_ioState = 0;
    }
    // This request's own result: its error is not left for the next one.
    if (rec.ioErrorCheck != 0) return static_cast<OSErr>(rec.ioErrorCheck & 0xFFFF);
    // A short transfer is stored in the record, so every later request on this slot returns ioErr
    // at the check above.
    if (pb.actualCount != size) {
        rec.ioErrorCheck = ioErr;
        return ioErr;
    }
    return noErr;
}

void DiskThumpThread::completionProc(IORec* rec) {
    // The end time is stamped before taking the lock so waiting on the mutex does not lengthen the
    // request.
    rec->endUSec = mClock.microseconds();
    std::lock_guard lock(m_ioMutex);
    m_ioState = 1;
    m_ioCondition.notify_one();
}

// ---- Timing -----------------------------------------------------------------

void DiskThumpThread::init_Iozone() {
    include_flush = 1;
    fetchon = 1;
    include_close = 0;
    get_resolution();
}

double DiskThumpThread::time_so_far() const { return mClock.seconds(); }

uint64_t DiskThumpThread::time_so_far1() const { return static_cast<uint64_t>(mClock.seconds() * 1000000.0); }

void DiskThumpThread::get_resolution() {
    // Two early calls let the clock settle before it is measured.
    time_so_far1();
    time_so_far1();
    uint64_t t1 = 0, t2 = 0;
    // The busy loop grows by one pass each time until two readings differ; that difference, such
    // as 1 µs between 5,000,000 and 5,000,001, becomes time_res in seconds.
    for (uint64_t d = 0;; ++d) {
        t1 = time_so_far1();
        // Kept by the compiler: the loop only spends time.
        volatile uint64_t pass = 0;
        while (pass < d) pass = pass + 1;
        t2 = time_so_far1();
        if (t1 != t2) break;
    }
    time_res = static_cast<double>(t2 - t1) / 1000000.0;
}

bool DiskThumpThread::alloc_mem(uint32_t length) {
    mpHostBuffer.reset(new (std::nothrow) char[size_t{length} + kBufferSlack]);
    if (!mpHostBuffer) {
        fnd::log(fnd::format("Memory allocation failed: %s", std::strerror(ENOMEM)));
        mainbuffer = nullptr;
        return false;
    }
    const auto start = reinterpret_cast<uintptr_t>(mpHostBuffer.get());
    // Rounds up past the next 1,048,576-byte boundary: a start of 0x100010 gives 0x200000, and an
    // already aligned start moves a whole step forward, which the slack allows for.
    mainbuffer = reinterpret_cast<char*>((start + kBufferAlign) & ~(kBufferAlign - 1));
    // At least 4096 bytes are filled because the read warm-up uses that much even when the frame
    // is smaller.
    fillPseudoRandom(mainbuffer, std::max<uint32_t>(length, kWarmUpBytes));
    return true;
}

void DiskThumpThread::fetchit(const char* address, uint32_t length) {
    const volatile char* bytes = address;
    // Reads one byte in every 32 so the buffer is touched before the timed loop; a 1 MiB frame
    // takes 32,768 reads, and a tail under 32 bytes is skipped.
    for (uint32_t i = 0; i < length / 32; ++i) (void)bytes[i * 32];
}

OSErr DiskThumpThread::initLogDataArray(std::vector<TimeStamp>& log, std::atomic<int32_t>& done, uint64_t n) {
    std::lock_guard lock(mLogLock);
    done = 0;
    try {
        // One zeroed stamp per frame is made ahead of time so the timed loop never allocates; if
        // that fails the log is left empty and memFullErr returned.
        log.assign(n, TimeStamp{});
    } catch (const std::bad_alloc&) {
        log.clear();
        fnd::log("ERROR allocating memory for log data!\n");
        return memFullErr;
    }
    return noErr;
}

float DiskThumpThread::phaseSpeed(uint64_t total, double start) const {
    // Elapsed time has the timer's resolution removed; a result under a microsecond falls back to
    // the resolution itself, and 10 MiB over 2 seconds gives 5 MB/s.
    double elapsed = time_so_far() - start - time_res;
    if (elapsed < 0.000001) elapsed = time_res;
    if (elapsed <= 0) return 0;
    return static_cast<float>(static_cast<double>(total) / elapsed / 1048576.0);
}

OSErr DiskThumpThread::write_perf_test() {
    const uint32_t frame = mTest.frameSize;
    // Frames per phase come from the file size: a 100 MiB file with 1 MiB frames gives 100, and a
    // frame size of 0 gives none.
    const uint64_t n = frame == 0 ? 0 : mTest.fileSize / frame;
    for (int s = 0; s < mTest.streamCount; ++s) rewind_file(s);
    if (fetchon) fetchit(mainbuffer, frame);
    if (const OSErr err = initLogDataArray(m_writeData, mWriteDone, n)) return err;
    const double start = time_so_far();
    uint64_t total = 0;
    OSErr result = noErr;
    for (uint64_t k = 0; k < n; ++k) {
        // Frames rotate over the streams, so with three streams frame k goes to the file in slot k
        // % 3.
        const int stream = static_cast<int>(k % mTest.streamCount);
        if (state() != kThumpRunning) {
            fnd::log("Aborting write_perf_test\n");
            break;
        }
        TimeStamp& stamp = m_writeData[k];
        stamp.start = mClock.microseconds();
        result = write_frame(stream, frame, mainbuffer);
        stamp.end = mClock.microseconds();
        if (result != noErr) {
            // A failing disk must not show a speed: the phase ends here.
            fnd::log(fnd::format("write: error %d", result));
            mWriteError = result;
            break;
        }
        mWriteDone.store(static_cast<int32_t>(k + 1), std::memory_order_release);
        total += frame;
        // Progress uses the index before the frame, so it reaches (n-1)/n at most in the loop.
        mProgress = static_cast<float>(static_cast<double>(k) / static_cast<double>(n));
        mWriteSpeed = phaseSpeed(total, start);
    }
    if (include_flush) {
        for (int s = 0; s < mTest.streamCount; ++s) flush(s);
    }
    mWriteSpeed = phaseSpeed(total, start);
    // With include_close at 0, flushing again after the final speed keeps that flush out of the
    // timing.
    if (include_close == 0) {
        for (int s = 0; s < mTest.streamCount; ++s) flush(s);
    }
    return result;
}

OSErr DiskThumpThread::read_perf_test() {
    const uint32_t frame = mTest.frameSize;
    const uint64_t n = frame == 0 ? 0 : mTest.fileSize / frame;
    for (int s = 0; s < mTest.streamCount; ++s) rewind_file(s);
    if (fetchon) fetchit(mainbuffer, frame);
    // A 4096-byte warm-up read from slot 0 is not timed; slot 0 is rewound after it so timing
    // starts at the file's beginning.
    if (const OSErr warm = read_frame(0, kWarmUpBytes, mainbuffer)) {
        fnd::log(fnd::format("read: error %d", warm));
        mReadError = warm;
        return warm;
    }
    rewind_file(0);
    if (fetchon) fetchit(mainbuffer, frame);
    if (const OSErr err = initLogDataArray(m_readData, mReadDone, n)) return err;
    const double start = time_so_far();
    uint64_t total = 0;
    for (uint64_t k = 0; k < n; ++k) {
        const int stream = static_cast<int>(k % mTest.streamCount);
        if (state() != kThumpRunning) {
            fnd::log("Aborting read_perf_test\n");
            break;
        }
        TimeStamp& stamp = m_readData[k];
        stamp.start = mClock.microseconds();
        const OSErr result = read_frame(stream, frame, mainbuffer);
        stamp.end = mClock.microseconds();
        if (result != noErr) {
            fnd::log(fnd::format("read: error %d", result));
            mReadError = result;
            // A read error returns at once, with no flush and no final speed update.
            return result;
        }
        mReadDone.store(static_cast<int32_t>(k + 1), std::memory_order_release);
        total += frame;
        mProgress = static_cast<float>(static_cast<double>(k) / static_cast<double>(n));
        mReadSpeed = phaseSpeed(total, start);
    }
    if (include_flush) {
        for (int s = 0; s < mTest.streamCount; ++s) flush(s);
    }
    mReadSpeed = phaseSpeed(total, start);
    if (include_close == 0) {
        for (int s = 0; s < mTest.streamCount; ++s) flush(s);
    }
    return noErr;
}
