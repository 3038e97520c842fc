// A capture cut short reads back: a child process capturing into a movie
// file is killed part-way (before any save, or after a save in place from
// which it went on), and the file opens with every frame added more than
// a second before the kill, byte for byte, says it was recovered, and
// after a save in place is whole for our reader and for ffprobe. A journal
// that is damaged, cut short, another capture's or missing gives what it
// held before the damage, or a refusal that says why.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/byteorder.h"
#include "movietestsupport.h"
#include "quicktime/capturejournal.h"
#include "quicktime/moviestorage.h"
#include "support/description.h"

using namespace movietest;

namespace {

constexpr TimeScale kScale = 30000;
constexpr TimeValue kFrameDuration = 1001;

// Frame n's bytes, different in every frame.
moviefixture::Bytes Frame(FrameShape shape, uint32_t n) {
    moviefixture::Bytes frame(shape.Bytes());
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 13 + n * 101 + (i >> 10));
    return frame;
}

// A movie made with its storage whose one video track writes into its file, as a capture makes it; the
// movie is never added to the file.
class Capture {
public:
    Capture(const std::string& path, FrameShape shape) : shape_(shape), description_('v210', shape.width, shape.height) {
        ok_ = QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref_, &refType_) == noErr &&
              CreateMovieStorage(ref_, refType_, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile, &storage_,
                                 movie_.out()) == noErr;
        track_ = ok_ ? NewMovieTrack(movie_.get(), shape.width << 16, shape.height << 16, 0) : nullptr;
        media_ = track_ ? NewTrackMedia(track_, VideoMediaType, kScale, ref_, refType_) : nullptr;
        ok_ = media_ != nullptr;
    }
    ~Capture() {
        if (storage_) CloseMovieStorage(storage_);
        DisposeHandle(ref_);
    }
    bool ok() const { return ok_; }
    OSErr Add(uint32_t n) {
        const moviefixture::Bytes frame = Frame(shape_, n);
        return AddMediaSample2(media_, frame.data(), frame.size(), kFrameDuration, 0,
                               reinterpret_cast<SampleDescriptionHandle>(description_.get()), 1, 0, nullptr);
    }

    // The track shows what was added so far, and the movie goes into its file; later frames go on into it.
    OSErr SaveInPlace() {
        if (const OSErr err = InsertMediaIntoTrack(track_, 0, 0, GetMediaDuration(media_), fixed1)) return err;
        return UpdateMovieInStorage(movie_.get(), storage_);
    }

private:
    FrameShape shape_;
    testsupport::Description description_;
    bool ok_ = false;
    Handle ref_ = nullptr;
    OSType refType_ = 0;
    DataHandler storage_ = nullptr;
    ScopedMovie movie_;
    Track track_ = nullptr;
    Media media_ = nullptr;
};

// Whether the movie's video media holds frames 0 to count - 1 and no more.
void ExpectFrames(Movie movie, FrameShape shape, uint32_t count, const std::string& what) {
    const Media media = MediaOfType(movie, VideoMediaType);
    ASSERT_NE(media, nullptr) << what;
    EXPECT_EQ(GetMediaSampleCount(media), int32_t(count)) << what;
    ScopedHandle data;
    for (uint32_t n = 0; n < count; ++n) {
        const OSErr err = GetMediaSample(media, data.get(), 0, nullptr, TimeValue(n) * kFrameDuration, nullptr, nullptr,
                                         nullptr, nullptr, 1, nullptr, nullptr);
        const moviefixture::Bytes expected = Frame(shape, n);
        const auto* bytes = reinterpret_cast<const uint8_t*>(*data.get());
        if (err != noErr || size_t(GetHandleSize(data.get())) != expected.size() ||
            !std::equal(expected.begin(), expected.end(), bytes)) {
            ADD_FAILURE() << what << ": frame " << n << " differs (" << err << ")";
            return;
        }
    }
}

// Saves the movie in place into the file it was opened from.
OSErr SaveInPlace(Movie movie, const std::string& path) {
    Handle ref = nullptr;
    OSType refType = 0;
    DataHandler storage = nullptr;
    OSErr err = QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref, &refType);
    if (err == noErr) err = OpenMovieStorage(ref, refType, kDataHCanRead | kDataHCanWrite, &storage);
    if (err == noErr) err = UpdateMovieInStorage(movie, storage);
    if (storage) CloseMovieStorage(storage);
    DisposeHandle(ref);
    return err;
}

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
    constexpr uint32_t kNoSave = UINT32_MAX;
    struct Case {
        FrameShape shape;
        uint32_t savedAt;  // after so many frames
    };
    constexpr Case kCases[] = {{kShapes[0], kNoSave}, {kShapes[1], kNoSave}, {kShapes[0], 10}, {kShapes[1], 10}};
    for (const auto [shape, savedAt] : kCases) {
        SCOPED_TRACE(testing::Message() << shape.Bytes() << " bytes, saved after " << savedAt);
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Adds a frame every few milliseconds until it is killed, saying how many were taken.
            ::close(reports[0]);
            Capture capture(Path(), shape);
            for (uint32_t n = 0; capture.ok() && capture.Add(n) == noErr; ++n) {
                const uint32_t taken = n + 1;
                if (taken == savedAt && capture.SaveInPlace() != noErr) break;
                if (::write(reports[1], &taken, sizeof taken) != sizeof taken) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            ::_exit(1);
        }
        ::close(reports[1]);
        uint32_t taken = 0;
        const uint32_t enough = savedAt == kNoSave ? 20 : savedAt + 20;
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
        EXPECT_TRUE(HasMovieChanged(recovered.get()));
        const int32_t count = GetMediaSampleCount(MediaOfType(recovered.get(), VideoMediaType));
        EXPECT_GE(count, int32_t(takenASecondBefore));
        EXPECT_LE(count, int32_t(taken) + 1) << "no more than the child added";
        ExpectFrames(recovered.get(), shape, uint32_t(count), "recovered");

        ASSERT_EQ(SaveInPlace(recovered.get(), Path()), noErr);
        EXPECT_FALSE(std::filesystem::exists(quicktime::CaptureJournalPath(Path()))) << "the saved file needs no journal";
        ScopedMovie saved;
        ASSERT_EQ(OpenFromPath(Path(), saved.out()), noErr) << GetMovieFileProblem();
        EXPECT_EQ(GetMovieFileNotice(), "");
        ExpectFrames(saved.get(), shape, uint32_t(count), "saved");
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
        for (uint32_t n = 0; n < kFrames; ++n) ASSERT_EQ(capture->Add(n), noErr);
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
        ExpectFrames(movie.get(), kShape, uint32_t(c.frames), c.said);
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
            for (uint32_t n = 0; n < kSaved; ++n) ASSERT_EQ(capture.Add(n), noErr);
            ASSERT_EQ(capture.SaveInPlace(), noErr);
            for (uint32_t n = kSaved; n < kSaved + kAfter; ++n) ASSERT_EQ(capture.Add(n), noErr);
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
        ExpectFrames(movie.get(), kShape, c.frames, c.said);
    }
}

}  // namespace
