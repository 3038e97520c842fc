/*
 * Exercises the frame walker on movies built in memory by moviefixture. It checks the frame count,
 * first frame duration and average duration in both movie and media time, and the error for a null
 * movie or media. It also covers snapping a walked mean to an exact mean at a named rate, and
 * FrameMean::framesIn. The last test reads a movie with 2^31 - 1 samples to show counts come from
 * the sample tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TarnTV/framewalk.h"
#include "platform/quicktime/hostilemovie.h"

using namespace moviefixture;
using tarntv::FrameWalk;
using tarntv::walkMediaFrames;
using tarntv::walkMovieFrames;

namespace {

// One 16x16 video track of the given sample durations (media and movie at
// 600 a second), and optionally a sound track lasting `soundUnits`.
Bytes VideoMovie(const std::vector<uint32_t>& durations, uint32_t soundUnits = 0) {
    TrackSpec video;
    video.width = 16;
    video.height = 16;
    video.descriptions = {StoredVideoDescription('2vuy', 16, 16)};
    video.durations = durations;
    video.samples = NumberedSamples(durations.size(), 8, 1);
    MovieRecipe recipe;
    recipe.tracks = {video};
    // The sound track is added only when soundUnits is nonzero, as track 2 with a single sample
    // lasting soundUnits.
    if (soundUnits) {
        TrackSpec sound;
        sound.mediaType = 'soun';
        sound.trackId = 2;
        sound.descriptions = {StoredSoundDescription('twos', 1, 16, 600u << 16)};
        sound.durations = {soundUnits};
        sound.samples = NumberedSamples(1, 2, 2);
        recipe.tracks.push_back(sound);
    }
    return BuildMovie(recipe).movie;
}

// Opens the movie from memory and disposes of it on scope exit. Copying is deleted so no two
// objects dispose of one movie.
struct OpenedMovie {
    explicit OpenedMovie(const Bytes& bytes) { EXPECT_EQ(movietest::OpenFromMemory(bytes, &movie), noErr); }
    ~OpenedMovie() { DisposeMovie(movie); }
    OpenedMovie(const OpenedMovie&) = delete;
    OpenedMovie& operator=(const OpenedMovie&) = delete;
    Movie movie = nullptr;
};

}  // namespace

TEST(FrameWalk, CountsFirstDurationsAndAveragesInMovieAndMediaTime) {
    struct Case { const char* what; std::vector<uint32_t> durations; uint32_t sound; uint32_t count; int32_t first, average; };
    // The expected averages fit a rounded mean of the frames between the first and the last. {60,
    // 20, 21, 60} averages its middle 20 and 21 to 20.5 and rounds to 21, while {10, 20}, with no
    // middle frame, gives the whole mean 15.
    const Case cases[] = {
        {"a first frame twice as long", {120, 60, 60, 60, 60}, 0, 5, 120, 60},
        {"two frames of 10 and 20", {10, 20}, 0, 2, 10, 15},
        {"one frame", {50}, 0, 1, 50, 50},
        {"uneven middle frames round", {60, 20, 21, 60}, 0, 4, 60, 21},
        {"sound outlasting the video", {60, 60, 60, 60}, 6000, 4, 60, 60},
    };
    for (const auto& c : cases) {
        OpenedMovie opened(VideoMovie(c.durations, c.sound));
        ASSERT_NE(opened.movie, nullptr) << c.what;
        const FrameWalk inMovie = walkMovieFrames(opened.movie);
        const FrameWalk inMedia = walkMediaFrames(GetTrackMedia(GetMovieIndTrackType(opened.movie, 1, 'vide', movieTrackMediaType)));
        // The movie-time and media-time walks must agree, since both run at 600 a second.
        for (const FrameWalk& w : {inMovie, inMedia}) {
            EXPECT_EQ(w.count, c.count) << c.what;
            EXPECT_EQ(w.firstDuration, c.first) << c.what;
            EXPECT_EQ(w.averageDuration, c.average) << c.what;
            EXPECT_EQ(w.error, noErr) << c.what;
        }
    }
}

TEST(FrameWalk, NoMovieOrMediaCountsNothing) {
    // A null movie or media counts zero frames and reports an error instead of noErr.
    const FrameWalk movie = walkMovieFrames(nullptr);
    EXPECT_EQ(movie.count, 0u);
    EXPECT_NE(movie.error, noErr);
    const FrameWalk media = walkMediaFrames(nullptr);
    EXPECT_EQ(media.count, 0u);
    EXPECT_NE(media.error, noErr);
}

TEST(FrameWalk, ExactMeansTakeTheNamedRateOnlyWhereTheFramesAgree) {
    using tarntv::exactMeanAtRate;
    using tarntv::FrameMean;
    constexpr Fixed k2997 = 0x001DF851, k5994 = 0x003BF0A3, k23976 = 0x0017F9DB, k30 = 0x001E0000;
    struct Case { const char* what; FrameMean walked; int32_t scale; Fixed rate; FrameMean exact; };
    // The exact mean replaces the walked one only when the named rate's frame length matches it.
    // For example, 3270/98 = 33.367 at scale 1000 matches 1001000/30000 = 33.367, but 3300/98 =
    // 33.67 does not. A whole mean such as 20 or 33 is kept, as are a rate of 0 and an empty span.
    // At 600, 41/2 = 20.5 is kept because a rate of 30 gives 20.
    const Case cases[] = {
        {"an even mean stays", {20 * 98, 98}, 600, k30, {20 * 98, 98}},
        {"an even mean stays whatever the rate", {33 * 98, 98}, 1000, k2997, {33 * 98, 98}},
        {"29.97 at 1000", {3270, 98}, 1000, k2997, {1001000, 30000}},
        {"59.94 at 1000", {16667 - 17, 998}, 1000, k5994, {1001000, 60000}},
        {"23.976 at 1000", {41708, 1000}, 1000, k23976, {1001000, 24000}},
        {"30 named, frames of 20.5", {41, 2}, 600, k30, {41, 2}},
        {"frames too far from the rate", {3300, 98}, 1000, k2997, {3300, 98}},
        {"no rate", {3270, 98}, 1000, 0, {3270, 98}},
        {"no mean", {0, 1}, 1000, k2997, {0, 1}},
    };
    for (const auto& c : cases) {
        const FrameMean mean = exactMeanAtRate(c.walked, c.scale, c.rate);
        EXPECT_EQ(mean.span, c.exact.span) << c.what;
        EXPECT_EQ(mean.frames, c.exact.frames) << c.what;
    }
}

TEST(FrameWalk, FramesInASpanCountFromJustBeforeEachRoundedStart) {
    using tarntv::FrameMean;
    struct Case { FrameMean mean; int64_t units, frames; };
    // With frames of 20 units, 19 counts 0 frames, 20 and 39 count 1, and -39 counts -1.
    constexpr Case cases[] = {
        {{20, 1}, 19, 0}, {{20, 1}, 20, 1}, {{20, 1}, 39, 1}, {{20, 1}, -39, -1},
        {{1001000, 30000}, 33, 1},   // 33.37 stored as 33
        {{1001000, 30000}, 66, 1},   // frame 2 starts at 66.73, stored as 67
        {{1001000, 30000}, 67, 2},
        {{1001000, 30000}, 500, 14},  // frame 15 starts at 500.5, stored as 501
        {{1001000, 30000}, 501, 15},
        {{0, 1}, 100, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mean.framesIn(c.units), c.frames) << c.units << " over " << c.mean.span;
}

TEST(FrameWalk, AMovieOfTwoBillionSamplesIsCountedFromItsTables) {
    // 2^31 - 1 samples of one unit in a missing external file: stepping
    // through them took minutes.
    const Bytes file = movietest::ReadHostileMovie("external-2e31-samples.mov");
    // Opening takes the hostile file's bytes from movietest::ReadHostileMovie.
    OpenedMovie opened(file);
    ASSERT_NE(opened.movie, nullptr);
    const Media media = GetTrackMedia(GetMovieIndTrackType(opened.movie, 1, 'vide', movieTrackMediaType));
    // Both walks must report the full count with one-unit durations and no error.
    for (const FrameWalk& w : {walkMovieFrames(opened.movie), walkMediaFrames(media)}) {
        EXPECT_EQ(w.count, 0x7FFFFFFFu);
        EXPECT_EQ(w.firstDuration, 1);
        EXPECT_EQ(w.averageDuration, 1);
        EXPECT_EQ(w.error, noErr);
    }
}
