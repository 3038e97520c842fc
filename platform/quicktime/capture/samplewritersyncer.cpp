// A sample writer's syncing thread: what was written made safe on the disk.
#include "quicktime/capture/samplewriterstate.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/log.h"

namespace quicktime {

void SampleWriter::Sync() {
    State& s = *state_;
    std::unique_lock lock(s.lock);
    // The file's first block and the journal's header were made safe with the files.
    uint64_t data = s.written, records = s.journalWritten;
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
