#include "quicktime/capture/capturering.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string_view>

#include "base/byteorder.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace quicktime {

namespace {

// The header's fields move in place with the capture: they are the host's words, which are little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr uint8_t kRingMagic[8] = {'T', 'a', 'r', 'n', 'R', 'i', 'n', 'g'};
constexpr const char* kRingSuffix = ".ring";
constexpr uint32_t kRingVersion = 1;
constexpr size_t kRingPage = 4096;

// The header: fixed fields, under the CRC, then those that change.
constexpr size_t kVersionAt = 8, kCrcAt = 12, kIdAt = 16, kDataFromAt = 32, kEntriesAt = 40, kJournalBytesAt = 48,
                 kSampleBytesAt = 56, kFixedEnd = 64;
constexpr size_t kJournalFromAt = 64, kJournalToAt = 72, kJournalLostAt = 80;

// An entry's record: whole, a CRC of the rest, then its fields.
constexpr size_t kEntryBytes = 72;
constexpr size_t kWholeAt = 0, kEntryCrcAt = 4, kSequenceAt = 8, kAtAt = 16, kBytesAt = 24, kRingAt = 32, kSumAt = 40;
constexpr uint32_t kWhole = 1;

// The journal's records held: room for a record of each entry (one of samples takes 41 bytes) and for
// the tracks' descriptions (each some hundred bytes). A larger area is damage.
constexpr size_t JournalBytesFor(size_t entries) { return entries * 128 + (size_t{16} << 10); }

size_t WholePages(size_t n) { return (n + kRingPage - 1) / kRingPage * kRingPage; }

size_t SamplesAt(size_t entries, size_t journalBytes) {
    return WholePages(kRingPage + entries * kEntryBytes + journalBytes);
}

// Writes all of `count` bytes at `at` of the file; false, with errno, when it cannot.
bool WriteWhole(int fd, const void* bytes, size_t count, uint64_t at) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    for (size_t done = 0; done < count;) {
        const ssize_t wrote = ::pwrite(fd, from + done, count - done, static_cast<off_t>(at + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// A header field that the writer moves while the program runs.
void WriteField(int fd, size_t at, uint64_t value) {
    uint8_t field[8];
    store_le64(field, value);
    WriteWhole(fd, field, sizeof field, at);
}

// The next 64 bytes of `sum`'s.
void AddBlock(RingSum& sum, const uint8_t* block) {
    for (size_t at = 0; at < 64; at += 16) {
        sum.a[0] += load_le64(block + at);
        sum.a[1] += load_le64(block + at + 8);
    }
    sum.b[0] += sum.a[0];
    sum.b[1] += sum.a[1];
}

// How the names of the capture `id`'s rings begin.
std::string RingPrefix(const CaptureId& id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = "tarn-capture-";
    for (const uint8_t byte : id) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name + "-";
}

// A name for a new ring in its folder: no one can tell it beforehand.
std::string NewRingName(const CaptureId& id, uint64_t dataFrom) {
    std::random_device random;
    return CaptureRingPrefix(id, dataFrom) + fnd::format("%08x%08x", random(), random()) + kRingSuffix;
}

// Whether `name` in `folder` is a ring of the capture `id` that is the user's own, open as `fd`
// and held by no one else (`fd` holds it from then on).
bool OwnIdleRing(int folder, const char* name, int fd, const CaptureId& id) {
    struct stat named {}, held {};
    uint8_t header[kFixedEnd];
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
           ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
           std::memcmp(header, kRingMagic, sizeof kRingMagic) == 0 &&
           std::memcmp(header + kIdAt, id.data(), id.size()) == 0;
}

// Adds `count` bytes to `sum`: whole blocks of 64, the last padded with zeros.
void AddBytes(RingSum& sum, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    for (; done + 64 <= count; done += 64) AddBlock(sum, bytes + done);
    if (done < count) {
        uint8_t last[64] = {};
        std::memcpy(last, bytes + done, count - done);
        AddBlock(sum, last);
    }
}

// The sums of `count` bytes of `ring` at `at`, read a piece at a time (whole blocks of 64 but the last),
// so that however large a sample the file claims, no more than a piece is held; false when they cannot
// be read.
bool SumOfRead(const MovieBytes& ring, uint64_t at, uint64_t count, RingSum* sum) {
    constexpr size_t kPiece = size_t{4} << 20;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(count, kPiece)));
    *sum = {};
    for (uint64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, kPiece));
        if (ring.Read(at + done, piece.data(), n) != noErr) return false;
        AddBytes(*sum, piece.data(), n);
        done += n;
    }
    return true;
}

}  // namespace

