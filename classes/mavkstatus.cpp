/*
 * Reads an opened board's status registers and driver data and turns them into numbers and display
 * text. Register reads go through ReadOr, which treats a false return or a thrown long as a
 * failure, so the numeric getters answer -1, 0 or false instead of throwing. The text getters
 * build on the numeric ones, and the format getters catch thrown longs the same way before looking
 * names up in the format table.
 */
#include "classes/mavkstatus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "classes/mavkenumnames.h"
#include "classes/mavkrequire.h"

namespace {

constexpr const char* kUnit = "classes/mavkstatus";

constexpr uint32_t kStatusRegister = 21;
constexpr uint32_t kInputStatusRegister = 22;
constexpr uint32_t kPCIFPGAVersionRegister = 48;
constexpr uint32_t kSerialLowRegister = 54;
constexpr uint32_t kSerialHighRegister = 55;

constexpr uint32_t kBoardVersionMask = 0x0000000F;
constexpr uint32_t kPCIFPGAVersionMask = 0x0000FF00;
// A set bit means the input is not autotimed; the getters invert it.
constexpr uint32_t kInput1NotAutotimed = 1u << 3;
constexpr uint32_t kInput2NotAutotimed = 1u << 11;

// A whole register, stored only when the read succeeds. A board that is not
// open reads as a failed read: status queries answer sentinels, never throw.
bool ReadOr(CMAVKCard& card, uint32_t registerNumber, uint32_t* value) {
    uint32_t read = 0;
    try {
        if (!card.ReadRegister(registerNumber, &read, 0xFFFFFFFF, 0)) return false;
    } catch (long) {
        return false;
    }
    *value = read;
    return true;
}

bool IsSerialCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    // The cast keeps isalnum defined for negative chars, and the 0x80 test limits letters and
    // digits to ASCII whatever the locale.
    return (u < 0x80 && std::isalnum(u)) || c == ' ' || c == '-';
}

}  // namespace

CMAVKStatus::CMAVKStatus(uint16_t boardNumber, bool displayErrors, uint16_t boardTypeMask)
    : CMAVKCard(boardNumber, displayErrors, boardTypeMask) {}

CMAVKStatus::~CMAVKStatus() = default;

int CMAVKStatus::GetBoardVersion() {
    uint32_t value = 0;
    if (!ReadOr(*this, kStatusRegister, &value)) return -1;
    // Only the low four bits count: 0x00000123 gives 3.
    return static_cast<int>(value & kBoardVersionMask);
}

int CMAVKStatus::GetPCIFPGAVersion() {
    uint32_t value = 0;
    if (!ReadOr(*this, kPCIFPGAVersionRegister, &value)) return -1;
    // Bits 8 to 15: 0x00001A05 gives 0x1A, that is 26.
    return static_cast<int>((value & kPCIFPGAVersionMask) >> 8);
}

int CMAVKStatus::GetFPGAVersion() {
    std::fputs("CMAVKStatus::GetFPGAVersion() is deprecated. Use CMAVKStatus::GetFPGAVersionString() instead\n",
               stderr);
    // Prints its notice to stderr on every call.
    return -1;
}

uint32_t CMAVKStatus::GetSerialNumberLow() {
    uint32_t value = 0;
    // ReadOr writes only on success, so a failed read returns the preset 0.
    ReadOr(*this, kSerialLowRegister, &value);
    return value;
}

uint32_t CMAVKStatus::GetSerialNumberHigh() {
    uint32_t value = 0;
    ReadOr(*this, kSerialHighRegister, &value);
    return value;
}

bool CMAVKStatus::GetInput1Autotimed() {
    uint32_t value = 0;
    return ReadOr(*this, kInputStatusRegister, &value) && (value & kInput1NotAutotimed) == 0;
}

bool CMAVKStatus::GetInput2Autotimed() {
    uint32_t value = 0;
    return ReadOr(*this, kInputStatusRegister, &value) && (value & kInput2NotAutotimed) == 0;
}

bool CMAVKStatus::GetBitFileInformation(uint32_t& numBytes, std::string& dateString, std::string& timeString) {
    // An unopened board fails here, before the driver is asked.
    if (!MAVKRequire(_boardOpened, "_boardOpened", kUnit)) return false;
    BITFILE_INFO_STRUCT info{};
    if (!DriverGetBitFileInformation(info, MAVK_T2_BITFILE_VIDEO)) return false;
    // Outputs are assigned only after the driver has filled the block.
    numBytes = info.numBytes;
    dateString = BitfileInfoText(info.dateStr);
    timeString = BitfileInfoText(info.timeStr);
    return true;
}

