// A movie routed to a video output whose codec takes none of its samples:
// the platform's decompressor draws each into a '2vuy' picture, which the
// output's codec gets in the sample's place, timed as the sample would have
// been, in buffers used again frame after frame; a codec nothing
// decompresses is said once, and grey pictures take its samples' place.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "foundation/log.h"
#include "movietestsupport.h"
#include "quicktime/play/framerouting.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/platformcomponents.h"
#include "quicktime/play/trackframes.h"
#include "support/drawnframe.h"
#include "support/outsidefolder.h"
#include "support/recordingdecompressor.h"
#include "support/recordingvideooutput.h"
#include "support/settableclock.h"

namespace {

using testsupport::RecordingDecompressor;

constexpr int kFrames = 20;
constexpr int16_t kWidth = 64, kHeight = 48;  // the movies' pictures and the output's frames
constexpr TimeValue kFrameTicks = 20;  // a frame at 30 a second, on a clock of 600

class DecodeStageRouting : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        quicktime::RegisterPlatformComponents();
        clock_ = std::make_unique<testsupport::SettableClock>(600);
        codec_ = std::make_unique<RecordingDecompressor>('2vuy', std::vector<OSType>{'TarX'},
                                                         RecordingDecompressor::Completion::byTest);
        output_ = std::make_unique<testsupport::RecordingVideoOutput>(kWidth, kHeight);
    }
    void TearDown() override {
        DisposeMovie(movie_);
        output_.reset();
        codec_.reset();
        clock_.reset();
        quicktime::ResetComponentsForTests();
    }

    void Open(const moviefixture::Bytes& file) {
        ASSERT_EQ(movietest::OpenFromMemory(file, &movie_), noErr);
        SetMovieMasterClock(movie_, clock_->instance(), nullptr);
        ASSERT_EQ(SetMovieVideoOutput(movie_, output_->instance()), noErr);
    }
    // Plays from the start to the end, the card taking a frame a period.
    void PlayThrough() {
        MoviesTask(movie_, 0);
        SetMovieRate(movie_, movietest::kRate1);
        for (int i = 0; i < kFrames + 4; ++i) {
            MoviesTask(movie_, 0);
            codec_->Complete();
            clock_->Advance(kFrameTicks);
        }
        codec_->Complete(codec_->Pending());
    }

    std::unique_ptr<testsupport::SettableClock> clock_;
    std::unique_ptr<RecordingDecompressor> codec_;
    std::unique_ptr<testsupport::RecordingVideoOutput> output_;
    Movie movie_ = nullptr;
};

TEST_F(DecodeStageRouting, MotionJpegReachesTheOutputAsThePlatformDrawsIt) {
    if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
    const testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "mjpeg.mov").string();
    ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=128x48:rate=30 -vf crop=64:48:x=2*n -frames:v " +
                                      std::to_string(kFrames) + " -c:v mjpeg " + path));
    const auto drawn = testsupport::DrawMovieFrames(path, k2vuyPixelFormat, kFrames);
    ASSERT_EQ(drawn.size(), size_t{kFrames});
    Open(movietest::ReadAll(path));
    MoviesTask(movie_, 0);
    const int opened = codec_->Opens();
    PlayThrough();

    const auto frames = codec_->Frames();
    ASSERT_EQ(frames.size(), size_t{kFrames});
    std::set<Ptr> buffers;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        const PixMap& expected = drawn[i]->Pixels();
        const size_t bytes = size_t(expected.rowBytes) * expected.bounds.bottom;
        ASSERT_EQ(frame.bytes.size(), bytes) << "frame " << i;
        EXPECT_TRUE(std::equal(frame.bytes.begin(), frame.bytes.end(), expected.baseAddr)) << "frame " << i;
        EXPECT_TRUE(frame.bytesIntact) << "frame " << i;
        EXPECT_EQ(frame.timed, i > 0) << "frame " << i;
        // Frame i at i thirtieths of a second, in the movie's scale.
        if (i > 0) {
            EXPECT_NEAR(frame.time.value.value() * 30.0 / frame.time.scale, double(i), 0.05) << "frame " << i;
        }
        buffers.insert(frame.source);
    }
    // One sequence for the play, and the pictures' buffers come round again.
    EXPECT_EQ(codec_->Opens(), opened);
    EXPECT_LE(buffers.size(), size_t{quicktime::kFramesAhead + 1});
}

