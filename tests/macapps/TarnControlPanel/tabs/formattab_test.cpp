// The Format tab on simulated cards: the format pop-ups, the secondary
// rule as the open pop-up shows it, the guards on a new primary format and
// what follows it.
#include <algorithm>
#include <string>
#include <vector>

#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

// Selector 7 moves memory between the host and the card.
constexpr uint32_t kDmaSelector = 7;

class FormatTab : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    CModel& m() { return *controller->m_model; }
    // The tags of the open secondary pop-up's enabled items.
    std::vector<int> enabledSecondaryFormats() {
        appkit::PopUpButton& popup = *c().m_secondaryFormatPopup;
        appkit::test::click(popup, {popup.bounds().midX(), popup.bounds().midY()});
        std::vector<int> tags;
        if (appkit::test::shownMenu() != &popup.menu()) {
            ADD_FAILURE() << "the pop-up did not open";
            return tags;
        }
        for (appkit::MenuItem* item : popup.itemArray()) {
            if (item->isEnabled()) tags.push_back(item->tag());
        }
        appkit::test::dismissMenu();
        return tags;
    }
    size_t dmaCalls() const {
        const std::vector<cardsim::SimCall> calls = (*sims)[0].Calls();
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [](const cardsim::SimCall& call) { return call.selector == kDmaSelector; }));
    }
};

std::vector<int> Tags(const appkit::PopUpButton& popup) {
    std::vector<int> tags;
    for (appkit::MenuItem* item : popup.itemArray()) tags.push_back(item->tag());
    return tags;
}

// Each case launches a fresh app on its own board, then quits and resets the simulators before the
// next launch, so no state carries between boards.
TEST_F(FormatTab, ThePopupsOfferWhatTheBoardRuns) {
    struct Case {
        std::optional<MAVKBoardID> board;
        std::vector<int> primary;
        std::vector<int> secondary;
        bool secondaryBox;
    };
    // TARN2 offers one list to both pop-ups. VORN2's secondary list drops 18, 19 and 20, which its
    // primary has. TARNMIRA offers only 32 and 33 and has no secondary box. With no board, both
    // pop-ups are empty.
    const Case cases[] = {
        {BOARD_ID_TARN2, {32, 33, 17, 4, 5, 1, 2, 3, 6, 7}, {32, 33, 17, 4, 5, 1, 2, 3, 6, 7}, true},
        {BOARD_ID_VORN2,
         {32, 33, 17, 4, 5, 1, 2, 3, 6, 7, 18, 19, 20, 13, 14, 15, 16, 64, 65, 66, 67},
         {32, 33, 17, 4, 5, 1, 2, 3, 6, 7, 13, 14, 15, 16, 64, 65, 66, 67},
         true},
        {BOARD_ID_TARNMIRA, {32, 33}, {32, 33}, false},
        {std::nullopt, {}, {}, false},
    };
    for (const Case& k : cases) {
        launchOn(k.board);
        // Tags every failure in the loop with the window title, which tells which board failed.
        SCOPED_TRACE(window().title());
        EXPECT_EQ(Tags(*c().m_primaryFormatPopup), k.primary);
        EXPECT_EQ(Tags(*c().m_secondaryFormatPopup), k.secondary);
        // The primary pop-up is enabled exactly when a board is present.
        EXPECT_EQ(c().m_primaryFormatPopup->isEnabled(), k.board.has_value());
        EXPECT_EQ(c().m_fmtSecondaryBox->isHidden(), !k.secondaryBox);
        // When the box is hidden, its label is emptied too.
        EXPECT_EQ(c().m_fmtSecondaryBoxLabel->stringValue(), k.secondaryBox ? "Secondary Format" : "");
        // An item is looked up by title: it is found on each board and absent only when the pop-up
        // is empty.
        EXPECT_EQ(c().m_primaryFormatPopup->itemWithTitle("525i29.97") != nullptr, k.board.has_value());
        quit();
        sims.reset();
    }
}

TEST_F(FormatTab, TheConverterPopupsFollowTheConverters) {
    launchOn(BOARD_ID_TARNNOX);  // a down-converter only
    // The pop-ups keep their full item lists on every board. Only the enabled flag follows which
    // converters the card has, so the disabled up-converter still lists eight tags.
    EXPECT_FALSE(c().m_fmtUpConverterPopup->isEnabled());
    EXPECT_TRUE(c().m_fmtDownConverterPopup->isEnabled());
    EXPECT_EQ(Tags(*c().m_fmtUpConverterPopup), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Tags(*c().m_fmtDownConverterPopup), (std::vector<int>{0, 1, 2, 3}));
    quit();
    sims.reset();

    launchOn(BOARD_ID_TARN2);
    c().setTabView(kTabFormat);
    ChoosePopupItem(*c().m_fmtUpConverterPopup, 5);
    ChoosePopupItem(*c().m_fmtDownConverterPopup, 2);
    // Register 131: the up-converter's mode in bits 8-10, the down-converter's in 4-5.
    EXPECT_EQ((sim().Reg(131) >> 8) & 7, 5u);
    EXPECT_EQ((sim().Reg(131) >> 4) & 3, 2u);
    // After the writes, both pop-ups show the chosen tags as selected.
    EXPECT_EQ(SelectedTag(*c().m_fmtUpConverterPopup), 5);
    EXPECT_EQ(SelectedTag(*c().m_fmtDownConverterPopup), 2);
}

