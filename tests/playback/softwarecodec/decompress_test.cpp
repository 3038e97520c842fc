// Decompression as a sub-codec: the destination types it names, stepping
// aside for the card, the half-size request, and the bands.
#include <gtest/gtest.h>

#include <vector>

#include "base/fourcc.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/toolbox/pixelformat.h"
#include "support/guardedframe.h"
#include "swcodectest.h"

using swcodectest::Description;
using swcodectest::SoftwareCodecTest;

namespace {

// The stand-in for the ports the tests decompress into: the codec only
// compares them.
CGrafPtr PortAt(uintptr_t n) { return reinterpret_cast<CGrafPtr>(n); }

// Unlike the compress fixture, this one does not register the codec. Each test registers it
// itself, so StepsAsideForTheEchoPort can install the card's components first.
class DecompressTest : public SoftwareCodecTest {
protected:
    void SetUp() override {
        SoftwareCodecTest::SetUp();
        quicktime::SetProcessSignature('FTch');
    }

    // The wanted types after preflight into a pixel map of `format`.
    std::vector<OSType> Wanted(ComponentInstance ci, OSType subtype, OSType format, CGrafPtr port = PortAt(0x1000),
                               CodecQ accuracy = codecNormalQuality, CGrafPtr finalPort = nullptr) {
        // The description is always 720×486, which is why the tests expect band minimum and
        // increment of 486.
        Description desc(subtype, 720, 486);
        CodecCapabilities capabilities;
        CodecDecompressParams params;
        params.imageDescription = desc.get();
        params.capabilities = &capabilities;
        params.dstPixMap.pixelFormat = format;
        params.port = port;
        params.finalDestinationPort = finalPort;
        params.accuracy = accuracy;
        // EXPECT rather than ASSERT lets the type list below still be read after a failed
        // preflight.
        EXPECT_EQ(ImageCodecPreflight(ci, &params), noErr);
        // The capabilities and parameters of the most recent preflight are kept for later checks,
        // such as requestedBufferWidth.
        lastCapabilities = capabilities;
        lastParams = params;
        std::vector<OSType> types;
        // wantedDestinationPixelTypes is a handle to a list ended by 0. When the codec steps aside
        // the list is empty, and the result is an empty vector.
        for (OSType* t = *params.wantedDestinationPixelTypes; *t; ++t) types.push_back(*t);
        return types;
    }

    CodecCapabilities lastCapabilities;
    CodecDecompressParams lastParams;
};

using Types = std::vector<OSType>;

}  // namespace

TEST_F(DecompressTest, WantedTypesBySubtype) {
    RegisterSoftwareCodec();
    struct Case {
        OSType subtype;
        Types wanted;
    };
    // The order within each list matters, because the comparison is of whole vectors.
    const Case kCases[] = {
        {kV210PixelFormat, {k32ARGBPixelFormat, k2vuyPixelFormat, k64ARGBPixelFormat}},
        {k2VuyCodecType, {k32ARGBPixelFormat, k2vuyPixelFormat, k64ARGBPixelFormat}},
        // Nothing converts a half-size frame into anything but '2vuy'.
        {kQrezPixelFormat, {k2vuyPixelFormat}},
        {kR10kPixelFormat, {k32ARGBPixelFormat, k64ARGBPixelFormat, k4444YpCbCrA32RPixelFormat}},
        {kR10gPixelFormat, {k32ARGBPixelFormat, k64ARGBPixelFormat, k4444YpCbCrA32RPixelFormat}},
    };
    for (const Case& c : kCases) {
        const ComponentInstance ci = Open(decompressorComponentType, c.subtype);
        // The destination here is 32-bit ARGB. The list shows every type the codec will convert
        // this subtype into, not just that one.
        EXPECT_EQ(Wanted(ci, c.subtype, k32ARGBPixelFormat), c.wanted) << FourCCText(c.subtype);
        // Bands of the description's full 486 lines mean each frame is drawn in a single band.
        EXPECT_EQ(lastCapabilities.bandMin, 486);
        EXPECT_EQ(lastCapabilities.bandInc, 486);
        // The card's own type goes to the card's codec.
        EXPECT_EQ(Wanted(ci, c.subtype, 'TarX'), Types{}) << FourCCText(c.subtype);
    }
}

