// CConvertFrame's size decisions: black bars, line skipping, cropping, the
// scaling pairs, the 4:2:2 copy-and-scale rules, and its errors.
#include <gtest/gtest.h>

#include <vector>

#include "base/fourcc.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/frameconvertresult.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "converterframes.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/toolbox/memory.h"
#include "support/recordingscaler.h"

using convertertest::BlackLine;
using convertertest::FrameOf;
using convertertest::RowBytes;
using convertertest::RowBytesOf;
using convertertest::RowUntouched;
using convertertest::SourceOf;
using testsupport::GuardedFrame;

namespace {

// The fixture resets the component registry around each test, so that a scaler or component
// registered in one test cannot reach the next.
class ConvertFrameTest : public ::testing::Test {
protected:
    void SetUp() override { quicktime::ResetComponentsForTests(); }
    void TearDown() override { quicktime::ResetComponentsForTests(); }

    // Returned by value, with LoadTables called after both types are set. The other tests follow
    // the same order before calling CConvertFrame.
    static CFormatConverter Converter(uint32_t src, uint32_t dst) {
        CFormatConverter c;
        c.SetSourceType(src);
        c.SetDestinationType(dst);
        c.LoadTables();
        return c;
    }
};

// Counts the converter's questions about scaling.
class CountingConverter : public CFormatConverter {
public:
    // Counts every scaling question and then defers to the base class, so the answer is unchanged.
    // The counter is mutable because the override is const.
    bool FormatConverterCanScale(int sw, int sh, int dw, int dh) const override {
        ++asked;
        return CFormatConverter::FormatConverterCanScale(sw, sh, dw, dh);
    }
    mutable int asked = 0;
};

// A result no conversion returns on its own, so seeing it proves that CConvertFrame handed back
// the scaler's result.
constexpr int32_t kScalerResult = -9999;

// Formats whose black makeBlackLine knows; the others keep their bytes.
bool HasBlack(uint32_t format) {
    // Only the two 4:4:4:4 Y'CbCrA formats lack a black that makeBlackLine writes, so their bar
    // rows are checked for canaries instead.
    return format != k4444YpCbCrA8RPixelFormat && format != k4444YpCbCrA32RPixelFormat;
}

}  // namespace

// 720 × 480 into 720 × 486: rows 0-3 and 484-485 black in the destination's
// format, the picture (as a 720 × 480 conversion gives it) in rows 4-483.
TEST_F(ConvertFrameTest, BlackBarsInEveryDestinationFormat) {
    GuardedFrame src = SourceOf(k2vuyPixelFormat, 720, 480, 1);
    for (uint32_t format : {k2vuyPixelFormat, k32ARGBPixelFormat, kV210PixelFormat, kR10kPixelFormat,
                            k4444YpCbCrA8RPixelFormat, k4444YpCbCrA32RPixelFormat, k64ARGBPixelFormat}) {
        SCOPED_TRACE(FourCCText(format));
        const uint32_t rowBytes = RowBytesOf(format, 720);
        CFormatConverter c = Converter(k2vuyPixelFormat, format);
        // The reference picture is the same source converted at its own 720 × 480 size, which the
        // picture rows of the taller frame must match after shifting by four rows.
        GuardedFrame picture = FrameOf(format, 720, 480);
        ASSERT_EQ(c.CConvertFrame(src.base(), 720, 480, 1440, picture.base(), 720, 480, rowBytes), 0);
        GuardedFrame dst = FrameOf(format, 720, 486);
        // The six extra rows split as four above and two below: rows 0-3 and 484-485.
        ASSERT_EQ(c.CConvertFrame(src.base(), 720, 480, 1440, dst.base(), 720, 486, rowBytes), 0);
        for (size_t y = 0; y < 486; ++y) {
            if (y >= 4 && y < 484) {
                ASSERT_EQ(RowBytes(dst, y, rowBytes), RowBytes(picture, y - 4, rowBytes)) << "row " << y;
            } else if (HasBlack(format)) {
                ASSERT_EQ(RowBytes(dst, y, rowBytes), BlackLine(format, 720)) << "row " << y;
            }
        }
        // Without a black line, every byte outside rows 4-483 of the destination must still hold
        // its canaries.
        if (!HasBlack(format)) {
            EXPECT_TRUE(dst.CanaryOutside(4, 480, 0, rowBytes));
        }
    }
}

