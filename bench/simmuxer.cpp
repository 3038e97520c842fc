// One period of the simulated Muxer in stepped mode, beside memcpy of the same
// 1080 frame: an output period (the frame lent, handed back ready, written
// into card memory by DMA and put on the output frame register) and a capture
// period (the picture, already in card memory, read by DMA into a captured
// frame and handed to the client). Goal: each at most 1.5x memcpy
// ("vs_copy_median", the median of the iterations' ratios to a copy of the
// frame made in turn with the period).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "framebench.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/components/components.h"

namespace {

using QYX::Mux::Brisa::FrameOut;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;

struct Format {
    MAVKFrameBufferFormat buffer;
    int rowBytes;
};
const Format kFormats[] = {{MAVK_FBF_8BIT_YCBCR, framebench::TwoVuyRow(1920)},
                               {MAVK_FBF_10BIT_YCBCR, framebench::V210Row(1920)}};

// A client that hands every frame back at once, output frames filled with
// one ready picture.
struct Client {
    muxersim::SimMuxer* muxer;
    std::vector<char>* picture;
    int rowBytes;

    static int32_t Callback(void* refcon, uint32_t message, void* frame) {
        auto* self = static_cast<Client*>(refcon);
        if (message == QYX::Mux::Brisa::kMuxerFrameNew) {
            auto* out = static_cast<FrameOut*>(frame);
            QYX::Brisa::DecompressRecord& record = *out->GetRecordSlot();
            record.srcData = self->picture->data();
            record.srcDataSize = static_cast<uint32_t>(self->picture->size());
            record.srcRowBytes = static_cast<uint32_t>(self->rowBytes);
            record.srcHeight = 1080;
            out->attachedRecord = 2;
            out->GetFrameInfo().repeatCount = 1;
            self->muxer->ReleaseFrame(out);
        } else if (message == QYX::Mux::Brisa::kMuxerFrameComplete) {
            self->muxer->ReleaseFrame(static_cast<FrameOut*>(frame));
        } else {
            self->muxer->ReleaseFrame(static_cast<QYX::Mux::Brisa::FrameIn*>(frame));
        }
        return 0;
    }
};

void Period(benchmark::State& state, int32_t direction) {
    const Format& format = kFormats[state.range(0)];
    cardsim::ScopedSimCards cards{MAVKSimCardConfig(BOARD_ID_TARN2)};
    {
        muxersim::ScopedSimMuxer muxer;
        muxersim::SimMuxer& m = *muxer.get();
        QYX::Brisa::Settings settings;
        settings.videoFormat = MAVK_FORMAT_1080i_5994;
        settings.frameRate = MAVK_FRAMERATE_2997;
        settings.frameGeometry = MAVK_FG_1920x1080;
        settings.standard = MAVK_STANDARD_1080;
        settings.videoInFormat = settings.videoOutFormat = static_cast<int32_t>(format.buffer);
        m.ApplySettings(0, direction, settings);

        const size_t frameBytes = size_t(format.rowBytes) * 1080;
        std::vector<char> picture(frameBytes, 0x40);
        Client client{&m, &picture, format.rowBytes};
        const auto id = m.OpenClient();
        m.AcquireChannel(id, direction);
        m.SetTransferMode(id, direction == kMuxerInput ? 1 : 0);
        m.SetFrameCallback(id, Client::Callback, &client);
        m.StartStreaming(id);
        // The signal's pictures stand in card memory once its frames have gone round.
        m.Step(2 * muxersim::SimMuxer::kInputCardFrames);

        // The period and the copy take turns at going first, and the ratio
        // of each iteration's pair is kept: their median stands up to a
        // loaded machine that the ratio of totals does not.
        framebench::AlignedBuffer from(frameBytes), to(frameBytes);
        framebench::RunBesideReference(state, frameBytes, "copy", [&] { m.Step(1); }, [&] {
            std::memcpy(to.data(), from.data(), frameBytes);
            benchmark::DoNotOptimize(to.data());
        });
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));

        m.StopStreaming(id);
        m.ClearFrameCallback(id);
        m.CloseClient(id);
    }
    quicktime::ResetComponentsForTests();
}

void OutputPeriod(benchmark::State& state) { Period(state, kMuxerOutput); }
void CapturePeriod(benchmark::State& state) { Period(state, kMuxerInput); }

// 0: '2vuy', 1: 'v210'.
BENCHMARK(OutputPeriod)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CapturePeriod)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
