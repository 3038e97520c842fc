/*
 * Covers the downstream keyer: the colour and fade conversions on their own, then the DSK tab of a
 * launched controller over a simulated card. The `DSKTab` fixture switches to the tab and polls,
 * selects pop-up items by tag and processes events, opens a pop-up to read which items are
 * enabled, writes 16x8 PNG graphics, and scripts the open panel's answer before choosing the file
 * item at tag 0. The tab tests check that mode, matte, shaping, opacity and audio choices reach
 * the model and registers, that the warning text is built from the board, mode, formats and input,
 * and that the recent-graphic list and stored index stay consistent. Loops that change boards add
 * or launch a fresh card for each case, then quit and reset the simulators.
 */
#include <QColor>
#include <QImage>
#include <cmath>

#include "TarnControlPanel/tabs/dskcolor.h"
#include "classes/mavkboardfeatures.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"

namespace {

using appkit::Color;

TEST(DSKColor, MatteWordsAndColours) {
    struct Case {
        const char* name;
        Color color;
        uint32_t word;
    };
    const Case cases[] = {
        {"white", {1, 1, 1, 1}, 0x200DBE00},
        {"black", {0, 0, 0, 1}, 0x20000200},
        {"red", {1, 0, 0, 1}, 0x3C141D68},
    };
    // White, black and red map to fixed words; the words are compared whole rather than field by
    // field.
    for (const Case& c : cases) EXPECT_EQ(MatteColorToWord(c.color), c.word) << c.name;

    // Red read back lands within 5e-5 of full red and a near-zero green, with blue exactly 0 and
    // alpha always 1.
    const Color red = MatteWordToColor(0x3C141D68);
    EXPECT_NEAR(red.red, 0.99985, 5e-5);
    EXPECT_NEAR(red.green, 0.00065, 5e-5);
    EXPECT_EQ(red.blue, 0);
    EXPECT_EQ(red.alpha, 1);
    // This word reads back as an equal grey of about 0.5828 in each component; the no-card test
    // expects the same grey in the well.
    const Color grey = MatteWordToColor(0x20080200);
    for (float component : {grey.red, grey.green, grey.blue}) EXPECT_NEAR(component, 0.5828, 5e-5);
    // Out of range either way: each component held to 0 ... 1 and each
    // field to 0 ... 1023; a NaN field is 0.
    EXPECT_EQ(MatteWordToColor(0x3FFFFFFF).red, 1);
    EXPECT_EQ(MatteWordToColor(0).red, 0);
    // Components of 2 saturate the middle field at 1023 while the outer two fields stay at 512.
    EXPECT_EQ(MatteColorToWord({2, 2, 2, 1}), (512u << 20) | (1023u << 10) | 512u);
    EXPECT_EQ(MatteColorToWord({NAN, NAN, NAN, 1}), 0u);
}

TEST(DSKColor, OpacityAndFade) {
    // Fade is (1 − opacity) × 65536, so 0.25 gives 0.75 × 65536 = 49152, full opacity gives 0, and
    // a NaN opacity counts as 0, giving 65536.
    EXPECT_EQ(OpacityToFade(0.25), 49152);
    EXPECT_EQ(OpacityToFade(1.0), 0);
    EXPECT_EQ(OpacityToFade(0.0), 65536);
    EXPECT_EQ(OpacityToFade(NAN), 65536);
    // The inverse gives 1 − 16384 / 65536 = 0.75.
    EXPECT_EQ(FadeToOpacity(16384), 0.75);
    EXPECT_EQ(FadeToOpacity(0), 1.0);
}

class DSKTab : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    CModel& model() { return *controller->m_model; }
    void show() {
        c().setTabView(kTabDSKeyer);
        poll();
    }
    static int Selected(const appkit::PopUpButton& popup) {
        // -100 stands for "nothing selected", a value no item's tag takes in these tests.
        return popup.selectedItem() ? popup.selectedItem()->tag() : -100;
    }
    static void Choose(appkit::PopUpButton& popup, int tag) {
        ASSERT_TRUE(popup.selectItemWithTag(tag)) << tag;
        popup.sendAction();
        appkit::test::processEvents();
    }
    // Which items an open pop-up offers enabled.
    static std::vector<int> EnabledTags(appkit::PopUpButton& popup) {
        // A click at the centre opens the menu before the enabled states are read, and the menu is
        // dismissed so that later steps find it closed.
        appkit::test::click(popup, {popup.bounds().midX(), popup.bounds().midY()});
        std::vector<int> tags;
        for (appkit::MenuItem* item : popup.itemArray()) {
            if (item->isEnabled() && !item->isSeparatorItem()) tags.push_back(item->tag());
        }
        appkit::test::dismissMenu();
        return tags;
    }
    std::string picture(const std::string& name, QColor color = Qt::white) {
        const std::string path = root.path() + "/" + name;
        // A 16x8 ARGB32 PNG filled with one colour, white unless a colour is given.
        QImage image(16, 8, QImage::Format_ARGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    void chooseFile(const std::optional<std::string>& path) {
        if (path) {
            modalServices.scriptOpenPanelAnswer(std::vector<std::string>{*path});
        } else {
            modalServices.scriptOpenPanelAnswer(std::nullopt);
        }
        // Tag 0 is the item that opens the file panel; the answer has to be scripted before it is
        // chosen.
        Choose(*c().m_dskGraphicFilePopup, 0);
    }
    std::vector<std::string> fileTitles() {
        std::vector<std::string> titles;
        for (appkit::MenuItem* item : c().m_dskGraphicFilePopup->itemArray()) {
            // Tags 1 and up are recent graphics; 0 opens the panel and -1 clears the list.
            if (item->tag() >= 1) titles.push_back(item->title());
        }
        return titles;
    }
};

TEST_F(DSKTab, TheControlsReachTheCard) {
    launchOn(BOARD_ID_VORN2);
    show();
    // Mode 0 starts selected, and with it the matte well, the audio matrix and the opacity slider
    // are all disabled.
    EXPECT_EQ(Selected(*c().m_dskModePopup), 0);
    EXPECT_FALSE(c().m_dskMatteColor->isEnabled());
    EXPECT_FALSE(c().m_dskAudioSelect->isEnabled());
    EXPECT_FALSE(c().m_dskOpacitySlider->isEnabled());

    Choose(*c().m_dskModePopup, MAVK_DSK_MODE_FB_OVER_MATTE);
    EXPECT_EQ(model().GetDSKMode(true), MAVK_DSK_MODE_FB_OVER_MATTE);
    EXPECT_TRUE(c().m_dskMatteColor->isEnabled());
    EXPECT_TRUE(c().m_dskFGShapedButton->isEnabled());
    EXPECT_FALSE(c().m_dskAudioSelect->isEnabled());

    // White into the well reaches the matte register.
    c().m_dskMatteColor->userChose(Color::whiteColor());
    // Register 13 receives the white word, and the model reads the same value back.
    EXPECT_EQ(sim().Reg(13), 0x200DBE00u);
    EXPECT_EQ(model().GetMatteColor(true), 0x200DBE00u);
    // The well shows the card's colour back.
    EXPECT_NEAR(c().m_dskMatteColor->color().green, 1.0, 1e-3);
    // The card's frame buffer starts as 8-bit YCbCr.
    model().SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
    poll();
    EXPECT_EQ(c().m_dskWarningText->stringValue(), "Foreground video does not have alpha channel");
    screenshot("tarn3", "keyer");

    // The button both sets shaped foreground mode and shows the on state.
    clickButton(*c().m_dskFGShapedButton);
    EXPECT_EQ(model().GetDSKForegroundMode(true), MAVK_DSK_FOREGROUND_SHAPED);
    EXPECT_EQ(c().m_dskFGShapedButton->state(), appkit::OnState);

    // The slider at 0.25 writes fade 49152; a fade of 16384 set on the model shows on the slider
    // as 0.75 after a poll.
    c().m_dskOpacitySlider->userMoved(0.25, true);
    EXPECT_EQ(model().GetDSKForegroundFade(true), 49152);
    model().SetDSKForegroundFade(16384);
    poll();
    EXPECT_EQ(c().m_dskOpacitySlider->doubleValue(), 0.75);

    // The audio matrix works in mode 2 only; a compact window locks the well.
    Choose(*c().m_dskModePopup, MAVK_DSK_MODE_FB_OVER_VIDEO_IN);
    // Over video, the audio matrix is enabled and the matte well disabled; cell 0 selects
    // frame-buffer audio and cell 1 video-input audio.
    EXPECT_TRUE(c().m_dskAudioSelect->isEnabled());
    EXPECT_FALSE(c().m_dskMatteColor->isEnabled());
    c().m_dskAudioSelect->clickCell(0, 0);
    EXPECT_EQ(model().GetDSKAudioMode(true), MAVK_DSK_AUDIO_FRAME_BUFFER);
    c().m_dskAudioSelect->clickCell(1, 0);
    EXPECT_EQ(model().GetDSKAudioMode(true), MAVK_DSK_AUDIO_VIDEO_IN);
    Choose(*c().m_dskModePopup, MAVK_DSK_MODE_FB_OVER_MATTE);
    // Back over the matte the well would be enabled, but zooming the window to its compact size
    // disables it again.
    c().changeWindowZoom(true);
    poll();
    EXPECT_FALSE(c().m_dskMatteColor->isEnabled());
}

TEST_F(DSKTab, TheModeActionRedrawsTheKeyerCaptionAtOnce) {
    launchOn(BOARD_ID_VORN2);
    show();
    model().SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
    // With an ARGB frame buffer set beforehand, the mode action alone makes the state working and
    // clears the warning, without a poll.
    ASSERT_TRUE(model().SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_ARGB));
    poll();
    Choose(*c().m_dskModePopup, MAVK_DSK_MODE_FB_OVER_MATTE);
    EXPECT_EQ(c().m_dskState, kDSKWorking);
    EXPECT_EQ(c().m_dskWarningText->stringValue(), "");
}

TEST_F(DSKTab, TheWarningGathersItsInputsFromTheCard) {
    struct Case {
        const char* name;
        MAVKBoardID board;
        uint32_t mode;
        std::function<void(CModel&, cardsim::SimCard&)> set;
        const char* warning;
    };
    // The baseline is test-pattern output with both channels' frame buffers in ARGB, which gives
    // no warning; every other case changes one thing on top of it.
    const auto working = [](CModel& m, cardsim::SimCard&) {
        m.SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
        m.SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_ARGB);
        m.SetFrameBufferFormat(MAVK_CHANNEL2, MAVK_FBF_ARGB);
    };
    const Case cases[] = {
        {"none", BOARD_ID_VORN2, 1, working, ""},
        {"dual link", BOARD_ID_VORN2, 1,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), m.SetVideoFormat(MAVKVideoFormat(18)); },
         "Keyer does not support this dual-link format"},
        {"capture", BOARD_ID_VORN2, 1,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), m.CMAVKCard::SetMode(MAVK_CHANNEL1, MAVK_MODE_CAPTURE); },
         "Board is in capture mode"},
        {"desktop", BOARD_ID_VORN2, 1,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), m.SetDefaultVideoOutMode(kDefaultVideoOutDesktop); },
         "Board is in Macintosh Desktop mode"},
        {"no alpha", BOARD_ID_VORN2, 1,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), m.SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_8BIT_YCBCR); },
         "Foreground video does not have alpha channel"},
        // Modes 3 to 5 key channel 2's graphic, whatever channel 1 holds.
        {"graphic without alpha", BOARD_ID_VORN2, 3,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), m.SetFrameBufferFormat(MAVK_CHANNEL2, MAVK_FBF_8BIT_YCBCR); },
         "Foreground video does not have alpha channel"},
        {"bad background", BOARD_ID_VORN2, 2,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), s.SetInputFormat(1, MAVK_FORMAT_720p_5994); },
         "Background video input is bad"},
        {"background through the input converter", BOARD_ID_VORN2, 2,
         [&](CModel& m, cardsim::SimCard& s) {
             // The secondary format is set to match the 720p input, so the background passes and
             // no warning shows, unlike the previous case.
             working(m, s);
             m.SetSecondaryVideoFormat(MAVK_FORMAT_720p_5994);
             s.SetInputFormat(1, MAVK_FORMAT_720p_5994);
         },
         ""},
        {"both frame buffers RGB", BOARD_ID_VORN2, 5, working, "Background frame buffer format is RGB"},
        {"Nox in HD", BOARD_ID_TARNNOX, 1, working, "Foreground video is HD"},
        {"Nox in SD", BOARD_ID_TARNNOX, 1,
         [&](CModel& m, cardsim::SimCard& s) { working(m, s), m.SetVideoFormat(MAVK_FORMAT_525_5994); }, ""},
    };
    for (const Case& k : cases) {
        addCard(k.board);
        launch();
        // Every case starts at 1080i before its changes, which is why the Nox case with no changes
        // warns of HD and only the 525 case clears the warning.
        model().SetVideoFormat(MAVK_FORMAT_1080i_5994);
        // The mode is set after the case's changes, and the tab is shown afterwards, so the
        // warning is computed once every input is in place.
        k.set(model(), sim());
        model().SetDSKMode(MAVKDSKMode(k.mode));
        show();
        EXPECT_EQ(c().m_dskWarningText->stringValue(), k.warning) << k.name;
        quit();
        sims.reset();
    }
}

