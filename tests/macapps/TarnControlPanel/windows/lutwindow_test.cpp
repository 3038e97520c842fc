/*
 * Tests for the control panel's custom LUT window on a simulated TARN 2 card. The fixture launches
 * on that board, sets the custom-LUT gamma mode and polls once, so each test starts with the
 * window's controls live. poll() runs the controller's refresh against the simulator: it reads the
 * card back into the window, the curves, the enabled state and the bank title. Test input comes
 * through user-like paths (sliders, typed keys, pop-up actions, menu choices) or straight through
 * the model and simulator registers. The tests also cover LUTGainFromText, the parser for typed
 * gains.
 */
#include "TarnControlPanel/windows/lutgaintext.h"
#include "TarnControlPanel/windows/lutgraphview.h"
#include "appkit/recordinggraphicscontext.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

using appkit::Color;

// The curve colour used while a table is unchanged, so the three channel curves draw grey.
const Color kLightGrey = Color::calibrated(0.9f, 0.9f, 0.9f, 1);
// Channel 1's colour-correction output bank: register 68, bit 16.
constexpr uint32_t kOutputBankRegister = 68;
constexpr uint32_t kOutputBankBit = 0x10000;

// Surrounding spaces, a leading plus and exponents are accepted. NaN, infinities and anything past
// float's largest value (about 3.4e38, so 1e40 fails) are refused. So are empty text, trailing
// characters and a doubled sign.
TEST(LUTGainText, OnlyNumbersFiniteAsFloatsAreTaken) {
    struct Case {
        const char* text;
        std::optional<float> gain;
    };
    const Case cases[] = {
        {"1.25", 1.25f}, {" 2 ", 2.0f}, {"+0.5", 0.5f}, {"-1", -1.0f}, {"3e2", 300.0f}, {"3.4e38", 3.4e38f},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt}, {"1e40", std::nullopt},
        {"1e999", std::nullopt}, {"", std::nullopt}, {"1.5x", std::nullopt}, {"abc", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LUTGainFromText(c.text), c.gain) << c.text;
}

class LUTWindow : public ControlPanelTest {
protected:
    void SetUp() override {
        // Every test here runs on a TARN 2.
        launchOn(BOARD_ID_TARN2);
        // Only the custom-LUT gamma mode lets the window's controls take values, as the gamma
        // tests below show.
        model().SetGammaMode(MAVK_GAMMA_CUSTOM_LUT);
        poll();
    }
    MyController& c() { return *controller; }
    CModel& model() { return *controller->m_model; }
    void open() {
        ASSERT_TRUE(chooseFromMenu("Window", "Custom LUTs..."));
        // The window must be visible after the menu choice, or the test stops here.
        ASSERT_TRUE(c().m_lutGraphWindow->isVisible());
    }
    const GraphDictionary& curve(size_t i) { return c().m_lutGraphView->graphs().at(i); }
    // std::get throws std::bad_variant_access if GraphColor holds another type.
    Color curveColor(size_t i) { return std::get<Color>(*appkit::find(curve(i), "GraphColor")); }
    std::string title() { return std::get<std::string>(*appkit::find(curve(0), "GraphTitle")); }
    void type(appkit::TextField& field, const std::string& text) {
        field.selectText();
        // The text is widened byte by byte, which only carries ASCII. The trailing return commits
        // the field.
        appkit::test::typeKeys(*c().m_lutGraphWindow, std::u16string(text.begin(), text.end()) + u"\r");
    }
    void chooseType(int type) {
        // Selecting the item alone sends nothing. sendAction runs the controller's handler as a
        // user's choice would.
        ASSERT_TRUE(c().m_lutSelect->selectItemWithTag(type));
        c().m_lutSelect->sendAction();
    }
    std::vector<std::string> windowMenu(unsigned modifiers = 0) { return barMenu("Window", modifiers); }
};

TEST_F(LUTWindow, TheWindowMenuOffersItWhileItIsHidden) {
    // The item is offered only while the window is hidden.
    EXPECT_EQ(windowMenu(), (std::vector<std::string>{"Control Panel", "Custom LUTs..."}));
    open();
    EXPECT_EQ(windowMenu(), (std::vector<std::string>{"Control Panel"}));
    c().m_lutGraphWindow->orderOut();
    EXPECT_EQ(windowMenu(), (std::vector<std::string>{"Control Panel", "Custom LUTs..."}));
}

