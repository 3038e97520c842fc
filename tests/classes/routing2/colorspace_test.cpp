// Converter 1's matrix and the output LUT chosen for a format, the LUT
// curves, their download into the colour-correction banks, and the custom
// coefficients of both converters.
#include "classes/videoformat/formatcard.h"

#include <gtest/gtest.h>

#include "base/byteorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Virtual registers that the card keeps beside its hardware ones: a matrix override, the LUT curve
// asked for and the curve last downloaded. The tests set them with PokeVReg and read them back
// with VReg.
constexpr uint32_t kMatrixOverride = 10026;
constexpr uint32_t kLUTSelect = 10027;
constexpr uint32_t kLUTLoaded = 10028;

// Bit 30 of register 142 is converter 1's matrix choice, read as 0 for Rec. 709 and 1 for Rec.
// 601. For example, 0x40000000 >> 30 & 1 gives 1.
uint32_t MatrixOf(const cardsim::SimCard& sim) { return sim.Reg(142) >> 30 & 1; }

// With override 0 the matrix follows the format: Rec. 601 for the 525 and 625 formats, Rec. 709
// for 1080i and 2K. Override 2 forces Rec. 709 on an SD format, while 1, 3 and 0xFFFFFFFF give
// Rec. 601 even for HD formats.
TEST(ColorSpaceMatrix, ByOverrideAndFormat) {
    struct Case {
        uint32_t matrixOverride;
        MAVKVideoFormat format;
        uint32_t matrix;  // 0 Rec. 709, 1 Rec. 601
    };
    constexpr Case cases[] = {
        {0, MAVK_FORMAT_525_5994, 1},   {0, MAVK_FORMAT_525_2400, 1},   {0, MAVK_FORMAT_625_5000, 1},
        {0, MAVK_FORMAT_1080i_5000, 0}, {0, MAVK_FORMAT_2K_2400, 0},    {2, MAVK_FORMAT_525_5994, 0},
        {1, MAVK_FORMAT_1080i_5000, 1}, {3, MAVK_FORMAT_1080i_5000, 1}, {0xFFFFFFFF, MAVK_FORMAT_720p_5000, 1},
    };
    for (const auto& c : cases) {
        // Each case opens a fresh card, so no override or matrix bit carries over from the case
        // before.
        OpenCard<> open(BOARD_ID_VORN2);
        open.sim().PokeVReg(kMatrixOverride, c.matrixOverride);
        // The bit is preset to the opposite of the expected matrix, so a case passes only if the
        // update really writes bit 30 rather than leaving it as it was.
        open.sim().PokeReg(142, c.matrix == 1 ? 0 : 0x40000000);
        ASSERT_TRUE(open.card.UpdateT2ColorSpaceMatrixSelect(c.format));
        EXPECT_EQ(MatrixOf(open.sim()), c.matrix) << c.matrixOverride << " " << c.format;
    }
}

// Passing MAVK_FORMAT_UNKNOWN makes the update take the format the card is running, so 625 gives
// Rec. 601 and 1080i gives Rec. 709.
TEST(ColorSpaceMatrix, TheRunningFormatAndAnUnreadableOverride) {
    OpenCard<> open(BOARD_ID_TARNX);
    RunFormat(open.sim(), MAVK_FORMAT_625_5000);
    ASSERT_TRUE(open.card.UpdateT2ColorSpaceMatrixSelect(MAVK_FORMAT_UNKNOWN));
    EXPECT_EQ(MatrixOf(open.sim()), 1u);
    RunFormat(open.sim(), MAVK_FORMAT_1080i_5000);
    ASSERT_TRUE(open.card.UpdateT2ColorSpaceMatrixSelect(MAVK_FORMAT_UNKNOWN));
    EXPECT_EQ(MatrixOf(open.sim()), 0u);
    // Without the override the SD matrix is taken.
    open.sim().FailRegisterRead(kMatrixOverride, 1);
    ASSERT_TRUE(open.card.UpdateT2ColorSpaceMatrixSelect(MAVK_FORMAT_1080i_5000));
    EXPECT_EQ(MatrixOf(open.sim()), 1u);
}

