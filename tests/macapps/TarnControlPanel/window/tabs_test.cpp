#include <string>
#include <vector>

#include "TarnControlPanel/rules/formatnames.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"

namespace {

using Tabs = ControlPanelTest;

std::vector<std::string> Labels(const std::vector<TabButton>& tabs) {
    std::vector<std::string> labels;
    for (const TabButton& tab : tabs) labels.push_back(tab.label);
    return labels;
}

TEST_F(Tabs, EachBoardFamilyGetsItsTabs) {
    struct Case {
        std::optional<MAVKBoardID> board;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {BOARD_ID_TARN2,
         {"Inputs", "Format", "Digital Out", "Analog Out", "Control", "Setup", "Codec", "Timecode", "Info"}},
        {BOARD_ID_VORN2,
         {"Inputs", "Format", "Digital Out", "Analog Out", "Control", "DS Keyer", "Setup", "Codec", "Timecode",
          "2K Crop", "Info"}},
        {BOARD_ID_TARNNOX,
         {"Inputs", "Proc Amp", "Format", "Digital Out", "Analog Out", "Control", "DS Keyer", "Setup", "Codec",
          "Timecode", "Info"}},
        {BOARD_ID_TARNMIRA,
         {"Inputs", "Proc Amp", "Format", "Analog Out", "Control", "Setup", "Codec", "Timecode", "Info"}},
        {std::nullopt, {"Inputs", "Format", "Control", "DS Keyer", "Setup", "Codec", "Timecode", "Info"}},
    };
    for (const Case& c : cases) {
        launchOn(c.board);
        EXPECT_EQ(Labels(controller->m_tabButtonArray), c.labels) << window().title();
        EXPECT_FALSE(controller->m_tabLeftButton->isHidden());
        // The tags are the pages' indexes.
        for (const TabButton& tab : controller->m_tabButtonArray) {
            controller->setTabView(tab.tag);
            EXPECT_EQ(controller->m_tabView->indexOfSelectedTabViewItem(), tab.tag) << tab.label;
        }
        quit();
        sims.reset();
    }
}

// No board of the suite has only the seven tabs every board has; a record
// with nothing else gets a selector without arrows, as wide as the window.
TEST_F(Tabs, SevenTabsFillTheSelectorWithoutArrows) {
    launchOn(std::nullopt);
    OurBoardInfo& record = *controller->m_pBoardInfo;
    record.hasVideoProcessing = false;
    fnd::LogCapture log;
    controller->initTabButtonArray();
    EXPECT_TRUE(log.messages().empty());
    controller->setTabView(kTabInfo);
    EXPECT_EQ(cellTitles(), (std::vector<std::string>{"Inputs", "Format", "Control", "Setup", "Codec", "Timecode",
                                                      "Info"}));
    EXPECT_TRUE(controller->m_tabLeftButton->isHidden());
    EXPECT_TRUE(controller->m_tabRightButton->isHidden());
    const appkit::Rect selector = controller->m_tabSelectMatrix->frame();
    EXPECT_EQ(selector.origin.x, 0);
    EXPECT_EQ(selector.size.width, window().contentView().bounds().size.width);
    EXPECT_TRUE(controller->m_tabSelectMatrix->autosizesCells());
    EXPECT_EQ(controller->m_tabOffset, 0);
    screenshot("seventabs", "info");
}

TEST_F(Tabs, TheSelectorScrollsToTheSelectedTabAndTheArrowsFollow) {
    launchOn(BOARD_ID_TARN2);
    const appkit::AttributedString arrow = controller->m_tabRightButton->attributedTitle();
    EXPECT_EQ(arrow.attributesAt(0).foregroundColor, appkit::Color::calibrated(0, 0, 0.6f, 1));
    EXPECT_EQ(controller->m_tabRightButton->showsStateBy(), appkit::ChangeGrayCellMask);

    ASSERT_TRUE(chooseFromMenu("Tab", "Info"));
    EXPECT_EQ(controller->m_tabSelect, kTabInfo);
    EXPECT_EQ(controller->m_tabOffset, 2);
    EXPECT_EQ(cellTitles(), (std::vector<std::string>{"Digital Out", "Analog Out", "Control", "Setup", "Codec",
                                                      "Timecode", "Info"}));
    EXPECT_EQ(litCell(), "Info");
    EXPECT_TRUE(controller->m_tabLeftButton->isEnabled());
    EXPECT_FALSE(controller->m_tabRightButton->isEnabled());
    EXPECT_EQ(controller->m_tabLeftButton->state(), appkit::OffState);

    // Scrolled left by two, the selected tab lies right of the cells: the
    // right arrow lights up to point at it.
    clickButton(*controller->m_tabLeftButton);
    clickButton(*controller->m_tabLeftButton);
    clickButton(*controller->m_tabLeftButton);
    EXPECT_EQ(controller->m_tabOffset, 0);
    EXPECT_EQ(litCell(), "");
    EXPECT_EQ(controller->m_tabRightButton->state(), appkit::OnState);
    EXPECT_FALSE(controller->m_tabLeftButton->isEnabled());
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("Tab Offset"), 0);
    clickButton(*controller->m_tabRightButton);
    EXPECT_EQ(controller->m_tabOffset, 1);
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("Tab Offset"), 1);

    // A click on a cell chooses its tab; the selector stays where it is.
    clickCell(0);
    EXPECT_EQ(controller->m_tabSelect, kTabFormat);
    EXPECT_EQ(controller->m_tabOffset, 1);
    EXPECT_EQ(litCell(), "Format");
    EXPECT_EQ(controller->m_tabRightButton->state(), appkit::OffState);
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("TabSelect"), kTabFormat);
}

