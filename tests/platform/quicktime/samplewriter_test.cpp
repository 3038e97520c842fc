// The writer of a new movie's samples on its own: a disk that stalls holds
// up no add until the queue is full, samples read back while still queued,
// a failed write is answered by the next add, samples queued together go
// in one write and a lone one waits for company, their blocks are allocated ahead and what is left freed, the
// samples a stalled disk holds back are kept outside the program while it holds them, the
// queue's ring is sized from the samples taken, given its pages beside the
// adds, and reused in order however it wraps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filesizelimit.h"
#include "movietestsupport.h"
#include "residentmemory.h"
#include "foundation/log.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/capture/samplequeue.h"
#include "quicktime/capture/samplewriter.h"

using quicktime::SampleQueue;
using quicktime::SampleWriter;

namespace {

constexpr uint64_t kBlock = SampleWriter::kBlock;

// Sample n's bytes, different in every sample.
std::vector<uint8_t> Sample(size_t bytes, uint32_t n) {
    std::vector<uint8_t> sample(bytes);
    for (size_t i = 0; i < bytes; ++i) sample[i] = static_cast<uint8_t>(i * 7 + n * 131 + (i >> 12));
    return sample;
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Expects Sample(bytes, n) at offsets[n] in the file, for each of the first `count`.
void ExpectSamplesAt(const std::string& path, const uint64_t* offsets, uint32_t count, size_t bytes) {
    const moviefixture::Bytes file = movietest::ReadAll(path);
    for (uint32_t n = 0; n < count; ++n) {
        const std::vector<uint8_t> expected = Sample(bytes, n);
        ASSERT_GE(file.size(), offsets[n] + bytes) << n;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(offsets[n]))) << "sample " << n;
    }
}

// A disk that stalls every write until it is opened.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(lock_);
        open_.wait(lock, [&] { return isOpen_; });
    }
    void Open() {
        {
            const std::lock_guard lock(lock_);
            isOpen_ = true;
        }
        open_.notify_all();
    }
    void Close() {
        const std::lock_guard lock(lock_);
        isOpen_ = false;
    }

private:
    std::mutex lock_;
    std::condition_variable open_;
    bool isOpen_ = false;
};

// Opens a gate as the scope that holds it ends.
class OpenWhenLeft {
public:
    explicit OpenWhenLeft(Gate& gate) : gate_(gate) {}
    ~OpenWhenLeft() { gate_.Open(); }
    OpenWhenLeft(const OpenWhenLeft&) = delete;
    OpenWhenLeft& operator=(const OpenWhenLeft&) = delete;

private:
    Gate& gate_;
};

class SampleWriterTest : public ::testing::Test {
protected:
    std::string Path() const { return (folder_.path() / "samples.mov").string(); }
    // A writer whose lone direct samples wait `gather` for company, counting its writes in `writes`.
    std::shared_ptr<SampleWriter> GatheringWriter(std::chrono::milliseconds gather, std::atomic<size_t>& writes) {
        SampleWriter::Options options;
        options.gather = gather;
        options.beforeWrite = [&writes](uint64_t) { ++writes; };
        OSErr err = noErr;
        std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
        EXPECT_NE(writer, nullptr) << err;
        return writer;
    }
    testsupport::OutsideFolder folder_;
};

