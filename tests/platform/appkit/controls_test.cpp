#include <gtest/gtest.h>

#include <cmath>

#include "appkit/application.h"
#include "appkit/box.h"
#include "appkit/button.h"
#include "appkit/colorwell.h"
#include "appkit/matrix.h"
#include "appkit/popupbutton.h"
#include "appkit/progressindicator.h"
#include "appkit/slider.h"
#include "appkit/textfield.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;
using appkit::test::click;
using appkit::test::drag;

namespace {

// Counts the actions a control sends and keeps the last sender.
struct ActionProbe {
    int count = 0;
    Object* sender = nullptr;
    unsigned modifiers = 0;
    Action action() {
        return [this](Object& s) {
            ++count;
            sender = &s;
            modifiers = Application::currentModifierFlags();
        };
    }
};

Point centre(const View& view) { return {view.bounds().midX(), view.bounds().midY()}; }

}  // namespace

class AppkitControls : public AppkitTest {
protected:
    // On the screen, where a person clicks.
    AppkitControls() {
        window.makeKeyAndOrderFront();
        test::processEvents();
    }
    Window window{Rect{100, 100, 400, 300}};
    View& content() { return window.contentView(); }
};

TEST_F(AppkitControls, ButtonsChangeStateByKindAndSendTheirAction) {
    struct Case {
        Button::Kind kind;
        int stateAfterOneClick;
        int stateAfterTwoClicks;
    };
    const Case cases[] = {
        {Button::Kind::Push, OffState, OffState},
        {Button::Kind::Toggle, OnState, OffState},
        {Button::Kind::CheckBox, OnState, OffState},
        {Button::Kind::Radio, OnState, OnState},
    };
    for (const auto& c : cases) {
        Button& button = content().addSubview(std::make_unique<Button>(Rect{10, 10, 120, 24}, c.kind));
        button.setTitle("Apply");
        ActionProbe probe;
        button.setAction(probe.action());
        click(button, centre(button));
        EXPECT_EQ(button.state(), c.stateAfterOneClick) << int(c.kind);
        EXPECT_EQ(button.intValue(), c.stateAfterOneClick) << int(c.kind);
        click(button, centre(button));
        EXPECT_EQ(button.state(), c.stateAfterTwoClicks) << int(c.kind);
        EXPECT_EQ(probe.count, 2) << int(c.kind);
        EXPECT_EQ(probe.sender, &button);
        button.setHidden(true);
    }
}

TEST_F(AppkitControls, DisabledAndTransparentButtons) {
    Button& button = content().addSubview(std::make_unique<Button>(Rect{10, 10, 120, 24}, Button::Kind::CheckBox));
    ActionProbe probe;
    button.setAction(probe.action());
    button.setEnabled(false);
    click(button, centre(button));
    EXPECT_EQ(probe.count, 0);
    EXPECT_EQ(button.state(), OffState);

    // A transparent button shows nothing of itself and still takes clicks.
    button.setEnabled(true);
    button.setTransparent(true);
    window.makeKeyAndOrderFront();
    test::processEvents();
    const Color background = test::pixelAt(window, {300, 200});
    const Color overButton = test::pixelAt(window, {20, 22});
    EXPECT_EQ(overButton, background);
    click(button, centre(button));
    EXPECT_EQ(probe.count, 1);
    window.orderOut();
}

