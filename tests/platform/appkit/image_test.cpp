/*
 * Tests loading pictures by name from the folder given in TARN_RESOURCES. The fixture makes a
 * fresh temporary folder, sets the variable for each test, and removes both afterwards. The first
 * test renders a window to PNG in that folder, reloads it with Image::named, and checks the RGBA
 * bitmap's layout and pixels. The second test checks that unreadable or missing files give no
 * image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "appkit/image.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;

namespace {

class ColorView : public View {
public:
    ColorView(const Rect& frame, Color color) : View(frame), color_(color) {}
    // The view is filled blue, then the single pixel at view (0, 0) is painted white. In this
    // unflipped view that is the bottom-left pixel.
    void drawRect(GraphicsContext& gc, const Rect&) override {
        gc.setColor(color_);
        gc.fillRect(bounds());
        gc.setColor(Color::whiteColor());
        gc.fillRect({0, 0, 1, 1});  // the bottom-left pixel
    }

private:
    Color color_;
};

// A fresh resources folder, pointed to by TARN_RESOURCES while the test runs.
class AppkitImage : public AppkitTest {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it is given the string's writable
        // buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-appkit-images-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        setenv("TARN_RESOURCES", dir_.c_str(), 1);
    }
    // The variable is cleared before the folder is deleted.
    void TearDown() override {
        unsetenv("TARN_RESOURCES");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(AppkitImage, NamedPicturesComeFromTheResourcesFolderAsRgbaBitmaps) {
    // Make the picture the way people look at the tests' pictures: a window grabbed to PNG.
    Window window(Rect{0, 0, 6, 4});
    window.contentView().addSubview(std::make_unique<ColorView>(Rect{0, 0, 6, 4}, Color::calibrated(0, 0, 1, 1)));
    window.makeKeyAndOrderFront();
    test::processEvents();
    ASSERT_TRUE(test::grabPng(window, (dir_ / "ChromeBackground.png").string()));

    const auto image = Image::named("ChromeBackground");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "ChromeBackground");
    EXPECT_EQ(image->size(), (Size{6, 4}));
    const Bitmap& b = image->bitmap();
    EXPECT_EQ(b.pixelsWide, 6);
    EXPECT_EQ(b.pixelsHigh, 4);
    // 6 pixels at 4 bytes each give 24 bytes per row; 4 rows give the 96 bytes checked below.
    EXPECT_EQ(b.bytesPerRow, 24);
    EXPECT_EQ(b.bitsPerPixel, 32);
    EXPECT_EQ(b.samplesPerPixel, 4);
    ASSERT_EQ(b.data.size(), 96u);
    // Rows run top to bottom, red, green, blue, alpha: the white pixel is
    // the first of the last row.
    const uint8_t* bottomLeft = &b.data[3 * 24];
    EXPECT_EQ(std::vector<uint8_t>(bottomLeft, bottomLeft + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    // The first pixel, at the top-left, is the opaque blue fill.
    EXPECT_EQ(std::vector<uint8_t>(b.data.begin(), b.data.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));

    EXPECT_TRUE(Image::named("ChromeBackground.png")) << "the name may carry its extension";
    EXPECT_FALSE(Image::named("FrameBufferWidgetNormal")) << "a picture that is not there";
    EXPECT_FALSE(Image::named("../ChromeBackground")) << "names stay inside the folder";
}

TEST_F(AppkitImage, FilesThatAreNoPicturesGiveNone) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before fromFile reads it.
    std::ofstream(dir_ / "notes.png") << "not a picture";
    EXPECT_FALSE(Image::fromFile((dir_ / "notes.png").string()));
    EXPECT_FALSE(Image::fromFile((dir_ / "missing.png").string()));
    const auto types = Image::readableTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "png"), types.end());
}
