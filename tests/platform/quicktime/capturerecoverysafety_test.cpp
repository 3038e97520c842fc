// A capture cut short is read back safely: a journal or write queue that
// claims more than a writer makes is bounded by what its files hold, an
// open that runs out of memory fails with a reason, recovery writes only
// into the files it read and only into the recovering user's own (another
// user's capture is recovered in memory), a lock anyone who may read the
// journal can take does not hold recovery up, captures keep to the
// user's umask, and another user's file at a write queue's name in /dev/shm
// is neither followed nor removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/byteorder.h"
#include "capturefixture.h"
#include "capturekill.h"
#include "foundation/log.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/capture/samplewriter.h"
#include "quicktime/movies/moviestorage.h"
#include "support/systemcallhold.h"

using namespace movietest;
using namespace capturetest;

namespace {

constexpr FrameShape kShape{720, 64};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class CaptureRecoverySafety : public ::testing::Test {
protected:
    std::string Path() const { return (folder_.path() / "capture.mov").string(); }
    std::string JournalPath() const { return quicktime::CaptureJournalPath(Path()); }
    // A capture of `frames` frames cut short before its movie was added.
    void CutShort(uint32_t frames) {
        Capture capture(Path(), kShape);
        ASSERT_TRUE(capture.ok());
        for (uint32_t n = 0; n < frames; ++n) ASSERT_EQ(capture.AddFrame(n), noErr);
    }
    // A file of the user's outside the folder, holding kSecret, that nothing may write through a link.
    std::string PrivateFile() const {
        const std::string target = (elsewhere_.path() / "private").string();
        WriteAll(target, kSecret);
        return target;
    }
    // The write queue's file that a capture killed while its disk stalled left; empty unless it left one.
    std::string KilledWhileStalled() const {
        KillWhileStalled(Path(), kShape, 8, 3);
        const std::vector<std::string> rings = RingsOf(Path());
        return rings.size() == 1 ? rings[0] : std::string();
    }
    const moviefixture::Bytes kSecret = moviefixture::Bytes(8192, 0x5a);
    testsupport::OutsideFolder folder_, elsewhere_;
};

TEST_F(CaptureRecoverySafety, AJournalMakesTheTablesHoldNoMoreThanTheFileCould) {
    // Each case adds records to the journal of two frames, which a writer never makes.
    struct Case {
        const char* name;
        uint32_t bytesEach, count, records;
        uint64_t offset;
        const char* said;
    };
    const uint64_t first = quicktime::SampleWriter::kBlock;
    const Case kCases[] = {
        // Counted "wholly in the file", a billion samples of no bytes took 12 GB.
        {"a billion video samples of no bytes", 0, 1000000000, 1, first, "video samples of no bytes"},
        {"the first frame named again and again", uint32_t(kShape.Bytes()), 1, 200000, first,
         "samples over those the journal named before them"},
        {"a run over the second frame", 1, 2, 1, first + kShape.Bytes(), "samples over those"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CutShort(2);
        moviefixture::Bytes journal = ReadAll(JournalPath());
        quicktime::JournalRecords more;
        for (uint32_t r = 0; r < c.records; ++r) more.Samples({1, c.offset, c.bytesEach, c.count, 1, 1, true});
        journal.insert(journal.end(), more.Bytes().begin(), more.Bytes().end());
        WriteAll(JournalPath(), journal);
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(Path(), movie.out()), noErr) << GetMovieFileProblem();
        EXPECT_NE(GetMovieFileNotice().find(c.said), std::string::npos) << GetMovieFileNotice();
        ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, 2, c.name);
    }
}

