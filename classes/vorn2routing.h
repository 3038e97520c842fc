// Routing tables of the second-generation crosspoint: short lists of masked
// register writes, built in memory and then written to the card in one go or
// handed to the driver with an auto-circulate transfer.
#pragma once

#include "classes/mavktypes.h"

#include <cstddef>
#include <cstdint>

// One register write. The driver receives these words in host order.
struct Vorn2RoutingEntry {
    uint32_t registerNumber;
    uint32_t mask;
    uint32_t shift;
    uint32_t value;  // before shifting
};

constexpr uint32_t kVorn2RoutingTableCapacity = 15;

// A count and up to 15 entries; entries at or beyond the count mean nothing.
struct Vorn2RoutingTable {
    uint32_t entryCount = 0;
    Vorn2RoutingEntry entries[kVorn2RoutingTableCapacity] = {};
};

// The auto-circulate transfer carries the table byte for byte.
static_assert(sizeof(Vorn2RoutingEntry) == 16);
static_assert(sizeof(Vorn2RoutingTable) == 4 + 15 * 16);
static_assert(offsetof(Vorn2RoutingTable, entries) == 4);

class CVorn2Routing : public Vorn2RoutingTable {
public:
    void clear();
    // Appends the entry; false, with nothing changed, when the table is full.
    bool add(const Vorn2RoutingEntry& entry);
    bool addWithValue(const Vorn2RoutingEntry& entry, uint32_t value);
    // The entry in that slot, or in slot 0 for an index past the table.
    Vorn2RoutingEntry getRoutingEntry(uint32_t index) const;
};

static_assert(sizeof(CVorn2Routing) == sizeof(Vorn2RoutingTable));

// The crosspoint fields. Each value is 0; the builders supply the source code.
inline constexpr Vorn2RoutingEntry CompressionModInputSelectEntry{136, 0xFF000000, 24, 0};
inline constexpr Vorn2RoutingEntry ConversionModInputSelectEntry{136, 0x00FF0000, 16, 0};
inline constexpr Vorn2RoutingEntry CSC1VidInputSelectEntry{136, 0x0000FF00, 8, 0};
inline constexpr Vorn2RoutingEntry XptLUTInputSelectEntry{136, 0x000000FF, 0, 0};
inline constexpr Vorn2RoutingEntry DuallinkOutInputSelectEntry{137, 0xFF000000, 24, 0};
inline constexpr Vorn2RoutingEntry FrameSync2InputSelectEntry{137, 0x00FF0000, 16, 0};
inline constexpr Vorn2RoutingEntry FrameSync1InputSelectEntry{137, 0x0000FF00, 8, 0};
inline constexpr Vorn2RoutingEntry FrameBuffer1InputSelectEntry{137, 0x000000FF, 0, 0};
inline constexpr Vorn2RoutingEntry CSC1KeyInputSelectEntry{138, 0xFF000000, 24, 0};
inline constexpr Vorn2RoutingEntry SDIOut2InputSelectEntry{138, 0x00FF0000, 16, 0};
inline constexpr Vorn2RoutingEntry SDIOut1InputSelectEntry{138, 0x0000FF00, 8, 0};
inline constexpr Vorn2RoutingEntry AnalogOutInputSelectEntry{138, 0x000000FF, 0, 0};
inline constexpr Vorn2RoutingEntry MixerBGKeyInputSelectEntry{139, 0xFF000000, 24, 0};
inline constexpr Vorn2RoutingEntry MixerBGVidInputSelectEntry{139, 0x00FF0000, 16, 0};
inline constexpr Vorn2RoutingEntry MixerFGKeyInputSelectEntry{139, 0x0000FF00, 8, 0};
inline constexpr Vorn2RoutingEntry MixerFGVidInputSelectEntry{139, 0x000000FF, 0, 0};
inline constexpr Vorn2RoutingEntry CSC2KeyInputSelectEntry{140, 0xFF000000, 24, 0};
inline constexpr Vorn2RoutingEntry CSC2VidInputSelectEntry{140, 0x00FF0000, 16, 0};
inline constexpr Vorn2RoutingEntry XptLUT2InputSelectEntry{140, 0x0000FF00, 8, 0};
inline constexpr Vorn2RoutingEntry FrameBuffer2InputSelectEntry{140, 0x000000FF, 0, 0};
inline constexpr Vorn2RoutingEntry CSC1KeyFromInput2SelectEntry{142, 0x20000000, 29, 0};
inline constexpr Vorn2RoutingEntry SDIOut1StandardSelectEntry{129, 0x00000007, 0, 0};
inline constexpr Vorn2RoutingEntry SDIOut2StandardSelectEntry{130, 0x00000007, 0, 0};

// Both builders append to the table (they never clear it) and answer the
// result of their last append, or false at once, adding nothing, for the
// quarter-resolution frame-buffer format. Channel 1 means the value 1; any
// other value is channel 2.

// Routes a channel's frame buffer to the SDI outputs, through the lookup
// table when asked, as dual link when asked, and with the key of an
// alpha-carrying format on SDI output 1 when asked.
bool BuildRoutingTableForOutput(CVorn2Routing& table, MAVKChannel channel,
                                MAVKFrameBufferFormat format, bool unused, bool useLUT,
                                bool dualLink, bool keyOut);

// Routes the SDI inputs into a channel's frame buffer: the key of an
// alpha-carrying format from input 2 when asked, dual-link input for RGB
// without alpha when asked, and the input looped through to the SDI
// output(s) when asked.
bool BuildRoutingTableForInput(CVorn2Routing& table, MAVKChannel channel,
                               MAVKFrameBufferFormat format, bool keyFromInput2, bool unused,
                               bool dualLink, bool loopThrough);
