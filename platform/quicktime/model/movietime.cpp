/*
 * Answers time questions through a track's edit list. EditClock holds the two conversions between
 * movie time and media time inside one edit. Every query walks the edits and asks the media's
 * sample table which sample shows at a media time and where samples start. TrackTimeToMedia and
 * the forward and backward searches of TrackSampleStart find the edit that covers a time,
 * TrackFrames counts the samples each edit reaches, and MediaSampleStart does the same search over
 * the media alone. The edit searches use std::upper_bound, so edits must be ordered by start, with
 * their ends in the same order.
 */
#include "quicktime/model/movietime.h"

#include <algorithm>

namespace quicktime {

namespace {

// Converts between movie time and media time within one edit; it holds a reference to the edit, so
// it must not outlive it.
struct EditClock {
    const Edit& edit;
    TimeScale movieScale;
    TimeScale mediaScale;

    int64_t End() const { return edit.start + edit.duration; }

    int64_t MediaAt(int64_t t) const {
        if (edit.rate == 0) return edit.mediaTime;
        // The product of a tick difference, a scale and a 16.16 rate can pass 64 bits, so it is
        // taken in 128. Division truncates, which is the floor for callers' t at or after the
        // edit's start: at movie scale 600, media scale 30 and rate 1.0, t 25 ticks in gives 25 x
        // 30 x 65536 / (600 x 65536) = 1.
        const __int128 scaled = static_cast<__int128>(t - edit.start) * mediaScale * edit.rate;
        return edit.mediaTime + static_cast<int64_t>(scaled / (static_cast<__int128>(movieScale) * fixed1));
    }

