// The Digital Out and Analog Out tabs on simulated cards: the rows each
// board keeps, output 2 following output 1, the captions, and the analog
// output's types.
#include <string>
#include <vector>

#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

// Fixture for the output tabs. Each test launches its own simulated card through launchOn or
// launchConverting. Tests that loop over boards call quit and sims.reset between launches, so each
// board starts on a fresh simulator.
class OutputTabs : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    CModel& m() { return *controller->m_model; }
    // A TARN 2 at 1080i29.97 whose converters make 525i29.97.
    void launchConverting(MAVKBoardID board = BOARD_ID_TARN2) {
        // The board is a parameter so the same converting setup can run on other boards, as the
        // dual-link test does with a VORN 2.
        launchOn(board);
        ChoosePopupItem(*c().m_primaryFormatPopup, 2);
        ChoosePopupItem(*c().m_secondaryFormatPopup, 32);
    }
    // The tags of the enabled cells.
    std::vector<int> enabledCells(const appkit::Matrix& matrix) const {
        std::vector<int> tags;
        // Tags come back in the order matrix.cells() yields them, so expected vectors list tags in
        // that order, e.g. {0, 2, 3} when only the secondary cell is disabled.
        for (appkit::ButtonCell* cell : matrix.cells()) {
            if (cell->isEnabled()) tags.push_back(cell->tag());
        }
        return tags;
    }
};

TEST_F(OutputTabs, Output1KeepsTheRowsOfWhatTheBoardCanDoWithTheirCaptions) {
    struct Case {
        MAVKBoardID board;
        std::vector<std::string> cells;
    };
    // Each board lists only the rows it supports, in tag order: primary 0, secondary 1, dual link
    // 2, video plus key 3. The tag is also the index into the captions array below.
    const Case cases[] = {
        {BOARD_ID_TARN2, {"Primary", "Secondary", "Dual Link", "Video+Key"}},
        {BOARD_ID_TARNNOX, {"Primary", "Secondary", "Video+Key"}},
        {BOARD_ID_VORN_HD22, {"Primary", "Dual Link", "Video+Key"}},
        {BOARD_ID_VORN_SD22, {"Primary", "Video+Key"}},
        {BOARD_ID_TARNMIRA, {"Primary"}},
    };
    for (const Case& k : cases) {
        launchOn(k.board);
        c().setTabView(kTabDigitalOut);
        // Each failure inside the loop carries the window title of the card under test.
        SCOPED_TRACE(window().title());
        const appkit::Matrix& matrix = *c().m_Dig1OutFormatSelect;
        EXPECT_EQ(CellTitles(matrix), k.cells);
        // The top edge stays, and each caption stands beside its row.
        EXPECT_EQ(matrix.frame().maxY(), 100);
        const appkit::TextField* captions[] = {c().m_DigOut1PrimaryFormat, c().m_DigOut1SecondaryFormat,
                                               c().m_DigOutDualLinkStatus, c().m_DigOutVideoKeyStatus};
        for (int row = 0; row < matrix.numberOfRows(); ++row) {
            // Rows are looked up by tag, not by position: on a VORN SD22, row 1 is video plus key,
            // tag 3, so its caption is m_DigOutVideoKeyStatus.
            const appkit::TextField& caption = *captions[matrix.cellAtRowColumn(row, 0)->tag()];
            // Rows are 20 points apart below the fixed top at 100, so row 0's caption starts at 80
            // and row 2's at 40.
            EXPECT_EQ(caption.frame().minY(), matrix.frame().maxY() - 20.0f * float(row + 1)) << row;
            EXPECT_NE(caption.stringValue(), "") << row;
        }
        // Any of tags 1 to 3 missing from a board's matrix must leave its caption empty; tag 0 is
        // present on every board in the table.
        for (int tag = 1; tag < 4; ++tag) {
            if (!matrix.cellWithTag(tag)) {
                EXPECT_EQ(captions[tag]->stringValue(), "") << tag;
            }
        }
        // Output 2 loses its secondary row where output 1 has none.
        const bool converters = matrix.cellWithTag(MAVK_OUTPUT_SELECT_SECONDARY) != nullptr;
        EXPECT_EQ(c().m_Dig2OutFormatSelect->numberOfRows(), converters ? 2 : 1);
        EXPECT_FALSE(c().m_DigOut2Box->isHidden());
        quit();
        // Dropping the simulators before the next launchOn gives the next board a card of its own.
        sims.reset();
    }
    // A board without converters shows the mode it is in.
    launchOn(BOARD_ID_VORN_HD22);
    c().setTabView(kTabDigitalOut);
    // Dual link on output 1 also sets virtual register 10013, which holds output 2's select, to
    // dual link, because output 2 follows output 1 into that mode.
    ClickCellWithTag(*c().m_Dig1OutFormatSelect, MAVK_OUTPUT_SELECT_DUAL_LINK);
    // The poll reads the card back, so the selected tag reflects the card's value and not only the
    // click.
    poll();
    EXPECT_EQ(SelectedTag(*c().m_Dig1OutFormatSelect), int(MAVK_OUTPUT_SELECT_DUAL_LINK));
    EXPECT_EQ(sim().VReg(10013), uint32_t(MAVK_OUTPUT_SELECT_DUAL_LINK));
}

