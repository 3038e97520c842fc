#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "base/fourcc.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/memory.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using testsupport::GuardedFrame;

namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

}  // namespace

TEST(RowBytes, ByFormatAndStoredSize) {
    struct Case {
        uint32_t format, width, height, dataSize, depth, rowBytes;
    };
    constexpr Case cases[] = {
        {'v210', 720, 486, 0, 32, 1920},
        {'v210', 1280, 720, 0, 32, 3456},
        {'v210', 1920, 1080, 0, 32, 5120},
        {'v210', 48, 1, 0, 32, 128},
        {'v210', 49, 1, 0, 32, 256},
        {'2vuy', 720, 486, 699840, 16, 1440},
        {'2vuy', 720, 486, 700000, 16, 1440},
        {'2vuy', 720, 486, 600000, 16, 1234},  // the stored size wins, even below the pixels
        {'2vuy', 720, 486, 0, 16, 1440},
        {32, 720, 486, 0, 32, 2880},
        {32, 720, 486, 1500000, 32, 3086},  // the size wins over 2880
        {32, 720, 486, 1399680, 32, 2880},  // exactly the packed rows
        {32, 721, 1, 100, 24, 100},         // rounded-down packed row, capped by the size
        {'raw ', 720, 486, 0, 32, 2880},
        {'raw ', 100, 10, 2000, 24, 200},  // 200 > packed 300? no: (2400+31)/8 & ~3 = 300, capped to 200
        {'2Vuy', 720, 486, 0, 32, 1440},
        {'2Vuy', 720, 486, 10000, 32, 20},  // only the final cap applies
        {'R10k', 1920, 1080, 0, 32, 7680},
        {'R10g', 1920, 1080, 0, 32, 7680},
        {'Qrez', 1920, 1080, 0, 32, 1920},
        {'Qrez', 720, 486, 174960, 32, 720},  // the stored frame: 243 rows of 720 bytes
        {'Qrez', 720, 486, 100000, 32, 411},  // a shorter one caps its 243 rows
        {'b64a', 720, 486, 0, 32, 5760},
        {'r4fl', 720, 486, 0, 32, 11520},
        {'RGBA', 720, 486, 0, 32, 0},
        {'r408', 720, 486, 0, 32, 0},
        {'abcd', 720, 486, 0, 32, 0},
        // A description without a height cannot divide its size among rows.
        {'2vuy', 720, 0, 699840, 16, 1440},
        {32, 720, 0, 1500000, 32, 2880},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetRowBytesForFormat(c.format, c.width, c.height, c.dataSize, c.depth), c.rowBytes)
            << FourCCText(c.format) << " " << c.width << "x" << c.height << " size " << c.dataSize;
    }
}

TEST(RowBytes, FileFrameSizes) {
    struct Case {
        uint32_t format, width, height;
        int32_t size;
    };
    constexpr Case cases[] = {
        {'2Vuy', 720, 486, 700416},  // 699840 rounded up to 4096
        {'2Vuy', 2048, 2, 8192},     // already a multiple
        {'2vuy', 720, 486, 699840},
        {'Qrez', 1920, 1080, 1036800},
        {'v210', 1920, 1080, 5529600},
        {'RGBA', 720, 486, 0},
        {'r4fl', 60000, 60000, INT32_MAX},  // saturates instead of wrapping
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileFrameSizeForFormat(c.format, c.width, c.height), c.size) << FourCCText(c.format);
    }
}

namespace {

ImageDescriptionHandle NewDescription(OSType type, int16_t width, int16_t height, int32_t dataSize = 0) {
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (*desc)->idSize = sizeof(ImageDescription);
    (*desc)->cType = type;
    (*desc)->width = width;
    (*desc)->height = height;
    (*desc)->dataSize = dataSize;
    (*desc)->depth = 24;
    return desc;
}

void AddRowBytes(ImageDescriptionHandle desc, uint32_t rowBytes) {
    uint8_t stored[4];
    store_be32(stored, rowBytes);
    ASSERT_EQ(AddImageDescExtension(desc, 'rowb', 4, stored), noErr);
}

}  // namespace

