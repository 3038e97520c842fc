// Compression: the set-up, the band, and the tags of the description.
#include <gtest/gtest.h>

#include <vector>

#include "base/fourcc.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/pixelformat.h"
#include "swcodectest.h"

using swcodectest::Description;
using swcodectest::StoredExtension;
using swcodectest::SoftwareCodecTest;

namespace {

// Before each test this fixture sets up the base fixture, sets the process signature and registers
// the software codec. Band keeps its source and data buffers as members, so a test can still
// inspect them after the call returns.
class CompressTest : public SoftwareCodecTest {
protected:
    void SetUp() override {
        SoftwareCodecTest::SetUp();
        // All three fixtures in these tests set this same process signature.
        quicktime::SetProcessSignature('FTch');
        RegisterSoftwareCodec();
    }

    // One whole-frame band from an ARGB source of the description's size
    // into a buffer of `room` bytes.
    ComponentResult Band(ComponentInstance ci, Description& desc, int16_t pixelSize = 32, int32_t room = -1) {
        // Dereferencing the description gives its record. Width and height come from there, so the
        // source always matches the frame being described.
        const int width = (*desc).width, height = (*desc).height;
        // The source has four bytes per pixel and is filled with zeros, even when pixelSize says
        // 24. For example, 16×486 gives 31104 bytes.
        source.assign(static_cast<size_t>(4 * width * height), 0);
        const int32_t frameSize = GetFileFrameSizeForFormat((*desc).cType, width, height);
        // The buffer keeps at least one byte, so it still has storage when the frame size comes
        // back as zero or less.
        data.assign(static_cast<size_t>(std::max(frameSize, 1)), 0);
        CodecCapabilities capabilities;
        CodecCompressParams params;
        params.imageDescription = desc.get();
        params.capabilities = &capabilities;
        // Setting both flags marks the call as a whole frame in one band. WholeFramesOnly shows
        // that the first-band flag alone is refused with codecSpoolErr.
        params.conditionFlags = codecConditionFirstBand | codecConditionLastBand;
        params.data = data.data();
        // A negative room, the default, offers exactly one frame. NoRoomIsAnError passes 0 and 100
        // to make the buffer too small.
        params.bufferSize = room < 0 ? frameSize : room;
        params.srcPixMap.baseAddr = source.data();
        params.srcPixMap.rowBytes = 4 * width;
        // The bounds are top, left, bottom, right, so the rectangle spans height rows and width
        // columns from the origin.
        params.srcPixMap.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        params.srcPixMap.pixelSize = pixelSize;
        // Only a 32-bit map names a pixel format. Any other size leaves the format at 0.
        params.srcPixMap.pixelFormat = pixelSize == 32 ? k32ARGBPixelFormat : 0;
        // Similarity is set to 99 before the call so a test can see whether the codec overwrote
        // it. TwentyFourBitSourceFails expects 0 afterwards.
        params.similarity = 99;
        const ComponentResult result = ImageCodecBandCompress(ci, &params);
        lastSimilarity = params.similarity;
        return result;
    }

    // Band reassigns both buffers on each call, so they hold only the latest band's source and
    // output.
    std::vector<char> source, data;
    Fixed lastSimilarity = 0;
};

// Reads the stored colour-info extension, and fails the test if it is missing. When it is missing
// the value-initialised record is returned, so a following field check fails too.
NCLCColorInfoImageDescriptionExtension Colour(const Description& desc) {
    NCLCColorInfoImageDescriptionExtension colour{};
    EXPECT_TRUE(StoredExtension(desc, kColorInfoImageDescriptionExtension, colour, EndianSwapNCLC));
    return colour;
}

// Returns false both when the gamma extension is absent and when its value differs, so
// EXPECT_FALSE cannot tell these two cases apart.
bool HasGamma(const Description& desc, Fixed expected) {
    GammaImageDescriptionExtension gamma{};
    return StoredExtension(desc, kGammaImageDescriptionExtension, gamma, EndianSwapGAMA) && gamma.gamma == expected;
}

}  // namespace