RingSum SumOf(const uint8_t* bytes, size_t count) {
    RingSum sum;
    AddBytes(sum, bytes, count);
    return sum;
}

std::string CaptureRingPrefix(const CaptureId& id, uint64_t dataFrom) {
    return RingPrefix(id) + std::to_string(dataFrom) + "-";
}

std::vector<std::string> CaptureRings(const CaptureId& id, uint64_t dataFrom) {
    std::vector<std::string> own, others;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(kCaptureRingFolder), ::closedir);
    if (!dir) return own;
    const std::string prefix = CaptureRingPrefix(id, dataFrom);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        struct stat st {};
        if (name.starts_with(prefix) && name.ends_with(kRingSuffix) &&
            ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            (st.st_uid == ::geteuid() ? own : others).push_back(std::string(kCaptureRingFolder) + "/" + entry->d_name);
        }
    }
    own.insert(own.end(), others.begin(), others.end());
    return own;
}

std::vector<fnd::FileDescriptor> RemoveCaptureRings(const std::string& folder, const CaptureId& id) {
    std::vector<fnd::FileDescriptor> removed;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return removed;
    const std::string prefix = RingPrefix(id);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(kRingSuffix)) continue;
        // Another user's file at the name is neither opened through a link nor removed; in /dev/shm no one
        // else can put another file at the name of one of ours before it goes.
        fnd::FileDescriptor fd(
            ::openat(::dirfd(dir.get()), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid() || !OwnIdleRing(::dirfd(dir.get()), entry->d_name, fd.get(), id)) continue;
        if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) {
            removed.push_back(std::move(fd));
        } else {
            fnd::log(fnd::format("The write queue %s/%s was not removed: %s", folder.c_str(), entry->d_name,
                                 std::strerror(errno)));
        }
    }
    return removed;
}

std::unique_ptr<CaptureRing> CaptureRing::Create(const std::string& folder, const CaptureId& id, uint64_t dataFrom,
                                                 size_t sampleBytes, size_t entries, uint64_t journalAt,
                                                 std::string* why) {
    std::string path = folder + "/" + NewRingName(id, dataFrom);
    if (entries == 0 || entries > kMostRingEntries || sampleBytes > kMostRingSampleBytes) {
        *why = fnd::format("%s: a write queue larger than any kept", path.c_str());
        return nullptr;
    }
    const size_t journalBytes = JournalBytesFor(entries);
    const size_t samplesAt = SamplesAt(entries, journalBytes);
    const size_t total = samplesAt + sampleBytes;
    // Never another's file: the name is the capture's own, and made afresh.
    int fd = -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (attempt > 0) path = folder + "/" + NewRingName(id, dataFrom);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        *why = fnd::format("%s cannot be made: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    const auto fail = [&](const char* what, int err) {
        *why = fnd::format("%s %s: %s", path.c_str(), what, std::strerror(err));
        ::unlink(path.c_str());
        ::close(fd);
        return nullptr;
    };
    // The records' memory is given now, so that writing them never meets a full /dev/shm; the samples' is
    // given as each is kept, and a full /dev/shm refuses it. The file is written, never mapped: another
    // program that cuts it short (its owner may) would end this one with a bus error at its next store.
    if (::ftruncate(fd, static_cast<off_t>(total)) != 0) return fail("cannot be sized", errno);
    if (const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(samplesAt))) return fail("has no room", err);
    // Held while the capture runs, so that no opening of the movie takes the ring under its writer.
    ::flock(fd, LOCK_EX | LOCK_NB);
    uint8_t header[kJournalLostAt + 8] = {};
    std::memcpy(header, kRingMagic, sizeof kRingMagic);
    store_le32(header + kVersionAt, kRingVersion);
    std::memcpy(header + kIdAt, id.data(), id.size());
    store_le64(header + kDataFromAt, dataFrom);
    store_le64(header + kEntriesAt, entries);
    store_le64(header + kJournalBytesAt, journalBytes);
    store_le64(header + kSampleBytesAt, sampleBytes);
    store_le32(header + kCrcAt, Crc32(header + kIdAt, kFixedEnd - kIdAt));
    store_le64(header + kJournalFromAt, journalAt);
    store_le64(header + kJournalToAt, journalAt);
    if (!WriteWhole(fd, header, sizeof header, 0)) return fail("cannot be written", errno);
    auto ring = std::unique_ptr<CaptureRing>(new CaptureRing(fd, path, entries, journalBytes, samplesAt, sampleBytes));
    ring->journalFrom_ = ring->journalTo_ = journalAt;
    return ring;
}

