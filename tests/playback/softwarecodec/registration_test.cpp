// Registration by host, the dispatch tables and the component manager's
// calls.
#include <gtest/gtest.h>

#include <string>

#include "base/fourcc.h"
#include "componentsupport/media/pixelformats.h"
#include "swcodectest.h"

using swcodectest::SoftwareCodecTest;

namespace {

// The six subtypes checked under each host, covering the decompressor and the compressor.
constexpr OSType kSubtypes[] = {kV210PixelFormat, k2vuyPixelFormat, k2VuyCodecType,
                                kQrezPixelFormat, kR10kPixelFormat, kR10gPixelFormat};

// Only '2vuy' and 'v210' depend on the host. The '2vuy' codec type k2VuyCodecType is a separate
// subtype and always registers.
bool AlwaysRegisters(OSType subtype) { return subtype != k2vuyPixelFormat && subtype != kV210PixelFormat; }

}  // namespace

// '2vuy' and 'v210' register only in the listed hosts; the others always.
TEST_F(SoftwareCodecTest, RegistersByHost) {
    struct Host {
        OSType signature;
        bool listed;
    };
    for (const Host& host : {Host{'FTch', true}, Host{'pRiz', true}, Host{'KeyG', false}, Host{'TVOD', false}}) {
        SCOPED_TRACE(FourCCText(host.signature));
        // Each host gets a fresh registry. The base decompressor is registered first and the
        // signature is set before registering, since both are read at registration.
        quicktime::ResetComponentsForTests();
        quicktime::RegisterBaseImageDecompressor();
        quicktime::SetProcessSignature(host.signature);
        // Each registered subtype gives a decompressor and a compressor: 6 * 2 = 12 in a listed
        // host, and 4 * 2 = 8 without '2vuy' and 'v210'.
        EXPECT_EQ(RegisterSoftwareCodec(), host.listed ? 12 : 8);
        for (OSType type : {decompressorComponentType, compressorComponentType}) {
            for (OSType subtype : kSubtypes) {
                EXPECT_EQ(Find(type, subtype) != nullptr, host.listed || AlwaysRegisters(subtype))
                    << FourCCText(type) << " " << FourCCText(subtype);
            }
        }
    }
}

// Every instance needs the base decompressor as its delegate.
TEST_F(SoftwareCodecTest, NothingRegistersWithoutTheBaseDecompressor) {
    quicktime::ResetComponentsForTests();
    // Without the base decompressor in the registry, registration adds nothing and returns 0.
    EXPECT_EQ(RegisterSoftwareCodec(), 0);
}

TEST_F(SoftwareCodecTest, OpensWithItsSubtypeAndDefaults) {
    RegisterSoftwareCodec();
    for (OSType subtype : {kR10kPixelFormat, kR10gPixelFormat, kQrezPixelFormat}) {
        const ComponentInstance ci = Open(compressorComponentType, subtype);
        const CodecGlobals* glob = Globals(ci);
        ASSERT_NE(glob, nullptr);
        EXPECT_EQ(glob->subtype, subtype);
        EXPECT_EQ(glob->componentType, compressorComponentType);
        // Both self and target are the instance itself. The host comes from the fixture's 'TVOD'
        // signature, and the video output stays null because no card components are registered.
        EXPECT_EQ(glob->self, ci);
        EXPECT_EQ(glob->target, ci);
        EXPECT_EQ(glob->hostApplication, OSType{'TVOD'});
        EXPECT_EQ(glob->videoOutput, nullptr);
        EXPECT_EQ(glob->options.manufacturer, OSType{'ZebV'});
        EXPECT_EQ(glob->options.version, 1u);
        EXPECT_EQ(glob->options.videoRange, subtype == kR10kPixelFormat ? 1u : 0u);
        EXPECT_EQ(glob->options.byteOrder, 1u);
        EXPECT_FALSE(glob->colorInfoSet);
    }
}

// A failed open frees what it had made.
TEST_F(SoftwareCodecTest, OpenWithoutMemoryFails) {
    RegisterSoftwareCodec();
    const Component codec = Find(decompressorComponentType, kR10kPixelFormat);
    // Allocations fail while `failing` is in scope; a count of 0 instances afterwards shows the
    // failed open left nothing open.
    quicktime::ScopedAllocationFailure failing;
    ComponentInstance ci = nullptr;
    EXPECT_NE(OpenAComponent(codec, &ci), noErr);
    EXPECT_EQ(CountComponentInstances(codec), 0);
}