// On the TARNNOX the matrix is fixed, so the update reports success without writing a register.
// ClearCalls drops the writes made while opening, so only the update's own calls are counted.
TEST(ColorSpaceMatrix, BoardsWithAFixedMatrixAreLeftAlone) {
    OpenCard<> open(BOARD_ID_TARNNOX);
    open.sim().ClearCalls();
    EXPECT_TRUE(open.card.UpdateT2ColorSpaceMatrixSelect(MAVK_FORMAT_525_5994));
    EXPECT_TRUE(CallsOf(open.sim(), kSelectorWriteRegister).empty());
}

// The three LUT windows' words of a table, as the hardware holds them.
std::array<uint32_t, 1536> WindowsOf(const std::array<double, 1024>& table) {
    std::array<uint32_t, 1536> words{};
    // Rounds half up by truncating v + 0.5, then clamps to the 10-bit range. So 511.5 gives 512,
    // -7.2 gives trunc(-6.7) = -6 and then 0, and 1023.6 gives 1024 and then 1023.
    const auto code = [](double v) {
        return static_cast<uint32_t>(std::clamp(std::trunc(v + 0.5), 0.0, 1023.0));
    };
    for (uint32_t i = 0; i < 512; ++i) {
        // Each word packs two neighbouring entries, the even one in bits 6 to 15 and the odd one
        // in bits 22 to 31, so 1024 entries fill 512 words. Entries 1022 and 1023 give 1022 << 6 |
        // 1023 << 22.
        const uint32_t word = code(table[2 * i]) << 6 | code(table[2 * i + 1]) << 22;
        // The three windows hold identical copies, which is why the result has 3 × 512 = 1536
        // words.
        words[i] = words[512 + i] = words[1024 + i] = word;
    }
    return words;
}

// Expected bank contents for a curve: the card's own gamma table of the given type and direction,
// packed as WindowsOf packs it.
std::array<uint32_t, 1536> CurveWindows(CMAVKCard& card, uint32_t type, int direction) {
    std::array<double, 1024> table{};
    card.GenerateGammaTable(static_cast<MAVKLutType>(type), direction, table.data());
    return WindowsOf(table);
}

// Select 1 picks curve 3 for the 525 format and curve 4 for 1080i and 2K, and select 0 downloads
// nothing. Selects 2, 3 and 4 pick their own curve, and 9 falls back to curve 2. A curve equal to
// the loaded marker is not downloaded again.
TEST(LUTSelect, DownloadsTheCurveOfTheSelectionOnce) {
    struct Case {
        uint32_t select;
        MAVKVideoFormat format;
        uint32_t loaded;
        uint32_t downloaded;  // 0: nothing
    };
    constexpr Case cases[] = {
        {1, MAVK_FORMAT_525_5994, 3, 0},   {1, MAVK_FORMAT_525_5994, 4, 3},
        {1, MAVK_FORMAT_1080i_5000, 0, 4}, {1, MAVK_FORMAT_2K_1498, 0, 4},
        {0, MAVK_FORMAT_525_5994, 4, 0},   {2, MAVK_FORMAT_525_5994, 4, 2},
        {2, MAVK_FORMAT_525_5994, 2, 0},   {3, MAVK_FORMAT_1080i_5000, 0, 3},
        {4, MAVK_FORMAT_625_5000, 0, 4},   {9, MAVK_FORMAT_625_5000, 0, 2},
    };
    for (const auto& c : cases) {
        OpenCard<> open(BOARD_ID_VORN2);
        cardsim::SimCard& sim = open.sim();
        sim.PokeVReg(kLUTSelect, c.select);
        sim.PokeVReg(kLUTLoaded, c.loaded);
        // The banks are copied before the update so that a case with no download can prove both
        // stayed unchanged.
        const auto bank0 = sim.LutBank(0);
        const auto bank1 = sim.LutBank(1);
        ASSERT_TRUE(open.card.UpdateT2LUTSelect(c.format)) << c.select << " " << c.format;
        if (c.downloaded == 0) {
            EXPECT_EQ(sim.VReg(kLUTLoaded), c.loaded);
            EXPECT_EQ(sim.LutBank(0), bank0);
            EXPECT_EQ(sim.LutBank(1), bank1);
            continue;
        }
        // After a download the loaded marker holds the curve number. Bank 0 holds the forward
        // curve (direction 0) and bank 1 its inverse (direction 1).
        EXPECT_EQ(sim.VReg(kLUTLoaded), c.downloaded) << c.select << " " << c.format;
        EXPECT_EQ(sim.LutBank(0), CurveWindows(open.card, c.downloaded, 0)) << c.select;
        EXPECT_EQ(sim.LutBank(1), CurveWindows(open.card, c.downloaded, 1)) << c.select;
    }
}

