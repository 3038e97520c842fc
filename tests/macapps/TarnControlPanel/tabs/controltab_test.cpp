/*
 * Drives the Control tab of a launched controller against a simulated card, checking that the
 * test-pattern pop-up, the timing steppers, the reference matrix and the status texts reach the
 * model and come back from it. A fixture writes small one-colour pictures, scripts the open
 * panel's answer, and then selects a pop-up tag; the resulting action runs only once pending
 * events are processed. The recent-file tests follow one list through additions, reselection, a
 * restart with mixed stored values, and clearing. The frame tests read the simulated card's frame
 * memory at frame 12 to check bytes written from a picture and words written for 75% HD colour
 * bars. Several tests relaunch on another board inside a loop, and each case quits and resets the
 * simulators before the next one starts.
 */
#include <QColor>
#include <QImage>
#include <array>
#include <cstring>
#include <fstream>

#include "TarnControlPanel/tabs/myimage.h"
#include "base/byteorder.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"

namespace {

using ControlTab = ControlPanelTest;

// The file panel answers from the event loop.
void Choose(appkit::PopUpButton& popup, int tag) {
    // An ASSERT failure inside a helper returns only from the helper, so the calling test carries
    // on with the pop-up unchanged.
    ASSERT_TRUE(popup.selectItemWithTag(tag)) << tag;
    popup.sendAction();
    appkit::test::processEvents();
}

std::vector<std::string> FileTitles(const appkit::PopUpButton& popup) {
    std::vector<std::string> titles;
    for (appkit::MenuItem* item : popup.itemArray()) {
        // Tags 11 and above are recent-file entries; 10 opens the file panel, -1 clears the list,
        // and the lower tags are built-in patterns.
        if (item->tag() >= 11) titles.push_back(item->title());
    }
    return titles;
}

// A picture file of one colour.
std::string WritePicture(const std::string& path, QImage::Format format, int w, int h, QColor color,
                         const char* type = "PNG") {
    QImage image(w, h, format);
    // An 8-bit indexed image gets a one-entry colour table, and filling with index 0 paints every
    // pixel that colour.
    if (format == QImage::Format_Indexed8) {
        image.setColorTable({color.rgba()});
        image.fill(0);
    } else {
        image.fill(color);
    }
    // EXPECT rather than ASSERT keeps the path returnable, so a failed save shows up later as a
    // load failure.
    EXPECT_TRUE(image.save(QString::fromStdString(path), type)) << path;
    return path;
}

class ControlTabFiles : public ControlTab {
protected:
    void SetUp() override {
        // Test-pattern output is chosen so that the pattern pop-up is active; six 8x8 red PNGs are
        // then written, one more than the five the list holds.
        launchOn(BOARD_ID_TARN2);
        c().setTabView(kTabControl);
        c().m_model->SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
        for (int i = 0; i < 6; ++i) {
            files.push_back(WritePicture(root.path() + "/picture" + std::to_string(i) + ".png",
                                         QImage::Format_RGB32, 8, 8, Qt::red));
        }
    }
    MyController& c() { return *controller; }
    void chooseFile(const std::string& path) {
        // The answer is scripted before tag 10 is chosen, because choosing it is what opens the
        // panel.
        modalServices.scriptOpenPanelAnswer(std::vector<std::string>{path});
        Choose(*c().m_TestPatternPopup, 10);
    }
    std::vector<std::string> files;
};

TEST_F(ControlTabFiles, TheRecentFileList) {
    // Each new file is appended at the end, so after six files the list is picture1 to picture5 at
    // tags 11 to 15.
    for (int i = 0; i < 6; ++i) chooseFile(files[size_t(i)]);
    // A sixth file drops the oldest.
    EXPECT_EQ(FileTitles(*c().m_TestPatternPopup),
              (std::vector<std::string>{"picture1.png", "picture2.png", "picture3.png", "picture4.png",
                                        "picture5.png"}));
    // The newest file, picture5, is both the stored choice and the selected item, at tag 15.
    EXPECT_EQ(c().m_model->GetCh1TestPatternChoice(), 15);
    EXPECT_EQ(SelectedTag(*c().m_TestPatternPopup), 15);

    // A listed file is selected where it stands.
    chooseFile(files[2]);
    // picture2 is the second entry, so it is chosen as tag 12 and the list keeps its order instead
    // of moving the file.
    EXPECT_EQ(c().m_model->GetCh1TestPatternChoice(), 12);
    EXPECT_EQ(FileTitles(*c().m_TestPatternPopup).front(), "picture1.png");

    // The list survives a restart; entries that are not texts are dropped.
    quit();
    // The stored array mixes an integer and a boolean with two paths; only the two strings come
    // back as entries.
    fnd::UserDefaults::standard().setObject(
        "TestPatternFiles", plist::Array{plist::Value(int64_t(3)), files[0], plist::Value(true), files[1]});
    launch();
    EXPECT_EQ(FileTitles(*c().m_TestPatternPopup), (std::vector<std::string>{"picture0.png", "picture1.png"}));

    // Clearing while file 2 (tag 12) is current keeps only that file, at 11.
    c().m_model->SetCh1TestPatternChoice(TestPatternSelect(12));
    {
        fnd::LogCapture log;
        Choose(*c().m_TestPatternPopup, -1);
        EXPECT_TRUE(log.contains("Clear Menu!\n"));
    }
    EXPECT_EQ(FileTitles(*c().m_TestPatternPopup), (std::vector<std::string>{"picture1.png"}));
    EXPECT_EQ(c().m_model->GetCh1TestPatternChoice(), 11);

    // Clearing while a built-in is current empties the list and keeps the choice.
    Choose(*c().m_TestPatternPopup, MAVK_TESTPATTERN_COLORBARS_75);
    Choose(*c().m_TestPatternPopup, -1);
    EXPECT_TRUE(FileTitles(*c().m_TestPatternPopup).empty());
    EXPECT_EQ(c().m_model->GetCh1TestPatternChoice(), MAVK_TESTPATTERN_COLORBARS_75);
    // Clearing also empties the stored array, not just the menu.
    EXPECT_TRUE(fnd::UserDefaults::standard().arrayForKey("TestPatternFiles").empty());

    // A cancelled panel stores choice 10, which draws nothing.
    fnd::LogCapture log;
    // A null answer scripts a cancelled panel.
    modalServices.scriptOpenPanelAnswer(std::nullopt);
    Choose(*c().m_TestPatternPopup, 10);
    EXPECT_EQ(c().m_model->GetCh1TestPatternChoice(), 10);
    EXPECT_TRUE(log.contains("loadTestPattern: Can't render pattern kTestPatternCustom\n"));
}

TEST_F(ControlTabFiles, AMissingFilesItemIsDisabled) {
    chooseFile(files[0]);
    chooseFile(files[1]);
    // files[0] went in first, so deleting it leaves the entry at tag 11 pointing nowhere while tag
    // 12 still exists.
    std::remove(files[0].c_str());
    appkit::PopUpButton& popup = *c().m_TestPatternPopup;
    // The pop-up is highlighted while each item is validated and unhighlighted afterwards.
    popup.highlight(true);
    for (const auto& [tag, enabled] : {std::pair{11, false}, {12, true}, {10, true}, {-1, true}, {3, true}}) {
        // `validateMenuItem` is called directly on each item, found by tag; only the missing
        // file's item at 11 is refused.
        EXPECT_EQ(c().validateMenuItem(*popup.itemAtIndex(popup.indexOfItemWithTag(tag))), enabled) << tag;
    }
    popup.highlight(false);
}

TEST_F(ControlTabFiles, BadFilesGetTheirAlerts) {
    const std::string text = root.path() + "/notes \u00e9t\u00e9.png";
    std::ofstream(text) << "not a picture";
    // A path that does not exist and a text file with a .png name both return -1 and each raises
    // one alert.
    EXPECT_EQ(c().loadImageFileFromPath(root.path() + "/gone.png"), -1);
    EXPECT_EQ(c().loadImageFileFromPath(text), -1);
    ASSERT_EQ(modalServices.alerts().size(), 2u);
    EXPECT_EQ(modalServices.alerts()[0].alert.messageText, "Error:");
    // The alert names only the file, never its folder, and a non-ASCII name comes through
    // unchanged.
    EXPECT_EQ(modalServices.alerts()[0].alert.informativeText, "File \"gone.png\" is missing");
    EXPECT_EQ(modalServices.alerts()[1].alert.informativeText,
              "\"notes \u00e9t\u00e9.png\" is not a valid graphics file");
}

TEST_F(ControlTabFiles, SignalMasksPerPattern) {
    for (int pattern = 0; pattern <= 9; ++pattern) {
        Choose(*c().m_TestPatternPopup, pattern);
        // Patterns 2 to 4 set signal mask 1 and every other built-in sets 7; for example pattern 3
        // gives 1 and pattern 5 gives 7.
        const uint32_t mask = pattern >= 2 && pattern <= 4 ? 1 : 7;
        EXPECT_EQ(c().m_model->GetCh1SignalMask(false), mask) << pattern;
    }
}

TEST_F(ControlTab, AFilesPictureGoesToFrame12ReversedPerPixel) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    // The 720x486 picture matches the buffer exactly, so no scaling or padding affects the bytes
    // checked.
    const std::string red = WritePicture(root.path() + "/red.png", QImage::Format_RGB32, 720, 486, Qt::red);
    const auto image = MyImage::initWithImage(appkit::Image::fromFile(red));
    ASSERT_TRUE(image);
    std::vector<uint8_t> buffer(720u * 486u * 4u);
    // 720 × 486 pixels × 4 bytes gives 1,399,680 bytes.
    EXPECT_EQ(buffer.size(), 1399680u);
    c.makeARGBFrameFromImage(*image, buffer.data());
    // Offset 0 is the first pixel, 2880 is the first pixel of the second row, and size minus 4 is
    // the last pixel; each red pixel must read 0, 0, 255, 255.
    for (size_t at : {size_t{0}, size_t{2880}, buffer.size() - 4}) {
        EXPECT_EQ(buffer[at + 0], 0);
        EXPECT_EQ(buffer[at + 1], 0);
        EXPECT_EQ(buffer[at + 2], 255);
        EXPECT_EQ(buffer[at + 3], 255);
    }
    // With no buffer nothing is written and null is returned.
    EXPECT_EQ(c.makeARGBFrameFromImage(*image, nullptr), nullptr);

