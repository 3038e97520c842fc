// Programming the parallel NOR flash that boots the card's PCI-interface
// FPGA, through the flash window: one flash byte per 32-bit window word, the
// AMD/JEDEC command set in byte mode. A bank b holds an image at
// b x 0x100000: the .bit header from + 0x10000, the bitstream bit-reversed
// from + 0x20000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "classes/mavkstatus.h"
#include "classes/mavkxilinxprogram.h"

// The byte with its bit order reversed, as the flash holds the bitstream.
uint8_t FlipDataBits(uint8_t byte);

class CMAVKPCIFlashProgram : public CMAVKStatus {
public:
    // Opens the board as a card object does, finds the flash window and
    // identifies the flash.
    CMAVKPCIFlashProgram(uint16_t boardNumber, bool displayErrors, uint16_t boardTypeMask);
    ~CMAVKPCIFlashProgram() override = default;

    bool SetBoard(uint16_t boardNumber) override;
    void SetupPCIFlashBasePointer();

    // As the FPGA programmer's: true, or throws its messages.
    bool SetBitFile(const std::string& path);
    // Parses size bytes at the address as a header into this object's
    // header fields; answers whether it is valid.
    bool ParseHeader(const uint8_t* image, size_t size);

    // Writes the open file as the bank's image into the erased bank and
    // verifies it; true, or throws a message.
    bool Program(uint32_t bank);
    // Writes the file's header bytes; false at the first that fails.
    bool ProgramHeader(uint32_t bank);
    // Parses the header stored in the bank into the header fields.
    bool ReadHeader(uint32_t bank);
    // True when the bank's bitstream equals the open file.
    bool VerifyFlash(uint32_t bank);

    // Erases the bank's sectors that are not erased yet; true, or throws.
    bool EraseBlock(uint32_t bank);
    bool EraseSector(uint32_t sectorAddress);
    bool EraseFlash();
    bool CheckFlashErased();
    bool CheckFlashErased(uint32_t firstAddress, uint32_t count);

    // Resets the flash, reads its IDs and decides whether it is the one the
    // images are made for.
    bool CheckFlash();
    uint8_t ReadManufactureID();
    uint8_t ReadDeviceID();
    bool CheckSectorProtect(uint32_t sectorAddress);

    // One byte program, polled to its end.
    bool ProgramByte(uint32_t address, uint8_t value);
    // One poll of a running program or erase: 0 done, 1 busy, 2 failed (the
    // flash is then reset).
    int CheckDone(uint32_t address, uint8_t expected);
    void ResetFlash();
    // 0 when the access is refused.
    uint8_t ReadPCIFlash(uint32_t address);

    // Progress (every address that is a multiple of 1000) and failure hooks;
    // empty here, a caller that wants a display supplies its own.
    virtual void OutputFlashValue(uint32_t address);
    virtual void OutputFlashValue(uint32_t address, uint8_t value);

protected:
    // The header fields of the last parse, from a file or from the flash.
    BitfileHeader _header;

private:
    // The bank's first erase address and its size; false for a bank whose
    // erase range passes the end of the flash.
    bool BankRange(uint32_t bank, uint32_t* base, uint32_t* eraseEnd) const;
    // The window is mapped and the address inside the flash; a refused
    // access prints the failed condition.
    bool Accessible(uint32_t address) const;
    bool WriteFlash(uint32_t address, uint8_t value);
    void Unlock();
    uint8_t Autoselect(uint32_t address);
    // Polls until the operation at the address ends; true when it succeeded.
    bool WaitDone(uint32_t address, uint8_t expected);

    CMAVKBitFile _bitFile;
    uint32_t* _pPCIFlashBase = nullptr;
    bool flashIdentified = false;
};