TEST_F(SampleWriterTest, AStalledDiskHoldsUpNoAddUntilTheQueueIsFull) {
    // A ring of eight 128 KB slots; the first write stalls, holding its slot.
    constexpr size_t kBytes = 128 << 10;
    constexpr uint32_t kFit = 8;
    Gate disk;
    OSErr err = noErr;
    SampleWriter::Options options;
    options.ringBytes = kFit * kBytes;
    options.beforeWrite = [&](uint64_t) { disk.Pass(); };
    const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    const OpenWhenLeft openWhenLeft(disk);

    std::vector<uint64_t> offsets(kFit + 1);
    SampleWriter::Failure failure;
    for (uint32_t n = 0; n < kFit; ++n) {
        ASSERT_EQ(writer->Append(Sample(kBytes, n).data(), kBytes, &offsets[n], &failure), noErr) << n;
        EXPECT_EQ(offsets[n], kBlock + n * kBytes) << "offsets follow the order of adding";
    }
    // Queued samples read back while the disk stalls.
    std::vector<uint8_t> read(kBytes);
    ASSERT_EQ(writer->Reader()->Read(offsets[3], read.data(), kBytes), noErr);
    EXPECT_EQ(read, Sample(kBytes, 3));

    // The queue is full: the next add waits for the disk.
    std::atomic<bool> added{false};
    std::thread adder([&] {
        SampleWriter::Failure f;
        EXPECT_EQ(writer->Append(Sample(kBytes, kFit).data(), kBytes, &offsets[kFit], &f), noErr);
        added = true;
    });
    for (int tries = 0; tries < 10000 && writer->QueueFigures().waitsForRoom == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(writer->QueueFigures().waitsForRoom, 1u);
    EXPECT_FALSE(added) << "an add into a full queue returned before the disk took anything";
    disk.Open();
    adder.join();
    EXPECT_EQ(writer->QueueFigures().waitsForRoom, 1u);

    writer->Drain();
    EXPECT_EQ(FileSize(Path()), kBlock + (kFit + 1) * kBytes);
    const moviefixture::Bytes file = movietest::ReadAll(Path());
    for (uint32_t n = 0; n <= kFit; ++n) {
        const std::vector<uint8_t> expected = Sample(kBytes, n);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(offsets[n]))) << "sample " << n;
    }
}

// Samples held back by a stalled disk are copied out of the program with their places in the file, into a
// file made for them once the first has waited and removed as soon as the disk has taken them all; a stall
// after that makes it again. One added once the others are kept, with no add since to wake the keeper, is
// kept too. Without its folder, a line says what is then not kept.
TEST_F(SampleWriterTest, SamplesQueuedLongerThanTheDiskShouldTakeAreKeptOutsideTheProgramWhileItHoldsThem) {
    constexpr size_t kBytes = 100 << 10;
    constexpr uint32_t kSamples = 4;
    const testsupport::OutsideFolder rings;
    const auto ringFiles = [&rings] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(rings.path())) files.push_back(entry.path());
        return files;
    };
    Gate disk;
    OSErr err = noErr;
    SampleWriter::Options options;
    options.ringBytes = 8 * kBytes;
    options.ringFolder = rings.path().string();
    options.beforeWrite = [&](uint64_t) { disk.Pass(); };
    const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    // However the test ends, the disk opens before the writer waits for its samples to be written.
    const OpenWhenLeft openWhenLeft(disk);
    EXPECT_EQ(ringFiles(), std::vector<std::string>{}) << "a file made before any sample waited";
    const auto waitUntilKept = [&](uint64_t samples) {
        const auto waited = std::chrono::steady_clock::now();
        while (writer->QueueFigures().samplesKept < samples &&
               std::chrono::steady_clock::now() - waited < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(writer->QueueFigures().samplesKept, samples);
    };
    std::vector<uint64_t> offsets(kSamples + 1);
    SampleWriter::Failure failure;
    for (uint32_t n = 0; n < kSamples - 1; ++n) {
        ASSERT_EQ(writer->Append(Sample(kBytes, n).data(), kBytes, &offsets[n], &failure), noErr) << n;
    }
    waitUntilKept(kSamples - 1);
    const uint32_t last = kSamples - 1;
    ASSERT_EQ(writer->Append(Sample(kBytes, last).data(), kBytes, &offsets[last], &failure), noErr);
    const SampleWriter::Figures stalled = writer->QueueFigures();
    EXPECT_EQ(stalled.samplesOnlyInMemory + stalled.samplesKept, kSamples) << "none is on the file yet";
    waitUntilKept(kSamples);
    EXPECT_EQ(writer->QueueFigures().samplesOnlyInMemory, 0u);

    ASSERT_EQ(ringFiles().size(), size_t{1}) << "no file keeps the samples";
    const std::string ringPath = ringFiles()[0];
    const moviefixture::Bytes file = movietest::ReadAll(Path());
    quicktime::CaptureId id;
    std::copy_n(file.begin() + quicktime::kCaptureIdMarkAt + 4, id.size(), id.begin());
    EXPECT_EQ(std::filesystem::path(ringPath).parent_path(), rings.path());
    EXPECT_TRUE(std::filesystem::path(ringPath).filename().string().starts_with(quicktime::CaptureRingPrefix(id, kBlock)))
        << ringPath;
    {
        OSErr openErr = noErr;
        const auto ring = quicktime::FileBytes::Open(ringPath, &openErr);
        quicktime::CaptureRingContents contents;
        std::string why;
        ASSERT_TRUE(ring && quicktime::ReadCaptureRing(*ring, id, kBlock, file.size(), &contents, &why)) << why;
        ASSERT_EQ(contents.entries.size(), size_t{kSamples});
        for (uint32_t n = 0; n < kSamples; ++n) {
            EXPECT_EQ(contents.entries[n].at, offsets[n]);
            std::vector<uint8_t> kept(kBytes);
            ASSERT_EQ(ring->Read(contents.entries[n].ringAt, kept.data(), kBytes), noErr);
            EXPECT_EQ(kept, Sample(kBytes, n)) << "sample " << n;
        }
    }
    disk.Open();
    writer->Drain();
    EXPECT_EQ(ringFiles(), std::vector<std::string>{}) << "the file stayed once the disk had taken its samples";

    // The disk stalls again.
    disk.Close();
    ASSERT_EQ(writer->Append(Sample(kBytes, kSamples).data(), kBytes, &offsets[kSamples], &failure), noErr);
    waitUntilKept(kSamples + 1);
    ASSERT_EQ(ringFiles().size(), size_t{1}) << "the second stall's samples are not kept";
    EXPECT_TRUE(ringFiles()[0].starts_with(ringPath.substr(0, ringPath.rfind('-') + 1))) << ringFiles()[0];
    disk.Open();
    EXPECT_EQ(writer->Close().err, noErr);
    EXPECT_EQ(ringFiles(), std::vector<std::string>{});
    ExpectSamplesAt(Path(), offsets.data(), kSamples + 1, kBytes);
}

