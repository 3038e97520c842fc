/*
 * Edits the edit list of a track in movie time without touching its samples. Each operation first
 * makes its range ends into edit boundaries with SplitEditsAt, then cuts or inserts whole edits,
 * then RestartEdits recomputes every start from the durations. EditsIn takes the track by value,
 * so the splits it makes leave the caller's track alone.
 */
#include "quicktime/model/editlist.h"

#include <algorithm>

namespace quicktime {

namespace {

// The media time an edit shows `offset` into it, as the tracks map time.
int64_t MediaOffset(const Edit& edit, int64_t offset, TimeScale movieScale, TimeScale mediaScale) {
    // An empty edit (mediaTime -1) or a dwell (rate 0) shows the same media time at any offset.
    if (edit.mediaTime < 0 || edit.rate == 0) return edit.mediaTime;
    // Example: movie scale 600, media scale 44100, rate fixed1, offset 300 gives mediaTime plus
    // 22050; the 128-bit product keeps large times from overflowing.
    return edit.mediaTime + static_cast<int64_t>(static_cast<__int128>(offset) * mediaScale * edit.rate /
                                                 (static_cast<__int128>(movieScale) * fixed1));
}

}  // namespace

void RestartEdits(std::vector<Edit>& edits) {
    int64_t start = 0;
    for (Edit& edit : edits) {
        edit.start = start;
        start += edit.duration;
    }
}

size_t SplitEditsAt(TrackData& track, TimeScale movieScale, int64_t t) {
    auto& edits = track.edits;
    const int64_t end = track.End();
    // At or past the end, an empty edit fills any gap up to t, and the answer is the list's size,
    // so an insert there appends.
    if (t >= end) {
        if (t > end) edits.push_back({end, t - end, -1, fixed1});
        return edits.size();
    }
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit edit = edits[i];
        if (t == edit.start) return i;
        if (t > edit.start && t < edit.start + edit.duration) {
            Edit second = edit;
            second.start = t;
            second.duration = edit.start + edit.duration - t;
            second.mediaTime = MediaOffset(edit, t - edit.start, movieScale, track.media->timeScale);
            // The first half keeps the original media time and only shortens.
            edits[i].duration = t - edit.start;
            edits.insert(edits.begin() + static_cast<long>(i) + 1, second);
            return i + 1;
        }
    }
    return edits.size();
}

std::vector<Edit> EditsIn(TrackData track, TimeScale movieScale, int64_t from, int64_t to) {
    // Splitting at `to` inserts at or after `first` when to >= from, so `first` still indexes the
    // same edit afterwards.
    const size_t first = SplitEditsAt(track, movieScale, from);
    const size_t last = SplitEditsAt(track, movieScale, to);
    std::vector<Edit> range(track.edits.begin() + static_cast<long>(first), track.edits.begin() + static_cast<long>(last));
    RestartEdits(range);
    return range;
}

void RemoveEditRange(TrackData& track, TimeScale movieScale, int64_t from, int64_t to) {
    // A range starting at or past the end removes nothing and adds no padding edit.
    if (from >= track.End()) return;
    const size_t first = SplitEditsAt(track, movieScale, from);
    // Clamping `to` to the end keeps the split from padding the track with an empty edit that
    // would be erased at once.
    const size_t last = SplitEditsAt(track, movieScale, std::min(to, track.End()));
    track.edits.erase(track.edits.begin() + static_cast<long>(first), track.edits.begin() + static_cast<long>(last));
    RestartEdits(track.edits);
}

void InsertEdits(TrackData& track, TimeScale movieScale, int64_t at, const std::vector<Edit>& inserted) {
    // An `at` past the end first pads the track with an empty edit up to it.
    const size_t index = SplitEditsAt(track, movieScale, at);
    track.edits.insert(track.edits.begin() + static_cast<long>(index), inserted.begin(), inserted.end());
    RestartEdits(track.edits);
}

void EmptyEditsPastMedia(TrackData& track, TimeScale movieScale) {
    const int64_t mediaEnd = track.media->samples.Duration();
    const TimeScale mediaScale = track.media->timeScale;
    std::vector<Edit> edits;
    size_t kept = 0;  // edits up to the last the track had before, not one made empty here
    for (const Edit& edit : track.edits) {
        // Movie time of the edit its media still has; a dwell shows one media time.
        int64_t shown = edit.duration;
        if (edit.mediaTime >= mediaEnd) {
            shown = 0;
        } else if (edit.mediaTime >= 0 && edit.rate > 0 && mediaScale > 0) {
            // Media time left after mediaTime, in movie units: (mediaEnd - mediaTime) * movieScale
            // * fixed1 / (mediaScale * rate). Example: 22050 of 44100 media units left, movie
            // scale 600, rate fixed1 gives 300.
            const __int128 left = static_cast<__int128>(mediaEnd - edit.mediaTime) * movieScale * fixed1;
            shown = static_cast<int64_t>(std::min<__int128>(edit.duration, left / (__int128{mediaScale} * edit.rate)));
        }
        if (shown > 0) edits.push_back({edit.start, shown, edit.mediaTime, edit.rate});
        // Set before the empty remainder is pushed, so only remainders made here can fall past
        // `kept`, while an empty edit the track already had is counted.
        kept = edits.size();
        // The empty remainder keeps the starts of the later edits where they were.
        if (shown < edit.duration) edits.push_back({edit.start + shown, edit.duration - shown, -1, fixed1});
    }
    edits.resize(kept);
    track.edits = std::move(edits);
}

}  // namespace quicktime
