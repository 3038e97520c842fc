// The platform's picture decompressors and the movie layer's share of a
// played frame. One 1920x1080 frame of '2vuy', 'v210' and Photo JPEG, and
// one 720x480 'dvc ' frame, decompressed through a sequence into a 32-bit
// ARGB world, each beside memcpy of the 1080 '2vuy' frame. Then MoviesTask
// at a due frame of a playing movie, handing it to a recording decompressor,
// beside calling that decompressor's band decompress directly: the
// difference is what the layer itself costs a frame.
#include <cstring>
#include <vector>

#include "framebench.h"
#include "picturebench.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/platformcomponents.h"
#include "support/description.h"
#include "support/moviefixture.h"
#include "support/recordingdecompressor.h"
#include "support/settableclock.h"

namespace {

using benchframes::World;
using testsupport::Description;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t k2vuyFrameBytes = size_t{kWidth} * kHeight * 2;

// A picture with ramps and edges, as '2vuy'.
std::vector<char> Picture2vuy(int width, int height) {
    std::vector<char> frame(static_cast<size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool light = (x / 32 + y / 32) % 2;
            frame[(size_t{static_cast<size_t>(y)} * width + x) * 2] = static_cast<char>(x % 2 ? 64 + y * 128 / height : 64 + x * 128 / width);
            frame[(size_t{static_cast<size_t>(y)} * width + x) * 2 + 1] = static_cast<char>(16 + x * 100 / width + (light ? 100 : 0));
        }
    }
    return frame;
}

// One frame through a sequence into a 32-bit ARGB world, timed beside memcpy.
void Decompress(benchmark::State& state, OSType type, int width, int height, std::vector<char> frame) {
    quicktime::ResetComponentsForTests();
    quicktime::RegisterPlatformComponents();
    Description d(type, static_cast<int16_t>(width), static_cast<int16_t>(height));
    World world(k32ARGBPixelFormat, width, height);
    ImageSequence seq = 0;
    if (DecompressSequenceBeginS(&seq, d.get(), nullptr, 0, world.world, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                 codecNormalQuality, anyCodec) != noErr) {
        state.SkipWithError("no decompressor");
        return;
    }
    const auto size = static_cast<int32_t>(frame.size());
    framebench::RunBesideMemcpy(state, k2vuyFrameBytes, [&] {
        if (DecompressSequenceFrameS(seq, frame.data(), size, 0, nullptr, nullptr) != noErr) state.SkipWithError("refused");
    });
    CDSequenceEnd(seq);
}

std::vector<char> CompressedBy(OSType type, int width, int height) {
    quicktime::ResetComponentsForTests();
    quicktime::RegisterPlatformComponents();
    World world('2vuy', width, height);
    const std::vector<char> picture = Picture2vuy(width, height);
    const PixMap& pm = **GetGWorldPixMap(world.world);
    for (int y = 0; y < height; ++y) std::memcpy(pm.baseAddr + y * pm.rowBytes, &picture[size_t(y) * width * 2], size_t(width) * 2);
    Description d(type, static_cast<int16_t>(width), static_cast<int16_t>(height));
    ImageSequence seq = 0;
    std::vector<char> frame(1 << 22);
    int32_t size = 0;
    if (CompressSequenceBegin(&seq, GetGWorldPixMap(world.world), nullptr, nullptr, nullptr, 0, type, anyCodec,
                              codecNormalQuality, 0, 0, nullptr, 0, d.get()) == noErr) {
        CompressSequenceFrame(seq, GetGWorldPixMap(world.world), nullptr, 0, frame.data(), &size, nullptr, nullptr);
        CDSequenceEnd(seq);
    }
    frame.resize(static_cast<size_t>(size));
    return frame;
}

