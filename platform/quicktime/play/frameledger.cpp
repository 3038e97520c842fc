/*
 * Keeps every open frame ticket in one process-wide table keyed by id, so that a codec completion
 * carrying only that id as its refcon can find the ticket's ledger and buffer. Issue takes a spare
 * buffer and registers the ticket. Settle, Abandon and the completion all go through Take, which
 * removes the entry under the table's lock, so only the first of them hands the buffer back to its
 * ledger.
 */
#include "quicktime/play/frameledger.h"

#include <algorithm>
#include <unordered_map>

namespace quicktime {

namespace {

// Settled buffers beyond this count are not kept as spares; they are released when Done returns.
constexpr size_t kSpareBuffers = 8;

struct Open {
    // Holds the ledger alive until its ticket is settled, even if every other owner has let it go.
    std::shared_ptr<FrameLedger> ledger;
    FrameMemory buffer;
};

}  // namespace

// Every open ticket of every ledger; taking one out of here is what settles it.
struct Tickets {
    std::mutex lock;
    // Ids start at 1, so 0, a Ticket's default id, never names an issued ticket.
    uint64_t next = 1;
    std::unordered_map<uint64_t, Open> open;

    static Tickets& The() {
        static Tickets tickets;
        return tickets;
    }

    // Settles the ticket when it is still open.
    static void Take(uint64_t id) {
        Open taken;
        {
            Tickets& tickets = The();
            std::lock_guard guard(tickets.lock);
            const auto it = tickets.open.find(id);
            if (it == tickets.open.end()) return;
            taken = std::move(it->second);
            tickets.open.erase(it);
        }
        // Called after the table's lock is released, so the ledger's own lock is never taken while
        // the table's is held.
        taken.ledger->Done(std::move(taken.buffer));
    }

    static void Completed(OSErr, int16_t, intptr_t refcon) { Take(static_cast<uint64_t>(refcon)); }
};

FrameLedger::Ticket FrameLedger::Issue(size_t size) {
    FrameMemory buffer;
    {
        std::lock_guard guard(lock_);
        // Takes the first spare with enough capacity, not the smallest one; with none, a new
        // buffer is grown by the resize below.
        const auto fits = std::find_if(spare_.begin(), spare_.end(), [&](const auto& b) { return b.capacity() >= size; });
        if (fits != spare_.end()) {
            buffer = std::move(*fits);
            spare_.erase(fits);
        }
    }
    buffer.resize(size);
    Ticket ticket;
    ticket.data = buffer.data();
    ++inFlight_;
    Tickets& tickets = Tickets::The();
    std::lock_guard guard(tickets.lock);
    ticket.id = tickets.next++;
    ticket.completion = {Tickets::Completed, static_cast<intptr_t>(ticket.id)};
    // shared_from_this requires the ledger to be owned by a shared_ptr.
    tickets.open.emplace(ticket.id, Open{shared_from_this(), std::move(buffer)});
    return ticket;
}

void FrameLedger::Settle(uint64_t id) { Tickets::Take(id); }

void FrameLedger::Abandon() {
    std::vector<uint64_t> mine;
    {
        Tickets& tickets = Tickets::The();
        std::lock_guard guard(tickets.lock);
        for (const auto& [id, open] : tickets.open) {
            // Ids are only gathered here; each is taken by its own Take, so a completion that wins
            // the race in between leaves Take nothing to do.
            if (open.ledger.get() == this) mine.push_back(id);
        }
    }
    for (const uint64_t id : mine) Tickets::Take(id);
}

bool FrameLedger::Settled(uint64_t id) const {
    Tickets& tickets = Tickets::The();
    std::lock_guard guard(tickets.lock);
    return !tickets.open.contains(id);
}

void FrameLedger::Done(FrameMemory buffer) {
    {
        std::lock_guard guard(lock_);
        // A full spare list leaves the buffer to be freed when this call returns; inFlight_ drops
        // either way.
        if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(buffer));
    }
    --inFlight_;
}

}  // namespace quicktime
