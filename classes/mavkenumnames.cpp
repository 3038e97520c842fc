/*
 * Turns device enumeration values into text and answers per-format questions, all from constant
 * tables. Plain enumerations are found by a linear search through a value-text list, and each
 * public function supplies its own fallback for a miss. Video formats instead go through a 68-slot
 * array built at compile time from the row list and indexed directly by the format value. Every
 * per-format function reads one field of the same row, so a format's standard, raster, rate,
 * dual-link flag and both texts always come from one place. All tables are constant, so the
 * lookups share no changing state.
 */
#include "classes/mavkenumnames.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

// One value-text pair of a lookup list. Values are widened to uint32_t, so lists for every
// enumeration can share NameOf.
struct EnumName {
    uint32_t value;
    const char* text;
};

// Returns the text of the first entry whose value matches, scanning in list order, or the fallback
// on a miss; the fallback may itself be null. A list with a repeated value answers with its
// earlier entry. For example, kStandardNames searched for 99 finds nothing and returns the
// caller's fallback, such as "Unknown Standard".
const char* NameOf(std::span<const EnumName> names, uint32_t value, const char* fallback) {
    const auto found = std::find_if(names.begin(), names.end(),
                                     [value](const EnumName& n) { return n.value == value; });
    return found == names.end() ? fallback : found->text;
}

// Board families, kept apart from the board IDs below. A type outside these six answers "Unknown
// Board".
constexpr EnumName kBoardTypeNames[] = {
    {BOARDTYPE_PAVON, "BOARDTYPE_PAVON"},   {BOARDTYPE_TSD, "BOARDTYPE_TSD"},
    {BOARDTYPE_THD, "BOARDTYPE_THD"},       {BOARDTYPE_ZEBTARN, "BOARDTYPE_ZEBTARN"},
    {BOARDTYPE_TARN2, "BOARDTYPE_TARN2"},   {BOARDTYPE_TARNX, "BOARDTYPE_TARNX"},
};

// The two newest boards have no enumerator text, and 0x20 has one (spelt
// with a double B) though no board reports it.
constexpr EnumName kBoardIDNames[] = {
    {BOARD_ID_PAVON, "BOARD_ID_PAVON"},
    {BOARD_ID_TARN_SD, "BOARD_ID_TARN_SD"},
    {BOARD_ID_VORN_HD_JX, "BOARD_ID_VORN_HD_JX"},
    {BOARD_ID_TARNQ_JX, "BOARD_ID_TARNQ_JX"},
    {BOARD_ID_VORN_SD_JX, "BOARD_ID_VORN_SD_JX"},
    {BOARD_ID_TARN_HD, "BOARD_ID_TARN_HD"},
    {BOARD_ID_TARN_HD2, "BOARD_ID_TARN_HD2"},
    {BOARD_ID_VORN_SD22_JX, "BOARD_ID_VORN_SD22_JX"},
    {BOARD_ID_VORN_SD, "BOARD_ID_VORN_SD"},
    {BOARD_ID_VORN_HD, "BOARD_ID_VORN_HD"},
    {BOARD_ID_TARNQ, "BOARD_ID_TARNQ"},
    {BOARD_ID_VORN_HD22, "BOARD_ID_VORN_HD22"},
    {BOARD_ID_VORN_SD22, "BOARD_ID_VORN_SD22"},
    {BOARD_ID_PAVON2, "BOARD_ID_PAVON2"},
    {BOARD_ID_VORN_HD22_JX, "BOARD_ID_VORN_HD22_JX"},
    {BOARD_ID_PAVON2_JX, "BOARD_ID_PAVON2_JX"},
    {BOARD_ID_TARN2, "BOARD_ID_TARN2"},
    {BOARD_ID_VORNLARK, "BOARD_ID_VORNLARK"},
    {BOARD_ID_VORNLARK2, "BOARD_ID_VORNLARK2"},
    {BOARD_ID_TARNMIRA, "BOARD_ID_TARNMIRA"},
    {BOARD_ID_TARNNOX, "BOARD_ID_TARNNOX"},
    {BOARD_ID_VORN2, "BOARD_ID_VORN2"},
    {0x20, "BBOARD_ID_TARNX"},
};

