#include "foundation/folderlock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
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

// A holder that takes the lock again as soon as it lets it go leaves a
// waiter only the moment between; the waiter still has it within its time.
TEST_F(FolderLockTest, AWaiterHasItBetweenTheTurnsOfABusyHolder) {
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
    std::thread holder([&] {
        const FileDescriptor fd = open();
        while (!stop) {
            ::flock(fd.get(), LOCK_EX);
            ++turns;
            std::this_thread::sleep_for(2ms);
            ::flock(fd.get(), LOCK_UN);
        }
    });
    while (turns == 0) std::this_thread::yield();
    const FileDescriptor mine = open();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const FolderLock lock(mine.get(), 1000ms);
        EXPECT_TRUE(lock.held()) << "attempt " << attempt;
    }
    stop = true;
    holder.join();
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

    const FileDescriptor other = open();
    bool had = false;
    for (int i = 0; i < 500 && !had; ++i) {
        had = ::flock(other.get(), LOCK_EX | LOCK_NB) == 0;
        if (!had) std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(had) << "the abandoned wait kept the lock";
}

}  // namespace
