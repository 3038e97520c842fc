/*
 * Tests the table that snaps a raw frame rate to one the video output can play, and GetMovieSpecs,
 * which reads a movie's picture size, rate and codec. Movies are built in memory from fixture
 * recipes and opened through the movie test support.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarnTV/movieformat.h"
#include "foundation/log.h"
#include "platform/quicktime/movietestsupport.h"

namespace {

using tarntv::GetMovieSpecs;
using tarntv::MovieSpecs;
using tarntv::snapOutputFrameRate;

// 16.16 fixed-point 29.97, the rate every unmatched raw rate falls back to.
constexpr Fixed k2997 = 0x001DF851;

// Raw rates are 16.16 fixed-point: 0x00098000 is 9 + 0x8000/65536 = 9.5. Each band is probed just
// below and at its edge, and anything outside every band, including 0 and the saturated
// 0x7FFFFFFF, snaps to 29.97.
TEST(OutputFrameRate, RawRatesSnapByTheOutputsTable) {
    struct Case { Fixed raw, snapped; const char* what; };
    constexpr Case cases[] = {
        {0, k2997, "no rate"},
        {0x00097FFF, k2997, "below 9.5"},
        {0x00098000, 0x000EFC29, "9.5"},
        {0x000EFD70, 0x000F0000, "14.99"},
        {0x00137FFF, 0x000F0000, "just below 19.5"},
        {0x00138000, 0x0017F9DB, "19.5, where the model still says 29.97"},
        {0x00150000, 0x0017F9DB, "21 fps"},
        {0x0017FCFF, 0x0017F9DB, "just below 23.988"},
        {0x0017FD00, 0x00180000, "23.988"},
        {0x00188000, 0x00190000, "24.5"},
        {0x0019FFFF, 0x00190000, "just below 26"},
        {0x001A0000, k2997, "26 fps"},
        {0x001DFCFF, k2997, "just below 29.988"},
        {0x001DFD00, 0x001E0000, "29.988"},
        {0x00310000, 0x00320000, "49"},
        {0x003BF7FF, 0x003BF0A3, "just below 59.969"},
        {0x003BF800, 0x003C0000, "59.969"},
        {0x003D0000, k2997, "61"},
        {0x7FFFFFFF, k2997, "a zero duration's saturated rate"},
    };
    for (const auto& c : cases) EXPECT_EQ(snapOutputFrameRate(c.raw), c.snapped) << c.what;
}

// One track of ten samples of `duration` at `scale`, 720x486 in the movie.
moviefixture::Bytes SpecsMovie(uint32_t mediaType, OSType codec, uint32_t scale, uint32_t duration) {
    // The description says 640x480 while the track is 720x486, so a test can tell which of the two
    // sizes GetMovieSpecs reports.
    moviefixture::TrackSpec track;
    track.mediaType = mediaType;
    track.width = 720;
    track.height = 486;
    track.timeScale = scale;
    track.descriptions = {moviefixture::StoredVideoDescription(codec, 640, 480)};
    // Equal sample durations make the raw rate scale / duration: 2997 / 100 is 29.97 and 2100 /
    // 100 is 21.
    track.durations.assign(10, duration);
    track.samples = moviefixture::NumberedSamples(10, 8, 1);
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {track};
    return moviefixture::BuildMovie(recipe).movie;
}

TEST(MovieSpecs, FromTheVideoTrackOrTheMpegTrack) {
    struct Case { const char* what; uint32_t mediaType; OSType codec; uint32_t scale; MovieSpecs format; bool failed; };
    // The MPEG case expects an error yet still a filled format: the track's 720x486 box and the
    // 29.97 fallback, since 2500 / 100 = 25 would otherwise snap to 25.
    const Case cases[] = {
        // The description's size, not the track's.
        {"video", 'vide', 'dvc ', 2997, {640, 480, k2997, 'dvc '}, false},
        {"video at 21 fps", 'vide', '2vuy', 2100, {640, 480, 0x0017F9DB, '2vuy'}, false},
        // The box's size and the MPEG media's rate, which it does not state.
        {"MPEG", 'MPEG', 'MPEG', 2500, {720, 486, k2997, 'MPEG'}, true},
    };
    for (const Case& c : cases) {
        movietest::ScopedMovie movie;
        ASSERT_EQ(movietest::OpenFromMemory(SpecsMovie(c.mediaType, c.codec, c.scale, 100), movie.out()), noErr);
        MovieSpecs format;
        // Only whether the call failed is compared; the fields are checked on every case, failed
        // or not.
        EXPECT_EQ(GetMovieSpecs(movie.get(), &format) != noErr, c.failed) << c.what;
        EXPECT_EQ(format.width, c.format.width) << c.what;
        EXPECT_EQ(format.height, c.format.height) << c.what;
        EXPECT_EQ(format.frameRate, c.format.frameRate) << c.what;
        EXPECT_EQ(format.codecType, c.format.codecType) << c.what;
    }
}

// A movie with only a sound track gives -1, one logged message and zeroed width and rate.
TEST(MovieSpecs, AMovieWithoutPicturesHasNone) {
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {movietest::SmallSound(100, 1)};
    movietest::ScopedMovie movie;
    ASSERT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, movie.out()), noErr);
    // The capture is made before the call so the logged lines can be required to be exactly the
    // one message.
    fnd::LogCapture log;
    MovieSpecs format;
    EXPECT_EQ(GetMovieSpecs(movie.get(), &format), -1);
    EXPECT_THAT(log.messages(), testing::ElementsAre("No video track found!\n"));
    EXPECT_EQ(format.width, 0);
    EXPECT_EQ(format.frameRate, 0);
}

}  // namespace
