// A movie's file on a disk that records what it is asked to read ahead, for
// the tests of the read-ahead and of the road that drives it.
#pragma once

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "quicktime/movies/moviecalls.h"
#include "quicktime/model/moviemodel.h"
#include "quicktime/play/trackframes.h"

namespace movietest {

// A stalled disk holds each ask until the test lets it go.
class DiskBytes final : public quicktime::MovieBytes {
public:
    DiskBytes(std::shared_ptr<const quicktime::MovieBytes> file, bool stalled) : file_(std::move(file)), stalled_(stalled) {}
    uint64_t Size() const override { return file_->Size(); }
    OSErr Read(uint64_t offset, void* into, size_t count) const override { return file_->Read(offset, into, count); }
    bool OnDisk() const override { return true; }
    void ReadAhead(uint64_t offset, uint64_t count) const override {
        {
            const std::lock_guard lock(mutex_);
            asked_.emplace_back(offset, count);
        }
        if (stalled_) goOn_.wait();
    }
    std::vector<std::pair<uint64_t, uint64_t>> Asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    uint64_t BytesAsked() const {
        uint64_t bytes = 0;
        for (const auto& asked : Asked()) bytes += asked.second;
        return bytes;
    }
    void LetGo() { release_.set_value(); }

private:
    std::shared_ptr<const quicktime::MovieBytes> file_;
    bool stalled_;
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<uint64_t, uint64_t>> asked_;
    std::promise<void> release_;
    std::shared_future<void> goOn_ = release_.get_future().share();
};

// The movie's first track reads its samples from a disk from now on; its
// identifier goes to `trackID`.
inline std::shared_ptr<DiskBytes> PutOnDisk(Movie movie, bool stalled, uint32_t* trackID) {
    const Track found = GetMovieIndTrack(movie, 1);
    const auto lock = quicktime::LockMovies();
    quicktime::TrackData& track = *quicktime::FindTrack(found);
    *trackID = track.trackId;
    auto disk = std::make_shared<DiskBytes>(track.media->movieFile, stalled);
    track.media->movieFile = disk;
    return disk;
}

// The samples, of the first `count`, whose bytes the disk has been asked for.
inline std::set<uint32_t> SamplesAsked(Movie movie, uint32_t track, const DiskBytes& disk, uint32_t count) {
    std::set<uint32_t> samples;
    const auto asked = disk.Asked();
    for (uint32_t n = 0; n < count; ++n) {
        const uint64_t at = quicktime::TrackSampleBytes(movie, track, n).offset;
        for (const auto& [offset, bytes] : asked) {
            if (at >= offset && at - offset < bytes) samples.insert(n);
        }
    }
    return samples;
}

// Waits up to 10 s for the disk to be asked for all of `samples`.
inline bool WaitForSamples(Movie movie, uint32_t track, const DiskBytes& disk, const std::set<uint32_t>& samples,
                           uint32_t count) {
    for (int i = 0; i < 1000; ++i) {
        const std::set<uint32_t> asked = SamplesAsked(movie, track, disk, count);
        if (std::includes(asked.begin(), asked.end(), samples.begin(), samples.end())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace movietest
