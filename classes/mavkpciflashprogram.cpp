/*
 * Reads, erases, programs and verifies the NOR flash behind the card's flash window, one flash
 * byte per 32-bit window word. Each flash command is a series of writes: the two-write Unlock,
 * then a command byte at kUnlockAddress1, then any address or data. ProgramByte and EraseSector
 * then poll the flash status through WaitDone and CheckDone until the operation ends. Program
 * writes the sync word and the file's bitstream bit-reversed from bank + 0x20000, then the raw
 * header at bank + 0x10000, then calls VerifyFlash. Every access goes through Accessible, so
 * nothing is touched until SetupPCIFlashBasePointer has found the window.
 */
#include "classes/mavkpciflashprogram.h"

#include <cstdio>

#include "classes/mavkrequire.h"
#include "iokit/window.h"

namespace {

// Unit name passed to MAVKRequire, so a refused check names this file.
constexpr const char* kUnit = "classes/mavkpciflashprogram";

// The flash is 4 MiB in 64 KiB sectors, with a bank every 1 MiB.
constexpr uint32_t kFlashBytes = 0x400000;
constexpr uint32_t kSectorBytes = 0x10000;
constexpr uint32_t kBankBytes = 0x100000;
constexpr uint32_t kHeaderOffset = 0x10000;     // in the bank; also its first sector
constexpr uint32_t kBitstreamOffset = 0x20000;
// Sectors erased per bank from the header sector on; 15 x 0x10000 plus the 0x10000 offset ends a
// bank exactly at the next bank's start.
constexpr uint32_t kBankSectors = 15;
constexpr uint32_t kVornXBankSectors = 30;
constexpr uint32_t kReadHeaderBytes = 128;
// Decimal, not hex: progress is reported at addresses that are multiples of 1000.
constexpr uint32_t kProgressEvery = 1000;

// Command cycles of the AMD/JEDEC set in byte mode.
constexpr uint32_t kUnlockAddress1 = 0xAAA;
constexpr uint32_t kUnlockAddress2 = 0x555;
constexpr uint8_t kReset = 0xF0;
constexpr uint8_t kAutoselect = 0x90;
constexpr uint8_t kProgram = 0xA0;
constexpr uint8_t kEraseSetup = 0x80;
constexpr uint8_t kChipErase = 0x10;
constexpr uint8_t kSectorErase = 0x30;
constexpr uint32_t kManufacturerIDAddress = 0;
constexpr uint32_t kDeviceIDAddress = 2;
constexpr uint32_t kSectorProtectOffset = 4;
constexpr uint8_t kAcceptedManufacturer = 0x01;
constexpr uint8_t kAcceptedDevice = 0xF9;

// Status polling: bit 7 shows the complement of the data while the flash
// works, bit 5 its own time-out. A flash that never ends either way is
// given up after this many polls.
constexpr uint8_t kDataPollBit = 0x80;
constexpr uint8_t kTimeoutBit = 0x20;
constexpr int kMaxStatusPolls = 1000000;

// Answers of CheckDone; WaitDone polls again only on kBusy.
enum : int { kDone = 0, kBusy = 1, kFailed = 2 };

}  // namespace

// Mirrors the bit positions, bit 0 becoming bit 7: 0x01 gives 0x80, and 0x03 gives 0xC0.
uint8_t FlipDataBits(uint8_t byte) {
    uint8_t flipped = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1u << bit)) flipped |= static_cast<uint8_t>(0x80u >> bit);
    }
    return flipped;
}

CMAVKPCIFlashProgram::CMAVKPCIFlashProgram(uint16_t boardNumber, bool displayErrors,
                                           uint16_t boardTypeMask)
    : CMAVKStatus(boardNumber, displayErrors, boardTypeMask) {
    // The window must be found before CheckFlash, whose reads all go through Accessible.
    SetupPCIFlashBasePointer();
    CheckFlash();
}

bool CMAVKPCIFlashProgram::SetBoard(uint16_t boardNumber) {
    const bool opened = CMAVKCard::SetBoard(boardNumber);
    // Only the window is renewed here; flashIdentified keeps the answer of the last CheckFlash
    // until CheckFlash is called again.
    SetupPCIFlashBasePointer();
    return opened;
}

