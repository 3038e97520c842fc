/*
 * Drives the data-rate calculator's window the way a user would and checks the three figures it
 * shows along with what it stores. Each test gets a fixture that builds a fresh controller under a
 * scoped test root and loads the main nib onto it. The tests then choose pop-up items, select a
 * units cell, set the multiplier and read the data-rate, audio-rate and total fields. The root
 * outlives every launch() in a test, so a relaunch reads the defaults that the earlier run stored.
 * Other tests cover the About box, the frame-size window, the Window menu, storing on quit and the
 * link view's address check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "TarnDataRateCalculator/mainnib.h"
#include "TarnDataRateCalculator/zebclickurlview.h"
#include "appkit/testharness.h"
#include "foundation/preferences.h"
#include "foundation/testroot.h"
#include "foundation/userdefaults.h"
#include "support/applicationmenucheck.h"

using appkit::PopUpButton;

// Each test constructs its own fixture, so every test starts from a new controller and nib on an
// empty test root.
class DataRateCalculator : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any fixture builds windows, so the application object
    // exists when loadMainNib runs.
    static void SetUpTestSuite() { appkit::test::ensureApplication(); }

    DataRateCalculator() { launch(); }
    // QuittingStoresTheChoices installs the controller as the application delegate, and the
    // controller dies with the fixture, so the delegate is cleared here rather than left pointing
    // at a destroyed object.
    ~DataRateCalculator() override { appkit::Application::setDelegate(nullptr); }

    // A start of the program on the defaults stored so far.
    void launch() {
        // The old nib is emptied before make_unique replaces the old controller, so nothing loaded
        // onto a controller outlives it across a relaunch.
        nib = {};
        controller = std::make_unique<DataRateController>();
        // The loaded nib fills the controller's m_ fields that the tests read, and it reads
        // whatever defaults are already stored under the root.
        nib = dataratecalculator::loadMainNib(*controller);
    }

    // Chooses an item of the pop-up as the user does.
    static void choose(PopUpButton& popup, const std::string& title) {
        // A missing title fails here with the title in the message. ASSERT only returns from this
        // helper, so the calling test records the failure and keeps going.
        ASSERT_GE(popup.indexOfItemWithTitle(title), 0) << title;
        // Clicking the centre opens the pop-up's menu, and chooseMenuItem then picks from that
        // shown menu, the same path a user's choice takes.
        appkit::test::click(popup, {popup.bounds().midX(), popup.bounds().midY()});
        ASSERT_TRUE(appkit::test::chooseMenuItem(title)) << title;
    }
    void selectUnits(int tag) {
        // selectCellWithTag only moves the selection; sendAction then runs the controller's
        // handler as a click would. In these tests tag 0 gives binary units (MiBytes), 1 decimal
        // bytes and 2 bits.
        ASSERT_TRUE(controller->m_unitsRadioMatrix->selectCellWithTag(tag));
        controller->m_unitsRadioMatrix->sendAction();
    }
    void enterMultiplier(const std::string& text) {
        // Selecting the field's text first makes the typed characters replace it, and the trailing
        // "\r" ends the edit so the controller takes the value.
        controller->m_multiplierTextField->selectText();
        appkit::test::typeKeys(*nib.mainWindow, appkit::utf16FromUtf8(text + "\r"));
    }
    // Order is data rate, audio rate, total; tests index [0] for the video rate and [2] for the
    // total.
    std::vector<std::string> figures() const {
        return {controller->m_dataRateText->stringValue(), controller->m_audioRateText->stringValue(),
                controller->m_totalBytesText->stringValue()};
    }

    // Members are destroyed in reverse order, so the root is built first and torn down last, after
    // the nib and controller that write into it.
    fnd::ScopedTestRoot root;
    std::unique_ptr<DataRateController> controller;
    dataratecalculator::MainNib nib;
};

TEST_F(DataRateCalculator, TheApplicationMenuOpensFromTheBarAndAnswersItsKeys) {
    testsupport::ExpectApplicationMenuWorks(*nib.mainWindow, "Tarn Data Rate Calculator");
}

TEST_F(DataRateCalculator, StartsOnTheDefaults) {
    EXPECT_TRUE(nib.mainWindow->isVisible());
    EXPECT_EQ(controller->m_videoPresetsPopup->titleOfSelectedItem(), "NTSC 8-bit");
    EXPECT_EQ(controller->m_frameSizePopup->titleOfSelectedItem(), "720x486 (NTSC)");
    EXPECT_EQ(controller->m_frameRatePopup->titleOfSelectedItem(), "29.97 fps");
    EXPECT_EQ(controller->m_compressionPopup->titleOfSelectedItem(), "8-bit YUV");
    EXPECT_EQ(controller->m_sampleRatePopup->titleOfSelectedItem(), "48.0 KHz");
    EXPECT_EQ(controller->m_audioBitsPopup->titleOfSelectedItem(), "16");
    EXPECT_EQ(controller->m_numChannelsPopup->titleOfSelectedItem(), "2");
    EXPECT_EQ(controller->m_durationPopup->titleOfSelectedItem(), "1 hour");
    EXPECT_EQ(controller->m_videoPresetsPopup->numberOfItems(), 18);
    EXPECT_EQ(controller->m_multiplierTextField->stringValue(), "1");
    EXPECT_EQ(controller->m_unitsRadioMatrix->selectedCell()->tag(), 1);
    // The defaults agree with 720 × 486 × 2 × 29.97 = 20,974,204.8 bytes/sec for video and 48,000
    // × 2 × 2 = 192,000 for audio. The hour's total is (20,974,204.8 + 192,000) × 3600 =
    // 76,198,337,280, shown as 76.20 GBytes.
    EXPECT_EQ(figures(), (std::vector<std::string>{"20.97 MBytes/sec", "192.00 KBytes/sec", "76.20 GBytes"}));

    selectUnits(0);
    // The same numbers in powers of 1024: 20,974,204.8 / 1,048,576 ≈ 20.00 MiB, 192,000 / 1024 =
    // 187.50 KiB and 76,198,337,280 / 1024³ ≈ 70.97 GiB.
    EXPECT_EQ(figures(), (std::vector<std::string>{"20.00 MiBytes/sec", "187.50 KiBytes/sec", "70.97 GiBytes"}));
    // The units choice is stored as soon as its action runs, not only on quit.
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("DisplayUnits"), 0);
    appkit::test::grabPng(*nib.mainWindow, appkit::test::artifactPath("dataratecalculator.png"));
}

TEST_F(DataRateCalculator, FiguresForPresetsUnitsAndDurations) {
    struct Case {
        // A null preset means the case sets frame size, rate and compression one by one instead.
        const char* preset;  // or the three video choices below
        const char* frameSize;
        const char* frameRate;
        const char* compression;
        const char* sampleRate;
        const char* bits;
        const char* channels;
        const char* duration;
        int units;
        const char* multiplier;
        std::vector<std::string> figures;
    };
    // The "1 second" rows with "0" channels show an audio rate of zero printed in the unscaled
    // unit, and a total equal to the video rate. The last row shows that the multiplier scales
    // only the total: 165.72 + 0.192 = 165.912 MBytes/sec × 604,800 s × 3 ≈ 301.03 TBytes, while
    // both rates stay unmultiplied.
    const Case cases[] = {
        {"DVCProHD 720p60", nullptr, nullptr, nullptr, "48.0 KHz", "16", "2", "1 hour", 1, "1",
         {"14.40 MBytes/sec", "192.00 KBytes/sec", "52.53 GBytes"}},
        {"HDV 1080i", nullptr, nullptr, nullptr, "48.0 KHz", "16", "2", "1 minute", 1, "1",
         {"3.12 MBytes/sec", "192.00 KBytes/sec", "199.02 MBytes"}},
        {"2K (1556)", nullptr, nullptr, nullptr, "96.0 KHz", "24", "8", "1 day", 0, "1",
         {"291.46 MiBytes/sec", "2.20 MiBytes/sec", "24.20 TiBytes"}},
        {"PAL  DV25", nullptr, nullptr, nullptr, "44.1 KHz", "16", "2", "1 year", 2, "1",
         {"28.44 Mbits/sec", "1.41 Mbits/sec", "941.54 Tbits"}},
        {"NTSC 8-bit", nullptr, nullptr, nullptr, "48.0 KHz", "16", "2", "1 hour", 2, "1",
         {"167.79 Mbits/sec", "1.54 Mbits/sec", "609.59 Gbits"}},
        {"1080i 10-bit", nullptr, nullptr, nullptr, "48.0 KHz", "16", "2", "1 week", 1, "3",
         {"165.72 MBytes/sec", "192.00 KBytes/sec", "301.03 TBytes"}},
        {"NTSC 8-bit", nullptr, nullptr, nullptr, "48.0 KHz", "16", "0", "1 second", 1, "1",
         {"20.97 MBytes/sec", "0.00 Bytes/sec", "20.97 MBytes"}},
        {"NTSC 8-bit", nullptr, nullptr, nullptr, "48.0 KHz", "16", "0", "1 second", 0, "1",
         {"20.00 MiBytes/sec", "0.00 Bytes/sec", "20.00 MiBytes"}},
        {"NTSC 8-bit", nullptr, nullptr, nullptr, "48.0 KHz", "16", "0", "1 second", 2, "1",
         {"167.79 Mbits/sec", "0.00 bits/sec", "167.79 Mbits"}},
        // The HDV rate is the stream's whatever the frame size and rate.
        {nullptr, "4096x3072 (4K)", "14.98 fps", "HDV 1080i", "48.0 KHz", "16", "2", "1 minute", 1, "1",
         {"3.12 MBytes/sec", "192.00 KBytes/sec", "199.02 MBytes"}},
        {nullptr, "4096x3072 (4K)", "60 fps", "8-bit RGBA", "96.0 KHz", "32", "8", "1 year", 0, "1000",
         {"2.81 GiBytes/sec", "2.93 MiBytes/sec", "82.69 EiBytes"}},
    };
    // All cases run one after another on the same window with no relaunch, so each case sets every
    // choice its figures depend on.
    for (const auto& c : cases) {
        // Failures are labelled with the preset, or with the compression when the row has no
        // preset.
        SCOPED_TRACE(c.preset ? c.preset : c.compression);
        if (c.preset) {
            choose(*controller->m_videoPresetsPopup, c.preset);
        } else {
            choose(*controller->m_frameSizePopup, c.frameSize);
            choose(*controller->m_frameRatePopup, c.frameRate);
            choose(*controller->m_compressionPopup, c.compression);
        }
        choose(*controller->m_sampleRatePopup, c.sampleRate);
        choose(*controller->m_audioBitsPopup, c.bits);
        choose(*controller->m_numChannelsPopup, c.channels);
        choose(*controller->m_durationPopup, c.duration);
        selectUnits(c.units);
        // Setting the text and sending the action skips typing but reaches the same handler that
        // Return would.
        controller->m_multiplierTextField->setStringValue(c.multiplier);
        controller->m_multiplierTextField->sendAction();
        EXPECT_EQ(figures(), c.figures);
    }
}

TEST_F(DataRateCalculator, PresetsSetTheirRowsAndKeepTheirKey) {
    choose(*controller->m_videoPresetsPopup, "PAL  DV50");
    EXPECT_EQ(controller->m_frameSizePopup->titleOfSelectedItem(), "720x576 (PAL)");
    EXPECT_EQ(controller->m_frameRatePopup->titleOfSelectedItem(), "25 fps");
    EXPECT_EQ(controller->m_compressionPopup->titleOfSelectedItem(), "DV50");
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // The stored values are table indexes: PAL DV50 is preset 4, with geometry 1, rate 4 and
    // compression 5.
    EXPECT_EQ(defaults.integerForKey("Preset"), 4);
    EXPECT_EQ(defaults.integerForKey("Video Frame Geometry"), 1);
    EXPECT_EQ(defaults.integerForKey("Video Frame Rate"), 4);
    EXPECT_EQ(defaults.integerForKey("Compression Type"), 5);

    // A choice of its own shows "(Custom)" but leaves the key on the preset.
    choose(*controller->m_compressionPopup, "10-bit YUV");
    EXPECT_EQ(controller->m_videoPresetsPopup->titleOfSelectedItem(), "(Custom)");
    EXPECT_EQ(defaults.integerForKey("Preset"), 4);
    EXPECT_EQ(figures()[0], "27.65 MBytes/sec");

    // So the next start shows the preset's title beside the changed compression.
    launch();
    EXPECT_EQ(controller->m_videoPresetsPopup->titleOfSelectedItem(), "PAL  DV50");
    EXPECT_EQ(controller->m_compressionPopup->titleOfSelectedItem(), "10-bit YUV");
    EXPECT_EQ(figures()[0], "27.65 MBytes/sec");

    // "(Custom)" itself stores 0 and changes nothing else.
    const auto before = figures();
    choose(*controller->m_videoPresetsPopup, "(Custom)");
    EXPECT_EQ(defaults.integerForKey("Preset"), 0);
    EXPECT_EQ(controller->m_compressionPopup->titleOfSelectedItem(), "10-bit YUV");
    EXPECT_EQ(controller->m_frameSizePopup->titleOfSelectedItem(), "720x576 (PAL)");
    EXPECT_EQ(figures(), before);
}

TEST_F(DataRateCalculator, StoredChoicesOutsideTheirTablesTakeTheDefaults) {
    // A negative value, infinity and NaN each must fall back to a multiplier of 1.
    const double badMultipliers[] = {-2.0, HUGE_VAL, std::nan("")};
    for (const double multiplier : badMultipliers) {
        // Every key is rewritten on each pass, because the previous launch may have stored
        // corrected values back.
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        defaults.setInteger("Preset", 99);
        defaults.setInteger("Compression Type", -1);
        defaults.setInteger("Video Frame Geometry", 7);
        defaults.setInteger("Video Frame Rate", 10);
        defaults.setInteger("Audio Sample Rate", 5);
        defaults.setInteger("Audio Channels", 1000000);
        defaults.setInteger("Duration", 9);
        defaults.setInteger("DisplayUnits", 3);
        defaults.setDouble("Multiplier", multiplier);
        // Every key holds a value outside its table: the preset, a negative compression, and
        // channel and units values far past their items.
        launch();
        EXPECT_EQ(controller->m_videoPresetsPopup->titleOfSelectedItem(), "NTSC 8-bit");
        EXPECT_EQ(controller->m_compressionPopup->titleOfSelectedItem(), "8-bit YUV");
        EXPECT_EQ(controller->m_durationPopup->titleOfSelectedItem(), "1 hour");
        EXPECT_EQ(controller->m_unitsRadioMatrix->selectedCell()->tag(), 1);
        EXPECT_EQ(controller->m_multiplierTextField->stringValue(), "1");
        // The multiplier is streamed after the failure message so a failing pass names which bad
        // value it came from.
        EXPECT_EQ(figures(), (std::vector<std::string>{"20.97 MBytes/sec", "192.00 KBytes/sec", "76.20 GBytes"}))
            << multiplier;
    }
}

TEST_F(DataRateCalculator, MultiplierTakesOnlyFiniteValuesOfZeroOrMore) {
    // With 2, the default total doubles from 76.20 to 152.40 GBytes, and the value is stored at
    // once.
    enterMultiplier("2");
    EXPECT_EQ(figures()[2], "152.40 GBytes");
    EXPECT_EQ(fnd::UserDefaults::standard().doubleForKey("Multiplier"), 2.0);
    // A negative entry is refused: the field goes back to showing 2, and both the total and the
    // stored value stay as they were.
    for (const char* refused : {"-1", "-0.5"}) {
        enterMultiplier(refused);
        EXPECT_EQ(controller->m_multiplierTextField->stringValue(), "2") << refused;
        EXPECT_EQ(figures()[2], "152.40 GBytes") << refused;
        EXPECT_EQ(fnd::UserDefaults::standard().doubleForKey("Multiplier"), 2.0) << refused;
    }
    // Zero is accepted and yields a zero total printed unscaled as "0.00 Bytes".
    enterMultiplier("0");
    EXPECT_EQ(figures()[2], "0.00 Bytes");
}

// Tab ends the edit as Return does: the multiplier counts, though the
// window has no other field for the focus to go to.
TEST_F(DataRateCalculator, TabTakesTheMultiplierAsReturnDoes) {
    // The window is made key first so the typed keys reach the field editor.
    nib.mainWindow->makeKeyAndOrderFront();
    controller->m_multiplierTextField->selectText();
    // Tab ends the edit instead of Return, and the total must reflect 2 just as it does in
    // MultiplierTakesOnlyFiniteValuesOfZeroOrMore.
    appkit::test::typeKeys(*nib.mainWindow, u"2\t");
    EXPECT_EQ(figures()[2], "152.40 GBytes");
    EXPECT_EQ(fnd::UserDefaults::standard().doubleForKey("Multiplier"), 2.0);
}

// The About box is titled with the program's whole name, and wide enough
// for the window system to show it.
TEST_F(DataRateCalculator, TheAboutBoxShowsTheWholeName) {
    nib.mainWindow->makeKeyAndOrderFront();
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.mainWindow, "Tarn Data Rate Calculator"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("About Tarn Data Rate Calculator"));
    // The alert appears only after pending events run, so shownAlert is queried after processing
    // them.
    appkit::test::processEvents();
    const auto about = appkit::test::shownAlert();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title, "Tarn Data Rate Calculator");
    EXPECT_TRUE(about->titleFits);
    EXPECT_TRUE(appkit::test::grabShownAlertPng(appkit::test::artifactPath("dataratecalculator-about.png")));
    // Pressing OK dismisses the alert so it does not remain on screen after the test.
    EXPECT_TRUE(appkit::test::pressAlertButton("OK"));
}

TEST_F(DataRateCalculator, OneKiloUnitIsShownUnscaled) {
    struct Case {
        int units;
        float value;
        const char* text;
    };
    // A value is scaled only when it exceeds the unit's base. 1024 stays in Bytes in binary units
    // while 1025 becomes 1.00 KiBytes, and 1000 stays unscaled in decimal while 1010 becomes 1.01
    // KBytes.
    const Case cases[] = {
        {0, 1024.0f, "1024.00 Bytes"}, {0, 1025.0f, "1.00 KiBytes"},  {1, 1000.0f, "1000.00 Bytes"},
        {1, 1010.0f, "1.01 KBytes"},   {2, 1000.0f, "1000.00 bits"}, {1, 0.0f, "0.00 Bytes"},
    };
    for (const auto& c : cases) {
        selectUnits(c.units);
        // makeDataRateString formats with whatever units cell selectUnits has just chosen.
        EXPECT_EQ(controller->makeDataRateString(c.value), c.text) << c.value;
    }
}

TEST_F(DataRateCalculator, FrameSizeReferenceOpensFromTheWindow) {
    // The reference text is already filled at load, while its window is still hidden.
    EXPECT_FALSE(nib.frameSizeWindow->isVisible());
    EXPECT_NE(controller->m_frameSizeTextView->string().find("2,073,600"), std::string::npos);
    // The button is found by its title among the content view's subviews. Every button with that
    // title is clicked.
    for (appkit::View* view : nib.mainWindow->contentView().subviews()) {
        auto* button = dynamic_cast<appkit::Button*>(view);
        if (button && button->title() == "Frame Sizes...") button->performClick();
    }
    EXPECT_TRUE(nib.frameSizeWindow->isVisible());
    // The table's columns stand at tab stops, not on blanks in a proportional font.
    EXPECT_NE(controller->m_frameSizeTextView->string().find("1080 HD\t1920 x 1080\t2,073,600"), std::string::npos);
    // Tab stops on the text's first character line up the tab-separated columns checked just
    // above.
    EXPECT_TRUE(controller->m_frameSizeTextView->textStorage().attributesAt(0).leftTabStops);
    appkit::test::processEvents();
    EXPECT_TRUE(appkit::test::grabPng(*nib.frameSizeWindow, appkit::test::artifactPath("dataratecalculator-frame-sizes.png")));

    // With the main window closed, the program's menu is still in reach.
    nib.mainWindow->orderOut();
    // The frame-size window carries its own menu bar, so the program's menu opens even with the
    // main window hidden.
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.frameSizeWindow, "Tarn Data Rate Calculator"));
    ASSERT_NE(appkit::test::shownMenu(), nullptr);
    EXPECT_NE(appkit::test::shownMenu()->itemWithTitle("Quit Tarn Data Rate Calculator"), nullptr);
    // The menu is dismissed so no open menu carries over into later tests.
    appkit::test::dismissMenu();
}

// Each window's Window menu brings the other to the front: with the main
// window closed, the Frame Sizes window's bar is how it comes back.
TEST_F(DataRateCalculator, TheWindowMenuBringsTheClosedMainWindowBack) {
    // The main window is made key so its menu bar is the one opened.
    nib.mainWindow->makeKeyAndOrderFront();
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.mainWindow, "Window"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Frame Sizes"));
    appkit::test::processEvents();
    ASSERT_TRUE(nib.frameSizeWindow->isVisible());
    // Two rounds show that the main window can be closed and brought back more than once.
    for (int round = 0; round < 2; ++round) {
        // performClose only hides the window; the nib still owns it, so isVisible can be checked
        // and the window shown again.
        nib.mainWindow->performClose();
        appkit::test::processEvents();
        ASSERT_FALSE(nib.mainWindow->isVisible()) << round;
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.frameSizeWindow, "Window")) << round;
        ASSERT_TRUE(appkit::test::chooseMenuItem("Data Rate Calculator")) << round;
        appkit::test::processEvents();
        EXPECT_TRUE(nib.mainWindow->isVisible()) << round;
    }
}

TEST_F(DataRateCalculator, QuittingStoresTheChoices) {
    // With the controller as delegate, closing the main window goes through the controller's quit
    // handling; the fixture's destructor clears this afterwards.
    appkit::Application::setDelegate(controller.get());
    choose(*controller->m_durationPopup, "1 day");
    nib.mainWindow->performClose();
    appkit::test::processEvents();
    // The value is read through PreferenceDomain instead of UserDefaults, so the check is on what
    // reached the stored preferences for the current user. "1 day" is stored as index 5.
    fnd::PreferenceDomain stored(fnd::currentApplicationIdentifier());
    EXPECT_EQ(stored.integerValue("Duration", {fnd::PreferenceUser::Current, fnd::PreferenceHost::Any}), 5);
}

TEST_F(DataRateCalculator, TheLinkOpensOnlyWebAddressesOnAReleaseInside) {
    ZebClickURLView* link = nullptr;
    // The loop keeps the last link view found among the main window's subviews.
    for (appkit::View* view : nib.mainWindow->contentView().subviews())
        if (auto* found = dynamic_cast<ZebClickURLView*>(view)) link = found;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->address(), kMakerHomePage);
    EXPECT_TRUE(isWebAddress(kMakerHomePage));

    std::vector<std::string> opened;
    // A separate window holds a new link view whose opener records each address and reports
    // success instead of opening anything.
    appkit::Window window(appkit::Rect{0, 0, 300, 100});
    auto& view = window.contentView().addSubview(std::make_unique<ZebClickURLView>(
        appkit::Rect{50, 20, 200, 30}, kMakerHomePage, [&](const std::string& address) {
            opened.push_back(address);
            return true;
        }));
    window.makeKeyAndOrderFront();  // on the screen, where a person points
    // Inside the view the cursor becomes a pointing hand.
    EXPECT_EQ(appkit::test::cursorShapeAt(view, {100, 15}), appkit::Cursor::Shape::PointingHand);
    appkit::test::click(view, {100, 15});
    EXPECT_EQ(opened, (std::vector<std::string>{kMakerHomePage}));
    // Pressing inside and releasing outside must not open the address, so the count stays at one.
    appkit::test::drag(view, {100, 15}, {260, 15});  // released outside
    EXPECT_EQ(opened.size(), 1u);

    struct Case {
        const char* address;
        bool web;
    };
    // Only http and https with a host pass, in either letter case. Other schemes, a bare scheme,
    // option-like text, blanks, a newline and the empty string are refused.
    const Case cases[] = {
        {"https://www.zeb.example/", true}, {"HTTP://www.zeb.example", true}, {"http://", false},
        {"file:///etc/passwd", false},      {"javascript:alert(1)", false},   {"--help", false},
        {"https://a b", false},             {"https://a\nb", false},          {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.address), c.web) << c.address;
    // openWebAddress refuses an address that isWebAddress rejects and returns false.
    EXPECT_FALSE(openWebAddress("file:///etc/passwd"));
}
