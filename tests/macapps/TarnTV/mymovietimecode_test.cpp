/*
 * Checks the timecode text MyMovie produces. It is read from a drop-frame timecode track, shown
 * for frame counts and time differences, taken from the track only where an edit has media, and
 * invented from the average frame duration when there is no track. The tests cover lengths past a
 * day and extreme file values, which must still give text. They also cover a 29.97 movie at a
 * millisecond scale, where frame durations alternate. Expected strings start with a space when
 * they are real timecode; "--:--:--:--" means none. Drop-frame text uses ';' before the frames,
 * non-drop ':'.
 */
#include <gtest/gtest.h>

#include "TarnTV/inventedtimecode.h"
#include "modelmovie.h"
#include "quicktime/time/timecode.h"

using namespace modelmovie;

namespace {

// Ten frames at 29.97 (media and movie at 30000 a second) with a drop-frame
// timecode track starting at 01:00:00;00, whose edits are `edits`.
ModelMovie DropFrameMovie(std::optional<std::vector<moviefixture::Edit>> edits = std::nullopt) {
    // Ten frames of 1001 at a scale of 30000 make 29.97 a second. The timecode track shares that
    // scale and frame duration, counts 30 frames a second, starts at frame number 107892 and lasts
    // 10010 units, the same as the video.
    moviefixture::TrackSpec video = Video(std::vector<uint32_t>(10, 1001), 30000);
    // The video refers to the second track, the timecode, as its 'tmcd'.
    video.references = {{'tmcd', {2}}};
    moviefixture::TrackSpec timecode = Timecode(tcDropFrame | tc24HourMax, 30000, 1001, 30, 107892, 10010);
    timecode.edits = std::move(edits);
    return ModelMovie(Recipe({video, timecode}, 30000));
}

}  // namespace

// A time maps to the frame that contains it. 1000 is still inside frame 0, which lasts 1001 units,
// and 9009 = 9 x 1001 is frame 9. 10010, the end, gives the frame after the last. A time past the
// end, or a negative one, gives the dashes. getTimeCodeAtTime fills in the track's definition and
// a record of hours through frames.
TEST(MyMovieTimecode, TextFromTheTimecodeTrack) {
    const ModelMovie movie = DropFrameMovie();
    ASSERT_NE(movie.get(), nullptr);
    ASSERT_TRUE(movie->hasTimeCodeTrack());
    struct Case { TimeValue time; const char* text; };
    constexpr Case cases[] = {
        {0, " 01:00:00;00"},
        {1000, " 01:00:00;00"},
        {1001, " 01:00:00;01"},
        {9009, " 01:00:00;09"},
        {10010, " 01:00:00;10"},  // the very end: the last frame plus one
        {20000, "--:--:--:--"},   // past the end
        {-1, "--:--:--:--"},
    };
    for (const auto& c : cases) EXPECT_EQ(movie->getTimecodeStringAtTime(c.time), c.text) << c.time;

    TimeCodeDef definition;
    TimeCodeRecord record;
    ASSERT_EQ(movie->getTimeCodeAtTime(10010, &definition, &record), noErr);
    EXPECT_EQ(definition.flags, tcDropFrame | tc24HourMax);
    EXPECT_EQ(record.hours, 1);
    EXPECT_EQ(record.frames, 10);
}

// Counts are formatted from zero with the track's drop-frame definition. Drop frame skips the
// numbers ;00 and ;01 at each minute not divisible by ten, so 1800 frames is 00:01:00;02. A time
// difference is divided by 1001 and rounded down, so adding 1000 units still gives 1800 frames.
TEST(MyMovieTimecode, FrameCountsAreShownFromZeroByTheTracksDefinition) {
    const ModelMovie movie = DropFrameMovie();
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_EQ(movie->getTimecodeStringForFrameCount(0), " 00:00:00;00");
    EXPECT_EQ(movie->getTimecodeStringForFrameCount(1800), " 00:01:00;02");
    EXPECT_EQ(movie->getTimecodeStringForTimeDifference(1800 * 1001), " 00:01:00;02");
    EXPECT_EQ(movie->getTimecodeStringForTimeDifference(1800 * 1001 + 1000), " 00:01:00;02");
    EXPECT_EQ(movie->getDurationAsTimecodeString(), " 00:00:00;10");
}

