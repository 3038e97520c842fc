#include "soakplayout.h"

#include <cstring>

#include "TarnTV/mymovie.h"
#include "TarnTV/myvideoout.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/toolbox/pixelformat.h"
#include "support/description.h"

namespace soak {

namespace {

constexpr int16_t kWidth = 1920, kHeight = 1080;
// The card's output frame register of channel 2, which the Muxer plays out on.
constexpr uint32_t kOutputFrameRegister = 7;
static_assert(muxersim::SimMuxer::kOutputChannel == MAVK_CHANNEL2);

}  // namespace

std::vector<uint64_t> MakePlayOutMovie(const std::string& path, SignalFrames& frames, uint32_t count) {
    Handle ref = nullptr;
    OSType refType = 0;
    DataHandler storage = nullptr;
    Movie movie = nullptr;
    std::vector<uint64_t> hashes;
    if (QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref, &refType) != noErr) return {};
    if (CreateMovieStorage(ref, refType, 'TVOD', smSystemScript, createMovieFileDeleteCurFile, &storage, &movie) == noErr) {
        const Track track = NewMovieTrack(movie, kWidth << 16, kHeight << 16, 0);
        const Media media = NewTrackMedia(track, VideoMediaType, kMovieScale, ref, refType);
        const testsupport::Description description('v210', kWidth, kHeight);
        quicktime::FrameMemory frame(frames.Bytes());
        bool made = media != nullptr;
        for (uint32_t n = 0; n < count && made; ++n) {
            const std::vector<uint8_t>& picture = frames.Draw(n);
            std::memcpy(frame.data(), picture.data(), picture.size());
            hashes.push_back(HashFrame(picture.data(), picture.size()));
            made = AddMediaSample2(media, reinterpret_cast<const uint8_t*>(frame.data()), picture.size(), kFrameDuration,
                                   0, reinterpret_cast<SampleDescriptionHandle>(description.get()), 1, 0, nullptr) == noErr;
        }
        made = made && InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1) == noErr &&
               AddMovieToStorage(movie, storage) == noErr;
        if (!made) hashes.clear();
        CloseMovieStorage(storage);
        DisposeMovie(movie);
    }
    DisposeHandle(ref);
    return hashes;
}

PlayRun::PlayRun(muxersim::SimMuxer& muxer, cardsim::SimCard& card, std::string path, std::vector<uint64_t> hashes)
    : muxer_(muxer), card_(card), path_(std::move(path)), tally_(uint32_t(hashes.size())) {
    for (uint32_t n = 0; n < hashes.size(); ++n) frameOfHash_.emplace(hashes[n], n);
}

PlayRun::~PlayRun() { Finish(); }

bool PlayRun::Start() {
    movie_ = tarntv::MyMovie::initWithURL(path_);
    if (!movie_ || !movie_->qtMovie()) {
        failure_ = "the movie " + path_ + " does not open";
        return false;
    }
    // The window's world, which the output's echo draws into as in the player.
    GWorldPtr window = nullptr;
    const Rect bounds{0, 0, kHeight, kWidth};
    QTNewGWorld(&window, k32ARGBPixelFormat, &bounds);
    window_ = window;
    SetMovieGWorld(movie_->qtMovie(), window, nullptr);
    out_ = std::make_unique<MyVideoOut>('vout', 'TarX', 'ZebV');
    if (const OSErr err = out_->StartVideoOutForMovie(movie_->qtMovie(), nullptr, 0)) {
        failure_ = "the video output did not start: error " + std::to_string(err);
        return false;
    }
    // Played from a standstill as the player plays it, prerolled.
    PrerollMovie(movie_->qtMovie(), 0, fixed1);
    SetMovieRate(movie_->qtMovie(), fixed1);
    return true;
}

void PlayRun::Pump() {
    const Movie movie = movie_->qtMovie();
    MoviesTask(movie, 0);
    // As the player's loop: once the task has stopped the movie at its end
    // (where its stop callback fires), back to the start, its first frame
    // shown by a task, then prerolled and played.
    if (GetMovieRate(movie) != 0 || GetMovieTime(movie, nullptr) < GetMovieDuration(movie)) return;
    // Before the new pass's first frame is handed over.
    ++restarts_;
    SetMovieTimeValue(movie, 0);
    MoviesTask(movie, 0);
    PrerollMovie(movie, 0, fixed1);
    SetMovieRate(movie, fixed1);
}

void PlayRun::Finish() {
    if (out_) out_->StopVideoOut();
    out_.reset();
    movie_.reset();
    if (window_) DisposeGWorld(static_cast<GWorldPtr>(window_));
    window_ = nullptr;
}

void PlayRun::Watch() {
    const uint64_t period = muxer_.Periods();
    if (period == lastPeriod_) return;
    const uint32_t cardFrame = card_.Reg(kOutputFrameRegister);
    const uint64_t bytes = uint64_t(kHeight) * 5120;
    const uint8_t* onAir = card_.FrameMemory() + size_t{cardFrame} * card_.CurrentFrameBufferSize();
    const uint64_t hash = HashFrame(onAir, bytes);
    // Looked at too late: the next vertical came while the frame was read.
    if (muxer_.Periods() != period || card_.Reg(kOutputFrameRegister) != cardFrame) return;
    const auto known = frameOfHash_.find(hash);
    tally_.Count(period, known == frameOfHash_.end() ? -1 : int64_t(known->second), restarts_);
    lastPeriod_ = period;
}

}  // namespace soak