    // A 525-line frame is as large as the picture: its rows are 2880 bytes.
    ASSERT_TRUE(c.m_model->SetVideoFormat(MAVK_FORMAT_525_5994));
    c.m_model->SetDefaultVideoOutMode(kDefaultVideoOutTestPattern);
    modalServices.scriptOpenPanelAnswer(std::vector<std::string>{red});
    Choose(*c.m_TestPatternPopup, 10);
    EXPECT_TRUE(modalServices.alerts().empty());
    // Frame n starts at n times the current frame buffer size, so frame 12 starts 12 frame sizes
    // in.
    const uint8_t* frame = sim().FrameMemory() + size_t{12} * sim().CurrentFrameBufferSize();
    const uint8_t reversed[4] = {255, 255, 0, 0};
    EXPECT_EQ(std::memcmp(frame, reversed, 4), 0);
    // The second probe is row 100, column 360; the frame holds each red pixel's bytes in the
    // reverse of the buffer's order.
    EXPECT_EQ(std::memcmp(frame + 2880 * 100 + 4 * 360, reversed, 4), 0);
}

// 75% colour bars of HD video in 10-bit Y, Cb, Cr, with white at full level
// (100/0/75/0 bars): white, yellow, cyan, green, magenta, red, blue, black.
struct BarLevel {
    uint32_t y, cb, cr;
};
constexpr BarLevel kBars75HD[8] = {{940, 512, 512}, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
                                   {251, 771, 817}, {204, 435, 848}, {111, 848, 481}, {64, 512, 512}};

