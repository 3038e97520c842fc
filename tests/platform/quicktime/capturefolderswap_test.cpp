// A capture saved into its own file reads its saved samples, removes its
// journal and makes its next one in the folder it holds its movie in, even
// when a folder on its path that another user controls is repointed while
// it does so. The victim, a child process (root, and another user where
// the test may act as one), is held by the test at the point under test
// (traced, stopped at a system call) while the folder is repointed, so the
// race runs every time.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "capturefixture.h"
#include "movietestsupport.h"
#include "quicktime/capture/capturejournal.h"
#include "support/anotheruser.h"

using namespace movietest;
using namespace capturetest;

namespace folderswap {

constexpr FrameShape kShape{720, 64};
constexpr uint32_t kFrames = 3;
constexpr uid_t kVictim = 4242;

// The string at `address` in the stopped child.
std::string StringIn(pid_t child, unsigned long long address) {
    std::string text;
    for (size_t at = 0; at < 4096; at += sizeof(long)) {
        errno = 0;
        const long word = ::ptrace(PTRACE_PEEKDATA, child, address + at, nullptr);
        if (errno != 0) break;
        char bytes[sizeof(long)];
        std::memcpy(bytes, &word, sizeof bytes);
        for (const char c : bytes) {
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}

// A point under test: a system call of the victim's, on its way in or out.
struct Point {
    const char* name;
    std::function<bool(pid_t child, const user_regs_struct& regs, bool entering)> reached;
};

// Runs `victim` in a child traced from its first step; at `point` the child is held while `swap` runs, then
// let go. "" once the child ended with 0 after the swap, else why not.
std::string HoldAt(const Point& point, const std::function<int()>& victim, const std::function<bool()>& swap) {
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(120);
        ::raise(SIGSTOP);
        ::_exit(victim());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return "the victim did not stop to be traced";
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true, swapped = false;
    int signal = 0;
    while (!swapped) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) return "the victim could not be traced";
        signal = 0;
        if (::waitpid(child, &status, 0) != child) return "the victim was lost";
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return std::string("the victim ended before it reached the point under test (") + point.name + ")";
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        user_regs_struct regs {};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
        if (point.reached(child, regs, entering)) {
            if (!swap()) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
                return "the folder could not be repointed";
            }
            swapped = true;
        }
        entering = !entering;
    }
    ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    if (::waitpid(child, &status, 0) != child) return "the victim was lost";
    if (WIFSIGNALED(status)) return "the victim ended with signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "" : "the victim answered " + std::to_string(WEXITSTATUS(status));
}

// Whether the media's frames are frames 0 to count - 1.
bool FramesAre(Media media, uint32_t count) {
    if (GetMediaSampleCount(media) != int32_t(count)) return false;
    ScopedHandle data;
    for (uint32_t n = 0; n < count; ++n) {
        const moviefixture::Bytes expected = Frame(kShape, n);
        if (GetMediaSample(media, data.get(), 0, nullptr, TimeValue(n) * kFrameDuration, nullptr, nullptr, nullptr,
                           nullptr, 1, nullptr, nullptr) != noErr ||
            size_t(GetHandleSize(data.get())) != expected.size() ||
            !std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(*data.get()))) {
            return false;
        }
    }
    return true;
}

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
    return FramesAre(capture.media(), kFrames) ? 0 : 14;
}

TEST_F(CaptureFolderSwap, AFolderRepointedDuringASaveChangesNothingOutsideTheMoviesFolder) {
    if (!testsupport::MayActAsAnotherUser()) GTEST_SKIP() << "tracing the victim and acting as users needs root";
    const Point kPoints[] = {
        // The saved movie is read again, and its journal removed, once the save's writes are done.
        {"the save cuts the file to its end",
         [](pid_t, const user_regs_struct& regs, bool entering) { return entering && regs.orig_rax == SYS_ftruncate; }},
        // The journal is opened to be checked, then removed.
        {"the journal is opened to be removed",
         [](pid_t child, const user_regs_struct& regs, bool entering) {
             if (entering || regs.orig_rax != SYS_openat || static_cast<long long>(regs.rax) < 0) return false;
             const std::string opened = StringIn(child, regs.rsi);
             return opened.size() >= 19 && opened.compare(opened.size() - 19, 19, "capture.mov.journal") == 0;
         }},
    };
    for (const uid_t victim : {uid_t{0}, kVictim}) {
        for (const Point& point : kPoints) {
            SCOPED_TRACE(testing::Message() << "victim " << victim << ", repointed when " << point.name);
            Lay(victim);
            const std::string path = Path();
            EXPECT_EQ(HoldAt(point, [&] { return CaptureAndSave(victim, path); }, [&] { return Repoint(); }), "")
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