TEST_F(Tabs, TagsOutsideTheListFallBack) {
    launchOn(BOARD_ID_TARN2);
    controller->setTabView(kTabControl);
    struct Case {
        int tag;
        int selected;
    };
    // Above 11 (unsigned) is Format; a tag the board lacks keeps the tab.
    const Case cases[] = {{12, kTabFormat}, {kTabControl, kTabControl}, {-1, kTabFormat}, {kTabCodec, kTabCodec},
                          {kTabProcAmp, kTabCodec}, {kTab2KCrop, kTabCodec}, {INT32_MIN, kTabFormat}};
    for (const Case& c : cases) {
        controller->setTabView(c.tag);
        EXPECT_EQ(controller->m_tabSelect, c.selected) << c.tag;
        EXPECT_EQ(controller->m_tabView->indexOfSelectedTabViewItem(), c.selected) << c.tag;
    }
}

TEST_F(Tabs, ClickingTheSelectedTabMakesTheWindowCompact) {
    launchOn(BOARD_ID_TARN2);
    const appkit::Rect full = window().frame();
    const float zoomHeight = controller->m_tabView->bounds().size.height - 9;
    EXPECT_EQ(controller->m_zoomHeight, zoomHeight);
    const appkit::Rect compact{full.origin.x, full.origin.y + zoomHeight, full.size.width,
                               full.size.height - zoomHeight};

    clickCell(1);  // Format, already selected
    EXPECT_TRUE(controller->m_bWindowZoomed);
    EXPECT_EQ(window().frame(), compact);
    EXPECT_EQ(window().frame().maxY(), full.maxY());
    EXPECT_EQ(litCell(), "");
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey("WindowZoom"));
    screenshot("tarn2", "compact");
    clickCell(1);
    EXPECT_FALSE(controller->m_bWindowZoomed);
    EXPECT_EQ(window().frame(), full);
    EXPECT_EQ(litCell(), "Format");

    // Another tab while compact restores the window and switches.
    clickCell(1);
    clickCell(4);
    EXPECT_FALSE(controller->m_bWindowZoomed);
    EXPECT_EQ(controller->m_tabSelect, kTabControl);
    EXPECT_EQ(window().frame(), full);

    // The zoom button toggles the compact form and never enlarges the window.
    window().performZoom();
    EXPECT_EQ(window().frame(), compact);
    window().performZoom();
    EXPECT_EQ(window().frame(), full);
    // Dragging the corner leaves the size.
    appkit::test::resizeByUser(window(), {full.size.width + 200, full.size.height + 100});
    EXPECT_TRUE(appkit::test::waitFor([&] { return window().frame().size == full.size; }));
}

