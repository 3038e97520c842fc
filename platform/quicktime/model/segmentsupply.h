// The next segment of bytes that grow (MemoryBytes), made ready by a thread
// of its own: it maps the segment and faults every page in, so the add that
// opens the segment only copies. Memory's first touch cost a 1080 frame's
// add up to a quarter second on a virtual machine whose host gives memory a
// page at a time. At most one segment is held ahead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "quicktime/toolbox/framememory.h"

namespace quicktime {

class SegmentSupply {
public:
    // Starts the thread; throws std::system_error when it cannot.
    SegmentSupply();
    // Waits for a segment being made, then ends the thread.
    ~SegmentSupply();
    SegmentSupply(const SegmentSupply&) = delete;
    SegmentSupply& operator=(const SegmentSupply&) = delete;

    // Starts making a segment of `bytes` ready, unless one is ready or being made.
    void Prepare(size_t bytes);
    // The segment made ready, waiting while it is made; without one (none
    // asked for, or no memory for it then) a new one of `bytes` whose pages
    // come as they are written. Throws std::bad_alloc when there is no memory.
    FrameMemory Take(size_t bytes);

private:
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    size_t wanted_ = 0;  // the bytes of a segment asked for and not yet begun
    bool making_ = false;
    bool ending_ = false;
    FrameMemory ready_;
    std::thread thread_;  // last: started once the rest is in place
};

}  // namespace quicktime