std::vector<char> V210Picture() {
    const int rowBytes = framebench::V210Row(kWidth);
    std::vector<char> frame(static_cast<size_t>(rowBytes) * kHeight);
    for (size_t i = 0; i + 4 <= frame.size(); i += 4) {
        const uint32_t word = static_cast<uint32_t>(64 + i % 800) | static_cast<uint32_t>(512) << 10 | static_cast<uint32_t>(64 + (i / 7) % 800) << 20;
        std::memcpy(&frame[i], &word, 4);
    }
    return frame;
}

void BM_2vuyToARGB(benchmark::State& state) { Decompress(state, '2vuy', kWidth, kHeight, Picture2vuy(kWidth, kHeight)); }
void BM_v210ToARGB(benchmark::State& state) { Decompress(state, 'v210', kWidth, kHeight, V210Picture()); }
void BM_DVToARGB(benchmark::State& state) { Decompress(state, 'dvc ', 720, 480, CompressedBy('dvc ', 720, 480)); }
void BM_JpegToARGB(benchmark::State& state) { Decompress(state, 'jpeg', kWidth, kHeight, benchframes::Jpeg(kWidth, kHeight)); }

// MoviesTask at a due frame of a long playing movie of small frames, which
// a recording decompressor takes at once, beside that decompressor's band
// decompress called directly with a frame of the same size.
void BM_MoviesTaskAtADueFrame(benchmark::State& state) {
    quicktime::ResetComponentsForTests();
    constexpr OSType kCodec = 'bnch';
    constexpr size_t kFrames = 200000;
    testsupport::RecordingDecompressor codec(kCodec, {k32ARGBPixelFormat});
    testsupport::SettableClock clock;
    moviefixture::MovieRecipe recipe;
    moviefixture::TrackSpec video;
    video.width = video.height = 16;
    video.descriptions = {moviefixture::StoredVideoDescription(kCodec, 16, 16)};
    video.durations.assign(kFrames, 20);
    video.samples.assign(kFrames, moviefixture::Bytes(64, 7));
    video.samplesPerChunk = 1000;
    recipe.tracks = {video};
    const auto bytes = moviefixture::BuildMovie(recipe).movie;
    Handle file = NewHandle(static_cast<Size>(bytes.size()));
    std::memcpy(*file, bytes.data(), bytes.size());
    Handle ref = NewHandle(sizeof(Handle));
    std::memcpy(*ref, &file, sizeof file);
    Movie movie = nullptr;
    NewMovieFromDataRef(&movie, 0, nullptr, ref, HandleDataHandlerSubType);
    World world(k32ARGBPixelFormat, 16, 16);
    SetMovieMasterClock(movie, clock.instance(), nullptr);
    SetMovieGWorld(movie, world.world, nullptr);
    SetMovieRate(movie, fixed1);
    MoviesTask(movie, 0);

    // The same call the layer makes, straight to the decompressor.
    Description d(kCodec, 16, 16);
    ComponentDescription looking;
    looking.componentType = decompressorComponentType;
    looking.componentSubType = kCodec;
    ComponentInstance direct = OpenComponent(FindNextComponent(nullptr, &looking));
    CodecDecompressParams params;
    CodecCapabilities capabilities;
    params.imageDescription = d.get();
    params.capabilities = &capabilities;
    params.dstPixMap = **GetGWorldPixMap(world.world);
    params.dstRect = params.dstPixMap.bounds;
    ImageCodecPreDecompress(direct, &params);
    std::vector<char> sample(64, 7);
    params.data = sample.data();
    params.bufferSize = 64;

    framebench::RunBesideReference(
        state, k2vuyFrameBytes, "direct",
        [&] {
            clock.Advance(20);
            MoviesTask(movie, 0);
        },
        [&] { ImageCodecBandDecompress(direct, &params); });
    CloseComponent(direct);
    DisposeMovie(movie);
    DisposeHandle(ref);
    DisposeHandle(file);
}

}  // namespace

BENCHMARK(BM_2vuyToARGB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_v210ToARGB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DVToARGB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegToARGB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoviesTaskAtADueFrame)->UseManualTime()->Iterations(100000)->Unit(benchmark::kMicrosecond);
