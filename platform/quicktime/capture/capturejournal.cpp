/*
 * Writes and reads a capture's journal: a header of magic bytes, a version and the capture
 * identifier, then records each framed by size, type and a CRC-32, all big-endian. JournalRecords
 * builds each record with Open, its fields, then Close, which fills in the size and appends the
 * CRC, so each Open must be closed before the next. ReadJournal checks the header, then walks the
 * records in order and stops at the first one that is short, oversized, fails its CRC or has
 * fields ReadRecord refuses, saying why in cutShort. Open-file-description locks on the journal
 * tell a running writer from one that has stopped.
 */
#include "quicktime/capture/capturejournal.h"

#include <fcntl.h>

#include <cstring>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/model/movieatoms.h"

namespace quicktime {

namespace {

constexpr uint8_t kMagic[8] = {'T', 'a', 'r', 'n', 'J', 'r', 'n', 'l'};
constexpr uint32_t kVersion = 1;
// 8 magic bytes, a 4-byte version and the 16-byte identifier: 28 bytes.
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + sizeof(CaptureId);
// Size, type and CRC around a record's fields.
constexpr size_t kRecordFrame = 12;
// No record comes near this (a description is the largest): a larger size is damage, not a record.
constexpr uint32_t kLargestRecord = 1 << 20;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Shifts byte n through the reflected CRC-32 polynomial eight times, giving the usual zip
        // table.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// One record's fields, checked as the movie model will use them.
void ReadRecord(OSType type, AtomFields f, JournalContents* out) {
    switch (type) {
    case 'trak': {
        JournalTrack t;
        t.trackID = f.U32();
        t.mediaType = f.U32();
        t.timeScale = static_cast<TimeScale>(f.U32());
        t.movieTimeScale = static_cast<TimeScale>(f.U32());
        // Fixed is signed: a stored value above INT32_MAX comes back negative and is refused
        // below.
        t.width = static_cast<Fixed>(f.U32());
        t.height = static_cast<Fixed>(f.U32());
        if (t.trackID == 0 || t.mediaType == 0 || t.timeScale <= 0 || t.movieTimeScale <= 0 || t.width < 0 ||
            t.height < 0) {
            RefuseInvalidMovie("a track of the journal with a zero identifier, type or time scale");
        }
        // The index is the vector's size before the push, so it points at the entry pushed next.
        out->order.push_back({type, out->tracks.size()});
        out->tracks.push_back(t);
        return;
    }
    case 'stsd': {
        JournalContents::Description d;
        d.trackID = f.U32();
        d.index = f.U32();
        // The description is every byte left in the record after its track ID and number.
        const size_t size = f.Left();
        const uint8_t* stored = f.Take(size);
        d.stored.assign(stored, stored + size);
        out->order.push_back({type, out->descriptions.size()});
        out->descriptions.push_back(std::move(d));
        return;
    }
    case 'smpl': {
        JournalSamples s;
        s.trackID = f.U32();
        s.offset = f.U64();
        s.bytesEach = f.U32();
        s.count = f.U32();
        s.durationEach = f.U32();
        s.descriptionIndex = f.U32();
        s.sync = f.U8() != 0;
        // The media's counts and times are 31 bits.
        if (s.count == 0 || s.count > INT32_MAX || s.durationEach == 0 || s.durationEach > INT32_MAX ||
            uint64_t{s.bytesEach} * s.count > UINT64_MAX - s.offset) {
            RefuseInvalidMovie("samples of the journal with no count or duration, or past any file's end");
        }
        out->order.push_back({type, out->samples.size()});
        out->samples.push_back(s);
        return;
    }
    case 'lost':
        out->order.push_back({type, out->losses.size()});
        out->losses.push_back({f.U64()});
        return;
    default:
        // A kind this reader does not know: one it may skip, written by a later version.
        return;
    }
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    // Table-driven reflected CRC, starting from all ones and inverted at the end.
    for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string CaptureJournalPath(const std::string& moviePath) { return moviePath + ".journal"; }

namespace {

// The whole file, as an open file description's lock (which the system lets go however the program ends).
struct flock WholeFile(short type) {
    // Value-initialised, so l_start and l_len are 0, and a length of 0 covers the file however far
    // it grows.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

}  // namespace

bool HoldJournalForWriting(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    // Does not wait: it fails at once when another open file description holds a conflicting lock.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool JournalBeingWritten(int fd) {
    // A reader's lock (all another user may take) is no writer's.
    struct flock lock = WholeFile(F_WRLCK);
    // GETLK sets l_type to F_UNLCK when a write lock could be placed, and otherwise describes the
    // conflicting lock. A lock held through this same description never conflicts with it.
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

std::vector<uint8_t> JournalRecords::Header(const CaptureId& id) {
    std::vector<uint8_t> header(kHeaderBytes);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    store_be32(&header[sizeof kMagic], kVersion);
    std::memcpy(&header[sizeof kMagic + 4], id.data(), id.size());
    return header;
}

void JournalRecords::U32(uint32_t v) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 4);
    store_be32(&bytes_[at], v);
}

void JournalRecords::U64(uint64_t v) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 8);
    store_be64(&bytes_[at], v);
}

void JournalRecords::Open(OSType type) {
    open_ = bytes_.size();
    // A placeholder size, overwritten by Close once the record's length is known.
    U32(0);
    U32(type);
}

void JournalRecords::Close() {
    const size_t end = bytes_.size();
    // The CRC covers the type and fields, from open_ + 4, but not the size. For example, a 'lost'
    // record is 4 + 4 + 8 + 4 = 20 bytes.
    U32(Crc32(&bytes_[open_ + 4], end - open_ - 4));
    store_be32(&bytes_[open_], static_cast<uint32_t>(bytes_.size() - open_));
}

void JournalRecords::Track(const JournalTrack& t) {
    Open('trak');
    U32(t.trackID);
    U32(t.mediaType);
    U32(static_cast<uint32_t>(t.timeScale));
    U32(static_cast<uint32_t>(t.movieTimeScale));
    U32(static_cast<uint32_t>(t.width));
    U32(static_cast<uint32_t>(t.height));
    Close();
}

void JournalRecords::Description(uint32_t trackID, uint32_t index, const std::vector<uint8_t>& stored) {
    Open('stsd');
    U32(trackID);
    U32(index);
    bytes_.insert(bytes_.end(), stored.begin(), stored.end());
    Close();
}

void JournalRecords::Samples(const JournalSamples& s) {
    Open('smpl');
    U32(s.trackID);
    U64(s.offset);
    U32(s.bytesEach);
    U32(s.count);
    U32(s.durationEach);
    U32(s.descriptionIndex);
    U8(s.sync ? 1 : 0);
    Close();
}

void JournalRecords::Lost(uint64_t from) {
    Open('lost');
    U64(from);
    Close();
}

bool ReadJournal(const uint8_t* bytes, size_t size, JournalContents* contents) {
    *contents = {};
    if (size < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        load_be32(bytes + sizeof kMagic) != kVersion) {
        return false;
    }
    std::memcpy(contents->id.data(), bytes + sizeof kMagic + 4, contents->id.size());
    size_t at = kHeaderBytes;
    while (at < size) {
        const size_t left = size - at;
        // With fewer than 4 bytes left the size reads as 0, which fails the frame check below.
        const uint32_t recordSize = left >= 4 ? load_be32(bytes + at) : 0;
        if (left < kRecordFrame || recordSize < kRecordFrame || recordSize > kLargestRecord || recordSize > left) {
            // Returns true: the records before the cut are kept.
            contents->cutShort = fnd::format("a record cut short at byte %zu", at);
            return true;
        }
        const uint8_t* record = bytes + at;
        // Checks recordSize - 8 bytes, the type and fields, against the CRC in the record's last 4
        // bytes.
        if (Crc32(record + 4, recordSize - 8) != load_be32(record + recordSize - 4)) {
            contents->cutShort = fnd::format("a damaged record at byte %zu", at);
            return true;
        }
        const OSType type = load_be32(record + 4);
        try {
            ReadRecord(type, AtomFields(record + 8, recordSize - kRecordFrame, type), contents);
        } catch (const MovieFileError& e) {
            contents->cutShort = fnd::format("at byte %zu: %s", at, e.problem.c_str());
            return true;
        }
        at += recordSize;
    }
    return true;
}

bool FileCaptureId(const MovieBytes& file, CaptureId* id) {
    uint8_t mark[4 + sizeof(CaptureId)];
    // At offset 28: a 4-byte mark, then the 16-byte identifier.
    if (file.Read(kCaptureIdMarkAt, mark, sizeof mark) != noErr || load_be32(mark) != kCaptureIdMark) return false;
    std::memcpy(id->data(), mark + 4, id->size());
    return true;
}

}  // namespace quicktime
