/*
 * Checks the Vorn2 crosspoint routing table: the fixed entries that each name a register, a mask
 * and a shift, the table's bytes as the driver reads them, its fifteen-slot append and clear
 * rules, the index fallback of getRoutingEntry, and the two builders that append a route for an
 * output or an input. Each expectation is a list of Steps, a named entry plus the value it should
 * carry. ExpectEntries compares that list slot by slot against the table from a starting slot.
 * Entries are compared as Describe text, so a failure prints all four fields. Builders run on
 * fresh tables except where appending after earlier entries or onto a full table is the point.
 */
#include "classes/vorn2routing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// One expected append: the named entry whose register, mask and shift the slot must match, and the
// value the append must have stored in place of the entry's own value.
struct Step {
    const Vorn2RoutingEntry* field;
    uint32_t value;
};

using Steps = std::vector<Step>;

// Renders the four fields in declaration order, so a mismatch shows register, mask, shift and
// value at once instead of a bare inequality.
std::string Describe(const Vorn2RoutingEntry& e) {
    return "{" + std::to_string(e.registerNumber) + ", " + std::to_string(e.mask) + ", " +
           std::to_string(e.shift) + ", " + std::to_string(e.value) + "}";
}

// "name value name value ..." for a failure message.
std::string Label(std::initializer_list<std::pair<const char*, uint32_t>> parts) {
    // Bool flags in the callers' lists convert to 0 or 1, so a label reads like "channel 1 format
    // 2 lut 0 dual 0 key 1 " with a trailing space.
    std::string text;
    for (const auto& [name, value] : parts) text += std::string(name) + " " + std::to_string(value) + " ";
    return text;
}

// The table must hold exactly these appends, in order, starting at `from`.
void ExpectEntries(const CVorn2Routing& table, const Steps& steps, uint32_t from = 0,
                   const std::string& what = "") {
    // ASSERT returns from this helper on a wrong count, so the loop never indexes slots the table
    // did not fill; because the count must equal from plus the number of steps, extra trailing
    // appends fail too.
    ASSERT_EQ(table.entryCount, from + steps.size()) << what;
    for (size_t i = 0; i < steps.size(); ++i) {
        // The copy takes register, mask and shift from the named entry and only the value from the
        // step.
        Vorn2RoutingEntry expected = *steps[i].field;
        expected.value = steps[i].value;
        const Vorn2RoutingEntry& got = table.entries[from + i];
        EXPECT_EQ(Describe(got), Describe(expected)) << what << " entry " << i;
    }
}

// Every named entry must carry value zero. The rows show byte-wide selectors packed four to a
// register in registers 136 to 140, from bit 24 down to bit 0, plus single-field entries in
// registers 142, 129 and 130 with narrower masks.
TEST(Vorn2Routing, NamedEntriesDescribeTheCrosspointFields) {
    struct Row {
        const Vorn2RoutingEntry* entry;
        uint32_t reg, mask, shift;
    };
    const Row rows[] = {
        {&CompressionModInputSelectEntry, 136, 0xFF000000, 24},
        {&ConversionModInputSelectEntry, 136, 0x00FF0000, 16},
        {&CSC1VidInputSelectEntry, 136, 0x0000FF00, 8},
        {&XptLUTInputSelectEntry, 136, 0x000000FF, 0},
        {&DuallinkOutInputSelectEntry, 137, 0xFF000000, 24},
        {&FrameSync2InputSelectEntry, 137, 0x00FF0000, 16},
        {&FrameSync1InputSelectEntry, 137, 0x0000FF00, 8},
        {&FrameBuffer1InputSelectEntry, 137, 0x000000FF, 0},
        {&CSC1KeyInputSelectEntry, 138, 0xFF000000, 24},
        {&SDIOut2InputSelectEntry, 138, 0x00FF0000, 16},
        {&SDIOut1InputSelectEntry, 138, 0x0000FF00, 8},
        {&AnalogOutInputSelectEntry, 138, 0x000000FF, 0},
        {&MixerBGKeyInputSelectEntry, 139, 0xFF000000, 24},
        {&MixerBGVidInputSelectEntry, 139, 0x00FF0000, 16},
        {&MixerFGKeyInputSelectEntry, 139, 0x0000FF00, 8},
        {&MixerFGVidInputSelectEntry, 139, 0x000000FF, 0},
        {&CSC2KeyInputSelectEntry, 140, 0xFF000000, 24},
        {&CSC2VidInputSelectEntry, 140, 0x00FF0000, 16},
        {&XptLUT2InputSelectEntry, 140, 0x0000FF00, 8},
        {&FrameBuffer2InputSelectEntry, 140, 0x000000FF, 0},
        {&CSC1KeyFromInput2SelectEntry, 142, 0x20000000, 29},
        {&SDIOut1StandardSelectEntry, 129, 0x00000007, 0},
        {&SDIOut2StandardSelectEntry, 130, 0x00000007, 0},
    };
    // The braces fill registerNumber, mask, shift and value in that order, matching Describe.
    for (const auto& r : rows)
        EXPECT_EQ(Describe(*r.entry), Describe({r.reg, r.mask, r.shift, 0}));
}

