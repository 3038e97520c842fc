// What the pop-ups of the Inputs, Format and Analog Out tabs and the block
// diagram's format menus hold, and which of their items are enabled. Each is
// a function of the board's capability record and the values it names;
// nothing here reaches the card.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classes/mavkboardscan.h"

// One item of a pop-up or menu: the value it stands for and its title.
struct MenuChoice {
    int tag;
    const char* title;
    friend bool operator==(const MenuChoice& a, const MenuChoice& b) {
        return a.tag == b.tag && std::string_view(a.title) == b.title;
    }
};

// ---- Video formats --------------------------------------------------------

enum class FormatList {
    kPrimary,    // every format a frame buffer can run, 1080p50 to 60 included
    kSecondary,  // the converters' formats: the same without the 1080p ones
};

// The formats of a list in the order the pop-ups and menus offer them, with
// the 2K formats last on 2K boards; each is offered only when the board can
// run it.
std::vector<int32_t> FormatOrder(bool has2K, FormatList list);

// ---- Audio input ------------------------------------------------------------

// The audio input pop-up's items for the board and its breakout hardware
// (MAVKBreakoutHardware): analog, the AES connectors the hardware brings
// out, then the two embedded groups of the selected input.
std::vector<MenuChoice> AudioInputChoices(const OurBoardInfo& board, int breakout);
// The channels an audio source (MAVKT2InputAudioSelect) carries on this board.
uint32_t AudioSourceChannels(const OurBoardInfo& board, uint32_t source);
// The map pop-up's items for a source with that many channels: the first
// pair, and each further pair the source has more channels than needs,
// named after the source's group.
std::vector<MenuChoice> AudioMapChoices(uint32_t source, uint32_t channels);
// The channels a map select needs the source to have.
uint32_t AudioMapChannelsNeeded(uint32_t map);
// Whether the card's channel count reaches the pair a map item names.
bool AudioMapItemEnabled(std::string_view title, uint32_t cardChannels);

// ---- Analog video -------------------------------------------------------------

// The analog input's signal types, in pop-up order.
std::span<const MenuChoice> AnalogInputTypeChoices();
// The analog output's signal types, in pop-up order.
std::span<const MenuChoice> AnalogOutputTypeChoices();
// Whether the analog output can send the type of that title at a format:
// composite and Y/C in SD, Beta in 525 only, RGB-HV in HD.
bool AnalogOutputTypeEnabled(std::string_view title, int32_t format);
