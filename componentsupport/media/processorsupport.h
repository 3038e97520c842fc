// Two small processor helpers of the translators and frame copies.
#pragma once

#include <cstdint>

// Whether the vector bodies may run: the platform's processor-feature
// answer, false when the query fails.
bool HasAltivec();

// Reads one byte of every 4096-byte page of the frame, so the pages are in
// before a long walk over them; answers the bytes' sum as signed bytes
// (0 for a null frame or a length of 0).
int TouchFrame(const char* frame, uint32_t length);
