/*
 * Streams a .bit file into the card's video FPGA. CMAVKBitFile reads the file's bytes up to and
 * including the sync word into a buffer and parses that buffer with BitfileHeader, whose reads all
 * go through the bounds-checked HeaderCursor; the stream is left on the byte after the sync word.
 * CMAVKXilinxProgram finds the programming register whenever a board is opened or switched.
 * Program writes a begin command, then the sync word and each remaining file byte, one store per
 * byte, checks the count against the header, polls the done bit, writes the end command, waits for
 * the new configuration and rewinds the file. Failures are thrown as string literals.
 */
#include "classes/mavkxilinxprogram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/byteorder.h"
#include "classes/mavkrequire.h"
#include "iokit/window.h"

namespace {

// Passed to MAVKRequire so that a failed check names this source.
constexpr const char* kUnit = "classes/mavkxilinxprogram";

// The programming register: commands written, states read.
constexpr uint32_t kXilinxProgramRegister = 17;
// The same bit is written to start and read back for readiness: still set 20 ms after the write
// means the device has not taken the command.
constexpr uint32_t kBeginSequence = 0x100;  // read back: the device is not ready
constexpr uint32_t kDoneBit = 0x200;
constexpr uint32_t kEndSequence = 0x400;
constexpr int kStartSettleMs = 20;
// Polled once a millisecond, so the done bit is awaited for about 3 s at most.
constexpr int kDonePolls = 3000;

// The audio counter starts to move once the new configuration runs; boards
// without it are given a fixed time instead.
constexpr uint32_t kAudioCounterRegister = 28;
constexpr int kConfigurationWaitMs = 3000;
constexpr MAVKBoardID kBoardsWithAudioCounter[] = {
    BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2, BOARD_ID_TARNMIRA,
    BOARD_ID_TARNNOX,
};

// Walks a header image, never past its end.
class HeaderCursor {
public:
    // The cursor advances only by amounts Has has just allowed, so pos_ never passes size_ and
    // size_ - pos_ cannot wrap.
    HeaderCursor(const uint8_t* image, size_t size) : image_(image), size_(size) {}

    // Consumes the n bytes only when all are present and match; otherwise the position stays put.
    bool Bytes(const uint8_t* expected, size_t n) {
        if (!Has(n) || std::memcmp(image_ + pos_, expected, n) != 0) return false;
        pos_ += n;
        return true;
    }

    bool Tag(char tag) {
        const auto byte = static_cast<uint8_t>(tag);
        return Bytes(&byte, 1);
    }

    // A text field: its 2-byte length, then that many bytes holding the text
    // and its zero, or the text alone when it fills the field.
    bool Text(std::string* text) {
        if (!Has(2)) return false;
        // The length is big-endian 16-bit, so a field may claim up to 65535 bytes; Has refuses any
        // that run past the image.
        const size_t length = load_be16(image_ + pos_);
        pos_ += 2;
        if (!Has(length)) return false;
        const auto* start = reinterpret_cast<const char*>(image_ + pos_);
        // strnlen stops at the first zero within the field and never reads past it, so a length of
        // 5 holding "abc", a zero and "x" gives "abc", and a field with no zero is taken whole.
        text->assign(start, strnlen(start, length));
        pos_ += length;
        return true;
    }

    // A four-byte big-endian count.
    bool Count(uint32_t* count) {
        if (!Has(4)) return false;
        *count = load_be32(image_ + pos_);
        pos_ += 4;
        return true;
    }

    size_t Position() const { return pos_; }

private:
    bool Has(size_t n) const { return size_ - pos_ >= n; }

