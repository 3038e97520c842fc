/*
 * Drives MovieView in a real window over a ten-frame white movie. It covers drawing through a
 * recording context and on screen, wrapping of the notice text, clicks and keys passing the
 * controller's action filter, the transport calls with their idle periods, and selection editing.
 * Each fixture writes the movie to a file, opens it as a MovieObject and adds a view filling the
 * window's content. It makes that view first responder so typed keys reach it. At 60 units a frame
 * and 600 a second the movie lasts 600 units, and every time expectation counts in those units.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appkit/recordinggraphicscontext.h"
#include "appkit/testharness.h"
#include "appkit/window.h"
#include "movieview/movieobject.h"
#include "movieview/movieview.h"
#include "quicktime/play/movieplayback.h"
#include "smallmovie.h"
#include "support/outsidefolder.h"

using namespace moviefixture;
using movieview::MovieObject;
using movieview::MovieView;

namespace {

// Ten white frames.
Bytes WhiteMovie() {
    Bytes white;
    // Repeats the four-byte group kFrameBytes / 4 times, so each of the ten samples is exactly
    // kFrameBytes long.
    for (size_t i = 0; i < movieviewtest::kFrameBytes / 4; ++i) white.insert(white.end(), {128, 235, 128, 235});
    return BuildMovie(movieviewtest::SmallMovie(std::vector<Bytes>(10, white))).movie;
}

// Keeps the actions the controller's filter is shown.
struct ActionLog {
    std::vector<int16_t> actions;
    // Returning false lets the controller go on with each logged action; refCon carries the
    // ActionLog's address, so the log must outlive any call of the filter.
    static Boolean Proc(MovieController, int16_t action, void*, intptr_t refCon) {
        reinterpret_cast<ActionLog*>(refCon)->actions.push_back(action);
        return false;
    }
};

// A window whose content is one movie view of a 10-frame white movie.
class MovieViews : public movieviewtest::MovieViewSuite {
protected:
    void SetUp() override {
        const std::string path = (folder_.path() / "white.mov").string();
        WriteFile(path, WhiteMovie());
        movie_ = std::make_unique<MovieObject>(path);
        ASSERT_NE(movie_->qtMovie(), nullptr);
        window_ = std::make_unique<appkit::Window>(appkit::Rect{{100, 100}, {128, 80}});
        view_ = &window_->contentView().addSubview(std::make_unique<MovieView>(appkit::Rect{{0, 0}, {128, 80}}));
        view_->setMovie(movie_.get());
        window_->makeKeyAndOrderFront();
        window_->makeFirstResponder(*view_);
    }
    void TearDown() override {
        // Detaching the movie first keeps the view from holding a pointer into the MovieObject,
        // which is destroyed last.
        view_->setMovie(nullptr);
        window_->close();
        window_.reset();
        movie_.reset();
    }
    TimeValue movieTime() { return GetMovieTime(movie_->qtMovie(), nullptr); }

    testsupport::OutsideFolder folder_;
    std::unique_ptr<MovieObject> movie_;
    std::unique_ptr<appkit::Window> window_;
    MovieView* view_ = nullptr;
};

}  // namespace

TEST_F(MovieViews, PaintsTheMoviesWorldScaledIntoItsFrame) {
    // Idles the controller once before drawing so there is a frame in the world to paint.
    MCIdle(view_->movieController());
    appkit::RecordingGraphicsContext recorder;
    view_->drawRect(recorder, view_->bounds());
    const auto images = recorder.all<appkit::recorded::DrawImage>();
    ASSERT_EQ(images.size(), 1u);
    const appkit::Rect area = view_->movieRect();
    EXPECT_EQ(images[0].point, area.origin);
    EXPECT_EQ(images[0].imageSize, area.size) << "the 32x16 world is scaled to the view's movie area";

    // On the screen the white frame fills the movie area, above the bar.
    appkit::test::processEvents();
    // Probes one point near the top-left corner and one at the right edge just above the bar, with
    // y counting up from the bar at the bottom; white must read near full red and green.
    for (const appkit::Point p : {appkit::Point{2, 78}, appkit::Point{126, MovieView::kBarHeight + 1}}) {
        const appkit::Color c = appkit::test::pixelAt(*window_, p);
        EXPECT_GT(c.red, 0.9f) << p.x << "," << p.y;
        EXPECT_GT(c.green, 0.9f) << p.x << "," << p.y;
    }
    EXPECT_TRUE(appkit::test::grabPng(*window_, appkit::test::artifactPath("movieview-white.png")));
}

// A notice wider than the picture is wrapped at its spaces, its first line
// highest, so that a narrow window shows all of it.
TEST_F(MovieViews, ANoticeWiderThanThePictureIsWrappedAtItsSpaces) {
    const std::string notice = "Nothing here decodes 'png ' pictures (error -8961): they show grey.";
    for (const std::string& said : {std::string("Short."), notice}) {
        SCOPED_TRACE(said);
        view_->setNotice(said);
        appkit::RecordingGraphicsContext recorder;
        view_->drawRect(recorder, view_->bounds());
        const auto lines = recorder.all<appkit::recorded::DrawString>();
        ASSERT_FALSE(lines.empty());
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            joined += (i ? " " : "") + lines[i].text.string();
            // Each line must end within the movie area's width, and joining the lines with single
            // spaces must give the notice back, so a break may fall only at a space and drop that
            // one space.
            EXPECT_LE(lines[i].point.x + lines[i].text.size().width, view_->movieRect().size.width) << i;
            if (i > 0) {
                EXPECT_LT(lines[i].point.y, lines[i - 1].point.y) << "each line below the one before";
            }
        }
        EXPECT_EQ(joined, said);
        EXPECT_EQ(lines.size() > 1, said == notice) << "the 128-wide view wraps only the long line";
    }
}

TEST_F(MovieViews, TheBarsClicksAndTheKeysPassTheActionFilter) {
    ActionLog log;
    MCSetActionFilterWithRefCon(view_->movieController(), ActionLog::Proc, reinterpret_cast<intptr_t>(&log));
    const appkit::Rect bar = view_->barRect();
    // Half the bar's height serves for both coordinates, so the click lands inside the button at
    // the bar's left end.
    const float middle = bar.size.height / 2;

    appkit::test::click(*view_, {middle, middle});
    EXPECT_TRUE(view_->isPlaying()) << "the button plays";
    appkit::test::click(*view_, {middle, middle});
    EXPECT_FALSE(view_->isPlaying()) << "and stops";

    appkit::test::typeKeys(*window_, u" ");
    EXPECT_TRUE(view_->isPlaying()) << "space plays";
    appkit::test::typeKeys(*window_, u" ");
    EXPECT_FALSE(view_->isPlaying()) << "and stops";

    // The track runs from just right of the button to just short of the end.
    appkit::test::click(*view_, {bar.maxX() - 4, middle});
    EXPECT_EQ(movieTime(), 600) << "the end of the track is the end of the movie";
    appkit::test::typeKeys(*window_, std::u16string(1, appkit::LeftArrowFunctionKey));
    EXPECT_EQ(movieTime(), 540) << "the left arrow steps back a frame";
    // Two left-arrow characters in one key event step back two 60-unit frames: 540 - 120 = 420.
    appkit::test::typeKeys(*window_, std::u16string(2, appkit::LeftArrowFunctionKey));
    EXPECT_EQ(movieTime(), 420) << "each character of one key event steps";

    int plays = 0, jumps = 0;
    // Two clicks and two spaces give at least four plays, and the track click and three arrow
    // steps give at least four jumps; lower bounds leave room for other actions the filter sees.
    for (const int16_t action : log.actions) {
        plays += action == mcActionPlay;
        jumps += action == mcActionGoToTime;
    }
    EXPECT_GE(plays, 4);
    EXPECT_GE(jumps, 4);
}

TEST_F(MovieViews, TransportCallsAndTheIdlePeriods) {
    EXPECT_EQ(view_->idlePeriod(), MovieView::kStoppedIdlePeriod);
    view_->start();
    EXPECT_TRUE(view_->isPlaying());
    EXPECT_EQ(view_->idlePeriod(), MovieView::kPlayingIdlePeriod);
    view_->stop();
    EXPECT_FALSE(view_->isPlaying());
    EXPECT_EQ(view_->idlePeriod(), MovieView::kStoppedIdlePeriod);

    view_->gotoEnd();
    EXPECT_EQ(movieTime(), 600);
    view_->stepBack();
    EXPECT_EQ(movieTime(), 540);
    view_->gotoBeginning();
    // From time 0, one step forward lands at the end of the first frame, 60.
    view_->stepForward();
    EXPECT_EQ(movieTime(), 60);
    view_->setPlaysSelectionOnly(true);
    EXPECT_TRUE(view_->playsSelectionOnly());

    // The movie plays its last two frames to the end through the idle timer alone.
    view_->setPlaysSelectionOnly(false);
    // End, then two steps back, leaves 480. waitFor then needs the idle timer alone to carry
    // playback to 600 and stop it.
    view_->gotoEnd();
    view_->stepBack();
    view_->stepBack();
    view_->start();
    ASSERT_TRUE(appkit::test::waitFor([&] { return !view_->isPlaying(); }));
    EXPECT_EQ(movieTime(), 600);
    EXPECT_EQ(view_->idlePeriod(), MovieView::kStoppedIdlePeriod);
}

TEST_F(MovieViews, EditsTheSelectionOnlyWhileEditable) {
    const MovieController mc = view_->movieController();
    // Selects 180 units (three 60-unit frames) starting at 120, both in the movie's scale of 600 a
    // second.
    TimeRecord begin{wide::from(120), 600, nullptr}, length{wide::from(180), 600, nullptr};
    MCDoAction(mc, mcActionSetSelectionBegin, &begin);
    MCDoAction(mc, mcActionSetSelectionDuration, &length);

    view_->clear();
    EXPECT_EQ(GetMovieDuration(movie_->qtMovie()), 600) << "not editable: nothing changes";
    view_->setEditable(true);
    view_->copy();
    // Deleting the 180-unit selection leaves 600 - 180 = 420; paste then puts back what copy took.
    view_->deleteSelection();
    EXPECT_EQ(GetMovieDuration(movie_->qtMovie()), 420);
    view_->paste();
    EXPECT_EQ(GetMovieDuration(movie_->qtMovie()), 600) << "the copied frames come back";
}

TEST(MovieViewWithoutMovie, DrawsABarAndIgnoresTheTransport) {
    // This test has no suite set-up, so it makes sure the application exists before building a
    // view.
    appkit::test::ensureApplication();
    MovieView view(appkit::Rect{{0, 0}, {64, 48}});
    view.start();
    view.stepForward();
    view.clear();
    EXPECT_FALSE(view.isPlaying());
    EXPECT_EQ(view.movieController(), nullptr);
    EXPECT_EQ(view.idlePeriod(), 0);
    appkit::RecordingGraphicsContext recorder;
    view.drawRect(recorder, view.bounds());
    EXPECT_TRUE(recorder.all<appkit::recorded::DrawImage>().empty());
    EXPECT_EQ(recorder.all<appkit::recorded::FillRect>().size(), 2u) << "the black movie area and the bar";
}