// A card whose register window cannot be mapped.
class NoRegisterWindow : public CMAVKCard {
public:
    // Failing the mapping makes the LUT download fail, and with it UpdateT2LUTSelect, as the next
    // tests check.
    bool MapRegisters() override { return false; }
};

// A failed download leaves the loaded marker at 0, so the curve is not recorded as present. A card
// with a working window records 3 for the same request.
TEST(LUTSelect, AFailedDownloadIsNotMarkedLoaded) {
    {
        OpenCard<NoRegisterWindow> open(BOARD_ID_VORN2);
        open.sim().PokeVReg(kLUTSelect, 3);
        EXPECT_FALSE(open.card.UpdateT2LUTSelect(MAVK_FORMAT_1080i_5000));
        EXPECT_EQ(open.sim().VReg(kLUTLoaded), 0u);
    }
    OpenCard<> open(BOARD_ID_VORN2);
    open.sim().PokeVReg(kLUTSelect, 3);
    EXPECT_TRUE(open.card.UpdateT2LUTSelect(MAVK_FORMAT_1080i_5000));
    EXPECT_EQ(open.sim().VReg(kLUTLoaded), 3u);
}

// The TARNMIRA has no colour correction, so even with curve 3 selected the update succeeds without
// writing a register.
TEST(LUTSelect, BoardsWithoutColourCorrectionAreLeftAlone) {
    OpenCard<> open(BOARD_ID_TARNMIRA);
    open.sim().PokeVReg(kLUTSelect, 3);
    open.sim().ClearCalls();
    EXPECT_TRUE(open.card.UpdateT2LUTSelect(MAVK_FORMAT_525_5994));
    EXPECT_TRUE(CallsOf(open.sim(), kSelectorWriteRegister).empty());
}

TEST(GammaTable, Curves) {
    CMAVKCard card;
    std::array<double, 1024> table{};
    // These types, the out-of-range 0xFFFFFFFF among them, give the identity table in both
    // directions: entry i holds i.
    for (const uint32_t type : {0u, 1u, 2u, 5u, 0xFFFFFFFFu}) {
        for (const int direction : {0, 1}) {
            ASSERT_TRUE(card.GenerateGammaTable(static_cast<MAVKLutType>(type), direction, table.data()));
            for (int i = 0; i < 1024; ++i) ASSERT_EQ(table[i], i) << type << "/" << direction;
        }
    }
    struct Point {
        uint32_t type;
        int direction;
        int index;
        double value;
    };
    // Reference values for the two real curves, checked to within 1e-9; both curves keep 0 and
    // 1023 fixed at the ends.
    constexpr Point points[] = {
        {3, 0, 0, 0.0},
        {3, 0, 512, 580.6648508230168},
        {3, 0, 1023, 1023.0},
        {3, 1, 300, 228.41856178877887},
        {3, 7, 300, 228.41856178877887},  // any direction but 0 is the inverse
        {4, 0, 1, 0.017591869991108275},  // the linear segment near black
        {4, 0, 300, 314.96153002679716},
        {4, 0, 1023, 1023.0},
        {4, 1, 50, 82.92756005927862},
        {4, 1, 700, 673.4141528667387},
        {4, 1, 1023, 1023.0},
    };
    for (const auto& p : points) {
        card.GenerateGammaTable(static_cast<MAVKLutType>(p.type), p.direction, table.data());
        EXPECT_NEAR(table[p.index], p.value, 1e-9) << p.type << "/" << p.direction << " at " << p.index;
    }
}