    const uint8_t* image_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

// ---- BitfileHeader -------------------------------------------------------

BitfileHeader::BitfileHeader(const uint8_t* image, size_t size) { parse(image, size); }

// valid is cleared first so a reused header never keeps an earlier success; fields parsed before a
// failing step keep their new values.
bool BitfileHeader::parse(const uint8_t* image, size_t size) {
    valid = false;
    if (image == nullptr) return valid;
    HeaderCursor cursor(image, size);
    if (!cursor.Bytes(kBitfilePreamble, sizeof kBitfilePreamble)) return valid;
    if (!cursor.Tag('a') || !cursor.Text(&designName)) return valid;
    if (!cursor.Tag('b') || !cursor.Text(&partName)) return valid;
    if (!cursor.Tag('c') || !cursor.Text(&date)) return valid;
    if (!cursor.Tag('d') || !cursor.Text(&time)) return valid;
    if (!cursor.Tag('e') || !cursor.Count(&numBytes)) return valid;
    // The sync word must start right after the 'e' count; valid is set only when it is really
    // there.
    syncOffset = cursor.Position();
    valid = cursor.Bytes(kBitfileSyncWord, sizeof kBitfileSyncWord);
    return valid;
}

// ---- CMAVKBitFile --------------------------------------------------------

void CMAVKBitFile::Open(const std::string& path) {
    // A previous file is closed and the stream's error flags cleared, so an earlier failure cannot
    // make this open fail.
    if (_file.is_open()) _file.close();
    _fileReady = false;
    _path = path;
    _file.clear();
    // Opened without waiting and required to be a regular file, so that a
    // FIFO or a device given as the bitfile cannot hang the programmer; the
    // stream then opens that very file through its descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular) _file.open("/proc/self/fd/" + std::to_string(fd), std::ios::in | std::ios::binary);
    // The stream opened its own descriptor through /proc, so closing this one leaves the stream
    // open.
    if (fd >= 0) ::close(fd);
    // _fileReady stays false on every throw, so Program refuses the file.
    if (!_file.is_open()) throw "Bit file can't be opened";
    if (!FindSignature()) throw "Couldn't find bit file Signature";
    // FindSignature leaves the sync word as the last header byte, so the data starts at the
    // header's size.
    _dataOffset = static_cast<uint32_t>(_headerBytes.size());
    _file.seekg(0, std::ios::end);
    const std::streamoff end = _file.tellg();
    // Clamped at 0 so that a file shorter than its header cannot give a wrapped count.
    _bytesAfterSignature = end > _dataOffset ? static_cast<uint64_t>(end) - _dataOffset : 0;
    _file.seekg(_dataOffset);
    // Parses the in-memory copy only; the stream already sits at _dataOffset for ReadByte.
    if (!_header.parse(_headerBytes.data(), _headerBytes.size())) throw "Can't Parse Header";
    _fileReady = true;
}

bool CMAVKBitFile::FindSignature() {
    // Seven bytes first so the buffer holds eight, the sync word's length, at the first
    // comparison, which looks at its last eight bytes. A file of fewer than seven bytes fails.
    constexpr size_t kFirstRead = 7;
    _headerBytes.assign(kFirstRead, 0);
    _file.read(reinterpret_cast<char*>(_headerBytes.data()), kFirstRead);
    if (!_file) return false;
    const auto endsWithSignature = [this] {
        return std::equal(std::begin(kBitfileSyncWord), std::end(kBitfileSyncWord),
                          _headerBytes.end() - sizeof kBitfileSyncWord);
    };
    char byte = 0;
    while (_headerBytes.size() < kMaxHeaderBytes && _file.get(byte)) {
        _headerBytes.push_back(static_cast<uint8_t>(byte));
        // Checked after each byte, so the first sync word ends the header. One found on the 127th
        // byte still counts as not found, so at most 126 header bytes are accepted.
        if (endsWithSignature()) return _headerBytes.size() < kMaxHeaderBytes;
    }
    return false;
}

bool CMAVKBitFile::ReadByte(uint8_t* byte) {
    char c = 0;
    // At the end of the file the stream enters its fail state and stays there until Rewind clears
    // it.
    if (!_file.get(c)) return false;
    *byte = static_cast<uint8_t>(c);
    return true;
}

void CMAVKBitFile::Rewind() {
    _file.clear();
    // clear comes first because a stream in its fail state ignores seekg.
    _file.seekg(_dataOffset);
}

// ---- CMAVKXilinxProgram --------------------------------------------------

CMAVKXilinxProgram::CMAVKXilinxProgram(uint16_t boardNumber, bool displayErrors,
                                       uint16_t boardTypeMask)
    : CMAVKStatus(boardNumber, displayErrors, boardTypeMask) {
    // Runs once the base class has tried to open the board; without an open board the pointer
    // stays null.
    SetupXilinxProgrammingRegister();
}

bool CMAVKXilinxProgram::SetBoard(uint16_t boardNumber) {
    const bool opened = CMAVKCard::SetBoard(boardNumber);
    // Looked up again even when the switch failed, so a pointer into the old board's window is
    // never kept.
    SetupXilinxProgrammingRegister();
    return opened;
}

void CMAVKXilinxProgram::SetupXilinxProgrammingRegister() {
    // A board switch may have left the old window behind.
    _pXilinxProgramRegister = nullptr;
    if (!_boardOpened) return;
    uint32_t* address = nullptr;
    if (GetRegisterBaseAddress(kXilinxProgramRegister, &address)) _pXilinxProgramRegister = address;
}

bool CMAVKXilinxProgram::SetBitFile(const std::string& path) {
    // Open throws on every failure, so reaching the return means the file is ready.
    _bitFile.Open(path);
    return true;
}

void CMAVKXilinxProgram::Program() {
    // Checked before any register write, so nothing is sent without a ready file, an open board
    // and the register.
    if (!_bitFile.Ready() || !_boardOpened || _pXilinxProgramRegister == nullptr) {
        throw "Board Can't be opened";
    }
    WriteXilinxProgramRegister(kBeginSequence);
    SleepMs(kStartSettleMs);
    if (ReadXilinxProgramRegister() & kBeginSequence) {
        // Writing 0 withdraws the begin command before the throw.
        WriteXilinxProgramRegister(0);
        throw "Device Not Ready to Program";
    }

    uint64_t sent = 0;
    // The stream sits after the sync word, so it is sent from the constant. Its eight bytes count
    // towards numBytes.
    for (uint8_t byte : kBitfileSyncWord) {
        WriteXilinxProgramRegister(byte);
        ++sent;
    }
    uint8_t byte = 0;
    while (_bitFile.ReadByte(&byte)) {
        WriteXilinxProgramRegister(byte);
        ++sent;
    }
    // A mismatch aborts before the done poll, after writing 0 and rewinding so that the file can
    // be sent again.
    if (sent != _bitFile.Header().numBytes) {
        WriteXilinxProgramRegister(0);
        _bitFile.Rewind();
        throw "Problem with Bit File, Device Not Programmed";
    }

    bool done = false;
    for (int poll = 0; poll < kDonePolls && !done; ++poll) {
        SleepMs(1);
        done = (ReadXilinxProgramRegister() & kDoneBit) != 0;
    }
    // The end command and the wait run even when done never came; the timeout is thrown only after
    // the rewind.
    WriteXilinxProgramRegister(kEndSequence);
    WaitForConfiguration();
    _bitFile.Rewind();
    if (!done) throw "Waiting for Done bit Timed Out";
}

void CMAVKXilinxProgram::WaitForConfiguration() {
    const bool hasCounter = std::find(std::begin(kBoardsWithAudioCounter),
                                      std::end(kBoardsWithAudioCounter),
                                      _boardID) != std::end(kBoardsWithAudioCounter);
    if (!hasCounter) {
        SleepMs(kConfigurationWaitMs);
        return;
    }
    // A counter that never moves must not hold the caller for ever: after
    // as long as the other boards wait, go on.
    uint32_t first = 0;
    // The read's result is not checked. now starts equal to first, so a failed read looks like a
    // counter that has not moved.
    ReadRegister(kAudioCounterRegister, &first);
    // About 3000 polls a millisecond apart, matching the fixed wait of the other boards; the first
    // change returns at once.
    for (int ms = 0; ms < kConfigurationWaitMs; ++ms) {
        uint32_t now = first;
        ReadRegister(kAudioCounterRegister, &now);
        if (now != first) return;
        SleepMs(1);
    }
}

bool CMAVKXilinxProgram::SetBitFileInformation(MAVKBitfileType bitfileType) {
    // Nothing is sent without a board; MAVKRequire prints the failed condition with kUnit.
    if (!MAVKRequire(_boardOpened, "_boardOpened", kUnit)) return false;
    const BitfileHeader& header = _bitFile.Header();
    // Value-initialised so each text field is zero-padded after a shorter text; the part name is
    // parsed but not sent.
    BITFILE_INFO_STRUCT info{};
    info.structVersion = kBitfileInfoVersion;
    info.structSize = sizeof info;
    info.numBytes = header.numBytes;
    // Each field keeps the text's first 16 bytes, with no zero when it is full.
    const auto fill = [](char (&field)[16], const std::string& text) {
        std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
    };
    fill(info.dateStr, header.date);
    fill(info.timeStr, header.time);
    fill(info.designNameStr, header.designName);
    info.bitFileType = bitfileType;
    const bool sent = DriverSetBitFileInformation(info);
    // Success prints the header's date and time, failure a warning; either way the driver call's
    // answer is returned.
    if (sent) {
        std::printf("Programmed Xilinx with bit file built on %s at %s\n", header.date.c_str(),
                    header.time.c_str());
    } else {
        std::printf("Failed to set Xilinx programming information, Video FPGA version "
                    "information will not be available.\n");
    }
    return sent;
}

bool CMAVKXilinxProgram::WriteXilinxProgramRegister(uint32_t value) {
    // A null pointer is refused with a printed message instead of a store through it.
    if (!MAVKRequire(_pXilinxProgramRegister != nullptr, "_pXilinxProgramRegister", kUnit)) {
        return false;
    }
    iokit::WindowWrite32(_pXilinxProgramRegister, value);
    return true;
}

uint32_t CMAVKXilinxProgram::ReadXilinxProgramRegister() {
    // Answers 0 while the register is unset.
    if (!MAVKRequire(_pXilinxProgramRegister != nullptr, "_pXilinxProgramRegister", kUnit)) {
        return 0;
    }
    return iokit::WindowRead32(_pXilinxProgramRegister);
}