// The button Return clicks is drawn as its window's default, as the
// wizards' Continue and a sheet's OK are: its frame and face differ from
// those of a plain button of the same title and size, where two plain ones
// are alike, and a plain one focused keeps its plain face.
TEST_F(AppkitControls, TheButtonOfReturnIsDrawnAsTheDefault) {
    const auto addButton = [&](float x) -> Button& {
        Button& button = content().addSubview(std::make_unique<Button>(Rect{x, 10, 100, 28}));
        button.setTitle("Continue");
        return button;
    };
    addButton(10);
    Button& plain = addButton(130);
    Button& continueButton = addButton(250);
    continueButton.setKeyEquivalent("\r");
    EXPECT_TRUE(continueButton.isDefaultButton());
    // The pointer an earlier click left over a button would light it.
    test::moveMouse(content(), {380, 280});
    test::processEvents();
    // The points of a button's edge and just inside it, from its left.
    const auto edge = [&](float left) {
        std::vector<Color> colours;
        for (float inset : {0.5f, 1.5f, 2.5f}) {
            colours.push_back(test::pixelAt(window, {left + inset, 24}));
            colours.push_back(test::pixelAt(window, {left + 50, 10 + inset}));
        }
        return colours;
    };
    EXPECT_EQ(edge(10), edge(130)) << "two plain buttons look alike";
    EXPECT_NE(edge(250), edge(10)) << "the default button is drawn as one";

    // A button the keyboard focused shows its ring on a plain face: it is
    // never drawn as the default, nor the default as focused.
    const auto face = [&](float left) { return test::pixelAt(window, {left + 8, 24}); };
    for (int i = 0; i < 3 && !test::showsFocusRing(plain); ++i) test::typeKeys(window, u"\t");
    ASSERT_TRUE(test::showsFocusRing(plain));
    EXPECT_FALSE(test::showsFocusRing(continueButton));
    EXPECT_EQ(face(130), face(10)) << "focused, the face stays plain";
    // Filled with the ring's blue, plainly, not a shade off the plain grey.
    const auto blueness = [](const Color& c) { return c.blue - c.red; };
    EXPECT_GT(blueness(face(250)), 0.15f) << "the default button's face is filled";
    EXPECT_LT(blueness(face(130)), 0.05f);
    window.orderOut();
}

// Tab walks the window's controls as a person reads them, whatever order
// they were made in: text fields, check boxes, pop-ups, sliders and buttons
// alike, but none that is hidden, disabled or draws nothing; Shift+Tab walks
// back. Space clicks the focused button and opens the focused pop-up; a
// click focuses no button.
TEST_F(AppkitControls, TabWalksTheControlsInReadingOrderAndSpaceClicksTheFocusedOne) {
    const auto button = [&](const Rect& frame, const char* title, Button::Kind kind = Button::Kind::Push) -> Button& {
        Button& b = content().addSubview(std::make_unique<Button>(frame, kind));
        b.setTitle(title);
        return b;
    };
    // Made from the bottom right.
    Button& ok = button({300, 10, 90, 28}, "OK");
    Button& cancel = button({200, 10, 90, 28}, "Cancel");
    button({100, 10, 90, 28}, "Hidden").setHidden(true);
    button({10, 10, 80, 28}, "Disabled").setEnabled(false);
    button({10, 50, 80, 28}, "").setTransparent(true);
    Slider& slider = content().addSubview(std::make_unique<Slider>(Rect{200, 100, 180, 20}));
    PopUpButton& popUp = content().addSubview(std::make_unique<PopUpButton>(Rect{10, 100, 150, 24}));
    popUp.addItemsWithTitles({"525i", "1080i"});
    Button& check = button({10, 180, 180, 20}, "Loop", Button::Kind::CheckBox);
    TextField& name = content().addSubview(std::make_unique<TextField>(Rect{10, 250, 200, 22}));
    name.setEditable(true);
    ActionProbe okProbe;
    ok.setAction(okProbe.action());
    test::processEvents();

    const std::vector<View*> loop{&name, &check, &popUp, &slider, &cancel, &ok};
    const size_t n = loop.size();
    window.makeFirstResponder(name);
    for (size_t i = 1; i <= n; ++i) {
        test::typeKeys(window, u"\t");
        EXPECT_TRUE(test::hasKeyboardFocus(*loop[i % n])) << "Tab " << i;
    }
    for (size_t i = 1; i <= n; ++i) {
        test::typeKeys(window, u"\t", ShiftKeyMask);
        EXPECT_TRUE(test::hasKeyboardFocus(*loop[n - i])) << "Shift+Tab " << i;
    }

    test::typeKeys(window, u"\t ");
    EXPECT_TRUE(test::hasKeyboardFocus(check));
    EXPECT_TRUE(test::showsFocusRing(check));
    EXPECT_EQ(check.state(), OnState);
    test::typeKeys(window, u"\t ");
    ASSERT_TRUE(test::shownMenu());
    ASSERT_TRUE(test::chooseMenuItem("1080i"));
    EXPECT_EQ(popUp.titleOfSelectedItem(), "1080i");
    // On the slider the arrow keys move the knob, each move sent as the user's.
    ActionProbe sliderProbe;
    slider.setAction(sliderProbe.action());
    test::typeKeys(window, u"\t");
    ASSERT_TRUE(test::hasKeyboardFocus(slider));
    test::typeKeys(window, std::u16string(1, RightArrowFunctionKey));
    EXPECT_GT(slider.doubleValue(), 0);
    EXPECT_EQ(sliderProbe.count, 1);
    test::typeKeys(window, u"\t\t");
    ASSERT_TRUE(test::hasKeyboardFocus(ok));
    EXPECT_TRUE(test::showsFocusRing(ok));
    EXPECT_FALSE(test::showsFocusRing(cancel));
    test::typeKeys(window, u" ");
    EXPECT_EQ(okProbe.count, 1);

    click(cancel, centre(cancel));
    EXPECT_TRUE(test::hasKeyboardFocus(ok)) << "a click leaves the focus where it was";
    window.orderOut();
}

