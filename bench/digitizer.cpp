// The capture digitizer's hand-out against the recording Muxer: per frame the
// Muxer delivers a captured frame (on this thread), the client polls
// CompressDone and gives the buffer back with ReleaseCompressBuffer.
// Uncompressed frames are handed out in place, so they are reported beside
// memcpy of the frame; DV frames beside the layer's CompressSequenceFrame of
// the same picture, with "format_period" their time over one frame period of
// their format; the host-scaled 320×240 case beside memcpy of the frame.
#include <cstring>
#include <vector>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "classes/mavkhost.h"
#include "componentsupport/media/line21captioner.h"
#include "framebench.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/componentcall.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/hostscaler.h"
#include "quicktime/hosttime.h"
#include "quicktime/imagesequences.h"
#include "quicktime/memory.h"
#include "quicktime/process.h"

namespace {

using namespace QYX::VDO;

struct Setup {
    int32_t videoFormat, frameRate, frameGeometry, standard, bufferFormat;
    OSType subtype;
    OSType type;
    int16_t height, width;
    bool afterRefusedJpeg;
};

// A digitizer open on a recording Muxer, capturing one frame object over and over.
class Rig {
public:
    explicit Rig(const Setup& s) {
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature('ZbDw');
        muxer_.answers.settings.videoFormat = s.videoFormat;
        muxer_.answers.settings.frameRate = s.frameRate;
        muxer_.answers.settings.frameGeometry = s.frameGeometry;
        muxer_.answers.settings.standard = s.standard;
        muxer_.answers.settings.videoInFormat = muxer_.answers.settings.videoOutFormat = s.bufferFormat;
        muxersim::RegisterMuxerComponent(&muxer_);
        quicktime::RegisterDVCodecs();
        quicktime::RegisterHostScaler();
        const QYX::VDO::Brisa::DigitizerComponents components = QYX::VDO::Brisa::RegisterDigitizer();
        OpenAComponent(s.subtype == 'v210' ? components.v210 : components.twoVuy, &instance_);
        Rect bounds{0, 0, s.height, s.width};
        if (s.afterRefusedJpeg)
            CallComponent(instance_, kVDSetCompressionSelect, OSType{'jpeg'}, int16_t{24}, &bounds, 0x200u, 0u, 0);
        CallComponent(instance_, kVDSetCompressionSelect, s.type, int16_t{24}, &bounds, 0x200u, 0u, 0);
        CallComponent(instance_, kVDSetCompressionOnOffSelect, true);
        CallComponent(instance_, kVDCompressOneFrameAsyncSelect);

        QYX::Brisa::Settings card;
        muxer_.GetSettings(card);
        rowBytes_ = card.GetRowBytes(true);
        pixels_.resize(static_cast<size_t>(card.GetFrameSize(true)));
        for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<char>(i % 2 ? 16 + i % 219 : 128);
        if (s.videoFormat == 32) {
            CMAVKLine21Captioner captioner;
            std::memcpy(&pixels_[1440], captioner.EncodeLine(0x14, 0x2C), 1440);
            std::memcpy(&pixels_[2880], captioner.EncodeLine(0x20, 0x20), 1440);
        }
        frame_.buffer = pixels_.data();
        CRP188 tc(4, 3, 2, 1, kTimecodeFormat30);
        tc.GetRP188Reg(frame_.GetFrameInfo().rp188);
        frame_.GetFrameInfo().rp188.DBB = (1u << 17) | (1u << 22);
    }
    ~Rig() {
        CloseComponent(instance_);
        quicktime::ResetComponentsForTests();
    }

