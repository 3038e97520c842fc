// Capture journals as they come from disk, read back against a capture
// file whose first block names the journal's capture: whatever movie comes
// back must hold only samples wholly in the file's data, each of a
// description its media has, and each track must show its media; read
// again onto that movie, as a journal of samples after a save, it adds
// only such samples, or nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/capture/capturerecovery.h"
#include "quicktime/model/moviebytes.h"
#include "quicktime/capture/samplewriter.h"

namespace {

// The capture file's data after its first block.
constexpr size_t kFileData = 256 << 10;

void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_capturejournal: check at line %d failed\n", line);
    __builtin_trap();
}

// Every track shows its media, whose samples are wholly in the file's data from `dataFrom` on, each of a
// description its media has.
void CheckMovie(const quicktime::MovieData& movie, const quicktime::MovieBytes& file, uint64_t dataFrom) {
    for (const auto& track : movie.tracks) {
        const quicktime::MediaData& media = *track->media;
        const quicktime::SampleTable& samples = media.samples;
        Check(samples.Count() > 0 && !track->edits.empty() && track->End() > 0);
        for (uint32_t i = 0; i < samples.Count(); ++i) {
            const uint64_t offset = samples.OffsetOf(i);
            Check(offset >= dataFrom && offset <= file.Size() && samples.SizeOf(i) <= file.Size() - offset);
            Check(samples.DescriptionOf(i) >= 1 && samples.DescriptionOf(i) <= media.descriptions.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quicktime;
    // The file carries the identifier where the journal's header has it, so that most inputs are read.
    std::vector<uint8_t> file(SampleWriter::kBlock + kFileData, 0);
    store_be32(&file[kCaptureIdMarkAt], kCaptureIdMark);
    if (size >= 28) std::memcpy(&file[kCaptureIdMarkAt + 4], data + 12, 16);
    const auto bytes = std::make_shared<MemoryBytes>(file.data(), file.size());
    std::string notice;
    const std::unique_ptr<MovieData> movie = MovieFromJournal(data, size, bytes, &notice);
    Check(!notice.empty());
    if (!movie) return 0;
    CheckMovie(*movie, *bytes, SampleWriter::kBlock);
    // The same journal again, as one written after the movie was saved: it names the movie's own tracks.
    std::vector<uint32_t> before;
    for (const auto& track : movie->tracks) before.push_back(track->media->samples.Count());
    notice.clear();
    if (!AddFromJournal(*movie, data, size, bytes, SampleWriter::kBlock + kFileData / 2, &notice)) {
        Check(!notice.empty() && movie->tracks.size() == before.size());
        for (size_t t = 0; t < before.size(); ++t) Check(movie->tracks[t]->media->samples.Count() == before[t]);
        return 0;
    }
    CheckMovie(*movie, *bytes, SampleWriter::kBlock);
    return 0;
}
