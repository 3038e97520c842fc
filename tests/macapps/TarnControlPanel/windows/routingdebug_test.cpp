/*
 * Tests for the Window menu items that depend on the board, the routing window and the debug
 * settings sheet. Routing tests write crosspoint register values into the simulated card and poll.
 * They then read the routing window's two texts. The first holds traces: one line per destination,
 * from its source through each module, joined by "  =>  ". The second holds modules: one line per
 * module, with its name, a tab, then "<=  (xNN)  source". Runs splits attributed text into style
 * runs so the tests can check the YUV and RGB colouring. Debug tests open the sheet from the
 * option-command Window menu, then work its steppers, fields and switches.
 */
#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/diagram/hwconverterwidget.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "appkit/recordinggraphicscontext.h"
#include "classes/mavkboardfeatures.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

// With both keys held, the Window menu adds the debug items.
constexpr unsigned kOptionCommand = appkit::AlternateKeyMask | appkit::CommandKeyMask;

// Custom LUTs is offered on every board here except TARNMIRA and the no-board case. Routing is
// offered only on TARN2 and VORN2, and only with option and command together. Option alone adds
// nothing.
TEST_F(ControlPanelTest, TheWindowMenuFollowsTheBoardAndTheKeys) {
    struct Case {
        std::optional<MAVKBoardID> board;
        unsigned modifiers;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {BOARD_ID_TARN2, 0, {"Control Panel", "Custom LUTs..."}},
        {BOARD_ID_TARN2, kOptionCommand, {"Control Panel", "Custom LUTs...", "Debug Settings...", "Routing..."}},
        {BOARD_ID_TARN2, appkit::AlternateKeyMask, {"Control Panel", "Custom LUTs..."}},
        {BOARD_ID_VORN2, kOptionCommand, {"Control Panel", "Custom LUTs...", "Debug Settings...", "Routing..."}},
        {BOARD_ID_TARNNOX, kOptionCommand, {"Control Panel", "Custom LUTs...", "Debug Settings..."}},
        {BOARD_ID_TARNMIRA, 0, {"Control Panel"}},
        {BOARD_ID_TARNMIRA, kOptionCommand, {"Control Panel", "Debug Settings..."}},
        {std::nullopt, kOptionCommand, {"Control Panel", "Debug Settings..."}},
    };
    for (const Case& k : cases) {
        launchOn(k.board);
        // The window title and the modifiers name the failing case.
        EXPECT_EQ(barMenu("Window", k.modifiers), k.items) << window().title() << " " << k.modifiers;
        // Opened again, the items are not doubled.
        EXPECT_EQ(barMenu("Window", k.modifiers), k.items) << window().title() << " " << k.modifiers;
        // Each case launches again, so the app is quit and the simulators dropped before the next
        // board.
        quit();
        sims.reset();
    }
}

class Routing : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    void poke(uint32_t reg, uint32_t value) { sim().PokeReg(reg, value); }
    // The text's runs as (text, style) pairs, with the style's type.
    static std::vector<std::pair<std::string, int>> Runs(const appkit::AttributedString& text) {
        std::vector<std::pair<std::string, int>> runs;
        const auto yuv = RoutingLabelAttributes(kRoutingFormatYUV);
        // Style ranges are used as offsets into a UTF-16 copy of the text, and each piece is
        // converted back to UTF-8.
        const std::u16string all = appkit::utf16FromUtf8(text.string());
        size_t i = 0;
        while (i < text.length()) {
            appkit::Range range;
            const appkit::TextAttributes a = text.attributesAt(i, &range);
            // 0 marks a run whose attributes equal the YUV label style, 1 marks any other style.
            runs.emplace_back(appkit::utf8FromUtf16(all.substr(range.location, range.length)), a == yuv ? 0 : 1);
            // Jumps to the end of the current run, so each run is recorded once and the loop stops
            // at the text's length.
            i = range.end();
        }
        return runs;
    }
    std::string traces() { return c().m_RoutingTextField->string(); }
    std::string modules() { return c().m_RoutingCompsText->string(); }
};

