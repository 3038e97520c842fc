/*
 * Tests for the 2K crop tab, which places a smaller pan window inside a larger 2K frame and keeps
 * its offsets on the card. Most tests set the format and pan mode through CModel and poll so the
 * controller reads them back. They then act through the arrow buttons, the offset fields or mouse
 * drags on MyPanModeControl, and read the offsets back from the card. One test builds a bare
 * MyPanModeControl in a window of its own to check its layout, drawing and cursors without a card.
 * On each axis an offset stays between zero and the frame size minus the window size.
 */
#include "TarnControlPanel/tabs/mypanmodecontrol.h"
#include "appkit/recordinggraphicscontext.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

using appkit::Point;
using appkit::Rect;

constexpr auto k2K1556sf24 = MAVKVideoFormat(67);
constexpr auto k2K1080sf24 = MAVKVideoFormat(16);

// Every test starts on a VORN 2 with the 2K crop tab shown.
class PanModeTab : public ControlPanelTest {
protected:
    void SetUp() override {
        launchOn(BOARD_ID_VORN2);
        c().setTabView(kTab2KCrop);
    }
    MyController& c() { return *controller; }
    CModel& model() { return *controller->m_model; }
    // The primary format and pan mode on the card, then a poll.
    void set(MAVKVideoFormat format, uint32_t panMode) {
        // The assert stops the test if the card refuses the format, since every offset check
        // depends on it.
        ASSERT_TRUE(model().SetVideoFormat(format));
        model().SetPanMode(MAVKPanMode(panMode));
        poll();
    }
    // Reads the offsets from the card, not from the controls, so each check sees what the
    // controller wrote.
    Point stored() { return {float(model().GetPanModeOffsetH(true)), float(model().GetPanModeOffsetV(true))}; }
    static void Press(appkit::Button& button) { clickButton(button); }
    void type(appkit::TextField& field, const std::string& text) {
        field.selectText();
        // The trailing return makes the field send its action, so the controller stores the value.
        appkit::test::typeKeys(window(), std::u16string(text.begin(), text.end()) + u"\r");
    }
};

TEST_F(PanModeTab, CentreFollowsTheFrameAndTheWindow) {
    struct Case {
        MAVKVideoFormat format;
        uint32_t mode;
        Point centre;
    };
    // The centre is half the spare room on each axis. A 1920 window in 2048 leaves 128, so x is
    // 64; 1080 in 1556 leaves 476, so y is 238. A 2048 window, or a frame only 1080 high, leaves
    // nothing on that axis, giving 0.
    const Case cases[] = {
        {k2K1556sf24, MAVK_PANMODE_1920x1080, {64, 238}},
        {k2K1556sf24, MAVK_PANMODE_2048x1080, {0, 238}},
        {k2K1080sf24, MAVK_PANMODE_1920x1080, {64, 0}},
    };
    for (const Case& k : cases) {
        set(k.format, k.mode);
        Press(*c().m_PanModeArrowCenter);
        EXPECT_EQ(stored(), k.centre) << k.format << " " << k.mode;
        EXPECT_EQ(c().m_PanModeOffsetXText->intValue(), int(k.centre.x));
        EXPECT_EQ(c().m_PanModeOffsetYText->intValue(), int(k.centre.y));
    }
}

TEST_F(PanModeTab, NudgesAndTypedOffsetsStayInTheFrame) {
    set(k2K1556sf24, MAVK_PANMODE_1920x1080);
    model().SetPanModeOffsetH(0);
    poll();
    // At x 0 a left nudge is clamped and stays 0. At 128, the largest x for a 1920 window in 2048,
    // a right nudge stays 128.
    Press(*c().m_PanModeArrowLeft);
    EXPECT_EQ(stored().x, 0);
    model().SetPanModeOffsetH(128);
    poll();
    Press(*c().m_PanModeArrowRight);
    EXPECT_EQ(stored().x, 128);
    Press(*c().m_PanModeArrowLeft);
    EXPECT_EQ(stored().x, 127);
    const float y = stored().y;
    // Down raises y by one, so y counts from the top of the frame.
    Press(*c().m_PanModeArrowDown);
    EXPECT_EQ(stored().y, y + 1);
    Press(*c().m_PanModeArrowUp);
    EXPECT_EQ(stored().y, y);

    // Typed values are clamped as well: 500 becomes 476, the largest y, and the field is rewritten
    // to match. -20 in x becomes 0.
    type(*c().m_PanModeOffsetYText, "500");
    EXPECT_EQ(stored().y, 476);
    EXPECT_EQ(c().m_PanModeOffsetYText->stringValue(), "476");
    type(*c().m_PanModeOffsetXText, "-20");
    EXPECT_EQ(stored(), (Point{0, 476}));
}

