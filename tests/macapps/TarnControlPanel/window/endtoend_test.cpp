// The control panel on a TARN 2 whose input 1 and reference carry 1080i
// 29.97, the format it powers up in, and without a card: the Control, Codec,
// Timecode and Setup tabs driven as a user drives them, with screenshots of
// the window and of frame 12 of channel 1 as the card holds it.
#include <QImage>
#include <QPainter>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/byteorder.h"
#include "classes/mavklineutilities.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/preferences.h"

namespace {

// 1080-line frames: 1920 pixels, in 10-bit YCbCr 320 groups of six pixels
// in 16 bytes, in RGBA 4 bytes a pixel.
constexpr uint32_t kPixels = 1920;
constexpr uint32_t kLines = 1080;
constexpr size_t kYCbCrLineBytes = 5120;
constexpr size_t kRGBALineBytes = kPixels * 4;

// The picture of the test: 640 x 360 in four quarters, red, green, blue and
// white, centred in the frame.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 360;
constexpr uint32_t kPictureTop = (kLines - kPictureHeight) / 2;
constexpr uint32_t kPictureLeft = (kPixels - kPictureWidth) / 2;

std::string WriteQuarters(const std::string& path) {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = kPictureWidth / 2, h = kPictureHeight / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, w, h, Qt::green);
    painter.fillRect(0, h, w, h, Qt::blue);
    painter.fillRect(w, h, w, h, Qt::white);
    painter.end();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

// Shows a frame turned into RGB, upright, at one point per pixel.
class FrameView : public appkit::View {
public:
    FrameView(std::shared_ptr<appkit::Image> image)
        : View({{0, 0}, image->size()}), image_(std::move(image)) {
        image_->setFlipped(true);
    }
    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    void drawRect(appkit::GraphicsContext& context, const appkit::Rect&) override {
        context.drawImage(*image_, {0, 0}, {{0, 0}, image_->size()}, appkit::CompositingOperation::SourceOver, 1);
    }

private:
    std::shared_ptr<appkit::Image> image_;
};

class EndToEnd : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }

    void chooseTab(const char* title) {
        ASSERT_TRUE(chooseFromMenu("Tab", title)) << title;
        poll();
    }
    // The file panel answers from the event loop.
    static void choose(appkit::PopUpButton& popup, int tag) {
        ASSERT_TRUE(popup.selectItemWithTag(tag)) << tag;
        popup.sendAction();
        appkit::test::processEvents();
    }
    static appkit::MenuItem* itemWithTag(const appkit::PopUpButton& popup, int tag) {
        return popup.itemAtIndex(popup.indexOfItemWithTag(tag));
    }
    static int selectedTag(const appkit::PopUpButton& popup) {
        return popup.selectedItem() ? popup.selectedItem()->tag() : -100;
    }

    const uint8_t* frame12() { return sim().FrameMemory() + size_t{12} * sim().CurrentFrameBufferSize(); }
    uint32_t wordAt(size_t line, size_t offset, size_t lineBytes) {
        return load_le32(frame12() + line * lineBytes + offset);
    }

    // Frame 12 in RGB through the card's line utilities, drawn and grabbed.
    void saveFrame12(const std::string& name, bool ycbcr) {
        appkit::Bitmap bitmap;
        bitmap.pixelsWide = kPixels;
        bitmap.pixelsHigh = kLines;
        bitmap.bytesPerRow = kPixels * 4;
        bitmap.data.resize(size_t{kPixels} * kLines * 4);
        std::vector<uint16_t> samples(kPixels * 2 + kSamplesPerPackGroup);
        for (uint32_t line = 0; line < kLines; ++line) {
            uint8_t* row = bitmap.data.data() + size_t{line} * bitmap.bytesPerRow;
            auto* pixels = reinterpret_cast<RGBAlphaPixel*>(row);
            if (ycbcr) {
                std::vector<uint32_t> words(kYCbCrLineBytes / 4);
                std::memcpy(words.data(), frame12() + line * kYCbCrLineBytes, kYCbCrLineBytes);
                UnPackLineData(words.data(), samples.data(), kPixels);
                ConvertLinetoRGB(samples.data(), pixels, kPixels, false);
            } else {
                // The frame holds each pixel's bytes reversed: alpha, red, green, blue.
                std::memcpy(row, frame12() + line * kRGBALineBytes, kRGBALineBytes);
                ConvertARGBYCbCrToRGBA(row, kPixels);
                for (uint32_t x = 0; x < kPixels; ++x) pixels[x].alpha = 255;
            }
            // Blue, green, red, alpha to the bitmap's red, green, blue, alpha.
            ConvertARGBYCbCrToABGR(row, kPixels);
        }
        appkit::Window window({{0, 0}, {float(kPixels), float(kLines)}});
        auto image = std::make_shared<appkit::Image>(std::move(bitmap), name);
        appkit::View& view = window.contentView().addSubview(std::make_unique<FrameView>(image));
        window.makeKeyAndOrderFront();
        appkit::test::processEvents();
        EXPECT_TRUE(appkit::test::grabPng(view, appkit::test::artifactPath(name))) << name;
    }
};