TEST_F(CaptureRecoverySafety, AWriteQueueClaimingMoreThanAWriterMakesIsRefusedWithoutBeingRead) {
    // /dev/shm keeps a file of any size in sparse pages: the sizes claimed cost nothing to make.
    struct Case {
        const char* name;
        uint64_t entries, sampleBytes, entryBytes;  // 0: as the writer left it
        const char* said;
    };
    constexpr uint64_t kGB = uint64_t{1} << 30;
    constexpr Case kCases[] = {
        {"a sample of 64 GB in a ring of 256 GB", 0, 256 * kGB, 64 * kGB, "a write queue's file of impossible sizes"},
        {"a million entries", uint64_t{1} << 20, 0, 0, "a write queue's file of impossible sizes"},
        {"a sample larger than a slot of its ring", 0, 0, (uint64_t{4} << 20) / 4 + 4096, "an entry out of bounds"},
    };
    KillWhileStalled(Path(), kShape, 8, 3);
    const std::vector<std::string> rings = RingsOf(Path());
    ASSERT_EQ(rings.size(), size_t{1});
    const moviefixture::Bytes file = ReadAll(Path()), journal = ReadAll(JournalPath()), ring = ReadAll(rings[0]);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint64_t entries = c.entries ? c.entries : load_le64(&ring[kRingEntriesAt]);
        const uint64_t sampleBytes = c.sampleBytes ? c.sampleBytes : load_le64(&ring[kRingSampleBytesAt]);
        uint64_t samplesAt = 0;
        moviefixture::Bytes damaged = RingHeaderClaiming(ring, entries, sampleBytes, &samplesAt);
        if (c.entryBytes) {
            // Every entry whole in the ring claims the size.
            const uint64_t was = load_le64(&ring[kRingEntriesAt]);
            damaged.insert(damaged.end(), ring.begin() + kRingTableAt, ring.begin() + kRingTableAt + was * kRingEntryBytes);
            for (uint64_t i = 0; i < was; ++i) {
                uint8_t* record = &damaged[kRingTableAt + i * kRingEntryBytes];
                store_le64(record + kRingEntryBytesAt, c.entryBytes);
                store_le32(record + kRingEntryCrcAt, quicktime::Crc32(record + 8, kRingEntryBytes - 8));
            }
        }
        WriteAll(Path(), file);
        WriteAll(JournalPath(), journal);
        WriteAll(rings[0], damaged);
        std::filesystem::permissions(rings[0], std::filesystem::perms(0600));
        std::filesystem::resize_file(rings[0], samplesAt + sampleBytes);
        // Only the frames the disk took before its stall (on a busy machine, perhaps none: then nothing opens).
        const auto onDisk = uint32_t((file.size() - 4096) / kShape.Bytes());
        ScopedMovie movie;
        const OSErr err = OpenFromPath(Path(), movie.out());
        if (onDisk == 0) {
            EXPECT_NE(err, noErr);
            EXPECT_NE(GetMovieFileProblem().find(c.said), std::string::npos) << GetMovieFileProblem();
            continue;
        }
        ASSERT_EQ(err, noErr) << GetMovieFileProblem();
        EXPECT_NE(GetMovieFileNotice().find(c.said), std::string::npos) << GetMovieFileNotice();
        ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, onDisk, c.name);
    }
    std::filesystem::remove(rings[0]);
}