// The card's driver routes its crosspoint from the settings the panel
// writes, so the window shows the route a TARN 2 takes and follows it.
TEST_F(Routing, TheWindowShowsTheRouteTheCardTakes) {
    // The driver's routing is followed, so the traces reflect the panel's settings after a poll.
    launchTarn2();
    poll();
    // By-format gamma puts LUT 1 between the two colour-space converters.
    const std::string lutPath = "Frame Buf 1  =>  CSC YUV:RGB  =>  LUT 1  =>  CSC 2  =>  ";
    // Each trace ends with a newline, so the match is tied to that output's line.
    EXPECT_NE(traces().find(lutPath + "SDI Out 1\n"), std::string::npos) << traces();
    EXPECT_NE(traces().find(lutPath + "SDI Out 2\n"), std::string::npos) << traces();
    // The module line shows the source of SDI Out 1 with its register code in parentheses.
    EXPECT_NE(modules().find("SDI Out 1\t<=  (x10)  CSC 2\n"), std::string::npos) << modules();

    // Output 2 shows the secondary format: the up/down converter feeds it.
    c().setDig2OutFormatSelect(1);
    poll();
    // Output 2's chain now passes through the converter, while output 1's chain stays as before.
    EXPECT_NE(traces().find(lutPath + "Up/Down Cvt 1  =>  SDI Out 2\n"), std::string::npos) << traces();
    EXPECT_NE(traces().find(lutPath + "SDI Out 1\n"), std::string::npos) << traces();
    c().m_RoutingWindow->makeKeyAndOrderFront();
    appkit::test::processEvents();
    EXPECT_TRUE(appkit::test::grabPng(*c().m_RoutingWindow,
                                      appkit::test::artifactPath("controlpanel-tarn2-routing-route.png")));
}

// At 1080i with an SD input at the secondary format, the window and the
// diagram put the card's one converter in the same place: on output 2 while
// the card plays out, between the input and the frame buffer while it
// captures that input, which output 2 then shows as it came.
TEST_F(Routing, TheWindowAndTheDiagramPutTheConverterInOnePlace) {
    launchTarn2();
    // An SD input on input 1 and an SD secondary format, while the primary stays 1080i.
    sim().SetInputFormat(1, MAVK_FORMAT_525_5994);
    c().setSecondaryFormat(MAVK_FORMAT_525_5994);
    c().setDig2OutFormatSelect(1);
    // Polls, then draws the block diagram into a recorder that is thrown away, so the diagram's
    // widgets are updated before they are inspected.
    const auto diagram = [&] {
        poll();
        appkit::RecordingGraphicsContext gc;
        c().m_blockDiagramView->drawRect(gc, c().m_blockDiagramView->bounds());
    };
    diagram();
    ASSERT_EQ(c().m_currentBoardState.primaryFormat, MAVK_FORMAT_1080i_5994);
    EXPECT_NE(traces().find("Up/Down Cvt 1  =>  SDI Out 2\n"), std::string::npos) << traces();
    EXPECT_EQ(traces().find("Up/Down Cvt 1  =>  Frame Buf In 1"), std::string::npos) << traces();
    // While the card plays out, the input converter stays hidden and output 2's converter is
    // shown, converting down.
    EXPECT_TRUE(c().m_InConverterWidgets[0]->isTransparent());
    EXPECT_FALSE(c().m_DigOutConverterWidgets[1]->isTransparent());
    EXPECT_EQ(c().m_DigOutConverterWidgets[1]->converterType(), kDownConvert);

    // The qualified call runs CMAVKCard's SetMode, not any CModel override, to put channel 1 into
    // capture.
    ASSERT_TRUE(c().m_model->CMAVKCard::SetMode(MAVK_CHANNEL1, MAVK_MODE_CAPTURE));
    diagram();
    EXPECT_NE(traces().find("SDI In 1  =>  Up/Down Cvt 1  =>  Frame Buf In 1\n"), std::string::npos) << traces();
    // Output 2 now shows the input directly, and the converter sits between the input and the
    // frame buffer as an up converter.
    EXPECT_NE(traces().find("SDI In 1  =>  SDI Out 2\n"), std::string::npos) << traces();
    EXPECT_FALSE(c().m_InConverterWidgets[0]->isTransparent());
    EXPECT_EQ(c().m_InConverterWidgets[0]->converterType(), kUpConvert);
    EXPECT_TRUE(c().m_DigOutConverterWidgets[1]->isTransparent());
}