TEST(RowBytes, FromImageDescriptions) {
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(nullptr), 0);

    ImageDescriptionHandle desc = NewDescription('2vuy', 720, 486, 699840);
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(desc), 1440);
    AddRowBytes(desc, 1536);
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(desc), 1536);
    DisposeHandle(reinterpret_cast<Handle>(desc));

    // The last 'rowb' counts; one too short is not read as a value.
    desc = NewDescription('v210', 1280, 720);
    AddRowBytes(desc, 4000);
    Handle longer = NewHandleClear(4);
    store_be32(*longer, 3456);
    ASSERT_EQ(AddImageDescriptionExtension(desc, longer, 'rowb'), noErr);
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(desc), 3456);
    SetHandleSize(longer, 2);
    ASSERT_EQ(AddImageDescriptionExtension(desc, longer, 'rowb'), noErr);
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(desc), 3456);  // computed: 'v210' 1280
    DisposeHandle(longer);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(RowBytes, StoredRowBytesShorterThanThePixelsAreRefused) {
    // Values from files: a 'rowb' below one row's pixels would send readers
    // past the frame, so the computed value stands instead.
    struct Case {
        OSType format;
        int16_t width;
        uint32_t rowb;
        int32_t expected;
    };
    constexpr Case cases[] = {
        {'2vuy', 720, 0, 1440},
        {'2vuy', 720, 1439, 1440},
        {'2vuy', 720, 1440, 1440},
        {'v210', 1280, 3424, 3424},  // 214 groups need 3424 bytes: accepted
        {'v210', 1280, 3408, 3456},
        {'RGBA', 720, 2880, 2880},  // a format the computed rule does not know
        {'RGBA', 720, 100, 0},
        {'Qrez', 721, 722, 722},
        {'Qrez', 721, 721, 721},  // refused, and the computed value is the full width
        {'2vuy', 720, 0x80000000u, 1440},  // would read back negative
    };
    for (const auto& c : cases) {
        ImageDescriptionHandle desc = NewDescription(c.format, c.width, 486);
        AddRowBytes(desc, c.rowb);
        EXPECT_EQ(GetRowBytesForImageDescriptionHandle(desc), c.expected)
            << FourCCText(c.format) << " rowb " << c.rowb;
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }
}

TEST(RowBytes, UnusableDescriptionsReadAsZero) {
    Handle small = NewHandleClear(40);
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(reinterpret_cast<ImageDescriptionHandle>(small)), 0);
    DisposeHandle(small);
    // Negative sizes from a damaged header read as empty rows.
    ImageDescriptionHandle desc = NewDescription('2vuy', -720, 486);
    EXPECT_EQ(GetRowBytesForImageDescriptionHandle(desc), 0);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(BlackLines, StoredBytesPerFormat) {
    struct Case {
        uint32_t format;
        uint32_t width;
        uint32_t level;
        const char* bytes;
    };
    const Case cases[] = {
        {'2vuy', 3, 0, "80 10 80 10 80 10 80 10"},  // the odd last pixel takes a whole pair
        {'2Vuy', 2, 0, "80 10 80 10"},
        {'Qrez', 5, 0, "80 10 80 10 80 10"},  // 3 of the 5 raster pixels
        {32, 2, 0, "FF 00 00 00 FF 00 00 00"},
        {'raw ', 1, 0, "FF 00 00 00"},
        {'RGBA', 2, 0, "00 00 00 FF 00 00 00 FF"},
        {'R10k', 1, 64, "10 04 01 00"},
        {'R10g', 2, 2000, "FF FF FF FC FF FF FF FC"},  // level clipped to 1023
        {'b64a', 1, 64, "FF FF 00 40 00 40 00 40"},
        {'b64a', 1, 5000, "FF FF 03 FF 03 FF 03 FF"},
        {'v210', 6, 0, "00 02 01 20 40 00 08 04 00 02 01 20 40 00 08 04"},
        {'v210', 7, 0,
         "00 02 01 20 40 00 08 04 00 02 01 20 40 00 08 04 00 02 01 20 40 00 08 04 00 02 01 20 40 00 08 04"},
    };
    for (const auto& c : cases) {
        const size_t expected = (std::strlen(c.bytes) + 1) / 3;
        GuardedFrame line(1, expected, expected);
        makeBlackLine(c.format, line.base(), c.width, c.level);
        EXPECT_EQ(Hex(line.data(), expected), c.bytes) << FourCCText(c.format) << " width " << c.width;
        EXPECT_TRUE(line.CanaryOutside(0, 1, 0, expected));
        EXPECT_EQ(GetPackedLineBytes(c.format, c.width), expected) << FourCCText(c.format);
    }
}

TEST(BlackLines, FormatsWithoutBlackAreLeftAlone) {
    for (uint32_t format : {uint32_t{'r408'}, uint32_t{'r4fl'}, uint32_t{'abcd'}}) {
        GuardedFrame line(1, 64, 64);
        makeBlackLine(format, line.base(), 4, 0);
        makeBlackFrame(format, line.base(), 4, 64, 1, 0);
        EXPECT_TRUE(line.CanaryIntact()) << FourCCText(format);
    }
}

