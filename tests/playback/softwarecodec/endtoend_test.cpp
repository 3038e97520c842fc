// A colour-bar frame through the platform's sequences: compressed to each
// subtype and decompressed back, as an application saving and opening a
// movie in the card's formats without the card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/fourcc.h"
#include "componentsupport/media/pixelformats.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/pixelformat.h"
#include "support/guardedframe.h"
#include "swcodectest.h"

using swcodectest::Description;
using swcodectest::StoredExtension;
using swcodectest::SoftwareCodecTest;

namespace {

// The frame is standard definition, 720×486, split into 8 bars of 90 pixels each.
constexpr int16_t kWidth = 720, kHeight = 486;
// The rectangle is top, left, bottom, right.
constexpr Rect kFrame{0, 0, kHeight, kWidth};
constexpr int kBars = 8, kBarWidth = kWidth / kBars;

// Gives OwnedWorld a deleter that disposes the graphics world when it goes out of scope.
struct WorldDisposer {
    void operator()(CGrafPort* world) const { DisposeGWorld(world); }
};
using OwnedWorld = std::unique_ptr<CGrafPort, WorldDisposer>;

// If QTNewGWorld fails, the expectation records the failure and the returned owner holds null.
OwnedWorld NewWorld(OSType format) {
    GWorldPtr world = nullptr;
    EXPECT_EQ(QTNewGWorld(&world, format, &kFrame), noErr);
    return OwnedWorld(world);
}

// Dereferences the world's pixel-map handle, so the world must not be null.
PixMap& PixelsOf(const OwnedWorld& world) { return **GetGWorldPixMap(world.get()); }

// What the compressor should store: the converter's own output for the
// pair, set up as for a standard-definition frame without a colour record.
std::vector<char> ConvertedAsStored(const PixMap& source, OSType subtype) {
    // A separate converter is set up the way the compressor sets up a 486-line frame with no
    // colour record. That means Rec. 601 matrix, CCIR 601 destination gamma, the gamma LUT, and
    // video-range levels only for 'R10k'.
    CFormatConverter converter;
    PixMap pm = source;
    converter.SetSourceType(k32ARGBPixelFormat);
    // The source gamma is read from the pixel map itself, so it matches whatever gamma the source
    // world has.
    converter.SetSourceGamma(QTGetPixMapPtrGammaLevel(&pm));
    converter.SetDestinationType(subtype);
    converter.SetMatrixType(kNclcMatrixRec601);
    converter.SetDestinationGamma(kGammaCCIR601Fixed);
    if (subtype == kR10kPixelFormat) {
        converter.SetDestinationBlackLevel(64);
        converter.SetDestinationWhiteLevel(940);
    }
    converter.SetLUTType(kGammaLUT);
    // The tables are loaded only after every setting has been made.
    converter.LoadTables();
    // The destination row bytes come from GetRowBytesForFormat with the same 0 and 32 arguments
    // the decompress test uses for source rows.
    std::vector<char> stored(static_cast<size_t>(GetFileFrameSizeForFormat(subtype, kWidth, kHeight)));
    // The converter returns 0 on success.
    EXPECT_EQ(converter.CConvertFrame(source.baseAddr, kWidth, kHeight, static_cast<uint32_t>(pm.rowBytes),
                                      stored.data(), kWidth, kHeight,
                                      GetRowBytesForFormat(subtype, kWidth, kHeight, 0, 32)),
              0);
    return stored;
}

// The largest difference of any component at the centres of the bars, on
// every 16th row.
int LargestDifference(const PixMap& a, const PixMap& b, int bytesPerPixel) {
    // The rows checked are 0, 16, … 480, and the columns are 45, 135, … 675, the middle of each
    // 90-pixel bar. This keeps bar edges, where neighbouring colours blend, out of the comparison.
    // Every byte is compared, alpha included.
    int largest = 0;
    for (int y = 0; y < kHeight; y += 16) {
        for (int bar = 0; bar < kBars; ++bar) {
            const int x = bar * kBarWidth + kBarWidth / 2;
            const auto* p = reinterpret_cast<const uint8_t*>(a.baseAddr + y * a.rowBytes + x * bytesPerPixel);
            const auto* q = reinterpret_cast<const uint8_t*>(b.baseAddr + y * b.rowBytes + x * bytesPerPixel);
            for (int i = 0; i < bytesPerPixel; ++i) largest = std::max(largest, std::abs(p[i] - q[i]));
        }
    }
    return largest;
}

class EndToEndTest : public SoftwareCodecTest {
protected:
    void SetUp() override {
        SoftwareCodecTest::SetUp();
        quicktime::SetProcessSignature('FTch');
        // Unlike the decompress fixture, this one registers the codec for every test.
        RegisterSoftwareCodec();
    }
};

}  // namespace