CaptureRing::CaptureRing(int fd, std::string path, size_t entries, size_t journalBytes, size_t samplesAt,
                         size_t sampleBytes)
    : fd_(fd),
      path_(std::move(path)),
      entries_(entries),
      journalBytes_(journalBytes),
      samplesAt_(samplesAt),
      sampleBytes_(sampleBytes) {}

CaptureRing::~CaptureRing() { ::close(fd_); }

bool CaptureRing::Keep(const SampleQueue::Entry& entry, const char* bytes, std::string* why) {
    if (entry.ringAt > sampleBytes_ || entry.bytes > sampleBytes_ - entry.ringAt) {
        *why = "a sample outside its ring";
        return false;
    }
    const auto* from = reinterpret_cast<const uint8_t*>(bytes);
    const RingSum sum = SumOf(from, entry.bytes);
    if (!WriteWhole(fd_, from, entry.bytes, samplesAt_ + entry.ringAt)) {
        *why = fnd::format("%s: %s", path_.c_str(), std::strerror(errno));
        return false;
    }
    // Whole only once the rest of it is in the file.
    uint8_t record[kEntryBytes] = {};
    store_le64(record + kSequenceAt, entry.sequence);
    store_le64(record + kAtAt, entry.at);
    store_le64(record + kBytesAt, entry.bytes);
    store_le64(record + kRingAt, entry.ringAt);
    for (size_t lane = 0; lane < 2; ++lane) {
        store_le64(record + kSumAt + 8 * lane, sum.a[lane]);
        store_le64(record + kSumAt + 16 + 8 * lane, sum.b[lane]);
    }
    store_le32(record + kEntryCrcAt, Crc32(record + kSequenceAt, kEntryBytes - kSequenceAt));
    const uint64_t at = kRingPage + (entry.sequence % entries_) * kEntryBytes;
    uint8_t whole[4];
    store_le32(whole, kWhole);
    if (!WriteWhole(fd_, record, kEntryBytes, at) || !WriteWhole(fd_, whole, sizeof whole, at + kWholeAt)) {
        *why = fnd::format("%s: %s", path_.c_str(), std::strerror(errno));
        return false;
    }
    // Cut short by another program (its owner may), the file no longer holds what it kept.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < samplesAt_ + sampleBytes_) {
        *why = fnd::format("%s was cut short by another program", path_.c_str());
        return false;
    }
    return true;
}

void CaptureRing::Forget() {
    // Where the file system cannot free part of a file, the memory stays until the file goes.
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(samplesAt_),
                static_cast<off_t>(sampleBytes_));
}

void CaptureRing::Release(uint64_t sequence) {
    const uint8_t notWhole[4] = {};
    WriteWhole(fd_, notWhole, sizeof notWhole, kRingPage + (sequence % entries_) * kEntryBytes + kWholeAt);
}

