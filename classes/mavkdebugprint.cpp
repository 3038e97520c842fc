/*
 * Turns codec, capture and QuickTime-style values into readable debug output on stdout. Quality
 * levels, buffer memory preferences, and matrix types and flags are named through lookup tables,
 * each with a fallback text. Time-base and matrix values are printed by converting fixed point to
 * double. Flag words come out as rows of bit names: PrintFlagNames hands each set bit's name to
 * setStringAndPrintIfFull, which gathers names in caller-held slots and prints a row whenever it
 * fills; a closing flush call then prints whatever remains. PrintMem dumps memory in hex, 32 bytes
 * to a line, under a header of column labels.
 */
#include "classes/mavkdebugprint.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/fourcc.h"
#include "classes/mavkdebugprintrows.h"

namespace {

// Bit number and name, highest bit first; bits 17-30 have no name and are never printed.
constexpr NamedBit kConditionBits[] = {
    {31, "CodecChangedMask"}, {16, "ToBuffer"},       {15, "MaskMayBeChanged"}, {14, "CatchUpDiff"},
    {13, "DoCursor"},         {12, "FirstScreen"},    {11, "NewDestination"},   {10, "NewAccuracy"},
    {9, "NewClut"},           {8, "NewTransferMode"}, {7, "NewMatte"},          {6, "NewMask"},
    {5, "NewSrcRect"},        {4, "NewTransform"},    {3, "NewDepth"},          {2, "FirstFrame"},
    {1, "LastBand"},          {0, "FirstBand"},
};

// Only bits 0-7 are named, so higher capture-state bits are not printed.
constexpr NamedBit kCaptureStateBits[] = {
    {7, "CaptureSetSettingsEnd"}, {6, "CaptureSetSettingsBegin"}, {5, "CaptureAlwaysUseTimeBase"},
    {4, "CaptureLowLatency"},     {3, "CaptureIsForRecord"},      {2, "CaptureIsForPreview"},
    {1, "CaptureStopping"},       {0, "CaptureStarting"},
};

struct NamedValue {
    int32_t value;
    const char* name;
};

// A value between these, such as 0x150, has no name and reads as an empty string.
constexpr NamedValue kAccuracies[] = {
    {0x000, "codecMinQuality"},  {0x100, "codecLowQuality"}, {0x200, "codecNormalQuality"},
    {0x300, "codecHighQuality"}, {0x3FF, "codecMaxQuality"}, {0x400, "codecLosslessQuality"},
};

constexpr NamedValue kMatrixFlags[] = {
    {0, "No Transformation"},
    {32, "matrixFlagScaleHalf"},
    {64, "matrixFlagScale1x"},
    {128, "matrixFlagScale2x"},
};

constexpr const char* kMatrixTypes[] = {
    "identityMatrixType",     "translateMatrixType", "scaleMatrixType",       "scaleTranslateMatrixType",
    "linearMatrixType",       "linearTranslateMatrixType", "perspectiveMatrixType",
};

constexpr const char* kBufferMemoryPreferences[] = {"NoPref", "MainMem", "VideoMem"};

// Linear search: the first match wins, and a value not listed gets the fallback.
const char* NameOf(int32_t value, std::span<const NamedValue> names, const char* fallback) {
    for (const NamedValue& n : names) {
        if (n.value == value) return n.name;
    }
    return fallback;
}

// 16.16 fixed point: 0x00010000 is 1.0 and 0x00008000 is 0.5.
double FixedValue(Fixed value) { return value / 65536.0; }
// The last entry of a matrix is 2.30 fixed point.
double FractValue(Fixed value) { return value / 1073741824.0; }

}  // namespace

const char* GetCodecAccuracyString(CodecQ accuracy) {
    // Any value above lossless is rejected before the table search.
    if (accuracy > 0x400) return "";
    return NameOf(static_cast<int32_t>(accuracy), kAccuracies, "");
}

const char* GetBufferMemoryPrefString(int32_t preference) {
    // Mac Roman text: 0xA5 is the bullet.
    const auto index = static_cast<uint32_t>(preference);
    // Casting to unsigned turns a negative preference into a huge index, so one comparison rejects
    // both ends: -1 and 3 both get the fallback.
    return index < std::size(kBufferMemoryPreferences) ? kBufferMemoryPreferences[index] : "??\xA5??";
}

