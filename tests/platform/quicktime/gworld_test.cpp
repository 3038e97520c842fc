/*
 * Checks the pixel-format registry, GWorld creation and disposal, the refusal of bad or
 * unallocatable requests, and the byte offsets of stored records. Formats set with
 * ICMSetPixelFormatInfo are read back by ICMGetPixelFormatInfo, and the GWorlds made in them show
 * the same pixel size and gamma. Each test that needs the card formats registers them itself, so
 * it passes alone or in any order; this works because registering a format again with the same
 * record returns noErr.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "quicktime/codecs/codecrecords.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/time/timecode.h"

namespace {

// The card's own formats, registered as the video output registers them.
void RegisterCardFormats() {
    ICMPixelFormatInfo info;
    // The full size is needed: the record runs past offset 98, where cmpSize sits, so a size of 60
    // counts as short.
    info.size = sizeof info;
    info.bitsPerPixel[0] = 20;
    // The on-screen port over 'v210' later reports this same value as its gamma.
    info.defaultGammaLevel = 0x00023333;
    ASSERT_EQ(ICMSetPixelFormatInfo('v210', &info), noErr);
    ASSERT_EQ(ICMSetPixelFormatInfo('TarX', &info), noErr);
}

}  // namespace

// Built-in formats report a gamma of 0; registered ones report the value that was set.
TEST(PixelFormats, BuiltInAndRegistered) {
    RegisterCardFormats();
    struct Case {
        OSType format;
        int16_t bits;
        Fixed gamma;
    };
    const Case known[] = {
        {k32ARGBPixelFormat, 32, 0}, {'2vuy', 16, 0}, {'b64a', 64, 0}, {'r4fl', 128, 0},
        {'v210', 20, 0x00023333},    {'TarX', 20, 0x00023333},
    };
    for (const Case& c : known) {
        ICMPixelFormatInfo info;
        info.size = sizeof info;
        ASSERT_EQ(ICMGetPixelFormatInfo(c.format, &info), noErr) << c.format;
        EXPECT_EQ(info.bitsPerPixel[0], c.bits) << c.format;
        EXPECT_EQ(info.defaultGammaLevel, c.gamma) << c.format;
    }
    ICMPixelFormatInfo info;
    info.size = sizeof info;
    EXPECT_EQ(ICMGetPixelFormatInfo('R10k', &info), paramErr);
    // The platform's own formats cannot be redefined, and short records are refused.
    EXPECT_EQ(ICMSetPixelFormatInfo('2vuy', &info), paramErr);
    // With size 60 even a lookup of '2vuy', which succeeded above, fails.
    info.size = 60;
    EXPECT_EQ(ICMSetPixelFormatInfo('R10k', &info), paramErr);
    EXPECT_EQ(ICMGetPixelFormatInfo('2vuy', &info), paramErr);
    EXPECT_EQ(ICMSetPixelFormatInfo('R10k', nullptr), paramErr);
}

// Each row here is padded to a multiple of 16 bytes: 720 pixels of '2vuy' at 16 bits are 1440
// bytes, 3 of them are 6 bytes kept in 16, and 6 'v210' pixels at 20 bits are 15 bytes kept in 16.
TEST(GWorlds, OwnPixelsWithPaddedRows) {
    RegisterCardFormats();
    struct Case {
        OSType format;
        Rect bounds;
        int32_t rowBytes;
        int16_t pixelSize;
    };
    // Bounds are top, left, bottom, right, so {10, 20, 20, 120} is 10 rows of 100 pixels, or 400
    // bytes of 32-bit pixels per row.
    const Case cases[] = {
        {'2vuy', {0, 0, 480, 720}, 1440, 16},
        {'2vuy', {0, 0, 2, 3}, 16, 16},
        {k32ARGBPixelFormat, {10, 20, 20, 120}, 400, 32},
        {'v210', {0, 0, 4, 6}, 16, 20},
    };
    for (const Case& c : cases) {
        GWorldPtr world = nullptr;
        ASSERT_EQ(QTNewGWorld(&world, c.format, &c.bounds), noErr) << c.format;
        PixMapHandle pm = GetGWorldPixMap(world);
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(QTGetPixMapPtrRowBytes(*pm), c.rowBytes) << c.format;
        EXPECT_EQ((*pm)->pixelSize, c.pixelSize) << c.format;
        EXPECT_EQ((*pm)->pixelFormat, c.format);
        EXPECT_EQ((*pm)->bounds, c.bounds);
        const int height = c.bounds.bottom - c.bounds.top;
        // The block holds exactly the padded rows, for example 1440 × 480 bytes.
        EXPECT_EQ(GetPtrSize((*pm)->baseAddr), c.rowBytes * height);
        for (int i = 0; i < c.rowBytes * height; ++i) ASSERT_EQ((*pm)->baseAddr[i], 0);
        EXPECT_TRUE(IsPortOffscreen(world));
        Rect bounds;
        EXPECT_EQ(GetPortBounds(world, &bounds), &bounds);
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(GetPortPixMap(world), pm);
        DisposeGWorld(world);
    }
    EXPECT_EQ(QTGetPixMapPtrGammaLevel(nullptr), 0);
}

TEST(GWorlds, OverCallersMemoryAndOnScreenPorts) {
    RegisterCardFormats();
    std::vector<char> frame(1440 * 480);
    const Rect bounds{0, 0, 480, 720};
    GWorldPtr world = nullptr;
    // The pixels start four rows into the vector, and the base address is kept exactly as given.
    ASSERT_EQ(QTNewGWorldFromPtr(&world, '2vuy', &bounds, frame.data() + 4 * 1440, 1440), noErr);
    PixMapPtr pm = *GetGWorldPixMap(world);
    EXPECT_EQ(pm->baseAddr, frame.data() + 4 * 1440);
    EXPECT_EQ(QTGetPixMapPtrRowBytes(pm), 1440);
    EXPECT_TRUE(IsPortOffscreen(world));
    DisposeGWorld(world);  // leaves the caller's memory alone
    frame[0] = 1;

    CGrafPtr window = nullptr;
    // An on-screen port over the same bytes, in the registered 'v210' format with rows of 1920
    // bytes.
    ASSERT_EQ(quicktime::NewOnScreenPort(&window, 'v210', &bounds, frame.data(), 1920), noErr);
    EXPECT_FALSE(IsPortOffscreen(window));
    EXPECT_EQ(QTGetPixMapPtrGammaLevel(*GetPortPixMap(window)), 0x00023333);
    DisposeGWorld(window);
    EXPECT_FALSE(IsPortOffscreen(nullptr));
}

TEST(GWorlds, BadRequestsAreRefused) {
    const Rect bounds{0, 0, 10, 10};
    // Top and bottom are both 5, so this rect has no rows.
    const Rect empty{5, 5, 5, 20};
    char pixels[400];
    // Preset to a non-null value so that the later checks show a failing call clears it.
    GWorldPtr world = reinterpret_cast<GWorldPtr>(uintptr_t{1});
    EXPECT_EQ(QTNewGWorld(&world, 'R10k', &bounds), cDepthErr);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(QTNewGWorld(&world, '2vuy', &empty), paramErr);
    EXPECT_EQ(QTNewGWorld(&world, '2vuy', nullptr), paramErr);
    EXPECT_EQ(QTNewGWorldFromPtr(&world, '2vuy', &bounds, nullptr, 20), paramErr);
    EXPECT_EQ(QTNewGWorldFromPtr(&world, '2vuy', &bounds, pixels, 0), paramErr);
    // Unknown formats give cDepthErr with or without caller memory, while bad rects and buffers
    // give paramErr.
    EXPECT_EQ(QTNewGWorldFromPtr(&world, 'none', &bounds, pixels, 40), cDepthErr);
    {
        quicktime::ScopedAllocationFailure failing;
        EXPECT_EQ(QTNewGWorld(&world, '2vuy', &bounds), memFullErr);
    }
    {
        // The argument lets the first allocation, the pixels, succeed, so the failure falls on the
        // port.
        quicktime::ScopedAllocationFailure failing(1);  // pixels, but no port
        EXPECT_EQ(QTNewGWorld(&world, '2vuy', &bounds), memFullErr);
    }
    EXPECT_EQ(world, nullptr);
    DisposeGWorld(nullptr);
}

// The offsets are pinned to fixed numbers, so any change to a field's size fails here: name at 50
// and depth at 82 leave 32 bytes for the name.
TEST(Records, StoredLayoutsKeepTheirOffsets) {
    struct Case {
        const char* field;
        size_t offset;
        size_t expected;
    };
    const Case cases[] = {
        {"ImageDescription.cType", offsetof(ImageDescription, cType), 4},
        {"ImageDescription.vendor", offsetof(ImageDescription, vendor), 20},
        {"ImageDescription.width", offsetof(ImageDescription, width), 32},
        {"ImageDescription.hRes", offsetof(ImageDescription, hRes), 36},
        {"ImageDescription.dataSize", offsetof(ImageDescription, dataSize), 44},
        {"ImageDescription.name", offsetof(ImageDescription, name), 50},
        {"ImageDescription.depth", offsetof(ImageDescription, depth), 82},
        {"ImageDescription.clutID", offsetof(ImageDescription, clutID), 84},
        {"TimeCodeDef.frameDuration", offsetof(TimeCodeDef, frameDuration), 8},
        {"TimeCodeDef.numFrames", offsetof(TimeCodeDef, numFrames), 12},
        {"CodecInfo.vendor", offsetof(CodecInfo, vendor), 36},
        {"CodecInfo.compressionAccuracy", offsetof(CodecInfo, compressionAccuracy), 52},
        {"CodecInfo.privateData", offsetof(CodecInfo, privateData), 68},
        {"ICMPixelFormatInfo.defaultGammaLevel", offsetof(ICMPixelFormatInfo, defaultGammaLevel), 36},
        {"ICMPixelFormatInfo.cmpSize", offsetof(ICMPixelFormatInfo, cmpSize), 98},
    };
    for (const Case& c : cases) EXPECT_EQ(c.offset, c.expected) << c.field;
}
