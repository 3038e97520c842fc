// What the player plays through, registered once at start by the program and
// by its tests: the simulated cards of TARN_SIM_CARDS (booted as the
// machine's start-up item boots a card), the platform's own
// components, the simulated Muxer on card 0 and the card's sound output when
// there is a card, and the clock, video output, playback codec and software
// codec. Without a card the output has no Muxer and movies play in their
// windows only.
#pragma once

// Once at start; tests call it again after resetting the component manager.
void RegisterPlayerComponents();
// All of it but the cards and the Muxer, for tests that bring their own:
// the platform's components, the card's sound output when `withCard`, and
// the playback components.
void RegisterPlaybackComponents(bool withCard);