TEST_F(Tabs, TheTabAndTheCompactFormSurviveARestart) {
    launchOn(BOARD_ID_TARN2);
    const appkit::Rect fullAtStart = window().frame();
    ASSERT_TRUE(chooseFromMenu("Tab", "Info"));
    clickCell(6);  // Info again: compact
    ASSERT_TRUE(controller->m_bWindowZoomed);
    const appkit::Rect compact = nib.mainWindow->frame();
    quit();
    launch();
    EXPECT_EQ(controller->m_tabSelect, kTabInfo);
    EXPECT_TRUE(controller->m_bWindowZoomed);
    EXPECT_EQ(controller->m_tabOffset, 2);
    EXPECT_EQ(window().frame(), compact);
    EXPECT_EQ(litCell(), "");
    clickCell(6);
    EXPECT_FALSE(controller->m_bWindowZoomed);
    EXPECT_EQ(litCell(), "Info");
    // Back at full size the window is where it first was.
    EXPECT_EQ(window().frame(), fullAtStart);
}

TEST_F(Tabs, StoredDefaultsOutsideTheirRangesAreBroughtIn) {
    struct Case {
        int64_t tabSelect;
        int64_t tabOffset;
        int selected;
        int offset;
    };
    // A stored tab the board lacks (Proc Amp on a TARN 2) gives Format,
    // since the previous tag (-1) is not in the list either.
    const Case cases[] = {
        {kTabProcAmp, 0, kTabFormat, 0},   {kTabSetup, -5, kTabSetup, 0},
        {kTabInputs, 1LL << 40, kTabInputs, 0}, {(1LL << 32) + kTabInfo, 2, kTabFormat, 1},
        {kTabCodec, -(1LL << 40), kTabCodec, 0}, {kTabTimecode, 1, kTabTimecode, 1},
    };
    addCard(BOARD_ID_TARN2);
    for (const Case& c : cases) {
        fnd::UserDefaults::standard().setInteger("TabSelect", c.tabSelect);
        fnd::UserDefaults::standard().setInteger("Tab Offset", c.tabOffset);
        launch();
        EXPECT_EQ(controller->m_tabSelect, c.selected) << c.tabSelect << " " << c.tabOffset;
        EXPECT_EQ(controller->m_tabOffset, c.offset) << c.tabSelect << " " << c.tabOffset;
        EXPECT_EQ(cellTitles().size(), 7u);
        EXPECT_NE(cellTitles()[6], "") << c.tabSelect << " " << c.tabOffset;
        quit();
    }
}

TEST_F(Tabs, TheTabMenuListsTheTabsAndChecksTheSelectedOne) {
    launchOn(BOARD_ID_TARNNOX);
    controller->setTabView(kTabProcAmp);
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Tab"));
    appkit::Menu* menu = appkit::test::shownMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    for (appkit::MenuItem* item : menu->itemArray()) {
        titles.push_back(item->title());
        EXPECT_TRUE(item->isEnabled()) << item->title();
        EXPECT_EQ(item->state(), item->tag() == kTabProcAmp ? appkit::OnState : appkit::OffState) << item->title();
    }
    EXPECT_EQ(titles, Labels(controller->m_tabButtonArray));
    EXPECT_EQ(menu->itemWithTitle("2K Crop"), nullptr);
    ASSERT_TRUE(appkit::test::chooseMenuItem("DS Keyer"));
    EXPECT_EQ(controller->m_tabSelect, kTabDSKeyer);

    // Opening it again builds it anew, with the check on the new tab.
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Tab"));
    EXPECT_EQ(appkit::test::shownMenu()->numberOfItems(), 11);
    EXPECT_EQ(appkit::test::shownMenu()->itemWithTag(kTabDSKeyer)->state(), appkit::OnState);
    EXPECT_EQ(appkit::test::shownMenu()->itemWithTag(kTabProcAmp)->state(), appkit::OffState);
    appkit::test::dismissMenu();
}

