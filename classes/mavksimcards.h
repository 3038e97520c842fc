// Simulated cards described by the device library's own tables: the
// configuration a board ID powers up with, and the cards a program finds
// through TARN_SIM_CARDS ("8:TARN2,4:VORN_HD", a board type and a board ID
// or its name, in board-number order) with TARN_SIM_STATE_DIR for state
// files that several programs share. An entry may go on with the signals at
// the card's connectors, each a video format number (0 no signal):
// "8:TARN2:in1=2:ref=2" puts 1080i29.97 on input 1 and the reference.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cardsim/simcardconfig.h"
#include "classes/mavktypes.h"

// Every board ID, for sweeps over all boards.
const std::vector<MAVKBoardID>& MAVKSimBoardIDs();

// The board's family, frame buffers, default format, bitfiles and status.
cardsim::SimCardConfig MAVKSimCardConfig(MAVKBoardID boardID);

// A machine holds a handful of cards; each simulated one takes a few
// megabytes, so a longer list is refused whole.
constexpr size_t kMostSimCards = 16;

// Adds the cards the text lists, in order; in real time they pace their DMA. False with the reason in error at
// the first entry that cannot be added (the entries before it stay, and the
// reason names those after it, which are not added), or when the list names
// more than kMostSimCards cards (none is added).
bool MAVKAddSimCards(std::string_view cards, const std::string& stateDir, cardsim::ClockMode clock,
                     std::string* error);

// What the machine's start-up item does to a card that has just powered up,
// given as the board number among its type's cards and the type.
using MAVKSimCardStartupItem = std::function<void(uint16_t boardNumber, MAVKBoardType boardType)>;

// Adds the cards of TARN_SIM_CARDS in real time, their DMA paced at their
// bus's rate; unset or empty adds none. Each card that powers up here (not
// one found in a shared state file) then goes through the start-up item.
// A bad entry is reported on standard error, with the entries after it that
// are left out, and the program goes on with the cards before it.
void MAVKAddSimCardsFromEnvironment(const MAVKSimCardStartupItem& startupItem = {});