TEST_F(SoftwareCodecTest, RefusesDelegatesAndAnswersCanDo) {
    RegisterSoftwareCodec();
    const ComponentInstance r10k = Open(decompressorComponentType, kR10kPixelFormat);
    const ComponentInstance qrez = Open(decompressorComponentType, kQrezPixelFormat);
    // These selectors are refused with badComponentSelector, even though the can-do answer for -7
    // is 0 and not an error.
    for (int16_t refused : {-7, -9, -10, -14, -15}) EXPECT_EQ(CallComponent(r10k, refused), badComponentSelector);
    EXPECT_EQ(CallComponent(r10k, kComponentVersionSelect), 0x00010100);

    struct Case {
        int16_t selector;
        ComponentResult r10k, qrez;
    };
    // The can-do answer is 1 for selectors handled by the codec or passed to the base
    // decompressor. Flush and dropping frame answer 0, and the settings and dialog selectors
    // answer 1 only for 10-bit RGB, so 'Qrez' gets 0.
    constexpr Case kCases[] = {
        {kComponentOpenSelect, 1, 1},
        {kImageCodecBandCompressSelect, 1, 1},
        {kImageCodecDrawBandSelect, 1, 1},
        // No routine of its own: the base decompressor's answer.
        {kImageCodecPreDecompressSelect, 1, 1},
        {kImageCodecBandDecompressSelect, 1, 1},
        {kImageCodecGetBaseMPWorkFunctionSelect, 1, 1},
        {kImageCodecFlushSelect, 0, 0},
        {kImageCodecDroppingFrameSelect, 0, 0},
        {-7, 0, 0},
        // Settings only for 10-bit RGB.
        {kImageCodecGetSettingsSelect, 1, 0},
        {kImageCodecGetSettingsAsTextSelect, 1, 0},
        {kImageCodecDITLInstallSelect, 1, 0},
        {kImageCodecDITLValidateInputSelect, 1, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CallComponentCanDo(r10k, c.selector), c.r10k) << c.selector;
        EXPECT_EQ(CallComponentCanDo(qrez, c.selector), c.qrez) << c.selector;
    }
}

TEST_F(SoftwareCodecTest, CodecInformation) {
    RegisterSoftwareCodec();
    const ComponentInstance ci = Open(compressorComponentType, kR10gPixelFormat);
    CodecInfo info{};
    ASSERT_EQ(ImageCodecGetCodecInfo(ci, &info), noErr);
    // typeName is a Pascal string: its first byte is the length, followed by the characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.typeName + 1), info.typeName[0]),
              "10-bit RGB Full Range");
    EXPECT_EQ(static_cast<OSType>(info.vendor), OSType{'Zebv'});
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(ImageCodecGetCodecInfo(ci, nullptr), paramErr);

    // temporal and time start non-zero, so zeros afterwards show the call wrote them; spatial
    // quality is reported as lossless.
    CodecQ spatial = 0, temporal = 5;
    uint32_t time = 7;
    EXPECT_EQ(CallComponent(ci, kImageCodecGetCompressionTimeSelect, nullptr, nullptr, int16_t{24}, &spatial,
                            &temporal, &time),
              noErr);
    EXPECT_EQ(spatial, codecLosslessQuality);
    EXPECT_EQ(temporal, 0u);
    EXPECT_EQ(time, 0u);
}

TEST_F(SoftwareCodecTest, FrameSizes) {
    // With the host set to 'FTch', 'v210' is registered along with 'Qrez' and 'R10k'.
    quicktime::SetProcessSignature('FTch');
    RegisterSoftwareCodec();
    // The Rect is top, left, bottom, right: 1920 wide by 1080 high.
    const Rect hd{0, 0, 1080, 1920};
    for (OSType subtype : {kV210PixelFormat, kQrezPixelFormat, kR10kPixelFormat}) {
        const ComponentInstance ci = Open(compressorComponentType, subtype);
        int32_t size = 0;
        ASSERT_EQ(ImageCodecGetMaxCompressionSize(ci, nullptr, &hd, 24, codecNormalQuality, &size), noErr);
        // The maximum compression size is the format's file frame size for that width and height;
        // a null size pointer gives paramErr.
        EXPECT_EQ(size, GetFileFrameSizeForFormat(subtype, 1920, 1080)) << FourCCText(subtype);
        EXPECT_EQ(ImageCodecGetMaxCompressionSize(ci, nullptr, &hd, 24, codecNormalQuality, nullptr), paramErr);
        // The compressed size of a 720 by 486 description is again the file frame size, and a null
        // description gives paramErr.
        swcodectest::Description desc(subtype, 720, 486);
        ASSERT_EQ(CallComponent(ci, kImageCodecGetCompressedImageSizeSelect, desc.get(), nullptr, int32_t{0},
                                nullptr, &size),
                  noErr);
        EXPECT_EQ(size, GetFileFrameSizeForFormat(subtype, 720, 486)) << FourCCText(subtype);
        EXPECT_EQ(CallComponent(ci, kImageCodecGetCompressedImageSizeSelect, nullptr, nullptr, int32_t{0}, nullptr,
                                &size),
                  paramErr);
    }
}
