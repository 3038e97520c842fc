/*
 * Checks that mouse clicks and drags, tracking rectangles, cursor rectangles, typed keys and file
 * drops reach the right view. Each test builds a window with probe views, then shows it and drains
 * pending events with test::processEvents before sending any synthetic input. The probe views
 * record each callback they receive, and the assertions compare those records. Views are created
 * with make_unique and handed to addSubview, which returns a reference the test keeps using.
 */
#include <gtest/gtest.h>

#include "appkit/application.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;

namespace {

// Records what reaches it, as the diagram widgets and the pan control see it.
class ProbeView : public View {
public:
    using View::View;
    bool flipped = false;
    // Parallel to events: log[i] names the callback that received events[i]. The drag test sums
    // deltas by reading both vectors at the same index.
    std::vector<std::string> log;
    std::vector<Event> events;
    // Holds Application::currentModifierFlags as read during mouseDown, so the global flags can be
    // compared with the event's own modifierFlags.
    unsigned flagsInsideMouseDown = 0;

    bool isFlipped() const override { return flipped; }
    // The comma operator records the event first and then samples the current flags while the
    // press is still being handled.
    void mouseDown(const Event& e) override { record("down", e), flagsInsideMouseDown = Application::currentModifierFlags(); }
    void mouseDragged(const Event& e) override { record("dragged", e); }
    void mouseUp(const Event& e) override { record("up", e); }
    void mouseEntered(const Event& e) override { record("entered", e); }
    void mouseExited(const Event& e) override { record("exited", e); }
    // In view coordinates this covers x and y from 10 up to, but not including, 30. So (15, 15)
    // and (29, 29) show the open hand and (50, 50) falls back to the arrow.
    void resetCursorRects() override { addCursorRect({10, 10, 20, 20}, Cursor::openHandCursor()); }

private:
    void record(const char* what, const Event& e) {
        log.push_back(what);
        events.push_back(e);
    }
};

class KeyView : public View {
public:
    using View::View;
    std::u16string typed;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& e) override {
        // Every other character is kept, including tab, space and the up-arrow function key.
        if (e.characters == u"x") return View::keyDown(e);  // not ours: up the chain
        typed += e.characters;
    }
};

// Does not accept first responder itself; it only sees keys that its focused subview hands to
// View::keyDown.
class ParentKeyView : public View {
public:
    using View::View;
    std::u16string passedUp;
    void keyDown(const Event& e) override { passedUp += e.characters; }
};

class DropView : public View {
public:
    // Registering here is what makes drops reach this view; the unregistered plain view in the
    // drop test answers DragOperationNone.
    explicit DropView(const Rect& frame) : View(frame) { registerForDraggedFilenames(); }
    std::vector<std::string> log;
    std::vector<std::string> dropped;
    bool accept = true;
    // Prefers Link over Copy. For example, a mask of Copy|Link gives Link, Copy alone gives Copy,
    // and 0 gives None, after which the view is told the drag exited.
    unsigned draggingEntered(const DraggingInfo& info) override {
        log.push_back("entered");
        if (!info.offersFilenames()) return DragOperationNone;
        if (info.sourceOperationMask & DragOperationLink) return DragOperationLink;
        if (info.sourceOperationMask & DragOperationCopy) return DragOperationCopy;
        return DragOperationNone;
    }
    void draggingExited(const DraggingInfo&) override { log.push_back("exited"); }
    // Returning false makes the drag end with draggingExited instead of concludeDragOperation, as
    // the declined-drop case checks.
    bool performDragOperation(const DraggingInfo& info) override {
        log.push_back("perform");
        dropped = info.filenames;
        return accept;
    }
    void concludeDragOperation(const DraggingInfo&) override { log.push_back("conclude"); }
};

}  // namespace

class AppkitEvents : public AppkitTest {};

