/*
 * Turns a media's stored time, chunk, size and sync tables into run-based indexes and answers
 * per-sample questions from them. Build checks the stored tables against each other and fills time
 * runs with their start times, one Chunk per chunk, and per-sample offsets only when sizes vary.
 * Lookups binary-search the time index or the chunk list, so they need a sample index below
 * Count(). Append, Relocate and RemoveFromChunk then edit the same structures in place, keeping
 * count_, duration_, the runs and the chunks consistent.
 */
#include "quicktime/model/sampletable.h"

#include <algorithm>
#include <string>

#include "quicktime/model/movieatoms.h"
#include "quicktime/model/movies.h"

namespace quicktime {

void SampleTable::Build(const std::vector<TimeRun>& times, const std::vector<ChunkRun>& chunkRuns,
                        const std::vector<uint64_t>& chunkOffsets, uint32_t fixedSize, uint32_t sampleCount,
                        std::vector<uint32_t> sizes, const std::vector<uint32_t>* syncSamples,
                        uint32_t descriptionCount) {
    // Sample counts are kept to 31 bits so every index fits the int32 arithmetic used below.
    if (sampleCount > static_cast<uint32_t>(INT32_MAX)) RefuseInvalidMovie("more samples than a media can count");
    count_ = sampleCount;
    fixedSize_ = fixedSize;

    uint64_t timed = 0;
    int64_t start = 0;
    times_.clear();
    timeIndex_.clear();
    // Empty runs are skipped so every time run and time index entry covers at least one sample,
    // which the binary searches rely on.
    for (const TimeRun& run : times) {
        if (run.count == 0) continue;
        timeIndex_.push_back({static_cast<uint32_t>(timed), start});
        times_.push_back(run);
        timed += run.count;
        // Stopping once the runs pass the sample count keeps start from growing further; the
        // mismatch is then refused just below.
        if (timed > sampleCount) break;
        start += int64_t{run.count} * run.duration;
    }
    if (timed != sampleCount) {
        RefuseInvalidMovie("'stts' times " + std::to_string(timed) + " samples where 'stsz' has " +
                           std::to_string(sampleCount));
    }
    duration_ = start;

    chunks_.clear();
    chunks_.reserve(chunkOffsets.size());
    uint64_t placed = 0;
    // Each stored run is expanded into one Chunk per chunk. With three chunk offsets and runs {1,
    // 2 per chunk} and {3, 1 per chunk}, chunks 1 and 2 get samples 0-1 and 2-3 and chunk 3 gets
    // sample 4, so five samples are placed.
    for (size_t r = 0; r < chunkRuns.size(); ++r) {
        const ChunkRun& run = chunkRuns[r];
        const uint64_t first = run.firstChunk;
        // The last run reaches through the final chunk offset, so it is the only run without a
        // stored end.
        const uint64_t next = r + 1 < chunkRuns.size() ? chunkRuns[r + 1].firstChunk : chunkOffsets.size() + 1;
        // A run must begin right after the chunks already expanded, which also rules out runs that
        // skip or repeat chunks.
        if (first != (r == 0 ? 1 : chunks_.size() + 1) || next <= first) {
            RefuseInvalidMovie("'stsc' runs do not start at chunk 1 and rise");
        }
        if (next > chunkOffsets.size() + 1) {
            RefuseInvalidMovie("'stsc' names chunk " + std::to_string(next - 1) + " beyond the " +
                               std::to_string(chunkOffsets.size()) + " chunks of the chunk offsets");
        }
        if (run.samplesPerChunk == 0) RefuseInvalidMovie("'stsc' has a run of empty chunks");
        if (run.descriptionIndex == 0 || run.descriptionIndex > descriptionCount) {
            RefuseInvalidMovie("'stsc' names sample description " + std::to_string(run.descriptionIndex) + " of " +
                               std::to_string(descriptionCount));
        }
        for (uint64_t c = first; c < next; ++c) {
            // Checked before each chunk is pushed, so placed never passes sampleCount and
            // firstSample always fits 32 bits.
            if (placed + run.samplesPerChunk > sampleCount) {
                RefuseInvalidMovie("'stsc' places more samples than the " + std::to_string(sampleCount) + " of 'stsz'");
            }
            chunks_.push_back({static_cast<uint32_t>(placed), run.samplesPerChunk, run.descriptionIndex,
                               chunkOffsets[c - 1], 0});
            placed += run.samplesPerChunk;
        }
    }
    if (placed != sampleCount) {
        RefuseInvalidMovie("'stsc' places " + std::to_string(placed) + " samples where 'stsz' has " +
                           std::to_string(sampleCount));
    }

    sizes_ = std::move(sizes);
    offsets_.clear();
    if (!sizes_.empty()) offsets_.resize(sizes_.size());
    // With one fixed size a chunk's length is count times that size; with varying sizes each
    // sample's offset is laid out back to back from the chunk's offset.
    for (Chunk& chunk : chunks_) {
        if (sizes_.empty()) {
            chunk.bytes = uint64_t{chunk.count} * fixedSize_;
        } else {
            uint64_t at = chunk.offset;
            for (uint32_t i = chunk.firstSample; i < chunk.firstSample + chunk.count; ++i) {
                offsets_[i] = at;
                at += sizes_[i];
            }
            chunk.bytes = at - chunk.offset;
        }
        // Refuses a chunk whose end wraps past 64 bits.
        if (chunk.offset + chunk.bytes < chunk.offset) RefuseInvalidMovie("a chunk runs past the largest file offset");
    }

    hasSyncTable_ = syncSamples != nullptr;
    sync_.clear();
    if (syncSamples) {
        for (size_t i = 0; i < syncSamples->size(); ++i) {
            const uint32_t number = (*syncSamples)[i];
            // Sync numbers must be strictly ascending within 1..sampleCount, which IsSync's binary
            // search needs.
            if (number == 0 || number > sampleCount || (i > 0 && number <= (*syncSamples)[i - 1])) {
                RefuseInvalidMovie("'stss' lists sample " + std::to_string(number) + " out of order or out of range");
            }
        }
        sync_ = *syncSamples;
    }
}

// The run whose first sample is the last at or below index; index must be below Count() so a run
// exists.
size_t SampleTable::RunOfSample(uint32_t index) const {
    const auto it = std::upper_bound(timeIndex_.begin(), timeIndex_.end(), index,
                                     [](uint32_t i, const TimeIndex& run) { return i < run.firstSample; });
    return static_cast<size_t>(it - timeIndex_.begin()) - 1;
}

uint32_t SampleTable::IndexAt(int64_t t) const {
    // Also answers 0 for negative times; a time past the end clamps to the last sample through the
    // min below.
    if (count_ == 0 || t < 0) return 0;
    const auto it = std::upper_bound(timeIndex_.begin(), timeIndex_.end(), t,
                                     [](int64_t time, const TimeIndex& run) { return time < run.start; });
    const size_t r = static_cast<size_t>(it - timeIndex_.begin()) - 1;
    const TimeRun& run = times_[r];
    const int64_t within = run.duration == 0 ? run.count - 1 : (t - timeIndex_[r].start) / run.duration;
    const int64_t index = timeIndex_[r].firstSample + std::min<int64_t>(within, run.count - 1);
    return static_cast<uint32_t>(index);
}

int64_t SampleTable::StartOf(uint32_t index) const {
    const size_t r = RunOfSample(index);
    return timeIndex_[r].start + int64_t{index - timeIndex_[r].firstSample} * times_[r].duration;
}

uint32_t SampleTable::DurationOf(uint32_t index) const { return times_[RunOfSample(index)].duration; }

uint32_t SampleTable::RunLeftFrom(uint32_t index) const {
    const size_t r = RunOfSample(index);
    // Example: a run covering samples 5-9 answers 3 for index 7.
    return timeIndex_[r].firstSample + times_[r].count - index;
}

const SampleTable::Chunk& SampleTable::ChunkOf(uint32_t index) const {
    const auto it = std::upper_bound(chunks_.begin(), chunks_.end(), index,
                                     [](uint32_t i, const Chunk& chunk) { return i < chunk.firstSample; });
    return *(it - 1);
}

uint64_t SampleTable::OffsetOf(uint32_t index) const {
    // Per-sample offsets exist only when sizes vary; otherwise the sample lies a whole number of
    // fixed sizes into its chunk.
    if (!offsets_.empty()) return offsets_[index];
    const Chunk& chunk = ChunkOf(index);
    return chunk.offset + uint64_t{index - chunk.firstSample} * fixedSize_;
}

bool SampleTable::IsSync(uint32_t index) const {
    // The stored sync numbers count from 1, hence index + 1; with no table every sample is a sync
    // sample.
    return !hasSyncTable_ || std::binary_search(sync_.begin(), sync_.end(), index + 1);
}

bool SampleTable::Fits(uint32_t count, uint32_t duration) const {
    // Duration is limited to INT32_MAX as well as the count, matching the 31-bit limit Append
    // promises.
    return count > 0 && uint64_t{count_} + count <= static_cast<uint64_t>(INT32_MAX) &&
           duration_ + int64_t{count} * duration <= INT32_MAX;
}

bool SampleTable::Append(uint32_t count, uint32_t size, uint32_t duration, uint32_t descriptionIndex,
                         uint64_t offset, bool sync, bool added) {
    if (!Fits(count, duration)) return false;
    // Equal durations extend the last time run instead of adding one, keeping the runs as short as
    // the data allows.
    if (!times_.empty() && times_.back().duration == duration) {
        times_.back().count += count;
    } else {
        timeIndex_.push_back({count_, duration_});
        times_.push_back({count, duration});
    }
    // The first sample appended to an empty table sets the fixed size.
    if (count_ == 0) fixedSize_ = size;
    if (sizes_.empty() && size != fixedSize_) {
        // Sizes start to differ: from here on every sample has its size and its offset.
        std::vector<uint64_t> offsets(count_);
        // Runs before offsets_ is filled, so OffsetOf still takes the chunk-based path.
        for (uint32_t i = 0; i < count_; ++i) offsets[i] = OffsetOf(i);
        sizes_.assign(count_, fixedSize_);
        offsets_ = std::move(offsets);
    }
    if (!sizes_.empty()) {
        for (uint32_t i = 0; i < count; ++i) {
            sizes_.push_back(size);
            offsets_.push_back(offset + uint64_t{i} * size);
        }
    }
    // The first non-sync sample creates a sync table, listing every sample so far, since all of
    // them were sync until now.
    if (!sync && !hasSyncTable_) {
        hasSyncTable_ = true;
        sync_.resize(count_);
        for (uint32_t i = 0; i < count_; ++i) sync_[i] = i + 1;
    }
    // A non-sync sample added once a table exists is left out of it.
    if (sync && hasSyncTable_) {
        for (uint32_t i = 0; i < count; ++i) sync_.push_back(count_ + i + 1);
    }
    chunks_.push_back({count_, count, descriptionIndex, offset, uint64_t{count} * size, added});
    count_ += count;
    duration_ += int64_t{count} * duration;
    return true;
}

void SampleTable::Relocate(size_t chunk, uint64_t offset, uint32_t descriptionIndex, bool added) {
    Chunk& moved = chunks_[chunk];
    if (!offsets_.empty()) {
        // Each sample keeps its place within the chunk; only the chunk's start moves.
        for (uint32_t i = moved.firstSample; i < moved.firstSample + moved.count; ++i) offsets_[i] = offsets_[i] - moved.offset + offset;
    }
    moved.offset = offset;
    moved.descriptionIndex = descriptionIndex;
    moved.added = added;
}

void SampleTable::RemoveFromChunk(size_t chunk) {
    // A chunk past the end leaves everything as it is.
    if (chunk >= chunks_.size()) return;
    const uint32_t kept = chunks_[chunk].firstSample;
    chunks_.resize(chunk);
    uint32_t gone = count_ - kept;
    // Time runs are trimmed from the back by the number of samples dropped, removing runs that
    // empty so times_ and timeIndex_ stay in step.
    while (gone > 0) {
        TimeRun& last = times_.back();
        const uint32_t fromRun = std::min(gone, last.count);
        duration_ -= int64_t{fromRun} * last.duration;
        last.count -= fromRun;
        gone -= fromRun;
        if (last.count == 0) {
            times_.pop_back();
            timeIndex_.pop_back();
        }
    }
    count_ = kept;
    if (!sizes_.empty()) {
        sizes_.resize(kept);
        offsets_.resize(kept);
    }
    while (!sync_.empty() && sync_.back() > kept) sync_.pop_back();
}

}  // namespace quicktime
