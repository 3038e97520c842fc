// The player window's sizes: opening scales and place, and the snap of a live resize.
#include <gtest/gtest.h>

#include "TarnTV/myplayerbox.h"
#include "appkit/event.h"

using namespace tarntv;

// Checks the pure sizing helpers of the player window against hand-computed tables. The scale from
// OpeningScale, taken from the movie, the modifier flags and the room, is passed straight to
// ContentSizeForMovie, which adds margins of 16 wide and 28 high. SnappedContentSize answers a
// live resize while keeping the movie's shape, and OpeningFrame moves a new frame into the room
// without resizing it.
TEST(PlayerWindowSize, OpensScaledByTheMoviesHeightOrWholeWithShift) {
    struct Case { appkit::Size movie; unsigned flags; appkit::Size content; };
    const appkit::Size screen{2560, 1415};
    // A height of 1080 opens at a quarter, 720 at a third (426.667+16 by 240+28), 486 and 480 at
    // half, and 450 and 240 whole. With Shift the movie opens whole, 1920+16 by 1080+28.
    const Case cases[] = {
        {{1920, 1080}, 0, {496, 298}},
        {{1920, 1080}, appkit::ShiftKeyMask, {1936, 1108}},
        {{1280, 720}, 0, {442.667f, 268}},  // above 580: a third
        {{720, 486}, 0, {376, 271}},
        {{720, 480}, 0, {376, 268}},
        {{720, 450}, 0, {736, 478}},    // 450 is not above 450
        {{320, 240}, 0, {336, 268}},
    };
    for (const Case& c : cases) {
        // The empty room gives the same sizes as the 2560x1415 screen, since every one of these
        // windows fits that screen.
        for (const appkit::Size room : {screen, appkit::Size{0, 0}}) {
            const appkit::Size content = ContentSizeForMovie(c.movie, OpeningScale(c.movie, c.flags, room));
            EXPECT_NEAR(content.width, c.content.width, 0.01) << c.movie.width << "x" << c.movie.height << " flags " << c.flags;
            EXPECT_NEAR(content.height, c.content.height, 0.01) << c.movie.width << "x" << c.movie.height;
        }
    }
}

TEST(PlayerWindowSize, AMovieTooLargeForTheScreenOpensFittingItInItsShape) {
    struct Case { appkit::Size movie; unsigned flags; appkit::Size room; appkit::Size content; };
    // For 32767 square in 800x580, 580-28 leaves 552 of height, so the width is 552+16=568. For
    // 32767x4000, 800-16 is 784, and 784*4000/32767 is 95.7, plus 28 gives 123.7. For 1920x1080
    // with Shift, the width is 784 and the height 441+28=469.
    const Case cases[] = {
        {{32767, 32767}, 0, {800, 580}, {568, 580}},  // by the height
        {{32767, 4000}, 0, {800, 580}, {800, 123.7f}},  // by the width
        {{1920, 1080}, appkit::ShiftKeyMask, {800, 580}, {800, 469}},
        {{3840, 2160}, 0, {1920, 1080}, {976, 568}},  // a quarter fits: as before
    };
    for (const Case& c : cases) {
        const float scale = OpeningScale(c.movie, c.flags, c.room);
        const appkit::Size content = ContentSizeForMovie(c.movie, scale);
        EXPECT_NEAR(content.width, c.content.width, 0.1) << c.movie.width << "x" << c.movie.height;
        EXPECT_NEAR(content.height, c.content.height, 0.1) << c.movie.width << "x" << c.movie.height;
        // Whichever dimension limits the fit, the content stays within the room.
        EXPECT_LE(content.width, c.room.width);
        EXPECT_LE(content.height, c.room.height);
    }
}

TEST(PlayerWindowSize, ALiveResizeKeepsTheShapeAndSnapsNearWholeScales) {
    struct Case { appkit::Size proposed; appkit::Size answer; const char* what; };
    const appkit::Size movie{720, 486};
    // The proposal less 16 by 28 is the room for the 720x486 movie. For 500x600 that leaves 572 of
    // height, and 572*720/486+16 is 863.4. For 900x300 it leaves 884 of width, and 884*486/720+28
    // is 624.7. Proposals that leave no room come back unchanged.
    const Case cases[] = {
        {{376, 271}, {376, 271}, "exactly half"},
        {{380, 273}, {376, 271}, "within 2 % of half snaps to half"},
        {{736, 514}, {736, 514}, "whole"},
        {{500, 600}, {863.4f, 600}, "a tall space: by the height, so the window widens"},
        {{500, 400}, {567.1f, 400}, "movie wider than the space: by the height"},
        {{900, 300}, {900, 624.7f}, "space wider than the movie: by the width"},
        {{10, 20}, {10, 20}, "smaller than the margins"},
        {{16, 28}, {16, 28}, "no room at all"},
    };
    for (const Case& c : cases) {
        const appkit::Size answer = SnappedContentSize(movie, c.proposed);
        EXPECT_NEAR(answer.width, c.answer.width, 0.1) << c.what;
        EXPECT_NEAR(answer.height, c.answer.height, 0.1) << c.what;
    }
    // With a zero movie size there is no shape to keep, so the proposed width stands.
    EXPECT_EQ(SnappedContentSize({0, 0}, {400, 300}).width, 400) << "no movie size";
}

TEST(PlayerWindowSize, AnOpeningWindowIsMovedOntoTheScreenKeepingItsSize) {
    struct Case { appkit::Rect frame; appkit::Point origin; const char* what; };
    const appkit::Rect room{{0, 0}, {1920, 1050}};
    // In a 1920x1050 room, a right edge at 258+1800=2058 moves x to 1920-1800=120, and a top at
    // 1200 lowers y to 50. A frame larger than the room keeps its left at 0 and its top at 1050,
    // so y becomes 1050-1300=-250.
    const Case cases[] = {
        {{{60, 200}, {376, 271}}, {60, 200}, "inside: stays"},
        {{{258, 2}, {1800, 1000}}, {120, 2}, "past the right edge: pulled left"},
        {{{60, 200}, {1000, 1000}}, {60, 50}, "past the top: lowered"},
        {{{60, -40}, {400, 300}}, {60, 0}, "below the bottom: lifted"},
        {{{60, 200}, {2400, 1300}}, {0, -250}, "larger than the room: top and left edges kept"},
    };
    for (const Case& c : cases) {
        const appkit::Rect placed = OpeningFrame(c.frame, room);
        EXPECT_EQ(placed.origin.x, c.origin.x) << c.what;
        EXPECT_EQ(placed.origin.y, c.origin.y) << c.what;
        EXPECT_EQ(placed.size.width, c.frame.size.width) << c.what;
        EXPECT_EQ(placed.size.height, c.frame.size.height) << c.what;
    }
    const appkit::Rect frame{{60, 200}, {2400, 1300}};
    // An empty room moves nothing: the frame keeps its cascaded origin.
    const appkit::Rect unplaced = OpeningFrame(frame, appkit::Rect{});
    EXPECT_EQ(unplaced.origin.x, frame.origin.x) << "no screen: as cascaded";
    EXPECT_EQ(unplaced.origin.y, frame.origin.y);
}
