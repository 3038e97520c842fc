// Memory for the bytes that grow (MemoryBytes), made ready for the whole
// program by a thread of the supply's, so that an add only copies: memory's
// first touch cost a 1080 frame's add up to a quarter second on a virtual
// machine whose host gives memory a page at a time.
//
// The thread maps the next segment ahead and gives it its pages, a huge page
// at a time. One segment of kSegmentBytes is held ahead, whichever bytes grow
// and however large their adds: sixteen growing media hold their own bytes
// and one spare, not a spare and a thread each. The spare lies in huge pages:
// a frame copied into 4 KB pages faulted in ahead still cost 15-27 ms on such
// a machine, into huge ones 0.3-0.5 ms. Faulting huge pages in may wait on
// the kernel's compaction of memory (up to 0.6 s under load), which is the
// thread's wait, never an add's: an add that needs the spare while its pages
// are being given takes it as it is and writes the pages not yet there
// itself; with no spare at all, it opens a segment afresh.
//
// In a segment whose pages are not all there (the bytes' first, or a spare
// taken unfinished), the same thread gives the pages of the next add ahead,
// before the spare's: the adds after the one that opens it then copy into
// pages already there too.
//
// The thread ends when it has nothing left to do; the spare is let go of
// when the last bytes that grow are.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "quicktime/toolbox/framememory.h"

namespace quicktime {

class SegmentSupply {
public:
    // A few 1080 frames, and few enough segments that finding one is quick.
    static constexpr size_t kSegmentBytes = size_t{32} << 20;

    // The bytes that grow, from their first call for memory ahead until
    // they are dropped: while any is held, the supply keeps its spare.
    class Claim {
    public:
        Claim();
        // Waits while the supply gives pages in the claim's memory, which
        // its bytes let go of next.
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // Starts making the spare, unless there is one or it is being made.
        void Prepare();
        // Has the supply give the pages of `count` bytes at `first` ahead of
        // the add that writes them, in place of those asked for before and
        // not yet begun. They lie in memory the claim's bytes hold until the
        // claim is dropped; their bytes are kept.
        void GiveAhead(char* first, size_t count);
        // The spare when it holds `bytes`, *ready its bytes from the start
        // that have their pages (all, unless they are still being given);
        // else, at once, a new segment of `bytes` whose pages come as they
        // are written, *ready 0. Throws std::bad_alloc when there is no
        // memory.
        FrameMemory Take(size_t bytes, size_t* ready);
    };

    static SegmentSupply& The();
    // Waits while the supply has pages to give or a spare to make.
    void WaitWhileMaking();
    // The spare's bytes now, once all of its pages are there; else 0.
    size_t SpareBytes();
    // Run on the supply's thread before it maps each spare and before each
    // step of giving it its pages: a test holds the thread there, as the
    // kernel's compaction may, to show that no add waits for it. Set only
    // while no spare is being made.
    std::function<void()> beforeMaking;

private:
    // Pages asked for by a claim, given before the spare's.
    struct Ahead {
        const Claim* claim;
        char* first;
        size_t count;
    };

    SegmentSupply();
    // The lock held: starts the thread unless it runs.
    void Start();
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    size_t claims_ = 0;
    bool wanted_ = false;   // a spare asked for and not yet mapped
    bool running_ = false;  // the thread is there
    bool mapping_ = false;  // the spare is being mapped
    FrameMemory spare_;
    size_t spareReady_ = 0;             // the spare's bytes from the start that have their pages
    bool givingSpare_ = false;          // the thread gives the spare pages now
    std::vector<Ahead> ahead_;          // not yet begun, one a claim at most
    const Claim* givingFor_ = nullptr;  // in whose memory the thread gives pages now
};

}  // namespace quicktime
