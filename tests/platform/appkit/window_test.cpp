/*
 * Draws small test views into real windows and reads the result back, either through pixelAt or
 * from grabbed PNG files. The pixel checks show that drawing uses y-up coordinates unless a view
 * is flipped, and that shadows, images and text land where they should. They also show that
 * windows grabbed together keep their screen layout. Later tests drive window frames, delegate
 * callbacks recorded by Recorder, sheets and the main menu. Most tests order their window front
 * and run test::processEvents or test::waitFor before reading anything back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "appkit/application.h"
#include "appkit/menu.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;
using appkit::test::pixelAt;

namespace {

// Compares the four channels one by one; the default 0.02 allows about 5 of 255 steps per channel.
bool near(const Color& a, const Color& b, float tolerance = 0.02f) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// Lower half red, a blue square in the upper right corner: in y-up
// coordinates, so the picture shows where the flip happens.
class SplitView : public View {
public:
    using View::View;
    // Red covers y from 0 to half the height. The 40-point blue square starts at width-40,
    // height-40, so an unflipped view shows it in the upper right.
    void drawRect(GraphicsContext& gc, const Rect&) override {
        gc.setColor(Color::redColor());
        gc.fillRect({0, 0, bounds().size.width, bounds().size.height / 2});
        gc.setColor(Color::calibrated(0, 0, 1, 1));
        BezierPath square = BezierPath::rect({bounds().size.width - 40, bounds().size.height - 40, 40, 40});
        gc.fill(square);
    }
};

class FlippedSplitView : public SplitView {
public:
    using SplitView::SplitView;
    // Only the flip changes, so the inherited drawRect puts red at the top and the square at the
    // lower right.
    bool isFlipped() const override { return true; }
};

class PictureView : public View {
public:
    PictureView(const Rect& frame, std::shared_ptr<Image> image, bool flipped, float fraction = 1)
        : View(frame), image_(std::move(image)), flipped_(flipped), fraction_(fraction) {}
    bool isFlipped() const override { return flipped_; }
    void drawRect(GraphicsContext& gc, const Rect&) override {
        gc.setColor(Color::whiteColor());
        gc.fillRect(bounds());
        // The image flips along with its view so it draws upright either way; it is drawn at {10,
        // 10} at full size, with fraction_ as its opacity.
        image_->setFlipped(isFlipped());
        gc.drawImage(*image_, {10, 10}, {{0, 0}, image_->size()}, CompositingOperation::SourceOver, fraction_);
    }

private:
    std::shared_ptr<Image> image_;
    bool flipped_;
    float fraction_;
};

class TextView : public View {
public:
    using View::View;
    // text and at are public so the test can measure the string and compare the ink against the
    // point.
    AttributedString text{"Frame Buffer", TextAttributes::systemFont(13)};
    Point at{20, 30};
    void drawRect(GraphicsContext& gc, const Rect&) override {
        gc.setColor(Color::whiteColor());
        gc.fillRect(bounds());
        gc.drawString(text, at);
    }
};

// A diagram box: a rounded body with the widgets' shadow, its outline and
// its caption.
class ShadowBoxView : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& gc, const Rect&) override {
        gc.setColor(Color::whiteColor());
        gc.fillRect(bounds());
        BezierPath body;
        body.moveTo({60, 20});
        // Starts midway along the bottom edge and rounds each corner of the box from (20,20) to
        // (100,80) with an arc of radius 8.
        body.arcFromPointToPoint({100, 20}, {100, 80}, 8);
        body.arcFromPointToPoint({100, 80}, {20, 80}, 8);
        body.arcFromPointToPoint({20, 80}, {20, 20}, 8);
        body.arcFromPointToPoint({20, 20}, {60, 20}, 8);
        body.closePath();
        // Saving and restoring the state keeps the shadow on the fill alone, off the outline and
        // the caption.
        gc.saveGraphicsState();
        // Offset {4, -4} moves the shadow right and down in y-up coordinates, with blur 1 and
        // half-transparent black.
        gc.setShadow(Shadow{{4, -4}, 1, Color::calibrated(0, 0, 0, 0.5f)});
        gc.setColor(Color::calibrated(0.75f, 0.75f, 1, 1));
        gc.fill(body);
        gc.restoreGraphicsState();
        gc.setColor(Color::blackColor());
        gc.stroke(body);
        gc.drawString(AttributedString("Frame Buffer", TextAttributes::systemFont(10)), {26, 4});
    }
};

// Two rows: red over blue (rows top to bottom).
std::shared_ptr<Image> twoRowPicture() {
    // The data is filled row by row, four bytes per pixel: four red pixels, then four blue.
    Bitmap b{4, 2, 16, 32, 4, false, {}};
    for (int i = 0; i < 4; ++i) b.data.insert(b.data.end(), {255, 0, 0, 255});
    for (int i = 0; i < 4; ++i) b.data.insert(b.data.end(), {0, 0, 255, 255});
    return std::make_shared<Image>(b, "rows");
}

}  // namespace

class AppkitWindow : public AppkitTest {};

TEST_F(AppkitWindow, CustomViewShowsInAGrabbedWindowTheRightWayUp) {
    Window window(Rect{100, 100, 200, 120});
    window.setTitle("Split");
    // addSubview returns a reference to the new view, which is kept so the view can be hidden
    // later.
    SplitView& view = window.contentView().addSubview(std::make_unique<SplitView>(Rect{0, 0, 200, 120}));
    window.makeKeyAndOrderFront();
    test::processEvents();

    const std::string png = test::artifactPath("appkit_split_view.png");
    ASSERT_TRUE(test::grabPng(window, png));
    EXPECT_TRUE(std::filesystem::file_size(png) > 0);
    // pixelAt takes y-up window points, so y 10 lies near the bottom edge and y 110 near the top
    // of the 120-high window.
    EXPECT_TRUE(near(pixelAt(window, {20, 10}), Color::redColor())) << "lower half, near the bottom";
    EXPECT_TRUE(near(pixelAt(window, {180, 110}), Color::calibrated(0, 0, 1, 1))) << "upper right corner";
    EXPECT_TRUE(near(pixelAt(window, {20, 110}), Color::windowBackgroundColor())) << "upper left: nothing drawn";

    // The same drawing in a flipped view puts the red half at the top.
    view.setHidden(true);
    // The flipped view goes on top of the hidden one with the same frame, so only its drawing
    // shows.
    window.contentView().addSubview(std::make_unique<FlippedSplitView>(Rect{0, 0, 200, 120}));
    test::processEvents();
    EXPECT_TRUE(near(pixelAt(window, {20, 110}), Color::redColor()));
    EXPECT_TRUE(near(pixelAt(window, {180, 10}), Color::calibrated(0, 0, 1, 1)));
    EXPECT_TRUE(test::grabPng(window, test::artifactPath("appkit_flipped_split_view.png")));
}

TEST_F(AppkitWindow, ShadowFallsRightAndBelowTheBody) {
    Window window(Rect{0, 0, 120, 100});
    window.contentView().addSubview(std::make_unique<ShadowBoxView>(Rect{0, 0, 120, 100}));
    window.makeKeyAndOrderFront();
    test::processEvents();
    EXPECT_TRUE(test::grabPng(window, test::artifactPath("appkit_shadow_box.png")));
    // The body spans x 20 to 100 and y 20 to 80, so its centre is (60, 50).
    EXPECT_TRUE(near(pixelAt(window, {60, 50}), Color::calibrated(0.75f, 0.75f, 1, 1))) << "the body";
    // 102.5 lies 2.5 right of the body's right edge, inside the 4-point shadow offset.
    const Color belowRight = pixelAt(window, {102.5f, 40});
    EXPECT_LT(belowRight.red, 0.9f) << "the shadow darkens the white right of the body";
    // 82.5 lies 2.5 above the top edge and 17.5 lies 2.5 left of the left edge, where a shadow
    // moved right and down cannot reach.
    EXPECT_TRUE(near(pixelAt(window, {60, 82.5f}), Color::whiteColor())) << "no shadow above the body";
    EXPECT_TRUE(near(pixelAt(window, {17.5f, 50}), Color::whiteColor())) << "no shadow left of it";
}

TEST_F(AppkitWindow, PicturesDrawUprightWhenFlippedLikeTheirView) {
    for (bool flipped : {false, true}) {
        Window window(Rect{0, 0, 40, 40});
        auto image = twoRowPicture();
        window.contentView().addSubview(std::make_unique<PictureView>(Rect{0, 0, 40, 40}, image, flipped));
        window.makeKeyAndOrderFront();
        test::processEvents();
        // The picture's top row is red and lies higher on the screen.
        const float top = flipped ? 40 - 10 - 0.5f : 10 + 1.5f;
        const float bottom = flipped ? 40 - 10 - 1.5f : 10 + 0.5f;
        EXPECT_TRUE(near(pixelAt(window, {11, top}), Color::redColor())) << "flipped " << flipped;
        EXPECT_TRUE(near(pixelAt(window, {11, bottom}), Color::calibrated(0, 0, 1, 1))) << "flipped " << flipped;
    }
    // At half opacity the red row lies half over the white background.
    Window window(Rect{0, 0, 40, 40});
    window.contentView().addSubview(std::make_unique<PictureView>(Rect{0, 0, 40, 40}, twoRowPicture(), false, 0.5f));
    window.makeKeyAndOrderFront();
    test::processEvents();
    // Red at 0.5 opacity over white gives (1, 0.5, 0.5); the tolerance is widened to 0.03 for this
    // blend.
    EXPECT_TRUE(near(pixelAt(window, {11, 11.5f}), Color::calibrated(1, 0.5f, 0.5f, 1), 0.03f));
}

TEST_F(AppkitWindow, TextLiesAboveAndRightOfItsPoint) {
    Window window(Rect{0, 0, 200, 80});
    TextView& view = window.contentView().addSubview(std::make_unique<TextView>(Rect{0, 0, 200, 80}));
    window.makeKeyAndOrderFront();
    test::processEvents();
    const std::string png = test::artifactPath("appkit_text.png");
    ASSERT_TRUE(test::grabPng(window, png));

    // Read the screenshot back through the image readers and find the ink.
    const auto shot = Image::fromFile(png);
    ASSERT_TRUE(shot);
    const Bitmap& b = shot->bitmap();
    // The minima start past the far end and the maxima at -1, so the first dark pixel sets all
    // four, and a maxX of -1 afterwards means no ink was found.
    int minX = b.pixelsWide, maxX = -1, minRow = b.pixelsHigh, maxRow = -1;
    // Rows of the read-back bitmap run top to bottom with four bytes per pixel; a first byte below
    // 128 counts as ink on the white background.
    for (int row = 0; row < b.pixelsHigh; ++row)
        for (int x = 0; x < b.pixelsWide; ++x)
            if (b.data[size_t(row * b.bytesPerRow + x * 4)] < 128) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
            }
    ASSERT_GE(maxX, 0) << "the text was drawn";
    const Size size = view.text.size();
    // In y-up terms the ink lies inside the text's box, its lower-left corner at the point.
    EXPECT_GE(minX, int(view.at.x));
    EXPECT_LE(maxX, int(std::ceil(view.at.x + size.width)));
    // Converts rows to y-up: row 0 is the top of the 80-high window, so ink ending in row 49 has
    // its bottom edge at 80 - 50 = 30, the text's y.
    const float inkTop = 80 - float(minRow), inkBottom = 80 - float(maxRow + 1);
    EXPECT_LE(inkTop, view.at.y + size.height + 0.5f);
    EXPECT_GE(inkBottom, view.at.y - 0.5f);
    EXPECT_GT(inkTop - inkBottom, size.height / 2) << "capitals fill most of the line";
}

TEST_F(AppkitWindow, WindowsGrabbedTogetherStandWhereTheScreenHasThem) {
    // Both windows' tops sit at y 100: left is 40 + 60, right is 60 + 40.
    Window left(Rect{40, 40, 100, 60}), right(Rect{140, 60, 50, 40});
    left.contentView().addSubview(std::make_unique<SplitView>(Rect{0, 0, 100, 60}));
    right.contentView().addSubview(std::make_unique<SplitView>(Rect{0, 0, 50, 40}));
    left.makeKeyAndOrderFront();
    test::processEvents();
    const std::string png = test::artifactPath("appkit_two_windows.png");
    // A window not on the screen is left out.
    ASSERT_TRUE(test::grabPng({&left, &right}, png));
    // Only the left window is on screen, so the grab covers its 100 by 60 alone.
    EXPECT_EQ(Image::fromFile(png)->size(), (Size{100, 60}));

    right.makeKeyAndOrderFront();
    test::processEvents();
    ASSERT_TRUE(test::grabPng({&left, &right}, png));
    const auto shot = Image::fromFile(png);
    ASSERT_TRUE(shot);
    const Bitmap& b = shot->bitmap();
    // With both shown, the grab spans x 40 to 190 and y 40 to 100, giving 150 by 60.
    ASSERT_EQ(shot->size(), (Size{150, 60}));
    // A pixel counts as red if it is opaque and close to pure red.
    const auto red = [&b](int x, int row) {
        const uint8_t* p = &b.data[size_t(row * b.bytesPerRow + x * 4)];
        return p[0] > 200 && p[1] < 50 && p[2] < 50 && p[3] == 255;
    };
    // Each window's lower half is red; the right one, 20 higher and 20
    // shorter, shares the left one's top, and below it nothing was drawn.
    EXPECT_TRUE(red(10, 50));
    // Row 50 of 60 is y 49.5 on the screen, inside the left window's lower half (40 to 70); row 20
    // is y 79.5, in its upper half.
    EXPECT_FALSE(red(10, 20));
    // Column 105 is screen x 145, inside the right window that starts at 140. There, row 30 is y
    // 69.5 in the lower half (60 to 80), and row 10 is y 89.5 in the upper half.
    EXPECT_TRUE(red(105, 30));
    EXPECT_FALSE(red(105, 10));
    // Row 50 is y 49.5, below the right window's bottom at 60, so that pixel's alpha byte stays 0.
    EXPECT_EQ(b.data[size_t(50 * b.bytesPerRow + 105 * 4 + 3)], 0) << "below the right window";
}

TEST_F(AppkitWindow, FramesAreYUpOnTheScreen) {
    Window window(Rect{50, 60, 300, 200});
    EXPECT_EQ(window.frame(), (Rect{50, 60, 300, 200}));
    // The content view's frame starts at 0,0 in window coordinates and fills the whole 300 by 200.
    EXPECT_EQ(window.contentView().frame(), (Rect{0, 0, 300, 200}));
    // The compact form: shorter by 100 with the top edge kept.
    window.setFrame({50, 160, 300, 100}, true);
    EXPECT_EQ(window.frame(), (Rect{50, 160, 300, 100}));
    EXPECT_EQ(window.contentView().bounds().size, (Size{300, 100}));
    // Only the size changes, so the top edge moves from 260 to 310.
    window.setContentSize({200, 150});
    EXPECT_EQ(window.frame(), (Rect{50, 160, 200, 150})) << "the lower-left corner stays";
}

namespace {

// Counts each callback it gets. windowShouldClose and windowShouldZoom use the comma operator to
// record the call, then return allowClose or allowZoom. windowWillResize always answers fixedSize,
// so any user resize falls back to 300 by 200. As the application delegate it asks to terminate
// after the last window closes.
struct Recorder : WindowDelegate, AppDelegate {
    int shouldClose = 0, willClose = 0, becameMain = 0, resignedMain = 0, terminated = 0;
    bool allowClose = true, allowZoom = true;
    // Holds the last frame offered to windowShouldZoom; it stays empty until a zoom is asked for.
    std::optional<Rect> zoomTo;
    Size fixedSize{300, 200};
    bool windowShouldClose(Window&) override { return ++shouldClose, allowClose; }
    void windowWillClose(Window&) override { ++willClose; }
    bool windowShouldZoom(Window&, const Rect& frame) override { return zoomTo = frame, allowZoom; }
    Size windowWillResize(Window&, Size) override { return fixedSize; }
    void windowDidBecomeMain(Window&) override { ++becameMain; }
    void windowDidResignMain(Window&) override { ++resignedMain; }
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
    void applicationWillTerminate() override { ++terminated; }
};

}  // namespace

TEST_F(AppkitWindow, DelegateRefusesResizeAndZoomAndEndsTheProgramWithTheLastWindow) {
    Recorder recorder;
    // The application delegate points at a local, so it is set back to null at the end of the
    // test.
    Application::setDelegate(&recorder);
    {
        // The inner scope destroys the window before the application delegate is cleared.
        Window window(Rect{50, 60, 300, 200});
        window.setDelegate(&recorder);
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));
        EXPECT_EQ(recorder.becameMain, 1);

        // The user drags the size: the delegate keeps it.
        test::resizeByUser(window, {400, 250});
        // Waits because the user's drag arrives through events; the delegate's answer sets the
        // size back to 300 by 200.
        EXPECT_TRUE(test::waitFor([&] { return window.frame().size == (Size{300, 200}); }));
        EXPECT_EQ(window.contentView().bounds().size, (Size{300, 200}));

        // The zoom button asks first, and a refusal leaves the frame alone.
        recorder.allowZoom = false;
        const Rect before = window.frame();
        window.performZoom();
        ASSERT_TRUE(recorder.zoomTo.has_value());
        // The offered frame is wider than the window's, so it cannot be the current frame.
        EXPECT_GT(recorder.zoomTo->size.width, before.size.width) << "the screen's frame was offered";
        EXPECT_EQ(window.frame(), before);
        // Allowed, it toggles between the screen's frame and the user's.
        recorder.allowZoom = true;
        window.performZoom();
        // After one allowed zoom the window takes the recorded offer, and the next zoom brings
        // back the frame saved before.
        EXPECT_EQ(window.frame(), *recorder.zoomTo);
        window.performZoom();
        EXPECT_EQ(window.frame(), before);

        // Closing asks; a refusal keeps the window.
        recorder.allowClose = false;
        window.performClose();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(recorder.willClose, 0);
        recorder.allowClose = true;
        window.performClose();
        EXPECT_FALSE(window.isVisible());
        // windowShouldClose was asked twice, once refused and once allowed, but windowWillClose
        // ran only once.
        EXPECT_EQ(recorder.shouldClose, 2);
        EXPECT_EQ(recorder.willClose, 1);
        EXPECT_EQ(recorder.resignedMain, 1);
        // Closing the only window triggers applicationShouldTerminateAfterLastWindowClosed, which
        // answers true, so applicationWillTerminate runs once.
        EXPECT_EQ(recorder.terminated, 1) << "the last window closed";
    }
    Application::setDelegate(nullptr);
}

TEST_F(AppkitWindow, SheetKeepsItsParentMain) {
    Recorder recorder;
    Window parent(Rect{50, 60, 300, 200});
    parent.setDelegate(&recorder);
    Window sheet(Rect{0, 0, 200, 80});
    parent.makeKeyAndOrderFront();
    ASSERT_TRUE(test::waitFor([&] { return parent.isMainWindow(); }));
    // beginSheet links both ways: the parent reports the sheet and the sheet reports its parent.
    parent.beginSheet(sheet);
    EXPECT_EQ(parent.attachedSheet(), &sheet);
    EXPECT_EQ(sheet.sheetParent(), &parent);
    // Runs events for 0.1 s with a predicate that never holds, giving any change of main window
    // time to happen.
    test::runUntil([&] { return false; }, 0.1);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(parent.isMainWindow());
    EXPECT_EQ(recorder.resignedMain, 0);
    // endSheet detaches the sheet; orderOut is still needed to hide it.
    parent.endSheet(sheet);
    sheet.orderOut();
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(AppkitWindow, AShownWindowKeepsItsFrameThroughResizesOnceEventsRan) {
    // Tall, with the menu bar above it, as the control panel's window stands;
    // the compact form keeps the top edge.
    Window window(Rect{120, 60, 620, 734});
    Menu mainMenu;
    mainMenu.addItemWithTitle("File").setSubmenu(std::make_unique<Menu>("File"));
    Application::setMainMenu(&mainMenu);
    window.setShowsMainMenu(true);
    window.makeKeyAndOrderFront();
    test::processEvents();
    // Its bar would stand above the screen: the window stands lower, as it will stay.
    const Rect full = window.frame();
    EXPECT_EQ(full.size, (Size{620, 734}));
    EXPECT_LT(full.origin.y, 60);
    // 404 shorter with the top edge kept: origin.y rises by 404 and the height drops from 734 to
    // 330.
    const Rect compact{full.origin.x, full.origin.y + 404, full.size.width, full.size.height - 404};
    // Switches back and forth three times, running events after each change, to check that event
    // handling never moves a shown window off the frame it was given.
    for (int round = 0; round < 3; ++round) {
        window.setFrame(compact, true);
        test::processEvents();
        EXPECT_EQ(window.frame(), compact) << "round " << round;
        window.setFrame(full, true);
        test::processEvents();
        EXPECT_EQ(window.frame(), full) << "round " << round;
    }
    window.orderOut();
    // Clears the main menu before the local mainMenu is destroyed.
    Application::setMainMenu(nullptr);
}