TEST_F(SampleWriterTest, WithoutTheFolderForSamplesKeptOutsideTheProgramALineSaysTheyAreNot) {
    constexpr size_t kBytes = 100 << 10;
    Gate disk;
    const fnd::LogCapture log;
    OSErr err = noErr;
    SampleWriter::Options options;
    options.ringFolder = (folder_.path() / "no such folder").string();
    options.beforeWrite = [&](uint64_t) { disk.Pass(); };
    const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    const OpenWhenLeft openWhenLeft(disk);
    EXPECT_EQ(log.messages(), std::vector<std::string>{}) << "said before a sample waited";
    uint64_t offset = 0;
    SampleWriter::Failure failure;
    ASSERT_EQ(writer->Append(Sample(kBytes, 0).data(), kBytes, &offset, &failure), noErr);
    const auto waited = std::chrono::steady_clock::now();
    while (!log.contains("cannot be kept outside the program") &&
           std::chrono::steady_clock::now() - waited < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(log.contains("cannot be kept outside the program"));
    disk.Open();
    EXPECT_EQ(writer->Close().err, noErr);
    ExpectSamplesAt(Path(), &offset, 1, kBytes);
}

TEST_F(SampleWriterTest, AFailedWriteIsAnsweredByTheNextAddAndWritingGoesOnFromTheLastWholeSample) {
    // Direct samples padded to a block, and page-cache samples.
    for (const size_t bytes : {size_t{100000}, size_t{3000}}) {
        OSErr err = noErr;
        const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err);
        ASSERT_NE(writer, nullptr) << err;
        uint64_t offset = 0, lastEnd = 0;
        SampleWriter::Failure failure;
        {
            // The fourth sample crosses the limit.
            const uint64_t stride = bytes >= (64 << 10) ? (bytes + kBlock - 1) / kBlock * kBlock : bytes;
            const movietest::FileSizeLimit limit(kBlock + 3 * stride + stride / 2);
            for (uint32_t n = 0; n < 3; ++n) {
                ASSERT_EQ(writer->Append(Sample(bytes, n).data(), bytes, &offset, &failure), noErr) << n;
                lastEnd = offset + bytes;
            }
            ASSERT_EQ(writer->Append(Sample(bytes, 3).data(), bytes, &offset, &failure), noErr) << "queued";
            const uint64_t failedAt = offset;
            writer->Drain();
            EXPECT_EQ(FileSize(Path()), failedAt) << bytes << ": the failed sample is cut off";
            EXPECT_NE(writer->Append(Sample(bytes, 4).data(), bytes, &offset, &failure), noErr) << bytes;
            EXPECT_EQ(failure.lostFrom, failedAt) << bytes;
            EXPECT_GE(failedAt, lastEnd) << bytes;
        }
        // The error was answered once; the next sample goes where the lost one was.
        ASSERT_EQ(writer->Append(Sample(bytes, 5).data(), bytes, &offset, &failure), noErr) << bytes;
        EXPECT_EQ(offset, failure.lostFrom) << bytes;
        EXPECT_EQ(writer->Close().err, noErr) << bytes;
        const moviefixture::Bytes file = movietest::ReadAll(Path());
        const std::vector<uint8_t> expected = Sample(bytes, 5);
        ASSERT_GE(file.size(), offset + bytes) << bytes;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(offset))) << bytes;
    }
}

