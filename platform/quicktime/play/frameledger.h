// The frames one decompression sequence has in flight. Each frame handed to
// a codec gets a ticket: its completion record and the buffer holding its
// sample, which the codec may read until it completes the frame. A ticket is
// settled exactly once, by whichever comes first: the codec's completion (on
// any thread), a failed hand-over, or the ledger's abandoning what is still
// open as its sequence ends. A completion arriving after that finds nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quicktime/codecs/codecrecords.h"
#include "quicktime/toolbox/framememory.h"

namespace quicktime {

class FrameLedger : public std::enable_shared_from_this<FrameLedger> {
public:
    struct Ticket {
        uint64_t id = 0;
        ICMCompletionProcRecord completion;
        char* data = nullptr;  // size bytes, the ticket's until it is settled
    };

    // A ticket with a buffer of `size` bytes, taken from the ledger's
    // recycled buffers when one is large enough.
    Ticket Issue(size_t size);
    // Settles a ticket whose hand-over failed and that the codec may never
    // complete; nothing when it is already settled.
    void Settle(uint64_t id);
    // Settles every ticket still open.
    void Abandon();
    // Whether the ticket has been settled.
    bool Settled(uint64_t id) const;

    int InFlight() const { return inFlight_; }

private:
    friend struct Tickets;
    void Done(FrameMemory buffer);

    std::atomic<int> inFlight_{0};
    std::mutex lock_;
    std::vector<FrameMemory> spare_;  // buffers of settled tickets
};

}  // namespace quicktime
