// The card's picture step for a 1080 '2vuy' picture of the card frame's own
// size on a 'v210' card mode, beside the pixel translator that converts the
// same picture into a frame of the same size. Goal: at most 1.5x the
// translator ("vs_translator_median"). A picture of another size, which the
// card enlarges, is timed beside the same translator for scale.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "componentsupport/translators/translators8bit.h"
#include "framebench.h"
#include "muxer/cardscaler.h"

namespace {

constexpr uint32_t kFrameWidth = 1920, kFrameHeight = 1080;

// Arg: the picture's width, 1080 lines high ('2vuy'); 1920 is full size.
void Picture2vuyOnAV210Frame(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto pictureRowBytes = static_cast<uint32_t>(framebench::TwoVuyRow(static_cast<int>(width)));
    const auto frameRowBytes = static_cast<uint32_t>(framebench::V210Row(kFrameWidth));
    const size_t pictureBytes = size_t{pictureRowBytes} * kFrameHeight;
    const size_t frameBytes = size_t{frameRowBytes} * kFrameHeight;
    framebench::AlignedBuffer picture(pictureBytes), translated(frameBytes);
    const muxersim::HostPicture from{picture.data(), pictureBytes, width, kFrameHeight, pictureRowBytes, '2vuy'};
    const muxersim::FrameShape frame{kFrameWidth, kFrameHeight, frameRowBytes, 'v210'};
    muxersim::CardScaler scaler;
    if (scaler.Scale(from, frame).empty()) {
        state.SkipWithError("the card refuses the picture");
        return;
    }
    // The translator converts a full-size picture: the reference's picture
    // is the work's where it is full size, else the first 1920 of each row
    // of a picture that wide.
    framebench::AlignedBuffer fullSize(static_cast<size_t>(framebench::TwoVuyRow(kFrameWidth)) * kFrameHeight);
    const char* translatorPicture =
        width == kFrameWidth ? reinterpret_cast<const char*>(picture.data()) : fullSize.data(0);
    framebench::RunBesideReference(
        state, frameBytes, "translator",
        [&] { benchmark::DoNotOptimize(scaler.Scale(from, frame).data()); },
        [&] {
            Translate2vuyTov210(translatorPicture, translated.data(0), kFrameWidth, kFrameHeight,
                                framebench::TwoVuyRow(kFrameWidth), static_cast<int>(frameRowBytes), 1);
            benchmark::DoNotOptimize(translated.data());
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

BENCHMARK(Picture2vuyOnAV210Frame)->Arg(1920)->Arg(1440)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
