// The whole playback road on a simulated card: a decompression sequence on
// the video output's world, the playback codec, the video output, the
// simulated Muxer and the card's output frame memory, where each picture is
// checked while it is on screen.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/clock.h"
#include "Brisa/digitizerresources.h"
#include "Brisa/vdodigitizer.h"
#include "clock/clockcomponent.h"
#include "componentsupport/media/line21captioner.h"
#include "formatconverter/formatconverter.h"
#include "pbcodectest.h"
#include "platform/quicktime/movietestsupport.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/codecs/sequencetable.h"
#include "support/simmuxerfixture.h"

namespace pbcodectest {
namespace {

using QYX::Brisa::DecompressRecord;

constexpr TimeScale kScale = 30000;
constexpr int32_t kDuration = 1001;

class PlaybackEndToEnd : public simmuxertest::SimMuxerFixture {
protected:
    void SetUp() override {
        SimMuxerFixture::SetUp();
        Register();
    }
    void TearDown() override {
        Stop();
        EXPECT_EQ(completions.NotOnce(framesMade), std::vector<intptr_t>{}) << "frames not completed exactly once";
        SimMuxerFixture::TearDown();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }
    void Register() {
        quicktime::SetProcessSignature('TVOD');
        ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
        quicktime::RegisterMicrosecondClock();
        QYX::VO::Brisa::RegisterClock();
        quicktime::RegisterDVCodecs();
        videoOutComponent = QYX::VO::Brisa::RegisterVideoOutput();
        ASSERT_NE(videoOutComponent, nullptr);
        ASSERT_EQ(pbcodec::RegisterPlaybackCodec(), 24);
        ASSERT_EQ(OpenAComponent(videoOutComponent, &videoOut), noErr);
    }
    // Ends the sequence and the output, then closes the video output.
    void Stop() {
        if (sequence) {
            EXPECT_EQ(CDSequenceEnd(sequence), noErr);
        }
        sequence = 0;
        if (begun) {
            EXPECT_EQ(QTVideoOutputEnd(videoOut), noErr);
        }
        begun = false;
        if (videoOut) CloseComponent(videoOut);
        videoOut = nullptr;
    }
    QYX::VO::Brisa::VideoOutput& object() const {
        return *static_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentInstanceStorage(videoOut));
    }
    // Begins output on the mode of that name.
    void Begin(const char* mode) {
        int32_t number = 0;
        for (const auto& [n, info] : object().ModeTable())
            if (std::string(info.name) == mode) number = n;
        ASSERT_NE(number, 0) << mode;
        ASSERT_EQ(QTVideoOutputSetDisplayMode(videoOut, number), noErr);
        ASSERT_EQ(QTVideoOutputBegin(videoOut), noErr);
        begun = true;
    }
    // Begins on the mode of that name and starts a sequence of the
    // description on the video output's world.
    void Play(const char* mode, ImageDescriptionHandle description, std::vector<char>& first) {
        ASSERT_NO_FATAL_FAILURE(Begin(mode));
        GWorldPtr world = nullptr;
        ASSERT_EQ(QTVideoOutputGetGWorld(videoOut, &world), noErr);
        ASSERT_EQ(DecompressSequenceBeginS(&sequence, description, first.data(), static_cast<int32_t>(first.size()),
                                           world, nullptr, nullptr, nullptr, 0, nullptr, 0, codecNormalQuality,
                                           anyCodec),
                  noErr);
        codec = quicktime::detail::FindAnySequence(sequence)->codec();
        ComponentDescription chosen;
        ASSERT_EQ(GetComponentInfo(codec, &chosen, nullptr, nullptr, nullptr), noErr);
        ASSERT_EQ(chosen.componentManufacturer, pbcodec::kPlaybackCodecManufacturer);
    }
    // Frame n: timed at n frames, or untimed, or synchronous (no completion).
    enum class Kind { Timed, Untimed, Synchronous };
    OSErr Frame(std::vector<char>& data, int64_t n, Kind kind = Kind::Timed, Fixed rate = 0x10000) {
        ++framesMade;
        ICMCompletionProcRecord completion = completions.Record(n + 1);
        ICMFrameTimeRecord time;
        time.value = wide::from(n * kDuration);
        time.scale = kScale;
        time.duration = kDuration;
        time.rate = rate;
        if (kind == Kind::Synchronous) {
            completions.Skip(n + 1);
            return DecompressSequenceFrameWhen(sequence, data.data(), static_cast<int32_t>(data.size()), 0, nullptr,
                                               nullptr, nullptr);
        }
        return DecompressSequenceFrameWhen(sequence, data.data(), static_cast<int32_t>(data.size()), 0, nullptr,
                                           &completion, kind == Kind::Timed ? &time : nullptr);
    }
    // Runs periods; for each frame that went on screen, its time value and
    // the first bytes of its card frame while it was there.
    std::map<int64_t, std::string> Watch(uint32_t periods, size_t bytes) {
        std::map<int64_t, std::string> seen;
        for (uint32_t p = 0; p < periods; ++p) {
            muxer().Step(1);
            const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
            if (shown.empty() || !shown.back().attachedRecord || !shown.back().picture) continue;
            const auto* at = reinterpret_cast<const char*>(card().FrameMemory()) +
                             size_t{shown.back().cardFrame} * card().CurrentFrameBufferSize();
            seen.emplace(shown.back().record.frameTime.value.value(), std::string(at, bytes));
            lastShown = shown.back().record;
        }
        return seen;
    }