// The four little-endian words of six pixels of one colour in the card's
// 10-bit YCbCr frame: Cb Y Cr, Y Cb Y, Cr Y Cb, Y Cr Y, three samples a word.
std::array<uint32_t, 4> V210Group(const BarLevel& b) {
    // The three 10-bit samples sit at bits 0, 10 and 20; for white the first word is 512 | 940 <<
    // 10 | 512 << 20, which is 0x200EB200.
    const auto word = [](uint32_t s0, uint32_t s1, uint32_t s2) { return s0 | s1 << 10 | s2 << 20; };
    return {word(b.cb, b.y, b.cr), word(b.y, b.cb, b.y), word(b.cr, b.y, b.cb), word(b.y, b.cr, b.y)};
}

TEST_F(ControlTab, ColourBarsLandInFrame12AsTheirPixelWords) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    ASSERT_TRUE(c.m_model->SetVideoFormat(MAVK_FORMAT_1080i_5994));
    c.setTabView(kTabControl);
    Choose(*c.m_DefaultOutputPopup, kDefaultVideoOutTestPattern);
    Choose(*c.m_TestPatternPopup, MAVK_TESTPATTERN_COLORBARS_75);
    EXPECT_EQ(c.m_model->GetCh1SignalMask(false), 7u);

    // 1920 pixels make 320 groups of six, 5120 bytes a line; each bar is 240
    // pixels wide, and the group at its middle is flat.
    const uint8_t* frame = sim().FrameMemory() + size_t{12} * sim().CurrentFrameBufferSize();
    for (size_t line : {size_t{0}, size_t{540}, size_t{1079}}) {
        for (size_t bar = 0; bar < 8; ++bar) {
            // A 240-pixel bar spans 40 six-pixel groups, and group 19 lies inside the bar, clear
            // of the group that straddles the edge with the next bar.
            const size_t group = bar * 40 + 19;
            const auto expected = V210Group(kBars75HD[bar]);
            for (size_t w = 0; w < 4; ++w) {
                // Each group is four 32-bit words, or 16 bytes, so the word is found at line ×
                // 5120 + group × 16 + word × 4.
                EXPECT_EQ(load_le32(frame + line * 5120 + group * 16 + w * 4), expected[w])
                    << "line " << line << " bar " << bar << " word " << w;
            }
        }
    }
}