TEST_F(LUTWindow, IdentityTablesDrawGreyAndAChangedGainDrawsTheColours) {
    chooseType(0);
    open();
    // Three channel curves plus the grey diagonal.
    ASSERT_EQ(c().m_lutGraphView->graphs().size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(curveColor(i), kLightGrey) << i;
    EXPECT_EQ(curveColor(3), Color::calibrated(0.3f, 0.3f, 0.3f, 1));
    EXPECT_EQ(std::get<appkit::PropertyArray>(*appkit::find(curve(0), "GraphData")).size(), 1024u);
    EXPECT_EQ(std::get<std::string>(*appkit::find(curve(0), "GraphLegend")), "Red");
    EXPECT_EQ(title(), "LUT Transfer Function - Bank 0");
    // The card's LUT selection takes the user's tables.
    EXPECT_EQ(c().m_currentBoardState.lutType, 0);
    poll();
    EXPECT_EQ(c().m_currentBoardState.lutType, MAVK_LUT_NONE);

    // A gain of 1.25 makes the red table differ from the identity, so the curves take their
    // channel colours.
    c().m_rGainSlider->userMoved(1.25, true);
    EXPECT_FLOAT_EQ(model().GetUserLUTGainRed(false), 1.25f);
    EXPECT_EQ(c().m_rGainTextEdit->stringValue(), "1.25");
    // A value that differs from its neutral setting is shown in warning red.
    EXPECT_EQ(c().m_rGainTextEdit->textColor(), kWarningRed);
    EXPECT_EQ(curveColor(0), Color::calibrated(1, 0, 0, 1));
    EXPECT_EQ(curveColor(1), Color::calibrated(0, 1, 0, 1));
    EXPECT_EQ(curveColor(2), Color::calibrated(0.3f, 0.3f, 1, 1));
    // The red table on the card is the steeper one.
    const auto bank = sim().LutBank(0);
    // Entries 100 and 612 are read from the same bank. Their difference shows the red table was
    // uploaded apart from the others.
    EXPECT_NE(bank[100], bank[512 + 100]);

    appkit::RecordingGraphicsContext gc;
    c().m_lutGraphView->drawRect(gc, c().m_lutGraphView->bounds());
    // At least the axes and the curves are stroked, and the title is among the strings drawn.
    EXPECT_GE(gc.all<appkit::recorded::Stroke>().size(), 4u);
    bool titled = false;
    for (const auto& text : gc.all<appkit::recorded::DrawString>()) titled |= text.text.string() == title();
    EXPECT_TRUE(titled);
    EXPECT_TRUE(appkit::test::grabPng(*c().m_lutGraphWindow,
                                      appkit::test::artifactPath("controlpanel-tarn2-lut-window.png")));
}

// What the window shows along the middle of a control, left to right.
std::vector<Color> middleRow(appkit::Window& window, appkit::View& control) {
    std::vector<Color> row;
    const appkit::Rect bounds = control.bounds();
    for (float x = 2; x < bounds.size.width - 2; x += 3) {
        const appkit::Point at = window.contentView().convertPointFromView({x, bounds.size.height / 2}, &control);
        row.push_back(appkit::test::pixelAt(window, at));
    }
    return row;
}

// Controls that take nothing look it: with a gamma by format the sliders
// fade and the fields turn grey, where live ones draw white and black.
TEST_F(LUTWindow, DisabledControlsLookDisabled) {
    chooseType(0);
    open();
    appkit::Window& window = *c().m_lutGraphWindow;
    appkit::test::processEvents();
    const auto liveSlider = middleRow(window, *c().m_rGainSlider);
    const auto liveField = middleRow(window, *c().m_bOffsetTextEdit);
    // A live text field draws white at its right end.
    EXPECT_EQ(liveField.back(), Color::whiteColor());

    // Leaving the custom-LUT gamma disables the controls on the next poll.
    model().SetGammaMode(MAVK_GAMMA_BY_FORMAT);
    poll();
    appkit::test::processEvents();
    ASSERT_FALSE(c().m_rGainSlider->isEnabled());
    ASSERT_FALSE(c().m_bOffsetTextEdit->isEnabled());
    EXPECT_NE(middleRow(window, *c().m_rGainSlider), liveSlider);
    // Only the right end of the field is compared, the part that was white while live.
    EXPECT_NE(middleRow(window, *c().m_bOffsetTextEdit).back(), Color::whiteColor());
    EXPECT_TRUE(appkit::test::grabPng(window, appkit::test::artifactPath("controlpanel-tarn2-lut-disabled.png")));
}

TEST_F(LUTWindow, TheRefreshFollowsTypeGammaAndBank) {
    open();
    chooseType(0);
    // Type 0 enables the gain sliders and the reset button. Type 3 disables them along with the
    // offset fields.
    EXPECT_TRUE(c().m_rGainSlider->isEnabled());
    EXPECT_TRUE(c().m_lutResetButton->isEnabled());
    chooseType(3);
    EXPECT_FALSE(c().m_rGainSlider->isEnabled());
    EXPECT_FALSE(c().m_bOffsetTextEdit->isEnabled());
    EXPECT_FALSE(c().m_lutResetButton->isEnabled());
    // The chosen type is still stored in the model while the controls are locked.
    EXPECT_EQ(model().GetUserLUTType(false), 3);
    chooseType(1);
    EXPECT_TRUE(c().m_gOffsetSlider->isEnabled());

    // Once the card shows the uploaded tables, nothing changes: nothing is
    // refreshed.
    poll();
    // This goes straight to the model, not through the window, so the field keeps "1" until a
    // refresh runs.
    model().SetUserLUTGainGreen(2);
    poll();
    EXPECT_EQ(c().m_gGainTextEdit->stringValue(), "1");

    // The bank switched by another program shows at the next refresh.
    sim().PokeReg(kOutputBankRegister, sim().Reg(kOutputBankRegister) | kOutputBankBit);
    poll();
    // Setting the bank bit makes the refresh read bank 1, retitle the curves and reread the gains,
    // so the field now shows 2.
    EXPECT_EQ(c().m_lastLUTBank, 1u);
    EXPECT_EQ(title(), "LUT Transfer Function - Bank 1");
    EXPECT_EQ(c().m_gGainTextEdit->stringValue(), "2");

    // Another gamma: the type pop-up and the controls lock, nothing is uploaded.
    model().SetGammaMode(MAVK_GAMMA_REC709);
    poll();
    EXPECT_FALSE(c().m_lutSelect->isEnabled());
    EXPECT_EQ(c().m_EnableCustomLUTButton2->state(), appkit::OffState);
    EXPECT_FALSE(c().m_rGainSlider->isEnabled());
    // The card's LUT type is not set to none, so the user's tables are not selected.
    EXPECT_NE(model().GetLUTType(), MAVK_LUT_NONE);

    model().SetGammaMode(MAVK_GAMMA_CUSTOM_LUT);
    poll();
    EXPECT_TRUE(c().m_lutSelect->isEnabled());
    EXPECT_EQ(c().m_EnableCustomLUTButton2->state(), appkit::OnState);

    // A bank the card will not tell shows as 99.
    sim().FailRegisterRead(kOutputBankRegister);
    // true forces the refresh to run even though nothing else changed.
    c().updateLUTWindow(true);
    EXPECT_EQ(title(), "LUT Transfer Function - Bank 99");
}

TEST_F(LUTWindow, OptionClickAndTypedValues) {
    chooseType(0);
    open();
    c().m_gGainSlider->userMoved(2.5, true);
    EXPECT_EQ(c().m_gGainTextEdit->textColor(), kWarningRed);
    appkit::Slider& slider = *c().m_gGainSlider;
    // The click lands 30 points right of the middle, yet with the option key it resets the gain to
    // 1 instead of setting the position.
    appkit::test::click(slider, {slider.bounds().midX() + 30, slider.bounds().midY()}, appkit::AlternateKeyMask);
    EXPECT_EQ(slider.doubleValue(), 1.0);
    EXPECT_EQ(c().m_gGainTextEdit->stringValue(), "1");
    EXPECT_EQ(c().m_gGainTextEdit->textColor(), Color::blackColor());
    EXPECT_EQ(model().GetUserLUTGainGreen(false), 1.0f);

    // A typed offset moves its slider and is stored; the field's colour
    // waits for the refresh.
    type(*c().m_rOffsetTextEdit, "12");
    EXPECT_EQ(c().m_rOffsetSlider->intValue(), 12);
    EXPECT_EQ(model().GetUserLUTOffsetRed(false), 12);
    EXPECT_EQ(c().m_rOffsetTextEdit->textColor(), Color::blackColor());
    // The warning colour is applied only by the refresh.
    c().updateLUTWindow(true);
    EXPECT_EQ(c().m_rOffsetTextEdit->textColor(), kWarningRed);
    // The typed value is past INT32_MAX, so INT32_MAX is stored and the slider stops at its end of
    // 512.
    type(*c().m_rOffsetTextEdit, "99999999999");
    EXPECT_EQ(model().GetUserLUTOffsetRed(false), INT32_MAX);
    EXPECT_EQ(c().m_rOffsetSlider->doubleValue(), 512);

    // A typed gain past the slider's end is kept; one not finite as a float
    // is refused, nothing stored.
    type(*c().m_bGainTextEdit, "6");
    EXPECT_EQ(model().GetUserLUTGainBlue(false), 6.0f);
    EXPECT_EQ(c().m_bGainSlider->doubleValue(), 4);
    // Each text is refused: the model keeps 6 and the field is put back to "6".
    for (const char* text : {"nan", "inf", "1e40", "1e999", "x"}) {
        type(*c().m_bGainTextEdit, text);
        EXPECT_EQ(model().GetUserLUTGainBlue(false), 6.0f) << text;
        EXPECT_EQ(c().m_bGainTextEdit->stringValue(), "6") << text;
    }

    // Reset puts every gain back to 1 and every offset back to 0, clears the warning colours and
    // turns the curves grey again.
    clickButton(*c().m_lutResetButton);
    EXPECT_EQ(model().GetUserLUTGainBlue(false), 1.0f);
    EXPECT_EQ(model().GetUserLUTOffsetRed(false), 0);
    EXPECT_EQ(c().m_rOffsetTextEdit->textColor(), Color::blackColor());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(curveColor(i), kLightGrey) << i;
}

}  // namespace
