/*
 * Holds the fixed lists behind the system test: the frame sizes indexed by the frame-size popup's
 * tags, the two sweep lists, the file sizes, the frame rates, the per-test descriptions and
 * titles, and the board names for the window title. standard() copies each array into the matching
 * SysTestTables vector, in field order. boardTitleName looks a board ID up in its table, and
 * roundedFrameSize applies the 4096-byte rounding.
 */
#include "TarnSystemTest/systesttables.h"

#include <iterator>

namespace {

// Popup tags are positions in this list, so its order decides which size each tag selects.
constexpr uint32_t kFrameSizes[] = {120000,  144000,  699840,  829440,  933120,  1105920, 1843200, 2488320,
                                    240000,  4147200, 5529600, 576000,  480000,  8294400, 12746752};
constexpr uint32_t kVideoFrameSizes[] = {699840, 829440, 933120, 1105920, 1843200, 2457360, 4147200, 5529600, 8294400};
constexpr uint32_t kBinaryFrameSizes[] = {16384,   32768,   65536,   131072,  262144, 524288,
                                          1048576, 2097152, 4194304, 6291456, 8388608};
constexpr uint64_t kFileSizes[] = {134217728, 268435456, 536870912, 1073741824, 2147483648ull, 4294967296ull};
constexpr float kFrameRates[] = {14.985f, 15, 23.976f, 24, 25, 29.97f, 30, 50, 59.94f, 60};

struct BoardName {
    int64_t boardID;
    const char* name;
};

constexpr BoardName kBoardNames[] = {
    {0x10133700, "VORN SD"},   {0x10152100, "VORN SD22"},    {0x10133900, "VORN HD"},   {0x10148300, "VORN HD22"},
    {0x10156100, "PAVON2"},    {0x10114400, "TSD11"},        {0x10128600, "TSD22"},     {0x10113800, "THD11"},
    {0x10160100, "VORN THD22JX"}, {0x10160200, "PAVON2 JX"}, {0x10111900, "TARN SD"},   {0x10120900, "TARN HD"},
    {0x10120901, "TARN HD2"},  {0x10133901, "TARN Q"},       {0x10113801, "TARN Q JX"}, {0x10174700, "TARN 2"},
    {0x10183400, "TARN Mira"}, {0, "PAVON"},
};

}  // namespace

// Indexed by test number, in the same order as kTestTitles and kEnables.
const char* const kTestDescriptions[kTestCount] = {
    "Creates a file of the designated file size as close to the beginning of the volume as possible, then measures read and write speeds using the designated frame size.",
    "Creates a file of the designated file size as close to the middle of the volume as possible, then measures read and write speeds using the designated frame size.",
    "Creates a file of the designated file size as close to the end of the volume as possible, then measures read and write speeds using the designated frame size.",
    "Opens an existing file and measures the read speed by reading the entire file.",
    "Creates a file of the designated file size, then measures read and write speeds at various standard video frame sizes.",
    "Creates a file of the designated file size, then measures read and write speeds at various binary chunk sizes.",
    "Creates files at varying sizes, then measures read and write speeds using the designated frame size.",
    "Measures DMA speeds between Macintosh main memory and TARN on-board memory.",
};

const char* const kTestTitles[kTestCount] = {
    "Start of Volume", "Middle of Volume",     "End of Volume",   "Read Existing File",
    "Video Frame Sweep", "Binary Chunk Sweep", "File Size Sweep", "TARN DMA",
};

SysTestTables SysTestTables::standard() {
    return {{std::begin(kFrameSizes), std::end(kFrameSizes)},
            {std::begin(kVideoFrameSizes), std::end(kVideoFrameSizes)},
            {std::begin(kBinaryFrameSizes), std::end(kBinaryFrameSizes)},
            {std::begin(kFileSizes), std::end(kFileSizes)},
            {std::begin(kFrameRates), std::end(kFrameRates)}};
}

// The first row with an equal ID wins; an ID not in the table gets the fallback name.
const char* boardTitleName(int64_t boardID) {
    for (const auto& row : kBoardNames) {
        if (row.boardID == boardID) return row.name;
    }
    return "ZEB TARN";
}

// Rounds up only a size that is not already a multiple: 120000 gives 122880, 8192 stays 8192, and
// with rounding off any size comes back unchanged.
uint32_t roundedFrameSize(uint32_t bytes, bool round) {
    if (!round || bytes % 4096 == 0) return bytes;
    return (bytes / 4096 + 1) * 4096;
}
