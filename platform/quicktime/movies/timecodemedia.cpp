/*
 * Answers a timecode track's frame number and time at a media time, turns frame numbers into
 * hour-minute-second-frame records and text, and keeps the media's flags in its sample
 * descriptions. Each public call takes the movie calls' lock, checks through TimeCodeMedia that
 * the handler's track holds timecode media, then works on that media's sample table or
 * descriptions and returns the movies error it sets. FrameNumberToRecord does the counting for
 * both TCGetTimeCodeAtTime and TCFrameNumberToTimeCode, so both follow the same drop-frame, wrap
 * and sign rules.
 */
#include "quicktime/movies/timecodemedia.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byteorder.h"
#include "quicktime/movies/moviecalls.h"

using namespace quicktime;

namespace {

// Frame numbers dropped at the start of a dropping minute: two at 30 frames, four at 60.
int64_t DroppedPerMinute(int64_t fps) { return 2 * std::max<int64_t>(1, (fps + 15) / 30); }

// Splits the frame number into hours, then ten-minute blocks, then minutes within a block; in drop
// frame a block is ten minutes of frames less nine minutes' dropped numbers. At 30 frames with
// drop a block is 17982 frames, and frame 1800 lies just past the block's first minute: rest 0,
// minute 1, frame number 0 + 2, giving 00:01:00;02.
OSErr FrameNumberToRecord(const TimeCodeDef& def, int64_t frame, TimeCodeRecord* record) {
    const int64_t fps = def.numFrames;
    if (fps == 0 || !record) return paramErr;
    const bool drop = (def.flags & tcDropFrame) != 0;
    const int64_t dropped = drop ? DroppedPerMinute(fps) : 0;
    const int64_t perTenMinutes = 600 * fps - 9 * dropped;
    const int64_t perDay = 144 * perTenMinutes;
    bool negative = false;
    if (frame < 0) {
        if (def.flags & tcNegTimesOK) {
            negative = true;
            frame = -frame;
        } else if (def.flags & tc24HourMax) {
            // The C++ remainder of a negative number is negative or zero, so adding a day lands in
            // (0, perDay] and the wrap below takes perDay itself to 0. At 30 frames with drop,
            // frame -1 becomes 2589407 and reads as 23:59:59;29.
            frame = frame % perDay + perDay;
        } else {
            return paramErr;
        }
    }
    if (def.flags & tc24HourMax) frame %= perDay;
    const int64_t hours = frame / (6 * perTenMinutes);
    // Hours are stored in a byte.
    if (hours > 255) return paramErr;
    int64_t rest = frame % (6 * perTenMinutes);
    int64_t minutes = 10 * (rest / perTenMinutes);
    rest %= perTenMinutes;
    // The first minute of each ten keeps all its frame numbers.
    if (rest >= 60 * fps) {
        rest -= 60 * fps;
        // Every later minute is short by the dropped numbers, and its frames count from the first
        // number kept, hence the + dropped.
        minutes += 1 + rest / (60 * fps - dropped);
        rest = rest % (60 * fps - dropped) + dropped;
    }
    record->hours = static_cast<uint8_t>(hours);
    // A negative time is marked by tctNegFlag in the minutes byte.
    record->minutes = static_cast<uint8_t>(minutes | (negative ? tctNegFlag : 0));
    record->seconds = static_cast<uint8_t>(rest / fps);
    record->frames = static_cast<uint8_t>(rest % fps);
    return noErr;
}

// The handler's media, when it is a timecode media.
const MediaData* TimeCodeMedia(MediaHandler mh) {
    const TrackData* track = FindHandlerTrack(mh);
    if (!track) return nullptr;
    // Media of any other type is refused with invalidMedia.
    if (track->media->mediaType != TimeCodeMediaType) {
        SetMoviesError(invalidMedia);
        return nullptr;
    }
    return track->media.get();
}

// The description's bytes are used as a TimeCodeDescription in place, so writes through the
// pointer change the stored description.
TimeCodeDescription* DescriptionAt(MediaData& media, size_t index) {
    return reinterpret_cast<TimeCodeDescription*>(media.descriptions[index].data());
}

}  // namespace

