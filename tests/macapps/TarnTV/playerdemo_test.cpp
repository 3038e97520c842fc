// Two movies in a player window, one written by the movie layer's own
// writer and one by the 'ffmpeg' program (skipped without it): each is
// played offscreen to its end on a clock the test sets, stepped back with
// the keys, and the window's picture kept in the test artifacts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "TarnTV/mymovieview.h"
#include "appkit/testharness.h"
#include "appkit/window.h"
#include "movieview/movieobject.h"
#include "platform/movieview/smallmovie.h"
#include "platform/quicktime/movietestsupport.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/movies/moviestorage.h"
#include "support/outsidefolder.h"
#include "support/settableclock.h"

using movietest::ScopedHandle;
using movietest::ScopedMovie;
using tarntv::MyMovieView;

namespace {

constexpr int16_t kWidth = 160, kHeight = 90;
constexpr int kFrames = 30;
constexpr TimeValue kFrameDuration = 20;  // 30 frames a second at 600
constexpr int kBox = 16;                  // the white box of each frame, 4 pixels further on each time

// 75 % colour bars as Y', Cb, Cr.
constexpr uint8_t kBars[][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

int boxLeft(int frame) { return 8 + 4 * frame; }

// Frame i: the bars, with a white box whose left edge is at boxLeft(i).
std::vector<char> barsFrame(int frame) {
    std::vector<char> bytes(size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            const uint8_t* bar = kBars[x * 8 / kWidth];
            const bool inBox = y >= (kHeight - kBox) / 2 && y < (kHeight + kBox) / 2 && x >= boxLeft(frame) &&
                               x < boxLeft(frame) + kBox;
            const uint8_t luma = inBox ? 235 : bar[0], cb = inBox ? 128 : bar[1], cr = inBox ? 128 : bar[2];
            char* p = &bytes[(size_t(y) * kWidth + x) * 2];
            p[0] = char(cb);
            p[1] = char(luma);
            p[2] = char(cr);
            p[3] = char(luma);
        }
    }
    return bytes;
}

// The bars movie made with the movie calls and written self-contained.
OSErr writeBarsMovie(const std::string& path) {
    ScopedMovie movie(NewMovie(0));
    const Track track = NewMovieTrack(movie.get(), kWidth << 16, kHeight << 16, 0);
    const Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ScopedHandle desc(sizeof(ImageDescription));
    auto** d = desc.as<ImageDescription>();
    std::memset(*d, 0, sizeof(ImageDescription));
    (*d)->idSize = sizeof(ImageDescription);
    (*d)->cType = '2vuy';
    (*d)->width = kWidth;
    (*d)->height = kHeight;
    (*d)->depth = 24;
    if (const OSErr err = BeginMediaEdits(media)) return err;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<char> frame = barsFrame(i);
        ScopedHandle sample(static_cast<Size>(frame.size()));
        std::memcpy(*sample.get(), frame.data(), frame.size());
        if (const OSErr err = AddMediaSample(media, sample.get(), 0, uint32_t(frame.size()), kFrameDuration,
                                             desc.as<SampleDescription>(), 1, 0, nullptr))
            return err;
    }
    if (const OSErr err = EndMediaEdits(media)) return err;
    if (const OSErr err = InsertMediaIntoTrack(track, 0, 0, kFrames * kFrameDuration, fixed1)) return err;

    Handle ref = nullptr;
    OSType type = 0;
    if (const OSErr err = QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &ref, &type))
        return err;
    const Movie flat = FlattenMovieDataToDataRef(movie.get(), flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                                 ref, type, 'ZbTV', smSystemScript,
                                                 createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
    DisposeHandle(ref);
    if (!flat) return GetMoviesError() != noErr ? GetMoviesError() : OSErr{paramErr};
    DisposeMovie(flat);
    return noErr;
}

class PlayerDemo : public movieviewtest::MovieViewSuite {
protected:
    void TearDown() override {
        if (view_) view_->setMovie(nullptr);
        if (window_) window_->close();
    }

