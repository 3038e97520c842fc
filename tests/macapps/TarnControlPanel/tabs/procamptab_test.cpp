/*
 * Tests for the proc amp tab, whose four sliders adjust the analog input. The tab picks the HD or
 * SD slider set and its ranges from the analog input's format. When another input is selected or
 * no signal is seen, it disables the sliders and shows a warning. Values away from their defaults
 * turn red and clear the unity flag of the diagram's analog input widget. Tests change the
 * simulated card's input and format, poll, then read the sliders, captions and model.
 */
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "classes/mavkboardfeatures.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

class ProcAmpTab : public ControlPanelTest {
protected:
    void open(MAVKBoardID board) {
        launchOn(board);
        c().setTabView(kTabProcAmp);
    }
    MyController& c() { return *controller; }
    CModel& model() { return *controller->m_model; }
    // The analog input selected, carrying the format (0: no signal).
    void analogIn(uint32_t format) {
        // The format is set on simulator input 2, and the poll makes the controller read both the
        // select and the format.
        model().SetVideoInputSelect(MAVKT2InputVideoSelect(1));
        sim().SetInputFormat(2, format);
        poll();
    }
    // The page's button, which no outlet names.
    appkit::Button& unityButton() {
        // Searches the proc amp tab's direct subviews for a button titled Unity. Throwing when
        // none matches makes the test fail plainly instead of dereferencing nothing.
        for (appkit::View* view : c().m_tabView->viewOfTabViewItem(kTabProcAmp).subviews()) {
            auto* button = dynamic_cast<appkit::Button*>(view);
            if (button && button->title() == "Unity") return *button;
        }
        throw std::runtime_error("no Unity button");
    }
    // Order is brightness, contrast, saturation, hue, matching the expected vectors.
    std::vector<bool> enabled() {
        return {c().m_ProcAmpBrightnessSlider->isEnabled(), c().m_ProcAmpContrastSlider->isEnabled(),
                c().m_ProcAmpSaturationSlider->isEnabled(), c().m_ProcAmpHueSlider->isEnabled()};
    }
};

TEST_F(ProcAmpTab, TheSliderSetFollowsTheAnalogInputsFormat) {
    open(BOARD_ID_TARNNOX);
    analogIn(MAVK_FORMAT_1080i_5994);
    EXPECT_EQ(c().m_CurrentSliderSetup, SLIDER_HD);
    EXPECT_EQ(c().m_ProcAmpBox->title(), "HD Analog Input");
    // On Nox the HD set leaves hue disabled.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false}));
    MAVKRange range{};
    ASSERT_TRUE(model().ProcAmpObject()->GetHDBrightnessAdjustmentRange(&range));
    // Slider limits come from the card's HD brightness range and change with the set.
    EXPECT_EQ(c().m_ProcAmpBrightnessSlider->minValue(), range.minimum);
    EXPECT_EQ(c().m_ProcAmpBrightnessSlider->maxValue(), range.maximum);
    EXPECT_TRUE(c().m_ProcAmpWarningText->isHidden());
    clickButton(unityButton());
    screenshot("nox", "procamp");

    analogIn(MAVK_FORMAT_525_5994);
    EXPECT_EQ(c().m_ProcAmpBox->title(), "SD Analog Input");
    const auto adcMode = MAVKMiraVideoADCMode(c().m_currentBoardState.miraVideoAdcMode);
    // For SD, hue depends on the board and the ADC mode, so the expectation is computed from both
    // rather than written as a constant.
    EXPECT_EQ(c().m_ProcAmpHueSlider->isEnabled(), MAVKBoardCanDoHueAdjustment(BOARD_ID_TARNNOX, adcMode));
    ASSERT_TRUE(model().ProcAmpObject()->GetSDBrightnessAdjustmentRange(&range));
    EXPECT_EQ(c().m_ProcAmpBrightnessSlider->minValue(), range.minimum);

    // Without a signal the SD set stays, disabled.
    analogIn(0);
    EXPECT_EQ(c().m_ProcAmpBox->title(), "SD Analog Input");
    EXPECT_EQ(c().m_ProcAmpWarningText->stringValue(), "No analog input detected");
    EXPECT_FALSE(c().m_ProcAmpWarningText->isHidden());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ProcAmpTab, TheWarningsPerInputSelect) {
    open(BOARD_ID_TARNNOX);
    struct Case {
        uint32_t select;
        const char* warning;
    };
    const Case cases[] = {
        {0, "Digital input selected"},
        {2, "Dual link input selected"},
        {3, "Non-analog input selected"},
    };
    for (const Case& k : cases) {
        // Writing the board state directly and calling updateProcAmpTab checks each select's
        // warning without changing the card. The poll afterwards shows that a real select of 0
        // gives the same text.
        c().m_currentBoardState.inputSelect = int32_t(k.select);
        c().updateProcAmpTab();
        EXPECT_EQ(c().m_ProcAmpWarningText->stringValue(), k.warning) << k.select;
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false})) << k.select;
    }
    model().SetVideoInputSelect(MAVKT2InputVideoSelect(0));
    poll();
    EXPECT_EQ(c().m_ProcAmpWarningText->stringValue(), "Digital input selected");
}