TEST_F(Routing, TracesAndModulesFromTheCrosspointRegisters) {
    launchOn(BOARD_ID_TARN2);
    poll();
    poke(138, 0x00000400);
    poke(136, 0x00000001);
    poll();
    // Frame Buf In 1 (input 0: Black), a blank line, then SDI Out 1.
    EXPECT_NE(traces().find("SDI In 1  =>  LUT 1  =>  SDI Out 1\n"), std::string::npos) << traces();
    // The first trace is Frame Buf In 1's, fed by Black.
    EXPECT_EQ(traces().substr(0, 20), "Black  =>  Frame Buf");
    EXPECT_NE(modules().find("LUT 1\t<=  (x01)  SDI In 1\n"), std::string::npos) << modules();

    // Unchanged registers rebuild nothing.
    c().m_RoutingTextField->replaceCharacters({0, c().m_RoutingTextField->length()}, "kept");
    poll();
    EXPECT_EQ(traces(), "kept");

    // CSC 1's RGB side on SDI Out 1.
    poke(138, 0x00008500);
    poll();
    // Looks for a run containing "CSC YUV:" in the YUV style, followed by a run starting with
    // "RGB" in the RGB style. Only the last such run decides.
    const auto runs = Runs(c().m_RoutingTextField->textStorage());
    bool csc = false;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i].first.find("CSC YUV:") != std::string::npos) {
            csc = runs[i].second == kRoutingFormatYUV && runs[i + 1].first.rfind("RGB", 0) == 0 &&
                  runs[i + 1].second == kRoutingFormatRGB;
        }
    }
    EXPECT_TRUE(csc) << traces();
    const std::string line = "SDI Out 1\t<=  (x85)  CSC 1\n";
    const size_t at = modules().find(line);
    ASSERT_NE(at, std::string::npos) << modules();
    appkit::Range range;
    // The module line takes the RGB style. Its run covers the line at least up to the newline.
    EXPECT_EQ(c().m_RoutingCompsText->textStorage().attributesAt(at, &range), RoutingLabelAttributes(kRoutingFormatRGB));
    EXPECT_GE(range.end(), at + line.size() - 1);
    // The LUT window is opened and hidden first. The routing window is then chosen from the
    // option-command Window menu.
    ASSERT_TRUE(chooseFromMenu("Window", "Custom LUTs..."));
    c().m_lutGraphWindow->orderOut();
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Window", kOptionCommand));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Routing..."));
    EXPECT_TRUE(c().m_RoutingWindow->isVisible());
    appkit::test::processEvents();
    EXPECT_TRUE(appkit::test::grabPng(*c().m_RoutingWindow,
                                      appkit::test::artifactPath("controlpanel-tarn2-routing-window.png")));
}

