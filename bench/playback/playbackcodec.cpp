// The playback codec's road on a simulated card: each frame decompressed
// through DecompressSequenceFrameWhen on the video output's 'TarX' world,
// handed to the video output, taken by the stepped simulated Muxer and
// written by DMA into the card's output frame memory; one period a frame.
// - 1080 '2vuy' on a '2vuy' mode;
// - 1080 ARGB on the RGB mode ('raw ' sources open only on RGB modes),
//   whose references first convert the frame with CConvertFrame into the
//   card's format;
// - an NTSC DV frame through the conversion buffers, whose references first
//   decode it with the layer's DV decompressor into a 525 '2vuy' frame.
// Each is timed beside two references in the same run:
// - "muxer": the same Muxer road without the codec and the video output (a
//   second Muxer on the card, asked for a frame as the video output asks, by
//   NotifyFramesQueued and one period, whose client hands each lent frame
//   back at once with the card-ready picture). It pays what the Muxer does
//   for any client: the hand-offs to its thread, its period and the DMA.
//   "vs_muxer" over 1 is the codec's and the video output's own share;
// - "dma": the card's DMA of the card-ready picture alone, so that
//   "muxer_ms" less "dma_ms" is the Muxer's own cost of a frame.
// "cpu_vs_muxer" and "cpu_vs_dma" are the same ratios in the process's CPU
// time, which a loaded machine disturbs less than the wall time.
// "quarter_period" is the road's time a frame over a quarter 29.97 period.
// Frames lie in frame memory, as the movie layer reads samples into it.
// Each routine plays its frames in blocks of kBlockFrames in a row, as a
// road plays frame after frame, the three blocks of an iteration in each
// order in turn: both Muxers write the same two card frames, so a routine
// that follows another finds them in the cache, and each must follow each
// as often. A block of each runs untimed first, so that the first frames'
// set-up, timed on its own by the player's benchmark, stays out.
// "vs_muxer_median" is the median of the blocks' ratios. The '2vuy' road
// runs on one frame, which every routine finds in the cache, so that the
// road's own costs weigh most, and on a ring of kRingFrames different
// frames, as a movie's samples are, which come from memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cardsim/simbus.h"
#include "classes/mavkcard.h"
#include "classes/mavksimcards.h"
#include "clock/clockcomponent.h"
#include "formatconverter/formatconverter.h"
#include "framebench.h"
#include "muxer/simmuxerregistration.h"
#include "playbackcodec/playbackcodec.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "videoout/videooutput.h"

namespace {

using QYX::Mux::Brisa::FrameOut;
using quicktime::FrameMemory;

// Any board type; a card frame the Muxer never uses, for the reference's DMA.
constexpr uint16_t kAnyBoardType = 0xFFFF;
constexpr uint32_t kSpareCardFrame = muxersim::SimMuxer::kOutputCardFrames;

void Completed(OSErr, int16_t, intptr_t refcon) { ++*reinterpret_cast<int64_t*>(refcon); }

// The card, its Muxer, the video output begun on a mode and a sequence of
// the description on its world.
class Road {
public:
    Road(const char* modeName, OSType type, int16_t width, int16_t height, int16_t depth, FrameMemory& first)
        : cards_{MAVKSimCardConfig(BOARD_ID_TARN2)},
          muxer_(std::make_unique<muxersim::ScopedSimMuxer>()),
          card_(0, false, kAnyBoardType) {
        quicktime::SetProcessSignature('TVOD');
        quicktime::RegisterBaseVideoOutput();
        quicktime::RegisterMicrosecondClock();
        quicktime::RegisterDVCodecs();
        QYX::VO::Brisa::RegisterClock();
        pbcodec::RegisterPlaybackCodec();
        OpenAComponent(QYX::VO::Brisa::RegisterVideoOutput(), &videoOut_);
        auto& output = *static_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentInstanceStorage(videoOut_));
        for (const auto& [number, info] : output.ModeTable())
            if (std::string(info.name) == modeName) QTVideoOutputSetDisplayMode(videoOut_, number);
        QTVideoOutputBegin(videoOut_);
        description_ = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
        ImageDescription& d = **description_;
        d.idSize = sizeof(ImageDescription);
        d.cType = type;
        d.width = width;
        d.height = height;
        d.depth = depth;
        GWorldPtr world = nullptr;
        QTVideoOutputGetGWorld(videoOut_, &world);
        ok_ = DecompressSequenceBeginS(&sequence_, description_, first.data(), static_cast<int32_t>(first.size()),
                                       world, nullptr, nullptr, nullptr, 0, nullptr, 0, codecNormalQuality,
                                       anyCodec) == noErr;
    }
    ~Road() {
        CDSequenceEnd(sequence_);
        QTVideoOutputEnd(videoOut_);
        CloseComponent(videoOut_);
        DisposeHandle(reinterpret_cast<Handle>(description_));
        muxer_.reset();
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }
    bool ok() const { return ok_ && static_cast<bool>(*muxer_); }
    ImageDescriptionHandle description() const { return description_; }

