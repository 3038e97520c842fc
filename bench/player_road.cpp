// The road of a played frame in the movie player: a movie at 29.97 started
// on the card's video output through the player's client, each period the
// movie's task (the playback codec hands the frame to the video output) and
// one period of the simulated Muxer in stepped mode (the frame written into
// card memory and shown), beside memcpy of the same frame. Two movies: 1080
// '2vuy', which goes to the card as it is, and NTSC DV, which the software
// codec decodes into the output's 525 '2vuy' mode on the way. Goal: the
// whole road under a quarter of a frame period ("quarter_period" below 1).
// The Muxer's own period is benchmarked in simmuxer.cpp.
//
// The first period of play from a standstill, with and without a preroll,
// beside a steady one (PlayerFirstFrame, below).
//
// Beside them, one update of a document's info drawer, which its timer makes
// every 0.03 s while the drawer is open, with the drawer's redraw:
// "timer_period" is its time over those 0.03 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "TarnTV/mainnib.h"
#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/mymovie.h"
#include "TarnTV/myplayer.h"
#include "TarnTV/myvideoout.h"
#include "TarnTV/playerregistration.h"
#include "appkit/testharness.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "foundation/testroot.h"
#include "framebench.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/dv/dvprofiles.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/time/timecode.h"
#include "support/moviefixture.h"
#include "support/outsidefolder.h"

namespace {

constexpr int kFrames = 30;
constexpr size_t kNtscOutputFrameBytes = size_t(720) * 486 * 2;  // the 525 mode's '2vuy' frame
constexpr uint32_t kOneHourDropFrames = 107892;                 // 01:00:00;00 counted in drop frame
constexpr double kInfoTimerSeconds = 0.03;

// A movie of the samples at 29.97, optionally with a drop-frame timecode
// track from 01:00:00;00, written at the path.
std::string WriteMovie(const std::filesystem::path& path, OSType codec, uint16_t width, uint16_t height,
                       std::vector<moviefixture::Bytes> samples, bool timecode) {
    moviefixture::TrackSpec video;
    video.width = width;
    video.height = height;
    video.timeScale = 30000;
    video.descriptions = {moviefixture::StoredVideoDescription(codec, width, height, {}, 24, "Bench")};
    video.durations.assign(samples.size(), 1001);
    video.samples = std::move(samples);
    moviefixture::MovieRecipe recipe;
    recipe.timeScale = 30000;
    if (timecode) {
        const moviefixture::TrackSpec track =
            moviefixture::NtscTimecodeTrack(video, 2, tcDropFrame | tc24HourMax, kOneHourDropFrames);
        recipe.tracks = {video, track};
    } else {
        recipe.tracks = {video};
    }
    moviefixture::WriteFile(path.string(), moviefixture::BuildMovie(recipe).movie);
    return path.string();
}

std::vector<moviefixture::Bytes> FlatFrames(size_t bytes) {
    std::vector<moviefixture::Bytes> frames;
    for (int i = 0; i < kFrames; ++i) frames.emplace_back(bytes, uint8_t(0x40 + i));
    return frames;
}

// NTSC DV frames made by the platform's DV compressor from a picture with
// ramps and the edges of a checkerboard, panned 8 pixels a frame.
std::vector<moviefixture::Bytes> DvFrames() {
    const quicktime::dv::Profile& p = quicktime::dv::kProfiles[0];
    const Rect bounds{0, 0, int16_t(p.codedHeight), int16_t(p.codedWidth)};
    GWorldPtr picture = nullptr;
    QTNewGWorld(&picture, k2vuyPixelFormat, &bounds);
    const PixMap& pm = **GetGWorldPixMap(picture);
    quicktime::OwnedHandle description(NewHandleClear(sizeof(ImageDescription)));
    ImageSequence sequence = 0;
    CompressSequenceBegin(&sequence, GetGWorldPixMap(picture), nullptr, nullptr, nullptr, 0, p.type, anyCodec,
                          codecNormalQuality, 0, 0, nullptr, 0,
                          reinterpret_cast<ImageDescriptionHandle>(description.get()));
    std::vector<moviefixture::Bytes> frames;
    for (int i = 0; i < kFrames; ++i) {
        for (int y = 0; y < p.codedHeight; ++y) {
            auto* row = reinterpret_cast<uint8_t*>(pm.baseAddr) + y * pm.rowBytes;
            for (int x = 0; x < p.codedWidth; ++x) {
                const int u = x + 8 * i;
                const bool light = (u / 32 + y / 32) % 2;
                row[2 * x] = uint8_t(x % 2 ? 64 + y * 128 / p.codedHeight : 64 + (u % p.codedWidth) * 128 / p.codedWidth);
                row[2 * x + 1] = uint8_t(16 + (u % p.codedWidth) * 100 / p.codedWidth + (light ? 100 : 0));
            }
        }
        moviefixture::Bytes frame(size_t(p.frameSize));
        int32_t size = 0;
        CompressSequenceFrame(sequence, GetGWorldPixMap(picture), nullptr, 0, reinterpret_cast<Ptr>(frame.data()),
                              &size, nullptr, nullptr);
        frame.resize(size_t(size));
        frames.push_back(std::move(frame));
    }
    CDSequenceEnd(sequence);
    DisposeGWorld(picture);
    return frames;
}

// A movie the player opened, drawn in a window's world, with the card's
// video output started for it.
class OutputMovie {
public:
    OutputMovie(const std::string& path, uint16_t width, uint16_t height)
        : movie_(tarntv::MyMovie::initWithURL(path)), out_(std::make_unique<MyVideoOut>('vout', 'TarX', 'ZebV')) {
        const Rect bounds{0, 0, int16_t(height), int16_t(width)};
        QTNewGWorld(&window_, k32ARGBPixelFormat, &bounds);
        if (!movie_) return;
        SetMovieGWorld(movie_->qtMovie(), window_, nullptr);
        started_ = out_->StartVideoOutForMovie(movie_->qtMovie(), nullptr, 0) == noErr;
    }
    ~OutputMovie() {
        if (started_) out_->StopVideoOut();
        out_.reset();
        movie_.reset();
        DisposeGWorld(window_);
    }
    OutputMovie(const OutputMovie&) = delete;
    OutputMovie& operator=(const OutputMovie&) = delete;