    Component videoOutComponent = nullptr;
    ComponentInstance videoOut = nullptr;
    ComponentInstance codec = nullptr;
    ImageSequence sequence = 0;
    bool begun = false;
    intptr_t framesMade = 0;
    DecompressRecord lastShown{};
    Completions completions;
};

// A '2vuy' or 32-bit frame whose bytes are its own.
std::vector<char> Picture(size_t bytes, int n) {
    std::vector<char> data(bytes);
    for (size_t b = 0; b < bytes; ++b) data[b] = static_cast<char>(b * 7 + b / 1440 * 3 + n * 29);
    return data;
}

TEST_F(PlaybackEndToEnd, NativeFramesStandInCardMemoryInOrder) {
    constexpr size_t kBytes = 1440 * 486;
    Description description('2vuy', 720, 486);
    std::vector<std::vector<char>> frames;
    for (int n = 0; n < 5; ++n) frames.push_back(Picture(kBytes, n));
    Play("525i29.97   8 Bit", description.get(), frames[0]);
    for (int n = 0; n < 5; ++n) ASSERT_EQ(Frame(frames[static_cast<size_t>(n)], n), noErr);
    const std::map<int64_t, std::string> seen = Watch(8, kBytes);
    ASSERT_EQ(seen.size(), 5u);
    int n = 0;
    for (const auto& [value, picture] : seen) {
        EXPECT_EQ(value, n * kDuration);
        EXPECT_TRUE(picture == std::string(frames[static_cast<size_t>(n)].data(), kBytes)) << "frame " << n;
        ++n;
    }
}

// The movie layer reads its next sample into the buffer of a frame that
// has completed, and a frame shown now completes before the Muxer writes it
// to the card: its picture must have left that buffer by then.
TEST_F(PlaybackEndToEnd, AFrameShownNowHasLeftItsBufferWhenItCompletes) {
    constexpr size_t kBytes = 1440 * 486;
    Description description('2vuy', 720, 486);
    std::vector<char> frame = Picture(kBytes, 4);
    const std::string picture(frame.data(), kBytes);
    Play("525i29.97   8 Bit", description.get(), frame);
    struct Reuse {
        std::vector<char>* buffer;
        std::atomic<int> completions{0};
    } reuse{&frame};
    ICMCompletionProcRecord completion{[](OSErr, int16_t, intptr_t refcon) {
                                                 auto* r = reinterpret_cast<Reuse*>(refcon);
                                                 // The next sample, read into the buffer given back.
                                                 std::fill(r->buffer->begin(), r->buffer->end(), char(0x11));
                                                 ++r->completions;
                                             },
                                             reinterpret_cast<intptr_t>(&reuse)};
    ASSERT_EQ(DecompressSequenceFrameWhen(sequence, frame.data(), static_cast<int32_t>(kBytes), 0, nullptr,
                                          &completion, nullptr),
              noErr);
    const std::map<int64_t, std::string> seen = Watch(3, kBytes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(reuse.completions, 1);
    EXPECT_TRUE(seen.begin()->second == picture) << "the card shows the frame, not the next sample";
}

TEST_F(PlaybackEndToEnd, ARGBFramesStandAsTheConverterGivesThem) {
    constexpr size_t kBytes = 2880 * 486;
    Description description('raw ', 720, 486, 32);
    std::vector<char> frame = Picture(kBytes, 3);
    Play("525i29.97  RGBA", description.get(), frame);
    ASSERT_EQ(Frame(frame, 0), noErr);
    const std::map<int64_t, std::string> seen = Watch(3, kBytes);
    ASSERT_EQ(seen.size(), 1u);
    // What the card holds: the picture converted to the card's format.
    std::vector<char> expected(lastShown.fbSize);
    CFormatConverter converter;
    converter.SetSourceType(32);
    converter.SetDestinationType(lastShown.fbFormat);
    converter.LoadTables();
    ASSERT_EQ(converter.CConvertFrame(frame.data(), 720, 486, 2880, expected.data(), lastShown.fbWidth,
                                      lastShown.fbHeight, lastShown.fbRowBytes),
              0);
    EXPECT_TRUE(seen.begin()->second == std::string(expected.data(), kBytes));
}

TEST_F(PlaybackEndToEnd, DVFramesStandAsTheLayerDecodesThem) {
    PatternWorld picture(720, 480);
    Description description('dvc ', 720, 480);
    std::vector<char> frame = CompressFrame(picture, 'dvc ', description.get());
    ASSERT_EQ(frame.size(), 120000u);
    const std::vector<char> decoded = DecodeFrame(frame, description.get(), '2vuy', 720, 480);
    Play("525i29.97   8 Bit", description.get(), frame);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(Frame(frame, n), noErr);
    const std::map<int64_t, std::string> seen = Watch(5, 1440 * 486);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [value, card] : seen) {
        // The 480 decoded rows stand together somewhere in the 486.
        const size_t offset = card.find(std::string(decoded.data(), 1440));
        ASSERT_NE(offset, std::string::npos) << value;
        ASSERT_EQ(offset % 1440, 0u);
        ASSERT_LE(offset / 1440, 6u);
        EXPECT_TRUE(card.compare(offset, decoded.size(), decoded.data(), decoded.size()) == 0) << value;
    }
}

TEST_F(PlaybackEndToEnd, FreeRunningPlayOfEveryKindWithFlushesAndRateChanges) {
    Stop();
    muxersim::SimMuxerOptions options;
    options.mode = muxersim::SimMuxerMode::Free;
    muxer_.reset();
    quicktime::ResetComponentsForTests();
    Restart(options);
    Register();
    constexpr size_t kBytes = 1440 * 486;
    Description description('2vuy', 720, 486);
    std::vector<char> frame = Picture(kBytes, 1);
    Play("525i29.97   8 Bit", description.get(), frame);
    int64_t n = 0;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(frame, n++, Kind::Synchronous), noErr);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(frame, n++, Kind::Untimed), noErr);
    for (const Fixed rate : {0x10000, 0x8000, -0x10000, 0x20000}) {
        for (int i = 0; i < 6; ++i) ASSERT_EQ(Frame(frame, n++, Kind::Timed, rate), noErr);
        ASSERT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    }
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(frame, n++, Kind::Untimed), noErr);
    // Every frame comes back once the card has shown or dropped it.
    const uint32_t deadline = TickCount() + 300;
    while (CallComponent(codec, kImageCodecBusySelect, sequence) && static_cast<int32_t>(TickCount() - deadline) < 0)
        usleep(1000);
    EXPECT_EQ(CallComponent(codec, kImageCodecBusySelect, sequence), 0);
    // The untimed frames no flush came after were all taken by the card.
    for (intptr_t id = n - 3; id <= n; ++id) EXPECT_EQ(completions.Of(id).error, noErr) << id;
}

