// Another program's hold of a simulated card's lock: an flock on the card's
// state file through an open file of its own, as another program takes it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "cardsim/simcard.h"

namespace testsupport {

class CardLockHolder {
public:
    // The state file of board 0 of type 8 (a TARN 2) in the card's state folder.
    explicit CardLockHolder(const std::string& stateFolder)
        : file_(::open((stateFolder + "/t8-n0.tarnsim").c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_GE(file_, 0) << "no state file in " << stateFolder;
    }
    ~CardLockHolder() {
        if (file_ >= 0) ::close(file_);
    }
    CardLockHolder(const CardLockHolder&) = delete;
    CardLockHolder& operator=(const CardLockHolder&) = delete;

    void Take() { ASSERT_EQ(::flock(file_, LOCK_EX), 0); }
    void LetGo() { ASSERT_EQ(::flock(file_, LOCK_UN), 0); }
    // Holds the lock until the card has counted this many more verticals:
    // its count runs on while nobody can read it.
    void HoldFor(const cardsim::SimCard& card, uint32_t verticals) {
        const uint64_t until = card.VerticalsAheadNs(verticals);
        Take();
        const timespec at{static_cast<time_t>(until / 1'000'000'000), static_cast<long>(until % 1'000'000'000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
        LetGo();
    }

private:
    int file_;
};

}  // namespace testsupport
