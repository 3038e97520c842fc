// A capture cut short reads back: a child process capturing into a movie
// file is killed part-way (before any save, or after a save in place from
// which it went on, and while its disk has stopped taking writes), and the
// file opens with every frame added more than a second before the kill,
// byte for byte, says it was recovered, and after a save in place is whole
// for our reader and for ffprobe. A journal that is damaged, cut short,
// another capture's or missing gives what it held before the damage, or a
// refusal that says why; so does a write queue's file left in /dev/shm.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/byteorder.h"
#include "capturefixture.h"
#include "capturekill.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/capture/samplewriter.h"

using namespace movietest;
using namespace capturetest;

namespace {

// What `ffprobe -v error` says of the file on its error output, and the packets it counts.
std::string Probe(const std::string& path, std::string* errors) {
    const std::string errorsPath = path + ".errors";
    std::string said;
    if (FILE* pipe = ::popen(("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                              path + " 2>" + errorsPath).c_str(), "r")) {
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, n);
        ::pclose(pipe);
    }
    const moviefixture::Bytes e = ReadAll(errorsPath);
    errors->assign(e.begin(), e.end());
    std::filesystem::remove(errorsPath);
    return said;
}

class CaptureRecovery : public ::testing::Test {
protected:
    std::string Path() const { return (folder_.path() / "capture.mov").string(); }
    testsupport::OutsideFolder folder_;
};

// Frames under 64 KB go through the page cache, larger ones straight to the disk.
constexpr FrameShape kShapes[] = {{96, 16}, {720, 64}};

TEST_F(CaptureRecovery, ACaptureKilledPartWayOpensWithEveryFrameAddedASecondBeforeAndASaveMakesItWhole) {
    // Saved in place part-way, the capture goes on into its file: what it added after the save is recovered too.
    // A disk that stops taking writes leaves the frames added since in the write queue, whose file outlives
    // the child.
    constexpr uint32_t kNever = UINT32_MAX;
    struct Case {
        FrameShape shape;
        uint32_t savedAt;  // after so many frames
        uint32_t stalledAt;  // the disk takes no more writes after so many frames
    };
    constexpr Case kCases[] = {{kShapes[0], kNever, kNever}, {kShapes[1], kNever, kNever}, {kShapes[0], 10, kNever},
                               {kShapes[1], 10, kNever},     {kShapes[0], kNever, 10},     {kShapes[1], kNever, 10},
                               {kShapes[1], 10, 20}};
    for (const auto [shape, savedAt, stalledAt] : kCases) {
        SCOPED_TRACE(testing::Message() << shape.Bytes() << " bytes, saved after " << savedAt << ", disk stalled after "
                                        << stalledAt);
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Adds a frame every few milliseconds until it is killed, saying how many were taken.
            ::close(reports[0]);
            StallingWriters();
            Capture capture(Path(), shape);
            for (uint32_t n = 0; capture.ok() && capture.AddFrame(n) == noErr; ++n) {
                const uint32_t taken = n + 1;
                if (taken == savedAt && (capture.ShowAll() != noErr || capture.SaveInPlace() != noErr)) break;
                if (taken == stalledAt) gDiskStalled = true;
                if (::write(reports[1], &taken, sizeof taken) != sizeof taken) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            ::_exit(1);
        }
        ::close(reports[1]);
        uint32_t taken = 0;
        // Frames added while the disk is stalled, far fewer than its queue holds.
        const uint32_t enough = stalledAt != kNever ? stalledAt + 20 : savedAt == kNever ? 20 : savedAt + 20;
        while (taken < enough && ::read(reports[0], &taken, sizeof taken) == sizeof taken) {
        }
        ASSERT_GE(taken, enough) << "the child's capture stopped";
        const uint32_t takenASecondBefore = taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        uint32_t said = 0;
        while (::read(reports[0], &said, sizeof said) == sizeof said) taken = said;
        ::close(reports[0]);

        ScopedMovie recovered;
        ASSERT_EQ(OpenFromPath(Path(), recovered.out()), noErr) << GetMovieFileProblem();
        EXPECT_NE(GetMovieFileNotice().find("recovered an interrupted capture"), std::string::npos)
            << GetMovieFileNotice();
        if (stalledAt != kNever) {
            EXPECT_NE(GetMovieFileNotice().find("taken from its write queue"), std::string::npos)
                << GetMovieFileNotice();
        }
        EXPECT_EQ(RingsOf(Path()), std::vector<std::string>{}) << "the write queue's file goes once it is in the file";
        EXPECT_TRUE(HasMovieChanged(recovered.get()));
        const int32_t count = GetMediaSampleCount(MediaOfType(recovered.get(), VideoMediaType));
        EXPECT_GE(count, int32_t(takenASecondBefore));
        EXPECT_LE(count, int32_t(taken) + 1) << "no more than the child added";
        ExpectFrames(MediaOfType(recovered.get(), VideoMediaType), shape, uint32_t(count), "recovered");

        ASSERT_EQ(SaveInPlace(recovered.get()), noErr);
        EXPECT_FALSE(std::filesystem::exists(quicktime::CaptureJournalPath(Path()))) << "the saved file needs no journal";
        ScopedMovie saved;
        ASSERT_EQ(OpenFromPath(Path(), saved.out()), noErr) << GetMovieFileProblem();
        EXPECT_EQ(GetMovieFileNotice(), "");
        ExpectFrames(MediaOfType(saved.get(), VideoMediaType), shape, uint32_t(count), "saved");
        if (!HaveFfmpeg()) continue;
        std::string errors;
        EXPECT_EQ(Probe(Path(), &errors), std::to_string(count) + "\n");
        EXPECT_EQ(errors, "");
    }
    if (!HaveFfmpeg()) GTEST_SKIP() << "read back by our reader only: ffprobe is not installed (scripts/setup installs it)";
}

// Where the journal's records of samples start, in order.
std::vector<size_t> SampleRecords(const moviefixture::Bytes& journal) {
    std::vector<size_t> found;
    for (size_t at = 28; at + 8 <= journal.size(); at += load_be32(&journal[at])) {
        if (load_be32(&journal[at + 4]) == 'smpl') found.push_back(at);
        if (load_be32(&journal[at]) == 0) break;
    }
    return found;
}

TEST_F(CaptureRecovery, ADamagedJournalGivesTheFramesBeforeTheDamageOrSaysWhyItGivesNone) {
    constexpr FrameShape kShape{720, 64};
    constexpr uint32_t kFrames = 8;
    enum class Damage { none, cutInRecord, byteFlipped, otherCapture, missing, pastTheFile, stillWritten };
    struct Case {
        Damage damage;
        int32_t frames;  // -1: the file does not open
        const char* said;  // in the notice, or in the problem when it does not open
    };
    constexpr Case kCases[] = {
        {Damage::none, kFrames, "recovered an interrupted capture: 8 samples in 1 tracks"},
        {Damage::cutInRecord, 5, "its journal ends early: a record cut short"},
        {Damage::byteFlipped, 3, "its journal ends early: a damaged record"},
        {Damage::otherCapture, -1, "its journal belongs to another capture"},
        {Damage::missing, -1, "an interrupted capture without its journal"},
        {Damage::pastTheFile, 6, "(and 2 added that never reached the file)"},
        // Read back while another capture writes it, a movie saved into it would be written over.
        {Damage::stillWritten, -1, "a capture still being written"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.said);
        auto capture = std::make_unique<Capture>(Path(), kShape);
        ASSERT_TRUE(capture->ok());
        for (uint32_t n = 0; n < kFrames; ++n) ASSERT_EQ(capture->AddFrame(n), noErr);
        if (c.damage != Damage::stillWritten) capture.reset();
        const std::string journalPath = quicktime::CaptureJournalPath(Path());
        moviefixture::Bytes journal = ReadAll(journalPath);
        const std::vector<size_t> samples = SampleRecords(journal);
        if (c.damage != Damage::stillWritten) {
            ASSERT_EQ(samples.size(), size_t{kFrames});
        }
        switch (c.damage) {
        case Damage::none:
        case Damage::stillWritten: break;
        case Damage::cutInRecord: journal.resize(samples[5] + 10); break;
        case Damage::byteFlipped: journal[samples[3] + 20] ^= 0x40; break;
        case Damage::otherCapture: journal[20] ^= 1; break;
        case Damage::missing: journal.clear(); break;
        case Damage::pastTheFile: std::filesystem::resize_file(Path(), 4096 + 6 * kShape.Bytes()); break;
        }
        if (c.damage == Damage::missing) {
            std::filesystem::remove(journalPath);
        } else if (c.damage != Damage::stillWritten) {
            std::ofstream(journalPath, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(journal.data()), std::streamsize(journal.size()));
        }
        ScopedMovie movie;
        const OSErr err = OpenFromPath(Path(), movie.out());
        if (c.frames < 0) {
            EXPECT_NE(err, noErr);
            EXPECT_NE(GetMovieFileProblem().find(c.said), std::string::npos) << GetMovieFileProblem();
            continue;
        }
        ASSERT_EQ(err, noErr) << GetMovieFileProblem();
        EXPECT_NE(GetMovieFileNotice().find(c.said), std::string::npos) << GetMovieFileNotice();
        ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, uint32_t(c.frames), c.said);
    }
}

// After a save in place the journal names only the frames added since: the
// saved movie opens as saved whatever befalls that journal, and with the
// frames it names before any damage.
TEST_F(CaptureRecovery, AJournalAfterASaveAddsItsFramesToTheSavedMovieOrNothing) {
    constexpr FrameShape kShape{720, 64};
    constexpr uint32_t kSaved = 4, kAfter = 4;
    enum class Damage { none, byteFlipped, otherCapture, missing, pastTheFile };
    struct Case {
        Damage damage;
        uint32_t frames;
        const char* said;  // the notice
    };
    constexpr Case kCases[] = {
        {Damage::none, kSaved + kAfter, "recovered an interrupted capture: 4 samples in 1 tracks"},
        {Damage::byteFlipped, kSaved + 2, "its journal ends early: a damaged record"},
        {Damage::otherCapture, kSaved, ""},
        {Damage::missing, kSaved, ""},
        {Damage::pastTheFile, kSaved + kAfter - 1, "(and 1 added that never reached the file)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.damage));
        {
            Capture capture(Path(), kShape);
            ASSERT_TRUE(capture.ok());
            for (uint32_t n = 0; n < kSaved; ++n) ASSERT_EQ(capture.AddFrame(n), noErr);
            ASSERT_EQ(capture.ShowAll(), noErr);
            ASSERT_EQ(capture.SaveInPlace(), noErr);
            for (uint32_t n = kSaved; n < kSaved + kAfter; ++n) ASSERT_EQ(capture.AddFrame(n), noErr);
        }
        const std::string journalPath = quicktime::CaptureJournalPath(Path());
        moviefixture::Bytes journal = ReadAll(journalPath);
        const std::vector<size_t> samples = SampleRecords(journal);
        ASSERT_EQ(samples.size(), size_t{kAfter});
        switch (c.damage) {
        case Damage::none:
        case Damage::missing: break;
        case Damage::byteFlipped: journal[samples[2] + 20] ^= 0x40; break;
        case Damage::otherCapture: journal[20] ^= 1; break;
        case Damage::pastTheFile:
            std::filesystem::resize_file(Path(), std::filesystem::file_size(Path()) - kShape.Bytes());
            break;
        }
        if (c.damage == Damage::missing) {
            std::filesystem::remove(journalPath);
        } else {
            std::ofstream(journalPath, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(journal.data()), std::streamsize(journal.size()));
        }
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(Path(), movie.out()), noErr) << GetMovieFileProblem();
        if (*c.said == 0) {
            EXPECT_EQ(GetMovieFileNotice(), "");
        } else {
            EXPECT_NE(GetMovieFileNotice().find(c.said), std::string::npos) << GetMovieFileNotice();
        }
        EXPECT_EQ(HasMovieChanged(movie.get()), c.frames > kSaved);
        ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, c.frames, c.said);
    }
}