    // One frame down the road and one period of the card.
    void Play(FrameMemory& data) {
        ICMFrameTimeRecord time;
        time.value = wide::from(frames_ * 1001);
        time.scale = 30000;
        time.duration = 1001;
        time.rate = 0x10000;
        ICMCompletionProcRecord completion{Completed, reinterpret_cast<intptr_t>(&completed_)};
        DecompressSequenceFrameWhen(sequence_, data.data(), static_cast<int32_t>(data.size()), 0, nullptr,
                                    &completion, &time);
        ++frames_;
        muxer_->get()->Step(1);
    }
    // The DMA the Muxer makes of a card-ready frame.
    void Dma(const char* frame, size_t bytes) {
        card_.DmaWrite(MAVK_DMA1, kSpareCardFrame, reinterpret_cast<uint32_t*>(const_cast<char*>(frame)), 0,
                       static_cast<uint32_t>(bytes));
    }
    // The card's frame-buffer format and size on screen now.
    QYX::Brisa::DecompressRecord Shown() const { return muxer_->get()->ShownFrames().back().record; }
    int64_t Behind() const { return frames_ - completed_; }

private:
    cardsim::ScopedSimCards cards_;
    std::unique_ptr<muxersim::ScopedSimMuxer> muxer_;
    CMAVKCard card_;
    ComponentInstance videoOut_ = nullptr;
    ImageDescriptionHandle description_ = nullptr;
    ImageSequence sequence_ = 0;
    bool ok_ = false;
    int64_t frames_ = 0;
    int64_t completed_ = 0;
};

// A second Muxer on the road's card with a client that stands for a video
// output with nothing to do: each frame lent gets the card-ready picture and
// goes straight back. It takes the card's format as the road's video output
// set it.
class BareMuxerClient {
public:
    BareMuxerClient() : muxer_(muxersim::SimMuxer::Open()) {
        if (!muxer_) return;
        id_ = muxer_->OpenClient();
        muxer_->AcquireChannel(id_, QYX::Mux::Brisa::kMuxerOutput);
        muxer_->SetTransferMode(id_, 0);
        muxer_->SetFrameCallback(id_, Callback, this);
        muxer_->StartStreaming(id_);
    }
    ~BareMuxerClient() {
        if (!muxer_) return;
        muxer_->StopStreaming(id_);
        muxer_->ClearFrameCallback(id_);
        muxer_->CloseClient(id_);
    }
    bool ok() const { return muxer_ != nullptr; }

    // Pictures are handed on as the road's video output handed on `shown`:
    // the same size, rows and format (the Muxer refuses a picture without them).
    void DescribeAs(const QYX::Brisa::DecompressRecord& shown) {
        const bool converted = shown.fbData != nullptr;
        shape_ = {converted ? shown.fbSize : shown.srcDataSize, converted ? shown.fbRowBytes : shown.srcRowBytes,
                  converted ? shown.fbWidth : shown.srcWidth, converted ? shown.fbHeight : shown.srcHeight,
                  converted ? shown.fbFormat : shown.srcFormat};
    }

    // One card-ready frame asked for as the video output asks, and one period.
    void Play(const char* picture) {
        picture_ = picture;
        muxer_->NotifyFramesQueued();
        muxer_->Step(1);
    }

private:
    static int32_t Callback(void* refcon, uint32_t message, void* frame) {
        auto* self = static_cast<BareMuxerClient*>(refcon);
        if (message == QYX::Mux::Brisa::kMuxerFrameNew && self->picture_) {
            auto* out = static_cast<FrameOut*>(frame);
            QYX::Brisa::DecompressRecord& record = *out->GetRecordSlot();
            record.fbData = const_cast<char*>(self->picture_);
            record.fbSize = self->shape_.bytes;
            record.fbRowBytes = self->shape_.rowBytes;
            record.fbWidth = self->shape_.width;
            record.fbHeight = self->shape_.height;
            record.fbFormat = self->shape_.format;
            out->sequenceNumber = ++self->sequence_;
            out->attachedRecord = 2;
            out->GetFrameInfo().repeatCount = 1;
            self->picture_ = nullptr;
        }
        self->muxer_->ReleaseFrame(static_cast<QYX::Mux::Brisa::Frame*>(frame));
        return 0;
    }