void CMAVKPCIFlashProgram::SetupPCIFlashBasePointer() {
    // A board switch may have left the old window behind.
    _pPCIFlashBase = nullptr;
    if (!_boardOpened) return;
    uint32_t* address = nullptr;
    if (GetVorn2FlashBaseAddress(&address)) _pPCIFlashBase = address;
}

bool CMAVKPCIFlashProgram::SetBitFile(const std::string& path) {
    // Open reports a bad file by throwing; the header is copied so that ReadHeader can later
    // replace it without touching the file.
    _bitFile.Open(path);
    _header = _bitFile.Header();
    return true;
}

bool CMAVKPCIFlashProgram::ParseHeader(const uint8_t* image, size_t size) {
    return _header.parse(image, size);
}

// ---- Images --------------------------------------------------------------

bool CMAVKPCIFlashProgram::BankRange(uint32_t bank, uint32_t* base, uint32_t* eraseEnd) const {
    // Worked example for bank 1 on most boards: base 0x100000 and end 0x200000. On the 30-sector
    // board, bank 2 ends at 0x3F0000, and bank 3 would reach 0x4F0000 and is refused.
    const uint32_t sectors = _boardID == BOARD_ID_VORNX ? kVornXBankSectors : kBankSectors;
    const uint64_t first = uint64_t{bank} * kBankBytes;
    const uint64_t end = first + kHeaderOffset + uint64_t{sectors} * kSectorBytes;
    if (end > kFlashBytes) return false;
    *base = static_cast<uint32_t>(first);
    *eraseEnd = static_cast<uint32_t>(end);
    return true;
}

bool CMAVKPCIFlashProgram::Program(uint32_t bank) {
    if (!_bitFile.Ready()) throw "Bit File not Open";
    if (!flashIdentified) throw "Incorrect Flash Installed";
    if (!_boardOpened || _pPCIFlashBase == nullptr) throw "Board Can't be opened";
    uint32_t base = 0, eraseEnd = 0;
    if (!BankRange(bank, &base, &eraseEnd)) throw "Invalid Flash Bank";
    // An image longer than the bank's bitstream area would run into the next
    // bank's data before its length showed; refuse it before any write.
    const uint32_t first = base + kBitstreamOffset;
    // Outside the 30-sector board, the room is 0x100000 - 0x20000 = 0xE0000 bytes per bank.
    if (sizeof kBitfileSyncWord + _bitFile.BytesAfterSignature() > eraseEnd - first) {
        throw "Problem with Bit File, Device Not Programmed";
    }

    // Program writes can only clear bits, so the bank must already be erased, for instance by
    // EraseBlock.
    ResetFlash();
    uint32_t address = first;
    for (uint8_t byte : kBitfileSyncWord) {
        if (!ProgramByte(address++, FlipDataBits(byte))) throw "xError Programming Flash";
    }
    uint8_t byte = 0;
    while (_bitFile.ReadByte(&byte)) {
        // The file may have grown since it was opened.
        if (address >= eraseEnd) throw "Problem with Bit File, Device Not Programmed";
        // The empty default hook makes this a no-op unless a subclass overrides it.
        if (address % kProgressEvery == 0) OutputFlashValue(address);
        if (!ProgramByte(address, FlipDataBits(byte))) {
            // A pointer is thrown, so the text must outlive the unwound stack; static storage per
            // thread keeps it valid. "Programming Error at " plus 8 hex digits and the terminator
            // is 30 bytes.
            static thread_local char message[32];
            std::snprintf(message, sizeof message, "Programming Error at %08X", address);
            throw static_cast<const char*>(message);
        }
        ++address;
    }
    // The count includes the sync word, so the header's length covers the sync word plus the file
    // bytes.
    if (address - first != _bitFile.Header().numBytes) {
        throw "Problem with Bit File, Device Not Programmed";
    }
    // Rewinds the file so that VerifyFlash reads it again from the start.
    _bitFile.Rewind();
    ResetFlash();
    if (!ProgramHeader(bank)) throw "Error Programming Header";
    if (!VerifyFlash(bank)) throw "Close but no cigar";
    return true;
}

bool CMAVKPCIFlashProgram::ProgramHeader(uint32_t bank) {
    uint32_t base = 0, eraseEnd = 0;
    if (!BankRange(bank, &base, &eraseEnd)) return false;
    uint32_t address = base + kHeaderOffset;
    // The header bytes are stored as they are, without FlipDataBits.
    for (uint8_t byte : _bitFile.HeaderBytes()) {
        if (!ProgramByte(address++, byte)) return false;
    }
    return true;
}