// Rows of the stored formats hold whole groups: 1920 'v210' pixels ask for
// 12 more (1920 mod 18), 720 for none.
TEST_F(CompressTest, ExtendWidth) {
    struct Case {
        OSType subtype;
        int16_t width;
        int16_t extend;
    };
    // Each entry pairs a subtype and width with the row extension the pre-compress should report
    // for 1080 lines.
    constexpr Case kCases[] = {{kV210PixelFormat, 1920, 12}, {kV210PixelFormat, 720, 0}, {k2vuyPixelFormat, 721, 1},
                               {kQrezPixelFormat, 722, 2},   {kR10kPixelFormat, 721, 5}};
    for (const Case& c : kCases) {
        // Each case opens its own compressor instance, so no setting carries over from the
        // previous case.
        const ComponentInstance ci = Open(compressorComponentType, c.subtype);
        Description desc(c.subtype, c.width, 1080);
        CodecCapabilities capabilities;
        // Starting at 5 means the expected results of 0 and 1 prove the codec overwrote the field.
        capabilities.extendWidth = 5;
        CodecCompressParams params;
        params.imageDescription = desc.get();
        params.capabilities = &capabilities;
        params.srcPixMap.pixelFormat = k32ARGBPixelFormat;
        ASSERT_EQ(ImageCodecPreCompress(ci, &params), noErr);
        EXPECT_EQ(capabilities.extendWidth, c.extend) << FourCCText(c.subtype) << " " << c.width;
        // A minimum band equal to the full 1080 lines means the codec takes the frame in one band.
        EXPECT_EQ(capabilities.bandMin, 1080);
        // With a 32-bit ARGB source every subtype here asks for 32-bit pixels. Compare
        // SourceTypeAskedFor, where a direct source gets 0 instead.
        EXPECT_EQ(capabilities.wantedPixelSize, 32);
    }
    const ComponentInstance ci = Open(compressorComponentType, kV210PixelFormat);
    // The extra constructor argument 16 makes pre-compress refuse the description. No source pixel
    // format is set in this call.
    Description deep(kV210PixelFormat, 720, 486, 16);
    CodecCapabilities capabilities;
    CodecCompressParams params;
    params.imageDescription = deep.get();
    params.capabilities = &capabilities;
    EXPECT_EQ(ImageCodecPreCompress(ci, &params), codecConditionErr);
}

// A source the converter takes directly is asked for as it is; one it has
// no pair for comes as 32-bit ARGB.
TEST_F(CompressTest, SourceTypeAskedFor) {
    struct Case {
        OSType subtype, source;
        bool direct;
    };
    // Whether a source is direct depends on the pair, not on the source alone. For example, '2vuy'
    // is direct for both 'v210' and 'Qrez', while 64-bit ARGB is direct only for 'v210'.
    constexpr Case kCases[] = {
        {kV210PixelFormat, k2vuyPixelFormat, true},    {kV210PixelFormat, k64ARGBPixelFormat, true},
        {kR10kPixelFormat, k4444YpCbCrA32RPixelFormat, true}, {kV210PixelFormat, k4444YpCbCrA32RPixelFormat, false},
        {kQrezPixelFormat, k4444YpCbCrA32RPixelFormat, false}, {kQrezPixelFormat, k64ARGBPixelFormat, false},
        {kQrezPixelFormat, k2vuyPixelFormat, true},    {kR10gPixelFormat, k32RGBAPixelFormat, false},
    };
    for (const Case& c : kCases) {
        const ComponentInstance ci = Open(compressorComponentType, c.subtype);
        Description desc(c.subtype, 720, 486);
        CodecCapabilities capabilities;
        CodecCompressParams params;
        params.imageDescription = desc.get();
        params.capabilities = &capabilities;
        params.srcPixMap.pixelFormat = c.source;
        ASSERT_EQ(ImageCodecPreCompress(ci, &params), noErr);
        // The 0u literal keeps the comparison unsigned, matching OSType.
        EXPECT_EQ(params.wantedSourcePixelType, c.direct ? c.source : 0u)
            << FourCCText(c.source) << " to " << FourCCText(c.subtype);
        // A direct source asks for no pixel size (0). Any other source asks for 32 bits.
        EXPECT_EQ(capabilities.wantedPixelSize, c.direct ? 0 : 32);
    }
}

// A 24-bit pixel map cannot be read: the codec error, and the last band's
// description is still tagged, with no data.
TEST_F(CompressTest, TwentyFourBitSourceFails) {
    const ComponentInstance ci = Open(compressorComponentType, kV210PixelFormat);
    // The data size and depth are set beforehand so the checks below show the failed band
    // rewriting both fields.
    Description desc(kV210PixelFormat, 64, 486);
    (*desc).dataSize = 1234;
    (*desc).depth = 32;
    EXPECT_EQ(Band(ci, desc, 24), codecErr);
    // The failed band leaves the data size at 0 and copies the pixel map's 24 into the depth.
    EXPECT_EQ((*desc).dataSize, 0);
    EXPECT_EQ((*desc).depth, 24);
    EXPECT_EQ(lastSimilarity, 0);
    // Even a failed band gets the standard-definition colour record; 486 lines gives primaries 6,
    // as in DescriptionTags.
    EXPECT_EQ(Colour(desc).primaries, 6);
}