// Captures NTSC DV with the signal's captions through the digitizer, then
// plays the frames back: the card's output lines 1 and 2 carry the captions
// the input lines did.
TEST_F(PlaybackEndToEnd, CaptionsMakeTheRoundTripFromCaptureToPlayback) {
    using namespace QYX::VDO;
    const uint8_t kCaptions[2][2] = {{0x94, 0x2C}, {0xC1, 0xC2}};
    muxer().ChangeSignal([&](muxersim::InputSignal& s) {
        s.SetKind(muxersim::SignalKind::FrameNumber);
        s.SetCaptions({{kCaptions[0][0], kCaptions[0][1], kCaptions[1][0], kCaptions[1][1]}});
    });
    const QYX::VDO::Brisa::DigitizerComponents digitizer = QYX::VDO::Brisa::RegisterDigitizer();
    ComponentInstance capture = nullptr;
    ASSERT_EQ(OpenAComponent(digitizer.twoVuy, &capture), noErr);
    int16_t last = -1;
    ASSERT_EQ(CallComponent(capture, kVDGetNumberOfInputsSelect, &last), noErr);
    int16_t input = -1;
    for (int16_t i = 0; i <= last && input < 0; ++i) {
        Str255 name;
        ASSERT_EQ(CallComponent(capture, kVDGetInputNameSelect, int32_t{i}, name), noErr);
        if (std::string(reinterpret_cast<char*>(name + 1), name[0]).find("525i29.97") != std::string::npos) input = i;
    }
    ASSERT_GE(input, 0) << "of " << last + 1 << " inputs";
    ASSERT_EQ(CallComponent(capture, kVDSetInputSelect, input), noErr);
    Rect bounds{0, 0, 480, 720};
    ASSERT_EQ(CallComponent(capture, kVDSetCompressionSelect, OSType{'dvc '}, int16_t{24}, &bounds, 0x200u, 0u, 0),
              noErr);
    TimeBase captureTime = NewTimeBase();
    ASSERT_EQ(CallComponent(capture, kVDSetTimeBaseSelect, captureTime), noErr);
    ASSERT_EQ(CallComponent(capture, kVDSetCompressionOnOffSelect, true), noErr);
    ASSERT_EQ(CallComponent(capture, kVDCaptureStateChangingSelect, uint32_t{0x09}), noErr);
    constexpr int kFrames = 3;
    std::vector<std::vector<char>> frames;
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(CallComponent(capture, kVDCompressOneFrameAsyncSelect), noErr);
    for (int i = 0; i < kFrames; ++i) {
        muxer().Step(1);
        uint8_t queued = 0;
        Ptr data = nullptr;
        int32_t size = 0;
        TimeRecord time;
        ASSERT_EQ(CallComponent(capture, kVDCompressDoneSelect, &queued, &data, &size, nullptr, &time), noErr);
        ASSERT_NE(data, nullptr) << i;
        frames.emplace_back(data, data + size);
        ASSERT_EQ(CallComponent(capture, kVDReleaseCompressBufferSelect, data), noErr);
    }
    Description description('dvc ', 720, 480);
    ASSERT_EQ(CallComponent(capture, kVDGetImageDescriptionSelect, description.get()), noErr);
    ASSERT_EQ(CallComponent(capture, kVDCaptureStateChangingSelect, uint32_t{0x0A}), noErr);
    ASSERT_EQ(CallComponent(capture, kVDSetCompressionOnOffSelect, false), noErr);
    CloseComponent(capture);
    DisposeTimeBase(captureTime);

    Play("525i29.97   8 Bit", description.get(), frames[0]);
    for (int n = 0; n < kFrames; ++n) ASSERT_EQ(Frame(frames[static_cast<size_t>(n)], n), noErr);
    const std::map<int64_t, std::string> seen = Watch(kFrames + 2, 1440 * 3);
    ASSERT_EQ(seen.size(), size_t{kFrames});
    EXPECT_EQ(lastShown.hasCaptions, 1) << "the lines came from somewhere else than the frame's caption pack";
    for (const auto& [value, card] : seen) {
        CMAVKLine21Captioner captioner;
        for (int line = 0; line < 2; ++line) {
            uint8_t first = 0, second = 0;
            ASSERT_TRUE(captioner.DecodeLine(reinterpret_cast<const unsigned char*>(card.data()) + 1440 * (line + 1),
                                             1440, &first, &second))
                << "frame at " << value << ", line " << line + 1;
            EXPECT_EQ(first, kCaptions[line][0]) << value;
            EXPECT_EQ(second, kCaptions[line][1]) << value;
        }
    }
}