const char* GetMatrixFlagString(int32_t flag) { return NameOf(flag, kMatrixFlags, "Unknown Matrix Flag???"); }

const char* GetMatrixTypeString(int32_t type) {
    const auto index = static_cast<uint32_t>(type);
    // The unsigned cast again lets one comparison reject both negatives and values of 7 or more.
    return index < std::size(kMatrixTypes) ? kMatrixTypes[index] : "Unknown Matrix Type???";
}

// count is the number of slots in use, and it must start at zero with all slots null. Each call
// adds at most one name. A row is printed once columns names are held or, with flush set, whenever
// any are held. Slots and count are reset afterwards, so the same pair can be reused.
void setStringAndPrintIfFull(int& count, const char* name, FlagRowSlots& slots, int columns, bool flush) {
    const bool hasName = name != nullptr && *name != '\0';
    // A flush call with an empty name adds nothing, while a non-flush call with an empty name
    // still takes a slot, which prints blank.
    if ((hasName || !flush) && count < static_cast<int>(slots.size())) {
        slots[count++] = hasName ? name : "";
    }
    const bool full = count == columns || count == static_cast<int>(slots.size());
    if (!full && !(flush && count > 0)) return;
    // Only 4 columns up to the slot count can be printed; any other count prints an error, and the
    // gathered names are dropped.
    if (columns < 4 || columns > static_cast<int>(slots.size())) {
        std::printf("setStringAndPrintIfFull() Error: print string not defined for %d columns!!\n", columns);
    } else {
        const auto filled = [&slots](int i) { return slots[i] != nullptr && *slots[i] != '\0'; };
        // The nine-space indent sets the rows under the hex count line printed above them.
        std::string row(9, ' ');
        for (int i = 0; i < columns; ++i) {
            if (filled(i)) row += slots[i];
            // A comma goes only before a filled slot, and a row printed without flush ends in a
            // comma because more names follow. Six names give "N0, N1, N2, N3, N4, N5,", while a
            // flush holding A and B gives "A, B" followed by spaces.
            if (i + 1 < columns) {
                if (filled(i + 1)) row += ',';
                row += ' ';
            } else if (!flush) {
                row += ',';
            }
        }
        row += '\n';
        std::fputs(row.c_str(), stdout);
    }
    slots.fill(nullptr);
    count = 0;
}

void PrintFlagNames(uint32_t flags, std::span<const NamedBit> bits, int columns) {
    FlagRowSlots slots{};
    int count = 0;
    // Names appear in table order. A flag word with no named bit set prints no row, because the
    // final flush finds count at 0.
    for (const NamedBit& bit : bits) {
        if (flags & (1u << bit.bit)) setStringAndPrintIfFull(count, bit.name, slots, columns, false);
    }
    setStringAndPrintIfFull(count, "", slots, columns, true);
}

void printCodecConditions(int32_t conditionFlags) {
    std::printf("   Codec Condition Flags: 0x%08x\n", static_cast<uint32_t>(conditionFlags));
    PrintFlagNames(static_cast<uint32_t>(conditionFlags), kConditionBits, 6);
}

void printVDigCaptureStateFlags(int32_t flags) {
    std::printf("   VDig Capture State Flags: 0x%08x\n", static_cast<uint32_t>(flags));
    PrintFlagNames(static_cast<uint32_t>(flags), kCaptureStateBits, 6);
}

