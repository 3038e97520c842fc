/*
 * Answers the movie model's questions for visual play under the movie lock. Each public call takes
 * LockMovies, finds the movie and the track by identifier, and answers an empty or invalid value
 * when either is unknown. A frame is found by turning movie time into the track's media time,
 * asking the sample table which sample covers it, and taking start and duration from
 * TrackSampleStart. ReadTrackSample issues a ledger ticket and releases the lock around file
 * reads; the first failed read is recorded as the movie's read status and logged.
 */
#include "quicktime/play/trackframes.h"

#include <cstring>
#include <string>

#include "foundation/log.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/model/movietime.h"

namespace quicktime {

namespace {

bool IsVisual(const TrackData& track) {
    const OSType type = track.media->mediaType;
    return type == VideoMediaType || type == MPEGMediaType;
}

const TrackData* TrackOf(const MovieData& movie, uint32_t id) {
    for (const auto& track : movie.tracks) {
        if (track->trackId == id) return track.get();
    }
    return nullptr;
}

const TrackData* FindTrackOfMovie(Movie movie, uint32_t id) {
    const MovieData* data = FindMovie(movie);
    return data ? TrackOf(*data, id) : nullptr;
}

// The frame that starts at movie time `start` (found by the interesting-time rule).
TrackFrame FrameStartingAt(const TrackData& track, TimeScale scale, const InterestingTime& found) {
    // A negative time from the interesting-time search means no frame starts there, so an invalid
    // frame is answered.
    if (found.time < 0) return {};
    const int64_t media = TrackTimeToMedia(track, scale, found.time);
    const SampleTable& samples = track.media->samples;
    // An empty sample table has no index to give, so a time mapped into it also yields no frame.
    if (media < 0 || samples.Count() == 0) return {};
    const uint32_t index = samples.IndexAt(media);
    return {index, samples.DescriptionOf(index), found.time, found.duration};
}

TrackFrame FrameShowingAt(const TrackData& track, TimeScale scale, int64_t t) {
    const int64_t media = TrackTimeToMedia(track, scale, t);
    // Only media times in [0, Duration) show a sample; an empty edit maps below zero and a time
    // past the media maps at or beyond Duration, both giving an invalid frame.
    if (media < 0 || media >= track.media->samples.Duration()) return {};
    return FrameStartingAt(track, scale, TrackSampleStart(track, scale, t, false, true));
}

}  // namespace

std::vector<VisualTrackFrame> VisualFramesAt(Movie movie, int64_t t) {
    const auto lock = LockMovies();
    std::vector<VisualTrackFrame> frames;
    const MovieData* data = FindMovie(movie);
    if (!data) return frames;
    for (const auto& track : data->tracks) {
        if (!track->enabled || !IsVisual(*track)) continue;
        // Disabled or non-visual tracks are skipped, but an enabled visual track still gets an
        // entry when it shows nothing, with an invalid frame.
        frames.push_back({track->trackId, FrameShowingAt(*track, data->timeScale, t)});
    }
    return frames;
}

TrackFrame TrackFrameAt(Movie movie, uint32_t track, int64_t t) {
    const auto lock = LockMovies();
    const MovieData* data = FindMovie(movie);
    const TrackData* found = data ? TrackOf(*data, track) : nullptr;
    return found ? FrameShowingAt(*found, data->timeScale, t) : TrackFrame{};
}

TrackFrame NeighbourFrame(Movie movie, uint32_t track, const TrackFrame& frame, bool forward) {
    const auto lock = LockMovies();
    const MovieData* data = FindMovie(movie);
    const TrackData* found = data ? TrackOf(*data, track) : nullptr;
    // An invalid frame has start -1, which cannot serve as a time to step from.
    if (!found || !frame.Valid()) return {};
    return FrameStartingAt(*found, data->timeScale,
                           TrackSampleStart(*found, data->timeScale, frame.start, forward, false));
}

ImageDescriptionHandle CopyTrackDescription(Movie movie, uint32_t track, uint32_t index) {
    const auto lock = LockMovies();
    const TrackData* found = FindTrackOfMovie(movie, track);
    // Descriptions are numbered from 1, so index 1 is descriptions[0] and 0 is refused.
    if (!found || index < 1 || index > found->media->descriptions.size()) return nullptr;
    const std::vector<uint8_t>& stored = found->media->descriptions[index - 1];
    // The caller reads the bytes as an ImageDescription, so a stored one shorter than that struct
    // is refused.
    if (stored.size() < sizeof(ImageDescription)) return nullptr;
    const Handle h = NewHandle(static_cast<Size>(stored.size()));
    if (h) std::memcpy(*h, stored.data(), stored.size());
    return reinterpret_cast<ImageDescriptionHandle>(h);
}

SampleBytes TrackSampleBytes(Movie movie, uint32_t track, uint32_t sample) {
    const auto lock = LockMovies();
    const TrackData* found = FindTrackOfMovie(movie, track);
    if (!found || sample >= found->media->samples.Count()) return {};
    const MediaData& media = *found->media;
    OSErr err = noErr;
    return {SampleSource(media, sample, &err), media.samples.OffsetOf(sample), media.samples.SizeOf(sample)};
}

namespace {

// A sample the movie's play could not read: the movie's status from the
// first on (GetMovieStatus), and a line in the log naming it and its file.
void NoteFailedRead(Movie movie, uint32_t track, uint32_t sample, const MovieBytes* source, uint64_t offset,
                    uint32_t bytes, OSErr err) {
    const auto lock = LockMovies();
    MovieData* data = FindMovie(movie);
    const TrackData* found = FindTrackOfMovie(movie, track);
    // Only the first failure is kept: once readStatus holds an error, later failures are neither
    // recorded nor logged.
    if (!data || !found || data->readStatus != noErr) return;
    data->readStatus = err;
    data->readStatusTrack = found->trackId;
    const auto* file = dynamic_cast<const FileBytes*>(source);
    // A file source is named by its path, any other source as memory, and a null source as its
    // data file.
    const std::string where = file ? file->Path() : source ? "memory" : "its data file";
    fnd::log(fnd::format("%s: track %u, sample %u (%u bytes at %llu in %s) could not be read (error %d); play stops",
                         data->filePath.empty() ? "A movie from memory" : data->filePath.c_str(), found->trackID,
                         sample + 1, bytes, static_cast<unsigned long long>(offset), where.c_str(), err));
}

}  // namespace

OSErr ReadTrackSample(Movie movie, uint32_t track, uint32_t sample, FrameLedger& ledger,
                      FrameLedger::Ticket* ticket, int32_t* size) {
    auto lock = LockMovies();
    const TrackData* found = FindTrackOfMovie(movie, track);
    if (!found) return invalidTrack;
    const MediaData& media = *found->media;
    if (sample >= media.samples.Count()) return invalidTime;
    const uint32_t bytes = media.samples.SizeOf(sample);
    // The size is handed back through an int32_t, so a sample larger than INT32_MAX is refused.
    if (bytes > static_cast<uint32_t>(INT32_MAX)) return paramErr;
    // The sample's range is checked against its file before a buffer is sized by it.
    OSErr err = noErr;
    const auto source = SampleSource(media, sample, &err);
    const uint64_t offset = media.samples.OffsetOf(sample);
    if (!source) {
        // NoteFailedRead takes the movie lock itself, so it is released before the call.
        lock.unlock();
        NoteFailedRead(movie, track, sample, nullptr, offset, bytes, err);
        return err;
    }
    // A file is read without the movie calls' lock, so that a frame waiting on
    // the disk holds up no other thread's movie calls (a capture adding frames
    // among them); the source stays open through its pointer. Samples added
    // in memory grow under the lock and are copied under it.
    if (!media.samples.IsAdded(sample)) lock.unlock();
    *ticket = ledger.Issue(bytes);
    if ((err = source->Read(offset, ticket->data, bytes)) != noErr) {
        ledger.Settle(ticket->id);
        // The lock is still held here only for a sample added in memory; it must be released
        // before NoteFailedRead locks again.
        if (lock.owns_lock()) lock.unlock();
        NoteFailedRead(movie, track, sample, source.get(), offset, bytes, err);
        return err;
    }
    *size = static_cast<int32_t>(bytes);
    return noErr;
}

}  // namespace quicktime
