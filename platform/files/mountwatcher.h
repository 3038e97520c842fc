// Calls back on each change of the mount table (a volume mounted or
// unmounted), from a thread of its own; the owner moves the news to where
// it needs it. The thread stops and is joined when the watcher goes.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "foundation/files.h"

namespace files {

class MountWatcher {
public:
    explicit MountWatcher(std::function<void()> changed, const std::string& table = "/proc/self/mountinfo");
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // False when the table could not be opened (nothing is watched then).
    bool watching() const { return thread_.joinable(); }

private:
    void run();

    std::function<void()> changed_;
    fnd::FileDescriptor table_;
    fnd::FileDescriptor stop_;
    std::thread thread_;
};

}  // namespace files
