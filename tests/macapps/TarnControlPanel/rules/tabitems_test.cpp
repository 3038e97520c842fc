// The item lists of the Inputs, Format and Analog Out tabs and the rules
// that enable their items, apart from any window or card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarnControlPanel/rules/tabitems.h"
#include "model/modeltypes.h"

namespace {

// Checks the pure item-list rules against fixed expectations. The format order for a board with
// and without the 2K flag, the audio input choices for each breakout, the channel count of each
// audio source, and the map titles, tags and channel needs built from that count are all compared
// with literal lists. Enabling is checked the same way, item by item: map items from a channel
// count and analog output types from a format. `Tags` and `Titles` reduce a `MenuChoice` list to
// one field so it can be compared with a literal vector.
std::vector<int> Tags(const std::vector<MenuChoice>& choices) {
    std::vector<int> tags;
    for (const MenuChoice& c : choices) tags.push_back(c.tag);
    return tags;
}

std::vector<std::string> Titles(const std::vector<MenuChoice>& choices) {
    std::vector<std::string> titles;
    for (const MenuChoice& c : choices) titles.push_back(c.title);
    return titles;
}

TEST(TabItems, FormatListsLeaveOutThe1080pFormatsForTheConvertersAndAdd2KOn2KBoards) {
    // Without the 2K flag the primary list ends in 18, 19, 20 and the secondary list lacks them,
    // so the two lists share only their first ten formats.
    EXPECT_EQ(FormatOrder(false, FormatList::kPrimary),
              (std::vector<int32_t>{32, 33, 17, 4, 5, 1, 2, 3, 6, 7, 18, 19, 20}));
    EXPECT_EQ(FormatOrder(false, FormatList::kSecondary), (std::vector<int32_t>{32, 33, 17, 4, 5, 1, 2, 3, 6, 7}));
    // With the 2K flag the secondary list keeps the ten shared formats and appends 13 to 16 and 64
    // to 67.
    EXPECT_EQ(FormatOrder(true, FormatList::kSecondary),
              (std::vector<int32_t>{32, 33, 17, 4, 5, 1, 2, 3, 6, 7, 13, 14, 15, 16, 64, 65, 66, 67}));
    for (FormatList list : {FormatList::kPrimary, FormatList::kSecondary}) {
        // Whatever the list, no format numbered 8 through 12 may appear on a 2K board.
        for (int32_t format : FormatOrder(true, list)) EXPECT_FALSE(format >= 8 && format <= 12) << format;
    }
}

TEST(TabItems, TheAudioInputsFollowTheBoardAndItsBreakoutHardware) {
    OurBoardInfo board;
    board.aesAudioInChannels = 8;
    board.embeddedAudioInChannels = 8;
    struct Case {
        int breakout;
        std::vector<int> tags;
    };
    // No hardware brings no AES connector out; the cables one each, the boxes both.
    const Case cases[] = {
        {kBreakoutNone, {2, 3}},       {kBreakoutXLRCable, {0, 2, 3}}, {kBreakoutBNCCable, {1, 2, 3}},
        {kBreakoutTBox, {0, 1, 2, 3}}, {kBreakoutTWBox, {0, 1, 2, 3}}, {7, {2, 3}},
    };
    // Eight AES and eight embedded channels are set so that connector availability is decided by
    // the breakout alone; the unnamed breakout 7 gets the same two embedded entries as no
    // hardware.
    for (const Case& c : cases) EXPECT_EQ(Tags(AudioInputChoices(board, c.breakout)), c.tags) << c.breakout;

    // Once the board has analog channels, "Analog" heads the list, ahead of the connector and
    // embedded entries.
    board.analogAudioInChannels = 2;
    EXPECT_EQ(Titles(AudioInputChoices(board, kBreakoutTBox)),
              (std::vector<std::string>{"Analog", "AES/EBU  (XLR)", "AES/EBU  (BNC)", "Embedded Ch 1-8",
                                        "Embedded Ch 9-16"}));
    // A default board reports no channels of any kind, so even the box that brings out both
    // connectors yields an empty list.
    EXPECT_TRUE(AudioInputChoices(OurBoardInfo{}, kBreakoutTBox).empty());
}

TEST(TabItems, TheMapOffersThePairsTheSourceCarries) {
    OurBoardInfo board;
    board.aesAudioInChannels = 2;
    board.embeddedAudioInChannels = 8;
    board.analogAudioInChannels = 6;
    struct Case {
        uint32_t source;
        uint32_t channels;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {MAVK_AUDIO_INPUT_AES_XLR, 2, {"1-2 to 1-2"}},
        {MAVK_AUDIO_INPUT_AES_BNC, 2, {"1-2 to 1-2"}},
        {MAVK_AUDIO_INPUT_EMBEDDED_1_8, 8, {"1-2 to 1-2", "3-4 to 1-2", "5-6 to 1-2", "7-8 to 1-2"}},
        {MAVK_AUDIO_INPUT_EMBEDDED_9_16, 8, {" 9-10 to 1-2", "11-12 to 1-2", "13-14 to 1-2", "15-16 to 1-2"}},
        {MAVK_AUDIO_INPUT2_EMBEDDED_1_8, 8, {"1-2 to 1-2", "3-4 to 1-2", "5-6 to 1-2", "7-8 to 1-2"}},
        {MAVK_AUDIO_INPUT2_EMBEDDED_9_16, 8, {" 9-10 to 1-2", "11-12 to 1-2", "13-14 to 1-2", "15-16 to 1-2"}},
        {MAVK_AUDIO_INPUT_ANALOG, 6, {"1-2 to 1-2", "3-4 to 1-2", "5-6 to 1-2"}},
        {MAVK_AUDIO_INPUT_UNKNOWN, 2, {"1-2 to 1-2"}},
        {0xFFFFFFFF, 2, {"1-2 to 1-2"}},
    };
    for (const Case& c : cases) {
        // Both AES sources report the board's 2 AES channels, the four embedded sources its 8, and
        // analog its 6; the unknown source and an out-of-range value fall back to 2.
        const uint32_t channels = AudioSourceChannels(board, c.source);
        EXPECT_EQ(channels, c.channels) << c.source;
        // The 9-16 titles are padded with a leading space so that " 9-10" is as wide as the
        // two-digit pairs.
        EXPECT_EQ(Titles(AudioMapChoices(c.source, channels)), c.titles) << c.source;
        // Tags run from 0 in list order, so the last tag is the entry count minus one: 3 for an
        // 8-channel source with four pairs.
        EXPECT_EQ(Tags(AudioMapChoices(c.source, channels)).back(), int(c.titles.size()) - 1) << c.source;
    }
    // A select that needs more channels than the source has is reset.
    for (const auto& [map, needed] : {std::pair{0u, 1u}, {1u, 3u}, {2u, 5u}, {3u, 7u}, {4u, 1u}}) {
        // Each map index n below 4 needs 2n+1 channels (index 2 needs 5); index 4, past the last
        // pair, needs only 1, as index 0 does.
        EXPECT_EQ(AudioMapChannelsNeeded(map), needed) << map;
    }
}

TEST(TabItems, MapItemsNeedTheCardsChannels) {
    struct Case {
        const char* title;
        uint32_t fewestChannels;  // enabled from this count on
    };
    const Case cases[] = {
        {"1-2 to 1-2", 1},   {" 9-10 to 1-2", 1}, {"3-4 to 1-2", 3},   {"11-12 to 1-2", 3},
        {"5-6 to 1-2", 5},   {"13-14 to 1-2", 5}, {"7-8 to 1-2", 7},   {"15-16 to 1-2", 7},
        {"Something else", 0},
    };
    for (const Case& c : cases) {
        // The lower bound is probed only when it is above zero, because `fewestChannels - 1` on an
        // unsigned 0 would wrap to the largest value.
        if (c.fewestChannels > 0) {
            EXPECT_FALSE(AudioMapItemEnabled(c.title, c.fewestChannels - 1)) << c.title;
        }
        // A title that is not a pair, such as "Something else", is enabled even with zero
        // channels.
        EXPECT_TRUE(AudioMapItemEnabled(c.title, c.fewestChannels)) << c.title;
    }
}

TEST(TabItems, AnalogOutputTypesFollowTheFormat) {
    struct Case {
        int32_t format;
        std::vector<bool> enabled;  // in pop-up order
    };
    const Case cases[] = {
        {2, {false, true, false, true, true}},   // 1080i29.97
        {32, {true, true, true, true, false}},   // 525i29.97
        {33, {true, true, false, true, false}},  // 625i25
        {17, {false, true, false, true, true}},  // 720p50
        {67, {false, true, false, true, false}}, // 2K
        {0, {false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        std::vector<bool> enabled;
        // The enabled flags are gathered in the order `AnalogOutputTypeChoices` returns, so each
        // expected vector lines up with that order; format 0 yields the same pattern as format 67.
        for (const MenuChoice& type : AnalogOutputTypeChoices()) enabled.push_back(AnalogOutputTypeEnabled(type.title, c.format));
        EXPECT_EQ(enabled, c.enabled) << c.format;
    }
    // "Y/C" is checked by title alone, outside the list loop.
    EXPECT_TRUE(AnalogOutputTypeEnabled("Y/C", 2));
}

}  // namespace