// A movie of '2vuy' frames of the size, each sample made by `fill` from
// its frame number and byte offset, routed to the output begun on the
// mode with the movie's world (32-bit, the movie's size) as the echo port,
// in the player's order.
class EchoedMovie {
public:
    EchoedMovie(int width, int height, size_t frames, uint8_t (*fill)(size_t frame, size_t byte)) {
        moviefixture::TrackSpec video = movietest::SmallVideo(frames, 100, size_t(width) * 2 * size_t(height));
        video.width = static_cast<uint16_t>(width);
        video.height = static_cast<uint16_t>(height);
        video.descriptions = {moviefixture::StoredVideoDescription('2vuy', video.width, video.height)};
        for (size_t n = 0; n < frames; ++n) {
            for (size_t b = 0; b < video.samples[n].size(); ++b) video.samples[n][b] = fill(n, b);
        }
        moviefixture::MovieRecipe recipe;
        recipe.tracks = {video};
        // The movie goes before its world.
        const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        GWorldPtr world = nullptr;
        EXPECT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds), noErr);
        world_.reset(world);
        EXPECT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, movie_.out()), noErr);
    }
    ~EchoedMovie() {
        if (output_) {
            SetMovieVideoOutput(movie_.get(), nullptr);
            QTVideoOutputSetEchoPort(output_, nullptr);
        }
    }
    EchoedMovie(const EchoedMovie&) = delete;
    EchoedMovie& operator=(const EchoedMovie&) = delete;

    void Route(ComponentInstance output) {
        ASSERT_TRUE(world_ && movie_.get());
        // The player's order: the movie to the output, then its own world as the echo port.
        SetMovieGWorld(movie_.get(), world_.get(), nullptr);
        ASSERT_EQ(SetMovieVideoOutput(movie_.get(), output), noErr);
        output_ = output;
        ASSERT_EQ(QTVideoOutputSetEchoPort(output, world_.get()), noErr);
    }
    void Show(TimeValue t) {
        SetMovieTimeValue(movie_.get(), t);
        MoviesTask(movie_.get(), 0);
    }
    // The red byte of the world's pixel, read as the movie view reads it.
    uint8_t EchoedRed(int x, int y) const {
        const quicktime::PortPixelsLock locked(world_.get());
        const PixMap& pm = **GetGWorldPixMap(world_.get());
        return static_cast<uint8_t>(pm.baseAddr[y * pm.rowBytes + x * 4 + 1]);
    }