// A 'Qrez' frame counts stored rows: of 720 × 486's 243, two black rows,
// the picture from row 2 and one black row at 242; of one field's 121, one
// black row and the picture from row 1, nothing past the last row.
TEST_F(ConvertFrameTest, BlackBarsInHalfSizeRows) {
    struct Case {
        uint32_t pictureHeight, frameHeight, topRows, bottomRows;
    };
    // The first case gives 486/2 = 243 stored rows, built as 2 black rows, 240 picture rows and 1
    // black row. The second gives 243/2 = 121 rows, built as 1 black row and 120 picture rows,
    // with no bottom bar.
    for (const Case& k : {Case{480, 486, 2, 1}, Case{240, 243, 1, 0}}) {
        SCOPED_TRACE(k.frameHeight);
        GuardedFrame src = SourceOf(k2vuyPixelFormat, 720, k.pictureHeight, 2);
        GuardedFrame picture = FrameOf(kQrezPixelFormat, 720, k.pictureHeight);
        // The reference translates the source straight to 'Qrez' at the picture's height, which
        // gives half as many stored rows.
        ASSERT_EQ(Translate2vuyToQrez(src.base(), picture.base(), 720, k.pictureHeight, 1440, 720, 1, 1), 0);
        GuardedFrame dst = FrameOf(kQrezPixelFormat, 720, k.frameHeight);
        CFormatConverter c = Converter(k2vuyPixelFormat, kQrezPixelFormat);
        // A 'Qrez' row is width bytes, so 720 for a width of 720.
        ASSERT_EQ(c.CConvertFrame(src.base(), 720, k.pictureHeight, 1440, dst.base(), 720, k.frameHeight, 720), 0);
        const size_t rows = dst.rows();
        // Confirms the frame's stored rows are exactly the bars plus half the picture's height, so
        // the loop covers every row.
        ASSERT_EQ(rows, k.topRows + k.pictureHeight / 2 + k.bottomRows);
        for (size_t y = 0; y < rows; ++y) {
            if (y < k.topRows || y >= k.topRows + k.pictureHeight / 2) {
                ASSERT_EQ(RowBytes(dst, y, 720), BlackLine(kQrezPixelFormat, 720)) << "row " << y;
            } else {
                ASSERT_EQ(RowBytes(dst, y, 720), RowBytes(picture, y - k.topRows, 720)) << "row " << y;
            }
        }
    }
}

// Twice the lines at the same width: every second source line, without
// asking whether the pair scales.
TEST_F(ConvertFrameTest, SkipsLinesWithoutAskingToScale) {
    // A source of 972 = 2 × 486 rows at the same width as the destination, so destination row y
    // must equal source row 2y.
    GuardedFrame src = SourceOf(k2vuyPixelFormat, 720, 972, 3);
    GuardedFrame dst = FrameOf(k2vuyPixelFormat, 720, 486);
    CountingConverter c;
    c.SetSourceType(k2vuyPixelFormat);
    c.SetDestinationType(k2vuyPixelFormat);
    c.LoadTables();
    ASSERT_EQ(c.CConvertFrame(src.base(), 720, 972, 1440, dst.base(), 720, 486, 1440), 0);
    // Line skipping never calls FormatConverterCanScale.
    EXPECT_EQ(c.asked, 0);
    for (size_t y = 0; y < 486; ++y) ASSERT_EQ(RowBytes(dst, y, 1440), RowBytes(src, 2 * y, 1440)) << "row " << y;
}