TEST_F(Routing, RunawayChainsAndTheMixer) {
    launchOn(BOARD_ID_VORN2);
    // LUT 1 fed by itself, on SDI Out 1.
    poke(138, 0x00000400);
    poke(136, 0x00000004);
    poll();
    // A module that feeds itself cuts the trace short with the runaway marker.
    EXPECT_NE(traces().find("Infinite recursion??  =>  SDI Out 1"), std::string::npos) << traces();

    // Frame Sync 1 and 2 feeding each other: ten names, then the runaway.
    poke(138, 0x00000900);
    poke(137, 0x00090A00);
    poll();
    // Skips the first trace and the blank line after it, leaving SDI Out 1's line.
    const std::string sdiOut1 = traces().substr(traces().find("\n\n") + 2);
    const std::string trace = sdiOut1.substr(0, sdiOut1.find('\n'));
    EXPECT_EQ(trace.rfind("Infinite recursion??  =>  ", 0), 0u) << trace;
    size_t syncs = 0;
    // Each search starts one character past the last hit, so each "Frame Sync" is counted once.
    for (size_t at = trace.find("Frame Sync"); at != std::string::npos; at = trace.find("Frame Sync", at + 1)) ++syncs;
    EXPECT_EQ(syncs, 9u) << trace;

    // The mixer: background chain, a line break, then the foreground.
    poke(138, 0x00001200);           // SDI Out 1 <= Mixer Vid
    poke(139, 0x00010002);           // background SDI In 1, foreground SDI In 2
    poll();
    // The background chain is on its own line before the foreground chain that reaches the output.
    EXPECT_NE(traces().find("SDI In 1  =>  Mixer Vid Bgd\nSDI In 2  =>  Mixer Vid  =>  SDI Out 1"),
              std::string::npos)
        << traces();
}

TEST_F(Routing, TheModuleListFollowsTheBoard) {
    struct Case {
        MAVKBoardID board;
        std::vector<std::string> names;
    };
    // Takes the text before the tab on each newline-ended line.
    auto firstNames = [](const std::string& text) {
        std::vector<std::string> names;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            names.push_back(text.substr(start, text.find('\t', start) - start));
            start = end + 1;
        }
        return names;
    };
    for (MAVKBoardID board : {BOARD_ID_TARN2, BOARD_ID_VORN2}) {
        launchOn(board);
        // The same register value on both boards, so only the board's features change the list.
        poke(136, 0x01010101);
        poll();
        std::vector<std::string> expected{"Compress Cvt", "Up/Down Cvt 1", "LUT 1"};
        // Optional modules are added only when the board's feature functions report them, in the
        // order the list shows them.
        if (MAVKBoardGetNumLUTs(board) == 2) expected.push_back("LUT 2");
        expected.push_back("CSC 1");
        if (MAVKBoardGetNumCSCs(board) == 2) expected.push_back("CSC 2");
        expected.push_back("Frame Sync 1");
        if (MAVKBoardGetNumFrameSyncs(board) == 2) expected.push_back("Frame Sync 2");
        expected.push_back("Frame Buf In 1");
        if (MAVKBoardGetNumFrameStores(board) == 2) expected.push_back("Frame Buf In 2");
        if (MAVKBoardCanDoVideoProcessing(board)) {
            expected.insert(expected.end(), {"Mixer Vid", "Mixer Key", "Mixer Vid Bgd", "Mixer Key Bgd"});
        }
        expected.insert(expected.end(), {"DualLink Out", "SDI Out 2", "SDI Out 1", "Analog Out"});
        EXPECT_EQ(firstNames(modules()), expected) << board;
        quit();
        sims.reset();
    }
}

class DebugSheet : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    CModel& model() { return *controller->m_model; }
    void open() {
        ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Window", kOptionCommand));
        ASSERT_TRUE(appkit::test::chooseMenuItem("Debug Settings..."));
        // The flag is set once the sheet is open.
        ASSERT_TRUE(c().m_bDebugWindowOpen);
    }
    void type(appkit::TextField& field, const std::string& text) {
        field.selectText();
        // The text is converted from UTF-8, so multi-byte characters type as whole characters.
        appkit::test::typeKeys(*c().m_DebugSettingsWindow, appkit::utf16FromUtf8(text) + u"\r");
    }
};

