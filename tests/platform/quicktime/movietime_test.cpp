// Time through edit lists: track time to media time and interesting times.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/fourcc.h"
#include "movietestsupport.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// Movie time scale 600. Video (scale 600, six samples of 100) after an empty
// edit of 300; sound at 48 kHz lasting 960, longer than the video's 900.
MovieRecipe EditedMovie() {
    // The video's edits put an empty stretch of 300 movie units first and then 600 units of media
    // from time 0, so its six frames show at movie times 300, 400 and so on to 800, and the video
    // ends at 900.
    MovieRecipe recipe;
    TrackSpec video = SmallVideo(6, 100, 8);
    video.edits = std::vector<Edit>{{300, -1}, {600, 0}};
    TrackSpec sound;
    sound.mediaType = 'soun';
    sound.trackId = 2;
    sound.timeScale = 48000;
    sound.descriptions = {StoredSoundDescription('twos', 1, 16, 48000u << 16)};
    // 76800 samples of one unit at 48000 last 1.6 s, which is 960 units at the movie's scale of
    // 600, so the sound and not the video sets the movie's duration.
    sound.durations.assign(76800, 1);
    sound.samples = NumberedSamples(76800, 2, 2);
    sound.fixedSampleSize = 2;
    sound.samplesPerChunk = 24000;
    recipe.tracks = {video, sound};
    return recipe;
}

TEST(MovieTime, TrackTimeToMediaTimeThroughAnEmptyEdit) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, movie.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(GetMovieDuration(movie.get()), 960);
    const Track video = TrackOfType(movie.get(), VideoMediaType);
    // Pairs of movie time and expected media time. Anything negative, inside the empty edit, or at
    // or past the video's end at 900 maps to -1, even though the movie runs to 960. Inside the
    // video, media time is movie time minus 300, so 450 gives 150.
    const std::pair<TimeValue, TimeValue> cases[] = {{-1, -1}, {0, -1}, {299, -1}, {300, 0}, {450, 150},
                                                     {899, 599}, {900, -1}, {960, -1}, {5000, -1}};
    for (const auto& [movieTime, mediaTime] : cases) {
        EXPECT_EQ(TrackTimeToMediaTime(movieTime, video), mediaTime) << movieTime;
    }
    // The sound has no edits in front, so movie time 900 converts by 48000 / 600 to 72000.
    EXPECT_EQ(TrackTimeToMediaTime(900, TrackOfType(movie.get(), SoundMediaType)), 72000);
}

TEST(MovieTime, InterestingTimesForwardAndBackward) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, movie.out()), noErr) << GetMovieFileProblem();
    struct Case {
        OSType type;
        TimeValue from;
        Fixed rate;
        bool edge;
        TimeValue time;
        TimeValue duration;
    };
    // Each case gives a type or characteristic, a start time, a rate and whether nextTimeEdgeOK is
    // set, then the expected time and duration. Without the edge flag, a frame starting exactly at
    // the start time is skipped: forward from 300 gives 400, but 300 with the flag. Backward from
    // 400 likewise gives 300 without the flag and 400 with it. A search past the last frame in its
    // direction returns -1 with duration 0.
    const Case cases[] = {
        {'vide', 0, fixed1, false, 300, 100},   // over the empty edit
        {'vide', 0, fixed1, true, 300, 100},
        {'vide', -50, fixed1, false, 300, 100},
        {'vide', 300, fixed1, false, 400, 100},
        {'vide', 300, fixed1, true, 300, 100},
        {'vide', 350, 0, false, 400, 100},      // rate 0 searches forward
        {'vide', 350, fixed1, true, 400, 100},
        {'vide', 800, fixed1, true, 800, 100},
        {'vide', 800, fixed1, false, -1, 0},
        {'vide', 899, fixed1, false, -1, 0},
        {'vide', 300, -fixed1, false, -1, 0},   // nothing before the first frame
        {'vide', 300, -fixed1, true, 300, 100},
        {'vide', 350, -fixed1, false, 300, 100},
        {'vide', 400, -fixed1, false, 300, 100},
        {'vide', 400, -fixed1, true, 400, 100},
        {'vide', 900, -fixed1, false, 800, 100},  // from the end of the video
        {'vide', 960, -fixed1, false, 800, 100},  // from the very end of the movie
        {'vide', 960, -fixed1, true, 800, 100},
        {'vide', 5000, -fixed1, false, 800, 100},
        {'eyes', 0, fixed1, false, 300, 100},
        {'eyes', 960, -fixed1, false, 800, 100},
        {'soun', 0, fixed1, false, 1, 1},        // one sound sample lasts 1/80 of a movie unit
        {'soun', 960, -fixed1, false, 959, 1},
    };
    for (const Case& c : cases) {
        TimeValue time = 0, duration = 0;
        GetMovieNextInterestingTime(movie.get(), static_cast<int16_t>(nextTimeStep | (c.edge ? nextTimeEdgeOK : 0)), 1,
                                    &c.type, c.from, c.rate, &time, &duration);
        // A search that finds nothing reports it through time -1, not through an error.
        EXPECT_EQ(GetMoviesError(), noErr);
        EXPECT_EQ(time, c.time) << FourCCText(c.type) << " from " << c.from << " rate " << c.rate << " edge " << c.edge;
        EXPECT_EQ(duration, c.duration) << FourCCText(c.type) << " from " << c.from << " rate " << c.rate;
    }
}