// With the card's codecs installed, the video output's echo port is drawn
// by the card's playback codec; other ports are the codec's.
TEST_F(DecompressTest, StepsAsideForTheEchoPort) {
    // The echo port is 0x2000. Wanted defaults to 0x1000, and 0x3000 stands for any other port.
    const CGrafPtr echo = PortAt(0x2000);
    // The card components are installed for 'v210', the subtype opened below, and before the codec
    // is registered. They remain installed for the whole test.
    swcodectest::CardComponents card(kV210PixelFormat, echo);
    RegisterSoftwareCodec();
    const ComponentInstance ci = Open(decompressorComponentType, kV210PixelFormat);
    // The instance finds a video output only because the card's playback codec matches its
    // subtype.
    EXPECT_NE(Globals(ci)->videoOutput, nullptr);
    EXPECT_EQ(Wanted(ci, kV210PixelFormat, k2vuyPixelFormat, echo), Types{});
    // Any other port gets the same three types as in WantedTypesBySubtype.
    EXPECT_EQ(Wanted(ci, kV210PixelFormat, k2vuyPixelFormat, PortAt(0x3000)).size(), 3u);

    // The port drawn on may be the final destination of an offscreen one.
    EXPECT_EQ(Wanted(ci, kV210PixelFormat, k2vuyPixelFormat, PortAt(0x3000), codecNormalQuality, echo), Types{});
}

// Without the card's playback codec the video output is never asked.
TEST_F(DecompressTest, NoVideoOutputWithoutThePlaybackCodec) {
    const CGrafPtr echo = PortAt(0x2000);
    // The card here is set up for 'R10k' while a 'v210' instance is opened, so this instance has
    // no matching playback codec.
    swcodectest::CardComponents card(kR10kPixelFormat, echo);
    RegisterSoftwareCodec();
    const ComponentInstance ci = Open(decompressorComponentType, kV210PixelFormat);
    EXPECT_EQ(Globals(ci)->videoOutput, nullptr);
    // With no video output, even the echo port gets the full list of three types.
    EXPECT_EQ(Wanted(ci, kV210PixelFormat, k2vuyPixelFormat, echo).size(), 3u);
}

// Below high quality a half-size frame asks for a buffer of its stored
// size; 10-bit RGB into ARGB scales.
TEST_F(DecompressTest, CapabilityFlags) {
    RegisterSoftwareCodec();
    const ComponentInstance qrez = Open(decompressorComponentType, kQrezPixelFormat);
    // At normal quality a 'Qrez' frame asks for special scaling and a buffer half of 720×486 in
    // each direction, which is 360×243.
    Wanted(qrez, kQrezPixelFormat, k2vuyPixelFormat, PortAt(0x1000), codecNormalQuality);
    EXPECT_TRUE(lastCapabilities.flags & codecWantsSpecialScaling);
    EXPECT_EQ(lastParams.requestedBufferWidth, 360);
    EXPECT_EQ(lastParams.requestedBufferHeight, 243);
    // High quality clears the special-scaling request for the same subtype and destination.
    Wanted(qrez, kQrezPixelFormat, k2vuyPixelFormat, PortAt(0x1000), codecHighQuality);
    EXPECT_FALSE(lastCapabilities.flags & codecWantsSpecialScaling);

    const ComponentInstance r10k = Open(decompressorComponentType, kR10kPixelFormat);
    Wanted(r10k, kR10kPixelFormat, k32ARGBPixelFormat);
    // Only the 32-bit ARGB destination lets the 'R10k' decoder scale; 64-bit ARGB does not.
    EXPECT_TRUE(lastCapabilities.flags & codecCanScale);
    Wanted(r10k, kR10kPixelFormat, k64ARGBPixelFormat);
    EXPECT_FALSE(lastCapabilities.flags & codecCanScale);
}

// The description's gamma and matrix reach the converter.
TEST_F(DecompressTest, PreflightSetsTheConverter) {
    RegisterSoftwareCodec();
    const ComponentInstance ci = Open(decompressorComponentType, kV210PixelFormat);
    Description desc(kV210PixelFormat, 1920, 1080);
    // The record's fields are the parameter type and then primaries, transfer function and matrix,
    // all 1, on a 1920×1080 frame.
    NCLCColorInfoImageDescriptionExtension colour{kNCLCColorParamType, 1, 1, 1};
    // The record is byte-swapped to its stored order before it is added, the inverse of what
    // StoredExtension does on reading.
    EndianSwapNCLC(&colour);
    ASSERT_EQ(AddImageDescExtension(desc.get(), kColorInfoImageDescriptionExtension, sizeof colour, &colour), noErr);
    CodecCapabilities capabilities;
    CodecDecompressParams params;
    params.imageDescription = desc.get();
    params.capabilities = &capabilities;
    // With no pixel format set, a size of 32 leads the codec to pick 32-bit ARGB as the
    // destination.
    params.dstPixMap.pixelSize = 32;  // no format: the size names it
    ASSERT_EQ(ImageCodecPreflight(ci, &params), noErr);
    const CFormatConverter& converter = *Globals(ci)->converter;
    EXPECT_EQ(converter.GetSourceType(), kV210PixelFormat);
    EXPECT_EQ(converter.GetDestinationType(), k32ARGBPixelFormat);
    EXPECT_EQ(converter.GetMatrixType(), 1);
    // Transfer function 1 in the record sets the source gamma to Rec. 709.
    EXPECT_EQ(converter.GetSourceGamma(), kGammaRec709Fixed);
    EXPECT_EQ(converter.GetLUTType(), kGammaLUT);
}