TEST_F(SampleWriterTest, DirectSamplesQueuedTogetherGoInOneWriteAndAFailedOneKeepsThoseBeforeIt) {
    // The first write stalls while three samples queue behind it; they follow it in one write.
    constexpr size_t kBytes = 100000;
    constexpr uint64_t kStride = (kBytes + kBlock - 1) / kBlock * kBlock;
    struct Case {
        bool limited;   // the fourth sample crosses the file's size limit
        size_t writes;  // seen by the disk
        size_t kept;    // samples on the file
    };
    constexpr Case kCases[] = {
        {false, 2, 4},
        {true, 5, 3},  // the run fails, and is written again one by one up to the failure
    };
    for (const Case& c : kCases) {
        Gate disk;
        std::atomic<size_t> writes{0};
        OSErr err = noErr;
        SampleWriter::Options options;
        options.beforeWrite = [&](uint64_t at) {
            ++writes;
            if (at == kBlock) disk.Pass();
        };
        const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
        ASSERT_NE(writer, nullptr) << err;
        const OpenWhenLeft openWhenLeft(disk);
        uint64_t offsets[4] = {};
        SampleWriter::Failure failure;
        {
            const movietest::FileSizeLimit limit(c.limited ? kBlock + 3 * kStride + kStride / 2 : RLIM_INFINITY);
            for (uint32_t n = 0; n < 4; ++n) {
                ASSERT_EQ(writer->Append(Sample(kBytes, n).data(), kBytes, &offsets[n], &failure), noErr) << n;
                for (int tries = 0; n == 0 && writes == 0 && tries < 10000; ++tries) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            disk.Open();
            writer->Drain();
        }
        EXPECT_EQ(writes, c.writes) << c.limited;
        EXPECT_EQ(FileSize(Path()), kBlock + c.kept * kStride) << c.limited;
        if (c.limited) {
            EXPECT_NE(writer->Append(Sample(kBytes, 4).data(), kBytes, &offsets[3], &failure), noErr);
            EXPECT_EQ(failure.lostFrom, kBlock + 3 * kStride);
        }
        EXPECT_EQ(writer->Close().err, noErr) << c.limited;
        const moviefixture::Bytes file = movietest::ReadAll(Path());
        for (uint32_t n = 0; n < c.kept; ++n) {
            const std::vector<uint8_t> expected = Sample(kBytes, n);
            ASSERT_GE(file.size(), offsets[n] + kBytes) << n;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(offsets[n])))
                << c.limited << " sample " << n;
        }
    }
}

TEST_F(SampleWriterTest, ASampleLargerThanASlotGoesInPieces) {
    constexpr size_t kBytes = 300000;  // more than the quarter of a 256 KB ring a slot can hold
    OSErr err = noErr;
    SampleWriter::Options options;
    options.ringBytes = 256 << 10;
    const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    uint64_t offsets[3] = {};
    SampleWriter::Failure failure;
    for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(writer->Append(Sample(kBytes, n).data(), kBytes, &offsets[n], &failure), noErr);
    EXPECT_EQ(writer->Close().err, noErr);
    ExpectSamplesAt(Path(), offsets, 3, kBytes);
}