// Each forward value, rounded to a code and looked up in the inverse table, must come back within
// one of its starting index.
TEST(GammaTable, TheTwoDirectionsUndoEachOther) {
    CMAVKCard card;
    for (const uint32_t type : {3u, 4u}) {
        std::array<double, 1024> forward{};
        std::array<double, 1024> inverse{};
        card.GenerateGammaTable(static_cast<MAVKLutType>(type), 0, forward.data());
        card.GenerateGammaTable(static_cast<MAVKLutType>(type), 1, inverse.data());
        // Near black the forward curves are too flat for a code to tell
        // neighbours apart.
        for (int i = 40; i < 1024; ++i) {
            const int code = static_cast<int>(std::lround(forward[i]));
            EXPECT_NEAR(inverse[code], i, 1.0) << type << " at " << i;
        }
    }
}

// Channel 1 sets the top two bits of register 0 to 1 and fills bank 1. Word 0 packs -7.2 (clamped
// to 0) and 1023.6 (clamped to 1023), so it is 1023 << 22 = 0xFFC00000, stored as the bytes 00 00
// C0 FF.
TEST(LUTDownload, WordsAreStoredLittleEndianInAllThreeWindows) {
    OpenCard<> open(BOARD_ID_VORN2);
    std::array<double, 1024> table{};
    for (int i = 0; i < 1024; ++i) table[i] = i;
    table[0] = -7.2;
    table[1] = 1023.6;
    table[2] = std::numeric_limits<double>::quiet_NaN();
    table[3] = 511.5;
    table[4] = std::numeric_limits<double>::infinity();
    table[5] = -std::numeric_limits<double>::infinity();
    ASSERT_TRUE(open.card.DownloadLUTToHW(table.data(), MAVK_CHANNEL1, 1));
    EXPECT_EQ(open.sim().Reg(0) >> 30, 1u);

    // Registers 512, 1024 and 1536 start the three windows, and each window must hold the same
    // little-endian words.
    for (const uint32_t reg : {512u, 1024u, 1536u}) {
        uint32_t* window = nullptr;
        ASSERT_TRUE(open.card.GetRegisterBaseAddress(reg, &window));
        const auto* bytes = reinterpret_cast<const uint8_t*>(window);
        EXPECT_EQ(bytes[0], 0x00);
        EXPECT_EQ(bytes[1], 0x00);
        EXPECT_EQ(bytes[2], 0xC0);
        EXPECT_EQ(bytes[3], 0xFF);
        EXPECT_EQ(load_le32(bytes + 4), 512u << 22) << "NaN is 0, 511.5 rounds up";
        EXPECT_EQ(load_le32(bytes + 8), 1023u << 6) << "infinities are limited";
        EXPECT_EQ(load_le32(bytes + 4 * 511), 1022u << 6 | 1023u << 22);
    }
    EXPECT_EQ(open.sim().LutBank(1)[0], 0xFFC00000u);
}