void PrintTimeBaseInfo(TimeBase timeBase) {
    if (timeBase == nullptr) return;
    // The time base is printed as its pointer value.
    std::printf("TimeBase 0x%08" PRIxPTR " Info:\n", reinterpret_cast<uintptr_t>(timeBase));
    TimeRecord now;
    const TimeValue value = GetTimeBaseTime(timeBase, 0, &now);
    std::printf("   Current time value = %d\n", value);
    std::printf("   Time scale = %d\n", now.scale);
    std::printf("   Time base = 0x%08" PRIxPTR "\n", reinterpret_cast<uintptr_t>(now.base));
    const Fixed rate = GetTimeBaseRate(timeBase);
    const Fixed effective = GetTimeBaseEffectiveRate(timeBase);
    std::printf("   Rate = 0x%08x (%2.3f)\n", static_cast<uint32_t>(rate), FixedValue(rate));
    std::printf("   Effective rate = 0x%08x (%2.3f)\n", static_cast<uint32_t>(effective), FixedValue(effective));
    const ComponentInstance clock = GetTimeBaseMasterClock(timeBase);
    ComponentDescription description;
    // The three four-character codes are printed only when there is a clock and its component info
    // can be read; otherwise the "No Master Clock" line is printed.
    if (clock != nullptr && GetComponentInfo(clock, &description, nullptr, nullptr, nullptr) == noErr) {
        std::printf("   Master Clock: %s / %s / %s\n", FourCCText(description.componentType).c_str(),
                    FourCCText(description.componentSubType).c_str(),
                    FourCCText(description.componentManufacturer).c_str());
    } else {
        std::puts("   No Master Clock");
    }
}

void printMatrix(const MatrixRecord& matrix) {
    const auto& m = matrix.matrix;
    std::printf("   Matrix: %2.2f  %2.2f  %2.2f\n", FixedValue(m[0][0]), FixedValue(m[0][1]), FixedValue(m[0][2]));
    std::printf("           %2.2f  %2.2f  %2.2f\n", FixedValue(m[1][0]), FixedValue(m[1][1]), FixedValue(m[1][2]));
    // Only the bottom-right entry is read as 2.30, so 0x40000000 there prints as 1.00.
    std::printf("           %2.2f  %2.2f  %2.2f\n", FixedValue(m[2][0]), FixedValue(m[2][1]), FractValue(m[2][2]));
}

namespace {

// 32 entries of three characters, an extra blank between the halves.
void PrintColumns(const char* head, const auto& entry) {
    std::string line = head;
    for (int i = 0; i < 32; ++i) {
        // The extra space before entry 16 splits the 32 columns into two groups of 16.
        if (i == 16) line += ' ';
        line += entry(i);
        line += ' ';
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
}

std::string Hex2(unsigned value) {
    char text[8];
    // Only the low byte is printed, so a column label of 0x105 prints as 05.
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

}  // namespace

void PrintMem(const char* label, const void* base, int columns, int rows, int rowStep, int firstColumnLabel,
              int firstRow) {
    // Bad arguments are printed and the function returns before any memory is read.
    if (columns <= 0 || rows <= 0 || base == nullptr) {
        std::printf("PrintMem() error: printCols = %d, printRows = %d, pBase = 0x%08" PRIxPTR "\n", columns, rows,
                    reinterpret_cast<uintptr_t>(base));
        return;
    }
    std::printf("%s  (0x%08" PRIxPTR ")\n", label != nullptr ? label : "", reinterpret_cast<uintptr_t>(base));
    // Column labels count up from firstColumnLabel in hex and wrap after ff because of Hex2's
    // mask.
    PrintColumns("      ", [firstColumnLabel](int i) { return Hex2(static_cast<unsigned>(firstColumnLabel + i)); });
    PrintColumns("      ", [](int) { return std::string("--"); });
    // rowStep is widened before the multiply, so the product with firstRow is computed in intptr_t
    // rather than int.
    const auto* row = static_cast<const uint8_t*>(base) + static_cast<intptr_t>(rowStep) * firstRow;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* bytes = row;
        // Each row takes columns / 32 + 1 lines of 32 bytes, so 32 or 40 columns give two lines,
        // 64 bytes.
        for (int line = 0; line <= columns / 32; ++line, bytes += 32) {
            char head[16];
            if (line == 0) {
                // The first line of a row carries the row number in three hex digits; later lines
                // get a blank head of the same six characters.
                std::snprintf(head, sizeof head, "%03x:  ", static_cast<unsigned>(firstRow + r));
            } else {
                std::snprintf(head, sizeof head, "      ");
            }
            PrintColumns(head, [bytes](int i) { return Hex2(bytes[i]); });
        }
        // Row starts are rowStep bytes apart, however many bytes the previous row printed.
        row += rowStep;
    }
}
