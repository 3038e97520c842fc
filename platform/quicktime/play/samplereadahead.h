// Reading a playing track's samples ahead of its frames. The road hands a
// video output only a quarter of a second of frames ahead, while a sample
// read from a file that is not in the page cache can wait on a busy disk for
// more than a second; so the samples of the next few seconds of play are
// asked of the disk ahead, by a thread of their own, and are in the page
// cache when their frames are read. The read-ahead follows the play: a jump
// or a turn starts it over where play goes on, a faster rate reads further
// ahead, and at the end of the play range it goes on from the range's other
// end, where a looped movie goes next. Samples in memory are not read ahead,
// and no thread is started for them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "quicktime/play/trackframes.h"

namespace quicktime {

struct PlayRange;

// Seconds of play read ahead, and at most this many bytes: 3 s of 1080
// 'v210' (500 MB), longer than this machine's disk was seen to stall (1.7 s).
constexpr double kReadAheadSeconds = 3;
constexpr uint64_t kReadAheadBytes = uint64_t{512} << 20;

// One thread asking the disk for byte ranges, in the order wanted.
class ReadAheadThread {
public:
    ReadAheadThread();
    ~ReadAheadThread();
    ReadAheadThread(const ReadAheadThread&) = delete;
    ReadAheadThread& operator=(const ReadAheadThread&) = delete;

    void Want(std::shared_ptr<const MovieBytes> source, uint64_t offset, uint64_t count);
    // Drops what has not yet been asked for: play went elsewhere.
    void Forget();

private:
    struct Range {
        std::shared_ptr<const MovieBytes> source;
        uint64_t offset = 0;
        uint64_t count = 0;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Range> wanted_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

class SampleReadAhead {
public:
    SampleReadAhead(Movie movie, uint32_t track) : movie_(movie), track_(track) {}

    // Play goes on from `next`, the track's next frame to be handed over, at
    // `rate` on a movie of time scale `scale`, within `range`.
    void Follow(const TrackFrame& next, Fixed rate, TimeScale scale, const PlayRange& range);

private:
    struct Ahead {
        TrackFrame frame;
        uint32_t bytes = 0;
    };
    void Restart(const TrackFrame& from, bool forward);
    void Add(const TrackFrame& frame);
    void DropFront();

    Movie movie_;
    uint32_t track_;
    bool forward_ = true;
    // The frames read ahead, from the next to be handed over on, in play order.
    std::deque<Ahead> ahead_;
    int64_t aheadDuration_ = 0;  // movie time
    uint64_t aheadBytes_ = 0;
    std::unique_ptr<ReadAheadThread> thread_;  // from the first sample on disk
};

}  // namespace quicktime
