// What reading back a capture cut short may cost: a journal costs time in
// proportion to its size whatever its records, a sparse file is bounded by
// what it truly holds, a write queue's file of entries over each other is
// refused without reading them, and a write queue's file cut short while a
// capture keeps samples in it does not end the capture. Each open runs in a
// child limited in processor time (and, but under the sanitizers, in
// memory), so that a cost out of bounds fails with a reason, not a hang.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/byteorder.h"
#include "capturefixture.h"
#include "capturekill.h"
#include "foundation/log.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/capture/samplewriter.h"
#include "quicktime/movies/moviestorage.h"

using namespace movietest;
using namespace capturetest;

namespace recoverycost {

constexpr FrameShape kShape{720, 64};
constexpr rlim_t kProcessorSeconds = 30;
constexpr size_t kMemory = size_t{250} << 20;

// Runs `check` in a child with kProcessorSeconds of processor and, but under the sanitizers (which reserve
// address space of their own), kMemory more than it holds; "" when it answered 0, else why not.
std::string InBoundedChild(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        const rlimit cpu{kProcessorSeconds, kProcessorSeconds + 10};
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0) ::_exit(100);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        std::ifstream status("/proc/self/status");
        size_t held = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0) held = std::stoull(line.substr(7)) << 10;
        }
        rlimit was{};
        ::getrlimit(RLIMIT_AS, &was);
        const rlimit memory{held + kMemory, was.rlim_max};
        if (::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(101);
#endif
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return "the child was lost";
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGXCPU ? "it took more than its processor time"
                                           : "it ended with signal " + std::to_string(WTERMSIG(status));
    }
    return WEXITSTATUS(status) == 0 ? "" : "it answered " + std::to_string(WEXITSTATUS(status));
}

class CaptureRecoveryCost : public ::testing::Test {
protected:
    std::string Path() const { return (folder_.path() / "capture.mov").string(); }
    std::string JournalPath() const { return quicktime::CaptureJournalPath(Path()); }
    // A capture of `frames` frames cut short before its movie was added; its journal as read back.
    quicktime::JournalContents CutShort(uint32_t frames) {
        {
            Capture capture(Path(), kShape);
            EXPECT_TRUE(capture.ok());
            for (uint32_t n = 0; n < frames; ++n) EXPECT_EQ(capture.AddFrame(n), noErr);
        }
        const moviefixture::Bytes journal = ReadAll(JournalPath());
        quicktime::JournalContents contents;
        EXPECT_TRUE(quicktime::ReadJournal(journal.data(), journal.size(), &contents));
        return contents;
    }
    // A journal of the capture's track and descriptions, then `more`.
    void Rewrite(const quicktime::JournalContents& was, const quicktime::JournalRecords& more) {
        moviefixture::Bytes journal = quicktime::JournalRecords::Header(was.id);
        quicktime::JournalRecords records;
        for (const auto& track : was.tracks) records.Track(track);
        for (const auto& d : was.descriptions) records.Description(d.trackID, d.index, d.stored);
        journal.insert(journal.end(), records.Bytes().begin(), records.Bytes().end());
        journal.insert(journal.end(), more.Bytes().begin(), more.Bytes().end());
        WriteAll(JournalPath(), journal);
    }
    testsupport::OutsideFolder folder_;
};

// The open's answer as InBoundedChild reads it: 0 when it opened with `samples` video samples and its notice
// says `said`.
int OpensWith(const std::string& path, int32_t samples, const std::string& said) {
    Movie movie = nullptr;
    if (OpenFromPath(path, &movie) != noErr) {
        std::fprintf(stderr, "did not open: %s\n", GetMovieFileProblem().c_str());
        return 1;
    }
    const std::string notice = GetMovieFileNotice();
    const int32_t count = GetMediaSampleCount(MediaOfType(movie, VideoMediaType));
    DisposeMovie(movie);
    if (count != samples) {
        std::fprintf(stderr, "%d samples where %d; %s\n", count, samples, notice.c_str());
        return 2;
    }
    if (notice.find(said) == std::string::npos) {
        std::fprintf(stderr, "the notice: %s\n", notice.c_str());
        return 3;
    }
    return 0;
}