TEST_F(EndToEndTest, BarsThroughEverySubtype) {
    struct Case {
        OSType subtype;
        int tolerance;  // codes of 8-bit ARGB ('2vuy' for 'Qrez') at the bars' centres
    };
    // 8-bit 4:2:2 rounds each of Y', Cb and Cr once more than 10-bit; the
    // half-size filters add their ripple.
    constexpr Case kCases[] = {{kV210PixelFormat, 1}, {k2vuyPixelFormat, 2}, {k2VuyCodecType, 2},
                               {kQrezPixelFormat, 2}, {kR10kPixelFormat, 1}, {kR10gPixelFormat, 1}};
    // A single 32-bit ARGB world of 100% colour bars is the source for every subtype.
    const OwnedWorld bars = NewWorld(k32ARGBPixelFormat);
    PixMap& source = PixelsOf(bars);
    CFormatConverter painter;
    painter.SetDestinationType(k32ARGBPixelFormat);
    ASSERT_EQ(painter.RenderTestPattern(kTestPatternColorBars100, reinterpret_cast<unsigned char*>(source.baseAddr),
                                        kWidth, kHeight, source.rowBytes),
              0);
    // Passing &sourcePtr to the sequence calls gives them the PixMap** handle form they take.
    PixMap* sourcePtr = &source;

    for (const Case& c : kCases) {
        SCOPED_TRACE(FourCCText(c.subtype));
        // The empty description is filled in by CompressSequenceBegin, through desc.get().
        Description desc(0, 0, 0);
        ImageSequence sequence = 0;
        ASSERT_EQ(CompressSequenceBegin(&sequence, &sourcePtr, nullptr, &kFrame, nullptr, 0, c.subtype, anyCodec,
                                        codecNormalQuality, 0, 0, nullptr, 0, desc.get()),
                  noErr);
        // The output buffer is exactly one stored frame; the compressed size must come back equal
        // to it.
        const int32_t frameSize = GetFileFrameSizeForFormat(c.subtype, kWidth, kHeight);
        std::vector<char> data(static_cast<size_t>(frameSize));
        int32_t dataSize = 0;
        ASSERT_EQ(CompressSequenceFrame(sequence, &sourcePtr, &kFrame, 0, data.data(), &dataSize, nullptr, nullptr),
                  noErr);
        ASSERT_EQ(CDSequenceEnd(sequence), noErr);
        EXPECT_EQ(dataSize, frameSize);
        // The stored bytes must match the standalone converter's output exactly, which pins the
        // compressor's converter set-up.
        EXPECT_TRUE(data == ConvertedAsStored(source, c.subtype));

        EXPECT_EQ((*desc).cType, c.subtype);
        // The depth is 24 for every subtype, with the same standard-definition colour and gamma
        // tags as DescriptionTags gives a 486-line frame.
        EXPECT_EQ((*desc).depth, 24);
        NCLCColorInfoImageDescriptionExtension colour{};
        ASSERT_TRUE(StoredExtension(desc, kColorInfoImageDescriptionExtension, colour, EndianSwapNCLC));
        EXPECT_EQ(colour.primaries, 6);
        EXPECT_EQ(colour.transferFunction, 2);
        EXPECT_EQ(colour.matrix, 6);
        GammaImageDescriptionExtension gamma{};
        ASSERT_TRUE(StoredExtension(desc, kGammaImageDescriptionExtension, gamma, EndianSwapGAMA));
        EXPECT_EQ(gamma.gamma, kGammaCCIR601Fixed);
        RangeImageDescriptionExtension range{};
        // The range tag must be present for 'R10k' and absent for every other subtype.
        EXPECT_EQ(StoredExtension(desc, kRangeImageDescriptionExtension, range, EndianSwapRNGE),
                  c.subtype == kR10kPixelFormat);

        // Half-size frames open only as '2vuy': compare with the bars in '2vuy'.
        const bool halfSize = c.subtype == kQrezPixelFormat;
        const OSType openedAs = halfSize ? k2vuyPixelFormat : k32ARGBPixelFormat;
        const OwnedWorld decoded = NewWorld(openedAs);
        // This opens at normal quality, so per CapabilityFlags a 'Qrez' frame asks for a 360×243
        // buffer and special scaling.
        ASSERT_EQ(DecompressSequenceBeginS(&sequence, desc.get(), data.data(), dataSize, decoded.get(), nullptr,
                                           nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec),
                  noErr);
        ASSERT_EQ(DecompressSequenceFrameWhen(sequence, data.data(), dataSize, 0, nullptr, nullptr, nullptr), noErr);
        ASSERT_EQ(CDSequenceEnd(sequence), noErr);

        if (halfSize) {
            // The reference for 'Qrez' is the bars converted straight to '2vuy' by a converter
            // left at its default settings.
            const OwnedWorld expected = NewWorld(k2vuyPixelFormat);
            CFormatConverter to2vuy;
            to2vuy.SetSourceType(k32ARGBPixelFormat);
            to2vuy.SetDestinationType(k2vuyPixelFormat);
            to2vuy.LoadTables();
            ASSERT_EQ(to2vuy.CConvertFrame(source.baseAddr, kWidth, kHeight, source.rowBytes,
                                           PixelsOf(expected).baseAddr, kWidth, kHeight, PixelsOf(expected).rowBytes),
                      0);
            // Two bytes per '2vuy' pixel are compared.
            EXPECT_LE(LargestDifference(PixelsOf(decoded), PixelsOf(expected), 2), c.tolerance);
        } else {
            // All other subtypes decode back to 32-bit ARGB and are compared with the original
            // bars, four bytes per pixel.
            EXPECT_LE(LargestDifference(PixelsOf(decoded), source, 4), c.tolerance);
        }
    }
}