TEST(BlackFrames, EveryRowGetsTheLineAndNothingMore) {
    struct Case {
        uint32_t format;
        uint32_t width;
        uint32_t rowBytes;
        uint32_t lineBytes;  // what one black line writes
    };
    constexpr Case cases[] = {
        {'2vuy', 720, 1536, 1440},
        {'RGBA', 720, 2880, 2880},  // unknown to GetRowBytesForFormat, yet every row is black
        {'v210', 1280, 3456, 3424},  // whole groups, not the 48-pixel padding
        {'Qrez', 1919, 1920, 1920},  // (1919 + 1) / 2 pixels
        {'R10k', 100, 400, 400},
        {'b64a', 10, 96, 80},
        {32, 33, 132, 132},
    };
    for (const auto& c : cases) {
        constexpr uint32_t kRows = 5;
        GuardedFrame frame(kRows, c.rowBytes, c.lineBytes);
        makeBlackFrame(c.format, frame.base(), c.width, c.rowBytes, kRows, 0);
        EXPECT_TRUE(frame.CanaryOutside(0, kRows, 0, c.lineBytes)) << FourCCText(c.format);
        for (uint32_t row = 1; row < kRows; ++row) {
            EXPECT_EQ(std::memcmp(frame.row(row), frame.row(0), c.lineBytes), 0)
                << FourCCText(c.format) << " row " << row;
        }
        std::vector<char> line(c.lineBytes);
        makeBlackLine(c.format, line.data(), c.width, 0);
        EXPECT_EQ(std::memcmp(frame.row(0), line.data(), c.lineBytes), 0) << FourCCText(c.format);
    }
}

TEST(BlackFrames, RowsShorterThanTheLineStayInTheirFrame) {
    // 720-wide '2vuy' with row bytes cut to 1234 by a stored size: each row
    // takes the first 1234 bytes of the black line.
    constexpr uint32_t kRows = 4;
    GuardedFrame frame(kRows, 1234, 1234);
    makeBlackFrame('2vuy', frame.base(), 720, 1234, kRows, 0);
    for (uint32_t row = 0; row < kRows; ++row) {
        for (uint32_t i = 0; i < 1234; ++i) {
            ASSERT_EQ(frame.row(row)[i], i % 2 ? 16 : 128) << "row " << row << " byte " << i;
        }
    }
    EXPECT_TRUE(frame.buffer().SlackIntact());
}

TEST(BlackFrames, NoRowsWriteNothing) {
    GuardedFrame frame(1, 1440, 1440);
    makeBlackFrame('2vuy', frame.base(), 720, 1440, 0, 0);
    EXPECT_TRUE(frame.CanaryIntact());
}

TEST(BlackFrames, CopyFirstLineToFullFrame) {
    GuardedFrame frame(4, 100, 100);
    copyFirstLineToFullFrame(frame.data(), 4, 100, 60);
    for (uint32_t row = 1; row < 4; ++row) {
        EXPECT_EQ(std::memcmp(frame.row(row), frame.row(0), 60), 0) << "row " << row;
    }
    EXPECT_TRUE(frame.CanaryOutside(1, 3, 0, 60));

    GuardedFrame single(1, 100, 100);
    copyFirstLineToFullFrame(single.data(), 1, 100, 100);
    copyFirstLineToFullFrame(single.data(), 0, 100, 100);
    EXPECT_TRUE(single.CanaryIntact());
}

TEST(BlackTest, LumaAboveBlackAtASamplePoint) {
    constexpr uint32_t kSize = 720 * 2 * 486;
    GuardedFrame frame(1, kSize, kSize);
    make2vuyBlackLine(frame.base(), kSize / 2);
    EXPECT_TRUE(VideoFrameIsBlack(frame.base(), kSize));

    frame.data()[4002] = 129;  // a chroma byte
    EXPECT_TRUE(VideoFrameIsBlack(frame.base(), kSize));
    frame.data()[4001] = 129;  // a luma byte of point 10
    EXPECT_FALSE(VideoFrameIsBlack(frame.base(), kSize));
    frame.data()[4001] = 128;
    frame.data()[39603] = 200;  // the last byte the test covers
    EXPECT_FALSE(VideoFrameIsBlack(frame.base(), kSize));
    frame.data()[39603] = 16;
    frame.data()[39605] = 200;  // beyond it
    EXPECT_TRUE(VideoFrameIsBlack(frame.base(), kSize));
    EXPECT_TRUE(VideoFrameIsBlack(nullptr, kSize));
}

TEST(BlackTest, OnlyPointsInsideTheLengthAreRead) {
    // Short frames end at the guard page: any read past them would fault.
    for (uint32_t length : {0u, 1u, 3u, 4u, 403u, 404u, 1000u, 39603u, 39604u}) {
        GuardedFrame frame(1, length, length);
        if (length > 0) make2vuyBlackLine(frame.base(), length / 2);
        if (length % 2) frame.data()[length - 1] = 16;
        EXPECT_TRUE(VideoFrameIsBlack(frame.base(), length)) << length;
        if (length >= 404) {
            frame.data()[403] = 255;
            EXPECT_FALSE(VideoFrameIsBlack(frame.base(), length)) << length;
        }
    }
}