TEST_F(DebugSheet, LevelsNamesAndFilters) {
    launchOn(BOARD_ID_TARN2);
    open();
    // The settings window opens as the only sheet.
    EXPECT_EQ(modalServices.sheets().size(), 1u);
    EXPECT_EQ(modalServices.sheets().back(), c().m_DebugSettingsWindow);
    // From 3, one step up stores 4. The level is shown padded with three spaces and named
    // "WARNING".
    c().m_DebugAppLevelStepper->setIntValue(3);
    c().m_DebugAppLevelStepper->stepUp();
    EXPECT_EQ(model().GetAppDebugLevel(true), 4);
    EXPECT_EQ(c().m_DebugAppLevelText->stringValue(), "4   ");
    EXPECT_EQ(c().m_AppLevelText->stringValue(), "WARNING");
    // One step up reads back as 1 from the model, with no name shown for it.
    c().m_PingKernelLevelStepper->stepUp();
    EXPECT_EQ(model().GetKernelPingLevel(true), 1);
    EXPECT_EQ(c().m_PingKernelLevelText->stringValue(), "1");

    // A level of 9 from the driver has no name.
    sim().PokeVReg(10001, 9);  // the driver's own debug level
    poll();
    EXPECT_EQ(c().m_KernelLevelText->stringValue(), "");

    // Filters round trip through the driver; a long text is cut at a
    // character's start within 127 bytes.
    type(*c().m_IncludeTextField, "Muxer");
    // 128 bytes fit a stored filter of up to 127 bytes plus its terminating zero.
    char buffer[128];
    model().GetIncludeString(buffer, sizeof buffer, true);
    EXPECT_STREQ(buffer, "Muxer");
    std::string accents;
    while (accents.size() < 200) accents += "\xC3\xA9";  // é, two bytes each
    // The text is "x" followed by 200 bytes of two-byte characters. The cut keeps "x" plus 126
    // bytes, 63 whole characters, so no character is split.
    type(*c().m_ExcludeTextField, "x" + accents);
    model().GetExcludeString(buffer, sizeof buffer, true);
    EXPECT_EQ(std::string(buffer).size(), 127u);
    EXPECT_EQ(std::string(buffer), "x" + accents.substr(0, 126));
    // The field is set back to the text that was actually stored.
    EXPECT_EQ(c().m_ExcludeTextField->stringValue(), std::string(buffer));

    // The sheet content view's last subview is clicked as a button. That closes the sheet and
    // clears the flag.
    clickButton(*dynamic_cast<appkit::Button*>(c().m_DebugSettingsWindow->contentView().subviews().back()));
    EXPECT_FALSE(c().m_bDebugWindowOpen);
    EXPECT_FALSE(c().m_DebugSettingsWindow->isVisible());
}

TEST_F(DebugSheet, TheSwitches) {
    launchOn(BOARD_ID_TARN2);
    open();
    // The switch sets the flag, and after a poll the diagram draws the frame buffer widget with a
    // board-mode label.
    clickButton(*c().m_DebugShowModeButton);
    EXPECT_TRUE(c().m_bShowBoardMode);
    poll();
    appkit::test::processEvents();
    // Drawing once, into a recorder that is thrown away, lets the widget create its labels.
    c().m_blockDiagramView->drawRect(*std::make_unique<appkit::RecordingGraphicsContext>(), {});
    ASSERT_NE(c().m_frameBufferWidget->label("BoardModeLabel"), nullptr);
    EXPECT_EQ(c().m_frameBufferWidget->label("BoardModeLabel")->string(), "Display");

    // The switch brings the debugging burn-in modes into the Timecode tab.
    EXPECT_FALSE(c().m_bDebugTimecode);
    // The item count before the switch, so the added debug burn-in modes can be detected.
    const int items = c().m_timecodeBurnInModePopup->numberOfItems();
    clickButton(*c().m_EnableDebugTimecodeButton);
    EXPECT_TRUE(c().m_bDebugTimecode);
    EXPECT_GT(c().m_timecodeBurnInModePopup->numberOfItems(), items);
    // The frame-count burn-in mode is among the items added.
    EXPECT_GE(c().m_timecodeBurnInModePopup->indexOfItemWithTag(MAVK_BURNIN_FRAME_COUNT), 0);
    EXPECT_EQ(c().m_EnableDebugTimecodeButton->state(), appkit::OnState);
}

}  // namespace