// A half-size frame opened at high quality is interpolated to full size by
// the codec itself, without the sequence's enlarging.
TEST_F(EndToEndTest, HalfSizeAtHighQuality) {
    const OwnedWorld grey = NewWorld(k32ARGBPixelFormat);
    PixMap& source = PixelsOf(grey);
    CFormatConverter painter;
    painter.SetDestinationType(k32ARGBPixelFormat);
    painter.RenderTestPattern(kTestPatternGrayMatte, reinterpret_cast<unsigned char*>(source.baseAddr), kWidth,
                              kHeight, source.rowBytes);
    PixMap* sourcePtr = &source;
    Description desc(0, 0, 0);
    ImageSequence sequence = 0;
    // The grey frame is compressed at normal quality. Only decompression below uses high quality.
    ASSERT_EQ(CompressSequenceBegin(&sequence, &sourcePtr, nullptr, &kFrame, nullptr, 0, kQrezPixelFormat, anyCodec,
                                    codecNormalQuality, 0, 0, nullptr, 0, desc.get()),
              noErr);
    std::vector<char> data(static_cast<size_t>(GetFileFrameSizeForFormat(kQrezPixelFormat, kWidth, kHeight)));
    int32_t dataSize = 0;
    ASSERT_EQ(CompressSequenceFrame(sequence, &sourcePtr, &kFrame, 0, data.data(), &dataSize, nullptr, nullptr),
              noErr);
    CDSequenceEnd(sequence);

    const OwnedWorld decoded = NewWorld(k2vuyPixelFormat);
    // High quality makes the codec do the full-size interpolation itself instead of asking for the
    // half-size buffer.
    ASSERT_EQ(DecompressSequenceBeginS(&sequence, desc.get(), data.data(), dataSize, decoded.get(), nullptr, nullptr,
                                       nullptr, 0, nullptr, 0, codecHighQuality, anyCodec),
              noErr);
    ASSERT_EQ(DecompressSequenceFrameWhen(sequence, data.data(), dataSize, 0, nullptr, nullptr, nullptr), noErr);
    CDSequenceEnd(sequence);
    // Mid grey: Y' 126 (128 through the 1.8 to 2.2 curve), neutral chroma, everywhere.
    const PixMap& pm = PixelsOf(decoded);
    // The rows checked are every 37th, 0 to 481. Each step of x covers one '2vuy' pair of 4 bytes,
    // at byte 2x.
    for (int y = 0; y < kHeight; y += 37) {
        for (int x = 0; x < kWidth; x += 2) {
            const auto* pair = reinterpret_cast<const uint8_t*>(pm.baseAddr + y * pm.rowBytes + 2 * x);
            // In '2vuy' a pair is laid out Cb, Y', Cr, Y'. Byte 0 is checked for neutral chroma
            // (128), and bytes 1 and 3, the pair's two Y' values, must agree within 1.
            ASSERT_NEAR(pair[0], 128, 1) << x << "," << y;
            ASSERT_NEAR(pair[1], pair[3], 1) << x << "," << y;
        }
    }
}

