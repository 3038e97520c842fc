/*
 * Benchmarks frame transfers between a host buffer and a card. runThread sizes the buffer and
 * fills it once, then times one transfer per pass while running, by programmed copy, register copy
 * or DMA, keeping the last rate and running totals for each direction. The main thread resets
 * those totals, reads them, and writes them into the result labels both engines share. A
 * remaining-transfer count, guarded by mLock, sends the worker back to idle when it runs out.
 */
#include "TarnSystemTest/pcithumpthread.h"

#include <chrono>
#include <cstring>
#include <new>

#include "appkit/color.h"
#include "appkit/progressindicator.h"
#include "appkit/textfield.h"
#include "base/clock.h"
#include "classes/mavkvidproc.h"
#include "foundation/log.h"

namespace {

// A register-copy run moves 64 words (256 bytes) starting at register 5, whatever the frame size.
constexpr uint32_t kRegisterImageWords = 64;
constexpr uint32_t kFirstImageRegister = 5;
constexpr int32_t kWriteDirection = 0;
constexpr int32_t kReadDirection = 1;
constexpr int32_t kStatusCount = 1000;

std::string busRateText(const char* direction, float rate, int32_t bytes, int32_t unit, float frameRate) {
    // The rate is bytes per microsecond; the fps and streams figures scale
    // it as the disk engine scales its MB/s.
    switch (unit) {
        case kSpeedFramesPerSecond:
            // The rate is bytes per microsecond: 50 with 1048576-byte frames gives 50 fps, and at
            // 29.97 fps that is 50 / 29.97 ≈ 1.7 streams; a size of zero or less shows 0.
            return fnd::format("%s: %3.1f fps", direction, bytes > 0 ? rate * 1048576.0 / bytes : 0.0);
        case kSpeedStreams: {
            const double perStream = static_cast<double>(bytes) * frameRate;
            return fnd::format("%s: %3.1f streams", direction, perStream > 0 ? rate * 1048576.0 / perStream : 0.0);
        }
        default:
            return fnd::format("%s: %3.1f MB/s", direction, rate);
    }
}

}  // namespace

PCIThumpThread::PCIThumpThread(std::function<uint64_t()> microseconds)
    : mMicroseconds(microseconds ? std::move(microseconds) : std::function<uint64_t()>(MicrosecondsNow)) {}

// Joining here, not only in the base destructor, keeps the buffer and card pointer alive while the
// worker ends; the base's later finish finds nothing joinable.
PCIThumpThread::~PCIThumpThread() { finish(); }

void PCIThumpThread::setOutlets(appkit::TextField* readText, appkit::TextField* writeText,
                                appkit::ProgressIndicator* progress) {
    m_threadReadResultsText = readText;
    m_threadWriteResultsText = writeText;
    m_threadProgress = progress;
}

void PCIThumpThread::setCount(int32_t count) {
    std::lock_guard lock(mLock);
    mCount = count;
}

