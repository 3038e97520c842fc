// Names of the device enumerations, the boards' display names and the facts
// each video format carries. Values read from hardware or preferences may
// lie outside the named members: every function here answers for any value.
#pragma once

#include "classes/mavktypes.h"

#include <cstdint>
#include <string>

// Enumerator texts; a value without one gets the function's fallback text.
const char* MAVKBoardTypeString(MAVKBoardType type);
const char* MAVKBoardIDString(MAVKBoardID boardID);
const char* MAVKStandardString(MAVKStandard standard);
const char* MAVKFrameBufferFormatString(MAVKFrameBufferFormat format);
const char* MAVKFrameGeometryString(MAVKFrameGeometry geometry);
const char* MAVKFrameRateString(MAVKFrameRate rate);
const char* MAVKVideoFormatString(MAVKVideoFormat format);

// Assigns the board's display name, or "BOARD NOT FOUND " for 0xFFFFFFFF;
// any other value leaves the string as it was.
void GetMAVKBoardString(MAVKBoardID boardID, std::string& name);

// The per-format tables hold one slot per value below this count.
constexpr uint32_t kMAVKVideoFormatTableSize = 68;

// Per-format facts. A value without a format, including any value at or
// beyond the table's end, answers standard 6, geometry 0, rate 0, no dual
// link and an empty display text.
MAVKStandard MAVKVideoFormatStandard(MAVKVideoFormat format);
MAVKFrameGeometry MAVKVideoFormatFrameGeometry(MAVKVideoFormat format);
MAVKFrameRate MAVKVideoFormatFrameRate(MAVKVideoFormat format);
bool MAVKVideoFormatIsSmpte372(MAVKVideoFormat format);
const char* MAVKVideoFormatDisplayString(MAVKVideoFormat format);
