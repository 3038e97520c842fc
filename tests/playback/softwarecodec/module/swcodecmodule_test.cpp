// The software codec's module, installed in a root folder's components
// folder and loaded by a program that carries only the media framework.
#include <gtest/gtest.h>

#include <vector>

#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "support/installedmodules.h"

// Loads the codec the way a host carrying only the media framework would. The registry is cleared
// and only the base image decompressor is registered by hand, so the codec can only come from the
// module loaded out of the scoped root.
TEST(SoftwareCodecModule, RegistersAndCompresses) {
    quicktime::ResetComponentsForTests();
    quicktime::RegisterBaseImageDecompressor();
    fnd::ScopedTestRoot root;
    // Only the software codec module is installed, so the report must list exactly one loaded
    // module and no failures before the compressor lookup is meaningful.
    testsupport::InstallComponentModules(root, {TARN_SOFTWARE_CODEC_MODULE});

    const quicktime::ComponentModuleReport report = quicktime::LoadInstalledComponentModules();
    ASSERT_EQ(report.loaded.size(), 1u);
    EXPECT_TRUE(report.failed.empty());
    ComponentDescription looking;
    looking.componentType = compressorComponentType;
    looking.componentSubType = 'R10k';
    looking.componentManufacturer = 'Zebv';
    ASSERT_NE(FindNextComponent(nullptr, &looking), nullptr);

    // A black ARGB frame stored as video-range 10-bit RGB: every word 64, 64, 64.
    const Rect frame{0, 0, 2, 16};
    GWorldPtr world = nullptr;
    // The Rect is top, left, bottom, right, so the frame is 16 pixels wide and 2 rows high at 32
    // bits per pixel.
    ASSERT_EQ(QTNewGWorld(&world, 32, &frame), noErr);
    PixMapHandle pixels = GetGWorldPixMap(world);
    for (int y = 0; y < 2; ++y) {
        // Only byte 0 of each 4-byte ARGB pixel, the alpha byte, is written; rowBytes is used for
        // the row step because it can exceed 4 times the width.
        for (int x = 0; x < 16; ++x) (*pixels)->baseAddr[y * (*pixels)->rowBytes + 4 * x] = static_cast<char>(0xFF);
    }
    Handle desc = NewHandle(0);
    ImageSequence sequence = 0;
    ASSERT_EQ(CompressSequenceBegin(&sequence, pixels, nullptr, &frame, nullptr, 0, 'R10k', anyCodec,
                                    codecNormalQuality, 0, 0, nullptr, 0, reinterpret_cast<ImageDescriptionHandle>(desc)),
              noErr);
    // One 32-bit word per pixel: 16 * 2 * 4 = 128 bytes, the size the frame call must report.
    std::vector<char> data(16 * 2 * 4);
    int32_t size = 0;
    ASSERT_EQ(CompressSequenceFrame(sequence, pixels, &frame, 0, data.data(), &size, nullptr, nullptr), noErr);
    EXPECT_EQ(size, 128);
    for (size_t i = 0; i < data.size(); i += 4) {
        // Words are assembled from the bytes in big-endian order.
        const uint32_t word = (uint32_t(uint8_t(data[i])) << 24) | (uint32_t(uint8_t(data[i + 1])) << 16) |
                              (uint32_t(uint8_t(data[i + 2])) << 8) | uint8_t(data[i + 3]);
        // Red sits at bit 22, green at bit 12 and blue at bit 2, so three values of 64 give
        // 0x10000000 | 0x40000 | 0x100 = 0x10040100 for every pixel.
        ASSERT_EQ(word, 64u << 22 | 64u << 12 | 64u << 2) << i;
    }
    // The sequence is ended before the GWorld whose pixels it was given is disposed, and the
    // registry is reset so the loaded module's components do not reach later tests.
    CDSequenceEnd(sequence);
    DisposeHandle(desc);
    DisposeGWorld(world);
    quicktime::ResetComponentsForTests();
}
