// The video output client opened on the recording video output, which
// serves a display-mode list the test builds, and the movies it plays:
// video of a size, codec and rate, sound tracks at given rates and a
// drop-frame timecode track starting at 01:00:00;00.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TarnTV/myvideoout.h"
#include "foundation/log.h"
#include "modelistbuilder.h"
#include "platform/quicktime/movietestsupport.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/play/soundoutput.h"
#include "support/recordingvideooutput.h"
#include "support/settableclock.h"

namespace tarntvtest {

constexpr OSType kTestOutputSubType = 'rvo ';
constexpr OSType kTestOutputMaker = 'test';
constexpr uint32_t kOneHourDropFrame = 107892;  // frames of 01:00:00;00 at 29.97 drop frame

struct ClientMovie {
    OSType codec = '2vuy';
    uint16_t width = 720;
    uint16_t height = 486;
    uint32_t scale = 2997;
    uint32_t frameDuration = 100;  // 29.97
    std::vector<uint32_t> soundRates;  // Hz, one track each
    bool timecode = false;
};

// Video of that codec, size and rate (scale over 100 frames a second).
inline ClientMovie Picture(OSType codec, uint16_t width, uint16_t height, uint32_t scale = 2997) {
    ClientMovie movie;
    movie.codec = codec;
    movie.width = width;
    movie.height = height;
    movie.scale = scale;
    return movie;
}

// NTSC video with sound tracks at these rates, and a timecode track.
inline ClientMovie WithSound(std::vector<uint32_t> rates, bool timecode = false) {
    ClientMovie movie;
    movie.soundRates = std::move(rates);
    movie.timecode = timecode;
    return movie;
}

inline moviefixture::Bytes BuildClientMovie(const ClientMovie& movie) {
    moviefixture::MovieRecipe recipe;
    moviefixture::TrackSpec video;
    video.width = movie.width;
    video.height = movie.height;
    video.timeScale = movie.scale;
    video.descriptions = {moviefixture::StoredVideoDescription(movie.codec, movie.width, movie.height)};
    video.durations.assign(10, movie.frameDuration);
    video.samples = moviefixture::NumberedSamples(10, 8, 1);
    recipe.tracks.push_back(video);
    uint32_t id = 1;
    for (const uint32_t rate : movie.soundRates) {
        moviefixture::TrackSpec sound = movietest::SmallSound(100, ++id);
        sound.descriptions = {moviefixture::StoredSoundDescription('twos', 1, 16, rate << 16)};
        recipe.tracks.push_back(sound);
    }
    if (movie.timecode) {
        moviefixture::TrackSpec tc;
        tc.mediaType = 'tmcd';
        tc.trackId = ++id;
        tc.timeScale = movie.scale;
        tc.descriptions = {moviefixture::StoredTimecodeDescription(tcDropFrame | tc24HourMax, movie.scale,
                                                                   movie.frameDuration, 30)};
        tc.durations = {10 * movie.frameDuration};
        tc.samples = {moviefixture::FrameCounter(kOneHourDropFrame)};
        recipe.tracks.push_back(tc);
    }
    return moviefixture::BuildMovie(recipe).movie;
}

class VideoOutClientTest : public testing::Test {
protected:
    void SetUp() override {
        EnterMovies();
        output = std::make_unique<testsupport::RecordingVideoOutput>();
        const Rect bounds{0, 0, 486, 720};
        ASSERT_EQ(QTNewGWorld(&window, k32ARGBPixelFormat, &bounds), noErr);
    }
    void TearDown() override {
        client.reset();
        movies.clear();
        output.reset();
        DisposeGWorld(window);
        quicktime::ResetComponentsForTests();
    }

    MyVideoOut& Open(const std::vector<ModeSpec>& modes) {
        output->SetDisplayModeList(BuildModeList(modes));
        client = std::make_unique<MyVideoOut>(QTVideoOutputComponentType, kTestOutputSubType, kTestOutputMaker);
        return *client;
    }
    // A movie drawing into the test's window.
    Movie NewMovie(const ClientMovie& movie) {
        auto& owned = movies.emplace_back(std::make_unique<movietest::ScopedMovie>());
        EXPECT_EQ(movietest::OpenFromMemory(BuildClientMovie(movie), owned->out()), noErr);
        SetMovieGWorld(owned->get(), window, nullptr);
        return owned->get();
    }
    // The output's sound output, offering these rates.
    Component AddSoundOutput(std::vector<UnsignedFixed> rates) {
        const Component sound = quicktime::RegisterHALSoundOutput("TestOutputDevice");
        quicktime::SetHALSoundOutputRates(sound, std::move(rates));
        output->soundOutput = sound;
        return sound;
    }
    static UnsignedFixed RateSet(Component sound) {
        UnsignedFixed rate = 0;
        GetSoundOutputInfo(sound, siSampleRate, &rate);
        return rate;
    }

    std::unique_ptr<testsupport::RecordingVideoOutput> output;
    std::unique_ptr<MyVideoOut> client;
    std::vector<std::unique_ptr<movietest::ScopedMovie>> movies;
    GWorldPtr window = nullptr;
};

}  // namespace tarntvtest
