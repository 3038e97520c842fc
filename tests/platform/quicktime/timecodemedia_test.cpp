// The timecode media handler: frame numbers at media times, records and text.
#include <gtest/gtest.h>

#include "movietestsupport.h"
#include "quicktime/movies/timecodemedia.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// Builds a movie with one 'tmcd' track at scale 2997 and two samples. The first lasts 1000 media
// units with counter `start`, the second lasts 500 with counter start + 5000. The description
// carries `flags`, 2997, a frame duration of 100, `frames` and `withSource`.
MovieRecipe TimecodeMovie(uint32_t flags, uint8_t frames, uint32_t start, bool withSource = true) {
    MovieRecipe recipe;
    recipe.timeScale = 2997;
    TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.timeScale = 2997;
    timecode.descriptions = {StoredTimecodeDescription(flags, 2997, 100, frames, withSource)};
    timecode.durations = {1000, 500};
    timecode.samples = {FrameCounter(start), FrameCounter(start + 5000)};
    recipe.tracks = {timecode};
    return recipe;
}

// Str255 is a Pascal string: byte 0 holds the length and the characters follow.
std::string Text(MediaHandler mh, const TimeCodeDef& def, const TimeCodeRecord& record) {
    Str255 text{};
    EXPECT_EQ(TCTimeCodeToString(mh, &def, &record, text), noErr);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

TEST(TimecodeMedia, TimecodeAtMediaTimes) {
    // Both forms of the stored description must give the same frames and text.
    for (bool withSource : {true, false}) {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromMemory(BuildMovie(TimecodeMovie(tcDropFrame | tc24HourMax, 30, 107892, withSource)).movie, movie.out()),
                  noErr)
            << GetMovieFileProblem();
        const Media media = MediaOfType(movie.get(), TimeCodeMediaType);
        const MediaHandler mh = GetMediaHandler(media);
        ScopedHandle desc;
        GetMediaSampleDescription(media, 1, desc.as<SampleDescription>());
        ASSERT_EQ(GetHandleSize(desc.get()), 38);
        EXPECT_EQ((*desc.as<TimeCodeDescription>())->descSize, 38);
        EXPECT_EQ((*desc.as<TimeCodeDescription>())->timeCodeDef.numFrames, 30);
        struct Case {
            TimeValue time;
            int32_t frame;
            const char* text;
        };
        // Frame = sample counter + media time / 100, truncated: time 350 gives 107892 + 3, and
        // time 999 gives +9. In drop-frame, 107892 is one hour: 108000 minus 2 frames for each of
        // 54 minutes.
        const Case cases[] = {
            {0, 107892, " 01:00:00;00"},
            {99, 107892, " 01:00:00;00"},
            {350, 107895, " 01:00:00;03"},
            {999, 107901, " 01:00:00;09"},
            {1000, 112892, " 01:02:46;24"},  // the second sample's own counter
            {1250, 112894, " 01:02:46;26"},
        };
        for (const Case& c : cases) {
            int32_t frame = 0;
            TimeCodeDef def;
            TimeCodeRecord record;
            ASSERT_EQ(TCGetTimeCodeAtTime(mh, c.time, &frame, &def, &record), noErr) << c.time;
            EXPECT_EQ(frame, c.frame) << c.time;
            EXPECT_EQ(def.fTimeScale, 2997);
            EXPECT_EQ(def.frameDuration, 100);
            EXPECT_EQ(def.flags, tcDropFrame | tc24HourMax);
            EXPECT_EQ(Text(mh, def, record), c.text) << c.time;
        }
        // The two samples end at 1500, so 1500 and -1 fall outside the media.
        EXPECT_EQ(TCGetTimeCodeAtTime(mh, 1500, nullptr, nullptr, nullptr), invalidTime);
        EXPECT_EQ(TCGetTimeCodeAtTime(mh, -1, nullptr, nullptr, nullptr), invalidTime);
    }
}

