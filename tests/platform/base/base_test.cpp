/*
 * Exercises the base helpers: four-character codes and their text forms, byte-order loads and
 * stores, and 16.16 fixed-point conversion with saturation. It also covers the tick, microsecond
 * and uptime clocks, CPU feature flags, and CheckAccess reports under AddressSanitizer.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>

#include "base/byteorder.h"
#include "base/clock.h"
#include "base/cpufeatures.h"
#include "base/fourcc.h"
#include "base/sanitizers.h"
#include "base/types.h"

TEST(FourCC, BuildsMostSignificantFirstAndPrints) {
    struct Case { OSType code; const char* text; };
    const Case cases[] = {
        {FourCC("v210"), "v210"},
        {FourCC("2vuy"), "2vuy"},
        {'muxr', "muxr"},
        {63, "  63"},
        {7, "  07"},
        {0, "  00"},
    };
    // Characters go in most significant first: 'v' (0x76) lands in the top byte and the final 't'
    // (0x74) in the bottom.
    EXPECT_EQ(FourCC("vout"), 0x766F7574u);
    EXPECT_EQ(FourCC("TarX"), OSType('TarX'));
    // Codes below 64 print as two blanks and two decimal digits, so 7 gives "  07"; 64 prints as
    // its four raw bytes instead.
    for (const auto& c : cases) EXPECT_EQ(FourCCText(c.code), c.text) << "code " << c.code;
    EXPECT_EQ(FourCCText(64), std::string("\0\0\0@", 4));
}

TEST(FourCC, FromTextPadsWithBlanks) {
    EXPECT_EQ(FourCCFromText("clok"), FourCC("clok"));
    // Short text is padded with blanks to four characters; longer text keeps only its first four.
    EXPECT_EQ(FourCCFromText("ab"), FourCC("ab  "));
    EXPECT_EQ(FourCCFromText("toolong"), FourCC("tool"));
}

TEST(ByteOrder, StoredLayoutsAreByteExact) {
    std::array<uint8_t, 8> buf{};
    store_le32(buf.data(), 0x11223344);
    EXPECT_EQ(buf[0], 0x44);
    EXPECT_EQ(buf[3], 0x11);
    EXPECT_EQ(load_le32(buf.data()), 0x11223344u);
    // Reading the same four bytes as big-endian reverses their order.
    EXPECT_EQ(load_be32(buf.data()), 0x44332211u);

    store_be16(buf.data(), 0xABCD);
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(load_be16(buf.data()), 0xABCD);
    EXPECT_EQ(load_le16(buf.data()), 0xCDAB);

    store_be64(buf.data(), 0x0102030405060708ull);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[7], 0x08);
    EXPECT_EQ(load_le64(buf.data()), 0x0807060504030201ull);
    store_le64(buf.data(), 0x0102030405060708ull);
    EXPECT_EQ(load_be64(buf.data()), 0x0807060504030201ull);
    store_le16(buf.data() + 1, 0x1234);  // unaligned
    EXPECT_EQ(buf[1], 0x34);
    EXPECT_EQ(host_to_be32(be32_to_host(0xCAFEBABE)), 0xCAFEBABEu);
}

TEST(Fixed, ConvertsAndSaturates) {
    struct Case { double in; Fixed out; };
    // 16.16 fixed point: 1.0 is 65536, and 2.2 × 65536 = 144179.2 gives 144179. Values past the
    // int32 range saturate to its limits, and NaN gives 0.
    const Case cases[] = {
        {1.0, 65536}, {-1.0, -65536}, {0.5, 32768}, {2.2, 144179},
        {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {0.0 / 0.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleToFixed(c.in), c.out) << c.in;
    // 98304 is 1.5 × 65536.
    EXPECT_DOUBLE_EQ(FixedToDouble(98304), 1.5);
}

TEST(Clock, TicksAndMicrosecondsAdvanceTogether) {
    UnsignedWide before;
    Microseconds(&before);
    const uint32_t ticksBefore = TickCount();
    const uint64_t upBefore = UpTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    UnsignedWide after;
    Microseconds(&after);
    EXPECT_GE(after.value() - before.value(), 40000u);
    EXPECT_GE(TickCount() - ticksBefore, 2u);  // 40 ms is 2.4 ticks
    // UpTime must advance at least 40,000,000 over the 40 ms sleep, so it counts in nanoseconds.
    EXPECT_GE(UpTime() - upBefore, 40000000u);
    // 0x123456789 needs 33 bits: hi takes the 1 and lo keeps the low 32 bits, 0x23456789.
    EXPECT_EQ(UnsignedWide::from(0x123456789ull).hi, 1u);
    EXPECT_EQ(UnsignedWide::from(0x123456789ull).lo, 0x23456789u);
}

TEST(CpuFeatures, VectorUnitIsTheBaseline) {
    EXPECT_TRUE(HasVectorUnit());
    // A processor that reports AVX2 must also report SSSE3.
    if (ProcessorFeatures().avx2) {
        EXPECT_TRUE(ProcessorFeatures().ssse3);
    }
}

// Loops built without the sanitizer's check of each access check what they
// will touch whole: a run of bytes that ends past its heap block is
// reported as the access it stands for, one within the block is not.
TEST(CheckAccessDeathTest, ARunPastItsBlockIsReportedUnderAddressSanitizer) {
#if TARN_ADDRESS_SANITIZER
    constexpr size_t kBytes = 100;
    const std::unique_ptr<char[]> block(new char[kBytes]);
    CheckAccess(block.get(), kBytes, Access::Read);
    // A zero-length access exactly at the end of the block is not reported.
    CheckAccess(block.get() + kBytes, 0, Access::Write);
    // 51 bytes from offset 50 reach offset 101, one past the 100-byte block; the report gives the
    // whole run's size.
    EXPECT_DEATH(CheckAccess(block.get() + 50, kBytes - 49, Access::Read), "READ of size 51");
    // Starting one byte before the block is reported even though the second byte is inside it.
    EXPECT_DEATH(CheckAccess(block.get() - 1, 2, Access::Write), "WRITE of size 2 ");
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}
