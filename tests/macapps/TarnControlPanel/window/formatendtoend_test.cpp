// The main road of the control panel on a TARN 2 with its inputs at its
// power-up format: a new primary format picked in the Format tab reaches the
// card's registers and the preference domain and redraws the diagram; the
// outputs are set from their tabs and their right-click menus; a restart shows the
// same settings.
#include "TarnControlPanel/diagram/hwconverterwidget.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/diagram/hwoutputwidgets.h"
#include "appkit/recordinggraphicscontext.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/preferences.h"

namespace {

class FormatEndToEnd : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    // The diagram drawn once more, which sets its captions.
    void redrawDiagram() {
        appkit::RecordingGraphicsContext gc;
        c().m_blockDiagramView->drawRect(gc, c().m_blockDiagramView->bounds());
    }
    static std::string caption(const HWWidget& widget, const char* key) {
        const appkit::AttributedString* text = widget.label(key);
        return text ? text->string() : "<none>";
    }
};

TEST_F(FormatEndToEnd, Tarn2At625i25WithAConvertedSecondOutput) {
    launchTarn2();
    chooseTab("Format");
    ChoosePopupItem(*c().m_primaryFormatPopup, 33);

    // Register 0: rate bits 0-2, geometry bits 3-6, standard bits 7-9.
    const uint32_t reg0 = sim().Reg(0);
    EXPECT_EQ(reg0 & 7, uint32_t(MAVK_FRAMERATE_2500));
    EXPECT_EQ((reg0 >> 3) & 0xF, uint32_t(MAVK_FG_720x576));
    EXPECT_EQ((reg0 >> 7) & 7, uint32_t(MAVK_STANDARD_625));
    EXPECT_EQ(c().m_model->GetT2ColorSpaceMatrixSelect(true), MAVK_T2_CSC_MATRIX_REC601);
    EXPECT_EQ(c().m_currentBoardState.primaryFormat, 33);
    redrawDiagram();
    EXPECT_EQ(caption(*c().m_frameBufferWidget, "Format"), "625i25");
    EXPECT_EQ(caption(*c().m_DigitalOutputWidgets[0], "OutputFormat"), "625i25");
    EXPECT_EQ(caption(*c().m_AnalogOutputWidgets[0], "OutputFormat"), "625i25");

    chooseTab("Analog Out");
    ChoosePopupItem(*c().m_AnlgOutTypePopup, MAVK_ANALOG_COMPOSITE);
    EXPECT_EQ(sim().VReg(10015), uint32_t(MAVK_ANALOG_COMPOSITE));
    redrawDiagram();
    EXPECT_EQ(caption(*c().m_AnalogOutputWidgets[0], "AnalogFormat"), "PAL Composite");

    // The frame buffer's menu: the TARN 2's ten formats, 625i25 checked.
    const appkit::Menu* formats = openContextMenu(*c().m_frameBufferWidget);
    ASSERT_EQ(formats, c().m_frameBufferContextMenu);
    EXPECT_EQ(formats->numberOfItems(), 10);
    for (const appkit::MenuItem* item : formats->itemArray()) {
        EXPECT_EQ(item->state() == appkit::OnState, item->title() == "625i25") << item->title();
    }
    appkit::test::dismissMenu();

    // SDI Out 2 on the secondary format, 720p50, from its menu: an up-converter
    // stands before it, and its caption is green.
    chooseFromContextMenu(*c().m_DigitalOutputWidgets[1], "720p50");
    EXPECT_EQ(c().m_model->GetSecondaryVideoFormat(true), MAVKVideoFormat(17));
    EXPECT_EQ(sim().VReg(10013), uint32_t(MAVK_OUTPUT_SELECT_SECONDARY));
    redrawDiagram();
    const HWConverterWidget& converter = *c().m_DigOutConverterWidgets[1];
    EXPECT_FALSE(converter.isTransparent());
    EXPECT_EQ(converter.converterType(), kUpConvert);
    const appkit::AttributedString* out2 = c().m_DigitalOutputWidgets[1]->label("OutputFormat");
    ASSERT_NE(out2, nullptr);
    EXPECT_EQ(out2->string(), "720p50");
    EXPECT_EQ(out2->attributesAt(0).foregroundColor, FormatLabelAttributes(kFormatTypeSecondary).foregroundColor);
    chooseTab("Digital Out");
    EXPECT_EQ(c().m_DigOut2SecondaryFormat->stringValue(), "720p50");
    EXPECT_EQ(SelectedTag(*c().m_Dig2OutFormatSelect), int(MAVK_OUTPUT_SELECT_SECONDARY));
    chooseTab("Format");
    screenshot("tarn2", "625i25");

    // What the panel chose is in the preference domain, as another program reads it.
    quit();
    fnd::PreferenceDomain domain(kTarnPreferencesDomain);
    const fnd::PreferenceScope scope{fnd::PreferenceUser::Any, fnd::PreferenceHost::Current};
    EXPECT_EQ(domain.value("Video Format", scope), plist::Value(int64_t{33}));

    // The card keeps its settings: a new start shows them.
    launch();
    poll();
    EXPECT_EQ(SelectedTag(*c().m_primaryFormatPopup), 33);
    EXPECT_EQ(SelectedTag(*c().m_secondaryFormatPopup), 17);
    chooseTab("Digital Out");
    EXPECT_EQ(SelectedTag(*c().m_Dig2OutFormatSelect), int(MAVK_OUTPUT_SELECT_SECONDARY));
    chooseTab("Analog Out");
    EXPECT_EQ(SelectedTag(*c().m_AnlgOutTypePopup), int(MAVK_ANALOG_COMPOSITE));
    screenshot("tarn2", "625i25-restarted");
}

}  // namespace