TEST_F(SampleWriterTest, TheRingHoldsTheLargestSamplesAndGrowsOnlyWhileNothingLiesInIt) {
    // At most 8 MB; the first write stalls until the second sample is taken.
    constexpr size_t kMost = 8 << 20;
    Gate disk;
    OSErr err = noErr;
    SampleWriter::Options options;
    options.ringBytes = kMost;
    options.beforeWrite = [&](uint64_t at) {
        if (at == kBlock) disk.Pass();
    };
    const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    const OpenWhenLeft openWhenLeft(disk);
    const size_t kRingSamples = SampleWriter::kRingSamples;

    struct Step {
        size_t bytes;
        size_t ringBytes;  // after the add
    };
    constexpr Step kSteps[] = {
        {3000, 4096},     // the first sample makes the ring: 140 blocks
        {40000, 4096},    // a larger one while the first is queued: the ring stays
        {40000, 40960},   // the queue drained: 140 of the larger
        {100000, kMost},  // 140 would be more than the most
        {3000, kMost},    // a smaller one shrinks nothing
    };
    std::vector<uint64_t> offsets(std::size(kSteps));
    SampleWriter::Failure failure;
    for (size_t n = 0; n < std::size(kSteps); ++n) {
        const Step& step = kSteps[n];
        ASSERT_EQ(writer->Append(Sample(step.bytes, uint32_t(n)).data(), step.bytes, &offsets[n], &failure), noErr) << n;
        const size_t expected = step.ringBytes == kMost ? kMost : kRingSamples * step.ringBytes;
        EXPECT_EQ(writer->QueueFigures().ringBytes, expected) << "step " << n;
        if (n == 1) disk.Open();
        if (n >= 1) writer->Drain();
    }
    EXPECT_EQ(writer->Close().err, noErr);
    const moviefixture::Bytes file = movietest::ReadAll(Path());
    for (size_t n = 0; n < std::size(kSteps); ++n) {
        const std::vector<uint8_t> expected = Sample(kSteps[n].bytes, uint32_t(n));
        ASSERT_GE(file.size(), offsets[n] + expected.size()) << n;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(offsets[n]))) << "sample " << n;
    }
}

