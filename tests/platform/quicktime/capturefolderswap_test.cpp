// A capture saved into its own file reads its saved samples, removes its
// journal and makes its next one in the folder it holds its movie in, even
// when a folder on its path that another user controls is repointed while
// it does so. The victim, a child process (root, and another user where
// the test may act as one), is held by the test at the point under test
// (traced, stopped at a system call) while the folder is repointed, so the
// race runs every time.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "capturefixture.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "support/anotheruser.h"
#include "support/systemcallhold.h"

using namespace movietest;
using namespace capturetest;

namespace folderswap {

constexpr FrameShape kShape{720, 64};
constexpr uint32_t kFrames = 3;
constexpr uid_t kVictim = 4242;

class CaptureFolderSwap : public ::testing::Test {
protected:
    // The movie's path goes through `shared`, a link another user controls, to `real`; `decoy` holds files of
    // the victim's under the movie's and its journal's names.
    std::filesystem::path Base() const { return base_.path(); }
    std::string Path() const { return (Base() / "shared" / "capture.mov").string(); }
    std::string Decoy(const char* name) const { return (Base() / "decoy" / name).string(); }
    void Lay(uid_t victim) {
        std::filesystem::remove_all(Base() / "real");
        std::filesystem::remove_all(Base() / "decoy");
        std::filesystem::remove(Base() / "shared");
        std::filesystem::create_directory(Base() / "real");
        std::filesystem::create_directory(Base() / "decoy");
        ASSERT_EQ(::symlink("real", (Base() / "shared").c_str()), 0);
        WriteAll(Decoy("capture.mov"), kOther);
        WriteAll(Decoy("capture.mov.journal"), kOther);
        ASSERT_EQ(::chmod(Base().c_str(), 0755), 0);
        for (const char* name : {"real", "decoy", "decoy/capture.mov", "decoy/capture.mov.journal"}) {
            ASSERT_EQ(::chown((Base() / name).c_str(), victim, victim), 0) << name;
        }
    }
    // The link now leads to the decoy folder.
    bool Repoint() const {
        const std::string next = (Base() / "shared.next").string();
        return ::symlink("decoy", next.c_str()) == 0 && ::rename(next.c_str(), (Base() / "shared").c_str()) == 0;
    }
    const moviefixture::Bytes kOther = moviefixture::Bytes(8192, 0x5a);
    testsupport::OutsideFolder base_;
};

// The victim: a capture of kFrames frames into `path`, saved into its own file, whose saved frames are read
// back. 0 when they are; 10 when it cannot act as the user.
int CaptureAndSave(uid_t victim, const std::string& path) {
    if (victim != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(victim, victim, victim) != 0 ||
                        ::setresuid(victim, victim, victim) != 0)) {
        return 10;
    }
    Capture capture(path, kShape);
    if (!capture.ok()) return 11;
    for (uint32_t n = 0; n < kFrames; ++n) {
        if (capture.AddFrame(n) != noErr) return 12;
    }
    if (capture.ShowAll() != noErr || capture.SaveInPlace() != noErr) return 13;
    return FramesAre(capture.media(), kShape, kFrames) ? 0 : 14;
}

TEST_F(CaptureFolderSwap, AFolderRepointedDuringASaveChangesNothingOutsideTheMoviesFolder) {
    if (!testsupport::MayActAsAnotherUser()) GTEST_SKIP() << "tracing the victim and acting as users needs root";
    const testsupport::SystemCallPoint kPoints[] = {
        // The saved movie is read again, and its journal removed, once the save's writes are done.
        {"the save cuts the file to its end",
         [](pid_t, const user_regs_struct& regs, bool entering) { return entering && regs.orig_rax == SYS_ftruncate; }},
        // The journal is opened to be checked, then removed.
        testsupport::OpenedFileEndingWith("the journal is opened to be removed", "capture.mov.journal"),
    };
    for (const uid_t victim : {uid_t{0}, kVictim}) {
        for (const testsupport::SystemCallPoint& point : kPoints) {
            SCOPED_TRACE(testing::Message() << "victim " << victim << ", repointed when " << point.name);
            Lay(victim);
            const std::string path = Path();
            EXPECT_EQ(testsupport::HoldAt(point, [&] { return CaptureAndSave(victim, path); }, [&] { return Repoint(); }), "")
                << "11: no capture, 12: a frame not added, 13: not saved, 14: the saved frames read wrong";
            EXPECT_EQ(ReadAll(Decoy("capture.mov.journal")), kOther) << "a journal outside the movie's folder changed";
            EXPECT_EQ(ReadAll(Decoy("capture.mov")), kOther) << "a movie outside the movie's folder changed";
            ScopedMovie movie;
            ASSERT_EQ(OpenFromPath((Base() / "real" / "capture.mov").string(), movie.out()), noErr)
                << GetMovieFileProblem();
            ExpectFrames(MediaOfType(movie.get(), VideoMediaType), kShape, kFrames, "saved");
        }
    }
}

}  // namespace folderswap