// Where the records of the entries whole in the ring lie, by the frame each holds.
std::map<uint32_t, size_t> RingRecords(const moviefixture::Bytes& ring, FrameShape shape) {
    std::map<uint32_t, size_t> records;
    const uint64_t entries = load_le64(&ring[kRingEntriesAt]);
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t record = kRingTableAt + i * kRingEntryBytes;
        if (load_le32(&ring[record]) == 1) {
            records[uint32_t((load_le64(&ring[record + kRingEntryAt]) - 4096) / shape.Bytes())] = record;
        }
    }
    return records;
}

TEST_F(CaptureRecovery, ADamagedOrForeignWriteQueueGivesTheFramesBeforeTheDamageAndMisleadsNothing) {
    // Frames of whole blocks: each frame's place in the file is known.
    constexpr FrameShape kShape{720, 64};
    constexpr uint32_t kFrames = 8;
    enum class Damage { none, sampleByte, recordByte, header, otherCapture, outsideTheData, cutShort, othersMayWrite };
    struct Case {
        Damage damage;
        int32_t lostFrom;  // the first queued frame lost, counted from the first queued; -1: none
        const char* said;  // in the notice, or the problem when the file does not open
    };
    constexpr Case kCases[] = {
        {Damage::none, -1, "writes still queued when it stopped were taken from its write queue"},
        {Damage::sampleByte, 2, "damaged bytes in sequence"},
        {Damage::recordByte, 1, "entries missing before sequence"},
        {Damage::header, 0, "a damaged write queue's file"},
        {Damage::otherCapture, 0, "the write queue of another capture"},
        // Written where it was told, the entry would overwrite the file's header.
        {Damage::outsideTheData, 0, "entries missing before sequence"},
        {Damage::cutShort, 0, "a write queue's file of impossible sizes"},
        {Damage::othersMayWrite, 0, "it is not the capture's own file"},
    };
    KillWhileStalled(Path(), kShape, kFrames, 3);
    const std::vector<std::string> rings = RingsOf(Path());
    ASSERT_EQ(rings.size(), size_t{1});
    const moviefixture::Bytes file = ReadAll(Path()), journal = ReadAll(quicktime::CaptureJournalPath(Path()));
    const moviefixture::Bytes ring = ReadAll(rings[0]);
    const std::map<uint32_t, size_t> records = RingRecords(ring, kShape);
    ASSERT_GE(records.size(), size_t{3}) << "frames queued behind the stalled disk";
    const uint32_t firstQueued = records.begin()->first;
    ASSERT_EQ(records.rbegin()->first, kFrames - 1);
    const auto write = [](const std::string& path, const moviefixture::Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.said);
        moviefixture::Bytes damaged = ring;
        const size_t record = records.at(firstQueued + uint32_t(std::max(c.lostFrom, 0)));
        const uint64_t samplesAt = ring.size() - load_le64(&ring[kRingSampleBytesAt]);
        switch (c.damage) {
        case Damage::none: break;
        case Damage::sampleByte: damaged[samplesAt + load_le64(&ring[record + kRingEntryRingAt]) + 100] ^= 0x40; break;
        case Damage::recordByte: damaged[record + kRingEntryAt] ^= 1; break;
        case Damage::header: damaged[kRingIdAt] ^= 1; break;
        case Damage::otherCapture:
            damaged[kRingIdAt] ^= 1;
            store_le32(&damaged[kRingCrcAt], quicktime::Crc32(&damaged[kRingIdAt], kRingFixedEnd - kRingIdAt));
            break;
        case Damage::outsideTheData:
            store_le64(&damaged[record + kRingEntryAt], 0);
            store_le32(&damaged[record + kRingEntryCrcAt], quicktime::Crc32(&damaged[record + 8], kRingEntryBytes - 8));
            break;
        case Damage::cutShort: damaged.resize(damaged.size() - 4096); break;
        case Damage::othersMayWrite: break;
        }
        write(Path(), file);
        write(quicktime::CaptureJournalPath(Path()), journal);
        write(rings[0], damaged);
        const bool othersMayWrite = c.damage == Damage::othersMayWrite;
        std::filesystem::permissions(rings[0], std::filesystem::perms(othersMayWrite ? 0666 : 0600));
        const uint32_t expected = c.lostFrom < 0 ? kFrames : firstQueued + uint32_t(c.lostFrom);
        ScopedMovie movie;
        const OSErr err = OpenFromPath(Path(), movie.out());
        if (expected == 0) {
            EXPECT_NE(err, noErr);
            EXPECT_NE(GetMovieFileProblem().find(c.said), std::string::npos) << GetMovieFileProblem();
        } else {
            ASSERT_EQ(err, noErr) << GetMovieFileProblem();
            EXPECT_NE(GetMovieFileNotice().find(c.said), std::string::npos) << GetMovieFileNotice();
            ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, expected, c.said);
        }
        // A ring whose entries went into the file goes; one that is not the capture's stays as it was.
        EXPECT_EQ(std::filesystem::exists(rings[0]), c.lostFrom == 0) << c.said;
    }
    std::filesystem::remove(rings[0]);
}

}  // namespace
