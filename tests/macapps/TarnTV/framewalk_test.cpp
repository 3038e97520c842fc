#include <gtest/gtest.h>

#include <vector>

#include "TarnTV/framewalk.h"
#include "platform/quicktime/movietestsupport.h"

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
        for (const FrameWalk& w : {inMovie, inMedia}) {
            EXPECT_EQ(w.count, c.count) << c.what;
            EXPECT_EQ(w.firstDuration, c.first) << c.what;
            EXPECT_EQ(w.averageDuration, c.average) << c.what;
            EXPECT_EQ(w.error, noErr) << c.what;
        }
    }
}

TEST(FrameWalk, NoMovieOrMediaCountsNothing) {
    const FrameWalk movie = walkMovieFrames(nullptr);
    EXPECT_EQ(movie.count, 0u);
    EXPECT_NE(movie.error, noErr);
    const FrameWalk media = walkMediaFrames(nullptr);
    EXPECT_EQ(media.count, 0u);
    EXPECT_NE(media.error, noErr);
}