TEST_F(DSKTab, TheModePopUpFollowsTheBoardAndTheGraphic) {
    launchOn(BOARD_ID_TARNNOX);
    show();
    // On this board only modes 0 to 2 are enabled, and the graphic controls are hidden.
    EXPECT_EQ(EnabledTags(*c().m_dskModePopup), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(c().m_dskGraphicFilePopup->isHidden());
    EXPECT_EQ(c().m_dskGraphicFileText->stringValue(), "");
    // The opacity slider and its caption follow the board's opacity feature rather than fixed
    // values.
    EXPECT_EQ(c().m_dskOpacitySlider->isHidden(), !MAVKBoardCanDoDSKOpacity(BOARD_ID_TARNNOX));
    EXPECT_EQ(c().m_dskOpacitySliderText->stringValue().empty(), !MAVKBoardCanDoDSKOpacity(BOARD_ID_TARNNOX));
    quit();
    sims.reset();

    launchOn(BOARD_ID_VORN2);
    show();
    // This board lists six modes, but modes 3 to 5 stay disabled until a graphic is loaded.
    EXPECT_EQ(c().m_dskModePopup->numberOfItems(), 6);
    EXPECT_FALSE(c().m_dskGraphicFilePopup->isHidden());
    EXPECT_EQ(EnabledTags(*c().m_dskModePopup), (std::vector<int>{0, 1, 2}));
    // A failed read opens nothing.
    chooseFile(root.path() + "/missing.png");
    ASSERT_EQ(modalServices.alerts().size(), 1u);
    // The failed read leaves the index at 0 and the modes unchanged, yet the path still takes a
    // list entry: the later load lands at index 2.
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 0u);
    EXPECT_EQ(EnabledTags(*c().m_dskModePopup), (std::vector<int>{0, 1, 2}));
    chooseFile(picture("logo.png"));
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 2u);
    EXPECT_EQ(EnabledTags(*c().m_dskModePopup), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(DSKTab, AGraphicGoesIntoFrame13OfChannel2) {
    launchOn(BOARD_ID_VORN2);
    show();
    // Channel 1 is selected before the load and remains selected after it, even though the graphic
    // is written through channel 2.
    model().SetChannel(MAVK_CHANNEL1);
    chooseFile(picture("logo.png", Qt::white));
    EXPECT_EQ(model().GetChannel(), MAVK_CHANNEL1);
    uint32_t frame = 0;
    // Channel 2's output frame and PCI access frame are both 13 after the load.
    ASSERT_TRUE(model().GetOutputFrame(MAVK_CHANNEL2, &frame));
    EXPECT_EQ(frame, 13u);
    ASSERT_TRUE(model().GetPCIAccessFrame(MAVK_CHANNEL2, &frame));
    EXPECT_EQ(frame, 13u);
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 1u);
    EXPECT_EQ(Selected(*c().m_dskGraphicFilePopup), 1);
    // The picture's white reached frame 13 of the card's memory.
    const uint32_t frameSize = sim().CurrentFrameBufferSize();
    const uint8_t* pixels = sim().FrameMemory() + size_t(frameSize) * 13;
    bool white = false;
    // The scan stops at the first non-zero byte; any such byte in frame 13 counts as the white
    // picture arriving.
    for (size_t i = 0; i < frameSize && !white; ++i) white = pixels[i] != 0;
    EXPECT_TRUE(white);

    // Cancelling logs the index-0 message and loads nothing.
    fnd::LogCapture log;
    // A cancelled panel logs exactly one line and keeps the index on the graphic already loaded.
    chooseFile(std::nullopt);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"loadgraphicFile: Can't load file at index 0\n"}));
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 1u);
}

