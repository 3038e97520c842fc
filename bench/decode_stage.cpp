// What a 1080 frame of a movie in a codec the card's codec does not take
// costs on its way to the card before that codec gets it: the decode stage
// reads the Photo JPEG sample, draws it into its '2vuy' world and copies the
// picture into the buffer the frame travels in. Timed beside the direct
// road's own step for a 1080 '2vuy' movie (reading the sample into that
// buffer), beside drawing the JPEG frame alone through a plain sequence, and
// beside memcpy of the 1080 '2vuy' frame.
#include <cstring>
#include <memory>
#include <vector>

#include "framebench.h"
#include "picturebench.h"
#include "quicktime/play/decodestage.h"
#include "quicktime/play/frameledger.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/platformcomponents.h"
#include "quicktime/play/trackframes.h"
#include "support/description.h"
#include "support/moviefixture.h"

namespace {

using benchframes::World;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t k2vuyFrameBytes = size_t{kWidth} * kHeight * 2;
constexpr uint32_t kSamples = 4;  // played round and round

// A movie of kSamples copies of one 1080 sample, opened from memory.
class MemoryMovie {
public:
    MemoryMovie(OSType type, const moviefixture::Bytes& sample) {
        moviefixture::TrackSpec video;
        video.width = kWidth;
        video.height = kHeight;
        video.descriptions = {moviefixture::StoredVideoDescription(type, kWidth, kHeight)};
        video.durations.assign(kSamples, 20);
        video.samples.assign(kSamples, sample);
        moviefixture::MovieRecipe recipe;
        recipe.tracks = {video};
        const auto bytes = moviefixture::BuildMovie(recipe).movie;
        file_ = NewHandle(static_cast<Size>(bytes.size()));
        std::memcpy(*file_, bytes.data(), bytes.size());
        ref_ = NewHandle(sizeof(Handle));
        std::memcpy(*ref_, &file_, sizeof file_);
        NewMovieFromDataRef(&movie_, 0, nullptr, ref_, HandleDataHandlerSubType);
        const auto tracks = quicktime::VisualFramesAt(movie_, 0);
        if (!tracks.empty()) track_ = tracks[0].track;
    }
    ~MemoryMovie() {
        DisposeMovie(movie_);
        DisposeHandle(ref_);
        DisposeHandle(file_);
    }
    MemoryMovie(const MemoryMovie&) = delete;
    MemoryMovie& operator=(const MemoryMovie&) = delete;
    Movie get() const { return movie_; }
    uint32_t track() const { return track_; }

private:
    Handle file_ = nullptr;
    Handle ref_ = nullptr;
    Movie movie_ = nullptr;
    uint32_t track_ = 0;  // the movie layer's name for the video track
};

void BM_JpegDecodeStage1080(benchmark::State& state) {
    quicktime::ResetComponentsForTests();
    quicktime::RegisterPlatformComponents();
    const std::vector<char> jpeg = benchframes::Jpeg(kWidth, kHeight);
    const MemoryMovie jpegMovie('jpeg', moviefixture::Bytes(jpeg.begin(), jpeg.end()));
    const MemoryMovie yuvMovie('2vuy', moviefixture::Bytes(k2vuyFrameBytes, 0x80));
    const quicktime::OwnedHandle<ImageDescription> source(quicktime::CopyTrackDescription(jpegMovie.get(), jpegMovie.track(), 1));
    // The world only picks the pictures' format: a '2vuy' decompressor draws
    // into ARGB as the card's codec draws into the output's world.
    World target(k32ARGBPixelFormat, kWidth, kHeight);
    quicktime::DecodeStage stage(source.get(), target.world);
    if (!stage.Found() || stage.PictureBytes() < k2vuyFrameBytes) {
        state.SkipWithError("no decode stage");
        return;
    }
    auto ledger = std::make_shared<quicktime::FrameLedger>();
    quicktime::FrameMemory picture(stage.PictureBytes());

    // The JPEG frame drawn alone, into a '2vuy' world of its own.
    World drawn(k2vuyPixelFormat, kWidth, kHeight);
    ImageSequence alone = 0;
    DecompressSequenceBeginS(&alone, source.get(), nullptr, 0, drawn.world, nullptr, nullptr, nullptr, 0, nullptr, 0,
                             codecNormalQuality, anyCodec);
    std::vector<char> sample(jpeg);

    uint32_t next = 0;
    framebench::RunBesideReferences(
        state, k2vuyFrameBytes,
        [&] {
            if (stage.DrawSample(jpegMovie.get(), jpegMovie.track(), next++ % kSamples, picture.data()) != noErr)
                state.SkipWithError("not drawn");
        },
        {{"read_2vuy",
          [&] {
              quicktime::FrameLedger::Ticket ticket;
              int32_t size = 0;
              if (quicktime::ReadTrackSample(yuvMovie.get(), yuvMovie.track(), next % kSamples, *ledger, &ticket, &size) == noErr)
                  ledger->Settle(ticket.id);
          }},
         {"jpeg_alone", [&] {
              DecompressSequenceFrameS(alone, sample.data(), static_cast<int32_t>(sample.size()), 0, nullptr, nullptr);
          }}});
    CDSequenceEnd(alone);
}

}  // namespace

BENCHMARK(BM_JpegDecodeStage1080)->UseManualTime()->Unit(benchmark::kMillisecond);