TEST_F(CaptureRecoverySafety, AnOpenThatRunsOutOfMemoryFailsWithAReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#endif
    CutShort(2);
    // A journal that holds more than the memory left (sparse pages would not be read): reading it needs more.
    {
        std::ofstream journal(JournalPath(), std::ios::binary | std::ios::app);
        const std::string block(size_t{8} << 20, '\xff');
        for (int n = 0; n < 40; ++n) journal.write(block.data(), std::streamsize(block.size()));
        ASSERT_TRUE(journal.good());
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{size_t{256} << 20, size_t{256} << 20};
        rlimit was{};
        ::getrlimit(RLIMIT_AS, &was);
        // Room for what the process holds now, and not for the journal.
        std::ifstream status("/proc/self/status");
        size_t held = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0) held = std::stoull(line.substr(7)) << 10;
        }
        const rlimit tight{held + limit.rlim_cur, was.rlim_max};
        if (::setrlimit(RLIMIT_AS, &tight) != 0) ::_exit(3);
        Movie movie = nullptr;
        const OSErr err = OpenFromPath(Path(), &movie);
        ::_exit(err == memFullErr && GetMovieFileProblem().find("not enough memory") != std::string::npos ? 0
               : err == noErr                                                                            ? 1
                                                                                                         : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the open ended the process (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it opened, 2: another error, 3: no limit could be set";
}

// The files recovery reads and then writes into, each of which an attacker
// who owns the folder swaps for a link to another file while recovery is held
// at its open of the capture's write queue: after that open it writes the
// queued samples into the movie file and their records into the journal.
struct Swapped {
    const char* name;
    bool journal;  // or the movie file
};
constexpr Swapped kSwapped[] = {{"the journal", true}, {"the movie file", false}};

// Runs `recover` in a child held when it opens the write queue `ring`, while `swapped` is made a link to `target`;
// "" once the child ended with 0, else why not.
std::string RecoverWhileSwapped(const std::string& ring, const std::string& swapped, const std::string& target,
                                const std::function<int()>& recover) {
    const auto swap = [&] {
        const std::string link = swapped + ".swap";
        return ::symlink(target.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), swapped.c_str()) == 0;
    };
    return testsupport::HoldAt(testsupport::OpenedFileEndingWith("the write queue is opened", ring), recover, swap);
}

TEST_F(CaptureRecoverySafety, AFileSwappedForALinkWhileItsCaptureIsRecoveredIsWrittenOnlyWhereItWasRead) {
    for (const Swapped& swapped : kSwapped) {
        SCOPED_TRACE(swapped.name);
        const std::string target = PrivateFile();
        const std::string ring = KilledWhileStalled();
        ASSERT_NE(ring, "");
        const std::string said = RecoverWhileSwapped(ring, swapped.journal ? JournalPath() : Path(), target, [&] {
            Movie movie = nullptr;
            if (OpenFromPath(Path(), &movie) != noErr) return 1;
            // All eight frames: those the disk took and those taken from the write queue.
            const bool whole = FramesAre(MediaOfType(movie, VideoMediaType), kShape, 8);
            DisposeMovie(movie);
            return whole ? 0 : 2;
        });
        EXPECT_EQ(said, "") << "1: it did not open, 2: not all frames were recovered";
        EXPECT_EQ(ReadAll(target), kSecret) << "recovery wrote through the link";
        std::filesystem::remove(Path());
        std::filesystem::remove(JournalPath());
    }
}

// Whether the test runs with the right to act as other users.
bool MayBeAnyone() { return ::geteuid() == 0; }

// Users the machine need not know: ids are all the kernel needs.
constexpr uid_t kOwner = 4242, kOther = 4343;