bool CaptureRing::Journal(uint64_t at, const uint8_t* records, size_t count) {
    // Only records that follow those held, and only while they fit: else those before them are kept.
    if (at != journalTo_ || journalTo_ + count - journalFrom_ > journalBytes_) {
        WriteField(fd_, kJournalLostAt, 1);
        return false;
    }
    const uint64_t area = kRingPage + entries_ * kEntryBytes;
    for (size_t done = 0; done < count;) {
        const size_t into = static_cast<size_t>((journalTo_ + done) % journalBytes_);
        const size_t n = std::min(count - done, journalBytes_ - into);
        if (!WriteWhole(fd_, records + done, n, area + into)) return false;
        done += n;
    }
    journalTo_ += count;
    WriteField(fd_, kJournalToAt, journalTo_);
    return true;
}

void CaptureRing::JournalWritten(uint64_t end) {
    if (end >= journalTo_) {
        // Every record held is in the journal's file, and so is any that could not be held: none is missing.
        journalTo_ = journalFrom_ = end;
        WriteField(fd_, kJournalToAt, end);
        WriteField(fd_, kJournalFromAt, end);
        WriteField(fd_, kJournalLostAt, 0);
        return;
    }
    if (end > journalFrom_) {
        journalFrom_ = end;
        WriteField(fd_, kJournalFromAt, end);
    }
}

void CaptureRing::Remove() {
    if (removed_) return;
    removed_ = true;
    if (::unlink(path_.c_str()) != 0) {
        fnd::log("The write queue's file " + path_ + " was not removed: " + std::strerror(errno));
    }
}

uint64_t HeldBytes(const MovieBytes& file) {
    struct stat st {};
    const FileBytes* onFile = file.OnFile();
    if (!onFile || !onFile->Status(&st)) return file.Size();
    return std::min(file.Size(), static_cast<uint64_t>(st.st_blocks) * 512);
}

