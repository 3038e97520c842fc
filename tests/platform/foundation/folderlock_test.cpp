#include "foundation/folderlock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "foundation/files.h"
#include "support/anotheruser.h"
#include "support/outsidefolder.h"

namespace {

using namespace std::chrono_literals;
using fnd::FileDescriptor;
using fnd::FolderLock;

// The lock as another program takes it: a write lock on the folder's lock file.
bool lockAsAnotherProgram(int lockFile, bool wait) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(lockFile, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
}

class FolderLockTest : public ::testing::Test {
protected:
    FileDescriptor open() const { return FileDescriptor(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY)); }
    FileDescriptor openLockFile() const {
        return FileDescriptor(::open((folder_.path() / FolderLock::kFileName).c_str(), O_RDWR | O_CREAT, 0600));
    }
    testsupport::OutsideFolder folder_;
};

TEST_F(FolderLockTest, IsHeldUntilItEnds) {
    const FileDescriptor mine = open();
    const FileDescriptor other = openLockFile();
    {
        const FolderLock lock(mine.get(), 100ms);
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(lockAsAnotherProgram(other.get(), false));
    }
    EXPECT_TRUE(lockAsAnotherProgram(other.get(), false));
}

// Another program's holder lets go while a waiter is blocked: the waiter
// has the lock then, however long the holder kept it within the bound.
TEST_F(FolderLockTest, AWaiterHasItOnceAnotherProgramLetsGo) {
    FileDescriptor holder = openLockFile();
    ASSERT_TRUE(lockAsAnotherProgram(holder.get(), true));
    const FileDescriptor mine = open();
    std::atomic<bool> had{false};
    std::thread waiter([&] { had = FolderLock(mine.get(), 60s).held(); });
    std::this_thread::sleep_for(50ms);  // the waiter blocked, most likely
    holder.reset();
    waiter.join();
    EXPECT_TRUE(had);
}

// A neighbour that takes the lock again as soon as it lets it go leaves a
// thread of the program that waits only its one turn, on any machine.
TEST_F(FolderLockTest, AWaiterHasItBetweenTheTurnsOfABusyNeighbour) {
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
    std::thread neighbour([&] {
        const FileDescriptor fd = open();
        while (!stop) {
            const FolderLock lock(fd.get(), 50ms);
            turns += lock.held();
            std::this_thread::sleep_for(2ms);
        }
    });
    while (turns == 0) std::this_thread::yield();
    const FileDescriptor mine = open();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const FolderLock lock(mine.get(), 50ms);
        EXPECT_TRUE(lock.held()) << "attempt " << attempt;
    }
    stop = true;
    neighbour.join();
}

// Threads of one program wait for each other's turns, however long a turn
// takes: the bound is for another program's holder.
TEST_F(FolderLockTest, AThreadWaitsForItsNeighboursTurnWithoutBound) {
    const FileDescriptor mine = open();
    std::optional<FolderLock> first(std::in_place, mine.get(), 50ms);
    ASSERT_TRUE(first->held());
    std::atomic<bool> had{false};
    std::thread neighbour([&] { had = FolderLock(mine.get(), 50ms).held(); });
    std::this_thread::sleep_for(200ms);  // longer than the neighbour's bound
    EXPECT_FALSE(had);
    first.reset();
    neighbour.join();
    EXPECT_TRUE(had) << "the neighbour gave up while this program held the lock";
}

// A waiter that gives up holds nothing: once the holder lets go, the lock is
// free for anyone.
TEST_F(FolderLockTest, AWaiterThatGivesUpLeavesTheLockFree) {
    FileDescriptor holder = openLockFile();
    ASSERT_TRUE(lockAsAnotherProgram(holder.get(), true));
    const FileDescriptor mine = open();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FolderLock(mine.get(), 50ms).held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    holder.reset();

    // The abandoned wait lets go as soon as its thread runs, which a busy
    // machine may put off; it never keeps the lock.
    const FileDescriptor other = openLockFile();
    bool had = false;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!had && std::chrono::steady_clock::now() < giveUp) {
        had = lockAsAnotherProgram(other.get(), false);
        if (!had) std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(had) << "the abandoned wait kept the lock";
}

// Another user who may only read the folder takes every lock it can: on the
// folder, and on the lock's file where it can open it. None of them holds
// this program off.
TEST_F(FolderLockTest, AUserWhoMayOnlyReadTheFolderCannotHoldItsWritersOff) {
    if (!testsupport::MayActAsAnotherUser()) GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    const FileDescriptor mine = open();
    // Made by this program before, and not.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "the lock's file made before" : "no lock's file yet");
        if (made) {
            ASSERT_TRUE(FolderLock(mine.get(), 1s).held());
        }
        const std::string folder = folder_.path(), file = folder_.path() / FolderLock::kFileName;
        const testsupport::AnotherUsersHold reader(4343, [&] {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
            const int lockFile = ::open(file.c_str(), O_RDONLY);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            return lockFile < 0 || (::flock(lockFile, LOCK_EX | LOCK_NB) == 0 && ::fcntl(lockFile, F_OFD_SETLK, &lock) == 0);
        });
        ASSERT_EQ(reader.Holding(), "");
        const FolderLock lock(mine.get(), 10s);
        EXPECT_TRUE(lock.held()) << "held off by a user who may only read the folder";
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the lock's file is open to others";
    }
}

}  // namespace
