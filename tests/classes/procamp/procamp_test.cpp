/*
 * Tests CMAVKProcAmp, which turns user adjustment values into words in a simulated card's virtual
 * registers and turns words back into values. ProcAmpOn opens one simulated card for a board ID
 * and builds the proc-amp on card 0 with that card's board type. Tests write register words
 * directly through sim(), call setters and getters through member pointers, then read the
 * registers back. The cases cover the mapping of each control, refusal of out-of-range and NaN
 * input with no write, read-back including words outside the range, the default setup and its
 * initialised flags, which boards have which controls, and the case of no card.
 */
#include "cardsim/simbus.h"
#include "classes/mavkprocamp.h"
#include "classes/mavksimcards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A proc-amp object opened on one simulated card of the board.
struct ProcAmpOn {
    // sims is declared before amp, so the simulated card exists before the proc-amp opens board 0;
    // swapping the two member declarations would construct amp first.
    explicit ProcAmpOn(MAVKBoardID boardID)
        : sims{MAVKSimCardConfig(boardID)},
          amp(0, false, static_cast<uint16_t>(sims[0].Config().boardType)) {}
    cardsim::SimCard& sim() const { return sims[0]; }
    cardsim::ScopedSimCards sims;
    CMAVKProcAmp amp;
};

constexpr uint32_t kSDBrightness = 10046, kSDContrast = 10047, kSDSaturation = 10048,
                   kSDHue = 10049, kSDCbOffset = 10050, kSDCrOffset = 10051, kSDInit = 10045;
constexpr uint32_t kHDBrightness = 10066, kHDContrast = 10067, kHDSatCb = 10068,
                   kHDSatCr = 10069, kHDInit = 10065, kHDCbOffset = 10071, kHDCrOffset = 10072;

using Setter = bool (CMAVKProcAmp::*)(double);
using Getter = bool (CMAVKProcAmp::*)(double*);

}  // namespace

// The mappings are linear per control, but the ends need not be symmetric: SD brightness takes
// -100..100 onto -128..127, so -50 gives -64 and 50 gives 63; HD brightness puts UI 0 at word 61.
TEST(ProcAmp, UserValuesMapOntoEachControlsRegisterRange) {
    struct Case {
        Setter set;
        uint32_t vreg;
        double ui;
        int32_t reg;
    };
    const Case cases[] = {
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, -100, -128},
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, -50, -64},
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, 0, 0},
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, 50, 63},
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, 100, 127},
        {&CMAVKProcAmp::SetSDContrastAdjustment, kSDContrast, 0.0, 0},
        {&CMAVKProcAmp::SetSDContrastAdjustment, kSDContrast, 0.5, 64},
        {&CMAVKProcAmp::SetSDContrastAdjustment, kSDContrast, 1.0, 128},
        {&CMAVKProcAmp::SetSDContrastAdjustment, kSDContrast, 1.99, 255},
        {&CMAVKProcAmp::SetSDSaturationAdjustment, kSDSaturation, 0.0, 0},
        {&CMAVKProcAmp::SetSDSaturationAdjustment, kSDSaturation, 1.0, 128},
        {&CMAVKProcAmp::SetSDSaturationAdjustment, kSDSaturation, 1.99, 255},
        {&CMAVKProcAmp::SetSDHueAdjustment, kSDHue, -90, -128},
        {&CMAVKProcAmp::SetSDHueAdjustment, kSDHue, 45, 63},
        {&CMAVKProcAmp::SetSDHueAdjustment, kSDHue, 90, 127},
        {&CMAVKProcAmp::SetHDBrightnessAdjustment, kHDBrightness, -6.8, 0},
        {&CMAVKProcAmp::SetHDBrightnessAdjustment, kHDBrightness, 0, 61},
        {&CMAVKProcAmp::SetHDBrightnessAdjustment, kHDBrightness, 50, 510},
        {&CMAVKProcAmp::SetHDBrightnessAdjustment, kHDBrightness, 107, 1022},
        {&CMAVKProcAmp::SetHDContrastAdjustment, kHDContrast, 0.0, 0},
        {&CMAVKProcAmp::SetHDContrastAdjustment, kHDContrast, 1.0, 250},
        {&CMAVKProcAmp::SetHDContrastAdjustment, kHDContrast, 2.046, 511},
        {&CMAVKProcAmp::SetHDContrastAdjustment, kHDContrast, 4.092, 1023},
        {&CMAVKProcAmp::SetHDSaturationAdjustmentCb, kHDSatCb, 0.0, 0},
        {&CMAVKProcAmp::SetHDSaturationAdjustmentCb, kHDSatCb, 1.0, 256},
        {&CMAVKProcAmp::SetHDSaturationAdjustmentCb, kHDSatCb, 3.99, 1023},
        {&CMAVKProcAmp::SetHDSaturationAdjustmentCr, kHDSatCr, 0.0, 0},
        {&CMAVKProcAmp::SetHDSaturationAdjustmentCr, kHDSatCr, 2.0, 500},
        {&CMAVKProcAmp::SetHDSaturationAdjustmentCr, kHDSatCr, 4.092, 1023},
    };
    // The SD controls map alike on both boards that have them.
    for (const MAVKBoardID board : {BOARD_ID_TARNNOX, BOARD_ID_TARNMIRA}) {
        ProcAmpOn on(board);
        for (const auto& c : cases) {
            // HD cases are told apart by register number and skipped on Mira, which has only the
            // SD controls.
            const bool hd = c.vreg >= kHDInit;
            if (hd && board != BOARD_ID_TARNNOX) continue;
            // 0x5555 is poked first, so a setter that reports success without writing shows up as
            // a mismatch.
            on.sim().PokeVReg(c.vreg, 0x5555);
            EXPECT_TRUE((on.amp.*c.set)(c.ui)) << board << " " << c.vreg << " ui " << c.ui;
            // Compared as signed, so negative results stored as 32-bit words, such as -128, match.
            EXPECT_EQ(static_cast<int32_t>(on.sim().VReg(c.vreg)), c.reg) << board << " " << c.vreg << " ui " << c.ui;
        }
    }
}

