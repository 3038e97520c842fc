// A media's samples: when each starts and how long it lasts, where its bytes
// are, which description it uses and whether it is a sync sample. Built once
// from the stored tables, checked against each other; every lookup after
// that is a binary search over runs or chunks, so walking every sample of a
// long media costs a logarithm a step. Tables are kept as runs, never
// expanded per sample unless the file itself lists every sample (sizes), so
// memory stays in proportion to the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quicktime {

class SampleTable {
public:
    struct TimeRun {  // 'stts': `count` samples of `duration` each
        uint32_t count = 0;
        uint32_t duration = 0;
    };
    struct ChunkRun {  // 'stsc': from chunk `firstChunk` (from 1) on
        uint32_t firstChunk = 0;
        uint32_t samplesPerChunk = 0;
        uint32_t descriptionIndex = 0;
    };
    struct Chunk {
        uint32_t firstSample = 0;
        uint32_t count = 0;
        uint32_t descriptionIndex = 0;  // from 1
        uint64_t offset = 0;
        uint64_t bytes = 0;
        bool added = false;  // held in memory since the movie was opened; offset into those bytes
    };

    // Checks and indexes the stored tables; refuses (MovieFileError) when
    // their counts disagree, a run names a chunk that does not exist or a
    // description that does not exist. sizes is empty when every sample has
    // `fixedSize` bytes; syncSamples (from 1, ascending) is null when every
    // sample is a sync sample.
    void Build(const std::vector<TimeRun>& times, const std::vector<ChunkRun>& chunkRuns,
               const std::vector<uint64_t>& chunkOffsets, uint32_t fixedSize, uint32_t sampleCount,
               std::vector<uint32_t> sizes, const std::vector<uint32_t>* syncSamples,
               uint32_t descriptionCount);

    // Adds one chunk of `count` samples of `size` bytes and `duration` each
    // after the last sample. False, with nothing changed, when the media's
    // sample count or duration would pass 31 bits.
    bool Append(uint32_t count, uint32_t size, uint32_t duration, uint32_t descriptionIndex, uint64_t offset,
                bool sync, bool added);
    // Whether Append would take `count` samples of `duration` each.
    bool Fits(uint32_t count, uint32_t duration) const;

    // Moves chunk `chunk` (from 0): its bytes now start at `offset`, in
    // memory or a file as `added` says, under description `descriptionIndex`.
    void Relocate(size_t chunk, uint64_t offset, uint32_t descriptionIndex, bool added);
    // Forgets the samples from chunk `chunk` (from 0) on.
    void RemoveFromChunk(size_t chunk);

    uint32_t Count() const { return count_; }
    int64_t Duration() const { return duration_; }

    // The sample that shows at media time t: the last to start at or before
    // it (samples of no duration give way to the next), the first for t < 0.
    uint32_t IndexAt(int64_t t) const;
    int64_t StartOf(uint32_t index) const;
    uint32_t DurationOf(uint32_t index) const;
    uint32_t SizeOf(uint32_t index) const { return sizes_.empty() ? fixedSize_ : sizes_[index]; }
    uint64_t OffsetOf(uint32_t index) const;
    uint32_t DescriptionOf(uint32_t index) const { return ChunkOf(index).descriptionIndex; }
    bool IsSync(uint32_t index) const;
    bool IsAdded(uint32_t index) const { return ChunkOf(index).added; }
    // The chunk (from 0) that holds sample `index`.
    size_t ChunkIndexOf(uint32_t index) const { return static_cast<size_t>(&ChunkOf(index) - chunks_.data()); }
    // How many samples from `index` on last as long as it does, to the end of its run.
    uint32_t RunLeftFrom(uint32_t index) const;

    uint32_t FixedSize() const { return fixedSize_; }
    const std::vector<uint32_t>& Sizes() const { return sizes_; }  // empty when every sample has FixedSize()
    const std::vector<uint32_t>& SyncSamples() const { return sync_; }
    const std::vector<Chunk>& Chunks() const { return chunks_; }
    const std::vector<TimeRun>& TimeRuns() const { return times_; }
    bool HasSyncTable() const { return hasSyncTable_; }

private:
    struct TimeIndex {
        uint32_t firstSample;
        int64_t start;
    };
    const Chunk& ChunkOf(uint32_t index) const;
    size_t RunOfSample(uint32_t index) const;

    uint32_t count_ = 0;
    int64_t duration_ = 0;
    uint32_t fixedSize_ = 0;
    std::vector<TimeRun> times_;
    std::vector<TimeIndex> timeIndex_;
    std::vector<Chunk> chunks_;
    std::vector<uint32_t> sizes_;
    std::vector<uint64_t> offsets_;  // per sample, only when sizes vary
    std::vector<uint32_t> sync_;
    bool hasSyncTable_ = false;
};

}  // namespace quicktime
