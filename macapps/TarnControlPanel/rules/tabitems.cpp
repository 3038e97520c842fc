/*
 * Builds the item lists for the format, audio and analog pop-ups from fixed tables, filtering them
 * by the board's channel counts, breakout hardware, 2K support or current format. Map items are
 * named from two title tables indexed by map number, so the code assumes MAVK_AUDIO_MAP_LAST is at
 * most 3. Enablement checks match an item by its title string, and unknown titles stay enabled.
 */
#include "TarnControlPanel/rules/tabitems.h"

#include <algorithm>
#include <iterator>

#include "model/modeltypes.h"

namespace {

// 525, 625, 720p, 1080i, 1080sf, then the 1080p formats the secondary list
// leaves out; formats 8 to 12 are offered nowhere.
constexpr int32_t kFormatOrder[] = {32, 33, 17, 4, 5, 1, 2, 3, 6, 7, 18, 19, 20};
// The secondary list takes the first ten entries, through 7, dropping 18, 19 and 20.
constexpr size_t kSecondaryFormatCount = 10;
constexpr int32_t k2KFormatOrder[] = {13, 14, 15, 16, 64, 65, 66, 67};

// The AES items and the breakout hardware that brings each connector out.
struct AESChoice {
    MenuChoice choice;
    std::initializer_list<int> breakouts;
};

// Each AES connector is offered only when the breakout hardware appears in its list.
const AESChoice kAESChoices[] = {
    {{MAVK_AUDIO_INPUT_AES_XLR, "AES/EBU  (XLR)"}, {kBreakoutXLRCable, kBreakoutTBox, kBreakoutTWBox}},
    {{MAVK_AUDIO_INPUT_AES_BNC, "AES/EBU  (BNC)"}, {kBreakoutBNCCable, kBreakoutTBox, kBreakoutTWBox}},
};

// The four pairs of a group: channels 1-8, or 9-16 for the upper groups
// (sources 3 and 5). The leading blank lines " 9-10" up with "11-12".
constexpr const char* kLowerMapTitles[] = {"1-2 to 1-2", "3-4 to 1-2", "5-6 to 1-2", "7-8 to 1-2"};
constexpr const char* kUpperMapTitles[] = {" 9-10 to 1-2", "11-12 to 1-2", "13-14 to 1-2", "15-16 to 1-2"};

constexpr MenuChoice kAnalogInputTypes[] = {
    {MAVK_ANALOG_COMPOSITE, "Composite"},
    {MAVK_ANALOG_YC, "Y/C"},
    {MAVK_ANALOG_COMPONENT_N10, "Component (SMPTE/EBU N10)"},
    {MAVK_ANALOG_COMPONENT_BETA, "Component (Beta)"},
};

constexpr MenuChoice kAnalogOutputTypes[] = {
    {MAVK_ANALOG_COMPOSITE, "Composite + Y/C"},
    {MAVK_ANALOG_COMPONENT_N10, "Component (SMPTE/EBU N10)"},
    {MAVK_ANALOG_COMPONENT_BETA, "Component (Beta)"},
    {MAVK_ANALOG_COMPONENT_RGB, "Component (RGB)"},
    {MAVK_ANALOG_COMPONENT_RGB_HV, "Component (RGB-HV)"},
};

// The formats an analog output type needs, by its item's title; any other
// title is always enabled.
struct AnalogTypeRange {
    std::string_view title;
    int32_t first;
    int32_t last;
};

// Inclusive format ranges. RGB-HV's range 1 to 21 excludes 32 and 33, while Beta allows only 32.
constexpr AnalogTypeRange kAnalogTypeRanges[] = {
    {"Composite + Y/C", 32, 35},
    {"Component (Beta)", 32, 32},
    {"Component (RGB-HV)", 1, 21},
};

bool IsUpperGroup(uint32_t source) {
    return source == MAVK_AUDIO_INPUT_EMBEDDED_9_16 || source == MAVK_AUDIO_INPUT2_EMBEDDED_9_16;
}

}  // namespace

