// Capture journals as they come from disk, read back against a capture
// file whose first block names the journal's capture: whatever movie comes
// back must hold only samples wholly in the file's data, each of a
// description its media has, and each track must show its media.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/capturejournal.h"
#include "quicktime/capturerecovery.h"
#include "quicktime/moviebytes.h"
#include "quicktime/samplewriter.h"

namespace {

// The capture file's data after its first block.
constexpr size_t kFileData = 256 << 10;

void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_capturejournal: check at line %d failed\n", line);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quicktime;
    // The file carries the identifier where the journal's header has it, so that most inputs are read.
    std::vector<uint8_t> file(SampleWriter::kBlock + kFileData, 0);
    store_be32(&file[kCaptureIdMarkAt], kCaptureIdMark);
    if (size >= 28) std::memcpy(&file[kCaptureIdMarkAt + 4], data + 12, 16);
    const auto bytes = std::make_shared<MemoryBytes>(std::move(file));
    std::string notice;
    const std::unique_ptr<MovieData> movie = MovieFromJournal(data, size, bytes, &notice);
    Check(!notice.empty());
    if (!movie) return 0;
    for (const auto& track : movie->tracks) {
        const MediaData& media = *track->media;
        const SampleTable& samples = media.samples;
        Check(samples.Count() > 0 && !track->edits.empty() && track->End() > 0);
        for (uint32_t i = 0; i < samples.Count(); ++i) {
            const uint64_t offset = samples.OffsetOf(i);
            Check(offset >= SampleWriter::kBlock && offset <= bytes->Size() && samples.SizeOf(i) <= bytes->Size() - offset);
            Check(samples.DescriptionOf(i) >= 1 && samples.DescriptionOf(i) <= media.descriptions.size());
        }
    }
    return 0;
}
