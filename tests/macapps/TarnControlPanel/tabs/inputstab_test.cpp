// The Inputs tab on simulated cards: the input matrix per board, the audio
// input and its map, and what follows the video input.
#include <string>
#include <vector>

#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

// Adds only shortcuts to the controller and its model.
class InputsTab : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    CModel& m() { return *controller->m_model; }
};

TEST_F(InputsTab, TheMatrixKeepsTheInputsTheBoardHasAndItsTopEdge) {
    struct Case {
        std::optional<MAVKBoardID> board;
        std::vector<std::string> cells;
        bool analogBox;
    };
    // With no board, the matrix falls back to a single "SDI In 1" cell. Only TARNNOX shows the
    // analog box.
    const Case cases[] = {
        {BOARD_ID_TARN2, {"SDI In 1", "SDI In 2", "Dual Link"}, false},
        {BOARD_ID_TARNNOX, {"SDI", "Analog"}, true},
        {BOARD_ID_VORN_HD, {"SDI In 1"}, false},
        {std::nullopt, {"SDI In 1"}, false},
    };
    for (const Case& k : cases) {
        launchOn(k.board);
        const appkit::Matrix& matrix = *c().m_InputSelectButtons;
        SCOPED_TRACE(window().title());
        EXPECT_EQ(CellTitles(matrix), k.cells);
        // Laid out with three rows whose top is 85 up the box.
        EXPECT_EQ(matrix.frame().maxY(), 85);
        // Each cell is 20 high and the top stays at 85. Fewer cells shrink the matrix from the
        // bottom: three cells give a height of 60, so the bottom sits at 25.
        EXPECT_EQ(matrix.frame().size.height, 20.0f * float(k.cells.size()));
        EXPECT_EQ(c().m_AnlgInControls->isHidden(), !k.analogBox);
        // Without the analog box the input box moves right and down.
        const appkit::Point boxOrigin = k.analogBox ? appkit::Point{20, 180} : appkit::Point{40, 168};
        EXPECT_EQ(c().m_InputSelectBox->frame().origin, boxOrigin);
        // Without a dual-link cell, its caption stays empty.
        if (k.cells.size() < 3) {
            EXPECT_EQ(c().m_InDualLinkStatus->stringValue(), "");
        }
        // A board with one input has no second caption, however often it polls.
        poll();
        if (k.cells.size() < 2) {
            EXPECT_EQ(c().m_InSDI2Format->stringValue(), "");
        }
        quit();
        sims.reset();
    }
}

TEST_F(InputsTab, TheAnalogTypePopupAndTheCard) {
    launchOn(BOARD_ID_TARNNOX);
    c().setTabView(kTabInputs);
    EXPECT_EQ(ItemTitles(*c().m_AnlgInTypePopup),
              (std::vector<std::string>{"Composite", "Y/C", "Component (SMPTE/EBU N10)", "Component (Beta)"}));
    // Choosing a type writes its tag to virtual register 10018.
    ChoosePopupItem(*c().m_AnlgInTypePopup, MAVK_ANALOG_YC);
    EXPECT_EQ(sim().VReg(10018), uint32_t(MAVK_ANALOG_YC));
    // The other direction: a change on the card reaches the pop-up after a poll.
    sim().PokeVReg(10018, MAVK_ANALOG_COMPONENT_BETA);
    poll();
    EXPECT_EQ(SelectedTag(*c().m_AnlgInTypePopup), int(MAVK_ANALOG_COMPONENT_BETA));
}

