/*
 * Checks the BoardState snapshot that a poll builds from the model's settings and the simulated
 * card, and checks how pan-mode offsets are fitted inside the frame. Most tests launch on a VORN2,
 * change settings through CModel setters or controller actions, call poll(), and read
 * m_currentBoardState. Other tests call BoardStateChanged and getBoardState directly to check
 * which snapshot fields count as a change.
 */
#include <functional>
#include <string>

#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/preferences.h"

namespace {

using Snapshot = ControlPanelTest;

TEST_F(Snapshot, TheCardsStateAsThePollSeesIt) {
    // Each case has a trace label, a setup applied to the model and the sim before the poll, and
    // the checks to run on the resulting snapshot.
    struct Case {
        const char* what;
        std::function<void(CModel&, cardsim::SimCard&)> setUp;
        std::function<void(const BoardState&)> expect;
    };
    const Case cases[] = {
        {"a dual-link primary selects dual link and pairs the inputs",
         [](CModel& m, cardsim::SimCard& sim) {
             m.SetVideoFormat(MAVK_FORMAT_1080p_5994);
             m.SetVideoInputSelect(MAVK_INPUT_SELECT_INPUT2);
             m.SetDigitalOutput1Select(MAVK_OUTPUT_SELECT_SECONDARY);
             sim.SetInputFormat(1, MAVK_FORMAT_1080i_5994);
             sim.SetInputFormat(2, MAVK_FORMAT_1080i_5994);
         },
         [](const BoardState& s) {
             // Two matching 1080i inputs under a 1080p primary are recorded as one 1080p signal on
             // both inputs. The selection reads 2, and output 1's selection reads 2.
             EXPECT_EQ(s.primaryFormat, MAVK_FORMAT_1080p_5994);
             EXPECT_EQ(s.inputSelect, 2);
             EXPECT_EQ(s.outputFormatSelect[0], 2);
             EXPECT_EQ(s.inputFormat[0], MAVK_FORMAT_1080p_5994);
             EXPECT_EQ(s.inputFormat[1], MAVK_FORMAT_1080p_5994);
         }},
        {"a dual-link primary with one link missing keeps the inputs",
         [](CModel& m, cardsim::SimCard& sim) {
             m.SetVideoFormat(MAVK_FORMAT_1080p_6000);
             sim.SetInputFormat(1, MAVK_FORMAT_1080i_6000);
             sim.SetInputFormat(2, MAVK_FORMAT_UNKNOWN);
         },
         [](const BoardState& s) {
             // The dual-link primary alone makes inputSelect 2, since this case never selects an
             // input. With link 2 unknown, each input keeps the format the sim reports.
             EXPECT_EQ(s.inputSelect, 2);
             EXPECT_EQ(s.inputFormat[0], MAVK_FORMAT_1080i_6000);
             EXPECT_EQ(s.inputFormat[1], MAVK_FORMAT_UNKNOWN);
         }},
        {"output 2 at video plus key is recorded as primary",
         [](CModel& m, cardsim::SimCard&) { m.SetDigitalOutput2Select(MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY); },
         [](const BoardState& s) {
             // Video plus key is stored as 0, the same as dual link in the next case, while
             // secondary keeps 1. The input selection stays 0 here.
             EXPECT_EQ(s.outputFormatSelect[1], 0);
             EXPECT_EQ(s.inputSelect, 0);
         }},
        {"output 2 at dual link is recorded as primary",
         [](CModel& m, cardsim::SimCard&) { m.SetDigitalOutput2Select(MAVK_OUTPUT_SELECT_DUAL_LINK); },
         [](const BoardState& s) { EXPECT_EQ(s.outputFormatSelect[1], 0); }},
        {"output 2 at secondary stays",
         [](CModel& m, cardsim::SimCard&) { m.SetDigitalOutput2Select(MAVK_OUTPUT_SELECT_SECONDARY); },
         [](const BoardState& s) { EXPECT_EQ(s.outputFormatSelect[1], 1); }},
        {"pan mode crops a 2K primary",
         [](CModel& m, cardsim::SimCard&) {
             m.SetVideoFormat(MAVK_FORMAT_2K_2400);
             m.SetPanMode(MAVK_PANMODE_1920x1080);
             m.SetPanModeOffsetH(64);
             m.SetPanModeOffsetV(238);
         },
         [](const BoardState& s) {
             // The offsets lie inside the 2K frame, so they pass through unchanged. The snapshot
             // holds the mode as 3 and the cropped output format as 6.
             EXPECT_TRUE(s.panModeEnabled);
             EXPECT_EQ(s.panMode, 3);
             EXPECT_EQ(s.primaryOutFormat, 6);
             EXPECT_EQ(s.panModeOffsetH, 64u);
             EXPECT_EQ(s.panModeOffsetV, 238u);
         }},
        {"pan mode on a format it cannot crop is off",
         [](CModel& m, cardsim::SimCard&) { m.SetPanMode(MAVK_PANMODE_2048x1080); },
         [](const BoardState& s) {
             // The starting primary is not one this window can crop, so pan mode is recorded off
             // and the output format equals the primary.
             EXPECT_FALSE(s.panModeEnabled);
             EXPECT_EQ(s.primaryOutFormat, s.primaryFormat);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh launch and quits with sims.reset(), so one case's
        // settings never reach the next.
        launchOn(BOARD_ID_VORN2);
        // The setup runs before the poll, so the single poll sees both the model's and the sim's
        // changes.
        c.setUp(*controller->m_model, sim());
        poll();
        c.expect(controller->m_currentBoardState);
        quit();
        sims.reset();
    }
}

TEST_F(Snapshot, ANewPrimaryFormatKeepsThePanWindowInsideTheFrame) {
    launchOn(BOARD_ID_VORN2);
    CModel& m = *controller->m_model;
    m.SetVideoFormat(MAVK_FORMAT_2K_2400);
    m.SetPanMode(MAVK_PANMODE_1920x1080);
    m.SetPanModeOffsetH(100);
    m.SetPanModeOffsetV(400);
    poll();
    // An offset of 400 lines still fits the taller 2K frame.
    EXPECT_EQ(controller->m_currentBoardState.panModeOffsetV, 400u);

    // 2K1080sf24 is 1080 lines high: the 1080-line window can only lie at 0.
    m.SetVideoFormat(MAVK_FORMAT_1080psf_2K_2400);
    poll();
    const BoardState& s = controller->m_currentBoardState;
    // The frame width is unchanged by the new format, so the horizontal offset keeps its 100.
    EXPECT_EQ(s.panModeOffsetH, 100u);
    EXPECT_EQ(s.panModeOffsetV, 0u);
    // The model's stored offset is rewritten as well as the snapshot, and both getter forms read
    // 0.
    EXPECT_EQ(m.GetPanModeOffsetV(true), 0u);
    EXPECT_EQ(m.GetPanModeOffsetV(false), 0u);
    EXPECT_EQ(s.primaryOutFormat, 6);

    // The same format again leaves what the user sets.
    m.SetPanModeOffsetV(12);
    poll();
    EXPECT_EQ(controller->m_currentBoardState.panModeOffsetV, 12u);
}

TEST_F(Snapshot, PanSettingsAreStoredInsideTheirWindow) {
    launchOn(BOARD_ID_VORN2);
    CModel& m = *controller->m_model;
    m.SetVideoFormat(MAVK_FORMAT_2K_2400);
    m.SetPanMode(MAVK_PANMODE_1920x1080);
    poll();

    controller->setPanModeOffset({500, 500});
    // A 500,500 request is cut back to 128 and 476, the room the 1920x1080 window leaves in this
    // 2K frame.
    EXPECT_EQ(m.GetPanModeOffsetH(false), 128u);
    EXPECT_EQ(m.GetPanModeOffsetV(false), 476u);
    controller->setPanModeOffset({-3, 12.9f});
    // A negative offset is raised to 0, and 12.9 is truncated to 12.
    EXPECT_EQ(m.GetPanModeOffsetH(true), 0u);
    EXPECT_EQ(m.GetPanModeOffsetV(true), 12u);

    // A mode without a window is off.
    controller->setPanMode(1);
    // Mode 1 has no window here, so it is stored as off.
    EXPECT_EQ(m.GetPanMode(false), MAVK_PANMODE_OFF);
    controller->setPanMode(MAVK_PANMODE_1920x1080);
    controller->setPanModeOffset({100, 238});
    poll();
    // The wider window leaves no room across: the offsets are fitted to the
    // new window, not to the one the last poll saw.
    controller->setPanMode(MAVK_PANMODE_2048x1080);
    EXPECT_EQ(m.GetPanMode(false), MAVK_PANMODE_2048x1080);
    // Switching to the 2048-wide window refits the offsets at once, without a poll. Across there
    // is no room, so H becomes 0, while V 238 still fits and is kept.
    EXPECT_EQ(m.GetPanModeOffsetH(false), 0u);
    EXPECT_EQ(m.GetPanModeOffsetV(false), 238u);
    poll();
    // With the 2048x1080 window, the poll records the output format as 1080psf 2K.
    EXPECT_EQ(controller->m_currentBoardState.primaryOutFormat, MAVK_FORMAT_1080psf_2K_2400);
}

TEST_F(Snapshot, OnlyDrawnFieldsCountAsAChange) {
    // Every case starts from the no-card snapshot and changes one field.
    const BoardState base = NoCardBoardState();
    struct Case {
        const char* field;
        void (*change)(BoardState&);
        bool changed;
    };
    const Case cases[] = {
        {"inputAutoTime[0]", [](BoardState& s) { s.inputAutoTime[0] = true; }, false},
        {"inputAutoTime[1]", [](BoardState& s) { s.inputAutoTime[1] = true; }, false},
        {"miraVideoAdcMode", [](BoardState& s) { s.miraVideoAdcMode = 3; }, false},
        {"primaryFormat", [](BoardState& s) { s.primaryFormat = 2; }, true},
        {"inputFormat[1]", [](BoardState& s) { s.inputFormat[1] = 2; }, true},
        {"outputFormatSelect[2]", [](BoardState& s) { s.outputFormatSelect[2] = 1; }, true},
        {"qtMode", [](BoardState& s) { s.qtMode = 1; }, true},
        {"panModeOffsetV", [](BoardState& s) { s.panModeOffsetV = 1; }, true},
        {"panModeEnabled", [](BoardState& s) { s.panModeEnabled = true; }, true},
        {"lutType", [](BoardState& s) { s.lutType = 2; }, true},
    };
    // Identical snapshots never count as a change.
    EXPECT_FALSE(BoardStateChanged(base, base));
    for (const Case& c : cases) {
        BoardState now = base;
        c.change(now);
        // Auto-time flags and miraVideoAdcMode are not counted as a change. Every other field
        // listed here is.
        EXPECT_EQ(BoardStateChanged(now, base), c.changed) << c.field;
    }
}

TEST_F(Snapshot, AnAutoTimedFlagAloneDoesNotRedrawTheDiagram) {
    launchOn(BOARD_ID_TARN2);
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994, false);
    poll();
    BoardState next;
    // Right after a poll the unchanged card reports no change.
    EXPECT_FALSE(controller->getBoardState(&next));
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994, true);
    // Only the auto-timed flag changes, so getBoardState reports no change, yet next still carries
    // the new flag.
    EXPECT_FALSE(controller->getBoardState(&next));
    EXPECT_TRUE(next.inputAutoTime[0]);
    sim().SetInputFormat(1, MAVK_FORMAT_720p_5994, true);
    // A different input format does count as a change.
    EXPECT_TRUE(controller->getBoardState(&next));
}

}  // namespace