TEST_F(DecodeStageRouting, SamplesTheDecompressorCannotDrawAreSaidWhereTheyStartAndEndAndCounted) {
    if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
    const testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "mjpeg.mov").string();
    ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30 -frames:v " +
                                      std::to_string(kFrames) + " -c:v mjpeg " + path));
    // Samples 6 to 8 lose their pictures: nothing but their start-of-image marker is left.
    moviefixture::Bytes file = movietest::ReadAll(path);
    Open(file);
    const std::vector<quicktime::VisualTrackFrame> shown = quicktime::VisualFramesAt(movie_, 0);
    ASSERT_EQ(shown.size(), 1u);
    const uint32_t track = shown[0].track;
    for (uint32_t sample = 5; sample < 8; ++sample) {
        const quicktime::SampleBytes bytes = quicktime::TrackSampleBytes(movie_, track, sample);
        ASSERT_GT(bytes.size, 2u);
        std::fill(file.begin() + long(bytes.offset) + 2, file.begin() + long(bytes.offset + bytes.size), 0);
    }
    DisposeMovie(movie_);
    fnd::LogCapture log;
    Open(file);
    PlayThrough();
    EXPECT_EQ(codec_->Frames().size(), size_t{kFrames - 3});
    EXPECT_TRUE(log.contains("cannot draw the track's sample 6")) << ::testing::PrintToString(log.messages());
    EXPECT_TRUE(log.contains("drawn again from sample 9, after 3 that could not be"));
}

TEST_F(DecodeStageRouting, PicturesNothingDrawsForTheOutputAreSaidOnceAndReachItGrey) {
    struct Case {
        OSType codec;
        int16_t width, height;
        const char* said;
    };
    const Case cases[] = {
        {'zzzz', kWidth, kHeight, "No decompressor draws 'zzzz' pictures into 'TarX' (error -8961); they show grey."},
        // Every frame handed ahead would hold such a picture.
        {'jpeg', 8000, 4500,
         "No decompressor draws 'jpeg' pictures into 'TarX' (error -8961), and its 8000x4500 pictures are too large "
         "to decompress for 64x48 frames; they show grey."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        fnd::LogCapture log;
        moviefixture::MovieRecipe recipe;
        recipe.tracks = {movietest::SmallVideo(kFrames)};
        recipe.tracks[0].descriptions = {moviefixture::StoredVideoDescription(c.codec, c.width, c.height)};
        Open(moviefixture::BuildMovie(recipe).movie);
        PlayThrough();
        // Grey pictures of the output's frame in the samples' place, so that
        // its card does not show what it held before.
        const auto frames = codec_->Frames();
        EXPECT_GE(frames.size(), size_t{kFrames});
        const std::vector<char> grey = [] {
            std::vector<char> bytes;
            for (int i = 0; i < kWidth * kHeight / 2; ++i) bytes.insert(bytes.end(), {'\x80', '\x7E', '\x80', '\x7E'});
            return bytes;
        }();
        for (const auto& frame : frames) EXPECT_EQ(frame.bytes, grey);
        EXPECT_EQ(log.messages(), (std::vector<std::string>{c.said}));
        CodecType type = 0;
        EXPECT_EQ(GetMovieDecompressorStatus(movie_, &type), noCodecErr);
        EXPECT_EQ(type, c.codec);
        DisposeMovie(movie_);
        movie_ = nullptr;
    }
}

// The status follows the frames shown: samples nothing draws, then
// samples the output's codec takes.
TEST_F(DecodeStageRouting, TheDecompressorStatusNamesTheTypeOnlyWhileItsFramesAreShown) {
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {movietest::SmallVideo(kFrames)};
    moviefixture::TrackSpec& video = recipe.tracks[0];
    video.descriptions = {moviefixture::StoredVideoDescription('zzzz', kWidth, kHeight),
                          moviefixture::StoredVideoDescription('2vuy', kWidth, kHeight)};
    video.chunkDescriptions.assign(kFrames / 2, 1);
    video.chunkDescriptions.resize(kFrames, 2);
    Open(moviefixture::BuildMovie(recipe).movie);
    CodecType type = 0;
    EXPECT_EQ(GetMovieDecompressorStatus(movie_, &type), noErr) << "nothing shown yet";
    MoviesTask(movie_, 0);
    EXPECT_EQ(GetMovieDecompressorStatus(movie_, &type), noCodecErr);
    EXPECT_EQ(type, CodecType{'zzzz'});
    PlayThrough();
    EXPECT_FALSE(codec_->Frames().empty());
    EXPECT_EQ(GetMovieDecompressorStatus(movie_, &type), noErr);
    EXPECT_EQ(type, CodecType{0});
}

}  // namespace
