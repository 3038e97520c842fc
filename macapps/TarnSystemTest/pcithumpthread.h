// The bus transfer test: one transfer of a fixed size between host memory
// and the card's memory, repeated in one direction at a time, keeping the
// last transfer's rate and the run's totals. Each run is a thread the engine
// owns; the thread keeps the size, engine and direction-independent settings
// it started with, so changes apply to the next run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TarnSystemTest/diskthumpfigures.h"
#include "TarnSystemTest/enginethread.h"
#include "classes/mavktypes.h"

// Only a pointer to the card is held, so a forward declaration is enough here.
class CMAVKVidProc;

namespace appkit {
class TextField;
class ProgressIndicator;
}  // namespace appkit

// Settings are written by the controller and read by the worker, and results go the other way,
// hence the atomics; the controller starts a run with setState and startThread and stops it
// through requestStop.
class PCIThumpThread : public EngineThread {
public:
    // The microsecond clock callback may be null; it is kept in mMicroseconds.
    explicit PCIThumpThread(std::function<uint64_t()> microseconds = nullptr);
    ~PCIThumpThread();
    // Not copyable: the mutex and the atomic members could not be copied anyway.
    PCIThumpThread(const PCIThumpThread&) = delete;
    PCIThumpThread& operator=(const PCIThumpThread&) = delete;

    // ---- Outlets (main thread) ------------------------------------------
    void setOutlets(appkit::TextField* readText, appkit::TextField* writeText, appkit::ProgressIndicator* progress);
    void preTestInit();
    void updateStatus();
    void clearStatus();
    void postTestCleanup() { displayTestResults(); }
    void displayTestResults();
    // Always true, so the controller's start button is never disabled on this thread's account.
    bool canDoTest() const { return true; }

    // ---- Thread ---------------------------------------------------------
    void runThread(void* controller) override;

    // ---- One transfer (worker thread) -----------------------------------
    bool doPIO();
    bool doDMA();
    bool doRegs(bool read);

    // ---- Settings -------------------------------------------------------
    void setCount(int32_t count);
    int32_t count() const { return mCount.load(std::memory_order_relaxed); }
    const std::string& threadName() const { return mThreadName; }
    void setThreadName(const std::string& name) { mThreadName = name; }
    void setSleep(int32_t milliseconds) { mSleep = milliseconds; }
    // The engine is stored as an int32 in an atomic and cast back on reading.
    MAVKDMAEngine dmaEngine() const { return static_cast<MAVKDMAEngine>(mDmaEngine.load()); }
    void setDmaEngine(MAVKDMAEngine engine) { mDmaEngine = engine; }
    void setBytes(int32_t bytes) { mBytes = bytes; }
    int32_t bytes() const { return mBytes.load(); }
    void setCard(CMAVKVidProc* card) { mpCard = card; }
    void setDirection(int32_t direction) { mDirection = direction; }
    void setColor(uint32_t color) { mColor = color; }
    int32_t speedLabel() const { return mSpeedLabel; }
    void setSpeedLabel(int32_t label) { mSpeedLabel = label; }
    float frameRate() const { return mFrameRate; }
    void setFrameRate(float rate) { mFrameRate = rate; }

    // ---- Results --------------------------------------------------------
    float readRate() const { return mReadRate.load(std::memory_order_relaxed); }
    float writeRate() const { return mWriteRate.load(std::memory_order_relaxed); }
    float totalReadRate() const;
    float totalWriteRate() const;
    uint64_t totalReadTime() const { return mTotalReadTime.load(std::memory_order_relaxed); }
    uint64_t totalWriteTime() const { return mTotalWriteTime.load(std::memory_order_relaxed); }
    uint32_t totalReadFrames() const { return mTotalReadFrames.load(std::memory_order_relaxed); }
    uint32_t totalWriteFrames() const { return mTotalWriteFrames.load(std::memory_order_relaxed); }

private:
    std::string mThreadName;
    // Transfers per direction; the controller sets kDMACount for the bus test and 0 for the DMA
    // run alongside disk tests.
    std::atomic<int32_t> mCount{0};
    std::mutex mLock;
    // The controller pointer handed to runThread.
    void* mController = nullptr;
    // Starts as MAVK_PIO; the controller switches it to MAVK_DMA1 when a card is open.
    std::atomic<int32_t> mDmaEngine{MAVK_PIO};
    std::atomic<float> mReadRate{0};
    std::atomic<float> mWriteRate{0};
    std::atomic<int32_t> mBytes{0};
    std::atomic<CMAVKVidProc*> mpCard{nullptr};
    // Host-side transfer buffer in 32-bit words; mHostBufferAllocated tracks whether it has been
    // set up.
    std::vector<uint32_t> mpHostFrameBuffer;
    bool mHostBufferAllocated = false;
    // The controller runs direction 0 first, then direction 1 on the same thread.
    std::atomic<int32_t> mDirection{0};
    std::atomic<uint32_t> mColor{0};
    std::atomic<int32_t> mSleep{0};
    uint32_t mTarnFrameNum = 0;
    std::atomic<uint64_t> mTotalReadTime{0};
    std::atomic<uint64_t> mTotalWriteTime{0};
    std::atomic<uint32_t> mTotalReadFrames{0};
    std::atomic<uint32_t> mTotalWriteFrames{0};
    // Which unit the speed texts use, starting at MB per second.
    std::atomic<int32_t> mSpeedLabel{kSpeedMBPerSecond};
    // Frames per second used with the speed label, 29.97 by default.
    std::atomic<float> mFrameRate{29.97f};
    // The running thread's copies.
    std::atomic<int32_t> mRunBytes{0};
    MAVKDMAEngine mRunEngine = MAVK_PIO;

    std::function<uint64_t()> mMicroseconds;
    // Result fields and the progress bar set by setOutlets; only the main-thread methods above use
    // them.
    appkit::TextField* m_threadReadResultsText = nullptr;
    appkit::TextField* m_threadWriteResultsText = nullptr;
    appkit::ProgressIndicator* m_threadProgress = nullptr;

};