// A pair that cannot scale converts the common size, top left.
TEST_F(ConvertFrameTest, CropsToTheCommonSize) {
    GuardedFrame src = SourceOf(k32ARGBPixelFormat, 800, 600, 4);
    GuardedFrame dst = FrameOf(k2vuyPixelFormat, 720, 486);
    GuardedFrame expected = FrameOf(k2vuyPixelFormat, 720, 486);
    // ARGB to '2vuy' at different sizes cannot scale, so only the common 720 × 486 area is
    // converted.
    CFormatConverter c = Converter(k32ARGBPixelFormat, k2vuyPixelFormat);
    ASSERT_EQ(c.CConvertFrame(src.base(), 800, 600, 3200, dst.base(), 720, 486, 1440), 0);
    // The reference translates that area directly, using the source's full 3200-byte rows and the
    // converter's own matrix and transfer table.
    ASSERT_EQ(TranslateARGBTo2vuy(src.base(), expected.base(), 720, 486, 3200, 1440, c.GetColorMatrix(),
                                  c.GetTransferTable(), 1, 1),
              0);
    EXPECT_EQ(dst.Bytes(), expected.Bytes());

    // The larger destination keeps everything outside the source's size.
    GuardedFrame small = SourceOf(k32ARGBPixelFormat, 640, 480, 5);
    GuardedFrame large = FrameOf(k2vuyPixelFormat, 720, 486);
    // A 640 × 480 source into 720 × 486 writes only 480 rows of 1280 bytes from the top left. The
    // canaries must survive everywhere else.
    ASSERT_EQ(c.CConvertFrame(small.base(), 640, 480, 2560, large.base(), 720, 486, 1440), 0);
    EXPECT_TRUE(large.CanaryOutside(0, 480, 0, 1280));
}

// 'v210' doubles into exactly twice its size and is copied unscaled,
// top left, into anything else.
TEST_F(ConvertFrameTest, V210DoublesOrCopies) {
    // 'v210' rows are padded to whole 48-pixel groups of 128 bytes. For 1920 pixels that is 40
    // groups, or 5120 bytes, and for 3840 pixels 80 groups, or 10240 bytes.
    const uint32_t srb = RowBytesOf(kV210PixelFormat, 1920), drb = RowBytesOf(kV210PixelFormat, 3840);
    GuardedFrame src = SourceOf(kV210PixelFormat, 1920, 1080, 6);
    CFormatConverter c = Converter(kV210PixelFormat, kV210PixelFormat);
    GuardedFrame doubled = FrameOf(kV210PixelFormat, 3840, 2160);
    GuardedFrame expected = FrameOf(kV210PixelFormat, 3840, 2160);
    // Exactly twice the width and height must give the same bytes as calling Scalev210 directly.
    ASSERT_EQ(c.CConvertFrame(src.base(), 1920, 1080, srb, doubled.base(), 3840, 2160, drb), 0);
    ASSERT_EQ(Scalev210(src.base(), 1920, 1080, srb, expected.base(), 3840, 2160, drb, 1), 0);
    EXPECT_EQ(doubled.Bytes(), expected.Bytes());

    const uint32_t largerRowBytes = RowBytesOf(kV210PixelFormat, 2880);
    GuardedFrame larger = FrameOf(kV210PixelFormat, 2880, 1620);
    // At 1.5 times the size (2880 × 1620) nothing is scaled: the 1080 source rows are copied byte
    // for byte into the top left, and all other bytes keep their canaries.
    ASSERT_EQ(c.CConvertFrame(src.base(), 1920, 1080, srb, larger.base(), 2880, 1620, largerRowBytes), 0);
    for (size_t y = 0; y < 1080; ++y) ASSERT_EQ(RowBytes(larger, y, srb), RowBytes(src, y, srb)) << "row " << y;
    EXPECT_TRUE(larger.CanaryOutside(0, 1080, 0, srb));

    // Into '2vuy' twice the size with the rounding doubler.
    CFormatConverter to2vuy = Converter(kV210PixelFormat, k2vuyPixelFormat);
    GuardedFrame half = SourceOf(kV210PixelFormat, 96, 8, 7);
    GuardedFrame scaled = FrameOf(k2vuyPixelFormat, 192, 16), scaledExpected = FrameOf(k2vuyPixelFormat, 192, 16);
    // 96 'v210' pixels are two groups, or 256 bytes; 192 '2vuy' pixels are 384 bytes. The
    // converter's output must match a direct Scalev210To2vuy call.
    ASSERT_EQ(to2vuy.CConvertFrame(half.base(), 96, 8, 256, scaled.base(), 192, 16, 384), 0);
    ASSERT_EQ(Scalev210To2vuy(half.base(), 96, 8, 256, scaledExpected.base(), 192, 16, 384, 1), 0);
    EXPECT_EQ(scaled.Bytes(), scaledExpected.Bytes());
}