TEST_F(CaptureRecoveryCost, AJournalCostsTimeInProportionToItsSize) {
    constexpr uint32_t kRecords = 300000;
    const quicktime::JournalContents was = CutShort(3);
    ASSERT_FALSE(was.samples.empty());
    const uint64_t first = was.samples.front().offset;
    const uint64_t end = was.samples.back().offset + uint64_t{was.samples.back().bytesEach} * was.samples.back().count;
    struct Case {
        const char* name;
        std::function<void(quicktime::JournalRecords&)> records;
        int32_t samples;
        const char* said;
    };
    const Case kCases[] = {
        {"tracks named and never used",
         [&](quicktime::JournalRecords& r) {
             for (uint32_t n = 0; n < kRecords; ++n) r.Track({n + 2, VideoMediaType, 600, 600, 16 << 16, 16 << 16});
             for (const auto& s : was.samples) r.Samples(s);
         },
         3, "in 1 tracks"},
        {"samples of a byte each, then losses after them all",
         [&](quicktime::JournalRecords& r) {
             for (uint32_t n = 0; n < kRecords; ++n) r.Samples({1, first + n, 1, 1, 1, 1, true});
             for (uint32_t n = 0; n < kRecords; ++n) r.Lost(end);
         },
         int32_t{kRecords}, "recovered an interrupted capture"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        quicktime::JournalRecords more;
        c.records(more);
        Rewrite(was, more);
        EXPECT_EQ(InBoundedChild([&] { return OpensWith(Path(), c.samples, c.said); }), "");
    }
}

TEST_F(CaptureRecoveryCost, ASparseFileIsBoundedByWhatItTrulyHolds) {
    const quicktime::JournalContents was = CutShort(2);
    const uint64_t end = was.samples.back().offset + uint64_t{was.samples.back().bytesEach} * was.samples.back().count;
    // The movie file grown to 1 GB of sparse pages, and a journal naming a sample in each of its bytes.
    std::filesystem::resize_file(Path(), size_t{1} << 30);
    quicktime::JournalRecords more;
    for (const auto& s : was.samples) more.Samples(s);
    more.Samples({1, end, 1, (uint32_t{1} << 30) - uint32_t(end), 1, 1, true});
    Rewrite(was, more);
    EXPECT_EQ(InBoundedChild([&] { return OpensWith(Path(), 2, "more samples than the file holds bytes"); }), "");

    // A journal of sparse pages, as large as any is read: only what it holds is read.
    CutShort(2);
    std::filesystem::resize_file(JournalPath(), size_t{1} << 30);
    EXPECT_EQ(InBoundedChild([&] { return OpensWith(Path(), 2, "recovered an interrupted capture"); }), "");
}

// A write queue's file of the user's own whose entries each claim a quarter of a ring of a GB, all over the
// same bytes: summing them would read for hours. Refused by what the file holds.
TEST_F(CaptureRecoveryCost, AWriteQueueOfEntriesOverEachOtherIsRefusedByWhatItHolds) {
    KillWhileStalled(Path(), kShape, 8, 3);
    const std::vector<std::string> rings = RingsOf(Path());
    ASSERT_EQ(rings.size(), size_t{1});
    const moviefixture::Bytes ring = ReadAll(rings[0]);
    constexpr uint64_t kEntries = uint64_t{1} << 16, kSampleBytes = uint64_t{1} << 30;
    uint64_t samplesAt = 0;
    moviefixture::Bytes claims = RingHeaderClaiming(ring, kEntries, kSampleBytes, &samplesAt);
    const uint64_t dataFrom = quicktime::SampleWriter::kBlock;
    claims.resize(kRingTableAt + kEntries * kRingEntryBytes);
    for (uint64_t i = 0; i < kEntries; ++i) {
        uint8_t* record = &claims[kRingTableAt + i * kRingEntryBytes];
        store_le32(record, 1);
        store_le64(record + 8, i);
        store_le64(record + kRingEntryAt, dataFrom);
        store_le64(record + kRingEntryBytesAt, kSampleBytes / 4);
        store_le64(record + kRingEntryRingAt, 0);
        // Sums of bytes of zeros are zeros, which sparse pages read as.
        store_le32(record + kRingEntryCrcAt, quicktime::Crc32(record + 8, kRingEntryBytes - 8));
    }
    WriteAll(rings[0], claims);
    std::filesystem::resize_file(rings[0], samplesAt + kSampleBytes);
    const auto onDisk = int32_t((ReadAll(Path()).size() - 4096) / kShape.Bytes());
    EXPECT_EQ(InBoundedChild([&] {
                  Movie movie = nullptr;
                  const OSErr err = OpenFromPath(Path(), &movie);
                  const std::string said = err == noErr ? GetMovieFileNotice() : GetMovieFileProblem();
                  if (movie) DisposeMovie(movie);
                  std::fprintf(stderr, "%s\n", said.c_str());
                  // A disk that took no frame before its stall leaves nothing to open but says why.
                  if (err != noErr && onDisk != 0) return 1;
                  return said.find("entries over each other or more than the file holds") == std::string::npos ? 2 : 0;
              }),
              "");
    std::filesystem::remove(rings[0]);
}

// The write queue's file is its owner's, who may cut it short while the capture keeps samples in it. The
// capture goes on, says why it keeps no more, and every frame reaches the movie.
TEST_F(CaptureRecoveryCost, AWriteQueueCutShortWhileItKeepsSamplesDoesNotEndTheCapture) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StallingWriters();
        const fnd::LogCapture log;
        Capture capture(Path(), kShape);
        const auto keptAll = [&] {
            quicktime::SampleWriter::Figures figures;
            return quicktime::MovieWriteQueueFigures(capture.movie(), &figures) && figures.samplesOnlyInMemory == 0;
        };
        uint32_t n = 0;
        for (; n < 2; ++n) {
            if (capture.AddFrame(n) != noErr) ::_exit(10);
        }
        gDiskStalled = true;
        for (; n < 4; ++n) {
            if (capture.AddFrame(n) != noErr) ::_exit(11);
        }
        if (!WaitFor(keptAll)) ::_exit(12);
        const std::vector<std::string> rings = RingsOf(Path());
        if (rings.size() != 1 || ::truncate(rings[0].c_str(), 0) != 0) ::_exit(13);
        for (; n < 8; ++n) {
            if (capture.AddFrame(n) != noErr) ::_exit(14);
        }
        if (!WaitFor([&] { return keptAll() || log.contains("can no longer be kept outside the program"); })) {
            ::_exit(15);
        }
        gDiskStalled = false;
        if (capture.ShowAll() != noErr || capture.Save() != noErr) ::_exit(16);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the capture ended with signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10, 11, 14: a frame not added; 12, 15: not kept in a minute; 13: no "
                                         "write queue to cut; 16: not saved";
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(Path(), movie.out()), noErr) << GetMovieFileProblem();
    ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, 8, "saved");
    for (const std::string& ring : RingsOf(Path())) std::filesystem::remove(ring);
}

}  // namespace recoverycost
