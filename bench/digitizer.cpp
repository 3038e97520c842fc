// The capture digitizer's hand-out against the recording Muxer: per frame the
// Muxer delivers a captured frame (on this thread), the client polls
// CompressDone and gives the buffer back with ReleaseCompressBuffer.
// Uncompressed frames are handed out in place, so they are reported beside
// memcpy of the frame; DV frames beside the layer's CompressSequenceFrame of
// the same picture, with "format_period" their time over one frame period of
// their format; the host-scaled 320×240 case beside memcpy of the frame.
// The 1080 'v210' capture into a movie file adds each frame handed out to a
// movie made with its storage, which queues it for the file's writer, before
// giving it back; "cpu_vs_memcpy" is the CPU time of the hand-out and the add
// on this thread, and of the writer's threads until the save has every frame
// on the file and on the disk, over memcpy's of the frame (goal: at most 1.5);
// "writer_vs_memcpy" the writer's part, timed once its ring has its pages.
// at_frame_rate:1 hands a frame out each 1001/30000 s, as the card does (10 s);
// at_frame_rate:0 one after another, faster than a disk that makes what it
// takes safe each second keeps up with: the queue runs full and holds frames
// for longer than a disk should, so the writer keeps them outside the program
// as it does through a stall ("samples_kept", of 300; "waits_for_room", adds
// that found the queue full). The Muxer's frames lie in frame memory,
// block-aligned as the simulated Muxer's are.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "classes/mavkhost.h"
#include "componentsupport/media/line21captioner.h"
#include "framebench.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/time/hosttime.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/toolbox/process.h"
#include "support/description.h"
#include "support/outsidefolder.h"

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
        for (size_t i = 0; i < pixels_.size(); ++i) pixels_.data()[i] = static_cast<char>(i % 2 ? 16 + i % 219 : 128);
        if (s.videoFormat == 32) {
            CMAVKLine21Captioner captioner;
            std::memcpy(pixels_.data() + 1440, captioner.EncodeLine(0x14, 0x2C), 1440);
            std::memcpy(pixels_.data() + 2880, captioner.EncodeLine(0x20, 0x20), 1440);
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

    // The Muxer's delivery, the client's poll, what it does with the frame
    // (`use`) and its release; the size handed out.
    int32_t OneFrame(const std::function<void(Ptr, int32_t)>& use = {}) {
        frame_.GetFrameInfo().hostTime = AudioGetCurrentHostTime();
        frame_.GetFrameInfo().frameNumber++;
        muxer_.DeliverCapturedFrame(&frame_);
        uint8_t queued = 0;
        Ptr data = nullptr;
        int32_t size = 0;
        TimeRecord time;
        CallComponent(instance_, kVDCompressDoneSelect, &queued, &data, &size, nullptr, &time);
        benchmark::DoNotOptimize(data);
        if (use && data) use(data, size);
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
    quicktime::FrameMemory pixels_;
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

// A movie made with its storage in a folder of its own, one 'v210' track
// whose media writes each frame into the movie's file.
class CaptureMovie {
public:
    CaptureMovie(int16_t width, int16_t height) : description_('v210', width, height) {
        const std::string path = (folder_.path() / "capture.mov").string();
        QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref_, &refType_);
        CreateMovieStorage(ref_, refType_, 'TVOD', smSystemScript, createMovieFileDeleteCurFile, &storage_, &movie_);
        const Track track = NewMovieTrack(movie_, width << 16, height << 16, 0);
        media_ = NewTrackMedia(track, VideoMediaType, 30000, ref_, refType_);
    }
    ~CaptureMovie() {
        CloseMovieStorage(storage_);
        DisposeMovie(movie_);
        DisposeHandle(ref_);
    }
    bool ok() const { return media_ != nullptr; }
    OSErr Add(Ptr data, int32_t size) {
        return AddMediaSample2(media_, reinterpret_cast<const uint8_t*>(data), uint64_t(size), 1001, 0,
                               reinterpret_cast<SampleDescriptionHandle>(description_.get()), 1, 0, nullptr);
    }
    // Into the movie's file, once every frame is written there.
    OSErr Save() { return AddMovieToStorage(movie_, storage_); }
    bool WaitForRing() { return quicktime::WaitForMovieWriteQueue(movie_); }
    quicktime::SampleWriter::Figures QueueFigures() const {
        quicktime::SampleWriter::Figures figures;
        quicktime::MovieWriteQueueFigures(movie_, &figures);
        return figures;
    }

private:
    testsupport::OutsideFolder folder_;
    Handle ref_ = nullptr;
    OSType refType_ = 0;
    DataHandler storage_ = nullptr;
    Movie movie_ = nullptr;
    Media media_ = nullptr;
    testsupport::Description description_;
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
void BM_Digitizer_v210_1080_IntoMovieFile(benchmark::State& state) {
    const bool atFrameRate = state.range(0) != 0;
    Rig rig({2, 4, 0, 0, 0, 'v210', 'v210', 1080, 1920, false});
    if (!HandsOut(state, rig, 1080 * 5120)) return;
    CaptureMovie movie(1920, 1080);
    if (!movie.ok()) return state.SkipWithError("no movie to capture into");
    // The writer's ring gets its pages from the first frame on, beside the capture, which at the frame rate
    // comes round to them long after; this one may add faster, so it is timed from the next frame, once
    // they are there.
    OSErr err = noErr;
    rig.OneFrame([&](Ptr data, int32_t size) { err = movie.Add(data, size); });
    if (err != noErr || !movie.WaitForRing()) return state.SkipWithError("the first frame was not added");
    // This thread's parts apart; the writer's threads (the process's only others) whole, to the save.
    framebench::CpuTime captureTime(CLOCK_THREAD_CPUTIME_ID), copyTime(CLOCK_THREAD_CPUTIME_ID);
    const auto otherThreads = [] {
        return framebench::CpuTime::Now(CLOCK_PROCESS_CPUTIME_ID) - framebench::CpuTime::Now(CLOCK_THREAD_CPUTIME_ID);
    };
    const double othersBefore = otherThreads();
    framebench::AlignedBuffer from(rig.FrameBytes()), to(rig.FrameBytes());
    const auto capture = captureTime.Of(
        [&] { rig.OneFrame([&](Ptr data, int32_t size) { err = err ? err : movie.Add(data, size); }); });
    const auto copy = copyTime.Of([&] {
        std::memcpy(to.data(), from.data(), rig.FrameBytes());
        benchmark::DoNotOptimize(to.data());
    });
    if (atFrameRate) {
        using Clock = std::chrono::steady_clock;
        const auto framePeriod = std::chrono::nanoseconds(1001000000000LL / 30000);
        const Clock::time_point begun = Clock::now();
        int64_t frame = 0;
        for (auto _ : state) {
            std::this_thread::sleep_until(begun + frame++ * framePeriod);
            const Clock::time_point start = Clock::now();
            capture();
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            copy();
        }
    } else {
        framebench::RunBesideReference(state, rig.FrameBytes(), "copy", capture, copy);
    }
    const quicktime::SampleWriter::Figures figures = movie.QueueFigures();
    if (err == noErr) err = movie.Save();
    const double writerSeconds = otherThreads() - othersBefore;
    if (err != noErr) state.SkipWithError("a frame was not added or the movie not saved");
    const double copySeconds = copyTime.seconds();
    state.counters["cpu_vs_memcpy"] = copySeconds > 0 ? (captureTime.seconds() + writerSeconds) / copySeconds : 0;
    state.counters["writer_vs_memcpy"] = copySeconds > 0 ? writerSeconds / copySeconds : 0;
    state.counters["samples_kept"] = static_cast<double>(figures.samplesKept);
    state.counters["waits_for_room"] = static_cast<double>(figures.waitsForRoom);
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
// Each iteration writes a frame: 5.5 MB of disk a frame.
BENCHMARK(BM_Digitizer_v210_1080_IntoMovieFile)
    ->ArgName("at_frame_rate")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_Digitizer_2vuy_525_FromFifthLine)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Digitizer_2vuy_525_Scaled320x240)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Digitizer_dvc_WithCaptions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digitizer_dvhp_720p_WithSubcode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
