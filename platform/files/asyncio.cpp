// The I/O thread behind the asynchronous fork calls: requests are done one
// after another in the order given, each completion called on this thread.
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "files/filemanager.h"
#include "files/forktable.h"
#include "files/testhooks.h"

namespace files {

namespace {

// Holds only the caller's parameter block, not a copy of it. The I/O thread later writes
// actualCount and ioResult through pb and passes pb to its completion, so the block must stay
// alive until then.
struct Request {
    FSForkIOParam* pb;
    bool write;
};

class IOThread {
public:
    ~IOThread() { stop(); }

    // Starts the thread with the first request after a stop. Clearing stopping_ first lets the new
    // thread wait for work instead of returning at once.
    void queue(const Request& request) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        requests_.push_back(request);
        wake_.notify_one();
    }

    // Finishes what is queued, then ends the thread.
    void stop() {
        // The thread is moved out under the lock but joined outside it. run() needs mutex_ to take
        // the remaining requests, so joining while holding the lock would never finish.
        std::thread ending;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
            ending = std::move(thread_);
        }
        if (ending.joinable()) ending.join();
    }

    bool running() {
        std::lock_guard lock(mutex_);
        return thread_.joinable();
    }

    // Counts live ScopedAsyncIO objects, under ownersMutex rather than mutex_.
    int owners = 0;
    std::mutex ownersMutex;

private:
    void run() {
        for (;;) {
            Request request{};
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
                // A wake with an empty queue can only mean stopping_ is set. Because requests are
                // taken before this test, stop() still sees every queued request done.
                if (requests_.empty()) return;
                request = requests_.front();
                requests_.pop_front();
            }
            // Runs outside the lock, so queue() can add requests while a transfer is in progress.
            perform(request);
        }
    }

    static void perform(const Request& request) {
        FSForkIOParam* pb = request.pb;
        // Cleared first, so a request failing before any transfer reports zero bytes moved.
        pb->actualCount = 0;
        OSErr result = noErr;
        if (const int error = hooks::beforeRequest()) {
            result = resultFromErrno(error);
        } else if (const auto fork = findFork(pb->forkRefNum); !fork) {
            result = rfNumErr;
        } else {
            result = transfer(*fork, *pb, request.write);
        }
        pb->ioResult = result;
        if (pb->ioCompletion != nullptr) pb->ioCompletion(pb);
    }

    static OSErr transfer(Fork& fork, FSForkIOParam& pb, bool write) {
        std::lock_guard lock(fork.mutex);
        // A write needs fsWrPerm and a read needs fsRdPerm; either may come from fsRdWrPerm.
        if ((fork.permissions & (write ? fsWrPerm : fsRdPerm)) == 0) return write ? wrPermErr : permErr;
        const int64_t position = forkPosition(fork, pb.positionMode, pb.positionOffset);
        if (position < 0) return posErr;
        const bool noCache = (pb.positionMode & noCacheMask) != 0;
        const ssize_t n = write ? fork.io.write(pb.buffer, pb.requestCount, position, noCache)
                                : fork.io.read(pb.buffer, pb.requestCount, position, noCache);
        if (n < 0) return resultFromErrno(errno);
        pb.actualCount = static_cast<uint32_t>(n);
        fork.mark = position + n;
        // A short count is an error: for a write it means the disk is full, for a read the end of
        // file. Example: reading 4096 bytes with 1000 left gives actualCount 1000, moves the mark
        // on by 1000 and returns eofErr.
        return static_cast<uint32_t>(n) < pb.requestCount ? (write ? dskFulErr : eofErr) : noErr;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> requests_;
    std::thread thread_;
    bool stopping_ = false;
};

IOThread& ioThread() {
    static IOThread thread;
    return thread;
}

OSErr queueRequest(FSForkIOParam* pb, bool write) {
    if (pb == nullptr) return paramErr;
    // ioResult stays 1 until perform() stores the final result, so a caller polling it sees the
    // request still pending.
    pb->ioResult = 1;
    ioThread().queue({pb, write});
    return noErr;
}

}  // namespace

ScopedAsyncIO::ScopedAsyncIO() {
    auto& thread = ioThread();
    std::lock_guard lock(thread.ownersMutex);
    ++thread.owners;
}

ScopedAsyncIO::~ScopedAsyncIO() {
    auto& thread = ioThread();
    std::lock_guard lock(thread.ownersMutex);
    // The last owner to go stops the thread after its queue drains; a later request starts it
    // again.
    if (--thread.owners == 0) thread.stop();
}

bool asyncIOThreadRunning() { return ioThread().running(); }

}  // namespace files

OSErr PBReadForkAsync(FSForkIOParam* pb) { return files::queueRequest(pb, false); }

OSErr PBWriteForkAsync(FSForkIOParam* pb) { return files::queueRequest(pb, true); }
