/*
 * Tests the Timecode tab against a simulated TARN 2, and the TimecodeFormatter on its own.
 * PokeTimecode writes one reading's three words into a channel's registers, and each poll() shows
 * them. The input field is blue when the reading moved since the last poll, black when it did not,
 * and dashes when the first word lacks kFresh. Other tests cover the dual-link format source, a
 * stored debug burn-in mode, QuickTime timecode, and typed output timecode stored as a frame
 * count.
 */
#include "TarnControlPanel/tabs/timecodeformatter.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"

namespace {

using TimecodeTab = ControlPanelTest;

// Bit 17 of a reading's first word; with it clear, the reading is shown as dashes.
constexpr uint32_t kFresh = 1u << 17;

// Channel 1's RP-188 registers are 29 to 31, channel 2's 64 to 66.
void PokeTimecode(cardsim::SimCard& sim, bool channel2, uint32_t dbb, uint32_t low, uint32_t high) {
    const uint32_t first = channel2 ? 64 : 29;
    // The first word, then the low and high words, go to three consecutive registers.
    sim.PokeReg(first, dbb);
    sim.PokeReg(first + 1, low);
    sim.PokeReg(first + 2, high);
}

TEST_F(TimecodeTab, ARunningReadingIsBlueAFrozenOneBlackAStaleOneDashes) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
    c.setTabView(kTabTimecode);
    const appkit::Color blue{0, 0, 1, 1};

    // Only the first 11 characters are compared, because the field carries more after the
    // timecode.
    PokeTimecode(sim(), false, kFresh, 0x00000102, 0x00000001);
    poll();
    EXPECT_EQ(c.m_inRP188Text->stringValue().substr(0, 11),
              CRP188(RP188_STRUCT{kFresh, 0x00000102, 0x00000001}, kTimecodeFormat30).GetRP188CString());
    EXPECT_EQ(c.m_inRP188Text->textColor(), blue);
    // The registers have not changed since the last poll, so the reading counts as frozen.
    poll();
    EXPECT_EQ(c.m_inRP188Text->textColor(), appkit::Color::blackColor());
    PokeTimecode(sim(), false, kFresh, 0x00000103, 0x00000001);
    poll();
    EXPECT_EQ(c.m_inRP188Text->textColor(), blue);
    EXPECT_EQ(c.m_inRP188UBSwitch->title(), "User Bits:");

    // The low word changed, but the fresh bit is clear, so the field shows dashes and the user
    // bits are blanked.
    PokeTimecode(sim(), false, 0, 0x00000104, 0x00000001);
    poll();
    EXPECT_EQ(c.m_inRP188Text->stringValue(), "--:--:--:--");
    EXPECT_EQ(c.m_inRP188UserBits->stringValue(), "");
}

TEST_F(TimecodeTab, Input2ReadsChannel2AndDualLinkReadsInput1sFormat) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabTimecode);
    sim().SetInputFormat(2, MAVK_FORMAT_1080i_5994);
    // With input 2 selected, the reading comes from channel 2's registers 64 to 66.
    c.m_model->SetVideoInputSelect(MAVK_INPUT_SELECT_INPUT2);
    PokeTimecode(sim(), true, kFresh, 0x00000005, 0);
    poll();
    EXPECT_EQ(c.m_inRP188Text->stringValue().substr(0, 11), "00:00:00:05");

    // Dual link: input 1 carries the format; input 2's alone does not count.
    c.m_model->SetVideoFormat(MAVK_FORMAT_1080p_5994);
    // Input select stays 2, but in dual link only input 1's format counts, so this reading shows
    // dashes.
    sim().SetInputFormat(1, MAVK_FORMAT_UNKNOWN);
    PokeTimecode(sim(), false, kFresh, 0x00000006, 0);
    poll();
    ASSERT_EQ(c.m_currentBoardState.inputSelect, 2);
    EXPECT_EQ(c.m_inRP188Text->stringValue(), "--:--:--:--");
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
    PokeTimecode(sim(), false, kFresh, 0x00000007, 0);
    poll();
    EXPECT_EQ(c.m_inRP188Text->stringValue().substr(0, 11), "00:00:00:07");
}

TEST_F(TimecodeTab, AStoredDebugBurnInShowsButCannotBeChosen) {
    addCard(BOARD_ID_TARN2);
    launch();
    // The mode is stored and the panel relaunched, so the pop-up is built from the stored value.
    controller->m_model->SetTimecodeBurnInMode(MAVK_BURNIN_FRAME_COUNT);
    quit();
    launch();
    appkit::PopUpButton& popup = *controller->m_timecodeBurnInModePopup;
    std::vector<std::string> titles;
    for (appkit::MenuItem* item : popup.itemArray()) titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Off", "Timecode", "Frame Count"}));
    EXPECT_FALSE(popup.itemAtIndex(2)->isEnabled());
    EXPECT_EQ(popup.selectedItem()->tag(), MAVK_BURNIN_FRAME_COUNT);
    // validateMenuItem is checked while the pop-up's menu is open.
    popup.highlight(true);
    EXPECT_FALSE(controller->validateMenuItem(*popup.itemAtIndex(2)));
    EXPECT_TRUE(controller->validateMenuItem(*popup.itemAtIndex(1)));
    popup.highlight(false);
}