TEST_F(DSKTab, TheRecentGraphicFiles) {
    std::vector<std::string> files;
    addCard(BOARD_ID_VORN2);
    launch();
    for (int i = 0; i < 6; ++i) files.push_back(picture("graphic" + std::to_string(i) + ".png"));
    show();
    // Five files fill the list and leave the last one, index 5, loaded; choosing entry 2 then
    // loads graphic1.
    for (int i = 0; i < 5; ++i) chooseFile(files[size_t(i)]);
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 5u);
    Choose(*c().m_dskGraphicFilePopup, 2);
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 2u);

    // A sixth drops the oldest; the stored index follows its file down.
    std::remove(files[5].c_str());
    chooseFile(files[5]);
    EXPECT_EQ(fileTitles(), (std::vector<std::string>{"graphic1.png", "graphic2.png", "graphic3.png", "graphic4.png",
                                                      "graphic5.png"}));
    // graphic0 drops off, so graphic1 moves from entry 2 to entry 1, and the index and selection
    // move with it.
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 1u);
    EXPECT_EQ(Selected(*c().m_dskGraphicFilePopup), 1);
    // The missing file's item is disabled.
    EXPECT_EQ(EnabledTags(*c().m_dskGraphicFilePopup), (std::vector<int>{0, 1, 2, 3, 4, -1}));

    // The list survives a restart; entries that are not texts are dropped.
    quit();
    plist::Array stored = fnd::UserDefaults::standard().arrayForKey("DSKGraphicFiles");
    // An integer is put ahead of the stored paths; after relaunch it is gone and the five file
    // entries remain in order.
    stored.insert(stored.begin(), plist::Value(int64_t(7)));
    fnd::UserDefaults::standard().setObject("DSKGraphicFiles", stored);
    launch();
    show();
    EXPECT_EQ(fileTitles().size(), 5u);
    EXPECT_EQ(fileTitles().front(), "graphic1.png");

    // Clear keeps the loaded file as the only entry.
    fnd::LogCapture log;
    Choose(*c().m_dskGraphicFilePopup, -1);
    // The log holds exactly one line.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Clear Menu!\n"}));
    EXPECT_EQ(fileTitles(), (std::vector<std::string>{"graphic1.png"}));
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 1u);
    // The stored array shrinks to one entry along with the menu.
    EXPECT_EQ(fnd::UserDefaults::standard().arrayForKey("DSKGraphicFiles").size(), 1u);
    // Dropping the loaded file's entry leaves no index naming another file.
    for (int i = 2; i < 6; ++i) chooseFile(files[size_t(i)]);
    model().SetDSKGraphicFileIndex(1);
    // The sixth entry pushes out graphic1, so the index drops to 0 instead of pointing at
    // graphic2, now at entry 1.
    chooseFile(root.path() + "/gone.png");
    EXPECT_EQ(fileTitles().back(), "gone.png");
    EXPECT_EQ(model().GetDSKGraphicFileIndex(false), 0u);
}

TEST_F(DSKTab, WithoutACardTheTabShowsTheDefaults) {
    launchOn(std::nullopt);
    show();
    // No board can do a keyer mode that no board is known for.
    EXPECT_EQ(c().m_dskModePopup->numberOfItems(), 0);
    const Color grey = c().m_dskMatteColor->color();
    // The well shows the same grey that the matte word 0x20080200 decodes to, and the slider sits
    // at full opacity.
    EXPECT_NEAR(grey.red, 0.5828, 5e-5);
    EXPECT_EQ(c().m_dskOpacitySlider->doubleValue(), 1.0);
    EXPECT_EQ(c().m_dskWarningText->stringValue(), "");
    EXPECT_FALSE(c().m_dskMatteColor->isEnabled());
    screenshot("nocard", "keyer-defaults");
}

}  // namespace
