// The 'r408' translators' rows in integer vector lanes: four groups of six
// pixels at once at SSE2, eight at AVX2, each lane one group, through the
// same integer steps as the one-pixel rule, so the bytes are the rule's.
// A row function does the whole blocks of full groups from the row's start
// and answers how many groups it wrote; the caller finishes the row by the
// rule. Neither reads or writes past the width's groups.
#pragma once

#include <cstdint>

using R408LanesRow = int (*)(const uint8_t* src, uint8_t* dst, int width);

// The row functions of the active vector level.
R408LanesRow V210ToR408LanesRow();
R408LanesRow R408ToV210LanesRow();