std::vector<int32_t> FormatOrder(bool has2K, FormatList list) {
    // For example, the secondary list on a 2K board gives 10 plus 8 = 18 formats.
    const size_t count = list == FormatList::kSecondary ? kSecondaryFormatCount : std::size(kFormatOrder);
    std::vector<int32_t> formats(kFormatOrder, kFormatOrder + count);
    if (has2K) formats.insert(formats.end(), std::begin(k2KFormatOrder), std::end(k2KFormatOrder));
    return formats;
}

std::vector<MenuChoice> AudioInputChoices(const OurBoardInfo& board, int breakout) {
    std::vector<MenuChoice> choices;
    if (board.analogAudioInChannels > 0) choices.push_back({MAVK_AUDIO_INPUT_ANALOG, "Analog"});
    if (board.aesAudioInChannels > 0) {
        for (const AESChoice& aes : kAESChoices) {
            if (std::ranges::find(aes.breakouts, breakout) != aes.breakouts.end()) choices.push_back(aes.choice);
        }
    }
    if (board.embeddedAudioInChannels > 0) {
        choices.push_back({MAVK_AUDIO_INPUT_EMBEDDED_1_8, "Embedded Ch 1-8"});
        choices.push_back({MAVK_AUDIO_INPUT_EMBEDDED_9_16, "Embedded Ch 9-16"});
    }
    return choices;
}

uint32_t AudioSourceChannels(const OurBoardInfo& board, uint32_t source) {
    // Depends on the enum's order: every source up to AES BNC counts as AES, and every source up
    // to input 2's upper embedded group counts as embedded.
    if (source <= MAVK_AUDIO_INPUT_AES_BNC) return board.aesAudioInChannels;
    if (source <= MAVK_AUDIO_INPUT2_EMBEDDED_9_16) return board.embeddedAudioInChannels;
    if (source == MAVK_AUDIO_INPUT_ANALOG) return board.analogAudioInChannels;
    // Any other source is treated as carrying one pair.
    return 2;
}

std::vector<MenuChoice> AudioMapChoices(uint32_t source, uint32_t channels) {
    const auto& titles = IsUpperGroup(source) ? kUpperMapTitles : kLowerMapTitles;
    std::vector<MenuChoice> choices{{0, titles[0]}};
    // Map m is offered when the source has more than 2m + 1 channels. With 8 channels, maps 1 to 3
    // need 3, 5 and 7, so all four items appear; with 6 channels, map 3 is dropped.
    for (int map = 1; map <= int(MAVK_AUDIO_MAP_LAST); ++map) {
        if (channels > AudioMapChannelsNeeded(uint32_t(map))) choices.push_back({map, titles[map]});
    }
    return choices;
}

// Map 0 and out-of-range maps need 1 channel.
uint32_t AudioMapChannelsNeeded(uint32_t map) { return map >= 1 && map <= MAVK_AUDIO_MAP_LAST ? 2 * map + 1 : 1; }

bool AudioMapItemEnabled(std::string_view title, uint32_t cardChannels) {
    for (uint32_t map = 0; map <= MAVK_AUDIO_MAP_LAST; ++map) {
        // Either group's title matches, and the item is enabled once the card has more than 2m
        // channels; for example, "7-8" needs at least 7.
        if (title == kLowerMapTitles[map] || title == kUpperMapTitles[map]) return cardChannels > 2 * map;
    }
    return true;
}

std::span<const MenuChoice> AnalogInputTypeChoices() { return kAnalogInputTypes; }

std::span<const MenuChoice> AnalogOutputTypeChoices() { return kAnalogOutputTypes; }

bool AnalogOutputTypeEnabled(std::string_view title, int32_t format) {
    for (const AnalogTypeRange& range : kAnalogTypeRanges) {
        // The first row with a matching title decides; titles not in the table stay enabled.
        if (title == range.title) return format >= range.first && format <= range.last;
    }
    return true;
}
