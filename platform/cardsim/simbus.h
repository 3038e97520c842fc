// The cards in the simulated machine. Each card publishes one service under
// its driver family's class, in the order the cards were added, so a board
// number always names the same card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cardsim/simcard.h"
#include "cardsim/simcardconfig.h"

namespace cardsim {

// The service class each driver family publishes; nullptr for a type no
// driver answers.
const char* ServiceClassOf(uint32_t boardType);

class SimBus {
public:
    static SimBus& Instance();

    // The card is appended to the matches of its service class. With a state
    // folder, its state lives in a file there that other programs share.
    // Throws std::runtime_error when the state file cannot be used.
    SimCard& AddCard(const SimCardConfig& config, const std::string& stateDir = {});
    // The index-th card of a type, in the order added; nullptr when none.
    SimCard* Find(uint32_t boardType, uint32_t index);
    size_t CardCount() const;
    // Removes every card; connections still open on them fail from then on.
    void Clear();
    size_t OpenConnections() const;

private:
    struct Entry {
        std::shared_ptr<SimCard> card;
        std::shared_ptr<class SimService> service;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The cards of one test: added at construction, removed at destruction.
class ScopedSimCards {
public:
    ScopedSimCards(std::initializer_list<SimCardConfig> configs);
    ~ScopedSimCards();
    ScopedSimCards(const ScopedSimCards&) = delete;
    ScopedSimCards& operator=(const ScopedSimCards&) = delete;

    SimCard& operator[](size_t i) const { return *cards_.at(i); }
    size_t size() const { return cards_.size(); }

private:
    std::vector<SimCard*> cards_;
};

}  // namespace cardsim