// Readable board names for GetMAVKBoardString. Each text ends in one blank, and the caller
// receives it with that blank. Unlike kBoardIDNames, this list also covers BOARD_ID_TARNX,
// BOARD_ID_VORNX and BOARD_ID_NOT_FOUND.
constexpr EnumName kBoardDisplayNames[] = {
    {BOARD_ID_PAVON, "OEM PAVON "},
    {BOARD_ID_TARN_SD, "TarnSD "},
    {BOARD_ID_VORN_HD_JX, "OEM HD JX "},
    {BOARD_ID_TARNQ_JX, "OEM HD JX -Q "},
    {BOARD_ID_VORN_SD_JX, "OEM SD JX "},
    {BOARD_ID_TARN_HD, "TarnHD "},
    {BOARD_ID_TARN_HD2, "TarnHD2 "},
    {BOARD_ID_VORN_SD22_JX, "OEM SD22 JX "},
    {BOARD_ID_VORN_SD, "OEM SD "},
    {BOARD_ID_VORN_HD, "OEM HD "},
    {BOARD_ID_TARNQ, "OEM HD -Q "},
    {BOARD_ID_VORN_HD22, "OEM HD22 "},
    {BOARD_ID_VORN_SD22, "OEM SD22 "},
    {BOARD_ID_PAVON2, "OEM PAVON2 "},
    {BOARD_ID_VORN_HD22_JX, "OEM HD22 JX "},
    {BOARD_ID_PAVON2_JX, "OEM PAVON2 JX "},
    {BOARD_ID_TARN2, "TARN2 "},
    {BOARD_ID_VORNLARK, "OEM Lark "},
    {BOARD_ID_VORNLARK2, "OEM Lark2 "},
    {BOARD_ID_TARNMIRA, "TARN Mira "},
    {BOARD_ID_TARNNOX, "TARN Nox "},
    {BOARD_ID_VORN2, "TARN 3 "},
    {BOARD_ID_TARNX, "TARNX "},
    {BOARD_ID_VORNX, "VORNX "},
    {BOARD_ID_NOT_FOUND, "BOARD NOT FOUND "},
};

constexpr EnumName kStandardNames[] = {
    {MAVK_STANDARD_1080, "MAVK_STANDARD_1080"}, {MAVK_STANDARD_720, "MAVK_STANDARD_720"},
    {MAVK_STANDARD_525, "MAVK_STANDARD_525"},   {MAVK_STANDARD_625, "MAVK_STANDARD_625"},
    {MAVK_STANDARD_1080p, "MAVK_STANDARD_1080p"}, {MAVK_STANDARD_2K, "MAVK_STANDARD_2K"},
};

// The sixteen frame-buffer pixel formats; any other value answers "Unknown Frame Buffer Fmt".
constexpr EnumName kFrameBufferFormatNames[] = {
    {MAVK_FBF_10BIT_YCBCR, "MAVK_FBF_10BIT_YCBCR"},
    {MAVK_FBF_8BIT_YCBCR, "MAVK_FBF_8BIT_YCBCR"},
    {MAVK_FBF_ARGB, "MAVK_FBF_ARGB"},
    {MAVK_FBF_RGBA, "MAVK_FBF_RGBA"},
    {MAVK_FBF_10BIT_RGB, "MAVK_FBF_10BIT_RGB"},
    {MAVK_FBF_8BIT_YCBCR_YUY2, "MAVK_FBF_8BIT_YCBCR_YUY2"},
    {MAVK_FBF_ABGR, "MAVK_FBF_ABGR"},
    {MAVK_FBF_10BIT_DPX, "MAVK_FBF_10BIT_DPX"},
    {MAVK_FBF_10BIT_YCBCR_DPX, "MAVK_FBF_10BIT_YCBCR_DPX"},
    {MAVK_FBF_8BIT_DVCPRO, "MAVK_FBF_8BIT_DVCPRO"},
    {MAVK_FBF_8BIT_QREZ, "MAVK_FBF_8BIT_QREZ"},
    {MAVK_FBF_8BIT_HDV, "MAVK_FBF_8BIT_HDV"},
    {MAVK_FBF_24BIT_RGB, "MAVK_FBF_24BIT_RGB"},
    {MAVK_FBF_24BIT_BGR, "MAVK_FBF_24BIT_BGR"},
    {MAVK_FBF_10BIT_YCBCRA, "MAVK_FBF_10BIT_YCBCRA"},
    {MAVK_FBF_10BIT_DPX_LITTLEENDIAN, "MAVK_FBF_10BIT_DPX_LITTLEENDIAN"},
};