bool CMAVKPCIFlashProgram::ReadHeader(uint32_t bank) {
    uint32_t base = 0, eraseEnd = 0;
    if (!BankRange(bank, &base, &eraseEnd)) return false;
    ResetFlash();
    uint8_t stored[kReadHeaderBytes];
    // The header is parsed from a fixed 128-byte window, whatever its real length.
    for (uint32_t i = 0; i < kReadHeaderBytes; ++i) stored[i] = ReadPCIFlash(base + kHeaderOffset + i);
    return ParseHeader(stored, sizeof stored);
}

bool CMAVKPCIFlashProgram::VerifyFlash(uint32_t bank) {
    uint32_t base = 0, eraseEnd = 0;
    if (!BankRange(bank, &base, &eraseEnd) || !_bitFile.Ready()) return false;
    ResetFlash();
    uint32_t address = base + kBitstreamOffset;
    for (uint8_t byte : kBitfileSyncWord) {
        if (ReadPCIFlash(address++) != FlipDataBits(byte)) return false;
    }
    bool same = true;
    uint8_t byte = 0;
    while (same && _bitFile.ReadByte(&byte)) {
        // The comparison stops at the first differing byte, or when the bitstream would pass the
        // bank's erase end.
        same = address < eraseEnd && ReadPCIFlash(address++) == FlipDataBits(byte);
    }
    // Rewinds the file so that a later Program or VerifyFlash starts at the beginning.
    _bitFile.Rewind();
    return same;
}

// ---- Erasing -------------------------------------------------------------

bool CMAVKPCIFlashProgram::EraseBlock(uint32_t bank) {
    if (!_boardOpened || _pPCIFlashBase == nullptr) throw "Board Can't be opened";
    uint32_t base = 0, eraseEnd = 0;
    if (!BankRange(bank, &base, &eraseEnd)) throw "Invalid Flash Bank";
    // Starts at the header sector, so the bank's first 64 KiB is never erased. Sectors already
    // reading all 0xFF are skipped, which saves erase cycles.
    for (uint32_t sector = base + kHeaderOffset; sector < eraseEnd; sector += kSectorBytes) {
        if (CheckFlashErased(sector, kSectorBytes)) continue;
        if (!EraseSector(sector)) throw "Error Erasing Block";
    }
    return true;
}

bool CMAVKPCIFlashProgram::EraseSector(uint32_t sectorAddress) {
    if (!MAVKRequire(sectorAddress < kFlashBytes, "sectorAddress < kFlashBytes", kUnit)) return false;
    ResetFlash();
    Unlock();
    WriteFlash(kUnlockAddress1, kEraseSetup);
    Unlock();
    WriteFlash(sectorAddress, kSectorErase);
    // The erase shows its status only inside the sector being erased.
    if (!WaitDone(sectorAddress, 0xFF)) return false;
    ResetFlash();
    return true;
}

bool CMAVKPCIFlashProgram::EraseFlash() {
    ResetFlash();
    Unlock();
    WriteFlash(kUnlockAddress1, kEraseSetup);
    Unlock();
    WriteFlash(kUnlockAddress1, kChipErase);
    // Chip erase can be polled at any address; address 0 is used.
    if (!WaitDone(0, 0xFF)) return false;
    ResetFlash();
    return true;
}

bool CMAVKPCIFlashProgram::CheckFlashErased() { return CheckFlashErased(0, kFlashBytes); }

bool CMAVKPCIFlashProgram::CheckFlashErased(uint32_t firstAddress, uint32_t count) {
    // The sum is taken in 64 bits so that it cannot wrap; 0xFFFFFFFF + 2 would wrap to 1 in 32
    // bits.
    if (!MAVKRequire(uint64_t{firstAddress} + count <= kFlashBytes,
                     "firstAddress + count <= kFlashBytes", kUnit)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadPCIFlash(firstAddress + i) != 0xFF) return false;
    }
    return true;
}

// ---- Identification ------------------------------------------------------