// 10-bit RGB into ARGB scales by itself; with the linear LUT type it is
// handed no table, so equal sizes may take the vector body.
TEST_F(ConvertFrameTest, RGB10ToARGBScalesWithoutATableWhenLinear) {
    GuardedFrame src = SourceOf(kR10kPixelFormat, 64, 32, 8);
    CFormatConverter c = Converter(kR10kPixelFormat, k32ARGBPixelFormat);
    GuardedFrame dst = FrameOf(k32ARGBPixelFormat, 128, 48), expected = FrameOf(k32ARGBPixelFormat, 128, 48);
    // 64 × 32 into 128 × 48 scales the width by 2 and the height by 1.5. The reference gets a null
    // table and each type's levels.
    ASSERT_EQ(c.CConvertFrame(src.base(), 64, 32, 256, dst.base(), 128, 48, 512), 0);
    ASSERT_EQ(ConvertRGB10ToARGB(src.base(), 64, 32, 256, expected.base(), 128, 48, 512, nullptr, 64, 940, 0, 255, 1, 1),
              0);
    EXPECT_EQ(dst.Bytes(), expected.Bytes());

    GuardedFrame same = FrameOf(k32ARGBPixelFormat, 64, 32);
    ASSERT_EQ(c.CConvertFrame(src.base(), 64, 32, 256, same.base(), 64, 32, 256), 0);
    // At equal sizes with the linear table, the vector body runs. After switching to kGammaLUT and
    // calling LoadTables again, the scalar body runs.
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
    c.SetLUTType(kGammaLUT);
    c.LoadTables();
    ASSERT_EQ(c.CConvertFrame(src.base(), 64, 32, 256, same.base(), 64, 32, 256), 0);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
}

// A quarter-size picture with a scaler: black rows around the stretched
// picture, the scaler's result answered.
TEST_F(ConvertFrameTest, StretchesQuarterPicturesBetweenBlackRows) {
    struct Case {
        uint32_t sw, sh, dh, top, pictureRows;
    };
    // 360 × 240 into 720 × 486 expects 4 black rows, 480 stretched rows and 2 black rows. 320 ×
    // 120 into 720 × 243 expects 2 black rows, 240 stretched rows and 1 black row.
    for (const Case& k : {Case{360, 240, 486, 4, 480}, Case{320, 120, 243, 2, 240}}) {
        SCOPED_TRACE(k.dh);
        testsupport::RecordingScaler scaler(kScalerResult);
        CFormatConverter c = Converter(k2vuyPixelFormat, k2vuyPixelFormat);
        // The scaler is set for '2vuy', the destination type, so the converter hands the picture
        // to it.
        c.SetScalarComponent(scaler.instance(), k2vuyPixelFormat);
        GuardedFrame src = SourceOf(k2vuyPixelFormat, k.sw, k.sh, 9);
        GuardedFrame dst = FrameOf(k2vuyPixelFormat, 720, k.dh);
        EXPECT_EQ(c.CConvertFrame(src.base(), k.sw, k.sh, 2 * k.sw, dst.base(), 720, k.dh, 1440), kScalerResult);
        ASSERT_EQ(scaler.calls().size(), 1u);
        const testsupport::RecordingScaler::Call call = scaler.calls()[0];
        // The scaler writes from the first picture row, which is k.top rows of 1440 bytes into the
        // destination.
        EXPECT_EQ(call.dstBase, dst.base() + k.top * 1440);
        EXPECT_EQ(call.dstFormat, k2vuyPixelFormat);
        EXPECT_EQ(call.dstHeight, k.pictureRows);
        EXPECT_EQ(call.dstWidth, 720u);
        EXPECT_EQ(call.dstRowBytes, 1440u);
        EXPECT_EQ(call.srcBase, src.base());
        EXPECT_EQ(call.srcHeight, k.sh);
        EXPECT_EQ(call.srcWidth, k.sw);
        EXPECT_EQ(call.srcRowBytes, 2 * k.sw);
        // The recording scaler writes no pixel, so the picture rows keep
        // their canaries.
        for (size_t y = 0; y < k.dh; ++y) {
            if (y < k.top || y >= k.top + k.pictureRows) {
                ASSERT_EQ(RowBytes(dst, y, 1440), BlackLine(k2vuyPixelFormat, 720)) << "row " << y;
            } else {
                ASSERT_TRUE(RowUntouched(dst, y)) << "row " << y;
            }
        }
    }
}

