/*
 * Tests the mount watcher, which runs its callback when the mount table changes and reports
 * through watching() whether it started. The counting test forks so that the mount and unmount
 * happen in a child's private namespace, and the parent turns the child's exit code into pass,
 * fail or skip. The second test checks that a watcher starts, ends with its scope and calls
 * nothing without a change, and that a missing table path leaves it not watching.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "files/mountwatcher.h"

namespace {

// Inside a private mount namespace of a child process: mount and unmount a
// folder and count the callbacks. Exit codes: 0 right, 2 no namespace here,
// 1 wrong count.
int watchInChild(const std::string& folder) {
    // A user namespace is tried first because it lets an unprivileged process own a mount
    // namespace; a bare mount namespace is the second try.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 && unshare(CLONE_NEWNS) != 0) return 2;
    // Making every mount under / private keeps the tmpfs mount below from propagating out of the
    // child's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 2;
    std::atomic<int> calls{0};
    {
        files::MountWatcher watcher([&] { ++calls; });
        if (!watcher.watching()) return 1;
        auto waitFor = [&](int n) {
            for (int i = 0; i < 200 && calls < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return calls.load();
        };
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, nullptr) != 0) return 2;
        if (waitFor(1) != 1) return 1;
        if (umount(folder.c_str()) != 0) return 1;
        if (waitFor(2) != 2) return 1;
    }
    // Waiting past the watcher's end lets a late extra callback show up in the final count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return calls == 2 ? 0 : 1;
}

}  // namespace

TEST(MountWatcher, CallsBackOncePerChange) {
    const auto folder = std::filesystem::temp_directory_path() / ("tarn-mount-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(watchInChild(folder.string()));
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove(folder);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MountWatcher, StopsItsThreadWhenItGoes) {
    std::atomic<int> calls{0};
    {
        files::MountWatcher watcher([&] { ++calls; });
        EXPECT_TRUE(watcher.watching());
    }
    files::MountWatcher none([] {}, "/no/such/table");
    EXPECT_FALSE(none.watching());
    EXPECT_EQ(calls, 0);
}
