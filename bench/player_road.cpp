// The road of a played frame in the movie player: a 1080 '2vuy' movie at
// 29.97 started on the card's video output through the player's client, each
// period the movie's task (the playback codec hands the frame to the video
// output) and one period of the simulated Muxer in stepped mode (the frame
// written into card memory and shown), beside memcpy of the same frame.
// Goal: the whole road under a quarter of a frame period ("quarter_period"
// below 1). The Muxer's own period is benchmarked in simmuxer.cpp.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "TarnTV/mymovie.h"
#include "TarnTV/myvideoout.h"
#include "TarnTV/playerregistration.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "framebench.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/gworld.h"
#include "quicktime/movieplayback.h"
#include "quicktime/pixelformat.h"
#include "quicktime/process.h"
#include "support/moviefixture.h"
#include "support/outsidefolder.h"

namespace {

constexpr uint16_t kWidth = 1920, kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;
constexpr int kFrames = 30;

std::string WriteMovie(const std::filesystem::path& folder) {
    moviefixture::TrackSpec video;
    video.width = kWidth;
    video.height = kHeight;
    video.timeScale = 30000;
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', kWidth, kHeight, {}, 24, "Component Video")};
    for (int i = 0; i < kFrames; ++i) {
        video.durations.push_back(1001);
        video.samples.push_back(moviefixture::Bytes(kFrameBytes, uint8_t(0x40 + i)));
    }
    moviefixture::MovieRecipe recipe;
    recipe.timeScale = 30000;
    recipe.tracks = {video};
    const std::string path = (folder / "road.mov").string();
    moviefixture::WriteFile(path, moviefixture::BuildMovie(recipe).movie);
    return path;
}

void PlayerRoad2vuy(benchmark::State& state) {
    testsupport::OutsideFolder folder;
    const std::string path = WriteMovie(folder.path());
    cardsim::ScopedSimCards cards{MAVKSimCardConfig(BOARD_ID_TARN2)};
    {
        muxersim::ScopedSimMuxer muxer;
        EnterMovies();
        quicktime::SetProcessSignature('ZbTV');
        RegisterPlaybackComponents(true);
        {
            auto movie = tarntv::MyMovie::initWithURL(path);
            GWorldPtr window = nullptr;
            const Rect bounds{0, 0, kHeight, kWidth};
            QTNewGWorld(&window, k32ARGBPixelFormat, &bounds);
            SetMovieGWorld(movie->qtMovie(), window, nullptr);
            MyVideoOut out('vout', 'TarX', 'ZebV');
            if (out.StartVideoOutForMovie(movie->qtMovie(), nullptr, 0) != noErr) {
                state.SkipWithError("output did not start");
            } else {
                const Movie qt = movie->qtMovie();
                SetMovieRate(qt, fixed1);
                framebench::RunBesideMemcpy(state, kFrameBytes, [&] {
                    if (GetMovieTime(qt, nullptr) >= GetMovieDuration(qt)) {
                        SetMovieTimeValue(qt, 0);
                        SetMovieRate(qt, fixed1);
                    }
                    MoviesTask(qt, 0);
                    muxer->Step(1);
                });
                out.StopVideoOut();
            }
            DisposeGWorld(window);
        }
        quicktime::ResetComponentsForTests();
    }
    quicktime::SetProcessSignature(kUnknownProcessSignature);
}

BENCHMARK(PlayerRoad2vuy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
