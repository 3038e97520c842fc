/*
 * Registers the host compressors on a reset component list. It then finds each one by type,
 * subtype and manufacturer, opens it, and checks which selectors it answers, its version and its
 * codec info before closing it. The list is reset again at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "quicktime/components/componentcall.h"
#include "quicktime/codecs/hostcompressors.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/codecs/imagecodec.h"

TEST(HostCompressors, ExistForTheDigitizersCompressorMap) {
    quicktime::ResetComponentsForTests();
    quicktime::RegisterHostCompressors();
    struct Case {
        OSType type;
        const char* name;
    };
    for (const Case& c : {Case{'2vuy', "Uncompressed 8-bit 4:2:2"}, Case{'v210', "Uncompressed 10-bit 4:2:2"}}) {
        ComponentDescription looking;
        looking.componentType = compressorComponentType;
        looking.componentSubType = c.type;
        looking.componentManufacturer = kHostApplicationManufacturer;
        const Component found = FindNextComponent(nullptr, &looking);
        ASSERT_NE(found, nullptr) << c.name;
        ComponentInstance ci = OpenComponent(found);
        ASSERT_NE(ci, nullptr);
        // It answers the info call but not band compression.
        EXPECT_EQ(CallComponentCanDo(ci, kImageCodecGetCodecInfoSelect), 1);
        EXPECT_EQ(CallComponentCanDo(ci, kImageCodecBandCompressSelect), 0);
        EXPECT_EQ(CallComponent(ci, kComponentVersionSelect), 0x00010000);
        CodecInfo info;
        ASSERT_EQ(ImageCodecGetCodecInfo(ci, &info), noErr);
        // typeName is a length byte followed by that many characters.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(info.typeName + 1), info.typeName[0]), c.name);
        EXPECT_EQ(static_cast<OSType>(info.vendor), kHostApplicationManufacturer);
        EXPECT_EQ(ImageCodecGetCodecInfo(ci, nullptr), paramErr);
        EXPECT_EQ(CloseComponent(ci), noErr);
    }
    // Reset so later tests do not find these components.
    quicktime::ResetComponentsForTests();
}
