// Captures cut short for the tests: a child process capturing into a movie
// file whose disk stops taking writes, killed while the frames queued
// behind it lie only in its write queue's file in /dev/shm, and the files
// of that queue a capture left.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/byteorder.h"
#include "capturefixture.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/capture/samplewriter.h"
#include "quicktime/movies/moviestorage.h"

namespace capturetest {

// The layout of a write queue's file, as capturering.h gives it.
constexpr size_t kRingCrcAt = 12, kRingIdAt = 16, kRingEntriesAt = 40, kRingJournalBytesAt = 48,
                 kRingSampleBytesAt = 56, kRingFixedEnd = 64;
constexpr size_t kRingTableAt = 4096, kRingEntryBytes = 72, kRingEntryCrcAt = 4, kRingEntryAt = 16,
                 kRingEntryBytesAt = 24, kRingEntryRingAt = 32;

// The header of the write queue's file `ring` claiming `entries` entries and `sampleBytes` of samples, sized
// as a writer sizes them; `*samplesAt` receives where such a file's samples start.
inline moviefixture::Bytes RingHeaderClaiming(const moviefixture::Bytes& ring, uint64_t entries, uint64_t sampleBytes,
                                              uint64_t* samplesAt) {
    const uint64_t journalBytes = entries * 128 + (16 << 10);
    *samplesAt = (4096 + entries * kRingEntryBytes + journalBytes + 4095) / 4096 * 4096;
    moviefixture::Bytes header(ring.begin(), ring.begin() + kRingTableAt);
    store_le64(&header[kRingEntriesAt], entries);
    store_le64(&header[kRingJournalBytesAt], journalBytes);
    store_le64(&header[kRingSampleBytesAt], sampleBytes);
    store_le32(&header[kRingCrcAt], quicktime::Crc32(&header[kRingIdAt], kRingFixedEnd - kRingIdAt));
    return header;
}

// The write queues' files in /dev/shm of the capture in the movie file at `path`.
inline std::vector<std::string> RingsOf(const std::string& path) {
    const moviefixture::Bytes head = movietest::ReadAll(path);
    std::vector<std::string> rings;
    if (head.size() < quicktime::kCaptureIdMarkAt + 20) return rings;
    quicktime::CaptureId id;
    std::copy_n(head.begin() + quicktime::kCaptureIdMarkAt + 4, id.size(), id.begin());
    const std::string any = quicktime::CaptureRingPrefix(id, 0);
    const std::string prefix = std::string(quicktime::kCaptureRingFolder) + "/" + any.substr(0, any.rfind('-', any.size() - 2));
    for (const auto& entry : std::filesystem::directory_iterator(quicktime::kCaptureRingFolder)) {
        if (entry.path().string().rfind(prefix, 0) == 0) rings.push_back(entry.path().string());
    }
    return rings;
}

// Polls `done` every 10 ms for up to a minute, as a child that must not hang its parent does.
template <typename Done>
bool WaitFor(Done done) {
    const auto began = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - began > std::chrono::minutes(1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// While set, the child's writer's thread waits before each write, as on a disk that has stopped taking them.
inline std::atomic<bool> gDiskStalled{false};

// The child's writers wait while the disk is stalled, and queue 4 MB at most, which each case reads and
// writes back whole.
inline void StallingWriters() {
    quicktime::SampleWriter::Options& options = quicktime::SampleWriter::Defaults();
    options.ringBytes = size_t{4} << 20;
    options.beforeWrite = [](uint64_t) {
        while (gDiskStalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
}

// A capture into `path` whose disk stops taking writes after `stalledAt` of `frames` frames, killed once it
// has added them all and every frame not on the file is kept: those lie only in its write queue's file.
inline void KillWhileStalled(const std::string& path, FrameShape shape, uint32_t frames, uint32_t stalledAt) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StallingWriters();
        Capture capture(path, shape);
        for (uint32_t n = 0; n < frames && capture.ok() && capture.AddFrame(n) == noErr; ++n) {
            if (n + 1 == stalledAt) gDiskStalled = true;
        }
        const auto kept = [&] {
            quicktime::SampleWriter::Figures figures;
            return quicktime::MovieWriteQueueFigures(capture.movie(), &figures) && figures.samplesOnlyInMemory == 0;
        };
        const char said = WaitFor(kept) ? 1 : 0;
        [[maybe_unused]] const ssize_t wrote = ::write(done[1], &said, 1);
        ::pause();
        ::_exit(1);
    }
    ::close(done[1]);
    char said = 0;
    const ssize_t read = ::read(done[0], &said, 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(done[0]);
    ASSERT_EQ(read, 1) << "the child's capture stopped";
    ASSERT_EQ(said, 1) << "the frames queued behind the stalled disk were not kept within a minute";
}

}  // namespace capturetest