// Register 24's breakout bits: 27 a box, 28 the XLR cable, neither the BNC
// cable on a TARN 2.
TEST_F(InputsTab, TheAudioInputsFollowTheBreakoutHardware) {
    struct Case {
        uint32_t reg24;
        std::vector<std::string> items;
    };
    // With register 24 clear, only the BNC AES input is offered. Bit 28 swaps it for XLR, and bit
    // 27 offers both. The two embedded groups appear in every case.
    const Case cases[] = {
        {0, {"AES/EBU  (BNC)", "Embedded Ch 1-8", "Embedded Ch 9-16"}},
        {1u << 28, {"AES/EBU  (XLR)", "Embedded Ch 1-8", "Embedded Ch 9-16"}},
        {1u << 27, {"AES/EBU  (XLR)", "AES/EBU  (BNC)", "Embedded Ch 1-8", "Embedded Ch 9-16"}},
    };
    for (const Case& k : cases) {
        // reg24Status is overridden before the card is added, so the value is there at launch.
        cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
        config.reg24Status = k.reg24;
        addCard(config);
        launch();
        EXPECT_EQ(ItemTitles(*c().m_AudioInputSelect), k.items) << k.reg24;
        quit();
        sims.reset();
    }
    // Without a card there is nothing to choose.
    launchOn(std::nullopt);
    EXPECT_EQ(c().m_AudioInputSelect->numberOfItems(), 0);
    // With no sources, the map still offers its single default item.
    EXPECT_EQ(ItemTitles(*c().m_AudioInputMapPopup), (std::vector<std::string>{"1-2 to 1-2"}));
}

TEST_F(InputsTab, TheMapFollowsTheSourceAndAStoredMapItCannotCarryIsReset) {
    launchOn(BOARD_ID_TARN2);
    c().setTabView(kTabInputs);
    ChoosePopupItem(*c().m_AudioInputSelect, MAVK_AUDIO_INPUT_EMBEDDED_9_16);
    EXPECT_EQ(ItemTitles(*c().m_AudioInputMapPopup),
              (std::vector<std::string>{" 9-10 to 1-2", "11-12 to 1-2", "13-14 to 1-2", "15-16 to 1-2"}));
    // Tag 3 reaches the card unchanged in virtual register 10008.
    ChoosePopupItem(*c().m_AudioInputMapPopup, 3);
    EXPECT_EQ(sim().VReg(10008), 3u);
    EXPECT_EQ(m().GetAudioMapSelect(true), 3u);

    // A TARN 2's AES input has eight channels: the map stays. Nox's has two.
    ChoosePopupItem(*c().m_AudioInputSelect, MAVK_AUDIO_INPUT_AES_BNC);
    // On a TARN2, switching to AES keeps all four map items and the stored map.
    EXPECT_EQ(c().m_AudioInputMapPopup->numberOfItems(), 4);
    EXPECT_EQ(m().GetAudioMapSelect(true), 3u);
    quit();
    sims.reset();

    launchOn(BOARD_ID_TARNNOX);
    c().setTabView(kTabInputs);
    ChoosePopupItem(*c().m_AudioInputSelect, MAVK_AUDIO_INPUT_EMBEDDED_1_8);
    ChoosePopupItem(*c().m_AudioInputMapPopup, 2);
    EXPECT_EQ(m().GetAudioMapSelect(true), 2u);
    // On Nox, AES XLR leaves one map item, so the stored map 2 is reset to 0 on the card and in
    // the pop-up.
    ChoosePopupItem(*c().m_AudioInputSelect, MAVK_AUDIO_INPUT_AES_XLR);
    EXPECT_EQ(ItemTitles(*c().m_AudioInputMapPopup), (std::vector<std::string>{"1-2 to 1-2"}));
    EXPECT_EQ(m().GetAudioMapSelect(true), 0u);
    EXPECT_EQ(SelectedTag(*c().m_AudioInputMapPopup), 0);
}

TEST_F(InputsTab, MapItemsBeyondTheCardsChannelsAreDisabledWhenTheMenuOpens) {
    launchOn(BOARD_ID_TARN2);
    c().setTabView(kTabInputs);
    ChoosePopupItem(*c().m_AudioInputSelect, MAVK_AUDIO_INPUT_EMBEDDED_1_8);
    ASSERT_EQ(c().numActualAudioChannels(), 6u);  // a fresh card runs six channels
    appkit::PopUpButton& map = *c().m_AudioInputMapPopup;
    // Items are enabled only when the menu opens, so the map is clicked open before its states are
    // read.
    appkit::test::click(map, {map.bounds().midX(), map.bounds().midY()});
    ASSERT_EQ(appkit::test::shownMenu(), &map.menu());
    std::vector<bool> enabled;
    for (appkit::MenuItem* item : map.itemArray()) enabled.push_back(item->isEnabled());
    // Six channels cover three pairs, so of the four items only the last is disabled.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false}));
    appkit::test::dismissMenu();
}