ComponentResult TCGetTimeCodeAtTime(MediaHandler mh, TimeValue mediaTime, int32_t* frameNum, TimeCodeDef* tcDef,
                                    TimeCodeRecord* tcData) {
    const auto lock = LockMovies();
    const MediaData* media = TimeCodeMedia(mh);
    if (!media) return GetMoviesError();
    const SampleTable& samples = media->samples;
    // A time outside the media, or a media with no samples, has no counter to read.
    if (mediaTime < 0 || mediaTime >= samples.Duration() || samples.Count() == 0) return SetMoviesError(invalidTime);
    const uint32_t index = samples.IndexAt(mediaTime);
    const auto* description = reinterpret_cast<const TimeCodeDescription*>(
        media->descriptions[samples.DescriptionOf(index) - 1].data());
    const TimeCodeDef def = description->timeCodeDef;
    if (samples.SizeOf(index) < 4) return SetMoviesError(invalidMedia);
    uint8_t counter[4];
    if (const OSErr err = ReadSampleBytes(*media, index, counter, sizeof counter)) return SetMoviesError(err);
    // Whole frames since the sample began: the time since its start, moved into the definition's
    // time scale and divided by the frame duration, with products in 128 bits so they cannot
    // overflow. At media scale 600, fTimeScale 30000 and frameDuration 1001, 600 units give
    // 600*30000/(600*1001) = 29 frames.
    const __int128 elapsed = static_cast<__int128>(mediaTime - samples.StartOf(index)) * def.fTimeScale /
                             (static_cast<__int128>(media->timeScale) * def.frameDuration);
    // The counter is a signed big-endian 32-bit value, so it may be negative.
    const int64_t frame = static_cast<int64_t>(static_cast<int32_t>(load_be32(counter))) + static_cast<int64_t>(elapsed);
    // The sum must fit the 32-bit frame number handed back.
    if (frame > INT32_MAX || frame < INT32_MIN) return SetMoviesError(invalidTime);
    if (frameNum) *frameNum = static_cast<int32_t>(frame);
    if (tcDef) *tcDef = def;
    if (tcData) {
        // Outputs passed as null are skipped; only the record can fail here.
        if (const OSErr err = FrameNumberToRecord(def, frame, tcData)) return SetMoviesError(err);
    }
    return SetMoviesError(noErr);
}

ComponentResult TCFrameNumberToTimeCode(MediaHandler mh, int32_t frameNumber, const TimeCodeDef* tcDef,
                                        TimeCodeRecord* tcRec) {
    const auto lock = LockMovies();
    if (!TimeCodeMedia(mh)) return GetMoviesError();
    if (!tcDef) return SetMoviesError(paramErr);
    // The definition passed in is used, not the media's own.
    return SetMoviesError(FrameNumberToRecord(*tcDef, frameNumber, tcRec));
}

ComponentResult TCTimeCodeToString(MediaHandler mh, const TimeCodeDef* tcDef, const TimeCodeRecord* tcRec,
                                   Str255 tcStr) {
    const auto lock = LockMovies();
    if (!TimeCodeMedia(mh)) return GetMoviesError();
    if (!tcDef || !tcRec || !tcStr) return SetMoviesError(paramErr);
    char text[32];
    // Each field prints as at least two digits after a sign column of a blank or '-'; the result
    // is stored as a Pascal string, its length in the first byte, so " 00:01:00;02" gives 12.
    const int length = std::snprintf(text, sizeof text, "%c%02d:%02d:%02d%c%02d", (tcRec->minutes & tctNegFlag) ? '-' : ' ',
                                     tcRec->hours, tcRec->minutes & ~tctNegFlag, tcRec->seconds,
                                     (tcDef->flags & tcDropFrame) ? ';' : ':', tcRec->frames);
    tcStr[0] = static_cast<unsigned char>(length);
    std::memcpy(tcStr + 1, text, static_cast<size_t>(length));
    return SetMoviesError(noErr);
}

ComponentResult TCSetTimeCodeFlags(MediaHandler mh, int32_t flags, int32_t flagsMask) {
    const auto lock = LockMovies();
    if (!TimeCodeMedia(mh)) return GetMoviesError();
    MediaData& media = *FindHandlerTrack(mh)->media;
    // Bits set in flagsMask take their value from flags and the rest stay, in every description:
    // old 0b101, mask 0b001, flags 0 gives 0b100.
    for (size_t i = 0; i < media.descriptions.size(); ++i) {
        TimeCodeDescription* description = DescriptionAt(media, i);
        description->flags = (description->flags & ~flagsMask) | (flags & flagsMask);
    }
    return SetMoviesError(noErr);
}

ComponentResult TCGetTimeCodeFlags(MediaHandler mh, int32_t* flags) {
    const auto lock = LockMovies();
    const MediaData* media = TimeCodeMedia(mh);
    if (!media) return GetMoviesError();
    if (!flags) return SetMoviesError(paramErr);
    *flags = media->descriptions.empty()
                 ? 0
                 : reinterpret_cast<const TimeCodeDescription*>(media->descriptions[0].data())->flags;
    return SetMoviesError(noErr);
}