TEST_F(TimecodeTab, QuickTimeTimecodeDisablesTheOutputTimecode) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabTimecode);
    // The stored type 0 keeps the current format, and says so.
    EXPECT_EQ(c.m_model->GetOutputTimecodeType(false), 0u);
    ASSERT_NE(c.m_outTimecodeTypePopup->selectedItem(), nullptr);
    EXPECT_EQ(c.m_outTimecodeTypePopup->titleOfSelectedItem(), "Current Format");
    // One click stores the QuickTime choice and disables both output controls.
    c.m_timecodeUseQTButton->performClick();
    EXPECT_TRUE(c.m_model->GetUseQTTimecode(false));
    EXPECT_FALSE(c.m_outTimecodeTypePopup->isEnabled());
    EXPECT_FALSE(c.m_outRP188Text->isEnabled());
}

TEST_F(TimecodeTab, TypedTimecodeIsStoredAsAFrameCount) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabTimecode);
    c.m_outTimecodeTypePopup->selectItemWithTag(kTimecodeFormat30);
    // Selecting by tag alone fires no action; sendAction stores the format.
    c.m_outTimecodeTypePopup->sendAction();
    c.m_outRP188Text->selectText();
    // The "." is read as ":", so this is 1 second and 2 frames: 1 × 30 + 2 = 32.
    appkit::test::typeKeys(window(), u"01.02\r");
    EXPECT_EQ(c.m_model->GetOutputTimecodeOffset(false), 32u);
    uint32_t stored = 0;
    ASSERT_TRUE(c.m_model->ReadRegister(10006, &stored));
    EXPECT_EQ(stored, 32u);
    EXPECT_EQ(c.m_outRP188Text->text(), "00:00:01:02");
}

TEST(TimecodeFormatter, ReadsShowsAndJudgesTypedText) {
    TimecodeFormatter formatter;
    EXPECT_EQ(formatter.getTimecodeFormat(), kTimecodeFormat30);
    struct Read {
        const char* text;
        int64_t frames;
    };
    // Fields read right to left as frames, seconds, minutes and hours at 30 fps. A non-digit field
    // adds nothing, and a fifth field is dropped: 108000 + 3600 + 90 + 4 = 111694.
    for (const Read& r : {Read{"01:02", 32}, Read{"7", 7}, Read{"1:00:00:00", 108000}, Read{"x:5", 5},
                          Read{"1:2:3:4:5", 1 * 108000 + 2 * 1800 + 3 * 30 + 4}}) {
        appkit::PropertyValue value;
        EXPECT_TRUE(formatter.getObjectValue(value, r.text, nullptr));
        EXPECT_EQ(appkit::intValue(value), r.frames) << r.text;
    }
    EXPECT_EQ(formatter.stringForObjectValue(int64_t(32)), "00:00:01:02");
    {
        fnd::LogCapture log;
        // A value that is not an integer gives an empty string and a log line.
        EXPECT_EQ(formatter.stringForObjectValue(appkit::Point{1, 2}), "");
        EXPECT_TRUE(log.contains("TimecodeFormatter: unknown class (point  0x00000007) in stringForObjectValue()?\n"));
    }

    struct Edit {
        const char* original;
        size_t at;  // the caret before the edit
        const char* partial;
        size_t caret;  // the caret after it
        bool accepted;
        const char* shown;  // what `partial` becomes
        const char* error;
    };
    // A typed "." is rewritten to ":" and the edit rejected, so the field shows the rewrite. A
    // fifth ":" and any letter are refused, the letter with a message. Deletions are accepted
    // unless a "." must be rewritten.
    const Edit edits[] = {
        {"01", 2, "01.", 3, false, "01:", ""},
        {"01:02", 5, "01:023", 6, true, "01:023", ""},
        {"1:2:3", 5, "1:2:3:", 6, true, "1:2:3:", ""},
        {"1:2:3:4", 7, "1:2:3:4:", 8, false, "1:2:3:4:", ""},
        {"01", 2, "01a", 3, false, "01a", "Input is not an integer or ':'"},
        {"01:02", 5, "01:0", 4, true, "01:0", ""},    // backspace
        {"01:02", 0, "1:02", 0, true, "1:02", ""},    // forward delete
        {"1.2:3", 5, "1.2:", 4, false, "1:2:", ""},  // a deletion rewrites "." too
    };
    for (const Edit& e : edits) {
        std::string partial = e.partial;
        // A zero-length range at the caret after the edit, beside the original caret {e.at, 0}.
        appkit::Range proposed{e.caret, 0};
        std::string error;
        EXPECT_EQ(formatter.isPartialStringValid(partial, proposed, e.original, {e.at, 0}, &error), e.accepted)
            << e.partial;
        // On a rejected edit, partial holds the text the field shows instead.
        EXPECT_EQ(partial, e.shown) << e.partial;
        EXPECT_EQ(error, e.error) << e.partial;
    }
}

}  // namespace