TEST_F(CaptureRecoverySafety, ACaptureOfAnotherUserIsRecoveredInMemoryAndItsFilesAreLeftAsTheyAre) {
    if (!MayBeAnyone()) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
    testsupport::OutsideFolder elsewhere;
    const std::string target = (elsewhere.path() / "private").string();
    const moviefixture::Bytes secret(8192, 0x5a);
    // Recovered by root, and by another user who may read the capture and write the target.
    for (const uid_t recoverer : {uid_t{0}, kOther}) {
        SCOPED_TRACE(testing::Message() << "recovered as user " << recoverer);
        WriteAll(target, secret);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0777), 0);
        KillWhileStalled(Path(), kShape, 8, 3);
        const std::vector<std::string> rings = RingsOf(Path());
        ASSERT_EQ(rings.size(), size_t{1});
        for (const std::string& file : {Path(), JournalPath(), rings[0], folder_.path().string()}) {
            ASSERT_EQ(::chown(file.c_str(), kOwner, kOwner), 0) << file;
        }
        // As the attacker's own would be: readable by anyone, written by its owner alone.
        ASSERT_EQ(::chmod(rings[0].c_str(), 0644), 0);
        ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
        const moviefixture::Bytes file = ReadAll(Path()), ring = ReadAll(rings[0]);
        const std::string said = RecoverWhileSwapped(rings[0], JournalPath(), target, [&] {
            if (recoverer != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(recoverer, recoverer, recoverer) != 0 ||
                                   ::setresuid(recoverer, recoverer, recoverer) != 0)) {
                return 10;
            }
            Movie movie = nullptr;
            // A disk that stalled before it took a frame leaves them all in the write queue, which is not
            // taken: then the file does not open, and says why.
            if (OpenFromPath(Path(), &movie) != noErr) {
                const std::string problem = GetMovieFileProblem();
                std::fprintf(stderr, "the movie does not open: %s\n", problem.c_str());
                return problem.find("is left as it is: the movie file is another user's") == std::string::npos ? 11 : 0;
            }
            if (GetMovieFileNotice().find("kept in memory only, since the movie file is another user's") ==
                std::string::npos) {
                return 12;
            }
            if (GetMovieFileNotice().find("is left as it is") == std::string::npos) return 13;
            if (GetMediaSampleCount(MediaOfType(movie, VideoMediaType)) < 1) return 14;
            // Saved in place it would be written into the other user's file.
            if (SaveInPlace(movie) == noErr) return 15;
            DisposeMovie(movie);
            return 0;
        });
        EXPECT_EQ(said, "") << "10 cannot act as the user, 11 did not open or say why, 12 not said to be in memory, "
                            << "13 the write queue not said to be left, 14 no frames, 15 saved in place";
        EXPECT_EQ(ReadAll(target), secret) << "recovery wrote through the link";
        EXPECT_EQ(ReadAll(Path()), file) << "recovery wrote into another user's movie";
        EXPECT_EQ(ReadAll(rings[0]), ring) << "the write queue is its owner's to recover";
        std::filesystem::remove(rings[0]);
        std::filesystem::remove(JournalPath());
    }
}

// Files put at write queues' names, removed however the test ends.
class Planted {
public:
    Planted() = default;
    ~Planted() {
        for (const std::string& path : paths_) std::filesystem::remove(path);
    }
    Planted(const Planted&) = delete;
    Planted& operator=(const Planted&) = delete;

    // A link at `path` to `target`, or a copy of `bytes`; another user's where the test may act as one.
    void Link(const std::string& path, const std::string& target) {
        paths_.push_back(path);
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
        if (MayBeAnyone()) {
            ASSERT_EQ(::lchown(path.c_str(), kOwner, kOwner), 0);
        }
    }
    void Copy(const std::string& path, const moviefixture::Bytes& bytes) {
        paths_.push_back(path);
        WriteAll(path, bytes);
        ASSERT_EQ(::chown(path.c_str(), kOwner, kOwner), 0);
    }

private:
    std::vector<std::string> paths_;
};

