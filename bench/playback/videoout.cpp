// The video output's frame road on 1920 × 1080 frames: a timed record queued
// by BandDecompress, copied into the Muxer's output frame (the preparation
// of the picture) and shown, through a recording Muxer on one thread.
// - untimed ARGB on a 'v210' mode, beside CConvertFrame of the same pair and memcpy;
// - '2vuy' on a '2vuy' mode with burn-in, beside memcpy (a copy plus the burn);
// - aligned 'v210' on a 'v210' mode, nothing to copy, beside memcpy;
// - a 2K '2vuy' picture on a 1080 '2vuy' mode at 24, scaled on the host into
//   the frame, beside memcpy of the frame.
// "quarter_period" is the time a frame over a quarter of a 29.97 frame period.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "clock/clockcomponent.h"
#include "formatconverter/formatconverter.h"
#include "framebench.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "support/recordfeeder.h"
#include "videoout/videooutput.h"

namespace {

using QYX::Brisa::DecompressRecord;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// The video output open and begun on the mode of that name.
class Road {
public:
    explicit Road(const char* modeName) {
        quicktime::SetProcessSignature('TVOD');
        muxersim::RegisterMuxerComponent(&muxer);
        quicktime::RegisterBaseVideoOutput();
        quicktime::RegisterMicrosecondClock();
        QYX::VO::Brisa::RegisterClock();
        OpenAComponent(QYX::VO::Brisa::RegisterVideoOutput(), &instance);
        auto& output = Output();
        for (const auto& [number, info] : output.ModeTable())
            if (std::string(info.name) == modeName) output.SetDisplayMode(number, false);
        output.Begin();
    }
    ~Road() {
        Output().End();
        CloseComponent(instance);
        quicktime::ResetComponentsForTests();
    }
    QYX::VO::Brisa::VideoOutput& Output() {
        return *static_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentInstanceStorage(instance));
    }
    // One frame down the road.
    void Play(DecompressRecord record, int64_t n) {
        record.frameTime.value = wide::from(n * 1001);
        Output().BandDecompress(&record);
        QYX::Mux::Brisa::FrameOut frame;
        muxer.RequestOutputFrame(&frame);
        benchmark::DoNotOptimize(frame.GetRecordSlot()->fbData);
        muxer.ReportFrameShown(&frame);
    }

    muxersim::RecordingMuxer muxer;
    ComponentInstance instance = nullptr;
    testsupport::RecordFeeder feeder;
};

DecompressRecord Source(Road& road, OSType format, uint32_t rowBytes) {
    return road.feeder.Timed(road.feeder.Frame(kWidth, kHeight, format, rowBytes, 0x60), 0, 1001, 30000);
}

void BM_ArgbOnV210Mode(benchmark::State& state) {
    Road road("1080i29.97 10 Bit");
    // Timed ARGB goes to the card as it is; an untimed frame is converted.
    DecompressRecord record = Source(road, 32, kWidth * 4);
    record.untimed = 1;
    CFormatConverter reference;
    reference.SetSourceType(32);
    reference.SetDestinationType('v210');
    reference.LoadTables();
    framebench::AlignedBuffer card(static_cast<uint32_t>(framebench::V210Row(kWidth)) * kHeight);
    int64_t n = 0;
    framebench::RunBesideReference(
        state, static_cast<uint32_t>(framebench::V210Row(kWidth)) * kHeight, "convert", [&] { road.Play(record, n++); },
        [&] {
            reference.CConvertFrame(record.srcData, kWidth, kHeight, kWidth * 4, card.data(0), kWidth, kHeight,
                                    static_cast<uint32_t>(framebench::V210Row(kWidth)));
        });
}
BENCHMARK(BM_ArgbOnV210Mode)->Unit(benchmark::kMillisecond);

void BM_2vuyOn2vuyModeWithBurnIn(benchmark::State& state) {
    Road road("1080i29.97   8 Bit");
    road.muxer.answers.burnInEnabled = true;
    road.muxer.answers.burnInMode = 1;
    const DecompressRecord record = Source(road, '2vuy', kWidth * 2);
    int64_t n = 0;
    framebench::RunBesideMemcpy(state, kWidth * 2 * kHeight, [&] { road.Play(record, n++); });
}
BENCHMARK(BM_2vuyOn2vuyModeWithBurnIn)->Unit(benchmark::kMillisecond);

void BM_AlignedV210OnV210Mode(benchmark::State& state) {
    Road road("1080i29.97 10 Bit");
    const DecompressRecord record = Source(road, 'v210', static_cast<uint32_t>(framebench::V210Row(kWidth)));
    int64_t n = 0;
    framebench::RunBesideMemcpy(state, static_cast<uint32_t>(framebench::V210Row(kWidth)) * kHeight, [&] { road.Play(record, n++); });
}
BENCHMARK(BM_AlignedV210OnV210Mode)->Unit(benchmark::kMillisecond);

void BM_2KPictureOn1080Mode(benchmark::State& state) {
    Road road("1080psf24   8 Bit");
    constexpr uint32_t k2KWidth = 2048;
    const DecompressRecord record =
        road.feeder.Timed(road.feeder.Frame(k2KWidth, kHeight, '2vuy', k2KWidth * 2, 0x60), 0, 1000, 24000);
    int64_t n = 0;
    framebench::RunBesideMemcpy(state, kWidth * 2 * kHeight, [&] { road.Play(record, n++); });
}
BENCHMARK(BM_2KPictureOn1080Mode)->Unit(benchmark::kMillisecond);

}  // namespace
