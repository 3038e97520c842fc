// A small ext4 file system of a test's own, on a loop device over a file in
// the test's folder, mounted there: a test can then cut its power (the file
// system shut down without writing its log, as a power cut leaves a disk)
// and mount it again, as the next start would, or freeze it, as a hung disk
// holds its writers, and thaw it again. It needs root, loop devices
// and mkfs.ext4; where it cannot be had, Why() says what is missing and the
// test skips. Unmounted, and its loop device let go of, at the end.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace movietest {

class LoopExt4 {
public:
    LoopExt4(const std::filesystem::path& folder, uint64_t bytes) : mountPoint_(folder / "disk") {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string image = (folder / "disk.img").string();
        const int file = ::open(image.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file < 0 || ::ftruncate(file, static_cast<off_t>(bytes)) != 0) {
            why_ = "no image file: " + std::string(std::strerror(errno));
            if (file >= 0) ::close(file);
            return;
        }
        const bool attached = Attach(file);
        ::close(file);
        if (!attached || !MakeFileSystem()) return;
        std::filesystem::create_directory(mountPoint_);
        Mount();
    }
    ~LoopExt4() {
        if (frozen_) Thaw();
        // A file a failed test left open holds the file system: it is then let go of once that is closed.
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        // Set to clear itself, the device is let go of once its last user, this descriptor, is closed.
        if (device_ >= 0) ::close(device_);
    }
    LoopExt4(const LoopExt4&) = delete;
    LoopExt4& operator=(const LoopExt4&) = delete;

    // Empty once mounted; else why it is not.
    const std::string& Why() const { return why_; }
    const std::filesystem::path& MountPoint() const { return mountPoint_; }

    // Shuts the file system down without writing its log: what it had not committed is gone, and nothing
    // more reaches the disk.
    bool CutPower() {
        constexpr unsigned long kShutdown = _IOR('X', 125, uint32_t);
        constexpr uint32_t kNoLogFlush = 2;
        uint32_t flags = kNoLogFlush;
        return OnMountPoint(kShutdown, &flags);
    }
    // Freezes the file system: every write into it waits until it thaws.
    bool Freeze() { return frozen_ = OnMountPoint(_IOWR('X', 119, int)); }
    bool Thaw() {
        frozen_ = !OnMountPoint(_IOWR('X', 120, int));
        return !frozen_;
    }

    // Unmounts and mounts again, its log replayed; false, with Why(), when that fails (a file still open).
    bool Remount() {
        if (::umount2(mountPoint_.c_str(), 0) != 0) {
            why_ = "cannot unmount: " + std::string(std::strerror(errno));
            return false;
        }
        mounted_ = false;
        return Mount();
    }

private:
    // The ioctl `request` on the mounted file system; whether it succeeded.
    bool OnMountPoint(unsigned long request, void* argument = nullptr) {
        const int fd = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool done = fd >= 0 && ::ioctl(fd, request, argument) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    }

    bool Attach(int file) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            why_ = "no loop devices: /dev/loop-control: " + std::string(std::strerror(errno));
            return false;
        }
        // Another program may take the free device first: then the next free one.
        for (;;) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) {
                why_ = "no free loop device: " + std::string(std::strerror(errno));
                break;
            }
            devicePath_ = "/dev/loop" + std::to_string(number);
            device_ = ::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC);
            if (device_ < 0) {
                why_ = devicePath_ + ": " + std::strerror(errno);
                break;
            }
            loop_config config{};
            config.fd = static_cast<uint32_t>(file);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (::ioctl(device_, LOOP_CONFIGURE, &config) == 0) break;
            const int err = errno;
            ::close(device_);
            device_ = -1;
            if (err != EBUSY) {
                why_ = devicePath_ + " cannot be set up: " + std::strerror(err);
                break;
            }
        }
        ::close(control);
        return device_ >= 0;
    }
    bool MakeFileSystem() {
        const char* argv[] = {"mkfs.ext4", "-q", "-F", devicePath_.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int status = 0;
        const bool made = ::posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) == 0 &&
                          ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!made) why_ = "mkfs.ext4 did not make a file system on " + devicePath_;
        return made;
    }
    bool Mount() {
        mounted_ = ::mount(devicePath_.c_str(), mountPoint_.c_str(), "ext4", 0, nullptr) == 0;
        why_ = mounted_ ? "" : "cannot mount ext4 from " + devicePath_ + ": " + std::strerror(errno);
        return mounted_;
    }

    std::filesystem::path mountPoint_;
    std::string devicePath_;
    int device_ = -1;
    bool mounted_ = false;
    bool frozen_ = false;
    std::string why_;
};

}  // namespace movietest