// Twice the size enlarges the source as a half-size picture; any other
// size goes to the scaler whole, or is cropped when the scaler handles
// another type.
TEST_F(ConvertFrameTest, EnlargesOrScalesTwoVuy) {
    // 360 × 240 into exactly 720 × 480 is treated as a half-size picture. It must match
    // QuickTranslateQrezTo2vuy run on the same bytes with 720-byte source rows.
    GuardedFrame half = SourceOf(k2vuyPixelFormat, 360, 240, 10);
    CFormatConverter c = Converter(k2vuyPixelFormat, k2vuyPixelFormat);
    GuardedFrame doubled = FrameOf(k2vuyPixelFormat, 720, 480), expected = FrameOf(k2vuyPixelFormat, 720, 480);
    ASSERT_EQ(c.CConvertFrame(half.base(), 360, 240, 720, doubled.base(), 720, 480, 1440), 0);
    ASSERT_EQ(QuickTranslateQrezTo2vuy(half.base(), expected.base(), 720, 480, 720, 1440, 0, 1), 0);
    EXPECT_EQ(doubled.Bytes(), expected.Bytes());

    testsupport::RecordingScaler scaler(kScalerResult);
    GuardedFrame src = SourceOf(k2vuyPixelFormat, 1280, 720, 11);
    GuardedFrame dst = FrameOf(k2vuyPixelFormat, 1920, 1080);
    c.SetScalarComponent(scaler.instance(), k2vuyPixelFormat);
    // Any other size goes to a scaler set for '2vuy' as a whole frame, with no bars. Since the
    // recording scaler writes nothing, the destination stays all canaries.
    EXPECT_EQ(c.CConvertFrame(src.base(), 1280, 720, 2560, dst.base(), 1920, 1080, 3840), kScalerResult);
    ASSERT_EQ(scaler.calls().size(), 1u);
    EXPECT_EQ(scaler.calls()[0].dstBase, dst.base());
    EXPECT_EQ(scaler.calls()[0].dstHeight, 1080u);
    EXPECT_EQ(scaler.calls()[0].dstWidth, 1920u);
    EXPECT_EQ(scaler.calls()[0].srcHeight, 720u);
    EXPECT_EQ(scaler.calls()[0].srcWidth, 1280u);
    EXPECT_TRUE(dst.CanaryIntact());

    // With the scaler set for 'v210', it is not called again, so the count stays at 1. The common
    // 1280 × 720 area is copied unscaled, top left.
    c.SetScalarComponent(scaler.instance(), kV210PixelFormat);
    ASSERT_EQ(c.CConvertFrame(src.base(), 1280, 720, 2560, dst.base(), 1920, 1080, 3840), 0);
    EXPECT_EQ(scaler.calls().size(), 1u);
    for (size_t y = 0; y < 720; ++y) ASSERT_EQ(RowBytes(dst, y, 2560), RowBytes(src, y, 2560)) << "row " << y;
    EXPECT_TRUE(dst.CanaryOutside(0, 720, 0, 2560));
}

// A half-size frame into its own stored size is copied as it is.
TEST_F(ConvertFrameTest, HalfSizePictureCopiedIntoHalfSizeFrame) {
    // The 'Qrez' source stores 540 rows of 1920 bytes. A '2Vuy' destination of 960 × 540 with
    // 1920-byte rows has the same layout, so the bytes are copied whole.
    GuardedFrame src = SourceOf(kQrezPixelFormat, 1920, 1080, 12);
    GuardedFrame dst = FrameOf(k2vuyPixelFormat, 960, 540);
    CFormatConverter c = Converter(kQrezPixelFormat, k2VuyCodecType);
    ASSERT_EQ(c.CConvertFrame(src.base(), 1920, 1080, 1920, dst.base(), 960, 540, 1920), 0);
    EXPECT_EQ(dst.Bytes(), src.Bytes());
}