// Values past the range by any amount, NaN, infinity and huge negatives all return false and leave
// the register as it was.
TEST(ProcAmp, ValuesOutsideTheRangeOrNaNAreRefusedAndWriteNothing) {
    ProcAmpOn nox(BOARD_ID_TARNNOX);
    struct Case {
        Setter set;
        uint32_t vreg;
        double ui;
    };
    const Case cases[] = {
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, 100.5},
        {&CMAVKProcAmp::SetSDBrightnessAdjustment, kSDBrightness, -100.01},
        {&CMAVKProcAmp::SetSDContrastAdjustment, kSDContrast, std::nan("")},
        {&CMAVKProcAmp::SetHDContrastAdjustment, kHDContrast, std::numeric_limits<double>::infinity()},
        {&CMAVKProcAmp::SetHDBrightnessAdjustment, kHDBrightness, -1e300},
    };
    for (const auto& c : cases) {
        // 77 marks the register, so any write by a refused setter is visible.
        nox.sim().PokeVReg(c.vreg, 77);
        EXPECT_FALSE((nox.amp.*c.set)(c.ui)) << c.vreg << " " << c.ui;
        EXPECT_EQ(nox.sim().VReg(c.vreg), 77u) << c.vreg << " " << c.ui;
    }

    // The mapping on its own: NaN also fails against ranges that hold it.
    MAVKRange range{0.0, 1.0, 0.5};
    MAVKRegisterRange registerRange{0, 100, 50};
    int out = 9;
    EXPECT_FALSE(nox.amp.CalculateRegisterValue(std::nan(""), range, registerRange, out));
    // A range with an infinite minimum is refused even for a value inside it, and out still holds
    // 9 afterwards.
    MAVKRange open{-std::numeric_limits<double>::infinity(), 1.0, 0.0};
    EXPECT_FALSE(nox.amp.CalculateRegisterValue(0.5, open, registerRange, out));
    EXPECT_EQ(out, 9);
}