TEST(MovieTime, EditsAtOtherRatesAndScales) {
    // Media at 2997 shown through a movie at 600: a 2x edit, a frozen edit and a plain one.
    MovieRecipe recipe;
    TrackSpec video;
    video.width = 16;
    video.height = 16;
    video.timeScale = 2997;
    video.descriptions = {StoredVideoDescription('2vuy', 16, 16)};
    video.durations.assign(20, 100);
    video.samples = NumberedSamples(20, 8, 1);
    // Edit rates are Fixed: 0x20000 plays the media at twice speed, 0 holds one media time, and
    // 0x10000 plays normally. Together the three edits fill movie times 0 to 100, 100 to 160 and
    // 160 to 260.
    video.edits = std::vector<Edit>{{100, 0, 0x20000}, {60, 500, 0}, {100, 1000, 0x10000}};
    recipe.tracks = {video};
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
    const Track track = TrackOfType(movie.get(), VideoMediaType);
    EXPECT_EQ(TrackTimeToMediaTime(50, track), 499);    // 50 x 2997/600 x 2, truncated
    EXPECT_EQ(TrackTimeToMediaTime(130, track), 500);   // frozen on media time 500
    EXPECT_EQ(TrackTimeToMediaTime(160, track), 1000);
    // 259 is 99 units into the third edit: 99 × 2997 / 600 is 494.5, truncated to 494, then added
    // to the edit's media start of 1000.
    EXPECT_EQ(TrackTimeToMediaTime(259, track), 1494);
    // Every start found walking forward is found again snapping back, and the walk always advances.
    std::vector<TimeValue> starts;
    TimeValue t = 0, d = 0;
    // The first call sets nextTimeEdgeOK so that a start exactly at 0 counts. Later calls drop the
    // flag, so each one returns the start after t.
    GetMovieNextInterestingTime(movie.get(), nextTimeStep | nextTimeEdgeOK, 0, nullptr, 0, fixed1, &t, &d);
    while (t >= 0) {
        // Strictly rising starts keep the loop from spinning in place; it ends when the search
        // returns -1.
        ASSERT_TRUE(starts.empty() || t > starts.back());
        ASSERT_GT(d, 0);
        starts.push_back(t);
        TimeValue back = -2, backDuration = 0;
        // Snapping back with the edge flag from the interval's last unit, t + d - 1, must land on
        // t, so each interval ends where the forward walk says it does.
        GetMovieNextInterestingTime(movie.get(), nextTimeStep | nextTimeEdgeOK, 0, nullptr, t + d - 1, -fixed1, &back,
                                    &backDuration);
        EXPECT_EQ(back, t);
        GetMovieNextInterestingTime(movie.get(), nextTimeStep, 0, nullptr, t, fixed1, &t, &d);
    }
    // 2x edit: samples 0..9 every 10 units (100 x 600 / 2997 / 2 rounds up); the frozen edit at 100; then 160.
    EXPECT_EQ(starts.front(), 0);
    EXPECT_NE(std::find(starts.begin(), starts.end(), 100), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), 160), starts.end());
    EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](TimeValue s) { return s >= 100 && s < 160; }), 1);
    // Ten samples play under the 2x edit (media 0 to 999), then one frozen stretch. Five more fall
    // in the last edit, whose 100 movie units cover media 1000 to about 1499.5, that is samples 10
    // to 14.
    EXPECT_EQ(starts.size(), 10u + 1u + 5u);
}