TEST_F(FormatTab, TheOpenSecondaryPopupEnablesWhatThePrimaryAllows) {
    struct Case {
        MAVKBoardID board;
        int32_t primary;
        std::vector<int> enabled;
    };
    // Each case lists the secondary tags the open pop-up enables after the primary is chosen. They
    // come in pop-up order and always include the primary's own tag. The same primary 5 enables 3
    // as well on VORN2, so the allowed set depends on the board as well as the format.
    const Case cases[] = {
        {BOARD_ID_TARN2, 32, {32, 4, 2}},
        {BOARD_ID_TARN2, 5, {5}},
        {BOARD_ID_VORN2, 5, {5, 3}},
        {BOARD_ID_TARN2, 6, {32, 6}},
        {BOARD_ID_TARN2, 33, {33, 17, 1}},
    };
    for (const Case& k : cases) {
        launchOn(k.board);
        c().setTabView(kTabFormat);
        ChoosePopupItem(*c().m_primaryFormatPopup, k.primary);
        // Confirms the primary reached the card first, so a refused choice can't pass as a narrow
        // secondary list.
        EXPECT_EQ(m().GetVideoFormat(true), MAVKVideoFormat(k.primary));
        EXPECT_EQ(enabledSecondaryFormats(), k.enabled) << window().title() << " " << k.primary;
        quit();
        sims.reset();
    }
}

TEST_F(FormatTab, ASecondaryFormatReachesTheCard) {
    launchOn(BOARD_ID_TARN2);
    c().setTabView(kTabFormat);
    // Primary 33 is chosen first because, with it, 17 is among the secondaries the pop-up enables.
    ChoosePopupItem(*c().m_primaryFormatPopup, 33);
    ChoosePopupItem(*c().m_secondaryFormatPopup, 17);
    // The choice is checked in three places: on the card, in the controller's cached board state
    // and in the pop-up's selection.
    EXPECT_EQ(m().GetSecondaryVideoFormat(true), MAVKVideoFormat(17));
    EXPECT_EQ(c().m_currentBoardState.secondaryFormat, 17);
    EXPECT_EQ(SelectedTag(*c().m_secondaryFormatPopup), 17);
}

TEST_F(FormatTab, APrimaryFormatIsRefusedWhileAProgramHoldsTheCardOrItShowsTheDesktop) {
    launchOn(BOARD_ID_TARN2);
    c().setTabView(kTabFormat);
    // Starts from primary 2, so a refused change shows up as the format staying 2.
    ChoosePopupItem(*c().m_primaryFormatPopup, 2);
    struct Case {
        const char* what;
        uint32_t app;
        DefaultVideoOutMode mode;
        std::string status;
    };
    // The first case sets a program id in virtual register 10005 with the test pattern out. The
    // second clears the id but sends the desktop out. The status is compared only up to the
    // prefix, so whatever follows it in the program case is not checked.
    const Case cases[] = {
        {"a program", 'FCP ', kDefaultVideoOutTestPattern, "Tarn card in use by "},
        {"the desktop", 0, kDefaultVideoOutDesktop, "Tarn card in use by Mac Desktop"},
    };
    for (const Case& k : cases) {
        sim().PokeVReg(10005, k.app);
        m().SetDefaultVideoOutMode(k.mode);
        // The controller sees the new register and mode only on a poll.
        poll();
        EXPECT_FALSE(c().m_primaryFormatPopup->isEnabled()) << k.what;
        EXPECT_EQ(c().m_fmtQTAppStatus->stringValue().substr(0, k.status.size()), k.status) << k.what;
        // The attempt must leave both the card and the pop-up on 2.
        ChoosePopupItem(*c().m_primaryFormatPopup, 33);
        EXPECT_EQ(m().GetVideoFormat(true), MAVKVideoFormat(2)) << k.what;
        EXPECT_EQ(SelectedTag(*c().m_primaryFormatPopup), 2) << k.what;
    }
    // The cases leave the desktop mode set, so both conditions are cleared here. Then one poll
    // re-enables the pop-up, blanks the status and lets 33 through.
    sim().PokeVReg(10005, 0);
    m().SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
    poll();
    EXPECT_TRUE(c().m_primaryFormatPopup->isEnabled());
    EXPECT_EQ(c().m_fmtQTAppStatus->stringValue(), "");
    ChoosePopupItem(*c().m_primaryFormatPopup, 33);
    EXPECT_EQ(m().GetVideoFormat(true), MAVKVideoFormat(33));
}