void CMAVKStatus::GetBoardString(std::string& text) { GetMAVKBoardString(GetBoardID(), text); }

void CMAVKStatus::GetBoardIDString(std::string& text) {
    char digits[9];
    // Nine bytes hold the eight hex digits of a 32-bit unsigned value and the terminator.
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(GetBoardID()));
    text = digits;
}

void CMAVKStatus::GetBoardVersionString(std::string& text) {
    std::string name;
    GetBoardString(name);
    // The cast turns a failed read's -1 into 65535 in the text.
    text = name + std::to_string(static_cast<uint16_t>(GetBoardVersion()));
}

void CMAVKStatus::GetPCIFPGAVersionString(std::string& text) {
    text = std::to_string(static_cast<uint16_t>(GetPCIFPGAVersion()));
}

void CMAVKStatus::GetFPGAVersionString(std::string& text) {
    uint32_t numBytes = 0;
    std::string date;
    std::string time;
    // The date and time are used only when the bitfile information was read.
    text = GetBitFileInformation(numBytes, date, time) ? date + " at " + time : "Unavailable";
}

void CMAVKStatus::GetDriverVersionString(std::string& text) {
    // The word is used whether or not the driver answered.
    uint32_t word = 0;
    GetDriverVersion(&word);
    // Word 0x4312 gives major 1, minor 2, bug fix 3 and, with bit 14 set, "1.2 Beta 3".
    const uint32_t bugFix = (word >> 8) & 0x1F;
    text = std::to_string((word >> 4) & 0xF) + "." + std::to_string(word & 0xF);
    if (word & (1u << 14)) {
        text += " Beta " + std::to_string(bugFix);
    } else if (bugFix != 0) {
        text += "." + std::to_string(bugFix);
    }
    if (word & (1u << 15)) text += " Debug";
}

bool CMAVKStatus::GetSerialNumberString(std::string& text) {
    const uint32_t high = GetSerialNumberHigh();
    const uint32_t low = GetSerialNumberLow();
    char serial[8];
    for (int i = 0; i < 4; ++i) {
        // The low word fills bytes 0 to 3 and the high word bytes 4 to 7, least significant byte
        // first; a low word of 0x34333231 starts the text with "1234".
        serial[i] = static_cast<char>(low >> (8 * i));
        serial[4 + i] = static_cast<char>(high >> (8 * i));
    }
    text.assign(serial, sizeof serial);
    // When both reads fail, the first byte is NUL, the checked range is empty and the answer is
    // true.
    const char* const end = std::find(serial, serial + sizeof serial, '\0');
    return std::all_of(static_cast<const char*>(serial), end, IsSerialCharacter);
}

void CMAVKStatus::GetFrameBufferVideoFormatString(std::string& text) {
    MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
    bool read = false;
    try {
        // A thrown long counts as an unread format.
        read = GetVideoFormat(&format);
    } catch (long) {
        read = false;
    }
    if (!read) {
        text = "Unsupported format";
        return;
    }
    GetVideoFormatString(format, text);
}

namespace {

// A detected format, nothing (0) when the board cannot be asked.
MAVKVideoFormat Detected(CMAVKCard& card, MAVKVideoFormat (CMAVKCard::*detect)()) {
    try {
        // Calls the chosen CMAVKCard detector on the card.
        return (card.*detect)();
    } catch (long) {
        return MAVK_FORMAT_UNKNOWN;
    }
}

}  // namespace

void CMAVKStatus::GetInput1VideoFormatString(std::string& text) {
    GetVideoFormatString(Detected(*this, &CMAVKCard::GetInput1VideoFormat), text);
}

void CMAVKStatus::GetInput2VideoFormatString(std::string& text) {
    GetVideoFormatString(Detected(*this, &CMAVKCard::GetInput2VideoFormat), text);
}

void CMAVKStatus::GetReferenceVideoFormatString(std::string& text) {
    GetVideoFormatString(Detected(*this, &CMAVKCard::GetReferenceVideoFormat), text);
}

void CMAVKStatus::GetVideoFormatString(MAVKVideoFormat format, std::string& text) {
    // Keeps the display-string lookup inside the format table.
    if (format >= kMAVKVideoFormatTableSize) return;
    text = MAVKVideoFormatDisplayString(format);
}
