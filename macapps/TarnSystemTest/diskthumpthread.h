// The disk test engine: writes a test file in transactions of one video frame
// and reads it back (or reads an existing file), timing each transaction and
// the whole phase, with the file cache bypassed by default. The controller
// sets it up on the main thread; each test runs on a worker thread the
// engine owns, and works on its own copy of the settings taken as it starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TarnSystemTest/diskthumpfigures.h"
#include "TarnSystemTest/enginethread.h"
#include "TarnSystemTest/volume.h"
#include "files/filemanager.h"

namespace appkit {
class TextField;
class ProgressIndicator;
class Button;
}  // namespace appkit


enum DiskTestMode : int32_t { kModeIdle = 0, kModeReading = 1, kModeWriting = 2 };

enum DiskIoAPI : int32_t { kUnixAPI = 0, kMacAPI = 1 };

// Start and end of one transaction, in microseconds.
struct TimeStamp {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The clocks the engine times with: the microsecond counter of each
// transaction and the run clock (seconds, monotonic) of each phase.
struct DiskThumpClock {
    std::function<uint64_t()> microseconds;
    std::function<double()> seconds;
    static DiskThumpClock system();
};

class DiskThumpThread;

// A slot's asynchronous request; the completion finds it from the parameter
// block at its start.
struct IORec {
    FSForkIOParam theIOParam;
    int32_t completionFlag = 0;
    int32_t totalActCt = 0;
    int32_t ioErrorCheck = 0;
    DiskThumpThread* diskThumpThread = nullptr;
    uint64_t startUSec = 0;
    uint64_t endUSec = 0;
};

struct MyFileInfo {
    HFileParam theParamBlock;
    FSRef theFileRef;
    int16_t theForkRef = 0;
    unsigned char filename[256] = {};
    IORec fileRec1;
};

void MyCompletionProc(FSForkIOParam* pb);

class DiskThumpThread : public EngineThread {
public:
    explicit DiskThumpThread(DiskThumpClock clock = DiskThumpClock::system());
    // Asks a running test to stop, joins the thread; the test's files go with it.
    ~DiskThumpThread();
    DiskThumpThread(const DiskThumpThread&) = delete;
    DiskThumpThread& operator=(const DiskThumpThread&) = delete;

    // ---- Outlets (main thread) ------------------------------------------
    void setOutlets(appkit::TextField* readText, appkit::TextField* writeText, appkit::ProgressIndicator* progress,
                    appkit::Button* setupButton = nullptr);
    void preTestInit();
    void clearStatus();
    void postTestCleanup();
    void updateStatus();
    void displayTestResults();

    // ---- Thread ---------------------------------------------------------
    void runThread(void* controller) override;


    // ---- Settings (main thread) -----------------------------------------
    void setVolume(std::shared_ptr<Volume> volume);
    void setFilePath(const std::string* path);
    std::shared_ptr<Volume> volume() const;
    std::string filePath() const;
    bool fileIsDirectory() const;
    uint64_t fileSize() const;
    void setFileSize(uint64_t size);
    uint32_t frameSize() const;
    void setFrameSize(uint32_t size);
    int32_t streamCount() const;
    void setStreamCount(int32_t count);
    bool cacheDisable() const;
    void setCacheDisable(bool disable);
    int32_t testType() const;
    void setTestType(int32_t type);
    int32_t speedLabel() const;
    void setSpeedLabel(int32_t label);
    float frameRate() const;
    void setFrameRate(float rate);
    int32_t IoAPI() const;
    void setIoAPI(int32_t api);
    const std::string& threadName() const { return mThreadName; }
    void setThreadName(const std::string& name) { mThreadName = name; }
    void setController(void* controller) { mController = controller; }

    bool volumeHasEnoughFreeSpaceForTest() const;
    bool canDoTest() const { return volumeHasEnoughFreeSpaceForTest(); }

    // ---- Results --------------------------------------------------------
    float progress() const { return mProgress.load(std::memory_order_relaxed); }
    float readSpeed() const { return mReadSpeed.load(std::memory_order_relaxed); }
    float writeSpeed() const { return mWriteSpeed.load(std::memory_order_relaxed); }
    int32_t testMode() const { return mTestMode.load(std::memory_order_relaxed); }
    // The error that ended the write (read) phase of the running or last
    // test, or kept it from starting (0 for none).
    int32_t writeError() const { return mWriteError.load(std::memory_order_relaxed); }
    int32_t readError() const { return mReadError.load(std::memory_order_relaxed); }
    // The frame size of the running or last test.
    uint32_t testFrameSize() const { return mTestFrameSize.load(std::memory_order_relaxed); }
    // The transactions completed in the last read and write phases.
    std::vector<TimeStamp> readDataArray() const;
    std::vector<TimeStamp> writeDataArray() const;
    int32_t readDataSize() const { return mReadDone.load(std::memory_order_acquire); }
    int32_t writeDataSize() const { return mWriteDone.load(std::memory_order_acquire); }
    // The files the running test made (for removal when its thread cannot be
    // waited for), and their removal.
    std::vector<std::string> testFiles() const;
    void removeTestFiles();