// The table's first 244 bytes are a 4-byte count followed by fifteen 16-byte slots, each four
// words in register, mask, shift, value order.
TEST(Vorn2Routing, TableBytesAreTheDriversLayout) {
    CVorn2Routing table;
    table.addWithValue(SDIOut1InputSelectEntry, 8);
    table.addWithValue(CSC1KeyFromInput2SelectEntry, 1);
    unsigned char bytes[244];
    static_assert(sizeof bytes == sizeof(Vorn2RoutingTable));
    // Copying through the base pointer reads only the Vorn2RoutingTable part of the object, the
    // part laid out for the driver.
    std::memcpy(bytes, static_cast<const Vorn2RoutingTable*>(&table), sizeof bytes);
    auto word = [&](size_t offset) {
        uint32_t w;
        std::memcpy(&w, bytes + offset, 4);
        return w;
    };
    // Two appends give count 2. The next eight words are the two slots, the first being register
    // 138, mask 0x0000FF00, shift 8 and appended value 8.
    EXPECT_EQ(word(0), 2u);
    const uint32_t expected[] = {138, 0x0000FF00, 8, 8, 142, 0x20000000, 29, 1};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(word(4 + 4 * i), expected[i]) << "word " << i;
    // Slots 2 to 14 start zeroed on a fresh table, so every word from byte 36 to the end reads 0.
    for (size_t offset = 4 + 32; offset < 244; offset += 4) EXPECT_EQ(word(offset), 0u) << offset;
}