// A sample shorter than what converting it reads is refused, and nothing is
// drawn: one shorter than its rows, and one whose stated size cuts its row
// bytes below a row's pixels, so the last row's pixels run past it.
TEST_F(EndToEndTest, ShortSampleRefused) {
    struct Case {
        OSType subtype;
        int16_t width, height;
        int32_t statedSize;  // the description's, 0 for none
        int32_t sampleSize;
    };
    const int32_t v210Frame = GetFileFrameSizeForFormat(kV210PixelFormat, kWidth, kHeight);
    // The first case is a full 'v210' frame 16 bytes short with no stated size. The second gives a
    // 16×4 '2vuy' frame 115 bytes as both stated and actual size, leaving under 29 bytes a row
    // where 16 pixels take 32.
    const Case kCases[] = {
        {kV210PixelFormat, kWidth, kHeight, 0, v210Frame - 16},
        {k2vuyPixelFormat, 16, 4, 115, 115},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(FourCCText(c.subtype));
        Description desc(c.subtype, c.width, c.height);
        (*desc).dataSize = c.statedSize;
        // The sample buffer holds exactly sampleSize bytes and is made read-only.
        testsupport::GuardedBuffer data(static_cast<size_t>(c.sampleSize));
        data.SetReadOnly(true);
        GWorldPtr world = nullptr;
        const Rect bounds{0, 0, c.height, c.width};
        // The world is made here rather than by NewWorld, because its bounds follow the case and
        // not kFrame.
        ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds), noErr);
        const OwnedWorld decoded(world);
        ImageSequence sequence = 0;
        ASSERT_EQ(DecompressSequenceBeginS(&sequence, desc.get(), data.chars(), c.sampleSize, decoded.get(), nullptr,
                                           nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec),
                  noErr);
        // Beginning the sequence succeeds. The refusal comes at the frame, as codecErr.
        EXPECT_EQ(DecompressSequenceFrameWhen(sequence, data.chars(), c.sampleSize, 0, nullptr, nullptr, nullptr),
                  codecErr);
        CDSequenceEnd(sequence);
        const PixMap& pm = PixelsOf(decoded);
        // Each row's 4 × width pixel bytes must still be 0, as in the newly made world, so nothing
        // was drawn.
        for (int y = 0; y < c.height; ++y) {
            for (int i = 0; i < 4 * c.width; ++i) ASSERT_EQ(pm.baseAddr[y * pm.rowBytes + i], 0) << y;
        }
    }
}