    // ---- File operations (worker thread) --------------------------------
    OSErr open_file(int slot, const std::string& path, int flags, uint64_t size, bool noCache);
    OSErr createFile(const std::string& path, int slot, uint64_t size);
    OSErr close_file(int slot, bool truncate);
    OSErr rewind_file(int slot);
    OSErr flush(int slot);
    OSErr read_frame(int slot, uint32_t size, char* dest);
    OSErr write_frame(int slot, uint32_t size, const char* src);
    OSErr makeTestFiles();
    void closeTestFiles();

    // ---- Timing (worker thread) -----------------------------------------
    void init_Iozone();
    void get_resolution();
    double time_so_far() const;
    uint64_t time_so_far1() const;
    bool alloc_mem(uint32_t length);
    static void fetchit(const char* address, uint32_t length);
    OSErr read_perf_test();
    OSErr write_perf_test();

    void completionProc(IORec* rec);

private:
    // What one test runs with, copied as it starts.
    struct TestSettings {
        uint32_t frameSize = 0;
        uint64_t fileSize = 0;
        std::string filePath;
        bool isDirectory = true;
        std::shared_ptr<Volume> volume;
        int32_t ioApi = kMacAPI;
        bool cacheDisable = true;
        int32_t streamCount = 1;
        int32_t testType = 0;
    };
    TestSettings copySettings() const;
    void runOneTest();
    OSErr transfer(int slot, uint32_t size, char* buffer, bool write);
    // Empties the log and makes room for n transactions; memFullErr when there is none.
    OSErr initLogDataArray(std::vector<TimeStamp>& log, std::atomic<int32_t>& done, uint64_t n);
    float phaseSpeed(uint64_t total, double start) const;
    void logTransferMethod();

    std::string mThreadName;
    void* mController = nullptr;
    DiskThumpClock mClock;

    mutable std::mutex mSettingsLock;
    uint32_t mFrameSize = 0;
    std::string mFilePath;
    uint64_t mFileSize = 0;
    bool m_bDirectory = true;
    int32_t mStreamCount = 1;
    bool m_bCacheDisable = true;
    int32_t mTestType = 0;
    std::shared_ptr<Volume> mVolume;
    int32_t m_speedLabel = kSpeedMBPerSecond;
    float m_frameRate = 29.97f;
    int32_t m_IoAPI = kMacAPI;

    TestSettings mTest;  // the running test's settings (worker thread)

    std::atomic<float> mProgress{0};
    std::atomic<float> mReadSpeed{0};
    std::atomic<float> mWriteSpeed{0};
    std::atomic<int32_t> mTestMode{kModeIdle};
    std::atomic<int32_t> mWriteError{0};
    std::atomic<int32_t> mReadError{0};
    std::atomic<uint32_t> mTestFrameSize{0};

    std::unique_ptr<char[]> mpHostBuffer;
    char* mainbuffer = nullptr;

    mutable std::mutex mFilesLock;
    std::vector<std::string> mFileNameArray;

    int m_fd[6];
    MyFileInfo m_fileInfo[6];

    std::mutex m_ioMutex;
    std::condition_variable m_ioCondition;
    int m_ioState = 0;

    mutable std::mutex mLogLock;
    std::vector<TimeStamp> m_readData;
    std::vector<TimeStamp> m_writeData;
    std::atomic<int32_t> mReadDone{0};
    std::atomic<int32_t> mWriteDone{0};

    int64_t fetchon = 1;
    int64_t include_flush = 1;
    int64_t include_close = 0;
    double time_res = 0;

    appkit::TextField* m_threadReadResultsText = nullptr;
    appkit::TextField* m_threadWriteResultsText = nullptr;
    appkit::ProgressIndicator* m_threadProgress = nullptr;
    appkit::Button* m_threadSetupButton = nullptr;

    std::unique_ptr<files::ScopedAsyncIO> mAsyncIO;
};