TEST_F(ProcAmpTab, ValuesAwayFromTheirDefaultsShowInDarkRedAndOnTheDiagram) {
    open(BOARD_ID_TARNNOX);
    analogIn(MAVK_FORMAT_525_5994);
    HWAnalogInputWidget& widget = *c().m_AnalogInputWidgets.at(0);
    // A card fresh from its start holds zeros, away from the defaults.
    EXPECT_FALSE(widget.unityFlag());
    clickButton(unityButton());
    EXPECT_TRUE(widget.unityFlag());
    EXPECT_EQ(c().m_ProcAmpBrightnessText->textColor(), appkit::Color::blackColor());

    // Brightness 20 is away from its default, so the caption turns kWarningRed and the widget's
    // and the controller's unity flags both drop.
    c().m_ProcAmpBrightnessSlider->userMoved(20, true);
    bool atDefault = true;
    // The tolerance of 1 allows for rounding between the slider and the card.
    EXPECT_NEAR(model().GetProcAmpBrightness(SLIDER_SD, &atDefault, true), 20, 1);
    EXPECT_FALSE(atDefault);
    EXPECT_EQ(c().m_ProcAmpBrightnessText->textColor(), kWarningRed);
    EXPECT_EQ(c().m_ProcAmpBrightnessText->stringValue().substr(0, 2), "20");
    EXPECT_FALSE(widget.unityFlag());
    EXPECT_FALSE(c().m_bTotalUnity);

    c().m_ProcAmpContrastSlider->userMoved(c().m_ProcAmpContrastSlider->maxValue(), true);
    EXPECT_EQ(c().m_ProcAmpContrastText->textColor(), kWarningRed);

    // Unity puts every slider back at its default, turning both captions black and raising the
    // widget's flag again.
    clickButton(unityButton());
    EXPECT_EQ(c().m_ProcAmpBrightnessText->textColor(), appkit::Color::blackColor());
    EXPECT_EQ(c().m_ProcAmpContrastText->textColor(), appkit::Color::blackColor());
    EXPECT_TRUE(widget.unityFlag());
}

TEST_F(ProcAmpTab, MiraEnablesTheSlidersByItsADCMode) {
    open(BOARD_ID_TARNMIRA);
    struct Case {
        uint32_t adcMode;
        uint32_t format;
        std::vector<bool> enabled;
    };
    const Case cases[] = {
        {2, MAVK_FORMAT_525_5994, {true, true, true, true}},
        {4, MAVK_FORMAT_525_5994, {true, true, true, false}},
        {12, MAVK_FORMAT_1080i_5994, {false, false, false, false}},
    };
    for (const Case& k : cases) {
        // The assert stops a case whose ADC mode the card refuses. Each mode then gives its own
        // set of enabled sliders, all four disabled in the HD case.
        ASSERT_TRUE(model().SetMiraVideoADCMode(MAVKMiraVideoADCMode(k.adcMode)));
        analogIn(k.format);
        EXPECT_EQ(c().m_currentBoardState.miraVideoAdcMode, int32_t(k.adcMode));
        EXPECT_EQ(enabled(), k.enabled) << k.adcMode;
    }
}

}  // namespace