TEST_F(AppkitControls, PushButtonShowsItsStateOnlyWhenAskedAndHighlightsWhilePressed) {
    Button& arrow = content().addSubview(std::make_unique<Button>(Rect{10, 10, 30, 24}));
    arrow.setState(OnState);
    EXPECT_FALSE(arrow.showsOnState());
    arrow.setShowsStateBy(ChangeGrayCellMask);
    EXPECT_TRUE(arrow.showsOnState());

    bool highlightedInAction = true;
    arrow.setAction([&](Object&) { highlightedInAction = arrow.isHighlighted(); });
    drag(arrow, {15, 12}, {16, 12});
    EXPECT_FALSE(highlightedInAction);  // released before the action, as on the platform
    EXPECT_FALSE(arrow.isHighlighted());

    arrow.setAttributedTitle(AttributedString("<", TextAttributes::systemFont(13, Color::calibrated(0, 0, 0.6f, 1))));
    EXPECT_EQ(arrow.title(), "<");
    EXPECT_EQ(arrow.attributedTitle().attributesAt(0).foregroundColor, Color::calibrated(0, 0, 0.6f, 1));
}

TEST_F(AppkitControls, RadioMatrixSelectsByTagAndClick) {
    Matrix& matrix = content().addSubview(
        std::make_unique<Matrix>(Rect{10, 10, 100, 60}, Button::Kind::Radio, 3, 1, Size{100, 20}));
    const char* titles[] = {"Bytes", "Bits", "KBytes"};
    for (int row = 0; row < 3; ++row) {
        ButtonCell* cell = matrix.cellAtRowColumn(row, 0);
        cell->setTitle(titles[row]);
        cell->setTag(row * 10);
    }
    ActionProbe probe;
    matrix.setAction(probe.action());

    EXPECT_TRUE(matrix.selectCellWithTag(20));
    EXPECT_EQ(matrix.selectedCell()->title(), "KBytes");
    EXPECT_EQ(matrix.selectedRow(), 2);
    EXPECT_FALSE(matrix.selectCellWithTag(99));
    EXPECT_EQ(matrix.selectedCell()->tag(), 20);  // unchanged
    EXPECT_EQ(probe.count, 0);                    // the program's selection sends nothing

    // Row 0 is the top row: the click near the top edge hits it.
    click(matrix, {50, 55});
    EXPECT_EQ(probe.count, 1);
    EXPECT_EQ(probe.sender, &matrix);
    EXPECT_EQ(matrix.selectedCell()->tag(), 0);
    EXPECT_EQ(matrix.cellWithTag(0)->state(), OnState);
    EXPECT_EQ(matrix.cellWithTag(20)->state(), OffState);

    matrix.cellWithTag(10)->setEnabled(false);
    click(matrix, {50, 30});
    EXPECT_EQ(probe.count, 1);
    EXPECT_EQ(matrix.selectedCell()->tag(), 0);
}