void PCIThumpThread::runThread(void* controller) {
    mController = controller;
    // The run keeps the size and engine it started with.
    const int32_t bytes = mBytes;
    mRunBytes = bytes;
    mRunEngine = dmaEngine();
    mHostBufferAllocated = false;
    mpHostFrameBuffer.clear();
    if (bytes > 0) {
        // Other engines round the size up to whole words: 1001 bytes take 251 words.
        const size_t words = mRunEngine == MAVK_REGISTER_COPY ? kRegisterImageWords : (static_cast<size_t>(bytes) + 3) / 4;
        try {
            mpHostFrameBuffer.assign(words, 0);
            mHostBufferAllocated = true;
        } catch (const std::bad_alloc&) {
            fnd::log("PCIThumpThread: no memory for the host buffer\n");
        }
        if (mHostBufferAllocated) {
            if (mRunEngine == MAVK_REGISTER_COPY) {
                // The register engine's buffer starts as a read of the registers, not the fill
                // colour.
                doRegs(true);
            } else {
                // Only bytes / 4 words get the colour; a trailing partial word keeps the 0 from
                // assign.
                std::fill(mpHostFrameBuffer.begin(), mpHostFrameBuffer.begin() + bytes / 4, mColor.load());
            }
        }
    }
    // Only state 0 ends the loop; any state but running waits in idleWait and checks again.
    for (;;) {
        const int32_t now = state();
        if (now == kThumpFinish) break;
        if (now != kThumpRunning) {
            idleWait();
            continue;
        }
        // The direction is read once per pass, so the timing is credited to a single side.
        const int32_t direction = mDirection;
        const uint64_t t0 = mMicroseconds();
        const bool ok = mRunEngine == MAVK_PIO ? doPIO() : mRunEngine == MAVK_REGISTER_COPY ? doRegs(direction != kWriteDirection) : doDMA();
        const uint64_t t1 = mMicroseconds();
        // A transfer quicker than the clock counts as one microsecond.
        const uint64_t dt = t1 > t0 ? t1 - t0 : 1;
        // A failed transfer still adds its time and one frame to the totals.
        const float rate = ok ? static_cast<float>(static_cast<double>(bytes) / static_cast<double>(dt)) : -1.0f;
        if (direction == kReadDirection) {
            mReadRate = rate;
            mTotalReadTime += dt;
            mTotalReadFrames += 1;
        } else {
            mWriteRate = rate;
            mTotalWriteTime += dt;
            mTotalWriteFrames += 1;
        }
        // The pause comes after t1, so it is not counted in the transfer time.
        if (const int32_t pause = mSleep; pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        std::lock_guard lock(mLock);
        // A count of zero or below never stops the loop; a count of 3 allows three passes, then
        // sets idle.
        if (mCount > 0 && --mCount == 0) setState(kThumpIdle);
    }
    // State 3 makes threadAlive false, so startThread can join this thread and launch again.
    mpHostFrameBuffer.clear();
    mpHostFrameBuffer.shrink_to_fit();
    mHostBufferAllocated = false;
    setState(kThumpNotRunning);
}

bool PCIThumpThread::doDMA() {
    CMAVKVidProc* card = mpCard;
    if (card == nullptr || !card->BoardOpened() || !mHostBufferAllocated) return false;
    const auto bytes = static_cast<uint32_t>(mRunBytes.load());
    return mDirection == kWriteDirection
               ? card->DmaWrite(mRunEngine, mTarnFrameNum, mpHostFrameBuffer.data(), 0, bytes, true)
               : card->DmaRead(mRunEngine, mTarnFrameNum, mpHostFrameBuffer.data(), 0, bytes, true);
}

bool PCIThumpThread::doPIO() {
    CMAVKVidProc* card = mpCard;
    if (card == nullptr || !card->BoardOpened()) return false;
    card->SetPCIAccessFrame(MAVK_CHANNEL1, 0, false);
    uint32_t* window = nullptr;
    uint32_t* base = nullptr;
    if (!card->GetBaseAddress(MAVK_CHANNEL1, &window) || window == nullptr || !mHostBufferAllocated ||
        !card->GetBaseAddress(&base) || base == nullptr) {
        fnd::log("doPIO: couldn't get destination address!\n");
        return false;
    }
    // The copy must stay inside the mapped frame memory.
    const auto bytes = static_cast<uint64_t>(mRunBytes.load());
    // A copy is refused past the window: offset 1048576 plus 2097152 bytes is 3145728, above a
    // 2097152-byte window.
    const auto offset = static_cast<uint64_t>(reinterpret_cast<char*>(window) - reinterpret_cast<char*>(base));
    if (offset + bytes > card->FrameBufferWindowBytes()) return false;
    if (mDirection == kWriteDirection) {
        std::memcpy(window, mpHostFrameBuffer.data(), bytes);
    } else {
        std::memcpy(mpHostFrameBuffer.data(), window, bytes);
    }
    return true;
}

bool PCIThumpThread::doRegs(bool read) {
    CMAVKVidProc* card = mpCard;
    if (card == nullptr || !card->BoardOpened()) return false;
    uint32_t* registers = nullptr;
    if (!card->GetRegisterBaseAddress(kFirstImageRegister, &registers) || registers == nullptr ||
        !mHostBufferAllocated) {
        fnd::log("doRegs: couldn't get destination address!\n");
        return false;
    }
    // Writing the image back over live control registers could change the
    // card's set-up: that direction moves nothing and fails.
    if (!read) return false;
    std::memcpy(mpHostFrameBuffer.data(), registers, kRegisterImageWords * sizeof(uint32_t));
    return true;
}

float PCIThumpThread::totalReadRate() const {
    const double time = static_cast<double>(totalReadTime());
    // Frames times frame size over total microseconds: 100 frames of 1048576 bytes in 2000000 µs
    // give about 52.4.
    return time > 0 ? static_cast<float>(totalReadFrames() * static_cast<double>(mRunBytes) / time) : 0.0f;
}

float PCIThumpThread::totalWriteRate() const {
    const double time = static_cast<double>(totalWriteTime());
    return time > 0 ? static_cast<float>(totalWriteFrames() * static_cast<double>(mRunBytes) / time) : 0.0f;
}

void PCIThumpThread::preTestInit() {
    if (m_threadReadResultsText) {
        m_threadReadResultsText->setObjectValue(std::string("Read: 0.0 MB/s"));
        m_threadReadResultsText->setHidden(false);
    }
    if (m_threadWriteResultsText) {
        m_threadWriteResultsText->setObjectValue(std::string("Write: 0.0 MB/s"));
        m_threadWriteResultsText->setHidden(false);
    }
    if (m_threadProgress) m_threadProgress->setHidden(false);
    mReadRate = 0;
    mWriteRate = 0;
    mTotalReadTime = 0;
    mTotalWriteTime = 0;
    mTotalReadFrames = 0;
    mTotalWriteFrames = 0;
    // Setting the size here lets the totals use it before the worker takes its own copy.
    mRunBytes = mBytes.load();
}

void PCIThumpThread::updateStatus() {
    const int32_t now = state();
    if (m_threadProgress) {
        // Progress is the share of 1000 already done: 250 left shows (1000 − 250) × 100 / 1000 =
        // 75%; any other state shows 0.
        const double done = now == kThumpIdle || now == kThumpRunning ? (kStatusCount - count()) * 100.0 / kStatusCount : 0.0;
        m_threadProgress->setDoubleValue(done);
    }
    if (now == kThumpIdle || now == kThumpRunning) displayTestResults();
}

void PCIThumpThread::clearStatus() {
    if (m_threadReadResultsText) m_threadReadResultsText->setHidden(true);
    if (m_threadWriteResultsText) m_threadWriteResultsText->setHidden(true);
    if (m_threadProgress) m_threadProgress->setHidden(true);
}

void PCIThumpThread::displayTestResults() {
    const int32_t bytes = mRunBytes;
    const int32_t unit = mSpeedLabel;
    const float rate = mFrameRate;
    // The side transferring in a running test is drawn red, the other black.
    const bool running = state() == kThumpRunning;
    const int32_t direction = mDirection;
    const auto red = appkit::Color::redColor();
    const auto black = appkit::Color::blackColor();
    if (m_threadWriteResultsText) {
        m_threadWriteResultsText->setObjectValue(busRateText("Write", totalWriteRate(), bytes, unit, rate));
        m_threadWriteResultsText->setTextColor(running && direction == kWriteDirection ? red : black);
    }
    if (m_threadReadResultsText) {
        m_threadReadResultsText->setObjectValue(busRateText("Read", totalReadRate(), bytes, unit, rate));
        m_threadReadResultsText->setTextColor(running && direction == kReadDirection ? red : black);
    }
}