    // Opens the movie at twice its size, plays it to the end on the set
    // clock, steps back `back` frames with the left arrow and keeps a picture.
    void playToTheEndAndStepBack(const std::string& path, int back, const std::string& png) {
        movie_ = std::make_unique<movieview::MovieObject>(path);
        ASSERT_NE(movie_->qtMovie(), nullptr) << path;
        SetMovieMasterClock(movie_->qtMovie(), clock_.instance(), nullptr);
        const appkit::Rect frame{{0, 0}, {2 * kWidth, 2 * kHeight + MyMovieView::kBarHeight}};
        window_ = std::make_unique<appkit::Window>(appkit::Rect{{80, 80}, frame.size});
        view_ = &window_->contentView().addSubview(std::make_unique<MyMovieView>(frame));
        view_->setMovie(movie_.get());
        window_->makeKeyAndOrderFront();
        window_->makeFirstResponder(*view_);

        const Movie qt = movie_->qtMovie();
        const TimeValue duration = GetMovieDuration(qt);
        appkit::test::typeKeys(*window_, u" ");
        ASSERT_TRUE(view_->isPlaying());
        const TimeScale clockScale = 600, movieScale = GetMovieTimeScale(qt);
        for (int tick = 0; tick < 4 * kFrames && view_->isPlaying(); ++tick) {
            clock_.Advance(clockScale / 30);
            MCIdle(view_->movieController());
            appkit::test::processEvents();
        }
        ASSERT_FALSE(view_->isPlaying()) << "played to the end";
        EXPECT_EQ(GetMovieTime(qt, nullptr), duration);

        appkit::test::typeKeys(*window_, std::u16string(size_t(back), appkit::LeftArrowFunctionKey));
        // Frame starts in a movie scale that does not divide the frame rate are rounded.
        EXPECT_NEAR(GetMovieTime(qt, nullptr), double(duration) * (kFrames - back) / kFrames, 1) << movieScale;
        MCIdle(view_->movieController());
        view_->setNeedsDisplay();
        appkit::test::processEvents();
        EXPECT_TRUE(appkit::test::grabPng(*window_, appkit::test::artifactPath(png)));
    }

    testsupport::OutsideFolder folder_;
    testsupport::SettableClock clock_;
    std::unique_ptr<movieview::MovieObject> movie_;
    std::unique_ptr<appkit::Window> window_;
    MyMovieView* view_ = nullptr;
};

}  // namespace

TEST_F(PlayerDemo, ABarsMovieWrittenByTheMovieLayer) {
    const std::string path = (folder_.path() / "bars.mov").string();
    ASSERT_EQ(writeBarsMovie(path), noErr);
    constexpr int kBack = 6;
    playToTheEndAndStepBack(path, kBack, "tarntv-bars-2vuy.png");

    // The window shows frame 24: its box is white, where the last frame's (over the blue bar) is not.
    const int shown = kFrames - kBack;
    const float y = MyMovieView::kBarHeight + kHeight;  // the middle row, at twice the size
    const appkit::Color box = appkit::test::pixelAt(*window_, {2.0f * (boxLeft(shown) + kBox / 2), y});
    EXPECT_GT(box.red, 0.9f);
    EXPECT_GT(box.green, 0.9f);
    EXPECT_GT(box.blue, 0.9f);
    const appkit::Color after = appkit::test::pixelAt(*window_, {2.0f * (boxLeft(kFrames - 1) + kBox / 2), y});
    EXPECT_LT(after.green, 0.4f) << "the last frame's box is not drawn";
}

TEST_F(PlayerDemo, AJpegMovieWrittenByFfmpeg) {
    if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
    const std::string path = (folder_.path() / "testsrc.mov").string();
    ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=160x90:rate=30:duration=1 "
                                      "-c:v mjpeg -pix_fmt yuvj422p -q:v 3 " + path));
    playToTheEndAndStepBack(path, 10, "tarntv-testsrc-jpeg.png");
}