TEST(TimecodeMedia, FrameNumbersToRecordsAndText) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(TimecodeMovie(0, 30, 0)).movie, movie.out()), noErr);
    const MediaHandler mh = GetMediaHandler(MediaOfType(movie.get(), TimeCodeMediaType));
    struct Case {
        int32_t flags;
        uint8_t fps;
        int32_t frame;
        const char* text;  // null: refused
    };
    // In drop-frame at 30 fps, frames ;00 and ;01 are skipped at each minute except every tenth.
    // So frame 1800 shows ;02, and ten minutes are 18000 - 9 * 2 = 17982 frames. At 60 fps four
    // frames are skipped, giving 36000 - 36 = 35964. A negative frame needs tcNegTimesOK, shown
    // with '-', or tc24HourMax, which wraps it to the day's end. Otherwise it is refused, as are
    // 256 hours and 0 fps.
    const Case cases[] = {
        {0, 30, 0, " 00:00:00:00"},
        {0, 30, 1800, " 00:01:00:00"},
        {0, 30, 107999, " 00:59:59:29"},
        {tc24HourMax, 30, 2592000, " 00:00:00:00"},
        {0, 30, 2592000, " 24:00:00:00"},
        {0, 30, 256 * 108000, nullptr},
        {0, 25, 90000, " 01:00:00:00"},
        {tcDropFrame, 30, 1799, " 00:00:59;29"},
        {tcDropFrame, 30, 1800, " 00:01:00;02"},
        {tcDropFrame, 30, 1828, " 00:01:01;00"},
        {tcDropFrame, 30, 17982, " 00:10:00;00"},
        {tcDropFrame, 30, 107892, " 01:00:00;00"},
        {tcDropFrame | tc24HourMax, 30, 24 * 107892, " 00:00:00;00"},
        {tcDropFrame, 60, 3599, " 00:00:59;59"},
        {tcDropFrame, 60, 3600, " 00:01:00;04"},
        {tcDropFrame, 60, 35964, " 00:10:00;00"},
        {tcNegTimesOK, 30, -1, "-00:00:00:01"},
        {tcNegTimesOK, 30, -1800, "-00:01:00:00"},
        {tcNegTimesOK | tcDropFrame, 30, -1800, "-00:01:00;02"},
        {tc24HourMax, 30, -1, " 23:59:59:29"},
        {0, 30, -1, nullptr},
        {0, 0, 10, nullptr},
    };
    for (const Case& c : cases) {
        TimeCodeDef def;
        def.flags = c.flags;
        def.fTimeScale = 2997;
        def.frameDuration = 100;
        def.numFrames = c.fps;
        TimeCodeRecord record;
        const ComponentResult result = TCFrameNumberToTimeCode(mh, c.frame, &def, &record);
        // Cases with a null text must be refused with paramErr and produce no text.
        if (!c.text) {
            EXPECT_EQ(result, paramErr) << c.frame;
            continue;
        }
        ASSERT_EQ(result, noErr) << c.frame;
        EXPECT_EQ(Text(mh, def, record), c.text) << "frame " << c.frame << " flags " << c.flags << " fps " << int(c.fps);
    }
}

TEST(TimecodeMedia, ShowFlagIsKeptInTheDescription) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(TimecodeMovie(0, 30, 0)).movie, movie.out()), noErr);
    const Media media = MediaOfType(movie.get(), TimeCodeMediaType);
    const MediaHandler mh = GetMediaHandler(media);
    int32_t flags = -1;
    ASSERT_EQ(TCGetTimeCodeFlags(mh, &flags), noErr);
    EXPECT_EQ(flags, 0);
    // The second argument is the mask of flags to change. The new value must show up in the stored
    // sample description as well as in TCGetTimeCodeFlags. Passing value 0 with the same mask
    // clears it.
    ASSERT_EQ(TCSetTimeCodeFlags(mh, tcdfShowTimeCode, tcdfShowTimeCode), noErr);
    ASSERT_EQ(TCGetTimeCodeFlags(mh, &flags), noErr);
    EXPECT_EQ(flags, tcdfShowTimeCode);
    ScopedHandle desc;
    GetMediaSampleDescription(media, 1, desc.as<SampleDescription>());
    EXPECT_EQ((*desc.as<TimeCodeDescription>())->flags, tcdfShowTimeCode);
    ASSERT_EQ(TCSetTimeCodeFlags(mh, 0, tcdfShowTimeCode), noErr);
    ASSERT_EQ(TCGetTimeCodeFlags(mh, &flags), noErr);
    EXPECT_EQ(flags, 0);
}

}  // namespace