TEST_F(PanModeTab, ThePopUpAndTheWarning) {
    set(k2K1556sf24, MAVK_PANMODE_OFF);
    EXPECT_EQ(c().m_PanModeWarningText->stringValue(), "");
    EXPECT_FALSE(c().m_PanModeControl->isEnabled());
    EXPECT_FALSE(c().m_PanModeArrowCenter->isEnabled());
    // Selecting the tag and sending the action plays the part of a user's choice from the pop-up.
    ASSERT_TRUE(c().m_PanModePopup->selectItemWithTag(MAVK_PANMODE_1920x1080));
    c().m_PanModePopup->sendAction();
    EXPECT_EQ(model().GetPanMode(true), MAVK_PANMODE_1920x1080);
    EXPECT_TRUE(c().m_PanModeControl->isEnabled());
    EXPECT_TRUE(c().m_PanModeOffsetXText->isEnabled());
    // Passing 1 straight to setPanMode leaves the card with the mode off.
    c().setPanMode(1);
    EXPECT_EQ(model().GetPanMode(true), MAVK_PANMODE_OFF);

    set(MAVK_FORMAT_1080i_5994, MAVK_PANMODE_1920x1080);
    EXPECT_EQ(c().m_PanModeWarningText->stringValue(), "Invalid 2K primary video format");
    EXPECT_FALSE(c().m_PanModeControl->isEnabled());
    EXPECT_FALSE(c().m_PanModeArrowUp->isEnabled());
}

TEST_F(PanModeTab, DraggingTheWindowInThePicture) {
    set(k2K1556sf24, MAVK_PANMODE_1920x1080);
    model().SetPanModeOffsetH(10);
    model().SetPanModeOffsetV(100);
    poll();
    MyPanModeControl& pan = *c().m_PanModeControl;
    Rect frame, win;
    pan.controlRectPrimary(&frame, &win);
    const Point start{win.midX(), win.midY()};
    // Unscaled: 12 points right and 20 down move the window 12 and 20 pixels.
    appkit::test::drag(pan, start, {start.x + 12, start.y + 20});
    EXPECT_EQ(stored(), (Point{22, 120}));
    // The drag ends with its mouse up, leaving no drag in progress.
    EXPECT_FALSE(pan.isDragging());

    // Shift with a mostly vertical first move keeps to y for the whole drag.
    pan.controlRectPrimary(&frame, &win);
    const Point from{win.midX(), win.midY()};
    // Drawn in 4 steps with Shift held, the move of 40 right and 60 down locks to vertical. x
    // stays 22 and y goes from 120 to 180.
    appkit::test::drag(pan, from, {from.x + 40, from.y + 60}, appkit::ShiftKeyMask, 4);
    EXPECT_EQ(stored(), (Point{22, 180}));

    // Dragging stops at the frame's edges; a click outside the window moves nothing.
    pan.controlRectPrimary(&frame, &win);
    // From (22, 180), 100 left and 400 down would give (-78, 580); both axes clamp, giving (0,
    // 476).
    appkit::test::drag(pan, {win.midX(), win.midY()}, {win.midX() - 100, win.midY() + 400});
    EXPECT_EQ(stored(), (Point{0, 476}));
    // This press starts inside the frame but outside the window, so no drag begins.
    appkit::test::drag(pan, {frame.minX() + 1, frame.minY() + 1}, {frame.minX() + 30, frame.minY() + 30});
    EXPECT_EQ(stored(), (Point{0, 476}));
}

TEST_F(PanModeTab, APollDuringADragLeavesTheWindowWhereTheMouseHasIt) {
    set(k2K1556sf24, MAVK_PANMODE_1920x1080);
    Press(*c().m_PanModeArrowCenter);
    MyPanModeControl& pan = *c().m_PanModeControl;
    Rect win;
    pan.controlRectPrimary(nullptr, &win);
    // Events are sent by hand so that a change from the card can come between mouseDragged and
    // mouseUp.
    appkit::Event down;
    down.locationInWindow = pan.convertPointToView({win.midX(), win.midY()}, nullptr);
    pan.mouseDown(down);
    ASSERT_TRUE(pan.isDragging());
    appkit::Event step = down;
    // A move of -30 in x from the centre at 64 puts the window at 34.
    step.deltaX = -30;
    pan.mouseDragged(step);
    const Point dragged = pan.offset();
    EXPECT_EQ(dragged.x, 64 - 30);
    // setOffset, as a poll would call it, is ignored during a drag so the mouse's position stays.
    // mouseUp then writes that position to the card.
    pan.setOffset({100, 100});
    EXPECT_EQ(pan.offset(), dragged);
    pan.mouseUp(step);
    EXPECT_EQ(stored(), dragged);
}