// What the setting tabs show on a card fresh from its start.
void expectTabState(const MyController& c, int tag, const char* family) {
    SCOPED_TRACE(family);
    const bool card = c.m_bBoardOpen;
    // A fresh card runs its board's first format: 1080i29.97, or 525i29.97 on Mira.
    const std::string primary = VideoFormatName(c.m_currentBoardState.primaryFormat);
    switch (tag) {
    case kTabInputs:
        // Input 1 carries nothing, and is the one selected.
        EXPECT_EQ(c.m_InSDI1Format->stringValue(), "No Video");
        EXPECT_EQ(c.m_InputSelectButtons->selectedCell()->tag(), 0);
        EXPECT_EQ(c.m_AudioInputSelect->numberOfItems() > 0, card);
        break;
    case kTabFormat:
        // Without a card there is nothing to pick.
        EXPECT_EQ(c.m_primaryFormatPopup->titleOfSelectedItem(), card ? primary : "");
        EXPECT_EQ(c.m_primaryFormatPopup->isEnabled(), card);
        break;
    case kTabDigitalOut:
        EXPECT_EQ(c.m_DigOut1PrimaryFormat->stringValue(), primary);
        EXPECT_EQ(c.m_Dig1OutFormatSelect->selectedCell()->tag(), 0);
        break;
    case kTabAnalogOut:
        EXPECT_EQ(c.m_AnlgOutPrimaryFormat->stringValue(), primary);
        EXPECT_EQ(c.m_AnlgOutTypePopup->numberOfItems(), 5);
        break;
    case kTabControl:
        // The built-ins, the file chooser, two separators and the clear item.
        EXPECT_EQ(c.m_TestPatternPopup->numberOfItems(), 14);
        EXPECT_EQ(c.m_hTimingText->stringValue(), std::to_string(c.m_hTimingStepper->intValue()));
        break;
    case kTabTimecode:
        EXPECT_EQ(c.m_inRP188Text->stringValue(), "--:--:--:--");
        EXPECT_EQ(c.m_inRP188Label->stringValue(), "RP-188 Timecode 0:");
        break;
    case kTabCodec:
        EXPECT_EQ(c.m_PulldownOffsetText->stringValue(), "0");
        break;
    case kTabDSKeyer:
        // The keyer starts off: nothing to warn of, the matte locked.
        EXPECT_EQ(c.m_dskWarningText->stringValue(), "");
        EXPECT_FALSE(c.m_dskMatteColor->isEnabled());
        break;
    case kTabProcAmp:
        // Until the analog input is chosen.
        EXPECT_EQ(c.m_ProcAmpWarningText->stringValue(), "Digital input selected");
        EXPECT_FALSE(c.m_ProcAmpBrightnessSlider->isEnabled());
        break;
    case kTab2KCrop:
        // A fresh card runs an HD format, which pan mode cannot crop.
        EXPECT_EQ(c.m_PanModeWarningText->stringValue(), "Invalid 2K primary video format");
        EXPECT_FALSE(c.m_PanModeArrowCenter->isEnabled());
        break;
    case kTabInfo:
        // The report is rebuilt on the visit: the board line follows its heading.
        EXPECT_EQ(c.m_infoTextView->string().starts_with("Tarn Board ID:   Tarn Hardware Missing!\n"), !card);
        EXPECT_TRUE(c.m_bInfoTabInit);
        break;
    case kTabSetup:
        EXPECT_NE(c.m_AnalogAudioLevelSelect->selectedCell(), nullptr);
        EXPECT_NE(c.m_AnalogBlackLevelSelect->selectedCell(), nullptr);
        break;
    default:
        break;
    }
}

// Every tab of every board family, chosen from the Tab menu, with a
// screenshot of each for people to look at.
TEST_F(Tabs, WalkEveryTabOfEveryBoard) {
    for (const BoardFamily& family : kBoardFamilies) {
        launchOn(family.board);
        poll();
        for (const TabButton& tab : std::vector<TabButton>(controller->m_tabButtonArray)) {
            ASSERT_TRUE(chooseFromMenu("Tab", tab.label)) << family.name << " " << tab.label;
            poll();
            EXPECT_EQ(controller->m_tabSelect, tab.tag) << family.name;
            EXPECT_EQ(controller->m_tabView->indexOfSelectedTabViewItem(), tab.tag) << family.name;
            EXPECT_EQ(litCell(), tab.label) << family.name;
            expectTabState(*controller, tab.tag, family.name);
            // Text views show their new text once the event loop has run.
            appkit::test::processEvents();
            screenshot(family.name, tab.label);
        }
        quit();
        sims.reset();
    }
}

}  // namespace