TEST_F(EndToEnd, OnATarn2) {
    launchTarn2();
    poll();

    // Control: colour bars on the test-pattern output.
    chooseTab("Control");
    choose(*c().m_DefaultOutputPopup, kDefaultVideoOutTestPattern);
    ASSERT_TRUE(c().m_TestPatternPopup->isEnabled());
    ASSERT_EQ(itemWithTag(*c().m_TestPatternPopup, MAVK_TESTPATTERN_COLORBARS_75)->title(), "75% ColorBars");
    choose(*c().m_TestPatternPopup, MAVK_TESTPATTERN_COLORBARS_75);
    poll();
    EXPECT_EQ(c().m_currentBoardState.primaryFormat, MAVK_FORMAT_1080i_5994);
    // Yellow, the second bar, in the middle of line 540: Cb Y Cr, Y Cb Y, Cr Y Cb, Y Cr Y.
    const size_t yellow = (240 + 114) / 6 * 16;
    EXPECT_EQ(wordAt(540, yellow, kYCbCrLineBytes), 176u | 674u << 10 | 543u << 20);
    EXPECT_EQ(wordAt(540, yellow + 4, kYCbCrLineBytes), 674u | 176u << 10 | 674u << 20);
    saveFrame12("controlpanel-frame12-bars.png", true);

    // A picture through "choose a file": centred in frame 12, its name listed.
    const std::string picture = WriteQuarters(root.path() + "/quarters.png");
    modalServices.scriptOpenPanelAnswer(std::vector<std::string>{picture});
    choose(*c().m_TestPatternPopup, 10);
    EXPECT_TRUE(modalServices.alerts().empty());
    EXPECT_EQ(selectedTag(*c().m_TestPatternPopup), 11);
    EXPECT_EQ(c().m_TestPatternPopup->titleOfSelectedItem(), "quarters.png");
    // Each pixel's bytes alpha, red, green, blue: the little-endian words below.
    struct Pixel {
        uint32_t line, x, word;
    };
    const Pixel pixels[] = {
        {kPictureTop, kPictureLeft, 0x0000FFFF},                                           // red
        {kPictureTop, kPictureLeft + kPictureWidth - 1, 0x00FF00FF},                       // green
        {kPictureTop + kPictureHeight - 1, kPictureLeft, 0xFF0000FF},                      // blue
        {kPictureTop + kPictureHeight - 1, kPictureLeft + kPictureWidth - 1, 0xFFFFFFFF},  // white
        {kPictureTop - 1, kPictureLeft, 0},                                                // the margins
        {kPictureTop, kPictureLeft - 1, 0},
        {kPictureTop + kPictureHeight, kPictureLeft + kPictureWidth, 0},
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(wordAt(p.line, size_t{p.x} * 4, kRGBALineBytes), p.word) << "line " << p.line << " x " << p.x;
    }
    saveFrame12("controlpanel-frame12-picture.png", false);

    // Free run: the genlock line under the diagram says so.
    c().m_referenceSourceSelect->clickCell(2, 0);
    poll();
    EXPECT_EQ(c().m_GenlockStatusString->stringValue(), "Freerun");
    screenshot("tarn2", "control-picture");

    // Codec: the custom LUT disables the gamma pop-up and gives back the
    // gamma chosen before.
    chooseTab("Codec");
    choose(*c().m_GammaPopup, MAVK_GAMMA_REC709);
    c().m_EnableCustomLUTButton->performClick();
    poll();
    EXPECT_FALSE(c().m_GammaPopup->isEnabled());
    screenshot("tarn2", "codec-custom-lut");
    c().m_EnableCustomLUTButton->performClick();
    poll();
    EXPECT_TRUE(c().m_GammaPopup->isEnabled());
    EXPECT_EQ(selectedTag(*c().m_GammaPopup), MAVK_GAMMA_REC709);

    // Timecode: input 1's timecode in black while the card holds it, in
    // blue between two polls across which it runs.
    chooseTab("Timecode");
    poll();
    EXPECT_EQ(c().m_inRP188Text->stringValue(), "00:00:00:00  0");
    EXPECT_EQ(c().m_inRP188Text->textColor(), appkit::Color::blackColor());
    sim().StepInputTimecode(1);
    poll();
    EXPECT_EQ(c().m_inRP188Text->stringValue(), "00:00:00:01  0");
    EXPECT_EQ(c().m_inRP188Text->textColor(), (appkit::Color{0, 0, 1, 1}));
    // The output timecode at 30 frames a second: "01.02" is stored as 32
    // frames and shown as timecode.
    choose(*c().m_outTimecodeTypePopup, kTimecodeFormat30);
    c().m_outRP188Text->selectText();
    appkit::test::typeKeys(window(), u"01.02\r");
    uint32_t offset = 0;
    ASSERT_TRUE(c().m_model->ReadRegister(10006, &offset));
    EXPECT_EQ(offset, 32u);
    EXPECT_EQ(c().m_outRP188Text->text(), "00:00:01:02");
    sim().StepInputTimecode(1);
    poll();
    screenshot("tarn2", "timecode-running");

    // Setup: the analog levels.
    chooseTab("Setup");
    c().m_AnalogBlackLevelSelect->clickCell(1, 0);
    EXPECT_EQ(c().m_model->GetAnalogOutBlackLevel(true), 1u);
    screenshot("tarn2", "setup-black-level");

    // What the panel chose is in the preference domain, as another program reads it.
    quit();
    fnd::PreferenceDomain domain(kTarnPreferencesDomain);
    const fnd::PreferenceScope scope{fnd::PreferenceUser::Any, fnd::PreferenceHost::Current};
    EXPECT_EQ(domain.value("Gamma Mode", scope), plist::Value(int64_t{MAVK_GAMMA_REC709}));
    EXPECT_EQ(domain.value("Gamma Mode UI", scope), plist::Value(int64_t{MAVK_GAMMA_REC709}));

    // After a restart the picture is still listed; once its file is gone its
    // item is greyed.
    launch();
    chooseTab("Control");
    EXPECT_EQ(itemWithTag(*c().m_TestPatternPopup, 11)->title(), "quarters.png");
    std::remove(picture.c_str());
    c().m_TestPatternPopup->highlight(true);
    EXPECT_FALSE(c().validateMenuItem(*itemWithTag(*c().m_TestPatternPopup, 11)));
    c().m_TestPatternPopup->highlight(false);
}