// Begin band points the record at the destination rectangle and keeps what
// draw band needs; a frame shorter than its description is refused there
// and not read past its end.
TEST_F(DecompressTest, BandsAndShortSamples) {
    RegisterSoftwareCodec();
    const ComponentInstance ci = Open(decompressorComponentType, kV210PixelFormat);
    constexpr int kWidth = 48, kHeight = 4;
    // The source frame is 48 'v210' pixels wide and 4 rows high. frameBytes is the exact size a
    // whole sample must have.
    const int32_t srcRowBytes = GetRowBytesForFormat(kV210PixelFormat, kWidth, kHeight, 0, 32);
    const int32_t frameBytes = srcRowBytes * kHeight;
    Description desc(kV210PixelFormat, kWidth, kHeight);
    // The destination holds 6 '2vuy' rows of 96 bytes each, 576 bytes in total, two more rows than
    // the frame.
    std::vector<char> pixels(static_cast<size_t>(2 * kWidth * (kHeight + 2)));
    CodecCapabilities capabilities;
    CodecDecompressParams params;
    params.imageDescription = desc.get();
    params.capabilities = &capabilities;
    params.dstPixMap.baseAddr = pixels.data();
    params.dstPixMap.rowBytes = 2 * kWidth;
    params.dstPixMap.bounds = {0, 0, kHeight + 2, kWidth};
    params.dstPixMap.pixelSize = 16;
    params.dstPixMap.pixelFormat = k2vuyPixelFormat;
    // The destination rectangle starts at row 2, so begin band should move the band's base down by
    // two rows: 2 × 96 = 192 bytes.
    params.dstRect = {2, 0, kHeight + 2, kWidth};
    ASSERT_EQ(ImageCodecPreflight(ci, &params), noErr);
    ImageSubCodecDecompressCapabilities sub;
    ASSERT_EQ(ImageCodecInitialize(ci, &sub), noErr);
    // The record is 40 bytes. The other tests allocate this same size as a literal.
    EXPECT_EQ(sub.decompressRecordSize, 40);
    EXPECT_TRUE(sub.canAsync);

    // There are two passes: a sample of exactly the frame's size, then one a single byte short.
    for (const int32_t dataSize : {frameBytes, frameBytes - 1}) {
        SCOPED_TRACE(dataSize);
        // The buffer holds exactly dataSize bytes of 0x55 and is made read-only before any codec
        // call.
        testsupport::GuardedBuffer data(static_cast<size_t>(dataSize));
        std::fill(data.data(), data.data() + dataSize, 0x55);
        data.SetReadOnly(true);
        std::vector<char> record(static_cast<size_t>(sub.decompressRecordSize));
        ImageSubCodecDecompressRecord band;
        band.baseAddr = pixels.data();
        band.rowBytes = params.dstPixMap.rowBytes;
        band.codecData = data.chars();
        band.userDecompressRecord = record.data();
        // bufferSize carries the sample's length into begin band. Draw band then refuses the short
        // one with codecErr.
        params.bufferSize = dataSize;
        ASSERT_EQ(ImageCodecBeginBand(ci, &params, &band, 0), noErr);
        // The base moves from the pixel map's origin to the first row of the destination
        // rectangle.
        EXPECT_EQ(band.baseAddr, pixels.data() + 2 * params.dstPixMap.rowBytes);
        EXPECT_EQ(band.frameType, 1);
        // Both passes succeed at begin band. Only draw band tells the whole sample from the short
        // one.
        EXPECT_EQ(ImageCodecDrawBand(ci, &band), dataSize == frameBytes ? noErr : codecErr);
    }
}