bool CMAVKPCIFlashProgram::CheckFlash() {
    // Cleared first, so an inaccessible window leaves the flash unidentified.
    flashIdentified = false;
    if (!Accessible(0)) return false;
    // The reset brings back array mode in case the flash was left inside a command before the ID
    // reads.
    ResetFlash();
    const uint8_t manufacturer = ReadManufactureID();
    const uint8_t device = ReadDeviceID();
    flashIdentified = manufacturer == kAcceptedManufacturer && device == kAcceptedDevice;
    return flashIdentified;
}

uint8_t CMAVKPCIFlashProgram::ReadManufactureID() { return Autoselect(kManufacturerIDAddress); }

uint8_t CMAVKPCIFlashProgram::ReadDeviceID() { return Autoselect(kDeviceIDAddress); }

bool CMAVKPCIFlashProgram::CheckSectorProtect(uint32_t sectorAddress) {
    // Autoselect reports sector protection in bit 0 at offset 4 within the sector.
    return (Autoselect(sectorAddress | kSectorProtectOffset) & 0x01) != 0;
}

// Autoselect mode answers IDs instead of data; the reset after the read
// brings the array back for whatever reads next.
uint8_t CMAVKPCIFlashProgram::Autoselect(uint32_t address) {
    Unlock();
    WriteFlash(kUnlockAddress1, kAutoselect);
    const uint8_t value = ReadPCIFlash(address);
    ResetFlash();
    return value;
}

// ---- Bytes ---------------------------------------------------------------

bool CMAVKPCIFlashProgram::ProgramByte(uint32_t address, uint8_t value) {
    // Checked before the command starts, so that no half command is left.
    if (!Accessible(address)) return false;
    // Four writes in all: two unlock writes, the program command, then the data at its address.
    Unlock();
    WriteFlash(kUnlockAddress1, kProgram);
    WriteFlash(address, value);
    if (WaitDone(address, value)) return true;
    // Reports the failing address and value to the failure hook before returning false.
    OutputFlashValue(address, value);
    return false;
}

bool CMAVKPCIFlashProgram::WaitDone(uint32_t address, uint8_t expected) {
    for (int poll = 0; poll < kMaxStatusPolls; ++poll) {
        const int state = CheckDone(address, expected);
        // Ends on kDone or kFailed. CheckDone has already reset the flash on kFailed; reaching the
        // poll limit resets it here.
        if (state != kBusy) return state == kDone;
    }
    ResetFlash();
    return false;
}

int CMAVKPCIFlashProgram::CheckDone(uint32_t address, uint8_t expected) {
    if (!Accessible(address)) return kFailed;
    const uint8_t status = ReadPCIFlash(address);
    // While the flash is busy, bit 7 reads as the complement of the expected bit; once it matches,
    // the operation has ended.
    if ((status & kDataPollBit) == (expected & kDataPollBit)) return kDone;
    // Bit 5 clear means the flash is still inside its own time limit, so it is busy.
    if ((status & kTimeoutBit) == 0) return kBusy;
    ResetFlash();
    return kFailed;
}

void CMAVKPCIFlashProgram::ResetFlash() { WriteFlash(0, kReset); }

void CMAVKPCIFlashProgram::Unlock() {
    WriteFlash(kUnlockAddress1, 0xAA);
    WriteFlash(kUnlockAddress2, 0x55);
}

bool CMAVKPCIFlashProgram::Accessible(uint32_t address) const {
    return MAVKRequire(_pPCIFlashBase != nullptr, "_pPCIFlashBase", kUnit) &&
           MAVKRequire(address < kFlashBytes, "address < kFlashBytes", kUnit);
}

bool CMAVKPCIFlashProgram::WriteFlash(uint32_t address, uint8_t value) {
    if (!Accessible(address)) return false;
    // _pPCIFlashBase is a uint32_t pointer, so each flash address moves one 32-bit word through
    // the window.
    iokit::WindowWrite32(_pPCIFlashBase + address, value);
    return true;
}

uint8_t CMAVKPCIFlashProgram::ReadPCIFlash(uint32_t address) {
    // A refused read answers 0, never the erased value 0xFF, so CheckFlashErased reports not
    // erased when there is no window.
    if (!Accessible(address)) return 0;
    return static_cast<uint8_t>(iokit::WindowRead32(_pPCIFlashBase + address));
}

void CMAVKPCIFlashProgram::OutputFlashValue(uint32_t) {}

void CMAVKPCIFlashProgram::OutputFlashValue(uint32_t, uint8_t) {}
