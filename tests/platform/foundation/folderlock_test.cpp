#include "foundation/folderlock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "foundation/files.h"
#include "support/outsidefolder.h"

namespace {

using namespace std::chrono_literals;
using fnd::FileDescriptor;
using fnd::FolderLock;

class FolderLockTest : public ::testing::Test {
protected:
    FileDescriptor open() const { return FileDescriptor(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY)); }
    testsupport::OutsideFolder folder_;
};

TEST_F(FolderLockTest, IsHeldUntilItEnds) {
    const FileDescriptor mine = open();
    const FileDescriptor other = open();
    {
        const FolderLock lock(mine.get(), 100ms);
        ASSERT_TRUE(lock.held());
        EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

// Another program's holder lets go while a waiter is blocked: the waiter
// has the lock then, however long the holder kept it within the bound.
TEST_F(FolderLockTest, AWaiterHasItOnceAnotherProgramLetsGo) {
    FileDescriptor holder = open();
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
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
    FileDescriptor holder = open();
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    const FileDescriptor mine = open();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FolderLock(mine.get(), 50ms).held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    holder.reset();

    // The abandoned wait lets go as soon as its thread runs, which a busy
    // machine may put off; it never keeps the lock.
    const FileDescriptor other = open();
    bool had = false;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!had && std::chrono::steady_clock::now() < giveUp) {
        had = ::flock(other.get(), LOCK_EX | LOCK_NB) == 0;
        if (!had) std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(had) << "the abandoned wait kept the lock";
}

}  // namespace