    // The first movie time showing media time x (never before the edit's start).
    int64_t MovieAt(int64_t x) const {
        // Rounds up, so the answer is the first tick whose MediaAt reaches x: with the scales
        // above, x = 1 gives 20, where MediaAt(20) is 1 and MediaAt(19) is 0. A media time at or
        // before the edit's own shows from the edit's start, which makes an edit's start count as
        // a sample start.
        if (x <= edit.mediaTime || edit.rate == 0) return edit.start;
        const __int128 numer = static_cast<__int128>(x - edit.mediaTime) * movieScale * fixed1;
        const __int128 denom = static_cast<__int128>(mediaScale) * edit.rate;
        return edit.start + static_cast<int64_t>((numer + denom - 1) / denom);
    }
};

// An empty edit, or a media with no samples, has no sample starts to find or count.
bool Shows(const Edit& edit, const MediaData& media) { return edit.mediaTime >= 0 && media.samples.Count() > 0; }

// The start at movie time `at` of the sample showing there, and its duration.
InterestingTime StartWithDuration(const EditClock& clock, const SampleTable& samples, int64_t at) {
    // The sample showing at `at` and the one showing at the edit's last tick bound what this edit
    // shows; when they differ, the duration runs to the following sample's movie start, otherwise
    // to the edit's end.
    const uint32_t index = samples.IndexAt(clock.MediaAt(at));
    const uint32_t last = samples.IndexAt(clock.MediaAt(clock.End() - 1));
    const int64_t next = index < last ? std::min(clock.MovieAt(samples.StartOf(index + 1)), clock.End()) : clock.End();
    return {at, next - at};
}

}  // namespace

int64_t TrackTimeToMedia(const TrackData& track, TimeScale movieScale, int64_t t) {
    const auto& edits = track.edits;
    // The last edit starting at or before t is the only one that can hold it; t past that edit's
    // end falls in a gap or after the last edit.
    const auto it = std::upper_bound(edits.begin(), edits.end(), t, [](int64_t time, const Edit& e) { return time < e.start; });
    if (it == edits.begin()) return -1;
    const Edit& edit = *(it - 1);
    if (t >= edit.start + edit.duration || edit.mediaTime < 0) return -1;
    return EditClock{edit, movieScale, track.media->timeScale}.MediaAt(t);
}

InterestingTime TrackSampleStart(const TrackData& track, TimeScale movieScale, int64_t t, bool forward, bool edgeOK) {
    const auto& edits = track.edits;
    const MediaData& media = *track.media;
    const SampleTable& samples = media.samples;
    if (forward) {
        // The first edit that ends after t.
        auto it = std::upper_bound(edits.begin(), edits.end(), t,
                                   [](int64_t time, const Edit& e) { return time < e.start + e.duration; });
        for (; it != edits.end(); ++it) {
            if (!Shows(*it, media)) continue;
            const EditClock clock{*it, movieScale, media.timeScale};
            // Before this edit's start, the edit's start is itself the next start, since MovieAt
            // clamps the sample showing there to it.
            if (t < it->start || (edgeOK && t == it->start)) return StartWithDuration(clock, samples, it->start);
            // The first start after `probe`, when there is one in this edit.
            const int64_t probe = edgeOK ? t - 1 : t;
            // With edgeOK, looking after t - 1 lets a sample starting exactly at t count. A next
            // sample beyond the edit's last tick is not shown here, so the loop moves on to the
            // next edit, whose start then qualifies.
            const uint32_t next = samples.IndexAt(clock.MediaAt(probe)) + 1;
            const uint32_t last = samples.IndexAt(clock.MediaAt(clock.End() - 1));
            if (next <= last && next < samples.Count()) {
                return StartWithDuration(clock, samples, clock.MovieAt(samples.StartOf(next)));
            }
        }
        return {};
    }
    const int64_t probe = edgeOK ? t : t - 1;  // the last start at or before it
    // Nothing starts before movie time 0.
    if (probe < 0) return {};
    // The last edit starting at or before probe; edits that show nothing are passed over going
    // back.
    auto it = std::upper_bound(edits.begin(), edits.end(), probe, [](int64_t time, const Edit& e) { return time < e.start; });
    while (it != edits.begin()) {
        --it;
        if (!Shows(*it, media)) continue;
        const EditClock clock{*it, movieScale, media.timeScale};
        // A probe in a gap after this edit snaps to its last tick, so the answer is the last
        // sample it shows; a sample begun before the edit starts at the edit's start.
        const int64_t within = std::min(probe, clock.End() - 1);
        return StartWithDuration(clock, samples, clock.MovieAt(samples.StartOf(samples.IndexAt(clock.MediaAt(within)))));
    }
    return {};
}

MovieFrameTally TrackFrames(const TrackData& track, TimeScale movieScale) {
    const MediaData& media = *track.media;
    MovieFrameTally tally;
    for (const Edit& edit : track.edits) {
        if (!Shows(edit, media)) continue;
        const EditClock clock{edit, movieScale, media.timeScale};
        const uint32_t first = media.samples.IndexAt(clock.MediaAt(edit.start));
        const uint32_t last = media.samples.IndexAt(clock.MediaAt(clock.End() - 1));
        // Inclusive count from the sample at the edit's first tick to the one at its last, so a
        // partly shown sample counts: media times 0 to 89 at 30-tick samples give 2 - 0 + 1 = 3.
        // The edit's own duration is added, not the samples'.
        tally.count += int64_t{last} - first + 1;
        tally.duration += edit.duration;
    }
    return tally;
}

InterestingTime MediaSampleStart(const MediaData& media, int64_t t, bool forward, bool edgeOK) {
    const SampleTable& samples = media.samples;
    if (samples.Count() == 0) return {};
    uint32_t index = 0;
    if (forward) {
        const int64_t probe = edgeOK ? t - 1 : t;
        // With edgeOK and t 0, probe is -1 and sample 0 itself counts; otherwise the answer is the
        // sample after the one showing at probe.
        index = probe < 0 ? 0 : samples.IndexAt(probe) + 1;
        // A sample of no duration at the very end is never shown.
        if (index >= samples.Count() || samples.StartOf(index) >= samples.Duration()) return {};
    } else {
        // Backward, the sample showing at probe is the last one starting at or before it.
        const int64_t probe = edgeOK ? t : t - 1;
        if (probe < 0) return {};
        index = samples.IndexAt(probe);
    }
    return {samples.StartOf(index), samples.DurationOf(index)};
}

}  // namespace quicktime