    struct Shape {
        uint32_t bytes = 0, rowBytes = 0, width = 0, height = 0;
        OSType format = 0;
    };

    std::unique_ptr<muxersim::SimMuxer> muxer_;
    QYX::Mux::Brisa::MuxerClient id_ = 0;
    Shape shape_;
    const char* picture_ = nullptr;
    uint32_t sequence_ = 0;
};

FrameMemory Noise(size_t bytes) {
    framebench::AlignedBuffer noise(bytes);
    FrameMemory frame(bytes);
    std::memcpy(frame.data(), noise.data(0), bytes);
    return frame;
}

constexpr size_t kBlockFrames = 16;
// A block of each routine an iteration: enough for the medians to stand on
// a shared machine; the slower roads take fewer.
constexpr int kBlocks = 300;
constexpr int kSlowRoadBlocks = 60;
// 128 MB of frames: more than the caches hold.
constexpr int kRingFrames = 32;

// Frames that each routine walks in turn, in the same order.
class FrameRing {
public:
    explicit FrameRing(FrameMemory frame) { frames_.push_back(std::move(frame)); }
    FrameRing(size_t count, size_t bytes) {
        for (size_t i = 0; i < count; ++i) frames_.push_back(Noise(bytes));
    }
    FrameMemory& front() { return frames_.front(); }
    // Each routine's own place in the ring.
    class Walk {
    public:
        explicit Walk(FrameRing& ring) : ring_(ring) {}
        FrameMemory& Next() { return ring_.frames_[next_++ % ring_.frames_.size()]; }

    private:
        FrameRing& ring_;
        size_t next_ = 0;
    };

private:
    std::vector<FrameMemory> frames_;
};

// How a reference makes a frame card-ready: `prepare` writes `picture` from
// the frame given.
struct CardReady {
    const char* picture;
    std::function<void(FrameMemory&)> prepare;
};

// The frame itself is card-ready.
CardReady AsItIs() {
    return {nullptr, [](FrameMemory&) {}};
}

// The road beside its two references, in blocks; "cpu_vs_muxer" and
// "cpu_vs_dma" are the ratios of CPU time.
void RunBesideMuxerAndDma(benchmark::State& state, size_t bytes, Road& road, BareMuxerClient& bare, FrameRing& ring,
                          size_t pictureBytes, const CardReady& forMuxer, const CardReady& forDma) {
    FrameRing::Walk roadFrames(ring), muxerFrames(ring), dmaFrames(ring);
    const auto picture = [](const CardReady& ready, FrameMemory& frame) {
        ready.prepare(frame);
        return ready.picture ? ready.picture : frame.data();
    };
    const auto playRoad = [&] { road.Play(roadFrames.Next()); };
    const auto playMuxer = [&] { bare.Play(picture(forMuxer, muxerFrames.Next())); };
    const auto playDma = [&] { road.Dma(picture(forDma, dmaFrames.Next()), pictureBytes); };
    playRoad();
    bare.DescribeAs(road.Shown());
    for (size_t i = 0; i < kBlockFrames; ++i) {
        playRoad();
        playMuxer();
        playDma();
    }
    framebench::CpuTime roadTime, muxerTime, dmaTime;
    framebench::RunBesideReferences(state, bytes, roadTime.Of(playRoad),
                                    {{"muxer", muxerTime.Of(playMuxer)}, {"dma", dmaTime.Of(playDma)}},
                                    kBlockFrames);
    if (road.Behind() > 2) state.SkipWithError("frames were not completed");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["cpu_vs_muxer"] = ratio(roadTime.seconds(), muxerTime.seconds());
    state.counters["cpu_vs_dma"] = ratio(roadTime.seconds(), dmaTime.seconds());
}

