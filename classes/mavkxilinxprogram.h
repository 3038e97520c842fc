// FPGA bitstream files (.bit) and the programmer that streams one into the
// card's video FPGA through the programming register, then tells the driver
// which bitstream now runs. A .bit file is outside input: it may come from
// any file a user drops on the control panel, so every read of its header is
// bounded by the bytes actually there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "classes/mavkstatus.h"

// The .bit preamble and the sync word that ends the header.
constexpr uint8_t kBitfilePreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                          0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
constexpr uint8_t kBitfileSyncWord[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

// No board's FPGA or flash takes a larger image (the flash holds 4 MB): a
// larger file is no bitfile of ours and is refused unread.
constexpr size_t kMostBitfileBytes = size_t{4} << 20;

// The header fields of a .bit file image in memory.
class BitfileHeader {
public:
    BitfileHeader() = default;
    BitfileHeader(const uint8_t* image, size_t size);
    virtual ~BitfileHeader() = default;

    // Valid when the preamble matches, the tags 'a' to 'e' follow in order
    // and the sync word follows the count, all within the size bytes. Each
    // text ends at its zero or at the end of its field, whichever is first.
    bool parse(const uint8_t* image, size_t size);

    std::string designName;
    std::string partName;
    std::string date;
    std::string time;
    uint32_t numBytes = 0;     // from the sync word's first byte to the end of the file
    size_t syncOffset = 0;     // where the sync word starts
    bool valid = false;
};

// A .bit file opened for programming: its header bytes up to and including
// the sync word, their parse, and the stream on the byte after the sync word.
class CMAVKBitFile {
public:
    // Closes the file that is open, then opens the path and reads and parses
    // its header. Throws "Bit file can't be opened", "Couldn't find bit file
    // Signature" or "Can't Parse Header".
    void Open(const std::string& path);
    // A file is open and its header parsed.
    bool Ready() const { return _fileReady; }
    const BitfileHeader& Header() const { return _header; }
    const std::vector<uint8_t>& HeaderBytes() const { return _headerBytes; }
    // Bytes from the one after the sync word to the end of the file.
    uint64_t BytesAfterSignature() const { return _bytesAfterSignature; }
    // The next byte of the bitstream; false at the end of the file.
    bool ReadByte(uint8_t* byte);
    // Back to the byte after the sync word, for another run.
    void Rewind();

private:
    // Reads the header bytes until they end with the sync word, at most
    // kMaxHeaderBytes - 1 of them.
    bool FindSignature();

    static constexpr size_t kMaxHeaderBytes = 127;

    std::ifstream _file;
    std::vector<uint8_t> _headerBytes;
    std::string _path;
    uint32_t _dataOffset = 0;
    uint64_t _bytesAfterSignature = 0;
    BitfileHeader _header;
    bool _fileReady = false;
};

// Programs the video FPGA from a .bit file. The programming register is
// register 17 of the mapped register window; each store of a byte there is
// one bitstream byte for the FPGA.
class CMAVKXilinxProgram : public CMAVKStatus {
public:
    // Opens the board as a card object does, then finds the programming
    // register; without an open board it stays unset.
    CMAVKXilinxProgram(uint16_t boardNumber, bool displayErrors, uint16_t boardTypeMask);
    ~CMAVKXilinxProgram() override = default;

    bool SetBoard(uint16_t boardNumber) override;
    void SetupXilinxProgrammingRegister();

    // Opens the file and reads its header; true, or throws a message.
    bool SetBitFile(const std::string& path);
    // Streams the file into the FPGA; returns, or throws a message. The file
    // stays ready for another run either way.
    void Program();

    // The bitstream header's date and time; the driver's clock, GetTime(high, low), stays callable beside them.
    using CMAVKStatus::GetTime;
    const std::string& GetDate() const { return _bitFile.Header().date; }
    const std::string& GetTime() const { return _bitFile.Header().time; }
    const std::string& GetDesignName() const { return _bitFile.Header().designName; }
    uint32_t GetNumBytes() const { return _bitFile.Header().numBytes; }

    // Tells the driver which bitstream now runs: the parsed header's count,
    // date, time and design name, and the type.
    bool SetBitFileInformation(MAVKBitfileType bitfileType);

    // Plain 32-bit accesses of the programming register; refused, with the
    // failed condition printed, while it is unset.
    bool WriteXilinxProgramRegister(uint32_t value);
    uint32_t ReadXilinxProgramRegister();

private:
    // Waits until the FPGA's new configuration runs.
    void WaitForConfiguration();

    CMAVKBitFile _bitFile;
    uint32_t* _pXilinxProgramRegister = nullptr;
};