// A source the converter cannot take is reported, not saved as a frame.
TEST_F(CompressTest, ConversionErrorsAreReported) {
    const ComponentInstance ci = Open(compressorComponentType, kV210PixelFormat);
    // A 64×4 frame takes 64×4×4 = 1024 bytes of source at 256 bytes a row, which matches rowBytes
    // below.
    Description desc(kV210PixelFormat, 64, 4);
    source.assign(64 * 4 * 4, 0);
    data.assign(static_cast<size_t>(GetFileFrameSizeForFormat(kV210PixelFormat, 64, 4)), 0);
    // Unlike Band, this sets no capabilities; the error comes from the source's format alone.
    CodecCompressParams params;
    params.imageDescription = desc.get();
    params.conditionFlags = codecConditionFirstBand | codecConditionLastBand;
    params.data = data.data();
    params.bufferSize = static_cast<int32_t>(data.size());
    params.srcPixMap.baseAddr = source.data();
    params.srcPixMap.rowBytes = 256;
    params.srcPixMap.bounds = {0, 0, 4, 64};
    params.srcPixMap.pixelSize = 32;
    // An RGBA source is one the 'v210' converter has no entry for, so the band returns the
    // converter's own error code.
    params.srcPixMap.pixelFormat = k32RGBAPixelFormat;
    EXPECT_EQ(ImageCodecBandCompress(ci, &params), kFormatConverterUnknownSourceErr);
    // The output buffer must stay all zeros: nothing is written when conversion fails.
    EXPECT_EQ(data, std::vector<char>(data.size(), 0));
}

// The three calls run in order on one parameter block, and each changes one thing.
TEST_F(CompressTest, WholeFramesOnly) {
    const ComponentInstance ci = Open(compressorComponentType, kV210PixelFormat);
    Description desc(kV210PixelFormat, 64, 2);
    CodecCompressParams params;
    params.imageDescription = desc.get();
    params.conditionFlags = codecConditionFirstBand;
    // A first band that is not also the last band is refused before anything else is looked at.
    EXPECT_EQ(ImageCodecBandCompress(ci, &params), codecSpoolErr);
    params.conditionFlags = codecConditionFirstBand | codecConditionLastBand;
    EXPECT_EQ(ImageCodecBandCompress(ci, &params), paramErr);  // nowhere to store the frame
    params.imageDescription = nullptr;
    // With both a null description and no data buffer, the result is codecConditionErr rather than
    // paramErr.
    EXPECT_EQ(ImageCodecBandCompress(ci, &params), codecConditionErr);
}

// Without room for the frame nothing is converted, and that is an error
// even when no room was stated at all.
TEST_F(CompressTest, NoRoomIsAnError) {
    const ComponentInstance ci = Open(compressorComponentType, kR10kPixelFormat);
    // Both rooms are too small for the frame. A fresh description is built each pass, while the
    // codec instance is shared.
    for (const int32_t room : {0, 100}) {
        Description desc(kR10kPixelFormat, 64, 4);
        EXPECT_EQ(Band(ci, desc, 32, room), codecSizeErr) << room;
        // Band zero-fills data before the call, so all zeros means nothing was converted into it.
        EXPECT_EQ(data, std::vector<char>(data.size(), 0)) << room;
    }
}