TEST(MovieTime, SamplesOfNoDurationNeitherStallNorShow) {
    // Ten samples of no duration, then one of 100, shown from the start and again later.
    MovieRecipe recipe;
    TrackSpec video;
    video.width = 16;
    video.height = 16;
    video.descriptions = {StoredVideoDescription('2vuy', 16, 16)};
    video.durations.assign(10, 0);
    video.durations.push_back(100);
    video.samples = NumberedSamples(11, 8, 1);
    // Both edits start at media time 0, so the same material is shown for 100 movie units and then
    // again for 50.
    video.edits = std::vector<Edit>{{100, 0}, {50, 0}};
    recipe.tracks = {video};
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
    std::vector<std::pair<TimeValue, TimeValue>> starts;
    TimeValue t = 0, d = 0;
    GetMovieNextInterestingTime(movie.get(), nextTimeStep | nextTimeEdgeOK, 0, nullptr, 0, fixed1, &t, &d);
    // The cap of 20 stops the loop even if the walk stalls on samples of no duration.
    while (t >= 0 && starts.size() < 20) {
        starts.push_back({t, d});
        GetMovieNextInterestingTime(movie.get(), nextTimeStep, 0, nullptr, t, fixed1, &t, &d);
    }
    // Only the lasting sample yields steps, one per edit; none of the ten samples of no duration
    // produces a start of its own.
    EXPECT_EQ(starts, (std::vector<std::pair<TimeValue, TimeValue>>{{0, 100}, {100, 50}}));
    ScopedHandle data;
    // The sample found at media time 0 is the eleventh, since the ten before it occupy no time;
    // its first byte, 1 + 10, identifies it.
    ASSERT_EQ(GetMediaSample(MediaOfType(movie.get(), VideoMediaType), data.get(), 0, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, 1, nullptr, nullptr),
              noErr);
    EXPECT_EQ(static_cast<uint8_t>((*data.get())[0]), 1 + 10);  // the sample that lasts
}

TEST(MovieTime, VisualCharacteristicUnitesInterleavedTracks) {
    MovieRecipe recipe;
    for (uint32_t id : {1u, 2u}) {
        TrackSpec video;
        video.trackId = id;
        video.width = 16;
        video.height = 16;
        video.descriptions = {StoredVideoDescription('2vuy', 16, 16)};
        video.durations.assign(3, 100);
        video.samples = NumberedSamples(3, 8, static_cast<uint8_t>(id));
        // Track 2 is delayed by an empty edit of 50, so its frames start at 50, 150 and 250,
        // between track 1's frames at 0, 100 and 200.
        if (id == 2) video.edits = std::vector<Edit>{{50, -1}, {300, 0}};
        recipe.tracks.push_back(video);
    }
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
    const OSType eyes = VisualMediaCharacteristic;
    std::vector<TimeValue> starts;
    TimeValue t = 0, d = 0;
    // Searching by VisualMediaCharacteristic merges the steps of both video tracks into one sorted
    // walk.
    GetMovieNextInterestingTime(movie.get(), nextTimeStep | nextTimeEdgeOK, 1, &eyes, 0, fixed1, &t, &d);
    while (t >= 0) {
        starts.push_back(t);
        GetMovieNextInterestingTime(movie.get(), nextTimeStep, 1, &eyes, t, fixed1, &t, &d);
    }
    EXPECT_EQ(starts, (std::vector<TimeValue>{0, 50, 100, 150, 200, 250}));
    const OSType sound = SoundMediaType;
    GetMovieNextInterestingTime(movie.get(), nextTimeStep, 1, &sound, 0, fixed1, &t, &d);
    // The movie has no sound track, so a search for sound finds nothing.
    EXPECT_EQ(t, -1);
}

TEST(MovieTime, DisabledTracksAreNotSearched) {
    MovieRecipe recipe = EditedMovie();
    recipe.tracks[0].enabled = false;
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr);
    const OSType video = VideoMediaType;
    TimeValue t = 0, d = 0;
    // With the video track disabled, the movie-level search for video finds nothing, although the
    // track still has its frames.
    GetMovieNextInterestingTime(movie.get(), nextTimeStep, 1, &video, 0, fixed1, &t, &d);
    EXPECT_EQ(t, -1);
    // The media itself is still there to be walked.
    GetMediaNextInterestingTime(MediaOfType(movie.get(), VideoMediaType), nextTimeStep, 0, fixed1, &t, &d);
    EXPECT_EQ(t, 100);
}

}  // namespace