TEST_F(AppkitControls, MatrixRowRemovalAndSizing) {
    Matrix& matrix = content().addSubview(
        std::make_unique<Matrix>(Rect{10, 10, 200, 86}, Button::Kind::Radio, 4, 1, Size{200, 20}, Size{0, 2}));
    for (int row = 0; row < 4; ++row) matrix.cellAtRowColumn(row, 0)->setTag(row);
    matrix.selectCellWithTag(1);

    matrix.removeRow(1);
    EXPECT_EQ(matrix.numberOfRows(), 3);
    EXPECT_EQ(matrix.cells().size(), 3u);
    EXPECT_EQ(matrix.cellAtRowColumn(1, 0)->tag(), 2);
    EXPECT_EQ(matrix.selectedCell(), nullptr);  // the selected row went
    EXPECT_EQ(matrix.frame().size.height, 86);  // until sized to the cells
    matrix.sizeToCells();
    EXPECT_EQ(matrix.frame(), (Rect{10, 10, 200, 64}));
    matrix.removeRow(7);  // out of range: nothing
    EXPECT_EQ(matrix.numberOfRows(), 3);

    // The tab selector: a row of push cells sharing the width it is given.
    Matrix& selector = content().addSubview(
        std::make_unique<Matrix>(Rect{0, 200, 350, 24}, Button::Kind::Push, 1, 7, Size{50, 24}));
    selector.setAutosizesCells(true);
    selector.setFrame({0, 200, 420, 24});
    EXPECT_EQ(selector.cellSize(), (Size{60, 24}));
    EXPECT_EQ(selector.cellFrameAtRowColumn(0, 6), (Rect{360, 0, 60, 24}));
}

TEST_F(AppkitControls, SlidersAndSteppersHoldTheirRange) {
    Slider& slider = content().addSubview(std::make_unique<Slider>(Rect{10, 10, 200, 20}));
    slider.setMinValue(-100);
    slider.setMaxValue(100);
    slider.setDoubleValue(250);
    EXPECT_EQ(slider.doubleValue(), 100);
    slider.setDoubleValue(std::nan(""));
    EXPECT_EQ(slider.doubleValue(), -100);
    slider.setIntValue(25);
    slider.setMaxValue(10);
    EXPECT_EQ(slider.intValue(), 10);

    // A click on the track moves the knob and sends the action, with the
    // modifiers of the click at hand (the Option-click resets a gain).
    ActionProbe probe;
    slider.setAction(probe.action());
    slider.setMaxValue(100);
    slider.setDoubleValue(-100);
    click(slider, {190, 10}, AlternateKeyMask);
    EXPECT_EQ(probe.count, 1);
    EXPECT_GT(slider.doubleValue(), -100);
    EXPECT_EQ(probe.modifiers, unsigned(AlternateKeyMask));

    Stepper& stepper = content().addSubview(std::make_unique<Stepper>(Rect{250, 10, 16, 24}));
    EXPECT_EQ(stepper.maxValue(), 59);
    stepper.setMinValue(1);
    stepper.setMaxValue(4);
    stepper.setIntValue(4);
    ActionProbe steps;
    stepper.setAction(steps.action());
    click(stepper, {8, 18});  // the upper arrow
    EXPECT_EQ(stepper.intValue(), 1);  // wraps round
    click(stepper, {8, 4});   // the lower arrow
    EXPECT_EQ(stepper.intValue(), 4);
    stepper.setValueWraps(false);
    stepper.stepUp();
    EXPECT_EQ(stepper.intValue(), 4);
    EXPECT_EQ(steps.count, 3);
}