TEST_F(SampleWriterTest, ALoneDirectSampleWaitsForTheNextToShareItsWriteButNotForACallerWaitingForTheFile) {
    constexpr size_t kBytes = 100000;
    std::atomic<size_t> writes{0};
    const std::shared_ptr<SampleWriter> writer = GatheringWriter(std::chrono::seconds(30), writes);
    ASSERT_NE(writer, nullptr);
    uint64_t offsets[3] = {};
    SampleWriter::Failure failure;
    ASSERT_EQ(writer->Append(Sample(kBytes, 0).data(), kBytes, &offsets[0], &failure), noErr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(writes, 0u) << "the first sample waits for the second";
    ASSERT_EQ(writer->Append(Sample(kBytes, 1).data(), kBytes, &offsets[1], &failure), noErr);
    for (int tries = 0; writes == 0 && tries < 10000; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    writer->Drain();
    EXPECT_EQ(writes, 1u) << "the two went in one write";
    // Alone again: a drain writes it at once, rather than after its wait.
    ASSERT_EQ(writer->Append(Sample(kBytes, 2).data(), kBytes, &offsets[2], &failure), noErr);
    const auto drainBegan = std::chrono::steady_clock::now();
    writer->Drain();
    EXPECT_LT(std::chrono::steady_clock::now() - drainBegan, std::chrono::seconds(10));
    EXPECT_EQ(writes, 2u);
    EXPECT_EQ(writer->Close().err, noErr);
    ExpectSamplesAt(Path(), offsets, 3, kBytes);
}

TEST_F(SampleWriterTest, ALoneDirectSampleIsWrittenOnceItHasWaitedItsTime) {
    constexpr size_t kBytes = 100000;
    std::atomic<size_t> writes{0};
    const std::shared_ptr<SampleWriter> writer = GatheringWriter(std::chrono::milliseconds(1), writes);
    ASSERT_NE(writer, nullptr);
    uint64_t offset = 0;
    SampleWriter::Failure failure;
    ASSERT_EQ(writer->Append(Sample(kBytes, 0).data(), kBytes, &offset, &failure), noErr);
    // Without a drain or a second sample.
    for (int tries = 0; FileSize(Path()) < offset + kBytes && tries < 10000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(writes, 1u);
    EXPECT_GE(FileSize(Path()), offset + kBytes);
}

// The bytes of disk a file holds, past its end too.
uint64_t AllocatedBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

// Whether the folder's file system writes directly and allocates a file's blocks ahead of its end.
bool AllocatesAheadOfDirectWrites(const std::filesystem::path& folder) {
    const std::string probe = (folder / "probe").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT | O_CLOEXEC, 0644);
    const bool ahead = fd >= 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kBlock) == 0;
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return ahead;
}

TEST_F(SampleWriterTest, DirectSamplesFindTheirBlocksAllocatedAheadAndWhatIsLeftIsFreedOnceTheFileIsDone) {
    if (!AllocatesAheadOfDirectWrites(folder_.path())) GTEST_SKIP() << "no direct writes or allocation ahead here";
    constexpr size_t kBytes = 100000, kRing = 1 << 20;  // the ring holds 1 MB of these
    constexpr uint64_t kStride = (kBytes + kBlock - 1) / kBlock * kBlock;
    // Done by closing it to samples, or by dropping the writer without that (a movie disposed of unsaved).
    for (const bool closed : {true, false}) {
        OSErr err = noErr;
        SampleWriter::Options options;
        options.ringBytes = kRing;
        std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
        ASSERT_NE(writer, nullptr) << err;
        uint64_t offset = 0;
        SampleWriter::Failure failure;
        for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(writer->Append(Sample(kBytes, n).data(), kBytes, &offset, &failure), noErr);
        writer->Drain();
        // The first write allocated a ring's worth after itself.
        EXPECT_EQ(FileSize(Path()), kBlock + 3 * kStride) << closed;
        EXPECT_GE(AllocatedBytes(Path()), kBlock + kStride + kRing) << closed;
        if (closed) {
            EXPECT_EQ(writer->Close().err, noErr);
        } else {
            writer.reset();
        }
        EXPECT_EQ(FileSize(Path()), kBlock + 3 * kStride) << closed;
        EXPECT_LT(AllocatedBytes(Path()), kBlock + 3 * kStride + kRing / 2) << closed;
        const moviefixture::Bytes file = movietest::ReadAll(Path());
        const std::vector<uint8_t> expected = Sample(kBytes, 2);
        ASSERT_GE(file.size(), offset + kBytes) << closed;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + long(offset))) << closed;
    }
}

// Its pages come from the first sample on, as far as the samples need, and no add waits for them; no
// file in /dev/shm is made for a writer that has not yet held a sample back, and none is left.
TEST_F(SampleWriterTest, TheRingIsGivenItsPagesBesideTheAddsAsFarAsTheSamplesNeed) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow pages grow the resident memory as the ring is written";
#endif
    // A ring of 140 samples of 256 KB: 35 MB of the 128 MB it may grow to.
    constexpr size_t kRing = 128 << 20, kBytes = 256 << 10, kNeeded = SampleWriter::kRingSamples * kBytes;
    // A folder of the test's own in /dev/shm, so that other programs' captures come and go unseen.
    const testsupport::OutsideFolder ringFolder(quicktime::kCaptureRingFolder);
    ASSERT_FALSE(ringFolder.path().empty()) << "no folder could be made in " << quicktime::kCaptureRingFolder;
    const auto ringFiles = [&ringFolder] { return std::distance(std::filesystem::directory_iterator(ringFolder.path()), {}); };
    Gate pages;
    SampleWriter::Options options;
    options.ringBytes = kRing;
    options.ringFolder = ringFolder.path().string();
    options.beforeRingReady = [&pages] { pages.Pass(); };
    const uint64_t before = movietest::ResidentBytes();
    const fnd::LogCapture log;
    OSErr err = noErr;
    const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    const uint64_t made = movietest::ResidentBytes();
    EXPECT_LT(made, before + kNeeded / 4) << "the ring's pages came before a sample said how many it needs";
    EXPECT_EQ(ringFiles(), 0) << "a file in /dev/shm before a sample was held back";
    // Adds go on while the pages are held up.
    const std::vector<uint8_t> sample = Sample(kBytes, 0);
    uint64_t offset = 0;
    SampleWriter::Failure failure;
    for (size_t n = 0; n < 4; ++n) ASSERT_EQ(writer->Append(sample.data(), kBytes, &offset, &failure), noErr);
    pages.Open();
    writer->WaitForRing();
    const uint64_t ready = movietest::ResidentBytes();
    EXPECT_GE(ready, made + kNeeded * 9 / 10) << "the ring did not get its pages";
    EXPECT_LT(ready, made + kNeeded + kRing / 8) << "the ring got pages its samples do not need";
    // A first pass round the ring finds its pages there.
    for (size_t n = 0; n < SampleWriter::kRingSamples; ++n) {
        ASSERT_EQ(writer->Append(sample.data(), kBytes, &offset, &failure), noErr);
    }
    EXPECT_LT(movietest::ResidentBytes(), ready + kNeeded / 4) << "the first pass faulted the ring in itself";
    EXPECT_EQ(writer->Close().err, noErr);
    EXPECT_EQ(ringFiles(), 0) << "a file in /dev/shm outlived the writer's close";
    EXPECT_FALSE(log.contains("cannot be kept outside the program"));
}

