// A sample writer's syncing thread: what was written made safe on the disk.
#include "quicktime/capture/samplewriterstate.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/log.h"

namespace quicktime {

void SampleWriter::HandOverStart(int folder) {
    {
        const std::lock_guard lock(state_->lock);
        startFolder_ = folder;
        state_->startHandedOver = true;
    }
    state_->syncWake.notify_all();
}

void SampleWriter::MakeStartSafe() {
    if (beforeStart_) beforeStart_();
    int err = ::fdatasync(fd_) == 0 ? 0 : errno;
    if (err == 0 && journalFd_ >= 0 && ::fdatasync(journalFd_) != 0) err = errno;
    if (err == 0 && ::fsync(startFolder_) != 0) err = errno;
    ::close(startFolder_);
    startFolder_ = -1;
    if (err != 0) {
        fnd::log(fnd::format("%s cannot be made safe on its disk (%s): a power cut may lose the capture", path_.c_str(),
                             std::strerror(err)));
    } else if (afterSync_) {
        afterSync_(start_);
    }
}

void SampleWriter::Sync() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    s.syncWake.wait(lock, [&] { return s.startHandedOver || s.syncStopping; });
    if (startFolder_ >= 0) {
        lock.unlock();
        MakeStartSafe();
        lock.lock();
    }
    // The file's first block and the journal's header are safe on the disk; what was written since, perhaps
    // before this thread first ran, goes with the first sync.
    uint64_t data = start_, records = JournalRecords::Header(id_).size();
    bool failed = false;
    for (bool last = false; !last;) {
        last = s.syncWake.wait_for(lock, kSyncEvery, [&] { return s.syncStopping; });
        if (s.written == data && s.journalWritten == records) continue;
        // The samples first: a journal on the disk then names none that is not there with its bytes.
        data = s.written;
        records = s.journalWritten;
        lock.unlock();
        int err = ::fdatasync(fd_) == 0 ? 0 : errno;
        if (err == 0 && journalFd_ >= 0 && ::fdatasync(journalFd_) != 0) err = errno;
        if (err == 0 && afterSync_) afterSync_(data);
        if (err != 0 && !failed) {
            fnd::log(fnd::format("%s cannot be made safe on its disk (%s): a power cut may lose the samples added "
                                 "since",
                                 path_.c_str(), std::strerror(err)));
        }
        failed = err != 0;
        lock.lock();
    }
}

}  // namespace quicktime