TEST_F(OutputTabs, Output2FollowsOutput1IntoDualLinkAndVideoPlusKey) {
    launchConverting();
    c().setTabView(kTabDigitalOut);
    // The assert stops the test unless this converting card accepts secondary on output 2, which
    // every case below relies on.
    ClickCellWithTag(*c().m_Dig2OutFormatSelect, MAVK_OUTPUT_SELECT_SECONDARY);
    ASSERT_EQ(m().GetDigitalOutput2Select(true), MAVK_OUTPUT_SELECT_SECONDARY);

    struct Step {
        int output1;
        uint32_t output2;     // as the card holds it
        int32_t remembered;   // m_LastOut2VideoSelect
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Registers 10012 and 10013 hold output 1 and output 2 as the card stores them. The remembered
    // value is what output 2 returns to when output 1 leaves dual link or video plus key. Second
    // case traced: output 2 starts on secondary (1). Dual link copies 2 to output 2 and remembers
    // 1. Video plus key copies 3 but remembers 0, so going back to primary leaves output 2 on 0.
    const Case cases[] = {
        {"primary, dual link, primary", {{2, 2, 1}, {0, 1, 1}}},
        // Into video plus key from dual link: the remembered select is 0, not 2.
        {"dual link, video plus key, primary", {{2, 2, 1}, {3, 3, 0}, {0, 0, 0}}},
        {"video plus key from secondary", {{1, 0, 0}, {3, 3, 0}, {1, 0, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cycling both outputs through primary and secondary clears what earlier cases left in
        // m_LastOut2VideoSelect before this case's starting select is set.
        ClickCellWithTag(*c().m_Dig1OutFormatSelect, MAVK_OUTPUT_SELECT_PRIMARY);
        ClickCellWithTag(*c().m_Dig2OutFormatSelect, MAVK_OUTPUT_SELECT_SECONDARY);
        ClickCellWithTag(*c().m_Dig2OutFormatSelect, MAVK_OUTPUT_SELECT_PRIMARY);
        // Only the case whose label starts with 'v' begins with output 2 on primary; the others
        // begin on secondary.
        ClickCellWithTag(*c().m_Dig2OutFormatSelect, k.what[0] == 'v' ? MAVK_OUTPUT_SELECT_PRIMARY
                                                                       : MAVK_OUTPUT_SELECT_SECONDARY);
        for (const Step& step : k.steps) {
            ClickCellWithTag(*c().m_Dig1OutFormatSelect, step.output1);
            EXPECT_EQ(sim().VReg(10012), uint32_t(step.output1)) << step.output1;
            EXPECT_EQ(sim().VReg(10013), step.output2) << step.output1;
            EXPECT_EQ(c().m_LastOut2VideoSelect, step.remembered) << step.output1;
            // While it follows, output 2 shows as primary and cannot be chosen.
            const bool follows = step.output1 == 2 || step.output1 == 3;
            // While following, the board state reports output 2 as primary (0), even though the
            // card holds dual link or video plus key.
            EXPECT_EQ(c().m_currentBoardState.outputFormatSelect[1], follows ? 0 : int32_t(step.output2));
            EXPECT_EQ(c().m_Dig2OutFormatSelect->isEnabled(), !follows);
        }
    }
}

TEST_F(OutputTabs, WithoutASecondaryFormatNothingConverts) {
    launchConverting();
    c().setTabView(kTabDigitalOut);
    EXPECT_EQ(c().m_DigOut1SecondaryFormat->stringValue(), "525i29.97");
    // Format 0 removes the secondary format, so neither output's secondary caption can show a
    // conversion.
    m().SetSecondaryVideoFormat(MAVKVideoFormat(0));
    poll();
    for (const appkit::TextField* caption : {c().m_DigOut1SecondaryFormat, c().m_DigOut2SecondaryFormat}) {
        EXPECT_EQ(caption->stringValue(), "Can't convert");
        // The "Can't convert" text keeps the colour used for secondary format captions.
        EXPECT_EQ(caption->attributedStringValue().attributesAt(0).foregroundColor,
                  FormatLabelAttributes(kFormatTypeSecondary).foregroundColor);
    }
    // Output 1 loses only its secondary row; output 2 and the analog output are left with primary
    // alone.
    EXPECT_EQ(enabledCells(*c().m_Dig1OutFormatSelect), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(enabledCells(*c().m_Dig2OutFormatSelect), (std::vector<int>{0}));

    c().setTabView(kTabAnalogOut);
    EXPECT_EQ(c().m_AnlgOutSecondaryFormat->stringValue(), "Can't convert");
    EXPECT_EQ(enabledCells(*c().m_AnlgOutFormatSelect), (std::vector<int>{0}));
}

TEST_F(OutputTabs, ADualLinkFormatLeavesOutput1OnlyDualLink) {
    launchConverting(BOARD_ID_VORN2);
    c().setTabView(kTabDigitalOut);
    // A dual-link primary format forces dual link on output 1 and makes it the only enabled row.
    // Output 2, which follows output 1, is disabled.
    ChoosePopupItem(*c().m_primaryFormatPopup, 19);  // 1080p59.94
    EXPECT_EQ(SelectedTag(*c().m_Dig1OutFormatSelect), int(MAVK_OUTPUT_SELECT_DUAL_LINK));
    EXPECT_EQ(enabledCells(*c().m_Dig1OutFormatSelect), (std::vector<int>{2}));
    EXPECT_FALSE(c().m_Dig2OutFormatSelect->isEnabled());
    // The analog output shows its interlaced partner.
    c().setTabView(kTabAnalogOut);
    EXPECT_EQ(c().m_AnlgOutPrimaryFormat->stringValue(), "1080i29.97");

    // Going back to item 2, 1080i29.97, re-enables all four rows of output 1 and re-enables output
    // 2.
    ChoosePopupItem(*c().m_primaryFormatPopup, 2);
    c().setTabView(kTabDigitalOut);
    EXPECT_EQ(enabledCells(*c().m_Dig1OutFormatSelect), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(c().m_Dig2OutFormatSelect->isEnabled());
}

TEST_F(OutputTabs, TheAnalogTypesFollowTheFormatAndTheStoredTypeStays) {
    launchConverting();
    c().setTabView(kTabAnalogOut);
    // Reads enabling from the menu that a click on the popup opens. If another menu or none is
    // shown, the helper returns an empty list, so the comparisons fail.
    const auto enabledTypes = [&] {
        appkit::PopUpButton& popup = *c().m_AnlgOutTypePopup;
        appkit::test::click(popup, {popup.bounds().midX(), popup.bounds().midY()});
        std::vector<std::string> titles;
        if (appkit::test::shownMenu() == &popup.menu()) {
            for (appkit::MenuItem* item : popup.itemArray()) {
                if (item->isEnabled()) titles.push_back(item->title());
            }
            appkit::test::dismissMenu();
        }
        return titles;
    };
    EXPECT_EQ(enabledTypes(), (std::vector<std::string>{"Component (SMPTE/EBU N10)", "Component (RGB)",
                                                         "Component (RGB-HV)"}));
    // The analog output on the secondary format: SD.
    ClickCellWithTag(*c().m_AnlgOutFormatSelect, MAVK_OUTPUT_SELECT_SECONDARY);
    // Virtual register 10014 holds the analog output select; 1 is the secondary select.
    EXPECT_EQ(sim().VReg(10014), 1u);
    EXPECT_EQ(enabledTypes(), (std::vector<std::string>{"Composite + Y/C", "Component (SMPTE/EBU N10)",
                                                         "Component (Beta)", "Component (RGB)"}));
    // Beta is offered only while on the SD secondary, so it is chosen here, and its value lands in
    // register 10015.
    ChoosePopupItem(*c().m_AnlgOutTypePopup, MAVK_ANALOG_COMPONENT_BETA);
    EXPECT_EQ(sim().VReg(10015), uint32_t(MAVK_ANALOG_COMPONENT_BETA));

    // Back on the HD primary the Beta item greys, and the type stays.
    ClickCellWithTag(*c().m_AnlgOutFormatSelect, MAVK_OUTPUT_SELECT_PRIMARY);
    const appkit::MenuItem* beta = c().m_AnlgOutTypePopup->itemWithTitle("Component (Beta)");
    EXPECT_FALSE(beta->isEnabled());
    // A greyed item is not replaced: the card and the popup both still hold Beta, and both format
    // captions are unchanged.
    EXPECT_EQ(m().GetAnalogOutputType(true), MAVK_ANALOG_COMPONENT_BETA);
    EXPECT_EQ(SelectedTag(*c().m_AnlgOutTypePopup), int(MAVK_ANALOG_COMPONENT_BETA));
    EXPECT_EQ(c().m_AnlgOutPrimaryFormat->stringValue(), "1080i29.97");
    EXPECT_EQ(c().m_AnlgOutSecondaryFormat->stringValue(), "525i29.97");
}

TEST_F(OutputTabs, TheMonitorOutputNeedsTheTBox) {
    // Bit 27 of the simulated register 24 status decides whether the audio monitor controls
    // appear. With it clear, the popup is hidden and its label is empty.
    for (const auto& [reg24, shown] : {std::pair{0u, false}, {1u << 27, true}}) {
        cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
        config.reg24Status = reg24;
        addCard(config);
        // launch uses the card added just above rather than a board default.
        launch();
        EXPECT_EQ(c().m_AnlgAudioMonitorPopup->isHidden(), !shown) << reg24;
        EXPECT_EQ(c().m_AnlgAudioMonitorText->stringValue(), shown ? "Audio Monitor:" : "") << reg24;
        if (shown) {
            c().setTabView(kTabAnalogOut);
            ChoosePopupItem(*c().m_AnlgAudioMonitorPopup, MAVK_AUDIO_MONITOR_5_6);
            // The monitor select sits in bits 24 and 25 of register 24; choosing 5/6 writes 2
            // there.
            EXPECT_EQ((sim().Reg(24) >> 24) & 3, 2u);
        }
        quit();
        sims.reset();
    }
}

TEST_F(OutputTabs, WithoutConvertersTheAnalogSecondaryGoesOnMiraAndGreysElsewhere) {
    launchOn(BOARD_ID_TARNMIRA);
    // Mira has no converters, so its analog matrix has only the primary row and the secondary
    // caption stays empty.
    EXPECT_EQ(CellTitles(*c().m_AnlgOutFormatSelect), (std::vector<std::string>{"Primary"}));
    EXPECT_EQ(c().m_AnlgOutSecondaryFormat->stringValue(), "");
    quit();
    sims.reset();

    // No board with an analog output lacks converters but these two; a
    // TARN 2 record without them stands in.
    launchOn(BOARD_ID_TARN2);
    // Zeroing the converter count in the controller's board record and rebuilding the tab
    // exercises the other path. Both rows exist, but only primary, tag 0, can be chosen.
    c().m_pBoardInfo->outputConverterCount = 0;
    c().initAnalogOutTab();
    EXPECT_EQ(CellTitles(*c().m_AnlgOutFormatSelect), (std::vector<std::string>{"Primary", "Secondary"}));
    EXPECT_EQ(enabledCells(*c().m_AnlgOutFormatSelect), (std::vector<int>{0}));
    EXPECT_EQ(c().m_AnlgOutSecondaryFormat->stringValue(), "");
}

}  // namespace