bool ReadCaptureRing(const MovieBytes& ring, const CaptureId& id, uint64_t dataFrom, uint64_t fileEnd,
                     CaptureRingContents* contents, std::string* why) {
    *contents = {};
    uint8_t header[kJournalLostAt + 8];
    if (ring.Size() < kRingPage || ring.Read(0, header, sizeof header) != noErr ||
        std::memcmp(header, kRingMagic, sizeof kRingMagic) != 0 || load_le32(header + kVersionAt) != kRingVersion) {
        *why = "not a write queue's file";
        return false;
    }
    if (Crc32(header + kIdAt, kFixedEnd - kIdAt) != load_le32(header + kCrcAt)) {
        *why = "a damaged write queue's file";
        return false;
    }
    std::memcpy(contents->id.data(), header + kIdAt, contents->id.size());
    contents->dataFrom = load_le64(header + kDataFromAt);
    if (contents->id != id || contents->dataFrom != dataFrom) {
        *why = "the write queue of another capture";
        return false;
    }
    const uint64_t entries = load_le64(header + kEntriesAt);
    const uint64_t journalBytes = load_le64(header + kJournalBytesAt);
    const uint64_t sampleBytes = load_le64(header + kSampleBytesAt);
    // The sizes are those a writer makes: a file of sparse pages may claim any size without holding it.
    if (entries == 0 || entries > kMostRingEntries || journalBytes != JournalBytesFor(entries) ||
        sampleBytes > kMostRingSampleBytes || sampleBytes > ring.Size() ||
        SamplesAt(entries, journalBytes) != ring.Size() - sampleBytes) {
        *why = "a write queue's file of impossible sizes";
        return false;
    }
    const uint64_t samplesAt = ring.Size() - sampleBytes;

    // The journal's records held, whole or not: the journal's reader checks each.
    const uint64_t from = load_le64(header + kJournalFromAt), to = load_le64(header + kJournalToAt);
    if (from <= to && to - from <= journalBytes) {
        contents->journalFrom = from;
        contents->journal.resize(static_cast<size_t>(to - from));
        const uint64_t area = kRingPage + entries * kEntryBytes;
        for (size_t done = 0; done < contents->journal.size();) {
            const uint64_t into = (from + done) % journalBytes;
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(contents->journal.size() - done, journalBytes - into));
            if (ring.Read(area + into, contents->journal.data() + done, n) != noErr) return false;
            done += n;
        }
        if (load_le64(header + kJournalLostAt) != 0) contents->cutShort = "the journal's later records did not fit";
    } else {
        contents->cutShort = "its journal's records are out of bounds";
    }

    // The whole records, each in bounds: in the ring, and after the movie file's data start, no further
    // past its end than the ring holds.
    std::vector<uint8_t> table(static_cast<size_t>(entries * kEntryBytes));
    if (ring.Read(kRingPage, table.data(), table.size()) != noErr) return false;
    std::vector<CaptureRingContents::Entry> whole;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* record = &table[i * kEntryBytes];
        if (load_le32(record + kWholeAt) != kWhole ||
            Crc32(record + kSequenceAt, kEntryBytes - kSequenceAt) != load_le32(record + kEntryCrcAt)) {
            continue;
        }
        const CaptureRingContents::Entry e{load_le64(record + kSequenceAt), load_le64(record + kAtAt),
                                           load_le64(record + kBytesAt), load_le64(record + kRingAt)};
        const uint64_t reach = std::max(fileEnd, dataFrom) + sampleBytes;
        // A writer keeps a sample no larger than a slot of its largest ring (a larger one goes in pieces).
        if (e.sequence % entries != i || e.bytes == 0 || e.bytes > SampleQueue::MaxSlot(sampleBytes) ||
            e.ringAt > sampleBytes || e.bytes > sampleBytes - e.ringAt ||
            e.at < dataFrom || e.at > reach || e.bytes > reach - e.at) {
            contents->cutShort = fnd::format("an entry out of bounds (sequence %llu)", (unsigned long long)e.sequence);
            continue;
        }
        whole.push_back({e.sequence, e.at, e.bytes, samplesAt + e.ringAt});
    }
    std::sort(whole.begin(), whole.end(), [](const auto& x, const auto& y) { return x.sequence < y.sequence; });

    // From the oldest on, while each follows the file's end or the entry before it (padded to a block for
    // direct I/O) and their bytes are what their sums say: the writer writes them in that order, so one
    // missing or damaged would leave a hole in the file that the journal may name as samples.
    // Entries kept at once each have their place in the ring, and their bytes are in the file's blocks: no
    // more is read than those hold, however many entries claim the same bytes.
    const uint64_t held = HeldBytes(ring);
    const uint64_t canHold = std::min<uint64_t>(sampleBytes, held > samplesAt ? held - samplesAt : 0);
    std::map<uint64_t, uint64_t> places;  // the ring's bytes taken, by where they start
    uint64_t taken = 0;
    uint64_t end = fileEnd;
    for (const CaptureRingContents::Entry& e : whole) {
        if ((!contents->entries.empty() && e.sequence != contents->entries.back().sequence + 1) ||
            e.at > (end + kRingPage - 1) / kRingPage * kRingPage) {
            contents->cutShort = fnd::format("entries missing before sequence %llu", (unsigned long long)e.sequence);
            break;
        }
        const auto after = places.lower_bound(e.ringAt);
        const bool overlaps = (after != places.end() && after->first < e.ringAt + e.bytes) ||
                              (after != places.begin() && std::prev(after)->second > e.ringAt);
        if (overlaps || e.bytes > canHold - taken) {
            contents->cutShort = fnd::format("entries over each other or more than the file holds (sequence %llu)",
                                             (unsigned long long)e.sequence);
            break;
        }
        places.emplace(e.ringAt, e.ringAt + e.bytes);
        taken += e.bytes;
        const uint8_t* record = &table[(e.sequence % entries) * kEntryBytes];
        RingSum said;
        for (size_t lane = 0; lane < 2; ++lane) {
            said.a[lane] = load_le64(record + kSumAt + 8 * lane);
            said.b[lane] = load_le64(record + kSumAt + 16 + 8 * lane);
        }
        RingSum read;
        if (!SumOfRead(ring, e.ringAt, e.bytes, &read) || read != said) {
            contents->cutShort = fnd::format("damaged bytes in sequence %llu", (unsigned long long)e.sequence);
            break;
        }
        contents->entries.push_back(e);
        end = e.at + e.bytes;
    }
    return true;
}

}  // namespace quicktime