// No descriptor beyond the next one can be opened, for the life of the object.
class OneMoreDescriptor {
public:
    OneMoreDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        const int lowestFree = ::fcntl(0, F_DUPFD, 0);
        ::close(lowestFree);
        rlimit limit = old_;
        limit.rlim_cur = rlim_t(lowestFree) + 1;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~OneMoreDescriptor() { ::setrlimit(RLIMIT_NOFILE, &old_); }
    OneMoreDescriptor(const OneMoreDescriptor&) = delete;
    OneMoreDescriptor& operator=(const OneMoreDescriptor&) = delete;

private:
    rlimit old_{};
};

TEST_F(SampleWriterTest, AWriterThatCannotStartLeavesTheFileAtItsPathAsItWas) {
    const std::vector<uint8_t> before = Sample(5000, 1);
    {
        const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, before.data(), before.size()), ssize_t(before.size()));
        ::close(fd);
    }
    // The new file is made, and nothing else can be opened: not its reader.
    OSErr err = noErr;
    std::shared_ptr<SampleWriter> writer;
    {
        const OneMoreDescriptor limit;
        writer = SampleWriter::Create(Path(), &err);
    }
    EXPECT_EQ(writer, nullptr);
    EXPECT_NE(err, noErr);
    const moviefixture::Bytes after = movietest::ReadAll(Path());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end())) << "the old file was replaced";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1) << "a temporary file was left";
}

TEST(SampleQueue, SlotsAreReusedInOrderAsTheRingWraps) {
    // A ring of 16 blocks (slots of at most 4) and 4 entries; each step
    // takes a slot where there is room, or frees the oldest.
    SampleQueue queue(16 * kBlock, 4);
    struct Step {
        size_t takeBlocks;  // 0: free the oldest
        long at;            // the block the slot is given at; -1 for no room
    };
    constexpr Step kSteps[] = {
        {4, 0}, {4, 4}, {4, 8}, {3, 12},  // 15 of 16 blocks held
        {2, -1},                          // 1 free at the end, none before the oldest
        {5, -1},                          // more than a slot
        {0, 0}, {2, 0},                   // the oldest freed: wraps to the start
        {3, -1},                          // only 2 between the head and the oldest (at 4)
        {0, 0}, {4, 2},                   // the oldest at 8 now: 6 free after the head
        {1, -1},                          // four entries held
        {0, 0}, {0, 0}, {0, 0}, {4, 6},   // the oldest at 2, the head at 6: room after the head
    };
    uint64_t sequence = 0;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const Step& step = kSteps[i];
        if (step.takeBlocks == 0) {
            queue.PopOldest();
            continue;
        }
        const size_t slot = step.takeBlocks * kBlock;
        const auto room = queue.Room(slot);
        if (step.at < 0) {
            EXPECT_FALSE(room) << "step " << i;
            continue;
        }
        ASSERT_TRUE(room) << "step " << i;
        EXPECT_EQ(*room, size_t(step.at) * kBlock) << "step " << i;
        queue.Push({sequence++, 0, 0, slot, slot, *room, true});
    }
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.HeldBytes(), 8 * kBlock);
}

}  // namespace