// A length is counted on past a day, where a timecode wraps: 138.9 hours
// of a movie repeated showed as 18:53:25:00.
TEST(MyMovieTimecode, LengthsGoOnPastADay) {
    // 30 x 3600 = 108000 frames in an hour.
    constexpr int32_t kHour = 30 * 3600;  // frames at 30 a second
    const ModelMovie dropFrame = DropFrameMovie();
    // Four frames of 20 at 600 and no timecode track, so text is invented at 30 a second.
    const ModelMovie invented(Recipe({Video(std::vector<uint32_t>(4, 20))}));
    ASSERT_TRUE(dropFrame.get() && invented.get());
    struct Case { const ModelMovie* movie; int32_t frames; const char* text; };
    const Case cases[] = {
        {&invented, 24 * kHour, " 24:00:00:00"},
        {&invented, 138 * kHour + 53 * 1800 + 25 * 30, " 138:53:25:00"},
        {&invented, 300 * kHour, " 300:00:00:00"},
        // Drop frame counts 107892 frame numbers to an hour.
        {&dropFrame, 25 * 107892, " 25:00:00;00"},
        {&dropFrame, 300 * 107892, " 300:00:00;00"},  // past what a timecode record holds
    };
    for (const auto& c : cases) EXPECT_EQ((*c.movie)->getTimecodeStringForFrameCount(c.frames), c.text) << c.text;
    // 25 x 3600 x 600 units at 20 a frame is 25 x 3600 x 30 frames, or 25 hours as a length. The
    // timecode at that same time wraps past 24 hours to 01:00:00:00.
    EXPECT_EQ(invented->getTimecodeStringForTimeDifference(25 * 3600 * 600), " 25:00:00:00");
    // The timecode itself still wraps as its track says.
    EXPECT_EQ(invented->getTimecodeStringAtTime(25 * 3600 * 600), " 01:00:00:00");
}

// The timecode track starts with an empty edit of 3003 units and then plays its media from 0. A
// time inside the empty edit has no timecode: the text is dashes and getTimeCodeAtTime returns
// paramErr. At 3003 the media's first frame, 01:00:00;00, is shown.
TEST(MyMovieTimecode, ATimeInAnEmptyEditHasNone) {
    const ModelMovie movie = DropFrameMovie(std::vector<moviefixture::Edit>{{3003, -1}, {7007, 0}});
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_EQ(movie->getTimecodeStringAtTime(1000), "--:--:--:--");
    EXPECT_EQ(movie->getTimecodeStringAtTime(3003), " 01:00:00;00");
    TimeCodeDef definition;
    TimeCodeRecord record;
    EXPECT_EQ(movie->getTimeCodeAtTime(1000, &definition, &record), paramErr);
}

// Each case gives the rate through the scale and frame duration and checks both inventors. 600/20
// is 30 a second, and 1800 x 20 + 19 is still frame 1800, since 19 < 20. Drop frame shows 1800 as
// ;02 and 17982 as exactly ten minutes. 600/24 is 25 a second, so 1500 frames is a minute. With
// frames of 1300 units, the rate is under one a second, but frames are still counted at one a
// second, so 59 frames is 59 seconds.
TEST(MyMovieTimecode, InventedFromTheFrameRateWithoutATrack) {
    struct Case { uint32_t scale, duration; TimeValue time; uint32_t frames; bool drop; const char* atTime; const char* forFrames; };
    constexpr Case cases[] = {
        {600, 20, 1800 * 20, 1800, false, " 00:01:00:00", " 00:01:00:00"},
        {600, 20, 1800 * 20 + 19, 1800, true, " 00:01:00;02", " 00:01:00;02"},
        {600, 20, 17982 * 20, 17982, true, " 00:10:00;00", " 00:10:00;00"},
        {600, 24, 1500 * 24, 1500, false, " 00:01:00:00", " 00:01:00:00"},
        // An average over twice the time scale still counts one frame a second.
        {600, 1300, 59 * 1300, 59, false, " 00:00:59:00", " 00:00:59:00"},
    };
    for (const auto& c : cases) {
        const ModelMovie movie(Recipe({Video(std::vector<uint32_t>(4, c.duration), c.scale)}, c.scale));
        ASSERT_NE(movie.get(), nullptr);
        ASSERT_FALSE(movie->hasTimeCodeTrack());
        EXPECT_EQ(movie->inventTimecodeStringAtMovieTime(c.time, c.drop), c.atTime) << c.time;
        EXPECT_EQ(movie->inventTimecodeStringForFrameCount(c.frames, c.drop), c.forFrames) << c.frames;
    }
    const ModelMovie movie(Recipe({Video(std::vector<uint32_t>(4, 20))}));
    // Without a track, the public text at a time is the non-drop invention.
    EXPECT_EQ(movie->getTimecodeStringAtTime(1800 * 20), " 00:01:00:00");  // the player asks for non-drop
    EXPECT_EQ(movie->getTimecodeStringForFrameCount(1800), " 00:01:00:00");
    EXPECT_EQ(movie->getDurationAsTimecodeString(), " 00:00:00:04");
}