TEST(MyPanModeControl, LayoutDrawingAndCursors) {
    appkit::test::ensureApplication();
    appkit::Window window({100, 100, 320, 270});
    auto& pan = window.contentView().addSubview(std::make_unique<MyPanModeControl>(Rect{10, 10, 300, 250}));
    Rect frame, win;
    pan.controlRectPrimary(&frame, &win);
    // The frame fits 2048 x 1556 to a width of 278 points: 1556 × 278 / 2048 = 211.2, so it is 211
    // high.
    EXPECT_EQ(frame, (Rect{11, 20, 278, 211}));
    // Disabled, a zero-size frame still lays out as 2048 x 1556.
    pan.setEnabled(false);
    pan.setFrameGeometries({0, 0}, {0, 0});
    pan.controlRectPrimary(&frame, nullptr);
    EXPECT_EQ(frame, (Rect{11, 20, 278, 211}));
    EXPECT_EQ(pan.offset(), (Point{0, 0}));

    pan.setEnabled(true);
    pan.setFrameGeometries({2048, 1556}, {1920, 1080});
    pan.setOffset({64, 238});
    EXPECT_EQ(pan.offset(), (Point{64, 238}));
    pan.controlRectPrimary(&frame, &win);
    // k = 278 / 2048: 64k + 11 = 19.7, 238k + 20 = 52.3, 1920k = 260.6, 1080k = 146.6.
    EXPECT_EQ(win, (Rect{20, 52, 261, 147}));

    appkit::RecordingGraphicsContext gc;
    pan.drawRect(gc, pan.bounds());
    // Enabled drawing records one shadowed black fill for the frame, one green 2-point stroke for
    // the window, and two size labels, frame first.
    const auto fills = gc.all<appkit::recorded::FillRect>();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, frame);
    EXPECT_EQ(fills[0].color, appkit::Color::blackColor());
    EXPECT_EQ(fills[0].shadow, (appkit::Shadow{{4, -4}, 5, {0, 0, 0, 0.7f}}));
    const auto strokes = gc.all<appkit::recorded::Stroke>();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].color, appkit::Color::greenColor());
    EXPECT_EQ(strokes[0].path.lineWidth(), 2);
    const auto texts = gc.all<appkit::recorded::DrawString>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text.string(), "2048x1556");
    EXPECT_EQ(texts[1].text.string(), "1920x1080");

    window.makeKeyAndOrderFront();
    // The open hand is offered only over the window, and the frame's corner outside it gets the
    // arrow. After the window moves to 0,0, a point just inside its corner gets the hand.
    EXPECT_EQ(appkit::test::cursorShapeAt(pan, {win.midX(), win.midY()}), appkit::Cursor::Shape::OpenHand);
    EXPECT_EQ(appkit::test::cursorShapeAt(pan, {frame.minX() + 2, frame.maxY() - 2}), appkit::Cursor::Shape::Arrow);
    pan.setOffset({0, 0});
    pan.controlRectPrimary(nullptr, &win);
    EXPECT_EQ(appkit::test::cursorShapeAt(pan, {win.minX() + 2, win.minY() + 2}), appkit::Cursor::Shape::OpenHand);
    // Disabled, nothing is drawn over the grey frame and no hand is offered.
    pan.setEnabled(false);
    // Cursor rects are rebuilt after disabling, so the hand rect from the enabled state is gone
    // before cursorAt is asked.
    pan.invalidateCursorRects();
    appkit::RecordingGraphicsContext disabled;
    pan.drawRect(disabled, pan.bounds());
    EXPECT_EQ(disabled.all<appkit::recorded::FillRect>().at(0).color, appkit::Color::lightGrayColor());
    EXPECT_TRUE(disabled.all<appkit::recorded::DrawString>().empty());
    EXPECT_FALSE(pan.cursorAt({win.minX() + 2, win.minY() + 2}).has_value());
}

TEST_F(PanModeTab, Screenshot) {
    set(k2K1556sf24, MAVK_PANMODE_1920x1080);
    Press(*c().m_PanModeArrowCenter);
    EXPECT_EQ(c().m_PanModeOffsetXText->stringValue(), "64");
    EXPECT_EQ(c().m_PanModeOffsetYText->stringValue(), "238");
    // The screenshot is taken at the centred offsets, 64 and 238.
    screenshot("tarn3", "2kcrop");
}

}  // namespace