// The expected values scale the whole register span onto the UI range: SD brightness follows -100
// + (word + 128) * 200 / 255, so word 1 gives 1.176, while the default word 0 gives exactly 0; HD
// brightness word 62 gives 113.8 * 62 / 1022 - 6.8 = 0.1037.
TEST(ProcAmp, RegisterValuesReadBackAsUserValues) {
    struct Case {
        Getter get;
        uint32_t vreg;
        uint32_t word;
        double ui;
        bool inRange;
    };
    const Case cases[] = {
        {&CMAVKProcAmp::GetSDBrightnessAdjustment, kSDBrightness, uint32_t(-64), -49.80392156862745, true},
        {&CMAVKProcAmp::GetSDBrightnessAdjustment, kSDBrightness, 1, 1.1764705882352942, true},
        {&CMAVKProcAmp::GetSDBrightnessAdjustment, kSDBrightness, uint32_t(-128), -100, true},
        {&CMAVKProcAmp::GetSDBrightnessAdjustment, kSDBrightness, 0, 0, true},  // the default
        {&CMAVKProcAmp::GetSDContrastAdjustment, kSDContrast, 128, 1.0, true},
        {&CMAVKProcAmp::GetHDBrightnessAdjustment, kHDBrightness, 62, 0.10371819960861, true},
        {&CMAVKProcAmp::GetHDBrightnessAdjustment, kHDBrightness, 61, 0.0, true},  // the default
        {&CMAVKProcAmp::GetHDSaturationAdjustmentCr, kHDSatCr, 1023, 4.092, true},
        // A word beyond the register range still answers its value, as false.
        {&CMAVKProcAmp::GetSDContrastAdjustment, kSDContrast, 510, 3.98, false},
    };
    // All cases run on a Nox card, which has both the SD and the HD controls.
    ProcAmpOn nox(BOARD_ID_TARNNOX);
    for (const auto& c : cases) {
        nox.sim().PokeVReg(c.vreg, c.word);
        // -999 is a marker, so a getter that stores nothing fails the EXPECT_NEAR.
        double ui = -999;
        EXPECT_EQ((nox.amp.*c.get)(&ui), c.inRange) << c.vreg << " word " << c.word;
        EXPECT_NEAR(ui, c.ui, 1e-9) << c.vreg << " word " << c.word;
    }
}

// A register range whose minimum equals its maximum has no span: word 7 is refused and ui keeps
// 42, while word 0, the range's default, yields the UI default 5.
TEST(ProcAmp, EmptyRegisterRangeLeavesTheUserValue) {
    ProcAmpOn nox(BOARD_ID_TARNNOX);
    MAVKRange range{0, 10, 5};
    MAVKRegisterRange flat{3, 3, 0};
    double ui = 42;
    EXPECT_FALSE(nox.amp.CalculateUIValue(&ui, range, flat, 7));
    EXPECT_EQ(ui, 42);
    EXPECT_TRUE(nox.amp.CalculateUIValue(&ui, range, flat, 0));  // the default needs no span
    EXPECT_EQ(ui, 5);
}

// Cb is range-checked before anything is written: 4.0 is above Cb's 3.99, so neither register
// changes, even though Cr alone would take 4.092.
TEST(ProcAmp, HDSaturationSetsCrOnlyAfterCb) {
    ProcAmpOn nox(BOARD_ID_TARNNOX);
    nox.sim().PokeVReg(kHDSatCb, 1);
    nox.sim().PokeVReg(kHDSatCr, 2);
    EXPECT_FALSE(nox.amp.SetHDSaturationAdjustment(4.0));  // above Cb's 3.99
    EXPECT_EQ(nox.sim().VReg(kHDSatCb), 1u);
    EXPECT_EQ(nox.sim().VReg(kHDSatCr), 2u);
    EXPECT_TRUE(nox.amp.SetHDSaturationAdjustment(2.0));
    // The two registers scale differently: 2.0 is word 512 on Cb (256 per unit) and word 500 on Cr
    // (1023 at 4.092).
    EXPECT_EQ(nox.sim().VReg(kHDSatCb), 512u);
    EXPECT_EQ(nox.sim().VReg(kHDSatCr), 500u);
}

// On Mira the SD range and register-range getters succeed, while the HD ones return false and zero
// the struct they were given, overwriting the 1, 2, 3 preset.
TEST(ProcAmp, MiraHasOnlyTheSDControls) {
    ProcAmpOn mira(BOARD_ID_TARNMIRA);
    MAVKRange range{1, 2, 3};
    MAVKRegisterRange registerRange{1, 2, 3};
    EXPECT_TRUE(mira.amp.GetSDHueAdjustmentRange(&range));
    EXPECT_EQ(range.minimum, -90.0);
    EXPECT_TRUE(mira.amp.GetSDContrastAdjustmentRegisterRange(&registerRange));
    EXPECT_EQ(registerRange.defaultValue, 128);
    EXPECT_TRUE(mira.amp.SetSDBrightnessAdjustment(100));
    EXPECT_EQ(mira.sim().VReg(kSDBrightness), 127u);
    EXPECT_FALSE(mira.amp.GetHDBrightnessAdjustmentRange(&range));
    EXPECT_EQ(range.minimum, 0.0);
    EXPECT_EQ(range.maximum, 0.0);
    EXPECT_EQ(range.defaultValue, 0.0);
    EXPECT_FALSE(mira.amp.GetHDSaturationAdjustmentRegisterRangeCr(&registerRange));
    EXPECT_EQ(registerRange.maximum, 0);
    mira.sim().PokeVReg(kHDBrightness, 5);
    // A refused HD setter on Mira leaves the poked 5 in place.
    EXPECT_FALSE(mira.amp.SetHDBrightnessAdjustment(0));
    EXPECT_EQ(mira.sim().VReg(kHDBrightness), 5u);
}