    bool started() const { return started_; }
    Movie qt() const { return movie_->qtMovie(); }
    const char* modeName() const { return out_->displayModes()[size_t(out_->displayMode() - 1)].name; }

private:
    std::unique_ptr<tarntv::MyMovie> movie_;
    std::unique_ptr<MyVideoOut> out_;
    GWorldPtr window_ = nullptr;
    bool started_ = false;
};

// The player's components registered on a simulated TARN 2 with its Muxer
// in stepped mode, for as long as it lives.
class PlayerOnCard {
public:
    PlayerOnCard() : cards_{MAVKSimCardConfig(BOARD_ID_TARN2)}, muxer_(std::make_unique<muxersim::ScopedSimMuxer>()) {
        EnterMovies();
        quicktime::SetProcessSignature('ZbTV');
        RegisterPlaybackComponents(true);
    }
    ~PlayerOnCard() {
        quicktime::ResetComponentsForTests();
        muxer_.reset();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }
    PlayerOnCard(const PlayerOnCard&) = delete;
    PlayerOnCard& operator=(const PlayerOnCard&) = delete;

    // The movie's task and one period of the card.
    void Period(Movie movie) {
        MoviesTask(movie, 0);
        muxer_->get()->Step(1);
    }

private:
    cardsim::ScopedSimCards cards_;
    std::unique_ptr<muxersim::ScopedSimMuxer> muxer_;
};

// The road for the movie the writer makes.
void RunRoad(benchmark::State& state, uint16_t width, uint16_t height, size_t copyBytes,
             const std::function<std::string(const std::filesystem::path&)>& write) {
    testsupport::OutsideFolder folder;
    PlayerOnCard player;
    OutputMovie movie(write(folder.path()), width, height);
    if (!movie.started()) return state.SkipWithError("output did not start");
    state.SetLabel(movie.modeName());
    const Movie qt = movie.qt();
    SetMovieRate(qt, fixed1);
    framebench::RunBesideMemcpy(state, copyBytes, [&] {
        if (GetMovieTime(qt, nullptr) >= GetMovieDuration(qt)) {
            SetMovieTimeValue(qt, 0);
            SetMovieRate(qt, fixed1);
        }
        player.Period(qt);
    });
}

void PlayerRoad2vuy(benchmark::State& state) {
    constexpr uint16_t kWidth = 1920, kHeight = 1080;
    constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;
    RunRoad(state, kWidth, kHeight, kFrameBytes, [&](const std::filesystem::path& folder) {
        return WriteMovie(folder / "road.mov", '2vuy', kWidth, kHeight, FlatFrames(kFrameBytes), false);
    });
}

void PlayerRoadNtscDv(benchmark::State& state) {
    RunRoad(state, 720, 480, kNtscOutputFrameBytes, [](const std::filesystem::path& folder) {
        return WriteMovie(folder / "dv.mov", 'dvc ', 720, 480, DvFrames(), false);
    });
}

// Play from a standstill, with a 1080 '2vuy' movie just opened and its
// standing frame on the card: "first_ms" is the first period after the rate
// is set (the movie's task, which hands the first frames over, and the
// card's period), "vs_steady" its time over a steady period's later in the
// same play. Arg 1 prerolls the movie first, as "preroll and play" does;
// "preroll_ms" is what the preroll itself took, before the clock started.
void PlayerFirstFrame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr uint16_t kWidth = 1920, kHeight = 1080;
    constexpr int kSteadyAfter = 5;
    const bool preroll = state.range(0) != 0;
    testsupport::OutsideFolder folder;
    PlayerOnCard player;
    const std::string path = WriteMovie(folder.path() / "first.mov", '2vuy', kWidth, kHeight,
                                        FlatFrames(size_t(kWidth) * kHeight * 2), false);
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    double first = 0, steady = 0, prerolled = 0;
    for (auto _ : state) {
        OutputMovie movie(path, kWidth, kHeight);
        if (!movie.started()) return state.SkipWithError("output did not start");
        const Movie qt = movie.qt();
        player.Period(qt);  // the standing frame
        auto t = Clock::now();
        if (preroll) PrerollMovie(qt, GetMovieTime(qt, nullptr), fixed1);
        prerolled += since(t);
        t = Clock::now();
        SetMovieRate(qt, fixed1);
        player.Period(qt);
        const double firstPeriod = since(t);
        first += firstPeriod;
        state.SetIterationTime(firstPeriod);
        for (int i = 1; i < kSteadyAfter; ++i) player.Period(qt);
        t = Clock::now();
        player.Period(qt);
        steady += since(t);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["first_ms"] = first / n * 1e3;
    state.counters["preroll_ms"] = prerolled / n * 1e3;
    state.counters["vs_steady"] = steady > 0 ? first / steady : 0;
}

void PlayerInfoDrawerUpdate(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    appkit::test::ensureApplication();  // offscreen unless QT_QPA_PLATFORM says otherwise
    fnd::ScopedTestRoot root;
    testsupport::OutsideFolder folder;
    quicktime::ResetComponentsForTests();
    RegisterPlayerComponents();  // no card: the movie plays in its window only
    {
        auto controller = std::make_unique<tarntv::MyDocumentController>();
        tarntv::MainNib nib;
        appkit::Application::launch(*controller, [&] { nib = tarntv::loadMainNib(*controller); }, {});
        const std::string path =
            WriteMovie(folder.path() / "info.mov", '2vuy', 720, 486, FlatFrames(kNtscOutputFrameBytes), true);
        auto* player = dynamic_cast<tarntv::MyPlayer*>(controller->openDocumentWithContentsOfFile(path, true));
        if (!player || !player->movie()) {
            state.SkipWithError("the movie did not open");
        } else {
            player->ShowInfo();
            appkit::test::runUntil([&] { return player->drawer()->state() == appkit::Drawer::Open; }, 2);
            const Movie movie = player->movie()->qtMovie();
            const TimeValue duration = GetMovieDuration(movie);
            TimeValue at = 0;
            double seconds = 0;
            for (auto _ : state) {
                // A new time each update, so the timecode field changes as in play.
                at = (at + 1001) % duration;
                SetMovieTimeValue(movie, at);
                const auto t0 = Clock::now();
                player->updateInfoWindow();
                appkit::test::processEvents();
                const double update = std::chrono::duration<double>(Clock::now() - t0).count();
                seconds += update;
                state.SetIterationTime(update);
            }
            const double mean = seconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
            state.counters["timer_period"] = mean / kInfoTimerSeconds;
            state.counters["quarter_period"] = mean / framebench::kQuarterFramePeriodSeconds;
        }
        controller.reset();
        appkit::test::processEvents();
        appkit::Application::setDelegate(nullptr);
        appkit::Application::setMainMenu(nullptr);
    }
    quicktime::ResetComponentsForTests();
}

BENCHMARK(PlayerRoad2vuy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerRoadNtscDv)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerFirstFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(PlayerInfoDrawerUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