TEST_F(AppkitEvents, ClickAndDragReachTheViewUnderTheMouse) {
    Window window(Rect{0, 0, 300, 200});
    ProbeView& outer = window.contentView().addSubview(std::make_unique<ProbeView>(Rect{0, 0, 300, 200}));
    auto inner = std::make_unique<ProbeView>(Rect{100, 50, 100, 100});
    inner->flipped = true;
    // pan occupies x 100 to 200 and y 50 to 150 inside outer and counts its own y downwards.
    ProbeView& pan = outer.addSubview(std::move(inner));
    window.makeKeyAndOrderFront();
    test::processEvents();

    // (20, 30) lies outside pan's frame, so only outer receives the press and release.
    test::click(outer, {20, 30}, ShiftKeyMask);
    ASSERT_EQ(outer.log, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(outer.events[0].locationInWindow, (Point{20, 30}));
    EXPECT_EQ(outer.events[0].modifierFlags, ShiftKeyMask);
    EXPECT_EQ(outer.flagsInsideMouseDown, ShiftKeyMask) << "the current event's flags, asked for inside it";
    EXPECT_TRUE(pan.log.empty());

    // A drag in the flipped control, 8 points right and 12 down the screen:
    // the deltas grow rightwards and downwards.
    test::drag(pan, {10, 10}, {18, 22}, AlternateKeyMask | CommandKeyMask, 4);
    ASSERT_EQ(pan.log.front(), "down");
    EXPECT_EQ(pan.log.back(), "up");
    // Adds up the deltas of the dragged events only; the down and up events are skipped by
    // checking log at the same index.
    float dx = 0, dy = 0;
    for (size_t i = 0; i < pan.log.size(); ++i)
        if (pan.log[i] == "dragged") dx += pan.events[i].deltaX, dy += pan.events[i].deltaY;
    EXPECT_FLOAT_EQ(dx, 8);
    EXPECT_FLOAT_EQ(dy, 12);
    EXPECT_EQ(pan.events.front().modifierFlags, 0x180000u) << "Option and Command together";
    // The press in the control's own flipped coordinates.
    EXPECT_EQ(pan.convertPointFromView(pan.events.front().locationInWindow, nullptr), (Point{10, 10}));
    // outer still holds only the down and up from the earlier click, so no drag event leaked to
    // it.
    EXPECT_TRUE(outer.log.size() == 2) << "the drag stayed with the control";
}

TEST_F(AppkitEvents, TrackingRectanglesSendEnteredAndExited) {
    Window window(Rect{0, 0, 200, 100});
    ProbeView& view = window.contentView().addSubview(std::make_unique<ProbeView>(Rect{0, 0, 200, 100}));
    window.makeKeyAndOrderFront();
    test::processEvents();
    // The rectangle spans x 50 to 90 and y 20 to 60. false means the mouse is not assumed inside
    // at the start.
    const int tag = view.addTrackingRect({50, 20, 40, 40}, false);
    EXPECT_GT(tag, 0);

    // (10, 10) is outside and says nothing; (60, 30) enters; (70, 35) stays inside without a
    // second entered; (150, 30) exits.
    test::moveMouse(view, {10, 10});
    test::moveMouse(view, {60, 30});
    test::moveMouse(view, {70, 35});
    test::moveMouse(view, {150, 30});
    EXPECT_EQ(view.log, (std::vector<std::string>{"entered", "exited"}));

    // Re-entering adds a third entry. The move out after removal must not add a fourth.
    test::moveMouse(view, {60, 30});
    view.removeTrackingRect(tag);
    test::moveMouse(view, {150, 30});
    EXPECT_EQ(view.log.size(), 3u) << "a removed rectangle says nothing more";

    // A rectangle assumed inside reports the mouse outside at the first move.
    view.addTrackingRect({0, 0, 10, 10}, true);
    // (150, 31) is outside {0, 0, 10, 10}; because the rectangle began as inside, this first move
    // reports exited.
    test::moveMouse(view, {150, 31});
    EXPECT_EQ(view.log.back(), "exited");
}

TEST_F(AppkitEvents, CursorRectanglesAndPushedCursors) {
    Window window(Rect{0, 0, 100, 100});
    ProbeView& view = window.contentView().addSubview(std::make_unique<ProbeView>(Rect{0, 0, 100, 100}));
    window.makeKeyAndOrderFront();
    test::processEvents();
    EXPECT_EQ(test::cursorShapeAt(view, {15, 15}), Cursor::Shape::OpenHand);
    EXPECT_EQ(test::cursorShapeAt(view, {50, 50}), Cursor::Shape::Arrow);
    EXPECT_EQ(view.cursorAt({29, 29}), Cursor::openHandCursor());

    // A pushed cursor wins even where no cursor rectangle lies, and popping it brings the
    // rectangle's open hand back.
    Cursor::closedHandCursor().push();
    EXPECT_EQ(test::cursorShapeAt(view, {50, 50}), Cursor::Shape::ClosedHand);
    Cursor::pop();
    EXPECT_EQ(test::cursorShapeAt(view, {15, 15}), Cursor::Shape::OpenHand);
}

TEST_F(AppkitEvents, KeysReachTheFocusedViewAndClimbWhenNotTaken) {
    Window window(Rect{0, 0, 100, 100});
    ParentKeyView& parent = window.contentView().addSubview(std::make_unique<ParentKeyView>(Rect{0, 0, 100, 100}));
    KeyView& view = parent.addSubview(std::make_unique<KeyView>(Rect{0, 0, 100, 100}));
    window.makeKeyAndOrderFront();
    // The view becomes first responder before the events are drained, so the first typed key
    // already goes to it.
    window.makeFirstResponder(view);
    test::processEvents();

    test::typeKeys(window, std::u16string(u"jkl\t ") + char16_t(UpArrowFunctionKey) + u"x");
    EXPECT_EQ(view.typed, std::u16string(u"jkl\t ") + char16_t(UpArrowFunctionKey));
    EXPECT_EQ(parent.passedUp, u"x");
}

TEST_F(AppkitEvents, DropOfTwoFilesReachesTheRegisteredView) {
    Window window(Rect{0, 0, 200, 200});
    View& plain = window.contentView().addSubview(std::make_unique<View>(Rect{0, 0, 200, 200}));
    DropView& drop = plain.addSubview(std::make_unique<DropView>(Rect{120, 120, 60, 60}));
    window.makeKeyAndOrderFront();
    test::processEvents();

    const std::vector<std::string> files{"/tmp/a.bit", "/tmp/b.bit"};
    // The source allows both Copy and Link, so the view's preference gives Link. The log shows a
    // full enter, perform, conclude sequence.
    EXPECT_EQ(test::dropFiles(drop, files, DragOperationCopy | DragOperationLink), DragOperationLink);
    EXPECT_EQ(drop.log, (std::vector<std::string>{"entered", "perform", "conclude"}));
    EXPECT_EQ(drop.dropped, files) << "both files, in order";

    // Copy only: the view answers copy.
    drop.log.clear();
    EXPECT_EQ(test::dropFiles(drop, files, DragOperationCopy), DragOperationCopy);

    // A source that allows neither: no drop, and the view hears the drag leave.
    drop.log.clear();
    EXPECT_EQ(test::dropFiles(drop, files, 0), DragOperationNone);
    EXPECT_EQ(drop.log, (std::vector<std::string>{"entered", "exited"}));

    // A declined drop ends as a drag that left.
    drop.log.clear();
    drop.accept = false;
    test::dropFiles(drop, files, DragOperationCopy);
    EXPECT_EQ(drop.log, (std::vector<std::string>{"entered", "perform", "exited"}));

    // A view that did not register hears nothing.
    EXPECT_EQ(test::dropFiles(plain, files, DragOperationCopy), DragOperationNone);
}
