// The next segment of the bytes that grow (MemoryBytes), made ready for the
// whole program by a thread of the supply's: it maps the segment and faults
// every page in, so the add that opens a segment only copies. Memory's first
// touch cost a 1080 frame's add up to a quarter second on a virtual machine
// whose host gives memory a page at a time.
//
// One segment of kSegmentBytes is held ahead, whichever bytes grow and however
// large their adds: sixteen growing media hold their own bytes and one spare,
// not a spare and a thread each. The spare lies in huge pages: a frame copied
// into 4 KB pages faulted in ahead still cost 15-27 ms on such a machine,
// into huge ones 0.3-0.5 ms. Faulting huge pages in may wait on the kernel's
// compaction of memory (up to 0.6 s under load), which is the thread's wait,
// never an add's: while the spare is being made, the add's segment is fresh
// memory whose pages come as they are written.
// The thread ends once the spare is made; the spare is let go of when the
// last bytes that grow are.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "quicktime/toolbox/framememory.h"

namespace quicktime {

class SegmentSupply {
public:
    // A few 1080 frames, and few enough segments that finding one is quick.
    static constexpr size_t kSegmentBytes = size_t{32} << 20;

    // The bytes that grow, from their first call for a segment ahead until
    // they are dropped: while any is held, the supply keeps its spare.
    class Claim {
    public:
        Claim();
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // Starts making the spare, unless it is ready or being made.
        void Prepare();
        // The spare when it is ready and holds `bytes`; else, at once, a new
        // segment of `bytes` whose pages come as they are written. Throws
        // std::bad_alloc when there is no memory.
        FrameMemory Take(size_t bytes);
    };

    static SegmentSupply& The();
    // Waits while the spare is being made.
    void WaitWhileMaking();
    // The spare's bytes now; 0 with none ready.
    size_t SpareBytes();
    // Run on the supply's thread before it makes each spare: a test holds
    // the thread there, as the kernel's compaction may, to show that no add
    // waits for it. Set only while no spare is being made.
    std::function<void()> beforeMaking;

private:
    SegmentSupply();
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    size_t claims_ = 0;
    bool wanted_ = false;   // asked for and not yet begun
    bool running_ = false;  // the thread is there
    bool making_ = false;
    FrameMemory spare_;
};

}  // namespace quicktime