    // The Muxer's delivery, the client's poll and its release; the size
    // handed out.
    int32_t OneFrame() {
        frame_.GetFrameInfo().hostTime = AudioGetCurrentHostTime();
        frame_.GetFrameInfo().frameNumber++;
        muxer_.DeliverCapturedFrame(&frame_);
        uint8_t queued = 0;
        Ptr data = nullptr;
        int32_t size = 0;
        TimeRecord time;
        CallComponent(instance_, kVDCompressDoneSelect, &queued, &data, &size, nullptr, &time);
        benchmark::DoNotOptimize(data);
        CallComponent(instance_, kVDReleaseCompressBufferSelect, data);
        if (frame_.GetFrameInfo().frameNumber % 1024 == 0) muxer_.ClearCalls();
        return data ? size : 0;
    }
    char* Picture(int firstLine) { return pixels_.data() + static_cast<size_t>(firstLine) * rowBytes_; }
    int32_t RowBytes() const { return rowBytes_; }
    size_t FrameBytes() const { return pixels_.size(); }

private:
    muxersim::RecordingMuxer muxer_;
    ComponentInstance instance_ = nullptr;
    std::vector<char> pixels_;
    int32_t rowBytes_ = 0;
    QYX::Mux::Brisa::FrameIn frame_;
};

// The layer's own compression of the picture the digitizer compresses.
class DirectCompression {
public:
    DirectCompression(char* picture, int32_t rowBytes, int16_t height, int16_t width, OSType type)
        : rect_{0, 0, height, width}, data_(1 << 20) {
        QTNewGWorldFromPtr(&world_, '2vuy', &rect_, picture, rowBytes);
        description_ = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
        CompressSequenceBegin(&sequence_, GetGWorldPixMap(world_), nullptr, &rect_, nullptr, 0, type,
                              FindSpecifiedComponent('imco', type, 'appl'), 0x200, 0, 0, nullptr, 0, description_);
    }
    ~DirectCompression() {
        CDSequenceEnd(sequence_);
        DisposeHandle(reinterpret_cast<Handle>(description_));
        DisposeGWorld(world_);
    }
    void OneFrame() {
        int32_t size = 0;
        uint8_t similarity = 0;
        CompressSequenceFrame(sequence_, GetGWorldPixMap(world_), &rect_, 0, data_.data(), &size, &similarity, nullptr);
        benchmark::DoNotOptimize(data_.data());
    }

private:
    Rect rect_;
    std::vector<char> data_;
    GWorldPtr world_ = nullptr;
    ImageDescriptionHandle description_ = nullptr;
    ImageSequence sequence_ = 0;
};

// One frame first: a set-up that hands out nothing measures nothing.
bool HandsOut(benchmark::State& state, Rig& rig, int32_t size) {
    const int32_t handed = rig.OneFrame();
    if (handed != size) state.SkipWithError("the digitizer did not hand out the frame it was set up for");
    return handed == size;
}

void InPlace(benchmark::State& state, const Setup& setup, int32_t size) {
    Rig rig(setup);
    if (!HandsOut(state, rig, size)) return;
    framebench::RunBesideMemcpy(state, rig.FrameBytes(), [&] { rig.OneFrame(); });
}

void Compressed(benchmark::State& state, const Setup& setup, int firstLine, int16_t height, int16_t width,
                double framePeriodSeconds) {
    Rig rig(setup);
    if (!HandsOut(state, rig, setup.type == 'dvc ' ? 120000 : 240000)) return;
    DirectCompression direct(rig.Picture(firstLine), rig.RowBytes(), height, width, setup.type);
    framebench::RunBesideReference(state, rig.FrameBytes(), "compress", [&] { rig.OneFrame(); },
                                   [&] { direct.OneFrame(); });
    state.counters["format_period"] =
        state.counters["quarter_period"].value * framebench::kQuarterFramePeriodSeconds / framePeriodSeconds;
}

void BM_Digitizer_v210_1080_InPlace(benchmark::State& state) {
    InPlace(state, {2, 4, 0, 0, 0, 'v210', 'v210', 1080, 1920, false}, 1080 * 5120);
}
void BM_Digitizer_2vuy_525_FromFifthLine(benchmark::State& state) {
    InPlace(state, {32, 4, 2, 2, 1, '2vuy', '2vuy', 480, 720, false}, 480 * 1440);
}
void BM_Digitizer_2vuy_525_Scaled320x240(benchmark::State& state) {
    InPlace(state, {32, 4, 2, 2, 1, '2vuy', '2vuy', 240, 320, true}, 240 * 640);
}
void BM_Digitizer_dvc_WithCaptions(benchmark::State& state) {
    Compressed(state, {32, 4, 2, 2, 1, '2vuy', 'dvc ', 480, 720, false}, 4, 480, 720, 1001.0 / 30000.0);
}
void BM_Digitizer_dvhp_720p_WithSubcode(benchmark::State& state) {
    Compressed(state, {4, 2, 1, 1, 9, '2vuy', 'dvhp', 720, 1280, false}, 0, 720, 960, 1001.0 / 60000.0);
}

BENCHMARK(BM_Digitizer_v210_1080_InPlace)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Digitizer_2vuy_525_FromFifthLine)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Digitizer_2vuy_525_Scaled320x240)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Digitizer_dvc_WithCaptions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digitizer_dvhp_720p_WithSubcode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
