/*
 * Tests the debug print helpers by capturing what they write to standard output and comparing it
 * with exact text. Printed wraps any call in gtest's stdout capture, Hex formats a pointer the way
 * the helpers print addresses, and Lines splits the captured text into lines. The cases cover name
 * lookups and their fallbacks, flag rows with fixed column counts, codec structures, compression
 * and decompression parameters with their timing and ports, time bases, matrices and memory dumps.
 * DecompressTiming builds a time base in its constructor and disposes of it in its destructor.
 */
#include "classes/mavkdebugprint.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/fourcc.h"

namespace {

// Only what print writes is returned, and any EXPECTs inside print run while the capture is on.
std::string Printed(const std::function<void()>& print) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

std::string Hex(const void* p) {
    char text[32];
    // %08 with PRIxPTR pads to at least eight hex digits after "0x", so a null pointer prints as
    // 0x00000000 and a wider address prints in full.
    std::snprintf(text, sizeof text, "0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text that ends in '\n' becomes a line, without the newline. A trailing piece with no
    // newline is dropped, and empty text gives no lines.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(DebugPrintNames, LookUpsAndTheirFallbacks) {
    struct Case {
        const char* got;
        const char* want;
    };
    // Unknown values fall back: an empty string for accuracy, a fixed marker for memory
    // preference, and "Unknown" text for matrix flags and types. Accuracy is named only at 0,
    // 0x3FF and 0x400, so 0x101 between them has no name.
    const Case cases[] = {
        {GetCodecAccuracyString(0), "codecMinQuality"},
        {GetCodecAccuracyString(0x3FF), "codecMaxQuality"},
        {GetCodecAccuracyString(0x400), "codecLosslessQuality"},
        {GetCodecAccuracyString(0x101), ""},
        {GetCodecAccuracyString(0x10000200), ""},
        {GetBufferMemoryPrefString(0), "NoPref"},
        {GetBufferMemoryPrefString(2), "VideoMem"},
        {GetBufferMemoryPrefString(3), "??\xA5??"},
        {GetBufferMemoryPrefString(-1), "??\xA5??"},
        {GetMatrixFlagString(0), "No Transformation"},
        {GetMatrixFlagString(128), "matrixFlagScale2x"},
        {GetMatrixFlagString(1), "Unknown Matrix Flag???"},
        {GetMatrixTypeString(0), "identityMatrixType"},
        {GetMatrixTypeString(6), "perspectiveMatrixType"},
        {GetMatrixTypeString(7), "Unknown Matrix Type???"},
        {GetMatrixTypeString(-1), "Unknown Matrix Type???"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(DebugPrintRows, FullRowsEndInACommaAndTheFlushedRowDoesNot) {
    const std::string printed = Printed([] {
        FlagRowSlots slots{};
        int count = 0;
        // With four columns, A to D fill a row and print with a trailing comma. The flush then
        // prints E and F without one, padded, and resets count to 0.
        for (const char* name : {"A", "B", "C", "D", "E", "F"}) setStringAndPrintIfFull(count, name, slots, 4, false);
        setStringAndPrintIfFull(count, "", slots, 4, true);
        EXPECT_EQ(count, 0);
        // Nothing collected: the flush prints nothing.
        setStringAndPrintIfFull(count, "", slots, 4, true);
        // Eight names in eight columns fill one row exactly, so it prints without a flush.
        for (const char* name : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
            setStringAndPrintIfFull(count, name, slots, 8, false);
        }
    });
    EXPECT_EQ(printed,
              "         A, B, C, D,\n"
              "         E, F  \n"
              "         1, 2, 3, 4, 5, 6, 7, 8,\n");
}

TEST(DebugPrintRows, ColumnCountsWithoutARowFormatPrintAnError) {
    // 3 and 9 are counts with no row format, so every line printed is the same error.
    for (const int columns : {3, 9}) {
        const std::string printed = Printed([columns] {
            FlagRowSlots slots{};
            int count = 0;
            for (int i = 0; i < 12; ++i) setStringAndPrintIfFull(count, "name", slots, columns, false);
        });
        const std::string error = "setStringAndPrintIfFull() Error: print string not defined for " +
                                  std::to_string(columns) + " columns!!\n";
        ASSERT_FALSE(printed.empty()) << columns;
        for (const std::string& line : Lines(printed)) EXPECT_EQ(line + "\n", error);
    }
}

TEST(DebugPrintFlags, ConditionsAndCaptureStates) {
    // Each set bit of 0x80010003 is named, highest first. FirstBand, bit 0, comes last, and the
    // row is flushed without a comma.
    EXPECT_EQ(Printed([] { printCodecConditions(static_cast<int32_t>(0x80010003)); }),
              "   Codec Condition Flags: 0x80010003\n"
              "         CodecChangedMask, ToBuffer, LastBand, FirstBand  \n");
    EXPECT_EQ(Printed([] { printCodecConditions(0x00000040); }),
              "   Codec Condition Flags: 0x00000040\n"
              "         NewMask     \n");
    // With no bits set, only the header line is printed.
    EXPECT_EQ(Printed([] { printCodecConditions(0); }), "   Codec Condition Flags: 0x00000000\n");
    // Nine set bits give eight names, so one set bit has no name. The first row holds six names
    // and ends in a comma.
    EXPECT_EQ(Printed([] { printVDigCaptureStateFlags(0x1FF); }),
              "   VDig Capture State Flags: 0x000001ff\n"
              "         CaptureSetSettingsEnd, CaptureSetSettingsBegin, CaptureAlwaysUseTimeBase, "
              "CaptureLowLatency, CaptureIsForRecord, CaptureIsForPreview,\n"
              "         CaptureStopping, CaptureStarting    \n");
}

TEST(DebugPrintCodec, CapabilitiesNameTheirSetBits) {
    CodecCapabilities caps;
    // The two flags together print as 0x00800001, named in the same order from high bit to low.
    caps.flags = codecCanScale | codecWantsSpecialScaling;
    caps.wantedPixelSize = 24;
    caps.flags2 = 0x3F;
    const std::string printed = Printed([&caps] { printCodecCapabilities(caps); });
    EXPECT_NE(printed.find("   Codec Capabilities:\n      flags = 0x00800001\n"
                           "         codecWantsSpecialScaling, codecCanScale  \n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("wantedPixelSize = 24"), std::string::npos);
    // Bit 3 of the second word has no name.
    EXPECT_NE(printed.find("flags2 = 0x0000003f\n         codecImageBufferIsInPCIMemory, "
                           "codecImageBufferIsInAGPMemory, codecSrcMustBeImageBuffer, "
                           "codecImageBufferIsOverlaySurface,\n         codecUsesOverlaySurface   \n"),
              std::string::npos)
        << printed;
}

TEST(DebugPrintCodec, CodecInfoBoundsItsTypeName) {
    CodecInfo info{};
    info.typeName[0] = 200;  // a length beyond the field
    // With 31 'n's written after the length byte, the printout shows exactly those 31 characters,
    // so the oversized length is cut to the field.
    std::memset(info.typeName + 1, 'n', 31);
    info.vendor = static_cast<int32_t>(FourCC("ZebV"));
    // Bits 5 and 23 give 0x00800020, and each name gets its own line.
    info.decompressFlags = (1 << 5) | (1 << 23);
    info.formatFlags = 1 << 12;
    const std::string printed = Printed([&info] { printCodecInfo(info, FourCC("v210")); });
    EXPECT_EQ(printed.rfind("'v210' CodecInfo struct:\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("typeName = " + std::string(31, 'n') + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("vendor = 'ZebV'"), std::string::npos);
    EXPECT_NE(printed.find("decompressFlags = 0x00800020\n      codecInfoDoesRateConstrain\n      codecInfoDoes32\n"
                           "   compressFlags = 0x00000000\n   formatFlags = 0x00001000\n      codecInfoDoesLossless\n"),
              std::string::npos)
        << printed;
}

TEST(DebugPrintCodec, CompressionLineFollowsTheSourceFormat) {
    struct Case {
        OSType source;
        const char* line;
    };
    // Only source 32 has a name. 24 and 64 print as plain numbers, and a FourCC prints quoted.
    const Case cases[] = {
        {32, "   Compress k32ARGBPixelFormat to 'dvc '\n"},
        {24, "   Compress format 24 to 'dvc '\n"},
        {64, "   Compress format 64 to 'dvc '\n"},
        {FourCC("2vuy"), "   Compress '2vuy' to 'dvc '\n"},
    };
    char frame[16];
    for (const auto& c : cases) {
        CodecCompressParams params;
        params.srcPixMap.pixelFormat = c.source;
        params.srcPixMap.baseAddr = frame;
        // 0x200 prints as 0.50 and 0x3ff as 1.00 on the quality line.
        params.spatialQuality = codecNormalQuality;
        params.temporalQuality = codecMaxQuality;
        // data points eight bytes into frame, so the Src and Dst addresses differ and each is
        // checked.
        params.data = frame + 8;
        params.bufferSize = 100;
        params.compressedDataSize = 60;
        const std::string printed = Printed([&params] { printCompInfo(params, FourCC("dvc ")); });
        EXPECT_EQ(printed, std::string(c.line) +
                               "   Spatial Q = 0x200 (0.50)   Temporal Q = 0x3ff (1.00)\n"
                               "   Src: vm addr = " + Hex(frame) + "\n"
                               "   Dst: vm addr = " + Hex(frame + 8) +
                               ", bufferSize = 100 bytes, compressedDataSize = 60 bytes\n");
    }
}

TEST(DebugPrintCodec, CompressionSourceWithADescription) {
    ImageDescription description{};
    description.width = 720;
    description.height = 486;
    description.depth = 24;
    ImageDescription* pointer = &description;
    CodecCompressParams params;
    // imageDescription is a handle, a pointer to a pointer; with it, the Src line adds width,
    // height and depth after the null base address.
    params.imageDescription = &pointer;
    const std::string printed = Printed([&params] { printCompInfo(params, FourCC("dvc ")); });
    EXPECT_NE(printed.find("   Src: vm addr = 0x00000000, 720 x 486, depth = 24\n"), std::string::npos) << printed;
}

class DecompressTiming : public ::testing::Test {
protected:
    DecompressTiming() {
        // The time base stands at 600 in scale 600 with rate 0. The frame time is 3003 in scale
        // 2997, lasting 100.
        timeBase = NewTimeBase();
        TimeRecord at;
        at.value = wide::from(600);
        at.scale = 600;
        SetTimeBaseTime(timeBase, &at);
        SetTimeBaseRate(timeBase, 0);
        params.sequence = 0x1234;
        params.frameNumber = 9;
        frameTime.value = wide::from(3003);
        frameTime.scale = 2997;
        frameTime.duration = 100;
    }
    ~DecompressTiming() override { DisposeTimeBase(timeBase); }

    // Prints the decompression info for v210 with the given time base and returns only its last
    // count lines, each with its newline restored.
    std::string LastLines(TimeBase given, int count) {
        const std::vector<std::string> lines =
            Lines(Printed([&] { printDecompInfo(FourCC("v210"), params, given); }));
        std::string tail;
        for (size_t i = lines.size() - count; i < lines.size(); ++i) tail += lines[i] + "\n";
        return tail;
    }

    TimeBase timeBase = nullptr;
    ICMFrameTimeRecord frameTime;
    CodecDecompressParams params;
};

TEST_F(DecompressTiming, ScheduledRequestsShowTheirTimeBase) {
    frameTime.base = timeBase;
    params.frameTime = &frameTime;
    // No time base is passed here, so the current-time line takes its base from frameTime.base.
    EXPECT_EQ(LastLines(nullptr, 2),
              "   Sched: time = 3003, frame duration = 100    SequenceID: 0x00001234\n"
              "   Current QT Time = 600,  Timebase scale = 600,  rate = 0.000, effective rate = 0.000\n");
}

TEST_F(DecompressTiming, ScrubsAndUntimedRequests) {
    // Without frameTime, a scrub with a time base is shown by its frame number.
    EXPECT_EQ(LastLines(timeBase, 1), "   Scrub: frame #9    SequenceID: 0x00001234\n");
    params.frameTime = &frameTime;
    // With a frame time but no time base, the scrub line has no rate; passing one adds "rate =
    // 0.00".
    EXPECT_EQ(LastLines(nullptr, 1), "   Scrub: frame time = 3003, duration = 100,   SequenceID: 0x00001234\n");
    EXPECT_EQ(LastLines(timeBase, 1),
              "   Scrub: frame time = 3003, duration = 100, rate = 0.00    SequenceID: 0x00001234\n");
    // No frame time and frame number 0 make the request untimed.
    params.frameTime = nullptr;
    params.frameNumber = 0;
    EXPECT_EQ(LastLines(nullptr, 1), "   Sched: \xA5untimed!\xA5\n");
}

TEST(DebugPrintCodec, DecompressionDescribesConversionDestinationAndProcedures) {
    CodecDecompressParams params;
    params.dstPixMap.pixelFormat = 32;
    params.dstPixMap.pixelSize = 32;
    params.dstPixMap.rowBytes = 2880;
    params.accuracy = codecHighQuality;
    // dstRect's bottom is 243 and its right is 360; with the 2x scale matrix, the Dst line reads
    // 720 x 486 (360*2 by 243*2).
    params.dstRect = {0, 0, 243, 360};
    MatrixRecord matrix;
    matrix.matrix[0][0] = 2 * fixed1;
    matrix.matrix[1][1] = 2 * fixed1;
    // The third column holds 1 << 30, which prints as 1.00, while fixed1 is 1.00 in the other
    // columns.
    matrix.matrix[2][2] = 1 << 30;
    params.matrix = &matrix;
    params.matrixType = 2;
    params.matrixFlags = 128;
    params.conditionFlags = codecConditionFirstBand;
    // A lambda with no captures converts to a plain function pointer, whose address the
    // ProgressProc line prints.
    params.progressProcRecord.progressProc = [](int16_t, Fixed, intptr_t) -> OSErr { return noErr; };
    const std::string printed = Printed([&params] { printDecompInfo(FourCC("v210"), params); });
    const std::vector<std::string> lines = Lines(printed);
    ASSERT_GE(lines.size(), 10u) << printed;
    EXPECT_EQ(lines[0], "   Decompress 'v210' to k32ARGBPixelFormat   accuracy = 0x0300  All fields");
    EXPECT_EQ(lines[1], "   Src: vm addr = 0x00000000 (no image description)");
    EXPECT_EQ(lines[2], "   Dst: 720 x 486, depth = 32, rowBytes = 2880");
    EXPECT_EQ(lines[3], "   Matrix: 2.00  0.00  0.00");
    EXPECT_EQ(lines[5], "           0.00  0.00  1.00");
    EXPECT_EQ(lines[6], "   Matrix type = scaleMatrixType, flags = matrixFlagScale2x");
    EXPECT_EQ(lines[7], "   Dst Port: none");
    EXPECT_EQ(lines[8], "   Final Port: none");
    EXPECT_EQ(lines[9], "   Codec Condition Flags: 0x00000001");
    EXPECT_NE(printed.find("   ProgressProc = " +
                           Hex(reinterpret_cast<const void*>(params.progressProcRecord.progressProc)) + "\n"),
              std::string::npos);
    // No data procedure is set, so no DataProc line appears.
    EXPECT_EQ(printed.find("DataProc"), std::string::npos);

    // The destination format follows the same naming as the source: 32 by name, a FourCC quoted,
    // and 16 as a number.
    params.dstPixMap.pixelFormat = FourCC("2vuy");
    EXPECT_EQ(Lines(Printed([&params] { printDecompInfo(FourCC("v210"), params); }))[0],
              "   Decompress 'v210' to '2vuy'   accuracy = 0x0300  All fields");
    params.dstPixMap.pixelFormat = 16;
    EXPECT_EQ(Lines(Printed([&params] { printDecompInfo(FourCC("v210"), params); }))[0],
              "   Decompress 'v210' to format 16   accuracy = 0x0300  All fields");
}

TEST(DebugPrintCodec, DecompressionPortsSayWhereThePixelsAre) {
    // Both ports share one buffer of 256 bytes, more than four rows of 32 row bytes need, so both
    // print the same base.
    std::vector<uint8_t> pixels(16 * 4 * 4);
    Rect bounds{0, 0, 4, 16};
    CGrafPtr offscreen = nullptr;
    CGrafPtr onscreen = nullptr;
    ASSERT_EQ(QTNewGWorldFromPtr(&offscreen, FourCC("2vuy"), &bounds, pixels.data(), 32), noErr);
    ASSERT_EQ(quicktime::NewOnScreenPort(&onscreen, FourCC("2vuy"), &bounds, pixels.data(), 32), noErr);
    CodecDecompressParams params;
    params.port = offscreen;
    params.finalDestinationPort = onscreen;
    const std::string printed = Printed([&params] { printDecompInfo(FourCC("v210"), params); });
    // The worlds are disposed of before the checks, which compare only the text already captured.
    DisposeGWorld(offscreen);
    DisposeGWorld(onscreen);
    EXPECT_NE(printed.find("   Dst Port: Offscreen, pixmap base = " + Hex(pixels.data()) + ", pixel format = '2vuy'"),
              std::string::npos)
        << printed;
    // The final-port line has two spaces before ONSCREEN, and the match keeps them.
    EXPECT_NE(printed.find("   Final Port:  ONSCREEN, pixmap base = " + Hex(pixels.data())), std::string::npos)
        << printed;
}

TEST(DebugPrintCodec, ResponseListsAtMostTenWantedTypes) {
    CodecDecompressParams params;
    // 1 prints as MainMem, and 7 has no name, so it prints the fallback marker.
    params.destinationBufferMemoryPreference = 1;
    params.codecBufferMemoryPreference = 7;
    std::string printed = Printed([&params] { printDecompResponse(params); });
    EXPECT_EQ(printed,
              "Response:\n"
              "   preferredOffscreenPixelSize = 0\n"
              "   requestedBufferWidth = 0, requestedBufferHeight = 0\n"
              "   wantedDestinationPixelTypes: 0\n"
              "   destinationBufferMemoryPreference = MainMem\n"
              "   codecBufferMemoryPreference = ??\xA5??\n");

    // Twelve entries with 32 first, then a 0 terminator. Only ten are printed: 32 padded to width
    // four, and v210 without quotes.
    std::vector<OSType> types(12, FourCC("v210"));
    types[0] = 32;
    types.push_back(0);
    OSType* pointer = types.data();
    params.wantedDestinationPixelTypes = &pointer;
    printed = Printed([&params] { printDecompResponse(params); });
    std::string list = "  32";
    for (int i = 1; i < 10; ++i) list += ", v210";
    EXPECT_NE(printed.find("   wantedDestinationPixelTypes: " + list + "\n"), std::string::npos) << printed;
}

TEST(DebugPrintTime, TimeBaseAndMatrix) {
    // A null time base prints nothing.
    EXPECT_EQ(Printed([] { PrintTimeBaseInfo(nullptr); }), "");
    TimeBase tb = NewTimeBase();
    SetTimeBaseRate(tb, 0);
    const std::string printed = Printed([tb] { PrintTimeBaseInfo(tb); });
    DisposeTimeBase(tb);
    // Hex(tb) uses only the address value, so it still matches after the time base is disposed of.
    EXPECT_EQ(printed.rfind("TimeBase " + Hex(tb) + " Info:\n", 0), 0u) << printed;
    // A new time base prints a scale of 1000000 and no master clock.
    EXPECT_NE(printed.find("Time scale = 1000000\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("   No Master Clock\n"), std::string::npos) << printed;

    MatrixRecord identity;
    identity.matrix[0][0] = fixed1;
    identity.matrix[1][1] = fixed1;
    identity.matrix[2][2] = 1 << 30;
    // Minus half of fixed1 in the third row prints as -0.50, with the sign widening that cell.
    identity.matrix[2][0] = -fixed1 / 2;
    EXPECT_EQ(Printed([&identity] { printMatrix(identity); }),
              "   Matrix: 1.00  0.00  0.00\n"
              "           0.00  1.00  0.00\n"
              "           -0.50  0.00  1.00\n");
}

TEST(DebugPrintMemory, RowsOfThirtyTwoByteLines) {
    std::vector<uint8_t> memory(256);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i);
    const std::vector<std::string> lines =
        Lines(Printed([&memory] { PrintMem("frame", memory.data(), 32, 2, 64, 0x10, 1); }));
    ASSERT_EQ(lines.size(), 3u + 2 * 2);
    EXPECT_EQ(lines[0], "frame  (" + Hex(memory.data()) + ")");
    EXPECT_EQ(lines[1].substr(0, 6 + 3 * 17 + 1), "      10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f  20 ");
    EXPECT_EQ(lines[2].substr(0, 12), "      -- -- ");
    // Row 1 starts one step in; its second line follows on.
    EXPECT_EQ(lines[3].substr(0, 12), "001:  40 41 ");
    EXPECT_EQ(lines[3].substr(6 + 3 * 15, 8), "4f  50 5");
    EXPECT_EQ(lines[4].substr(0, 12), "      60 61 ");
    EXPECT_EQ(lines[5].substr(0, 12), "002:  80 81 ");
    EXPECT_EQ(lines[6].substr(0, 12), "      a0 a1 ");
}

TEST(DebugPrintMemory, NothingToDumpIsAnError) {
    uint8_t byte = 0;
    // Zero columns, a null base or zero rows each give an error line in place of the dump.
    EXPECT_EQ(Printed([&byte] { PrintMem("x", &byte, 0, 1, 32, 0, 0); }),
              "PrintMem() error: printCols = 0, printRows = 1, pBase = " + Hex(&byte) + "\n");
    EXPECT_EQ(Printed([] { PrintMem("x", nullptr, 32, 1, 32, 0, 0); }),
              "PrintMem() error: printCols = 32, printRows = 1, pBase = 0x00000000\n");
    EXPECT_EQ(Printed([&byte] { PrintMem("x", &byte, 32, 0, 32, 0, 0); }).rfind("PrintMem() error", 0), 0u);
}

}  // namespace
