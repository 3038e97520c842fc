// The memory of one simulated card: the state block, the flash bytes and the
// frame-buffer window in one mapping, either private to the program or in a
// state file that several programs map together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cardsim/simcardlock.h"
#include "cardsim/simcardstate.h"

namespace cardsim {

class SimCardStorage {
public:
    // Fills a new card's memory (power-up state); runs once per card, before
    // any other program can see the memory.
    using PowerUp = std::function<void(SimCardState&, uint8_t* flash)>;

    // Fresh memory for this program alone.
    static std::unique_ptr<SimCardStorage> Private(const PowerUp& powerUp);
    // The card's state file in dir, created 0600 with its whole size
    // reserved on the disk and powered up when missing. The folder must
    // belong to the user and be closed to others; the file must be a regular
    // file of the user's, never a symbolic link, and must not belong to
    // another board. Throws std::runtime_error otherwise. A file of the
    // wrong size or without the state header of this version (a crash, a
    // full disk, another program) is set aside as name.corrupt, said on
    // standard error, and the card powers up afresh.
    //
    // A state file cut short while mapped (another hand truncating it) would
    // end the program at its next touch of the lost pages: the lost pages
    // are put back as this program's own memory instead, the loss is said
    // on standard error, and CheckIntact() refuses the card from then on.
    //
    // A state file set aside or replaced under the program (another program
    // found it damaged and made the card afresh) leaves this one on a card
    // no program started later shares: CheckIntact() finds the file its name
    // now gives and moves the card to it, as every program sharing the old
    // one does, so that they share one card again; said on standard error.
    // A card of the real driver is one, whatever its programs hold of it.
    static std::unique_ptr<SimCardStorage> InFile(const std::string& dir, const std::string& name,
                                                  uint32_t boardType, uint32_t boardID,
                                                  const PowerUp& powerUp);

    ~SimCardStorage();
    SimCardStorage(const SimCardStorage&) = delete;
    SimCardStorage& operator=(const SimCardStorage&) = delete;

    // Throws CardStateUnusable, saying so, once the state file has shrunk;
    // moves to the file its name gives when that is another one.
    void CheckIntact();

    SimCardState* State() const { return state_; }
    // How many times the card moved to a new file at its path.
    uint32_t Moves() const { return moves_.load(std::memory_order_acquire); }
    CardStateLock& Lock() const { return *lock_; }
    uint8_t* Flash() const { return flash_; }
    uint8_t* Frames() const { return frames_; }

private:
    SimCardStorage(void* base, size_t size);
    // Moves the card to the file now at its path, when it is a sound state
    // of this board's; says what became of the one before.
    void FollowRename();

    struct FileGuard;
    std::unique_ptr<FileGuard> file_;  // none for a card of this program alone
    std::unique_ptr<CardStateLock> lock_;
    void* base_;
    size_t size_;
    SimCardState* state_;
    uint8_t* flash_;
    uint8_t* frames_;
    std::atomic<uint32_t> moves_ = 0;
};

}  // namespace cardsim
