// Write queues' files as /dev/shm may hold them after a capture was killed,
// read back for a movie file whose capture they name (taken from the input's
// own header, so that most inputs are read): whatever comes back must be
// entries whole in the file, in the order taken without a gap, each within
// the ring and from the movie file's data start to no further past its end
// than the ring holds, following the one before it; and the journal's
// records no more than the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "quicktime/capture/capturering.h"
#include "quicktime/model/moviebytes.h"

namespace {

// Where the movie file the ring is read for ends.
constexpr uint64_t kFileEnd = 1 << 20;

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
    const MemoryBytes ring(data, size);
    CaptureRingContents contents;
    std::string why;
    if (!ReadCaptureRing(ring, id, dataFrom, kFileEnd, &contents, &why)) {
        Check(!why.empty() && contents.entries.empty());
        return 0;
    }
    Check(contents.id == id && contents.dataFrom == dataFrom && contents.journal.size() <= size);
    uint64_t end = kFileEnd;
    for (size_t i = 0; i < contents.entries.size(); ++i) {
        const CaptureRingContents::Entry& e = contents.entries[i];
        Check(e.bytes > 0 && e.ringAt <= size && e.bytes <= size - e.ringAt);
        Check(e.at >= dataFrom && e.at <= (end + 4095) / 4096 * 4096 && e.bytes <= kFileEnd + size);
        Check(i == 0 || e.sequence == contents.entries[i - 1].sequence + 1);
        end = e.at + e.bytes;
    }
    return 0;
}