TEST_F(InputsTab, EmbeddedAudioAndTheReferenceFollowTheVideoInput) {
    launchOn(BOARD_ID_TARN2);
    c().setTabView(kTabInputs);
    ClickCellWithTag(*c().m_InputSelectButtons, MAVK_INPUT_SELECT_INPUT2);
    EXPECT_EQ(m().GetVideoInputSelect(true), MAVK_INPUT_SELECT_INPUT2);

    // The pop-up names the group; the card takes input 2's.
    ChoosePopupItem(*c().m_AudioInputSelect, MAVK_AUDIO_INPUT_EMBEDDED_1_8);
    // With input 2 selected, the card stores input 2's variant, and both reads agree. The pop-up
    // keeps the generic group tag.
    EXPECT_EQ(m().GetAudioInputSelect(true), MAVK_AUDIO_INPUT2_EMBEDDED_1_8);
    EXPECT_EQ(m().GetAudioInputSelect(false), MAVK_AUDIO_INPUT2_EMBEDDED_1_8);
    EXPECT_EQ(SelectedTag(*c().m_AudioInputSelect), int(MAVK_AUDIO_INPUT_EMBEDDED_1_8));
    // Returning to input 1 puts the generic group back on the card.
    ClickCellWithTag(*c().m_InputSelectButtons, MAVK_INPUT_SELECT_INPUT1);
    EXPECT_EQ(m().GetAudioInputSelect(true), MAVK_AUDIO_INPUT_EMBEDDED_1_8);

    // The display reference follows the input it locks to.
    struct Step {
        int input;
        MAVKReferenceSource referenceBefore;
        MAVKReferenceSource referenceAfter;
    };
    // Only sources 1 and 2 follow the input: input 2 gives 2, while input 1 and dual link give 1.
    // Sources 0 and 3 stay as they are.
    const Step steps[] = {
        {MAVK_INPUT_SELECT_INPUT2, MAVKReferenceSource(1), MAVKReferenceSource(2)},
        {MAVK_INPUT_SELECT_DUAL_LINK, MAVKReferenceSource(2), MAVKReferenceSource(1)},
        {MAVK_INPUT_SELECT_INPUT2, MAVKReferenceSource(0), MAVKReferenceSource(0)},
        {MAVK_INPUT_SELECT_INPUT1, MAVKReferenceSource(2), MAVKReferenceSource(1)},
        {MAVK_INPUT_SELECT_INPUT1, MAVKReferenceSource(3), MAVKReferenceSource(3)},
    };
    for (const Step& step : steps) {
        // Each step starts from its own reference, whatever the previous step left behind.
        m().SetDisplayReferenceSource(step.referenceBefore);
        ClickCellWithTag(*c().m_InputSelectButtons, step.input);
        EXPECT_EQ(m().GetDisplayReferenceSource(true), step.referenceAfter) << step.input << " " << step.referenceBefore;
    }
}

TEST_F(InputsTab, ADualLinkPrimaryLeavesOnlyDualLink) {
    launchOn(BOARD_ID_VORN2);
    c().setTabView(kTabInputs);
    m().SetVideoFormat(MAVKVideoFormat(19));  // 1080p59.94, dual link
    poll();
    // With a dual-link primary, both single inputs are disabled and the selection is forced to
    // dual link.
    EXPECT_FALSE(c().m_InputSelectButtons->cellWithTag(0)->isEnabled());
    EXPECT_FALSE(c().m_InputSelectButtons->cellWithTag(1)->isEnabled());
    EXPECT_EQ(SelectedTag(*c().m_InputSelectButtons), int(MAVK_INPUT_SELECT_DUAL_LINK));
    // Before any input is seen, the caption shows dashes.
    EXPECT_EQ(c().m_InDualLinkStatus->stringValue(), "  ----");

    // Each link is seen as its interlaced partner; with both there, the
    // dual-link caption shows the primary format.
    sim().SetInputFormat(1, 2);
    sim().SetInputFormat(2, 2);
    poll();
    EXPECT_EQ(c().m_InDualLinkStatus->stringValue(), "1080p59.94");
    // Back on format 2, the first single input is enabled again.
    m().SetVideoFormat(MAVKVideoFormat(2));
    poll();
    EXPECT_TRUE(c().m_InputSelectButtons->cellWithTag(0)->isEnabled());
}

}  // namespace
