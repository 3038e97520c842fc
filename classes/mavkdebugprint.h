// Debug printers for the media framework's codec, digitizer and time-base
// records, and a hex dump. Everything goes to standard output. Addresses
// print in full (at least eight hex digits); four-character codes print as
// their characters, a code below 64 as two blanks and two decimal digits.
#pragma once

#include <array>
#include <cstdint>

#include "quicktime/codecs/codecrecords.h"
#include "quicktime/time/timebase.h"

// Look-ups; an unlisted value gets the function's fallback text.
const char* GetCodecAccuracyString(CodecQ accuracy);
const char* GetBufferMemoryPrefString(int32_t preference);
const char* GetMatrixFlagString(int32_t flag);
const char* GetMatrixTypeString(int32_t type);

// Collects names into rows of `columns` (4 to 8) slots and prints a row
// when it is full, or on a flush with anything collected. An empty name
// with flush set only flushes. Other column counts print an error line
// in place of the row.
using FlagRowSlots = std::array<const char*, 8>;
void setStringAndPrintIfFull(int& count, const char* name, FlagRowSlots& slots, int columns, bool flush);

void printCodecConditions(int32_t conditionFlags);
void printVDigCaptureStateFlags(int32_t flags);
void printCodecCapabilities(const CodecCapabilities& capabilities);
void printCodecInfo(const CodecInfo& info, CodecType codecType);
void printCompInfo(const CodecCompressParams& params, CodecType compressorType);
// The time base, when given, times the request in place of its own.
void printDecompInfo(CodecType decompressorType, const CodecDecompressParams& params, TimeBase timeBase = nullptr);
void printDecompResponse(const CodecDecompressParams& params);
// Nothing for a null time base.
void PrintTimeBaseInfo(TimeBase timeBase);
void printMatrix(const MatrixRecord& matrix);

// A hex dump of `rows` rows, `rowStep` bytes apart, starting at row
// `firstRow`; each row prints (columns / 32 + 1) lines of 32 bytes, so the
// caller must make that many bytes readable from every row start.
void PrintMem(const char* label, const void* base, int columns, int rows, int rowStep, int firstColumnLabel,
              int firstRow);
