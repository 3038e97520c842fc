/*
 * Tests the model's frame-rate snapping against the output's over the same raw rates, then
 * modelTrackFrameRate, which derives a track's rate from its samples and duration and snaps it by
 * the model's table. Movies are built in memory from fixture recipes.
 */
#include <gtest/gtest.h>

#include "TarnTV/movieframerate.h"
#include "TarnTV/movieformat.h"
#include "platform/quicktime/movietestsupport.h"

using tarntv::snapModelFrameRate;

// The model's table and the output's side by side: they part only between
// 19.5 and 23 fps, which the output plays as 23.976 and the model shows as
// 29.97 (so a 21 fps movie reads 29.97 in the info line).
TEST(ModelFrameRate, RawRatesSnapByTheModelsAndTheOutputsTables) {
    struct Case { Fixed raw, model, output; const char* what; };
    // Both constants are 16.16 fixed-point, 29.97 and 23.976; the two tables both return them.
    constexpr Fixed k2997 = 0x001DF851, k23976 = 0x0017F9DB;
    // Every band is probed just below and at its edge; for example, 0x00170000 is exactly 23.0,
    // where the model's 23.976 starts. A negative rate, like zero and the saturated 0x7FFFFFFF,
    // falls to the 29.97 fallback in both tables.
    constexpr Case cases[] = {
        {0, k2997, k2997, "no rate"},
        {0x00097FFF, k2997, k2997, "below 9.5"},
        {0x00098000, 0x000EFC29, 0x000EFC29, "9.5"},
        {0x000EFD6F, 0x000EFC29, 0x000EFC29, "just below 14.99"},
        {0x000EFD70, 0x000F0000, 0x000F0000, "14.99"},
        {0x00137FFF, 0x000F0000, 0x000F0000, "just below 19.5"},
        {0x00138000, k2997, k23976, "19.5, where the output's 23.976 starts"},
        {0x00150000, k2997, k23976, "21 fps"},
        {0x0016FFFF, k2997, k23976, "just below 23"},
        {0x00170000, k23976, k23976, "23, where the model's 23.976 starts"},
        {0x0017FCFF, k23976, k23976, "just below 23.988"},
        {0x0017FD00, 0x00180000, 0x00180000, "23.988"},
        {0x00187FFF, 0x00180000, 0x00180000, "just below 24.5"},
        {0x00188000, 0x00190000, 0x00190000, "24.5"},
        {0x0019FFFF, 0x00190000, 0x00190000, "just below 26"},
        {0x001A0000, k2997, k2997, "26 fps"},
        {0x001CFFFF, k2997, k2997, "just below 29"},
        {0x001D0000, k2997, k2997, "29"},
        {0x001DFCFF, k2997, k2997, "just below 29.988"},
        {0x001DFD00, 0x001E0000, 0x001E0000, "29.988"},
        {0x001EFFFF, 0x001E0000, 0x001E0000, "just below 31"},
        {0x001F0000, k2997, k2997, "31"},
        {0x0030FFFF, k2997, k2997, "just below 49"},
        {0x00310000, 0x00320000, 0x00320000, "49"},
        {0x0032FFFF, 0x00320000, 0x00320000, "just below 51"},
        {0x00330000, k2997, k2997, "51"},
        {0x003B0000, 0x003BF0A3, 0x003BF0A3, "59"},
        {0x003BF7FF, 0x003BF0A3, 0x003BF0A3, "just below 59.969"},
        {0x003BF800, 0x003C0000, 0x003C0000, "59.969"},
        {0x003CFFFF, 0x003C0000, 0x003C0000, "just below 61"},
        {0x003D0000, k2997, k2997, "61"},
        {0x7FFFFFFF, k2997, k2997, "a zero duration's saturated rate"},
        {-0x00190000, k2997, k2997, "negative"},
    };
    // Each raw rate goes through both tables, so a change to one band shows up as a mismatch with
    // the other.
    for (const auto& c : cases) {
        EXPECT_EQ(snapModelFrameRate(c.raw), c.model) << c.what;
        EXPECT_EQ(tarntv::snapOutputFrameRate(c.raw), c.output) << c.what;
    }
}

namespace {

// One video track (or MPEG track) of ten samples of `duration` at `scale`.
moviefixture::Bytes RateMovie(uint32_t mediaType, uint32_t scale, uint32_t duration) {
    moviefixture::TrackSpec video;
    video.mediaType = mediaType;
    video.width = 16;
    video.height = 16;
    video.timeScale = scale;
    // An MPEG track is described with the 'MPEG' codec and any other type with '2vuy'.
    video.descriptions = {moviefixture::StoredVideoDescription(mediaType == 'MPEG' ? 'MPEG' : '2vuy', 16, 16)};
    // Ten equal samples make the raw rate scale / duration, e.g. 24000 / 1001 ≈ 23.976.
    video.durations.assign(10, duration);
    video.samples = moviefixture::NumberedSamples(10, 8, 1);
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {video};
    return moviefixture::BuildMovie(recipe).movie;
}

}  // namespace

TEST(ModelFrameRate, TrackRatesComeFromSamplesOverDuration) {
    struct Case { const char* what; uint32_t type, scale, duration; Fixed rate; bool failed; };
    // The 21 fps case has a raw rate of 2100 / 100 = 21, which the model shows as 29.97. The MPEG
    // case would be 600 / 20 = 30, yet it gives 29.97 with an error, because the media states no
    // rate.
    const Case cases[] = {
        {"21 fps: the output's 23.976, the model's 29.97", 'vide', 2100, 100, 0x001DF851, false},
        {"25 fps", 'vide', 2500, 100, 0x00190000, false},
        {"23.976 fps", 'vide', 24000, 1001, 0x0017F9DB, false},
        {"an MPEG media without a stated rate", 'MPEG', 600, 20, 0x001DF851, true},
    };
    for (const auto& c : cases) {
        Movie movie = nullptr;
        ASSERT_EQ(movietest::OpenFromMemory(RateMovie(c.type, c.scale, c.duration), &movie), noErr) << c.what;
        // The rate is read from the first track of the opened movie.
        const tarntv::TrackRate rate = tarntv::modelTrackFrameRate(movie, GetMovieIndTrack(movie, 1));
        EXPECT_EQ(rate.rate, c.rate) << c.what;
        // The error is checked separately from the rate, so a failed read can still carry the
        // 29.97 fallback.
        EXPECT_EQ(rate.error != noErr, c.failed) << c.what;
        // The movie is opened as a raw Movie, so it has to be disposed after each case.
        DisposeMovie(movie);
    }
    // With no movie and no track, the result is a rate of 0 and an error, not the 29.97 fallback.
    const tarntv::TrackRate none = tarntv::modelTrackFrameRate(nullptr, nullptr);
    EXPECT_EQ(none.rate, 0);
    EXPECT_NE(none.error, noErr);
}