TEST_F(ControlTab, PicturesOfEveryKindGiveTheirColours) {
    // No card is needed to decode pictures.
    launchOn(std::nullopt);
    struct Case {
        const char* name;
        QImage::Format format;
        QColor color;
        const char* type;
        uint8_t r, g, b, a;
        bool alpha;
    };
    const Case cases[] = {
        {"grey.png", QImage::Format_Grayscale8, QColor(128, 128, 128), "PNG", 128, 128, 128, 255, false},
        {"grey16.png", QImage::Format_Grayscale16, QColor(255, 255, 255), "PNG", 255, 255, 255, 255, false},
        {"rgb16.png", QImage::Format_RGBA64, QColor(0, 255, 0, 128), "PNG", 0, 255, 0, 128, true},
        {"paletted.png", QImage::Format_Indexed8, QColor(0, 0, 255), "PNG", 0, 0, 255, 255, false},
        {"alpha.png", QImage::Format_ARGB32, QColor(255, 0, 0, 64), "PNG", 255, 0, 0, 64, true},
        {"blue.jpg", QImage::Format_RGB32, QColor(0, 0, 255), "JPEG", 0, 0, 254, 255, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto image =
            MyImage::initWithImage(appkit::Image::fromFile(WritePicture(root.path() + "/" + k.name, k.format, 5, 3,
                                                                        k.color, k.type)));
        ASSERT_TRUE(image);
        // Only the 64-bit RGBA and ARGB32 cases report alpha.
        EXPECT_EQ(image->hasAlpha(), k.alpha);
        uint8_t r, g, b, a;
        image->getDataAtPixel(4, 2, &r, &g, &b, &a);
        // The tolerance of 2 covers JPEG turning blue into 254.
        EXPECT_NEAR(r, k.r, 2);
        EXPECT_NEAR(g, k.g, 2);
        EXPECT_NEAR(b, k.b, 2);
        EXPECT_NEAR(a, k.a, 2);
        // Outside the bitmap: opaque black.
        image->getDataAtPixel(5, 0, &r, &g, &b, &a);
        EXPECT_EQ(r + g + b, 0);
        EXPECT_EQ(a, 255);
        // y = 3 is one row past the bottom, and the colour read there is fully opaque.
        EXPECT_FLOAT_EQ(image->getColorAtPixel(0, 3).alpha, 1.0f);
    }
}

TEST_F(ControlTab, TheFirstSwitchToTheTestPatternDrawsTheStoredOneOrBlack) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabControl);
    // Choice 12 is stored with no file added in this test, and the first switch to test-pattern
    // output lands on black instead.
    c.m_model->SetCh1TestPatternChoice(TestPatternSelect(12));
    Choose(*c.m_DefaultOutputPopup, kDefaultVideoOutTestPattern);
    EXPECT_EQ(c.m_model->GetCh1TestPatternChoice(), MAVK_TESTPATTERN_BLACK);
    EXPECT_FALSE(c.m_bFirstTestPattern);
    EXPECT_TRUE(c.m_TestPatternPopup->isEnabled());
    // The pattern frame and the channel's output frame are both 12, so the card shows the drawn
    // pattern.
    EXPECT_EQ(c.m_model->GetTestPatternFrame(MAVK_CHANNEL1), 12u);
    uint32_t outputFrame = 0;
    ASSERT_TRUE(c.m_model->GetOutputFrame(MAVK_CHANNEL1, &outputFrame));
    EXPECT_EQ(outputFrame, 12u);
    // Back on desktop output the pattern pop-up is disabled.
    Choose(*c.m_DefaultOutputPopup, kDefaultVideoOutDesktop);
    EXPECT_FALSE(c.m_TestPatternPopup->isEnabled());
}