// Tarn2 has no proc-amp controls, yet SetupDefaultProcAmpSD still succeeds and sets the SD flag to
// 1 without writing the Cb offset, which Nox sets to 128.
TEST(ProcAmp, OtherBoardsHaveNoControlsButTheSDFlagIsWritten) {
    ProcAmpOn tarn2(BOARD_ID_TARN2);
    MAVKRange range;
    double ui = 0;
    EXPECT_FALSE(tarn2.amp.GetSDBrightnessAdjustmentRange(&range));
    EXPECT_FALSE(tarn2.amp.SetSDContrastAdjustment(1.0));
    EXPECT_FALSE(tarn2.amp.GetSDContrastAdjustment(&ui));
    EXPECT_TRUE(tarn2.amp.SetupDefaultProcAmpSD());
    EXPECT_EQ(tarn2.sim().VReg(kSDInit), 1u);
    EXPECT_EQ(tarn2.sim().VReg(kSDCbOffset), 0u);
}

TEST(ProcAmp, DefaultsAndInitialisedFlags) {
    ProcAmpOn nox(BOARD_ID_TARNNOX);
    // 0x99 in every control register makes each default write visible.
    for (uint32_t r : {kSDBrightness, kSDContrast, kSDSaturation, kSDHue, kHDBrightness,
                       kHDContrast, kHDSatCb, kHDSatCr})
        nox.sim().PokeVReg(r, 0x99);
    EXPECT_FALSE(nox.amp.ProcAmpSDControlsInitialized());
    EXPECT_TRUE(nox.amp.SetupDefaultProcAmp());
    struct Expect {
        uint32_t vreg, value;
    };
    for (const Expect e : {Expect{kSDBrightness, 0}, {kSDContrast, 128}, {kSDSaturation, 128},
                           {kSDHue, 0}, {kSDCbOffset, 128}, {kSDCrOffset, 128}, {kSDInit, 1},
                           {kHDBrightness, 61}, {kHDContrast, 250}, {kHDSatCb, 256},
                           {kHDSatCr, 250}, {kHDCbOffset, 512}, {kHDCrOffset, 512}, {kHDInit, 1}})
        EXPECT_EQ(nox.sim().VReg(e.vreg), e.value) << e.vreg;
    // Both flags are set after SetupDefaultProcAmp, so the all-controls check passes.
    EXPECT_TRUE(nox.amp.ProcAmpAllControlsInitialized());
    // Clearing only the HD flag makes the SD check pass and the all-controls check fail.
    nox.sim().PokeVReg(kHDInit, 0);
    EXPECT_TRUE(nox.amp.ProcAmpSDControlsInitialized());
    EXPECT_FALSE(nox.amp.ProcAmpAllControlsInitialized());
    // A failed read of the SD flag counts as not initialised.
    nox.sim().FailRegisterRead(kSDInit);
    EXPECT_FALSE(nox.amp.ProcAmpSDControlsInitialized());
}

// With no simulated cards the proc-amp cannot open board 0, and every call below reports false.
TEST(ProcAmp, WithoutABoardEverythingAnswersFalse) {
    cardsim::ScopedSimCards none{};
    CMAVKProcAmp amp(0, false, 8);
    ASSERT_FALSE(amp.BoardOpened());
    MAVKRange range;
    double ui = 0;
    EXPECT_FALSE(amp.GetSDBrightnessAdjustmentRange(&range));
    EXPECT_FALSE(amp.SetSDBrightnessAdjustment(0));
    EXPECT_FALSE(amp.GetHDContrastAdjustment(&ui));
    EXPECT_FALSE(amp.SetupDefaultProcAmp());
    EXPECT_FALSE(amp.ProcAmpAllControlsInitialized());
}