TEST_F(EndToEnd, InputWithoutASignalShowsDashes) {
    addCard(BOARD_ID_TARN2);
    launch();
    chooseTab("Timecode");
    sim().StepInputTimecode(1);
    poll();
    EXPECT_EQ(c().m_inRP188Text->stringValue(), "--:--:--:--");
}

TEST_F(EndToEnd, WithoutACard) {
    launchOn(std::nullopt);
    chooseTab("Control");
    choose(*c().m_DefaultOutputPopup, kDefaultVideoOutTestPattern);
    EXPECT_EQ(selectedTag(*c().m_DefaultOutputPopup), kDefaultVideoOutDesktop) << "no card, nothing set";
    EXPECT_FALSE(c().m_TestPatternPopup->isEnabled());
    c().m_referenceSourceSelect->clickCell(1, 0);
    poll();
    EXPECT_EQ(c().m_GenlockStatusString->stringValue(), "Freerun");
    screenshot("nocard", "control-driven");

    chooseTab("Codec");
    c().m_EnableCustomLUTButton->performClick();
    poll();
    EXPECT_EQ(selectedTag(*c().m_GammaPopup), MAVK_GAMMA_BY_FORMAT);
    screenshot("nocard", "codec-driven");

    chooseTab("Timecode");
    EXPECT_EQ(c().m_inRP188Text->stringValue(), "--:--:--:--");
    c().m_outRP188Text->selectText();
    appkit::test::typeKeys(window(), u"01.02\r");
    EXPECT_EQ(c().m_outRP188Text->text(), "00:00:00:00") << "nothing stored, the field shows 0";
    screenshot("nocard", "timecode-driven");

    chooseTab("Setup");
    c().m_AnalogAudioLevelSelect->clickCell(1, 0);
    poll();
    EXPECT_EQ(c().m_AnalogAudioLevelSelect->selectedCell()->tag(), 0);
    screenshot("nocard", "setup-driven");
}

}  // namespace
