/*
 * Watches the mount table on its own thread, which polls both the table's change signal and an
 * eventfd that the destructor writes to. The thread starts only when both descriptors opened.
 */
#include "files/mountwatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace files {

MountWatcher::MountWatcher(std::function<void()> changed, const std::string& table)
    : changed_(std::move(changed)),
      table_(::open(table.c_str(), O_RDONLY | O_CLOEXEC)),
      stop_(eventfd(0, EFD_CLOEXEC)) {
    if (table_.valid() && stop_.valid()) thread_ = std::thread([this] { run(); });
}

MountWatcher::~MountWatcher() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
}

void MountWatcher::run() {
    char drain[4096];
    // The kernel marks the table changed until it is read again from the start.
    auto rearm = [&] {
        lseek(table_.get(), 0, SEEK_SET);
        while (::read(table_.get(), drain, sizeof drain) > 0) {
        }
    };
    // The table is read once at the start, so the first wait does not report it as changed.
    rearm();
    for (;;) {
        pollfd fds[2] = {{table_.get(), POLLPRI, 0}, {stop_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop wins over a change that arrives at the same time.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) {
            rearm();
            changed_();
        }
    }
}

}  // namespace files