// 'R10k' frames take video-range levels from their 'Rnge' tag, except into
// 'b64a', which always takes the full range.
TEST_F(DecompressTest, RGB10LevelsFromTheRangeTag) {
    RegisterSoftwareCodec();
    const ComponentInstance ci = Open(decompressorComponentType, kR10kPixelFormat);
    struct Case {
        uint32_t range;
        OSType destination;
        int black, white;
    };
    // A range of 1 gives 64–940 into 32-bit ARGB and 0 gives 0–1023. Into 64-bit ARGB, range 1
    // still gives 0–1023.
    constexpr Case kCases[] = {{1, k32ARGBPixelFormat, 64, 940},
                               {0, k32ARGBPixelFormat, 0, 1023},
                               {1, k64ARGBPixelFormat, 0, 1023}};
    for (const Case& c : kCases) {
        Description desc(kR10kPixelFormat, 16, 2);
        RangeImageDescriptionExtension range{c.range};
        EndianSwapRNGE(&range);
        AddImageDescExtension(desc.get(), kRangeImageDescriptionExtension, sizeof range, &range);
        // The source is 16×2 pixels at 4 bytes each, 128 bytes. The destination is sized for
        // 8-byte pixels, 256 bytes, so it fits either format.
        std::vector<char> src(16 * 4 * 2), dst(16 * 8 * 2);
        CodecCapabilities capabilities;
        CodecDecompressParams params;
        params.imageDescription = desc.get();
        params.capabilities = &capabilities;
        params.bufferSize = static_cast<int32_t>(src.size());
        params.dstPixMap.baseAddr = dst.data();
        // The row bytes are 16 × 8 = 128 for 64-bit ARGB and 16 × 4 = 64 for 32-bit.
        params.dstPixMap.rowBytes = c.destination == k64ARGBPixelFormat ? 128 : 64;
        params.dstPixMap.bounds = {0, 0, 2, 16};
        params.dstPixMap.pixelSize = c.destination == k64ARGBPixelFormat ? 64 : 32;
        params.dstPixMap.pixelFormat = c.destination;
        params.dstRect = params.dstPixMap.bounds;
        ASSERT_EQ(ImageCodecPreflight(ci, &params), noErr);
        std::vector<char> record(40);
        ImageSubCodecDecompressRecord band;
        band.baseAddr = dst.data();
        band.rowBytes = params.dstPixMap.rowBytes;
        band.codecData = src.data();
        band.userDecompressRecord = record.data();
        ASSERT_EQ(ImageCodecBeginBand(ci, &params, &band, 0), noErr);
        ASSERT_EQ(ImageCodecDrawBand(ci, &band), noErr);
        // The source levels are read after draw band, once the range tag has been applied for this
        // destination.
        EXPECT_EQ(Globals(ci)->converter->GetSourceBlackLevel(), c.black) << c.range;
        EXPECT_EQ(Globals(ci)->converter->GetSourceWhiteLevel(), c.white) << c.range;
    }
}

// A band the converter cannot draw reports why: a half-size frame only
// becomes '2vuy'.
TEST_F(DecompressTest, ConversionErrorsAreReported) {
    RegisterSoftwareCodec();
    // 'Qrez' is opened at high quality and aimed at 32-bit ARGB. Preflight still succeeds, and the
    // missing pair shows up only when drawing.
    const ComponentInstance ci = Open(decompressorComponentType, kQrezPixelFormat);
    Description desc(kQrezPixelFormat, 16, 4);
    // The source is 16×2 = 32 bytes. The destination is 16×4 pixels at 4 bytes, 256 bytes.
    std::vector<char> src(16 * 2), dst(16 * 4 * 4);
    CodecCapabilities capabilities;
    CodecDecompressParams params;
    params.imageDescription = desc.get();
    params.capabilities = &capabilities;
    params.accuracy = codecHighQuality;
    params.bufferSize = static_cast<int32_t>(src.size());
    params.dstPixMap.baseAddr = dst.data();
    params.dstPixMap.rowBytes = 64;
    params.dstPixMap.bounds = {0, 0, 4, 16};
    params.dstPixMap.pixelSize = 32;
    params.dstPixMap.pixelFormat = k32ARGBPixelFormat;
    params.dstRect = params.dstPixMap.bounds;
    ASSERT_EQ(ImageCodecPreflight(ci, &params), noErr);
    std::vector<char> record(40);
    ImageSubCodecDecompressRecord band;
    band.baseAddr = dst.data();
    band.rowBytes = 64;
    band.codecData = src.data();
    band.userDecompressRecord = record.data();
    ASSERT_EQ(ImageCodecBeginBand(ci, &params, &band, 0), noErr);
    // The converter's own no-pair error is passed through unchanged, not turned into codecErr.
    EXPECT_EQ(ImageCodecDrawBand(ci, &band), kFormatConverterNoPairErr);
    band.baseAddr = nullptr;  // a destination without pixels
    // The same band with a null base address returns codecErr instead.
    EXPECT_EQ(ImageCodecDrawBand(ci, &band), codecErr);
}
