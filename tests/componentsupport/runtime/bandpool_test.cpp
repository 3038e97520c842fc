/*
 * Checks that BandPool::Run(bands, fn) calls fn exactly once for each band index and finishes
 * before returning. It also checks that Threads() counts the calling thread on top of the workers,
 * and that a pool without workers runs everything on the caller. Several threads can share one
 * pool, each getting its own complete results. BandPool::Shared() hands back one instance, capped
 * at the smaller of kMaxThreads and the core count.
 */
#include "componentsupport/runtime/bandpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Every band of every job runs exactly once, whoever runs it.
void ExpectEachBandOnce(BandPool& pool, int bands) {
    // The counters are atomic because bands of one job may run on different threads at once; the
    // vector is sized up front and never resized.
    std::vector<std::atomic<int>> runs(static_cast<size_t>(bands));
    pool.Run(bands, [&](int band) { runs[static_cast<size_t>(band)].fetch_add(1); });
    // Expecting exactly 1 catches both a skipped band and a band run twice.
    for (int band = 0; band < bands; ++band) EXPECT_EQ(runs[static_cast<size_t>(band)].load(), 1) << "band " << band;
}

TEST(BandPool, RunsEveryBandOnce) {
    for (const int workers : {0, 1, 3}) {
        BandPool pool(workers);
        // The caller is counted as a thread: 0 workers give 1, 3 workers give 4.
        EXPECT_EQ(pool.Threads(), workers + 1);
        // 0 checks an empty job; 33 is more bands than any pool here has threads, so threads must
        // take several bands each.
        for (const int bands : {0, 1, 2, 4, 7, 33}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << bands << " bands");
            ExpectEachBandOnce(pool, bands);
        }
    }
}

TEST(BandPool, WithoutWorkersTheCallerRunsTheBands) {
    BandPool pool(0);
    const auto caller = std::this_thread::get_id();
    int ran = 0;
    // A plain int is enough only because every band is expected on the caller's own thread.
    pool.Run(5, [&](int) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++ran;
    });
    EXPECT_EQ(ran, 5);
}

TEST(BandPool, CallersShareThePool) {
    // Several threads hand over jobs at once, more bands than workers; each
    // job's results are its own and complete when Run returns.
    BandPool pool(3);
    constexpr int kCallers = 4, kJobs = 200, kBands = 5;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int job = 0; job < kJobs; ++job) {
                int values[kBands] = {};
                // values lives on this caller's stack, so every band must be written before Run
                // returns. Values stay unique per caller, since job < 200 and band < 5 keep job +
                // band below 1000: caller 2, job 5, band 3 gives 2008.
                pool.Run(kBands, [&](int band) { values[band] = c * 1000 + job + band; });
                for (int band = 0; band < kBands; ++band) {
                    if (values[band] != c * 1000 + job + band) wrong.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(BandPool, SharedPoolNeverOutnumbersTheCores) {
    BandPool& pool = BandPool::Shared();
    EXPECT_EQ(&pool, &BandPool::Shared());
    // hardware_concurrency may answer 0, hence the floor of 1.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_LE(pool.Threads(), std::min(BandPool::kMaxThreads, cores));
    // kMaxThreads bands give every possible thread work to take.
    ExpectEachBandOnce(pool, BandPool::kMaxThreads);
}

}  // namespace
