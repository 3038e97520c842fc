// One small pool of worker threads for the process, on which a frame's
// work is split into bands. A caller hands over a number of bands and runs
// bands itself until none is left untaken, then waits for those the
// workers took; so a job always ends, however busy or few the workers are,
// and several callers may share the pool at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class BandPool {
public:
    // At most this many threads work on one job, the caller included.
    static constexpr int kMaxThreads = 4;

    // The process's pool, created on first use: kMaxThreads − 1 workers,
    // never more than the processor has cores besides the caller's.
    static BandPool& Shared();

    explicit BandPool(int workers);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // The threads a job can use: the workers that could be started, and the
    // caller.
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls band(i) once for every i in 0 … bands − 1, on the workers and
    // the calling thread, and returns when all have returned.
    template <class Band>
    void Run(int bands, const Band& band) {
        RunJob(bands, [](const void* context, int index) { (*static_cast<const Band*>(context))(index); }, &band);
    }

private:
    struct Job;
    void RunJob(int bands, void (*call)(const void*, int), const void* context);
    bool TakeBand(Job& job, int& index);
    static void FinishBand(Job& job);
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;  // jobs with bands no thread has taken yet
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