// The colour record by the picture's height, and the range of 'R10k'.
TEST_F(CompressTest, DescriptionTags) {
    struct Case {
        int16_t height;
        uint16_t primaries, transfer, matrix;
        bool gamma;
    };
    // The 486- and 576-line frames get the standard-definition records, primaries 6 and 5, and a
    // gamma tag. The 720- and 1080-line frames get 1, 1, 1 and no gamma tag.
    constexpr Case kCases[] = {
        {486, 6, 2, 6, true}, {576, 5, 2, 6, true}, {720, 1, 1, 1, false}, {1080, 1, 1, 1, false},
    };
    const ComponentInstance ci = Open(compressorComponentType, kR10kPixelFormat);
    for (const Case& c : kCases) {
        Description desc(kR10kPixelFormat, 16, c.height);
        ASSERT_EQ(Band(ci, desc), noErr) << c.height;
        const NCLCColorInfoImageDescriptionExtension colour = Colour(desc);
        EXPECT_EQ(colour.colorParamType, kNCLCColorParamType);
        EXPECT_EQ(colour.primaries, c.primaries) << c.height;
        EXPECT_EQ(colour.transferFunction, c.transfer) << c.height;
        EXPECT_EQ(colour.matrix, c.matrix) << c.height;
        EXPECT_EQ(HasGamma(desc, kGammaCCIR601Fixed), c.gamma) << c.height;
        // A successful band sets dataSize to the full stored frame size for the subtype and
        // dimensions.
        EXPECT_EQ((*desc).dataSize, GetFileFrameSizeForFormat(kR10kPixelFormat, 16, c.height));
        RangeImageDescriptionExtension range{};
        ASSERT_TRUE(StoredExtension(desc, kRangeImageDescriptionExtension, range, EndianSwapRNGE));
        // Every 'R10k' frame, whatever its height, is tagged with range 1.
        EXPECT_EQ(range.range, 1u);
    }
    // No range tag but for 'R10k'.
    const ComponentInstance r10g = Open(compressorComponentType, kR10gPixelFormat);
    Description desc(kR10gPixelFormat, 16, 486);
    ASSERT_EQ(Band(r10g, desc), noErr);
    RangeImageDescriptionExtension range{};
    EXPECT_FALSE(StoredExtension(desc, kRangeImageDescriptionExtension, range, EndianSwapRNGE));
}

// A colour record given through the property is stored; its Rec. 601
// transfer function adds 2.2 in standard definition and becomes Rec. 709 in
// high definition, and its matrix picks the converter's.
TEST_F(CompressTest, ColourPropertyTagsTheDescription) {
    const ComponentInstance ci = Open(compressorComponentType, kV210PixelFormat);
    // The given record is the colour parameter type followed by primaries 9, transfer function 2
    // and matrix 1.
    const NCLCColorInfoImageDescriptionExtension given{kNCLCColorParamType, 9, 2, 1};
    // The record is set through the component-property selector before any band, with its size
    // passed alongside.
    ASSERT_EQ(CallComponent(ci, kQTSetComponentPropertySelect, OSType{'KeyG'}, OSType{'nclc'},
                            uint32_t{sizeof given}, &given),
              noErr);
    Description sd(kV210PixelFormat, 48, 486);
    ASSERT_EQ(Band(ci, sd), noErr);
    // The given primaries, 9, are stored as they are, rather than the 6 a 486-line frame would
    // otherwise get.
    EXPECT_EQ(Colour(sd).primaries, 9);
    EXPECT_EQ(Colour(sd).transferFunction, 2);
    EXPECT_TRUE(HasGamma(sd, kGammaCCIR601Fixed));
    // The converter's matrix comes from the given record's matrix, 1, not from the frame's height.
    EXPECT_EQ(Globals(ci)->converter->GetMatrixType(), 1);

    // The same instance keeps the property, so the high-definition band still uses the given
    // record but changes its transfer function to 1.
    Description hd(kV210PixelFormat, 48, 1080);
    ASSERT_EQ(Band(ci, hd), noErr);
    EXPECT_EQ(Colour(hd).transferFunction, 1);
    EXPECT_FALSE(HasGamma(hd, kGammaCCIR601Fixed));
}

// Without a colour record the converter follows the picture's height.
TEST_F(CompressTest, ConverterByHeight) {
    const ComponentInstance ci = Open(compressorComponentType, kR10kPixelFormat);
    Description sd(kR10kPixelFormat, 16, 576);
    ASSERT_EQ(Band(ci, sd), noErr);
    // The reference is taken once and read after both bands.
    const CFormatConverter& converter = *Globals(ci)->converter;
    EXPECT_EQ(converter.GetMatrixType(), 6);
    EXPECT_EQ(converter.GetDestinationGamma(), kGammaCCIR601Fixed);
    // Standard definition writes 10-bit video-range levels, 64 for black and 940 for white.
    EXPECT_EQ(converter.GetDestinationBlackLevel(), 64);
    EXPECT_EQ(converter.GetDestinationWhiteLevel(), 940);
    // 578 lines already counts as high definition, giving matrix 1 and Rec. 709 gamma.
    Description hd(kR10kPixelFormat, 16, 578);
    // Clearing the videoRange option before this band switches the destination levels to the full
    // 0–1023 range.
    Globals(ci)->options.videoRange = 0;
    ASSERT_EQ(Band(ci, hd), noErr);
    EXPECT_EQ(converter.GetMatrixType(), 1);
    EXPECT_EQ(converter.GetDestinationGamma(), kGammaRec709Fixed);
    EXPECT_EQ(converter.GetDestinationBlackLevel(), 0);
    EXPECT_EQ(converter.GetDestinationWhiteLevel(), 1023);
}