// range(0): the frames in the ring.
void BM_2vuyOn2vuyMode(benchmark::State& state) {
    constexpr size_t kBytes = 3840 * 1080;
    FrameRing ring(static_cast<size_t>(state.range(0)), kBytes);
    Road road("1080i29.97   8 Bit", '2vuy', 1920, 1080, 24, ring.front());
    BareMuxerClient bare;
    if (!road.ok() || !bare.ok()) return state.SkipWithError("no road");
    RunBesideMuxerAndDma(state, kBytes, road, bare, ring, kBytes, AsItIs(), AsItIs());
}
BENCHMARK(BM_2vuyOn2vuyMode)
    ->Arg(1)
    ->Arg(kRingFrames)
    ->Iterations(kBlocks)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_ArgbOnRGBMode(benchmark::State& state) {
    constexpr size_t kBytes = 7680 * 1080;
    FrameRing ring(1, kBytes);
    Road road("1080i29.97  RGBA", 'raw ', 1920, 1080, 32, ring.front());
    BareMuxerClient bare;
    if (!road.ok() || !bare.ok()) return state.SkipWithError("no road");
    road.Play(ring.front());
    const QYX::Brisa::DecompressRecord card = road.Shown();
    std::vector<char> converted(card.fbSize);
    CFormatConverter converter;
    converter.SetSourceType(32);
    converter.SetDestinationType(card.fbFormat);
    converter.LoadTables();
    const CardReady convert{converted.data(), [&](FrameMemory& frame) {
                                converter.CConvertFrame(frame.data(), 1920, 1080, 7680, converted.data(),
                                                        card.fbWidth, card.fbHeight, card.fbRowBytes);
                            }};
    RunBesideMuxerAndDma(state, kBytes, road, bare, ring, converted.size(), convert, convert);
}
BENCHMARK(BM_ArgbOnRGBMode)->Iterations(kSlowRoadBlocks)->Unit(benchmark::kMillisecond)->UseManualTime();

// An NTSC DV frame of noise, by the layer's own compressor.
FrameMemory NTSCDVFrame() {
    quicktime::RegisterDVCodecs();
    const Rect bounds{0, 0, 480, 720};
    GWorldPtr picture = nullptr;
    QTNewGWorld(&picture, '2vuy', &bounds);
    const PixMap& pm = **GetGWorldPixMap(picture);
    const FrameMemory noise = Noise(size_t{1440} * 480);
    for (int y = 0; y < 480; ++y) std::memcpy(pm.baseAddr + y * pm.rowBytes, noise.data() + y * 1440, 1440);
    Handle description = NewHandleClear(sizeof(ImageDescription));
    FrameMemory frame(120000);
    ImageSequence compress = 0;
    int32_t size = 0;
    CompressSequenceBegin(&compress, GetGWorldPixMap(picture), nullptr, nullptr, nullptr, 0, 'dvc ', anyCodec,
                          codecNormalQuality, 0, 0, nullptr, 0, reinterpret_cast<ImageDescriptionHandle>(description));
    CompressSequenceFrame(compress, GetGWorldPixMap(picture), nullptr, 0, frame.data(), &size, nullptr, nullptr);
    CDSequenceEnd(compress);
    DisposeHandle(description);
    DisposeGWorld(picture);
    quicktime::ResetComponentsForTests();
    return frame;
}

constexpr size_t kNTSCCardBytes = size_t{1440} * 486;

// The layer's DV decoder of a description into the top of a 525 card frame
// of its own. Each reference has one, so that no decoder runs warmer than
// the road's, once an iteration.
class CardFrameDecoder {
public:
    CardFrameDecoder(ImageDescriptionHandle description, FrameMemory& frame) : card_(kNTSCCardBytes) {
        const Rect bounds{0, 0, 480, 720};
        QTNewGWorldFromPtr(&target_, '2vuy', &bounds, card_.data(), 1440);
        DecompressSequenceBeginS(&sequence_, description, frame.data(), static_cast<int32_t>(frame.size()), target_,
                                 nullptr, nullptr, nullptr, 0, nullptr, 0, codecMaxQuality, anyCodec);
    }
    ~CardFrameDecoder() {
        CDSequenceEnd(sequence_);
        DisposeGWorld(target_);
    }
    CardFrameDecoder(const CardFrameDecoder&) = delete;
    CardFrameDecoder& operator=(const CardFrameDecoder&) = delete;

    CardReady Ready() {
        return {card_.data(), [this](FrameMemory& frame) {
                    DecompressSequenceFrameS(sequence_, frame.data(), static_cast<int32_t>(frame.size()), 0,
                                             nullptr, nullptr);
                }};
    }

private:
    std::vector<char> card_;
    GWorldPtr target_ = nullptr;
    ImageSequence sequence_ = 0;
};

void BM_NTSCDVThroughConversion(benchmark::State& state) {
    FrameRing ring(NTSCDVFrame());
    Road road("525i29.97   8 Bit", 'dvc ', 720, 480, 24, ring.front());
    BareMuxerClient bare;
    if (!road.ok() || !bare.ok()) return state.SkipWithError("no road");
    CardFrameDecoder forMuxer(road.description(), ring.front()), forDma(road.description(), ring.front());
    RunBesideMuxerAndDma(state, kNTSCCardBytes, road, bare, ring, kNTSCCardBytes, forMuxer.Ready(), forDma.Ready());
}
BENCHMARK(BM_NTSCDVThroughConversion)->Iterations(kSlowRoadBlocks)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