// Every refusal must leave the destination untouched. The cases cover unknown source types,
// including type 0, pairs the table lacks, any zero dimension, and 'Qrez' sizes that are neither
// the same nor half.
TEST_F(ConvertFrameTest, ErrorsWriteNothing) {
    struct Case {
        const char* name;
        uint32_t src, dst;
        uint32_t sw, sh, dw, dh;
        int32_t expected;
    };
    const Case kCases[] = {
        {"source unknown", k32RGBAPixelFormat, k2vuyPixelFormat, 64, 8, 64, 8, kFormatConverterUnknownSourceErr},
        {"no source type", 0, k2vuyPixelFormat, 64, 8, 64, 8, kFormatConverterUnknownSourceErr},
        {"'Qrez' to 'v210'", kQrezPixelFormat, kV210PixelFormat, 64, 8, 64, 8, kFormatConverterNoPairErr},
        {"to 'RGBA'", k2vuyPixelFormat, k32RGBAPixelFormat, 64, 8, 64, 8, kFormatConverterNoPairErr},
        {"ARGB to 'r408'", k32ARGBPixelFormat, k4444YpCbCrA8RPixelFormat, 64, 8, 64, 8, kFormatConverterNoPairErr},
        {"zero source width", k2vuyPixelFormat, k2vuyPixelFormat, 0, 8, 64, 8, kConvertSizeErr},
        {"zero source height", k2vuyPixelFormat, k2vuyPixelFormat, 64, 0, 64, 8, kConvertSizeErr},
        {"zero destination width", k2vuyPixelFormat, k2vuyPixelFormat, 64, 8, 0, 8, kConvertSizeErr},
        {"zero destination height", k32ARGBPixelFormat, k2vuyPixelFormat, 64, 8, 64, 0, kConvertSizeErr},
        {"'Qrez' neither same nor half", kQrezPixelFormat, k2vuyPixelFormat, 96, 8, 64, 6, kConvertSizeErr},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // Frames are always allocated at 96 × 8 in each case's own formats, whatever sizes the
        // case passes, so a wrong size can never write past the buffer.
        GuardedFrame src = SourceOf(k.src, 96, 8, 13);
        GuardedFrame dst = FrameOf(k.dst, 96, 8);
        CFormatConverter c = Converter(k.src, k.dst);
        EXPECT_EQ(c.CConvertFrame(src.base(), k.sw, k.sh, RowBytesOf(k.src, 96), dst.base(), k.dw, k.dh,
                                  RowBytesOf(k.dst, 96)),
                  k.expected);
        EXPECT_TRUE(dst.CanaryIntact());
    }
}

// Black bars come before the pair is looked up.
TEST_F(ConvertFrameTest, BarsDrawnBeforeThePairIsRefused) {
    GuardedFrame src = SourceOf(kQrezPixelFormat, 720, 480, 14);
    const uint32_t rowBytes = RowBytesOf(kV210PixelFormat, 720);
    GuardedFrame dst = FrameOf(kV210PixelFormat, 720, 486);
    CFormatConverter c = Converter(kQrezPixelFormat, kV210PixelFormat);
    // 'Qrez' to 'v210' is refused, yet the four top rows and two bottom rows are already black.
    // Only the picture rows keep their canaries.
    EXPECT_EQ(c.CConvertFrame(src.base(), 720, 480, 720, dst.base(), 720, 486, rowBytes), kFormatConverterNoPairErr);
    for (size_t y = 0; y < 486; ++y) {
        if (y < 4 || y >= 484) {
            ASSERT_EQ(RowBytes(dst, y, rowBytes), BlackLine(kV210PixelFormat, 720)) << "row " << y;
        } else {
            ASSERT_TRUE(RowUntouched(dst, y)) << "row " << y;
        }
    }
}

TEST_F(ConvertFrameTest, TwoStageConversionsWithoutMemory) {
    // These pairs convert through a '2vuy' frame between two stages.
    const std::pair<uint32_t, uint32_t> kTwoStagePairs[] = {{k32ARGBPixelFormat, kQrezPixelFormat},
                                                            {k4444YpCbCrA8RPixelFormat, kQrezPixelFormat},
                                                            {kQrezPixelFormat, k4444YpCbCrA8RPixelFormat}};
    for (const auto& [source, destination] : kTwoStagePairs) {
        SCOPED_TRACE(FourCCText(source) + " to " + FourCCText(destination));
        GuardedFrame src = SourceOf(source, 96, 8, 15);
        GuardedFrame dst = FrameOf(destination, 96, 8);
        CFormatConverter c = Converter(source, destination);
        // Allocation fails while this object lives, so the middle frame cannot be made. The
        // conversion must return memFullErr and write nothing.
        quicktime::ScopedAllocationFailure failing;
        EXPECT_EQ(c.CConvertFrame(src.base(), 96, 8, RowBytesOf(source, 96), dst.base(), 96, 8,
                                  RowBytesOf(destination, 96)),
                  memFullErr);
        EXPECT_TRUE(dst.CanaryIntact());
    }
}
