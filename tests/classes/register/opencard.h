// A card object opened on one simulated card of the given board ID or
// configuration; the card is closed before the simulated card goes away.
#pragma once

#include "cardsim/simbus.h"
#include "classes/mavkcard.h"
#include "classes/mavksimcards.h"

template <typename Card = CMAVKCard>
struct OpenCard {
    explicit OpenCard(MAVKBoardID boardID) : OpenCard(MAVKSimCardConfig(boardID)) {}
    explicit OpenCard(const cardsim::SimCardConfig& config) : sims{config} {
        card.Open(0, false, static_cast<MAVKBoardType>(sim().Config().boardType));
    }
    cardsim::SimCard& sim() const { return sims[0]; }

    cardsim::ScopedSimCards sims;
    Card card;
};