TEST_F(ControlTab, TimingIsLockedToTheInputInCaptureMode) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabControl);
    // The offset is zeroed first so that one step up reads exactly 1 in both the model and the
    // text field.
    ASSERT_TRUE(c.m_model->SetVideoHOffset(0));
    poll();
    EXPECT_TRUE(c.m_hTimingStepper->isEnabled());
    c.m_hTimingStepper->stepUp();
    EXPECT_EQ(c.m_model->GetVideoHOffset(false), 1);
    EXPECT_EQ(c.m_hTimingText->stringValue(), "1");
    // The qualified call runs the base card's `SetMode` directly and skips any override in the
    // model, so only the next poll tells the tab that capture mode is on.
    ASSERT_TRUE(c.m_model->CMAVKCard::SetMode(MAVK_CHANNEL1, MAVK_MODE_CAPTURE));
    poll();
    EXPECT_FALSE(c.m_hTimingStepper->isEnabled());
    EXPECT_FALSE(c.m_vTimingStepper->isEnabled());
    EXPECT_FALSE(c.m_referenceSourceSelect->isEnabled());
}

// The keyer modes with a video input as background take the input's timing,
// on the boards that have a keyer.
TEST_F(ControlTab, TimingIsLockedInTheKeyerModesOverVideo) {
    struct Case {
        MAVKBoardID board;
        MAVKDSKMode mode;
        bool enabled;
    };
    const Case cases[] = {
        {BOARD_ID_VORN2, MAVK_DSK_MODE_OFF, true},
        {BOARD_ID_VORN2, MAVK_DSK_MODE_FB_OVER_MATTE, true},
        {BOARD_ID_VORN2, MAVK_DSK_MODE_FB_OVER_VIDEO_IN, false},
        {BOARD_ID_VORN2, MAVK_DSK_MODE_GRAPHIC_OVER_MATTE, true},
        {BOARD_ID_VORN2, MAVK_DSK_MODE_GRAPHIC_OVER_VIDEO_IN, false},
        {BOARD_ID_VORN2, MAVK_DSK_MODE_GRAPHIC_OVER_FB, true},
        {BOARD_ID_TARN2, MAVK_DSK_MODE_FB_OVER_VIDEO_IN, true},  // no keyer
    };
    for (const Case& k : cases) {
        // Each case launches on its own board and mode; quitting and resetting the simulators
        // afterwards means no case inherits the last one's card.
        launchOn(k.board);
        MyController& c = *controller;
        c.setTabView(kTabControl);
        c.m_model->SetDSKMode(k.mode);
        poll();
        EXPECT_EQ(c.m_referenceSourceSelect->isEnabled(), k.enabled) << k.board << " mode " << k.mode;
        EXPECT_EQ(c.m_hTimingStepper->isEnabled(), k.enabled) << k.board << " mode " << k.mode;
        EXPECT_EQ(c.m_vTimingStepper->isEnabled(), k.enabled) << k.board << " mode " << k.mode;
        quit();
        sims.reset();
    }
}

