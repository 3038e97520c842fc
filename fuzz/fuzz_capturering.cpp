// Write queues' files as /dev/shm may hold them after a capture was killed,
// read back for a movie file whose capture they name (taken from the input's
// own header, so that most inputs are read): whatever comes back must be
// entries whole in the file, in the order taken without a gap, each within
// the ring and from the movie file's data start to no further past its end
// than the ring holds, following the one before it; and the journal's
// records no more than the file holds. The input is read as /dev/shm keeps
// a file of sparse pages: as large as its header claims, zeros past the
// input, so that a file claiming more than any writer makes (a sample of
// 64 GB) is read as the reader would meet it, without the pages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/model/moviebytes.h"

namespace {

// Where the movie file the ring is read for ends.
constexpr uint64_t kFileEnd = 1 << 20;

// The input, then zeros up to the size its header claims for the ring's file.
class SparseBytes final : public quicktime::MovieBytes {
public:
    SparseBytes(const uint8_t* data, size_t size) : data_(data), size_(size), claimed_(size) {
        if (size < 64) return;
        // The header's entries, journal bytes and sample bytes, laid out as capturering.cpp lays them out.
        const uint64_t entries = load_le64(data + 40), journal = load_le64(data + 48), samples = load_le64(data + 56);
        if (entries > (uint64_t{1} << 32) || journal > (uint64_t{1} << 40) || samples > (uint64_t{1} << 40)) return;
        const uint64_t samplesAt = (4096 + entries * 72 + journal + 4095) / 4096 * 4096;
        claimed_ = std::max<uint64_t>(size, samplesAt + samples);
    }
    uint64_t Size() const override { return claimed_; }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        if (offset > claimed_ || count > claimed_ - offset) return eofErr;
        const size_t held = offset >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        if (held > 0) std::memcpy(into, data_ + offset, held);
        std::memset(static_cast<uint8_t*>(into) + held, 0, count - held);
        return noErr;
    }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t claimed_;
};

void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_capturering: check at line %d failed\n", line);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quicktime;
    CaptureId id{};
    uint64_t dataFrom = 4096;
    if (size >= 40) {
        std::memcpy(id.data(), data + 16, id.size());
        dataFrom = load_le64(data + 32);
    }
    const SparseBytes ring(data, size);
    CaptureRingContents contents;
    std::string why;
    if (!ReadCaptureRing(ring, id, dataFrom, kFileEnd, &contents, &why)) {
        Check(!why.empty() && contents.entries.empty());
        return 0;
    }
    Check(contents.id == id && contents.dataFrom == dataFrom && contents.journal.size() <= ring.Size());
    uint64_t end = kFileEnd;
    for (size_t i = 0; i < contents.entries.size(); ++i) {
        const CaptureRingContents::Entry& e = contents.entries[i];
        Check(e.bytes > 0 && e.bytes <= kMostRingSampleBytes && e.ringAt <= ring.Size() &&
              e.bytes <= ring.Size() - e.ringAt);
        Check(e.at >= dataFrom && e.at <= (end + 4095) / 4096 * 4096 && e.bytes <= kFileEnd + ring.Size());
        Check(i == 0 || e.sequence == contents.entries[i - 1].sequence + 1);
        end = e.at + e.bytes;
    }
    return 0;
}