// The 2K film raster with ancillary lines has no text of its own.
constexpr EnumName kFrameGeometryNames[] = {
    {MAVK_FG_1920x1080, "MAVK_FG_1920x1080"}, {MAVK_FG_1280x720, "MAVK_FG_1280x720"},
    {MAVK_FG_720x486, "MAVK_FG_720x486"},     {MAVK_FG_720x576, "MAVK_FG_720x576"},
    {MAVK_FG_720x508, "MAVK_FG_720x508"},     {MAVK_FG_720x598, "MAVK_FG_720x598"},
    {MAVK_FG_1920x1112, "MAVK_FG_1920x1112"}, {MAVK_FG_1280x740, "MAVK_FG_1280x740"},
    {MAVK_FG_2048x1080, "MAVK_FG_2048x1080"}, {MAVK_FG_2048x1556, "MAVK_FG_2048x1556"},
};

// 50 frames per second has no text of its own.
constexpr EnumName kFrameRateNames[] = {
    {MAVK_FRAMERATE_6000, "MAVK_FRAMERATE_6000"}, {MAVK_FRAMERATE_5994, "MAVK_FRAMERATE_5994"},
    {MAVK_FRAMERATE_3000, "MAVK_FRAMERATE_3000"}, {MAVK_FRAMERATE_2997, "MAVK_FRAMERATE_2997"},
    {MAVK_FRAMERATE_2500, "MAVK_FRAMERATE_2500"}, {MAVK_FRAMERATE_2400, "MAVK_FRAMERATE_2400"},
    {MAVK_FRAMERATE_2398, "MAVK_FRAMERATE_2398"}, {MAVK_FRAMERATE_1500, "MAVK_FRAMERATE_1500"},
    {MAVK_FRAMERATE_1498, "MAVK_FRAMERATE_1498"},
};

// Slots without a raster hold geometry 0.
constexpr auto kNoGeometry = static_cast<MAVKFrameGeometry>(0);

// One row per format: its enumerator text (none for 720p 50 and the
// dual-link formats), display text, standard, raster, rate and dual link.
struct VideoFormatRow {
    // The value this row describes, used as its index in kVideoFormatTable.
    MAVKVideoFormat format;
    // Null where the format has no enumerator text; MAVKVideoFormatString then returns its
    // fallback.
    const char* enumText;
    // Non-null in every row and in the empty slot, so MAVKVideoFormatDisplayString never returns
    // null. The widths of the padded texts differ between rows.
    const char* displayText;
    MAVKStandard standard;
    MAVKFrameGeometry geometry;
    MAVKFrameRate rate;
    // True only for the three dual-link 1080p rows: 50, 59.94 and 60 Hz.
    bool smpte372;
};