// The Control tab names the program holding the card; the Format tab also
// names the desktop when nothing else does, and nothing without a card.
TEST_F(ControlTab, TheApplicationInUseText) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    // With test-pattern output, both tabs leave the text empty.
    EXPECT_EQ(c.getAppString(0, false), "");
    EXPECT_EQ(c.getAppString(0, true), "");  // the card shows the test pattern
    c.m_model->SetDefaultVideoOutMode(kDefaultVideoOutDesktop);
    EXPECT_EQ(c.getAppString(0, true), "Tarn card in use by Mac Desktop");
    // The four-character code is passed as an integer, and here it yields that program's name.
    EXPECT_EQ(c.getAppString('ZbTV', true), "Tarn card in use by ZEB TARN TV");
    quit();
    sims.reset();
    // The Format tab's status field is checked without a card as well.
    launchOn(std::nullopt);
    EXPECT_EQ(controller->getAppString(0, true), "");
    EXPECT_EQ(controller->m_fmtQTAppStatus->stringValue(), "");
}

TEST_F(ControlTab, VideoInputMeansInput2WhenItIsSelected) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    // Input 2 is selected on the model and picked up by the poll before any cell is clicked.
    c.m_model->SetVideoInputSelect(MAVK_INPUT_SELECT_INPUT2);
    poll();
    c.m_referenceSourceSelect->clickCell(1, 0);
    // With input 2 selected, cell 1 stores source 2, and after a poll the matrix still shows tag
    // 1; cell 2 then stores source 3.
    EXPECT_EQ(c.m_model->GetDisplayReferenceSource(false), 2u);
    poll();
    EXPECT_EQ(c.m_referenceSourceSelect->selectedCell()->tag(), 1);
    c.m_referenceSourceSelect->clickCell(2, 0);
    EXPECT_EQ(c.m_model->GetDisplayReferenceSource(false), 3u);
}

// The card applies the display reference in display mode and the capture
// reference in capture mode; the genlock line reads the card's.
TEST_F(ControlTab, TheGenlockLineFollowsTheReferenceMatrix) {
    launchOn(BOARD_ID_TARN2);
    MyController& c = *controller;
    c.setTabView(kTabControl);
    poll();
    // Cell 2 gives "Freerun" and cell 1 "SDI In 1" while the card is in display mode.
    c.m_referenceSourceSelect->clickCell(2, 0);
    EXPECT_EQ(c.m_GenlockStatusString->stringValue(), "Freerun");
    c.m_referenceSourceSelect->clickCell(1, 0);
    EXPECT_EQ(c.m_GenlockStatusString->stringValue(), "SDI In 1");

    // Only the capture reference is set to freerun, leaving the display reference on cell 1.
    ASSERT_TRUE(c.m_model->SetCaptureReferenceSource(MAVK_REFERENCE_FREERUN));
    ASSERT_TRUE(c.m_model->CMAVKCard::SetMode(MAVK_CHANNEL1, MAVK_MODE_CAPTURE));
    poll();
    EXPECT_EQ(c.m_GenlockStatusString->stringValue(), "Freerun");
    ASSERT_TRUE(c.m_model->CMAVKCard::SetMode(MAVK_CHANNEL1, MAVK_MODE_DISPLAY));
    poll();
    // Returning to display mode brings back the display reference, so "SDI In 1" shows again
    // without another click.
    EXPECT_EQ(c.m_GenlockStatusString->stringValue(), "SDI In 1");
}

}  // namespace