// Even with the colour space set to HD, where the card alone would keep
// the HD matrix.
TEST_F(FormatTab, SDFormatsTakeTheSDMatrixOnTarn2AndTarn3) {
    for (MAVKBoardID board : {BOARD_ID_TARN2, BOARD_ID_VORN2}) {
        launchOn(board);
        // The colour space is set before any format, so every choice below runs against HD.
        m().SetColorSpaceMode(MAVK_COLORSPACE_HD);
        // Tags 33 and 32 must give REC601, and 1 and 17 must give REC709. Because the two kinds
        // alternate, the matrix has to switch in both directions.
        for (const auto& [format, matrix] : {std::pair{33, MAVK_T2_CSC_MATRIX_REC601}, {1, MAVK_T2_CSC_MATRIX_REC709},
                                             {32, MAVK_T2_CSC_MATRIX_REC601}, {17, MAVK_T2_CSC_MATRIX_REC709}}) {
            ChoosePopupItem(*c().m_primaryFormatPopup, format);
            EXPECT_EQ(m().GetT2ColorSpaceMatrixSelect(true), matrix) << window().title() << " " << format;
        }
        quit();
        sims.reset();
    }
}

TEST_F(FormatTab, TheTestPatternIsDrawnAgainOncePerNewFormat) {
    launchOn(BOARD_ID_TARN2);
    // A redraw is only expected in test-pattern mode, so the test stops if a fresh card starts in
    // another mode.
    ASSERT_EQ(m().GetDefaultVideoOutMode(true), kDefaultVideoOutTestPattern);
    sim().ClearCalls();
    // The DMA calls of one explicit pattern load give the baseline for one drawing.
    c().loadTestPattern();
    const size_t onePattern = dmaCalls();
    // A zero baseline would make the later check of no drawing meaningless.
    ASSERT_GT(onePattern, 0u);

    sim().ClearCalls();
    ChoosePopupItem(*c().m_primaryFormatPopup, 33);
    // A new format draws the pattern exactly once: the same DMA count as one load.
    EXPECT_EQ(dmaCalls(), onePattern);
    sim().ClearCalls();
    // 33 is already the format, so choosing it again must draw nothing.
    ChoosePopupItem(*c().m_primaryFormatPopup, 33);
    EXPECT_EQ(dmaCalls(), 0u);
}

TEST_F(FormatTab, TheCroppingNoteOnA2KBoard) {
    launchOn(BOARD_ID_VORN2);
    c().setTabView(kTabFormat);
    struct Case {
        int32_t primary;
        MAVKPanMode panMode;
        const char* note;
    };
    // Format 67 gives a note naming the crop size for each pan mode, and 66 with panning off
    // reports cropping off. Format 2 gives no note even with a 2K pan mode set.
    const Case cases[] = {
        {67, MAVK_PANMODE_1920x1080, "Cropped to 1920x1080"},
        {67, MAVK_PANMODE_2048x1080, "Cropped to 2048x1080"},
        {66, MAVK_PANMODE_OFF, "2K Cropping is Off"},
        {2, MAVK_PANMODE_2048x1080, ""},
    };
    for (const Case& k : cases) {
        // The pan mode is set after the format, and the poll is what refreshes the label.
        ChoosePopupItem(*c().m_primaryFormatPopup, k.primary);
        m().SetPanMode(k.panMode);
        poll();
        EXPECT_EQ(c().m_fmtPrimaryInfoLabel->stringValue(), k.note) << k.primary << " " << k.panMode;
    }
}

}  // namespace

TEST_F(FormatTab, ASecondaryFormatThePopupDoesNotHoldShowsNone) {
    // Launches by adding the card and naming the tab, rather than through launchOn and setTabView.
    addCard(BOARD_ID_TARN2);
    launch();
    chooseTab("Format");
    // A fresh card's secondary format is none of the pop-up's: nothing shows,
    // not the first item, as the outputs say they cannot convert.
    ASSERT_EQ(c().m_currentBoardState.secondaryFormat, 0);
    // No item carries tag 0, which is why the null selection below is the expected one.
    EXPECT_EQ(c().m_secondaryFormatPopup->indexOfItemWithTag(0), -1);
    EXPECT_EQ(c().m_secondaryFormatPopup->selectedItem(), nullptr);
}