// Each case pairs a rate, durations and a starting timecode frame at the limits of 32-bit values.
// sane() accepts only the dashes or text starting with a space. Every text entry point is called
// at the start, the middle and the end, and with frame counts of 0, -1 and 0x7FFFFFFF.
// dpxTimecodeForFrame and addDummyTimecodeTrackToMovie are called only to show that they return.
TEST(MyMovieTimecode, ExtremeFileValuesGiveTextNeverATrap) {
    struct Case { const char* what; uint32_t scale; std::vector<uint32_t> durations; uint32_t firstTimecodeFrame; };
    const Case cases[] = {
        {"the fastest rate a scale can give", 0x7FFFFFFF, {1, 1, 1, 1}, 0},
        {"one frame far longer than a second", 1, {0x7FFFFFFF}, 0},
        {"a timecode that cannot count on", 600, {20, 20}, 0x7FFFFFFF},
        {"frames of no duration", 600, {0, 0, 0}, 0},
    };
    const auto sane = [](const std::string& text) { return text == "--:--:--:--" || text.substr(0, 1) == " "; };
    for (const auto& c : cases) {
        moviefixture::TrackSpec video = Video(c.durations, c.scale);
        video.references = {{'tmcd', {2}}};
        // The track's media duration is 64-bit and can exceed a TimeValue, so the timecode track's
        // length is capped at 0x7FFFFFFF.
        const uint32_t length = uint32_t(std::min<uint64_t>(video.MediaDuration(), 0x7FFFFFFF));
        const ModelMovie movie(Recipe({video, Timecode(tc24HourMax, c.scale, 1, 30, c.firstTimecodeFrame, length)}, c.scale));
        ASSERT_NE(movie.get(), nullptr) << c.what;
        const TimeValue end = GetMovieDuration(movie->qtMovie());
        for (const TimeValue time : {TimeValue(0), end / 2, end}) {
            EXPECT_TRUE(sane(movie->getTimecodeStringAtTime(time))) << c.what << " at " << time;
            EXPECT_TRUE(sane(movie->inventTimecodeStringAtMovieTime(time, true))) << c.what << " at " << time;
        }
        for (const int32_t frames : {0, -1, 0x7FFFFFFF}) {
            EXPECT_TRUE(sane(movie->getTimecodeStringForFrameCount(frames))) << c.what << " " << frames;
            for (const bool drop : {false, true}) {
                // -1 cast to uint32_t becomes 0xFFFFFFFF, the largest count.
                EXPECT_TRUE(sane(movie->inventTimecodeStringForFrameCount(uint32_t(frames), drop))) << c.what;
            }
        }
        EXPECT_TRUE(sane(movie->getDurationAsTimecodeString())) << c.what;
        movie->dpxTimecodeForFrame(1);
        movie->addDummyTimecodeTrackToMovie();
        EXPECT_TRUE(sane(movie->getTimecodeStringForTimeDifference(end))) << c.what;
    }
}

// start(k) rounds k x 2002 / 60 (k frames of 1001/30000 s, in milliseconds) to the nearest unit.
// start(1) is 33 and start(2) is 67, so frames last 33 or 34. 107892 frames is 3596 seconds and 12
// frames at 30 a second, hence 00:59:56:12. The average movie frame duration is a whole 33, yet
// each frame's text still comes from its own start.
TEST(MyMovieTimecode, A2997MovieAtAScaleOf1000CountsEveryFrameExactly) {
    // An hour as ffmpeg writes it: each start rounded to the nearest
    // millisecond, so frames last 33 or 34 units. Divided by 33 it lasted
    // " 01:00:36:10".
    constexpr uint32_t kFrames = 107892;
    const auto start = [](uint64_t frame) { return TimeValue((frame * 2002 + 30) / 60); };
    std::vector<uint32_t> durations(kFrames);
    for (uint32_t k = 0; k < kFrames; ++k) durations[k] = uint32_t(start(k + 1) - start(k));
    const ModelMovie movie(Recipe({Video(durations, 1000)}, 1000));
    ASSERT_NE(movie.get(), nullptr);
    ASSERT_FALSE(movie->hasTimeCodeTrack());
    EXPECT_EQ(movie->getDurationAsTimecodeString(), " 00:59:56:12");
    EXPECT_EQ(movie->avgMovieFrameDuration(), 33);
    // Stepping shows each frame's own number, from its start to its last unit.
    for (uint32_t k = 0; k + 1 < kFrames; k += k < 400 || k > kFrames - 400 ? 1 : 331) {
        // The expected text comes from the frame number alone, at 30 a second, non-drop.
        const std::string text = tarntv::inventedTimecodeText(k, 30, false);
        EXPECT_EQ(movie->getTimecodeStringAtTime(start(k)), text) << "frame " << k;
        EXPECT_EQ(movie->getTimecodeStringAtTime(start(k + 1) - 1), text) << "end of frame " << k;
    }
}

// Frames of 20 at 600, once all equal and once with a first frame of 40, so the average of the
// frames between the first and the last is 20. A time t then shows frame t / 20. In the second
// movie, times 20 to 39 fall inside the long first frame but already show frame 1.
TEST(MyMovieTimecode, EvenFrameDurationsCountAsPlainDivisionDid) {
    // 30 frames a second at 600, and a first frame twice as long: the mean
    // of the frames between is a whole number, so times divide by it.
    for (const auto& durations : {std::vector<uint32_t>(40, 20), std::vector<uint32_t>{40, 20, 20, 20, 20, 20}}) {
        const ModelMovie movie(Recipe({Video(durations)}));
        ASSERT_NE(movie.get(), nullptr);
        for (TimeValue t = 0; t < 200; ++t) {
            EXPECT_EQ(movie->getTimecodeStringAtTime(t), tarntv::inventedTimecodeText(uint32_t(t / 20), 30, false)) << t;
        }
    }
}