TEST_F(AppkitControls, TabViewShowsOnePageAndBoxKeepsItsTitle) {
    TabView& tabs = content().addSubview(std::make_unique<TabView>(Rect{0, 0, 400, 300}));
    View& first = tabs.addTabViewItem("Graph");
    View& second = tabs.addTabViewItem("Text");
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
    EXPECT_EQ(first.frame(), tabs.contentRect());
    EXPECT_EQ(tabs.contentRect(), (Rect{0, 0, 400, 300 - TabView::kTabHeight}));
    EXPECT_FALSE(first.isHidden());
    EXPECT_TRUE(second.isHidden());

    tabs.selectTabViewItemAtIndex(1);
    EXPECT_TRUE(first.isHidden());
    EXPECT_FALSE(second.isHidden());
    tabs.selectTabViewItemAtIndex(5);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 1);

    // The tab itself, in the row along the top edge.
    click(tabs, {20, 300 - TabView::kTabHeight / 2});
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);

    TabView& pages =
        content().addSubview(std::make_unique<TabView>(Rect{0, 0, 100, 100}, TabView::Type::NoTabs));
    EXPECT_EQ(pages.contentRect(), pages.bounds());

    Box& box = first.addSubview(std::make_unique<Box>(Rect{10, 10, 200, 100}));
    box.setTitle("Audio");
    EXPECT_EQ(box.title(), "Audio");
    box.setFrameOrigin({box.frame().origin.x + 20, box.frame().origin.y - 12});
    EXPECT_EQ(box.frame().origin, (Point{30, -2}));
}

TEST_F(AppkitControls, ColorWellTakesChosenColours) {
    ColorWell& well = content().addSubview(std::make_unique<ColorWell>(Rect{10, 10, 40, 24}));
    EXPECT_EQ(well.color(), Color::whiteColor());
    ActionProbe probe;
    well.setAction(probe.action());
    well.setColor(Color::calibrated(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(probe.count, 0);
    well.userChose(Color::redColor());
    EXPECT_EQ(well.color(), Color::redColor());
    EXPECT_EQ(probe.count, 1);
    well.setObjectValue(Color::greenColor());
    EXPECT_EQ(std::get<Color>(well.objectValue()), Color::greenColor());
}

TEST_F(AppkitControls, ProgressIndicatorHoldsItsValueToTheRange) {
    ProgressIndicator& progress = content().addSubview(std::make_unique<ProgressIndicator>(Rect{10, 10, 200, 12}));
    EXPECT_EQ(progress.maxValue(), 100);
    progress.setDoubleValue((1000 - 250) / 1000.0 * 100);
    EXPECT_EQ(progress.doubleValue(), 75);
    progress.setDoubleValue(140);
    EXPECT_EQ(progress.doubleValue(), 100);
    progress.setDoubleValue(std::nan(""));
    EXPECT_EQ(progress.doubleValue(), 0);
    progress.setIndeterminate(true);
    progress.startAnimation();
    EXPECT_TRUE(progress.isAnimating());
    progress.stopAnimation();
    EXPECT_FALSE(progress.isAnimating());
    EXPECT_FALSE(progress.isHidden());
    // One shown only while work goes on is no empty box in between.
    progress.setDisplayedWhenStopped(false);
    EXPECT_TRUE(progress.isHidden());
    progress.startAnimation();
    EXPECT_FALSE(progress.isHidden());
    progress.stopAnimation();
    EXPECT_TRUE(progress.isHidden());
}