private:
    std::unique_ptr<CGrafPort, void (*)(GWorldPtr)> world_{nullptr, DisposeGWorld};
    movietest::ScopedMovie movie_;  // goes before its world
    ComponentInstance output_ = nullptr;
};

// Full-range red of a grey video-range luma.
double RedOfGrey(double luma) { return (luma - 16) * 255 / 219; }

TEST_F(PlaybackEndToEnd, AMovieRoutedToTheOutputIsEchoedIntoItsWorld) {
    // Three flat grey frames, lighter each time, for the card's SD mode.
    quicktime::RegisterPictureDecompressors();
    static constexpr uint8_t kLuma[] = {60, 120, 180};
    EchoedMovie movie(720, 486, 3, [](size_t n, size_t b) { return b % 2 ? kLuma[n] : uint8_t(128); });
    ASSERT_NO_FATAL_FAILURE(Begin("525i29.97   8 Bit"));
    ASSERT_NO_FATAL_FAILURE(movie.Route(videoOut));
    for (const TimeValue t : {0, 200}) {
        movie.Show(t);
        const std::map<int64_t, std::string> seen = Watch(2, 1440);
        ASSERT_FALSE(seen.empty()) << t;
        const uint8_t luma = kLuma[t / 100];
        EXPECT_EQ(static_cast<uint8_t>(seen.rbegin()->second[1]), luma) << "the card shows the frame at " << t;
        EXPECT_NEAR(movie.EchoedRed(360, 243), RedOfGrey(luma), 2) << "and so does the echo port";
    }
}

TEST_F(PlaybackEndToEnd, AnHDMovieIsEchoedThroughAQuarterHeightPicture) {
    // A reddish frame in bands of four lines, seven luma levels apart and
    // wrapping. The codec echoes one line of each band into a quarter-height
    // picture, whose lines are mixed down the world again, in the colours of
    // an HD picture.
    quicktime::RegisterPictureDecompressors();
    constexpr int kWidth = 1920, kHeight = 1080, kEchoLines = kHeight / 4;
    constexpr uint8_t kCr = 160;
    const auto bandLuma = [](int band) { return 16 + band * 7 % 150; };
    EchoedMovie movie(kWidth, kHeight, 1, [](size_t, size_t b) {
        if (b % 2) return static_cast<uint8_t>(16 + b / (2 * kWidth) / 4 * 7 % 150);
        return b % 4 == 2 ? kCr : uint8_t(128);
    });
    ASSERT_NO_FATAL_FAILURE(Begin("1080i29.97   8 Bit"));
    ASSERT_NO_FATAL_FAILURE(movie.Route(videoOut));
    movie.Show(0);
    const std::map<int64_t, std::string> seen = Watch(2, 2 * kWidth);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(static_cast<uint8_t>(seen.rbegin()->second[1]), 16) << "the card shows the frame";

    // Rec. 709's red from Cr, in full-range levels.
    constexpr double kRedOfCr = (kCr - 128) * 255.0 / 224 * 1.5748;
    for (const int y : {0, 2, 300, 541, 1079}) {
        // Where the world's row falls among the echo's lines, held at the ends.
        const double at = std::clamp((y + 0.5) / 4 - 0.5, 0.0, double(kEchoLines - 1));
        const int line = std::min(static_cast<int>(at), kEchoLines - 2);
        const double luma = bandLuma(line) + (at - line) * (bandLuma(line + 1) - bandLuma(line));
        for (const int x : {0, 961, kWidth - 1}) {
            EXPECT_NEAR(movie.EchoedRed(x, y), RedOfGrey(luma) + kRedOfCr, 2) << "row " << y << ", column " << x;
        }
    }
}

}  // namespace
}  // namespace pbcodectest
