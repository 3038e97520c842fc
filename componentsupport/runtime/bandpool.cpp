#include "componentsupport/runtime/bandpool.h"

#include <algorithm>
#include <system_error>

struct BandPool::Job {
    Job(void (*c)(const void*, int), const void* x, int n) : call(c), context(x), bands(n) {}
    void (*call)(const void*, int);
    const void* context;
    int bands;
    int next = 0;  // the next band to take, under the pool's mutex
    std::mutex finishedMutex;
    std::condition_variable allFinished;
    int finished = 0;
};

namespace {

// Built with coverage instrumentation (the fuzz targets), bands counting into
// the same coverage counters from several cores take several times as long
// as on one: the caller then works every band itself.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
constexpr bool kCountsCoverage = true;
#else
constexpr bool kCountsCoverage = false;
#endif
#else
constexpr bool kCountsCoverage = false;
#endif

}  // namespace

BandPool& BandPool::Shared() {
    static BandPool pool(
        kCountsCoverage ? 0 : std::min<int>(kMaxThreads, static_cast<int>(std::thread::hardware_concurrency())) - 1);
    return pool;
}

BandPool::BandPool(int workers) {
    for (int i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // A worker that cannot be had leaves its bands to the callers.
            break;
        }
    }
}

BandPool::~BandPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void BandPool::RunJob(int bands, void (*call)(const void*, int), const void* context) {
    if (bands <= 0) return;
    if (bands == 1 || workers_.empty()) {
        for (int i = 0; i < bands; ++i) call(context, i);
        return;
    }
    Job job{call, context, bands};
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(&job);
    }
    wake_.notify_all();
    for (int index; TakeBand(job, index);) {
        call(context, index);
        FinishBand(job);
    }
    std::unique_lock lock(job.finishedMutex);
    job.allFinished.wait(lock, [&] { return job.finished == job.bands; });
}

bool BandPool::TakeBand(Job& job, int& index) {
    const std::lock_guard lock(mutex_);
    if (job.next == job.bands) return false;
    index = job.next++;
    if (job.next == job.bands) queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
    return true;
}

void BandPool::FinishBand(Job& job) {
    // Notified under the lock: the caller cannot see the last band finished
    // and let the job go while this thread still touches it.
    const std::lock_guard lock(job.finishedMutex);
    if (++job.finished == job.bands) job.allFinished.notify_all();
}

void BandPool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Job& job = *queue_.front();
        const int index = job.next++;
        if (job.next == job.bands) queue_.pop_front();
        lock.unlock();
        job.call(job.context, index);
        FinishBand(job);
        lock.lock();
    }
}
