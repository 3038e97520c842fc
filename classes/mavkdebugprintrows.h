// The flag printers' shared piece: the names of set bits, in rows.
#pragma once

#include <cstdint>
#include <span>

struct NamedBit {
    uint32_t bit;
    const char* name;
};

// Feeds the names of the set bits, in the table's (descending) order, to
// setStringAndPrintIfFull and flushes the last row.
void PrintFlagNames(uint32_t flags, std::span<const NamedBit> bits, int columns);