// Capacity is fifteen slots: appends 0 to 14 succeed, and a sixteenth append of either form fails
// without raising the count or overwriting slot 14, which keeps value 14.
TEST(Vorn2Routing, AddStopsAtFifteenAndClearEmptiesEverySlot) {
    CVorn2Routing table;
    EXPECT_EQ(table.entryCount, 0u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_TRUE(table.addWithValue(SDIOut1InputSelectEntry, i));
    EXPECT_FALSE(table.add(XptLUTInputSelectEntry));
    EXPECT_FALSE(table.addWithValue(XptLUTInputSelectEntry, 99));
    EXPECT_EQ(table.entryCount, 15u);
    EXPECT_EQ(table.entries[14].value, 14u);

    // clear must zero every slot's four fields, not just reset the count, as the loop over all
    // entries checks.
    table.clear();
    EXPECT_EQ(table.entryCount, 0u);
    for (const auto& e : table.entries) EXPECT_EQ(Describe(e), Describe({0, 0, 0, 0}));
    // add stores the named entry as it stands, so slot 0 takes its value of zero.
    EXPECT_TRUE(table.add(FrameBuffer2InputSelectEntry));
    EXPECT_EQ(Describe(table.entries[0]), Describe(FrameBuffer2InputSelectEntry));
}

// getRoutingEntry returns the slot at the index for 0 to 14 and slot 0 for any larger index,
// including the largest 32-bit value.
TEST(Vorn2Routing, GetRoutingEntryFallsBackToSlotZero) {
    CVorn2Routing table;
    table.addWithValue(SDIOut1InputSelectEntry, 8);
    table.addWithValue(SDIOut2InputSelectEntry, 15);
    EXPECT_EQ(Describe(table.getRoutingEntry(1)), Describe(table.entries[1]));
    // The count is not consulted: a slot past it answers what it holds.
    EXPECT_EQ(Describe(table.getRoutingEntry(14)), Describe({0, 0, 0, 0}));
    for (uint32_t index : {15u, 16u, 0xFFFFFFFFu})
        EXPECT_EQ(Describe(table.getRoutingEntry(index)), Describe(table.entries[0])) << index;
}

// Short names for the case tables.
constexpr const Vorn2RoutingEntry* SDI1 = &SDIOut1InputSelectEntry;
constexpr const Vorn2RoutingEntry* SDI2 = &SDIOut2InputSelectEntry;
constexpr const Vorn2RoutingEntry* CSC1 = &CSC1VidInputSelectEntry;
constexpr const Vorn2RoutingEntry* CSC2 = &CSC2VidInputSelectEntry;
constexpr const Vorn2RoutingEntry* LUT = &XptLUTInputSelectEntry;
constexpr const Vorn2RoutingEntry* LUT2 = &XptLUT2InputSelectEntry;
constexpr const Vorn2RoutingEntry* DLO = &DuallinkOutInputSelectEntry;
constexpr const Vorn2RoutingEntry* COMP = &CompressionModInputSelectEntry;
constexpr const Vorn2RoutingEntry* FB1 = &FrameBuffer1InputSelectEntry;
constexpr const Vorn2RoutingEntry* FB2 = &FrameBuffer2InputSelectEntry;
constexpr const Vorn2RoutingEntry* KEY1 = &CSC1KeyInputSelectEntry;
constexpr const Vorn2RoutingEntry* KEYIN2 = &CSC1KeyFromInput2SelectEntry;

// Raw channel and format numbers are cast to the enums at the call, so values such as format 200
// and channel 7 can be listed.
struct OutputCase {
    uint32_t channel;
    uint32_t format;
    bool lut, dual, key;
    Steps expected;
};

// The rows show that format 200 routes like format 1. On channel 1, a key adds a second SDI output
// 1 append of value 14 only for formats 2 and 6 without dual link, and dual link appends both SDI
// outputs with value 11. On any other channel, formats 8, 1, 9 and 11 end on SDI output 2 with
// value 15 whatever the lut flag.
TEST(Vorn2Routing, OutputBuilderRoutesEveryFormatGroup) {
    const std::vector<OutputCase> cases = {
        // Channel 1, YCbCr.
        {1, 1, false, false, false, {{SDI1, 8}}},
        {1, 0, true, false, false, {{CSC1, 8}, {LUT, 133}, {CSC2, 132}, {SDI1, 16}}},
        {1, 5, false, true, false, {{SDI1, 8}}},
        {1, 14, true, true, false,
         {{CSC1, 8}, {LUT, 133}, {DLO, 132}, {SDI1, 11}, {SDI2, 11}}},
        {1, 200, false, false, true, {{SDI1, 8}}},
        // Channel 1, RGB with and without alpha.
        {1, 4, false, false, false, {{CSC1, 136}, {SDI1, 5}}},
        {1, 3, true, false, false, {{LUT, 136}, {CSC1, 132}, {SDI1, 5}}},
        {1, 7, false, true, false, {{DLO, 136}, {SDI1, 11}, {SDI2, 11}}},
        {1, 12, true, true, false, {{LUT, 136}, {DLO, 132}, {SDI1, 11}, {SDI2, 11}}},
        // The key of an alpha format replaces the video on SDI output 1.
        {1, 2, false, false, true, {{CSC1, 136}, {SDI1, 5}, {SDI1, 14}}},
        {1, 6, true, false, true, {{LUT, 136}, {CSC1, 132}, {SDI1, 5}, {SDI1, 14}}},
        {1, 2, false, true, true, {{DLO, 136}, {SDI1, 11}, {SDI2, 11}}},
        {1, 13, false, false, true, {{CSC1, 136}, {SDI1, 5}}},
        // Channel 1, compressed.
        {1, 9, false, false, false, {{COMP, 8}, {SDI1, 7}}},
        {1, 11, true, false, false,
         {{COMP, 8}, {CSC1, 7}, {LUT, 133}, {CSC2, 132}, {SDI1, 16}}},
        {1, 9, false, true, false, {{COMP, 8}, {SDI1, 7}}},
        {1, 11, true, true, false,
         {{COMP, 8}, {CSC1, 7}, {LUT, 133}, {DLO, 132}, {SDI1, 11}, {SDI2, 11}}},
        // Channel 2 (any value but 1): dual link and key have no effect.
        {2, 8, false, false, false, {{SDI2, 15}}},
        {2, 1, true, true, true, {{SDI2, 15}}},
        {2, 15, false, true, true, {{CSC2, 143}, {SDI2, 144}}},
        {0, 2, true, false, true, {{LUT2, 143}, {CSC2, 141}, {SDI2, 16}}},
        {2, 9, false, false, false, {{COMP, 8}, {SDI2, 15}}},
        {7, 11, true, false, false, {{COMP, 8}, {SDI2, 15}}},
    };
    for (const auto& c : cases) {
        for (bool first : {false, true}) {  // the first flag changes nothing
            CVorn2Routing table;
            const std::string what = Label({{"channel", c.channel}, {"format", c.format},
                                             {"lut", c.lut}, {"dual", c.dual}, {"key", c.key}});
            EXPECT_TRUE(BuildRoutingTableForOutput(table, static_cast<MAVKChannel>(c.channel),
                                                   static_cast<MAVKFrameBufferFormat>(c.format),
                                                   first, c.lut, c.dual, c.key))
                << what;
            // Each table starts empty, so the expected steps begin at slot 0 and must be the only
            // appends.
            ExpectEntries(table, c.expected, 0, what);
        }
    }
}

// keyFromInput2, dual and loop are the builder's fourth, sixth and seventh arguments; the fifth is
// varied by the test and not listed.
struct InputCase {
    uint32_t channel;
    uint32_t format;
    bool keyFromInput2, dual, loop;
    Steps expected;
};

// Loop-through prepends SDI outputs 1 and 2 with values 1 and 2 when dual link is set, or only the
// channel's own SDI output otherwise, and channel 3 routes like channel 2. Formats 2 and 3 on
// channel 1 always append the key-from-input-2 entry, with value 1 only when that flag is set.
// Dual link on channel 1 with formats 7 and 13 routes straight to frame buffer 1 with value 131.
TEST(Vorn2Routing, InputBuilderRoutesEveryFormatGroup) {
    const std::vector<InputCase> cases = {
        {1, 0, false, false, false, {{FB1, 1}}},
        {2, 1, true, true, false, {{FB2, 2}}},
        {1, 2, false, false, false, {{CSC1, 1}, {KEYIN2, 0}, {FB1, 133}}},
        {1, 3, true, false, false, {{CSC1, 1}, {KEY1, 2}, {KEYIN2, 1}, {FB1, 133}}},
        {2, 6, true, false, false, {{CSC2, 2}, {FB2, 144}}},
        {1, 4, false, false, false, {{CSC1, 1}, {FB1, 133}}},
        {1, 7, false, true, false, {{FB1, 131}}},
        {3, 12, false, true, false, {{CSC2, 2}, {FB2, 144}}},
        {1, 9, false, false, false, {{COMP, 1}, {FB1, 7}}},
        {2, 11, false, false, false, {{COMP, 2}, {FB2, 7}}},
        // Loop-through comes first.
        {1, 1, false, false, true, {{SDI1, 1}, {FB1, 1}}},
        {2, 9, false, false, true, {{SDI2, 2}, {COMP, 2}, {FB2, 7}}},
        {1, 13, false, true, true, {{SDI1, 1}, {SDI2, 2}, {FB1, 131}}},
        {2, 0, false, true, true, {{SDI1, 1}, {SDI2, 2}, {FB2, 2}}},
    };
    for (const auto& c : cases) {
        for (bool second : {false, true}) {  // the second flag changes nothing
            CVorn2Routing table;
            const std::string what =
                Label({{"channel", c.channel}, {"format", c.format}, {"key", c.keyFromInput2},
                       {"dual", c.dual}, {"loop", c.loop}});
            EXPECT_TRUE(BuildRoutingTableForInput(table, static_cast<MAVKChannel>(c.channel),
                                                  static_cast<MAVKFrameBufferFormat>(c.format),
                                                  c.keyFromInput2, second, c.dual, c.loop))
                << what;
            ExpectEntries(table, c.expected, 0, what);
        }
    }
}

// QREZ makes both builders return false on either channel with every flag set, while the table
// keeps its one earlier entry and its count, so nothing is appended before the refusal.
TEST(Vorn2Routing, QuarterResolutionIsRefusedWithoutTouchingTheTable) {
    CVorn2Routing table;
    table.addWithValue(SDIOut1InputSelectEntry, 8);
    const Steps before = {{&SDIOut1InputSelectEntry, 8}};
    for (uint32_t channel : {1u, 2u}) {
        EXPECT_FALSE(BuildRoutingTableForOutput(table, static_cast<MAVKChannel>(channel),
                                                MAVK_FBF_8BIT_QREZ, true, true, true, true));
        EXPECT_FALSE(BuildRoutingTableForInput(table, static_cast<MAVKChannel>(channel),
                                               MAVK_FBF_8BIT_QREZ, true, true, true, true));
        ExpectEntries(table, before);
    }
}

// Builders append after entryCount instead of clearing, so two identical calls leave the two-entry
// route twice.
TEST(Vorn2Routing, BuildersAppendAfterWhatIsThere) {
    CVorn2Routing table;
    EXPECT_TRUE(BuildRoutingTableForOutput(table, MAVK_CHANNEL1, MAVK_FBF_10BIT_RGB, false,
                                           false, false, false));
    EXPECT_TRUE(BuildRoutingTableForOutput(table, MAVK_CHANNEL1, MAVK_FBF_10BIT_RGB, false,
                                           false, false, false));
    const Steps once = {{&CSC1VidInputSelectEntry, 136}, {&SDIOut1InputSelectEntry, 5}};
    ExpectEntries(table, {once[0], once[1], once[0], once[1]});
}

// A builder returns the result of its last append and does not undo the appends that fit, so a
// partial route can stay in the table.
TEST(Vorn2Routing, AFullTableMakesTheBuilderAnswerItsLastAppend) {
    auto fill = [](CVorn2Routing& table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) table.add(AnalogOutInputSelectEntry);
    };
    CVorn2Routing full;
    fill(full, 15);
    EXPECT_FALSE(BuildRoutingTableForOutput(full, MAVK_CHANNEL1, MAVK_FBF_10BIT_YCBCR, false,
                                            false, false, false));
    EXPECT_FALSE(BuildRoutingTableForInput(full, MAVK_CHANNEL2, MAVK_FBF_8BIT_DVCPRO, false,
                                           false, false, true));
    EXPECT_EQ(full.entryCount, 15u);

    // One slot left: a one-entry route fits, a two-entry route ends in a failed append.
    CVorn2Routing nearlyFull;
    // Fourteen appends leave only slot 14 free.
    fill(nearlyFull, 14);
    EXPECT_TRUE(BuildRoutingTableForOutput(nearlyFull, MAVK_CHANNEL2, MAVK_FBF_8BIT_YCBCR, false,
                                           false, false, false));
    ExpectEntries(nearlyFull, {{&SDIOut2InputSelectEntry, 15}}, 14);
    // Setting the count back by hand frees slot 14 again without clearing it, so the next build
    // overwrites the SDI output 2 entry left there.
    nearlyFull.entryCount = 14;
    // This route needs two appends: the CSC1 step fills slot 14, the SDI output 1 append fails,
    // and the builder returns false with the count at 15.
    EXPECT_FALSE(BuildRoutingTableForOutput(nearlyFull, MAVK_CHANNEL1, MAVK_FBF_ARGB, false,
                                            false, false, false));
    ExpectEntries(nearlyFull, {{&CSC1VidInputSelectEntry, 136}}, 14);
}

}  // namespace
