// The machine's start-up item for the simulated cards a program finds
// through TARN_SIM_CARDS: a real card is set up from the settings the suite
// shares as the computer boots (CModel::InitBoard), so a simulated card that
// has just powered up is set up the same way before the program sees it.
#pragma once

// Adds the cards of TARN_SIM_CARDS and boots each fresh one. Called first
// thing in a program, before it chooses its own preference domain.
void AddSimCardsAndBoot();
