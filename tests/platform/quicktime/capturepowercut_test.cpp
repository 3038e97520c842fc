// A capture whose machine loses its power: on an ext4 of the test's own
// (loopext4.h), the capture's file system is shut down without writing its
// log, as a power cut leaves it, once the writer says its frames are safe
// on the disk; mounted again, the file opens with every one of those frames
// byte for byte, and nothing that was not added.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "capturefixture.h"
#include "loopext4.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/samplewriter.h"
#include "support/description.h"

using namespace movietest;
using namespace capturetest;

namespace {

// The movie layer's writers say, while this lives, how far their files are safe on the disk.
class SafeOnDisk {
public:
    SafeOnDisk() : saved_(quicktime::SampleWriter::Defaults()) {
        quicktime::SampleWriter::Defaults().afterSync = [this](uint64_t through) {
            {
                const std::lock_guard lock(lock_);
                through_ = std::max(through_, through);
            }
            moved_.notify_all();
        };
    }
    ~SafeOnDisk() { quicktime::SampleWriter::Defaults() = saved_; }
    SafeOnDisk(const SafeOnDisk&) = delete;
    SafeOnDisk& operator=(const SafeOnDisk&) = delete;

    // A writer that never makes the bytes safe fails the test with how far it got, rather than holding it.
    [[nodiscard]] ::testing::AssertionResult WaitFor(uint64_t through) {
        std::unique_lock lock(lock_);
        if (moved_.wait_for(lock, std::chrono::minutes(1), [&] { return through_ >= through; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "a minute on, the writer had made safe " << through_ << " bytes of "
                                             << through;
    }

private:
    quicktime::SampleWriter::Options saved_;
    std::mutex lock_;
    std::condition_variable moved_;
    uint64_t through_ = 0;
};

class CapturePowerCut : public ::testing::Test {
protected:
    testsupport::OutsideFolder folder_;
};

// Frames under 64 KB go through the page cache, larger ones straight to the disk; both are whole blocks, so
// frame n ends at the first block and n + 1 frames.
constexpr FrameShape kCutShapes[] = {{96, 16}, {720, 64}};

TEST_F(CapturePowerCut, EveryFrameTheWriterMadeSafeComesBackAfterAPowerCut) {
    constexpr uint32_t kSafe = 12, kAfter = 4;
    for (const FrameShape shape : kCutShapes) {
        SCOPED_TRACE(shape.Bytes());
        LoopExt4 disk(folder_.path() / std::to_string(shape.Bytes()), uint64_t{64} << 20);
        if (!disk.Why().empty()) GTEST_SKIP() << "no ext4 of the test's own to cut the power of: " << disk.Why();
        const std::string path = (disk.MountPoint() / "capture.mov").string();
        {
            SafeOnDisk safe;
            Capture capture(path, shape);
            ASSERT_TRUE(capture.ok());
            ASSERT_TRUE(safe.WaitFor(quicktime::SampleWriter::kBlock));
            for (uint32_t n = 0; n < kSafe; ++n) ASSERT_EQ(capture.AddFrame(n), noErr) << n;
            ASSERT_TRUE(safe.WaitFor(quicktime::SampleWriter::kBlock + uint64_t{kSafe} * shape.Bytes()));
            // Added after the last sync the test waited for: on the disk or not, but whole if they are there.
            for (uint32_t n = kSafe; n < kSafe + kAfter; ++n) ASSERT_EQ(capture.AddFrame(n), noErr) << n;
            ASSERT_TRUE(disk.CutPower());
        }
        ASSERT_TRUE(disk.Remount()) << disk.Why();
        ScopedMovie movie;
        int16_t refNum = 0;
        const OSErr opened = OpenMovieFile(path, &refNum, fsRdPerm);
        const OSErr read = opened == noErr ? NewMovieFromFile(movie.out(), refNum, nullptr, nullptr, 0, nullptr) : opened;
        CloseMovieFile(refNum);
        ASSERT_EQ(read, noErr) << GetMovieFileProblem();
        const Media media = GetTrackMedia(GetMovieIndTrackType(movie.get(), 1, VideoMediaType, movieTrackMediaType));
        const int32_t count = GetMediaSampleCount(media);
        EXPECT_GE(count, int32_t(kSafe));
        EXPECT_LE(count, int32_t(kSafe + kAfter));
        ExpectFrames(media, shape, uint32_t(std::max(count, 0)), "after the power cut");
    }
}

// Cuts the power of `disk` just before the movie layer's writers make their `writes`th write, once what the
// journal at `journal` holds then is safe on the disk: as a sync of the journal would leave it at that moment,
// whatever the movie's own syncs had made safe before. The journal then names no sample from where that write
// goes on.
class CutAtWrite {
public:
    CutAtWrite(LoopExt4& disk, std::string journal, int writes) : saved_(quicktime::SampleWriter::Defaults()) {
        quicktime::SampleWriter::Defaults().beforeWrite = [this, &disk, journal, writes](uint64_t at) {
            if (++writes_ != writes) return;
            const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
            namesUnwritten_ = fd < 0 || NamesFrom(fd, at);
            if (fd >= 0) ::close(fd);
            cut_ = synced && disk.CutPower();
            done_ = true;
        };
    }
    ~CutAtWrite() { quicktime::SampleWriter::Defaults() = saved_; }
    CutAtWrite(const CutAtWrite&) = delete;
    CutAtWrite& operator=(const CutAtWrite&) = delete;

    bool Done() const { return done_; }
    bool Cut() const { return cut_; }
    // Whether the journal named samples not yet written when the power was cut.
    bool NamedUnwritten() const { return namesUnwritten_; }

private:
    static bool NamesFrom(int fd, uint64_t at) {
        std::vector<uint8_t> bytes(size_t{1} << 20);
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
        quicktime::JournalContents contents;
        if (got < 0 || !quicktime::ReadJournal(bytes.data(), size_t(got), &contents)) return true;
        return std::any_of(contents.samples.begin(), contents.samples.end(), [&](const quicktime::JournalSamples& s) {
            return s.offset + uint64_t{s.bytesEach} * s.count > at;
        });
    }

    quicktime::SampleWriter::Options saved_;
    std::atomic<int> writes_{0};
    std::atomic<bool> done_{false}, cut_{false}, namesUnwritten_{false};
};

// A track of samples whose sizes go round `sizes`, sample n drawn as frame n of its track.
struct MixedTrack {
    std::vector<size_t> sizes;
    uint32_t seed;  // sets the track's frames apart from the other's

    size_t Bytes(uint32_t n) const { return sizes[n % sizes.size()]; }
    moviefixture::Bytes Sample(uint32_t n) const {
        moviefixture::Bytes sample(Bytes(n));
        DrawFrame(sample.data(), sample.size(), n + seed);
        return sample;
    }
};

// What a capture's movie holds of `track` after the cut: each sample it recovered is the one added, byte for
// byte; how many it recovered.
int32_t ExpectRecovered(Movie movie, long index, const MixedTrack& track) {
    const Media media = GetTrackMedia(GetMovieIndTrackType(movie, index, VideoMediaType, movieTrackMediaType));
    const int32_t count = media ? GetMediaSampleCount(media) : 0;
    movietest::ScopedHandle data;
    for (int32_t n = 0; n < count; ++n) {
        const moviefixture::Bytes expected = track.Sample(uint32_t(n));
        const OSErr err = GetMediaSample(media, data.get(), 0, nullptr, TimeValue(n) * kFrameDuration, nullptr,
                                         nullptr, nullptr, nullptr, 1, nullptr, nullptr);
        const auto* bytes = reinterpret_cast<const uint8_t*>(*data.get());
        const bool same = err == noErr && size_t(GetHandleSize(data.get())) == expected.size() &&
                          std::equal(expected.begin(), expected.end(), bytes);
        const bool zeros = err == noErr && std::all_of(bytes, bytes + GetHandleSize(data.get()),
                                                       [](uint8_t b) { return b == 0; });
        if (!same) {
            ADD_FAILURE() << "track " << index << ", sample " << n << " of " << count << " is not the one added ("
                          << (zeros ? "zeros" : "other bytes") << ", " << err << ")";
            break;
        }
    }
    return count;
}

// Samples under 64 KB go through the page cache, larger ones straight to the disk: the journal made safe and
// the power cut before any of a capture's first writes, every sample recovered is the one added, whatever
// sizes lie beside it.
TEST_F(CapturePowerCut, EverySampleRecoveredIsTheOneAddedWhereSmallSamplesLieBesideLargeOnes) {
    struct Mix {
        const char* what;
        std::vector<MixedTrack> tracks;
    };
    const Mix mixes[] = {
        {"a frame's sound beside each frame", {{{120 << 10}, 0}, {{6400}, 1 << 20}}},
        {"one track of 40 to 90 KB", {{{40 << 10, 90 << 10, 52 << 10, 71 << 10, 63 << 10, 66 << 10}, 0}}},
    };
    for (const Mix& mix : mixes) {
        for (int writes = 4; writes <= 9; ++writes) {
            SCOPED_TRACE(std::string(mix.what) + ", cut before write " + std::to_string(writes));
            LoopExt4 disk(folder_.path() / (std::to_string(mix.tracks.size()) + "-" + std::to_string(writes)),
                          uint64_t{32} << 20);
            if (!disk.Why().empty()) GTEST_SKIP() << "no ext4 of the test's own to cut the power of: " << disk.Why();
            const std::string path = (disk.MountPoint() / "capture.mov").string();
            {
                SafeOnDisk started;
                const CutAtWrite cut(disk, quicktime::CaptureJournalPath(path), writes);
                Handle ref = nullptr;
                OSType refType = 0;
                DataHandler storage = nullptr;
                ScopedMovie movie;
                ASSERT_EQ(QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref, &refType), noErr);
                ASSERT_EQ(CreateMovieStorage(ref, refType, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile,
                                             &storage, movie.out()),
                          noErr);
                ASSERT_TRUE(started.WaitFor(quicktime::SampleWriter::kBlock));
                const testsupport::Description description('v210', 720, 64);
                std::vector<Media> media;
                for (size_t t = 0; t < mix.tracks.size(); ++t) {
                    const Track track = NewMovieTrack(movie.get(), 720 << 16, 64 << 16, 0);
                    media.push_back(NewTrackMedia(track, VideoMediaType, kScale, ref, refType));
                    ASSERT_NE(media.back(), nullptr);
                }
                for (uint32_t n = 0; !cut.Done(); ++n) {
                    for (size_t t = 0; t < mix.tracks.size(); ++t) {
                        const moviefixture::Bytes sample = mix.tracks[t].Sample(n);
                        AddMediaSample2(media[t], sample.data(), sample.size(), kFrameDuration, 0,
                                        reinterpret_cast<SampleDescriptionHandle>(description.get()), 1, 0, nullptr);
                    }
                }
                ASSERT_TRUE(cut.Cut());
                EXPECT_FALSE(cut.NamedUnwritten()) << "the journal named samples not yet written";
                CloseMovieStorage(storage);
                DisposeHandle(ref);
            }
            ASSERT_TRUE(disk.Remount()) << disk.Why();
            ScopedMovie movie;
            int16_t refNum = 0;
            const OSErr opened = OpenMovieFile(path, &refNum, fsRdPerm);
            const OSErr read =
                opened == noErr ? NewMovieFromFile(movie.out(), refNum, nullptr, nullptr, 0, nullptr) : opened;
            CloseMovieFile(refNum);
            ASSERT_EQ(read, noErr) << GetMovieFileProblem();
            for (size_t t = 0; t < mix.tracks.size(); ++t) {
                EXPECT_GT(ExpectRecovered(movie.get(), long(t + 1), mix.tracks[t]), 0) << "track " << t + 1;
            }
        }
    }
}

// Cut in its first seconds, before its first sync, between the first two and after the second, a capture
// opens with what was made safe (perhaps nothing) and saves.
TEST_F(CapturePowerCut, ACaptureCutInItsFirstSecondsOpensAndSaves) {
    constexpr uint32_t kBurst = 20;
    for (const FrameShape shape : kCutShapes) {
        for (int syncs = 0; syncs <= 2; ++syncs) {
            SCOPED_TRACE(std::to_string(shape.Bytes()) + " bytes a frame, cut after sync " + std::to_string(syncs));
            LoopExt4 disk(folder_.path() / (std::to_string(shape.Bytes()) + "-" + std::to_string(syncs)),
                          uint64_t{32} << 20);
            if (!disk.Why().empty()) GTEST_SKIP() << "no ext4 of the test's own to cut the power of: " << disk.Why();
            const std::string path = (disk.MountPoint() / "capture.mov").string();
            uint32_t safe = 0;
            {
                SafeOnDisk synced;
                Capture capture(path, shape);
                ASSERT_TRUE(capture.ok());
                // Cut once the file has taken its place: before, the path holds what it held.
                ASSERT_TRUE(synced.WaitFor(quicktime::SampleWriter::kBlock));
                uint32_t n = 0;
                for (int sync = 1; sync <= syncs; ++sync) {
                    for (const uint32_t end = n + kBurst; n < end;) ASSERT_EQ(capture.AddFrame(n++), noErr);
                    ASSERT_TRUE(synced.WaitFor(quicktime::SampleWriter::kBlock + uint64_t{n} * shape.Bytes()));
                    safe = n;
                }
                // Not yet synced: on the disk or not.
                for (const uint32_t end = n + kBurst; n < end;) ASSERT_EQ(capture.AddFrame(n++), noErr);
                ASSERT_TRUE(disk.CutPower());
            }
            ASSERT_TRUE(disk.Remount()) << disk.Why();
            ScopedMovie movie;
            ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
            const Media media = GetTrackMedia(GetMovieIndTrackType(movie.get(), 1, VideoMediaType, movieTrackMediaType));
            const int32_t count = media ? GetMediaSampleCount(media) : 0;
            EXPECT_GE(count, int32_t(safe));
            if (media) ExpectFrames(media, shape, uint32_t(count), "after the power cut");
            ASSERT_EQ(SaveInPlace(movie.get()), noErr);
            ScopedMovie saved;
            ASSERT_EQ(OpenFromPath(path, saved.out()), noErr) << GetMovieFileProblem();
            EXPECT_EQ(GetMovieFileNotice(), "");
        }
    }
}

}  // namespace