// Channel 2 sets the top bits of register 0 to 3 and fills bank 3, down to its last word 1535,
// while bank 1 stays zero.
TEST(LUTDownload, ChannelTwoUsesTheUpperBanks) {
    OpenCard<> open(BOARD_ID_VORN2);
    std::array<double, 1024> table{};
    table.fill(1.0);
    ASSERT_TRUE(open.card.DownloadLUTToHW(table.data(), MAVK_CHANNEL2, 1));
    EXPECT_EQ(open.sim().Reg(0) >> 30, 3u);
    EXPECT_EQ(open.sim().LutBank(3)[1535], 1u << 6 | 1u << 22);
    EXPECT_EQ(open.sim().LutBank(1)[0], 0u);
}

// Without a mapped window the download fails and leaves register 0's bank bits at 0.
TEST(LUTDownload, WithoutTheRegisterWindowNothingChanges) {
    OpenCard<NoRegisterWindow> open(BOARD_ID_VORN2);
    std::array<double, 1024> table{};
    EXPECT_FALSE(open.card.DownloadLUTToHW(table.data(), MAVK_CHANNEL1, 1));
    EXPECT_EQ(open.sim().Reg(0) >> 30, 0u);
}

// Converter 1's ten coefficients live in registers 142 to 146 and converter 2's in 147 to 151, two
// to a register. Coefficient k goes in register first + k / 2: even k in bits 0 to 10, odd k in
// bits 16 to 26. The largest test value, 0x100 + 9 × 0x51 = 0x3D9, fits in 11 bits.
TEST(CustomCoefficients, TenElevenBitFieldsPerConverter) {
    ColorSpaceConverterCustomCoefficients set{};
    for (uint32_t k = 0; k < 10; ++k) set.coefficients[k] = 0x100 + k * 0x51;
    for (const MAVKChannel channel : {MAVK_CHANNEL1, MAVK_CHANNEL2}) {
        OpenCard<> open(BOARD_ID_VORN2);
        cardsim::SimCard& sim = open.sim();
        const uint32_t first = channel == MAVK_CHANNEL1 ? 142 : 147;
        const uint32_t other = channel == MAVK_CHANNEL1 ? 147 : 142;
        sim.PokeReg(first, 0xE0000000);  // the converter's flags
        ASSERT_TRUE(open.card.SetT2ColorSpaceCustomCoefficients(set, channel));
        for (uint32_t k = 0; k < 10; ++k) {
            const uint32_t word = sim.Reg(first + k / 2);
            const uint32_t field = k % 2 == 0 ? word & 0x7FF : word >> 16 & 0x7FF;
            EXPECT_EQ(field, set.coefficients[k]) << "coefficient " << k + 1;
        }
        // Writing the coefficients must keep the five flag bits preset above and leave the other
        // converter alone. A read-back must then return the same ten values.
        EXPECT_EQ(sim.Reg(first) & 0xF8000000, 0xE0000000u);
        EXPECT_EQ(sim.Reg(other), 0u);
        ColorSpaceConverterCustomCoefficients read{};
        ASSERT_TRUE(open.card.GetT2ColorSpaceCustomCoefficients(&read, channel));
        for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(read.coefficients[k], set.coefficients[k]);
    }
}

// One failed register write makes Set report false, yet it still writes the other fields. One
// failed read of register 143 likewise makes Get report false.
TEST(CustomCoefficients, AnyFailedFieldIsReported) {
    OpenCard<> open(BOARD_ID_VORN2);
    ColorSpaceConverterCustomCoefficients coefficients{};
    coefficients.coefficients[9] = 0x7FF;
    open.sim().FailSelector(kSelectorWriteRegister, -1, 1);
    EXPECT_FALSE(open.card.SetT2ColorSpaceCustomCoefficients(coefficients, MAVK_CHANNEL1));
    EXPECT_EQ(open.sim().Reg(146) >> 16, 0x7FFu) << "the others are still written";
    open.sim().FailRegisterRead(143, 1);
    EXPECT_FALSE(open.card.GetT2ColorSpaceCustomCoefficients(&coefficients, MAVK_CHANNEL1));
    EXPECT_EQ(coefficients.coefficients[9], 0x7FFu);
}

}  // namespace