// Rows may appear in any order, since each is placed by its own format value. Each format must be
// below kMAVKVideoFormatTableSize, because it is used directly as an index. If two rows shared a
// value, the later row would replace the earlier one.
constexpr VideoFormatRow kVideoFormatRows[] = {
    {MAVK_FORMAT_1080i_5000, "MAVK_FORMAT_1080i_5000", "1080i 50.00 Hz.   ", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_2500, false},
    {MAVK_FORMAT_1080i_5994, "MAVK_FORMAT_1080i_5994", "1080i 59.94 Hz.   ", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_2997, false},
    {MAVK_FORMAT_1080i_6000, "MAVK_FORMAT_1080i_6000", "1080i 60.00 Hz.   ", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_3000, false},
    {MAVK_FORMAT_720p_5994, "MAVK_FORMAT_720p_5994", "720p 59.94 Hz.    ", MAVK_STANDARD_720, MAVK_FG_1280x720, MAVK_FRAMERATE_5994, false},
    {MAVK_FORMAT_720p_6000, "MAVK_FORMAT_720p_6000", "720p 60.00 Hz.    ", MAVK_STANDARD_720, MAVK_FG_1280x720, MAVK_FRAMERATE_6000, false},
    {MAVK_FORMAT_1080psf_2398, "MAVK_FORMAT_1080psf_2398", "1080p sf 23.98 Hz.", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_2398, false},
    {MAVK_FORMAT_1080psf_2400, "MAVK_FORMAT_1080psf_2400", "1080p sf 24.00 Hz.", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_2400, false},
    {MAVK_FORMAT_1080p_2997, "MAVK_FORMAT_1080p_2997", "1080p 29.97 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_1920x1080, MAVK_FRAMERATE_2997, false},
    {MAVK_FORMAT_1080p_3000, "MAVK_FORMAT_1080p_3000", "1080p 30.00 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_1920x1080, MAVK_FRAMERATE_3000, false},
    {MAVK_FORMAT_1080p_2500, "MAVK_FORMAT_1080p_2500", "1080p 25.00 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_1920x1080, MAVK_FRAMERATE_2500, false},
    {MAVK_FORMAT_1080p_2398, "MAVK_FORMAT_1080p_2398", "1080p 23.98 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_1920x1080, MAVK_FRAMERATE_2398, false},
    {MAVK_FORMAT_1080p_2400, "MAVK_FORMAT_1080p_2400", "1080p 24.00 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_1920x1080, MAVK_FRAMERATE_2400, false},
    {MAVK_FORMAT_1080p_2K_2398, "MAVK_FORMAT_1080p_2K_2398", "1080p 2K 23.98 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_2048x1080, MAVK_FRAMERATE_2398, false},
    {MAVK_FORMAT_1080p_2K_2400, "MAVK_FORMAT_1080p_2K_2400", "1080p 2K 24.00 Hz.   ", MAVK_STANDARD_1080p, MAVK_FG_2048x1080, MAVK_FRAMERATE_2400, false},
    {MAVK_FORMAT_1080psf_2K_2398, "MAVK_FORMAT_1080psf_2K_2398", "1080psf 2K 23.98 Hz.   ", MAVK_STANDARD_1080, MAVK_FG_2048x1080, MAVK_FRAMERATE_2398, false},
    {MAVK_FORMAT_1080psf_2K_2400, "MAVK_FORMAT_1080psf_2K_2400", "1080psf 2K 24.00 Hz.   ", MAVK_STANDARD_1080, MAVK_FG_2048x1080, MAVK_FRAMERATE_2400, false},
    {MAVK_FORMAT_720p_5000, nullptr, "720p 50 Hz.", MAVK_STANDARD_720, MAVK_FG_1280x720, MAVK_FRAMERATE_5000, false},
    // The dual-link formats run as interlaced-standard 1080 rasters at half their rate.
    {MAVK_FORMAT_1080p_5000, nullptr, "1080p 50.00 Hz.", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_2500, true},
    {MAVK_FORMAT_1080p_5994, nullptr, "1080p 59.94 Hz.", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_2997, true},
    {MAVK_FORMAT_1080p_6000, nullptr, "1080p 60.00 Hz.", MAVK_STANDARD_1080, MAVK_FG_1920x1080, MAVK_FRAMERATE_3000, true},
    {MAVK_FORMAT_720p_2398, "MAVK_FORMAT_720p_2398", "720p 23.98 Hz.", MAVK_STANDARD_720, MAVK_FG_1280x720, MAVK_FRAMERATE_2398, false},
    {MAVK_FORMAT_525_5994, "MAVK_FORMAT_525_5994", "525 59.94Hz", MAVK_STANDARD_525, MAVK_FG_720x486, MAVK_FRAMERATE_2997, false},
    {MAVK_FORMAT_625_5000, "MAVK_FORMAT_625_5000", "625 50.00Hz", MAVK_STANDARD_625, MAVK_FG_720x576, MAVK_FRAMERATE_2500, false},
    // Named, but never given a raster or rate.
    {MAVK_FORMAT_525_2398, "MAVK_FORMAT_525_2398", "525 23.98Hz", MAVK_STANDARD_UNKNOWN, kNoGeometry, MAVK_FRAMERATE_UNKNOWN, false},
    {MAVK_FORMAT_525_2400, "MAVK_FORMAT_525_2400", "", MAVK_STANDARD_UNKNOWN, kNoGeometry, MAVK_FRAMERATE_UNKNOWN, false},
    {MAVK_FORMAT_2K_1498, "MAVK_FORMAT_2K_1498", "1556psf 2K 14.98Hz", MAVK_STANDARD_2K, MAVK_FG_2048x1556, MAVK_FRAMERATE_1498, false},
    {MAVK_FORMAT_2K_1500, "MAVK_FORMAT_2K_1500", "1556psf 2K 15.00Hz", MAVK_STANDARD_2K, MAVK_FG_2048x1556, MAVK_FRAMERATE_1500, false},
    {MAVK_FORMAT_2K_2398, "MAVK_FORMAT_2K_2398", "1556psf 2K 23.98Hz", MAVK_STANDARD_2K, MAVK_FG_2048x1556, MAVK_FRAMERATE_2398, false},
    {MAVK_FORMAT_2K_2400, "MAVK_FORMAT_2K_2400", "1556psf 2K 24.00Hz", MAVK_STANDARD_2K, MAVK_FG_2048x1556, MAVK_FRAMERATE_2400, false},
};

// The answer for any value with no row: MAVK_FORMAT_UNKNOWN, no enumerator text, an empty display
// text, and unknown standard, raster and rate.
constexpr VideoFormatRow kEmptyFormatSlot{MAVK_FORMAT_UNKNOWN, nullptr, "", MAVK_STANDARD_UNKNOWN,
                                          kNoGeometry, MAVK_FRAMERATE_UNKNOWN, false};

// The 68-slot table the card's format values index; slots without a format
// hold the empty row.
constexpr auto kVideoFormatTable = [] {
    std::array<VideoFormatRow, kMAVKVideoFormatTableSize> table{};
    // Zero-initialising alone would leave slots with a null display text and standard 0. So every
    // slot is first set to the empty row, and then the known rows overwrite their own slots.
    table.fill(kEmptyFormatSlot);
    for (const auto& row : kVideoFormatRows) table[row.format] = row;
    return table;
}();

// Values come from registers and preferences, so anything past the table is
// an empty slot rather than a read beyond it.
const VideoFormatRow& FormatRow(MAVKVideoFormat format) {
    // Example: a format value of 70 is not below 68, so every per-format function answers from
    // kEmptyFormatSlot, and MAVKVideoFormatString returns "Unknown Video Format". An in-range
    // value that no row fills reaches the same answers through its own table slot.
    return format < kVideoFormatTable.size() ? kVideoFormatTable[format] : kEmptyFormatSlot;
}

}  // namespace

const char* MAVKBoardTypeString(MAVKBoardType type) {
    // Any type outside kBoardTypeNames gets this fallback, including values no board reports.
    return NameOf(kBoardTypeNames, type, "Unknown Board");
}

const char* MAVKBoardIDString(MAVKBoardID boardID) {
    // A board ID missing from the list, such as BOARD_ID_VORNX, answers "Unknown Board ID" even
    // though GetMAVKBoardString has a display name for it.
    return NameOf(kBoardIDNames, boardID, "Unknown Board ID");
}

const char* MAVKStandardString(MAVKStandard standard) {
    return NameOf(kStandardNames, standard, "Unknown Standard");
}

const char* MAVKFrameBufferFormatString(MAVKFrameBufferFormat format) {
    return NameOf(kFrameBufferFormatNames, format, "Unknown Frame Buffer Fmt");
}

const char* MAVKFrameGeometryString(MAVKFrameGeometry geometry) {
    return NameOf(kFrameGeometryNames, geometry, "Unknown Geometry");
}

const char* MAVKFrameRateString(MAVKFrameRate rate) {
    return NameOf(kFrameRateNames, rate, "Unknown Frame Rate");
}

const char* MAVKVideoFormatString(MAVKVideoFormat format) {
    // The text comes from the format's row, not from a search. So 720p 50 and the dual-link
    // formats, whose rows hold null, share the fallback with out-of-range values. For example,
    // MAVK_FORMAT_1080p_5000 answers "Unknown Video Format" although its display text is "1080p
    // 50.00 Hz.".
    const char* text = FormatRow(format).enumText;
    return text ? text : "Unknown Video Format";
}

void GetMAVKBoardString(MAVKBoardID boardID, std::string& name) {
    // The null fallback marks a miss, and the assignment runs only on a hit.
    if (const char* text = NameOf(kBoardDisplayNames, boardID, nullptr)) name = text;
}

// Each per-format query reads one field of FormatRow. Example: MAVK_FORMAT_1080psf_2398 answers
// MAVK_STANDARD_1080, while MAVK_FORMAT_1080p_2398 answers MAVK_STANDARD_1080p.
MAVKStandard MAVKVideoFormatStandard(MAVKVideoFormat format) { return FormatRow(format).standard; }

MAVKFrameGeometry MAVKVideoFormatFrameGeometry(MAVKVideoFormat format) {
    return FormatRow(format).geometry;
}

// Dual-link formats answer the rate of their half-rate carrier: for example,
// MAVK_FORMAT_1080p_5994 gives MAVK_FRAMERATE_2997.
MAVKFrameRate MAVKVideoFormatFrameRate(MAVKVideoFormat format) { return FormatRow(format).rate; }

// True only for the three dual-link formats, and false for every other value, including
// out-of-range ones.
bool MAVKVideoFormatIsSmpte372(MAVKVideoFormat format) { return FormatRow(format).smpte372; }

const char* MAVKVideoFormatDisplayString(MAVKVideoFormat format) {
    // Never null: unnamed and out-of-range values give the empty string, and so does
    // MAVK_FORMAT_525_2400.
    return FormatRow(format).displayText;
}