// Names in /dev/shm are anyone's to take, and the capture's identifier is in its movie file. A new capture
// into the movie file removes the queue a killed capture left, and neither follows nor removes what another
// user put beside it under the capture's names; a capture whose samples wait keeps them under a name no one
// could take before it.
TEST_F(CaptureRecoverySafety, AnotherUsersFileAtAWriteQueuesNameIsNeitherFollowedNorRemoved) {
    const std::string target = PrivateFile();
    const std::string left = KilledWhileStalled();
    ASSERT_NE(left, "");
    const moviefixture::Bytes ring = ReadAll(left);
    // The killed capture's queue is named <capture>-<start>-<random part>.ring.
    const std::string names = left.substr(0, left.rfind('-', left.rfind('-') - 1) + 1);
    {
        Planted planted;
        planted.Link(names + "8192-0.ring", target);
        // A write queue of the capture's in all but its owner.
        if (MayBeAnyone()) planted.Copy(names + "12288-0.ring", ring);
        {
            Capture capture(Path(), kShape);
            ASSERT_TRUE(capture.ok());
        }
        EXPECT_FALSE(std::filesystem::exists(left)) << "the killed capture's write queue outlived its movie";
        EXPECT_TRUE(std::filesystem::is_symlink(names + "8192-0.ring")) << "the link was removed";
        if (MayBeAnyone()) {
            EXPECT_EQ(ReadAll(names + "12288-0.ring"), ring) << "another user's file was changed";
        }
    }
    EXPECT_EQ(ReadAll(target), kSecret) << "written through the link";

    // Names a new capture's write queue could take, planted before any sample waits.
    std::atomic<bool> stalled{true};
    quicktime::SampleWriter::Options options;
    options.beforeWrite = [&](uint64_t) {
        while (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    OSErr err = noErr;
    const fnd::LogCapture log;
    const std::shared_ptr<quicktime::SampleWriter> writer = quicktime::SampleWriter::Create(Path(), &err, options);
    ASSERT_NE(writer, nullptr) << err;
    const moviefixture::Bytes file = ReadAll(Path());
    quicktime::CaptureId id;
    std::copy_n(file.begin() + quicktime::kCaptureIdMarkAt + 4, id.size(), id.begin());
    const std::string guess = std::string(quicktime::kCaptureRingFolder) + "/" +
                              quicktime::CaptureRingPrefix(id, quicktime::SampleWriter::kBlock);
    {
        Planted planted;
        for (const char* part : {"", "0", "0000000000000000", "ffffffffffffffff"}) planted.Link(guess + part + ".ring", target);
        const moviefixture::Bytes frame = Frame(kShape, 0);
        uint64_t offset = 0;
        quicktime::SampleWriter::Failure failure;
        EXPECT_EQ(writer->Append(frame.data(), frame.size(), &offset, &failure), noErr);
        const auto waited = std::chrono::steady_clock::now();
        while (writer->QueueFigures().samplesKept < 1 && !log.contains("cannot be kept outside the program") &&
               std::chrono::steady_clock::now() - waited < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(writer->QueueFigures().samplesKept, 1u) << ::testing::PrintToString(log.messages());
        stalled = false;
        EXPECT_EQ(writer->Close().err, noErr);
        EXPECT_TRUE(std::filesystem::is_symlink(guess + "0.ring")) << "the link was removed";
    }
    EXPECT_EQ(ReadAll(target), kSecret) << "written through the link";
}

TEST_F(CaptureRecoverySafety, ALockAnyoneWhoMayReadTheJournalCanTakeDoesNotHoldUpRecovery) {
    CutShort(3);
    // Both kinds of lock a descriptor open only for reading may take.
    const int flocked = ::open(JournalPath().c_str(), O_RDONLY | O_CLOEXEC);
    const int recordLocked = ::open(JournalPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(flocked, 0);
    ASSERT_GE(recordLocked, 0);
    ASSERT_EQ(::flock(flocked, LOCK_EX | LOCK_NB), 0);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(recordLocked, F_OFD_SETLK, &lock), 0);
    ScopedMovie movie;
    EXPECT_EQ(OpenFromPath(Path(), movie.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(GetMediaSampleCount(MediaOfType(movie.get(), VideoMediaType)), 3);
    ::close(flocked);
    ::close(recordLocked);
}

TEST_F(CaptureRecoverySafety, CapturesKeepToTheUmaskAndTheirJournalsToTheirMovies) {
    struct Case {
        mode_t umask;
        mode_t replaced;  // the mode of the file the capture replaces; 0 for none
        mode_t mode;      // of the movie and its journal
    };
    constexpr Case kCases[] = {{077, 0, 0600}, {027, 0, 0640}, {022, 0, 0644}, {022, 0600, 0600}, {002, 0640, 0640}};
    const mode_t was = ::umask(022);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << ", replacing " << c.replaced);
        std::filesystem::remove(Path());
        if (c.replaced) {
            WriteAll(Path(), {1, 2, 3});
            ASSERT_EQ(::chmod(Path().c_str(), c.replaced), 0);
        }
        ::umask(c.umask);
        {
            Capture capture(Path(), kShape);
            ASSERT_TRUE(capture.ok());
            ASSERT_EQ(capture.AddFrame(0), noErr);
            EXPECT_EQ(ModeOf(Path()), c.mode);
            EXPECT_EQ(ModeOf(JournalPath()), c.mode);
            ASSERT_EQ(capture.ShowAll(), noErr);
            ASSERT_EQ(capture.SaveInPlace(), noErr);
            ASSERT_EQ(capture.AddFrame(1), noErr);
            EXPECT_EQ(ModeOf(Path()), c.mode) << "saved in place";
            EXPECT_EQ(ModeOf(JournalPath()), c.mode) << "the journal after the save";
        }
        ::umask(022);
    }
    ::umask(was);
}

// In a folder where only a file's owner may replace it (sticky, as /tmp), another user made `<movie>.journal`
// beside the victim's finished movie: a capture to the movie's name is refused before anything is replaced,
// saying the journal is another user's, and the earlier movie stays whole.
TEST_F(CaptureRecoverySafety, AJournalAnotherUserLeftAtTheNameCostsNoEarlierMovie) {
    if (!MayBeAnyone()) GTEST_SKIP() << "acting as other users needs root (CI runs as root)";
    ASSERT_EQ(::chmod(folder_.path().c_str(), 01777), 0);
    WriteAll(Path(), kSecret);
    WriteAll(JournalPath(), {1, 2, 3});
    ASSERT_EQ(::chown(Path().c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chown(JournalPath().c_str(), kOther, kOther), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOwner, kOwner, kOwner) != 0 ||
            ::setresuid(kOwner, kOwner, kOwner) != 0) {
            ::_exit(10);
        }
        Capture capture(Path(), kShape);
        if (capture.ok()) ::_exit(11);
        const std::string problem = GetMovieFileProblem();
        std::fprintf(stderr, "%s\n", problem.c_str());
        ::_exit(problem.find(JournalPath() + " is another user's") == std::string::npos ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": 10 cannot act as the user, 11 captured, 12 the reason does not name the journal";
    EXPECT_EQ(ReadAll(Path()), kSecret) << "the earlier movie was replaced";
    EXPECT_EQ(ReadAll(JournalPath()), (moviefixture::Bytes{1, 2, 3}));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left.size(), 2u) << "temporaries left behind";
}

// Whatever another user left at the name a capture or a Save As writes, the new file takes no mode from it:
// only a regular file of the user's own, met as itself, gives its mode, and never a set-id or sticky bit.
TEST_F(CaptureRecoverySafety, AFileWrittenOverAPlantTakesNoModeFromIt) {
    struct Case {
        const char* name;
        bool link;           // a link to the plant elsewhere, or the plant itself at the name
        bool anotherUsers;   // the plant is another user's
        mode_t plantMode;
        mode_t mode;         // of the new movie and its journal, under umask 077
    };
    constexpr Case kCases[] = {
        {"a link to a file open to all", true, false, 0666, 0600},
        {"a link to a set-id file open to all", true, false, 06777, 0600},
        {"a link to another user's file open to all", true, true, 0666, 0600},
        {"another user's file open to all", false, true, 0666, 0600},
        {"another user's set-id file", false, true, 06777, 0600},
        {"the user's own set-id file", false, false, 06755, 0755},
        {"the user's own sticky file", false, false, 01640, 0640},
        {"the user's own file", false, false, 0644, 0644},
    };
    const std::string source = (elsewhere_.path() / "source.mov").string();
    {
        Capture capture(source, kShape);
        ASSERT_TRUE(capture.ok());
        ASSERT_EQ(capture.AddFrame(0), noErr);
        ASSERT_EQ(capture.ShowAll(), noErr);
        ASSERT_EQ(capture.Save(), noErr);
    }
    ScopedMovie saved;
    ASSERT_EQ(OpenFromPath(source, saved.out()), noErr) << GetMovieFileProblem();
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
    const std::string plant = (elsewhere_.path() / "plant").string();
    const mode_t was = ::umask(077);
    for (const Case& c : kCases) {
        for (const char* by : {"captured", "flattened", "saved as a reference"}) {
            const bool capturing = by == std::string("captured");
            SCOPED_TRACE(testing::Message() << c.name << ", " << by << " over");
            if (c.anotherUsers && !MayBeAnyone()) continue;
            std::filesystem::remove(Path());
            std::filesystem::remove(JournalPath());
            const std::string planted = c.link ? plant : Path();
            WriteAll(planted, kSecret);
            if (c.anotherUsers) {
                ASSERT_EQ(::chown(planted.c_str(), kOther, kOther), 0);
            }
            ASSERT_EQ(::chmod(planted.c_str(), c.plantMode), 0);
            if (c.link) {
                ASSERT_EQ(::symlink(plant.c_str(), Path().c_str()), 0);
            }
            if (capturing) {
                Capture capture(Path(), kShape);
                ASSERT_TRUE(capture.ok());
                ASSERT_EQ(capture.AddFrame(0), noErr);
                EXPECT_EQ(ModeOf(Path()), c.mode);
                EXPECT_EQ(ModeOf(JournalPath()), c.mode) << "the journal";
            } else {
                ASSERT_EQ(SaveAs(saved.get(), Path(), by == std::string("flattened")), noErr) << GetMovieFileProblem();
                EXPECT_EQ(ModeOf(Path()), c.mode);
            }
            if (c.link) {
                EXPECT_EQ(ReadAll(plant), kSecret) << "written through the link";
                EXPECT_EQ(ModeOf(plant), c.plantMode) << "the link's target changed its mode";
            }
        }
    }
    ::umask(was);
}

}  // namespace

namespace {

TEST_F(CaptureRecoverySafety, AFinishedCaptureLeavesOnlyItsMovieWhichOpensWithoutAWord) {
    // Added to its storage (and so going on into its file), then ended without another frame; or saved in
    // place twice, the second time without a frame since the first.
    for (const bool savedTwice : {false, true}) {
        SCOPED_TRACE(savedTwice ? "saved in place twice" : "added to its storage");
        {
            Capture capture(Path(), kShape);
            ASSERT_TRUE(capture.ok());
            for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(capture.AddFrame(n), noErr);
            ASSERT_EQ(capture.ShowAll(), noErr);
            ASSERT_EQ(capture.Save(), noErr);
            if (savedTwice) {
                ASSERT_EQ(capture.SaveInPlace(), noErr);
            }
        }
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"capture.mov"});
        const moviefixture::Bytes file = ReadAll(Path());
        // The file ends with its movie: no empty data atom after it.
        size_t last = 0;
        for (size_t at = 0; at + 8 <= file.size() && load_be32(&file[at]) >= 8; at += load_be32(&file[at])) last = at;
        ASSERT_GE(file.size(), last + 8);
        EXPECT_EQ(load_be32(&file[last + 4]), uint32_t('moov'));
        EXPECT_EQ(last + load_be32(&file[last]), file.size());
        const fnd::LogCapture log;
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(Path(), movie.out()), noErr) << GetMovieFileProblem();
        EXPECT_EQ(GetMovieFileNotice(), "");
        EXPECT_EQ(log.messages(), std::vector<std::string>{});
        ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, 3, "reopened");
        std::filesystem::remove(Path());
    }
}

}  // namespace
